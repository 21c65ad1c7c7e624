/*
 * Converts project files between bytes on disk and a parsed XML document. Reading checks the first
 * line for an XML declaration and joins it to the second; parsing then accepts only a text with a
 * single top element. Writing puts out one fixed declaration followed by the document's other top
 * nodes unindented. Failures come back as a status or a null pointer with an optional error text.
 */
#include "project/ProjectFile.h"

#include "core/FileHelpers.h"

#include <QFile>
#include <QFileInfo>

namespace projectfile {

std::shared_ptr<pugi::xml_document> parse(const QByteArray& text, QString* error) {
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = document->load_buffer(
        text.constData(), static_cast<size_t>(text.size()), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        if (error)
            *error = QStringLiteral("%1 (at byte %2)")
                         .arg(QString::fromUtf8(result.description()))
                         .arg(result.offset);
        return nullptr;
    }
    // The fragment mode accepts what a document may not hold at its top.
    int roots = 0;
    for (pugi::xml_node child : document->children()) {
        switch (child.type()) {
        case pugi::node_element:
            ++roots;
            break;
        case pugi::node_pcdata:
            for (const char* c = child.value(); *c; ++c) {
                if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') {
                    // Far below zero, so that an element counted afterwards cannot make it look
                    // valid: -1000 + 1 is -999, which is neither 1 nor 0.
                    roots = -1000;
                    break;
                }
            }
            break;
        case pugi::node_cdata:
            roots = -1000;
            break;
        default:
            break;
        }
    }
    if (roots != 1) {
        if (error)
            *error = roots == 0 ? QStringLiteral("No document element found")
                                : QStringLiteral("Content outside the document element");
        return nullptr;
    }
    return document;
}

namespace {
// pugixml hands its output over in pieces, so each one is appended. The target is borrowed and
// must outlive the writer.
struct ByteWriter : pugi::xml_writer {
    QByteArray* out;
    explicit ByteWriter(QByteArray* target) : out(target) {}
    void write(const void* data, size_t size) override {
        out->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};
}  // namespace

QByteArray serialize(const pugi::xml_document& document) {
    QByteArray out;
    out += kDeclaration;
    out += '\n';
    ByteWriter writer(&out);
    for (pugi::xml_node child : document.children()) {
        // The fixed declaration is already written; printing the parsed one too would give the
        // file two.
        if (child.type() == pugi::node_declaration)
            continue;
        child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    }
    return out;
}

ReadStatus readProjectText(const QString& path, QByteArray* text) {
    if (path.isEmpty())
        return ReadStatus::Missing;
    const QFileInfo info(path);
    if (!info.exists())
        return ReadStatus::Missing;
    // Only a regular file, opened without blocking: a FIFO or a device is
    // refused instead of hanging or being read without end.
    QByteArray all;
    if (!QPGlobals::readRegularFile(path, &all))
        return ReadStatus::Unreadable;

    // Returns the old length of the first line, so the view below covers just that line although
    // the next one now follows it directly.
    const qsizetype end = dropFirstLineEnd(all);
    const QByteArrayView firstLine(all.constData(), end);
    bool declared = false;
    // The mark may stand anywhere in the line, for example after a byte order mark. A line shorter
    // than five bytes never enters the loop and counts as the older format.
    for (qsizetype i = 0; i + 5 <= firstLine.size() && !declared; ++i)
        declared = firstLine.sliced(i, 5).compare("<?xml", Qt::CaseInsensitive) == 0;
    if (!declared)
        return ReadStatus::OlderFormat;
    *text = std::move(all);
    return ReadStatus::Ok;
}

// Removes one line end, be it LF, CR or CR LF. For "ab\r\ncd" end is 2 and next is 4, so the text
// becomes "abcd" and 2 is returned. Without a line end the text is unchanged and its full size
// comes back.
qsizetype dropFirstLineEnd(QByteArray& text) {
    qsizetype end = 0;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    qsizetype next = end;
    if (next < text.size() && text[next] == '\r')
        ++next;
    if (next < text.size() && text[next] == '\n')
        ++next;
    if (next > end)
        text.remove(end, next - end);
    return end;
}

QString projectNameOf(const QString& path) {
    QString name = QFileInfo(path).fileName();
    name.remove(QStringLiteral(".qpj"), Qt::CaseInsensitive);
    return name;
}

}  // namespace projectfile
