/*
 * Holds the viewer's logic apart from its widgets: sorting links and files into kinds, loading
 * contents and index, finding and searching pages, and keeping the visit history. Contents stay a
 * parsed XML tree that the row, path and search functions walk, while index topics are copied into
 * one compact text buffer. A published index is read from its file in parts; a preview index is
 * generated from the book's page keywords and parsed from text. Loaders report failure by throwing
 * QPError with a message for the user, whereas lookups answer with an empty value, a null node or
 * -1.
 */
#include "viewer/ViewerData.h"

#include "core/ExternalUrl.h"
#include "core/FileHelpers.h"
#include "core/PageCharSet.h"
#include "core/ParallelFor.h"
#include "core/QPError.h"
#include "core/SourcePaths.h"
#include "publish/common/HtmlParts.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/HelpIndex.h"
#include "viewer/ViewerText.h"
#include "web/NavigationRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <optional>

namespace viewerdata {

namespace {

using htmlparts::attrOf;

// Compared without regard to letter case by the functions here that look for it, and handed out by
// scriptMarker so that other code uses the same spelling.
const QString kScript = QStringLiteral("TSScript:");

}  // namespace

QString tocMissingMessage() {
    return QStringLiteral(
        "Tessera cannot read the tstoc.xml file. Please make sure that it is located in the help folder and that it is "
        "compatible with Tessera.");
}

namespace {

// Whether the link starts with a scheme and ":": an ASCII letter, then
// ASCII letters, digits, "+", "." or "-".
bool startsWithScheme(const QString& link) {
    const auto letter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (link.isEmpty() || !letter(link[0].unicode()))
        return false;
    // The scan starts at 1 because the first character has stricter rules. Reaching the end
    // without a colon means no scheme, so a plain "page.htm" gives false.
    for (qsizetype i = 1; i < link.size(); ++i) {
        const char16_t c = link[i].unicode();
        if (c == ':')
            return true;
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '.' && c != '-')
            return false;
    }
    return false;
}

}  // namespace

// The order of the tests decides. A leading "#" wins over everything, and the script marker counts
// anywhere in the link, so it is looked for before addresses. What fits no earlier test is a page:
// "C:\a.htm" has a scheme-like start but no "://" at its first colon, and a link with a blank in
// it is not taken as an address either.
LinkKind classifyLink(const QString& link) {
    if (link.startsWith(QLatin1Char('#')))
        return LinkKind::Anchor;
    if (link.contains(kScript, Qt::CaseInsensitive))
        return LinkKind::Script;
    // An address: a scheme before "://", or "mailto:", and no blank.
    const bool address = !link.contains(QLatin1Char(' ')) &&
                         ((startsWithScheme(link) && link.indexOf(QLatin1String("://")) ==
                                                         link.indexOf(QLatin1Char(':'))) ||
                          link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive));
    // An address that is not allowed becomes Refused rather than falling through to Page, so it is
    // not looked up as a file.
    if (address)
        return ExternalUrl::isAllowed(link) ? LinkKind::External : LinkKind::Refused;
    return LinkKind::Page;
}

const QString& scriptMarker() {
    return kScript;
}

// Leaves the decision to NavigationRule and only translates its answer. Anchor is not among the
// results, and a kind without its own case ends as Refused.
LinkKind classifyUrl(const QUrl& url) {
    switch (NavigationRule::kindOf(url, kScript)) {
    case NavigationRule::Kind::External:
        return LinkKind::External;
    case NavigationRule::Kind::Script:
        return LinkKind::Script;
    case NavigationRule::Kind::Page:
        return LinkKind::Page;
    case NavigationRule::Kind::Other:
        break;
    }
    return LinkKind::Refused;
}

// Takes the text between the first marker and the second, or to the end when there is no second; a
// length of -1 tells mid to take the rest. Anything before the first marker is dropped. Without a
// marker the result is a null string.
QString scriptText(const QString& link) {
    const qsizetype at = link.indexOf(kScript, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype from = at + kScript.size();
    const qsizetype end = link.indexOf(kScript, from, Qt::CaseInsensitive);
    QString s = QPGlobals::DecodeSourcePath(link.mid(from, end < 0 ? -1 : end - from));
    // Done after decoding, so that single quotes the decoding produces are turned as well: f('a')
    // becomes f("a").
    s.replace(QLatin1Char('\''), QLatin1Char('"'));
    return s;
}

QString resolvePage(const QString& helpFolder, const QString& link) {
    return QPGlobals::DecodeSourcePath(link, helpFolder);
}

// Both paths are made absolute and cleaned first, so ".." steps cannot make an outside file look
// like an inside one. An empty result means the file is not below the folder, which pageOfFile in
// turn treats as no page.
QString relativePath(const QString& helpFolder, const QString& file) {
    const QString root = QDir::cleanPath(QDir(helpFolder).absolutePath());
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    // The added slash keeps sibling folders apart: with root "/help", the file "/help2/a.htm" does
    // not match, while "/help/b/a.htm" gives "b/a.htm".
    if (!path.startsWith(root + QLatin1Char('/')))
        return QString();
    return path.mid(root.size() + 1);
}

// The extensions are looked for anywhere in the name, not just at its end, so the order of the
// tests matters: "a.txt.png" is Text. The ".htm" test also covers ".html".
FileKind fileKind(const QString& name) {
    static const QRegularExpression picture(QStringLiteral("\\.jpeg|\\.jpg|\\.gif|\\.png"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression media(
        QStringLiteral("\\.mov|\\.mpeg|\\.mpg|\\.avi|\\.swf|\\.mp3|\\.mp2|\\.aif|\\.wav|\\.mid"),
        QRegularExpression::CaseInsensitiveOption);
    if (name.contains(QLatin1String(".txt"), Qt::CaseInsensitive))
        return FileKind::Text;
    if (picture.match(name).hasMatch())
        return FileKind::Picture;
    if (media.match(name).hasMatch())
        return FileKind::Media;
    if (name.contains(QLatin1String(".htm"), Qt::CaseInsensitive))
        return FileKind::Page;
    return FileKind::Other;
}

namespace {

const QString kTocInvalid = QStringLiteral(
    "Tessera cannot read the tstoc.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Tessera's TOC format.");
const QString kIndexMissing = QStringLiteral(
    "Tessera cannot read the tsindex.xml file. Please make sure that it is located in the help folder and that it is "
    "compatible with Tessera.");
const QString kIndexInvalid = QStringLiteral(
    "Tessera cannot read the tsindex.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Tessera's Index format.");

// Whether the element's name is `name` (ASCII lower case), letter case
// ignored; an ASCII name is compared without making a string.
bool named(pugi::xml_node n, const char* name) {
    const char* s = n.name();
    // Looks through the whole name before comparing, with s left at the start. One byte of 0x80 or
    // more means non-ASCII text, which needs Qt's Unicode case rules instead of the byte loop
    // below.
    for (const char* p = s;; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return QString::fromUtf8(s).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        if (!*p)
            break;
    }
    for (; *s && *name; ++s, ++name)
        if ((*s >= 'A' && *s <= 'Z' ? *s - 'A' + 'a' : *s) != *name)
            return false;
    // Both strings must end together; otherwise "page" would match "pages".
    return !*s && !*name;
}

// A data file of a published help folder, parsed; throws the missing or
// invalid message.
std::shared_ptr<pugi::xml_document> readDataFile(const QString& helpFolder, const QString& name,
                                                 const QString& missing, const QString& invalid) {
    const QString path = helpFolder.isEmpty() ? QString() : QDir(helpFolder).filePath(name);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw QPError(missing);
    // Nodes are mere handles into the document that owns them, so a caller must keep this pointer
    // for as long as it uses any node from it.
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_file(QFile::encodeName(path).constData()))
        throw QPError(invalid);
    return document;
}

}  // namespace

// Builds the row on demand from the stored text. Rows count from 0 but the path counts from 1, so
// row 0 is "helpindex/topic[1]". The node stays null because the parsed XML is not kept.
Row IndexList::row(size_t row) const {
    return {name(row), QStringLiteral("helpindex/topic[%1]").arg(row + 1), QStringLiteral("topic"), source(row),
            pugi::xml_node(), QString()};
}

bool IndexList::nameStartsWith(size_t row, const QString& text) const {
    // A text of k UTF-16 units is at most 3k bytes of UTF-8.
    const QByteArrayView bytes = field(2 * row);
    // Only the needed head of the name is decoded, which keeps a scan over many rows cheap. For
    // "ab" that is at most 9 bytes. The 3 spare bytes allow for a character cut at the end: at
    // most 3 bytes of a 4-byte sequence are left over, so the units being compared are still
    // whole.
    return QString::fromUtf8(bytes.first(std::min(bytes.size(), 3 * text.size() + 3)))
        .startsWith(text, Qt::CaseInsensitive);
}

// Each row adds two start offsets, name then source, so row r has its name at field 2r and its
// source at 2r + 1. Both must be added together or later rows shift.
void IndexList::add(QByteArrayView name, QByteArrayView source) {
    m_starts.push_back(m_text.size());
    m_text.append(name);
    m_starts.push_back(m_text.size());
    m_text.append(source);
}

// Takes direct children only. The attribute values are copied into the list's own buffer, so the
// document may be destroyed afterwards. A missing attribute gives an empty field, not a skipped
// row.
void IndexList::addTopics(pugi::xml_node root) {
    for (pugi::xml_node t : root.children())
        if (t.type() == pugi::node_element && named(t, "topic"))
            add(QByteArrayView(t.attribute("name").value()), QByteArrayView(t.attribute("source").value()));
}

void IndexList::squeeze() {
    m_text.squeeze();
    m_starts.shrink_to_fit();
}

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Parses a slice of the root's content as a fragment, since it has no single root element; the
// topics are then children of the document itself. Rows are added only after the parse succeeds,
// so a failed try leaves the list as it was and the caller can try a longer slice.
bool parseIndexPart(std::string_view part, IndexList* list) {
    pugi::xml_document doc;
    if (!doc.load_buffer(part.data(), part.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8))
        return false;
    list->addTopics(doc);
    return true;
}

}  // namespace

// Replaces the list's content with the topics in the bytes. Part-wise parsing avoids holding a
// tree of the entire file; each doubt falls back to a single full parse, so false comes only from
// that parse failing.
bool indexFromBytes(QByteArrayView bytes, IndexList* list, size_t partBytes) {
    const std::string_view b(bytes.data(), size_t(bytes.size()));
    constexpr size_t npos = std::string_view::npos;
    // Anything the part-wise reading does not expect goes to one whole parse.
    const auto whole = [&] {
        *list = IndexList();
        pugi::xml_document doc;
        if (!doc.load_buffer(b.data(), b.size()))
            return false;
        list->addTopics(doc.document_element());
        list->squeeze();
        return true;
    };
    // A NUL byte ends a parse where it stands (and marks UTF-16 or UTF-32):
    // only one parse of the whole gives the same rows.
    if (b.find('\0') != npos)
        return whole();
    // The prolog: a byte order mark, the declaration in UTF-8, comments,
    // processing instructions, a doctype without declarations of its own.
    size_t at = b.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // Each round skips one prolog item and moves `at` behind it; the loop ends at the first thing
    // that is none of them, expected to be the root's start tag.
    for (;;) {
        at = b.find_first_not_of(kBlanks, at);
        if (at == npos)
            return whole();
        size_t end;
        if (b.compare(at, 4, "<!--") == 0) {
            end = b.find("-->", at + 4);
            end = end == npos ? npos : end + 3;
        } else if (b.compare(at, 2, "<?") == 0) {
            end = b.find("?>", at + 2);
            if (end == npos)
                return whole();
            // Parts are parsed as UTF-8, so a declaration naming another encoding has to go to the
            // full parse, which reads the declaration itself.
            const QByteArray pi = QByteArray(b.data() + at, qsizetype(end - at)).toLower();
            if (pi.contains("encoding") && !pi.contains("utf-8"))
                return whole();
            end += 2;
        } else if (b.compare(at, 2, "<!") == 0) {
            // A "[" before the first ">" means the doctype has an inner block, where that ">" need
            // not be the doctype's end.
            end = b.find('>', at);
            if (end != npos && b.substr(at, end - at).find('[') != npos)
                return whole();
            end = end == npos ? npos : end + 1;
        } else {
            break;
        }
        if (end == npos)
            return whole();
        at = end;
    }
    // The root's start tag and, last in the file, its end tag.
    if (b[at] != '<')
        return whole();
    const size_t nameEnd = b.find_first_of(" \t\r\n/>", at + 1);
    if (nameEnd == npos || nameEnd == at + 1)
        return whole();
    const std::string_view root = b.substr(at + 1, nameEnd - at - 1);
    size_t close = nameEnd;
    // Quotes are tracked so that a ">" inside an attribute value does not end the tag, as in a
    // start tag holding t="x>y".
    for (char quote = 0; close < b.size(); ++close) {
        const char c = b[close];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    // Covers a start tag that is never closed and a root of the form <name/>, which has no content
    // to cut.
    if (close >= b.size() || b[close - 1] == '/')
        return whole();
    const size_t bodyStart = close + 1;
    const size_t bodyEnd = b.rfind("</");
    if (bodyEnd == npos || bodyEnd < bodyStart || b.compare(bodyEnd + 2, root.size(), root) != 0)
        return whole();
    // After the name only blanks and ">" may follow, then blanks to the end. This also rejects a
    // longer name: for root "top", the tag "</topic>" leaves "i" where ">" is required.
    const size_t gt = b.find_first_not_of(kBlanks, bodyEnd + 2 + root.size());
    if (gt == npos || b[gt] != '>' || b.find_first_not_of(kBlanks, gt + 1) != npos)
        return whole();
    // The prolog and the root's tags must read as XML on their own.
    std::string frame(b.substr(0, bodyStart));
    // Closing the start tag at once gives a tiny document with an empty root, so errors outside
    // the content show up without parsing the content.
    frame.append("</").append(root).append(">");
    if (pugi::xml_document doc; !doc.load_buffer(frame.data(), frame.size(), pugi::parse_default,
                                                   pugi::encoding_utf8))
        return whole();

    // The root's content a part at a time, each cut after a ">": a cut
    // inside an element, comment, section or value leaves a part that is
    // not XML, and the cut moves on to the next ">".
    *list = IndexList();
    list->reserve(qsizetype(b.size()));
    constexpr int kMaxCuts = 64;
    // Each pass begins where the last accepted part ended, so no topic is read twice. The minimum
    // step of one byte keeps the loop moving even when partBytes is 0.
    for (size_t from = bodyStart; from < bodyEnd;) {
        size_t cut = from + std::max<size_t>(partBytes, 1);
        for (int tries = 0;; ++tries) {
            cut = cut >= bodyEnd ? npos : b.find('>', cut);
            // When no ">" is left before the root's end tag, the part runs to bodyEnd, which makes
            // it the last one.
            cut = cut == npos || cut >= bodyEnd ? bodyEnd : cut + 1;
            if (parseIndexPart(b.substr(from, cut - from), list))
                break;
            // Every retry parses again from the same start, so the number of moves is limited: one
            // first cut and up to 64 later ones. The full parse then clears the rows gathered so
            // far, so none appear twice.
            if (cut == bodyEnd || tries == kMaxCuts)
                return whole();
        }
        from = cut;
    }
    list->squeeze();
    return true;
}

IndexList indexFromText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    pugi::xml_document document;
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        throw QPError(QStringLiteral("There was a problem generating the Index data for Tessera Preview. Please make "
                                     "sure that your project's TOC is valid with correct links."));
    IndexList list;
    list.addTopics(document.document_element());
    return list;
}

IndexList indexFromFile(const QString& helpFolder) {
    const QString path = helpFolder.isEmpty() ? QString() : QDir(helpFolder).filePath(QStringLiteral("tsindex.xml"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw QPError(kIndexMissing);
    // Mapped rather than read: the file's pages leave memory with the map.
    QFile file(path);
    QByteArray read;
    QByteArrayView bytes;
    const uchar* map = nullptr;
    // An empty file cannot be mapped, and mapping can fail for other reasons, so reading the file
    // into memory is the second way. `read` has to outlive `bytes`, which only points into it.
    if (file.open(QIODevice::ReadOnly) && file.size() > 0 && (map = file.map(0, file.size())))
        bytes = QByteArrayView(reinterpret_cast<const char*>(map), file.size());
    else if (QPGlobals::readRegularFile(path, &read))
        bytes = read;
    else
        throw QPError(kIndexInvalid);
    IndexList list;
    const bool ok = indexFromBytes(bytes, &list);
    // Unmapping is possible here because the list holds copies. It comes before the error check so
    // that both outcomes release the map.
    if (map)
        file.unmap(const_cast<uchar*>(map));
    if (!ok)
        throw QPError(kIndexInvalid);
    return list;
}

std::shared_ptr<pugi::xml_document> tocFromFile(const QString& helpFolder) {
    return readDataFile(helpFolder, QStringLiteral("tstoc.xml"), tocMissingMessage(), kTocInvalid);
}

IndexList previewIndex(pugi::xml_node helpbook) {
    // Works in steps from inside out: collect the book's pages, gather their keywords, write them
    // as index XML, then parse that text into rows.
    return indexFromText(helpIndexXml(pageKeywords(ChapterNumbers::allPages(helpbook), ProgressSink::none())));
}

// Goes through the rows in order and returns the first match, or -1 for none. Empty text matches
// the first row, if there is one.
int typeAhead(const IndexList& rows, const QString& typed) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows.nameStartsWith(i, typed))
            return int(i);
    return -1;
}

// Chapters and pages are numbered separately from 1, as XPath positions are: the children chapter,
// page, chapter get 1, 1 and 2. Other elements are passed over without using a number.
void forEachChildRow(pugi::xml_node parent, const std::function<void(pugi::xml_node, bool chapter, int n)>& row) {
    int chapters = 0, pages = 0;
    for (pugi::xml_node n : parent.children()) {
        if (n.type() != pugi::node_element)
            continue;
        if (named(n, "chapter"))
            row(n, true, ++chapters);
        else if (named(n, "page"))
            row(n, false, ++pages);
    }
}

std::vector<Row> childRows(pugi::xml_node parent, const QString& parentPath) {
    std::vector<Row> rows;
    forEachChildRow(parent, [&](pugi::xml_node n, bool chapter, int number) {
        const QString step = (chapter ? QStringLiteral("chapter[%1]") : QStringLiteral("page[%1]")).arg(number);
        // An empty parent path leaves the row's path empty, while its own step is still filled in.
        // With parent path "book", the second chapter gets "book/chapter[2]".
        const QString path = parentPath.isEmpty() ? QString() : parentPath + QLatin1Char('/') + step;
        if (chapter)
            rows.push_back({attrOf(n, "name"), path, QStringLiteral("chapter"), QString(), n, step});
        else
            rows.push_back({attrOf(n, "name"), path, QStringLiteral("page"), attrOf(n, "source"), n, step});
    });
    return rows;
}

QStringList chapterPath(pugi::xml_node page) {
    QStringList names{attrOf(page, "name")};
    // Climbs from the page and puts each chapter in front, so the outermost comes first and the
    // page last. It stops at the root element, whose parent is the document, so the root's name is
    // left out.
    for (pugi::xml_node n = page.parent(); n && n.parent() && n.parent().type() != pugi::node_document;
         n = n.parent())
        names.prepend(attrOf(n, "name"));
    return names;
}

pugi::xml_node pageOfFile(pugi::xml_node helpbook, const QString& relative) {
    if (!helpbook || relative.isEmpty())
        return {};
    // The leading "//" starts at the document's root, so all of its pages are searched even when a
    // deeper node is passed in. Pages without a source attribute are skipped.
    for (const pugi::xpath_node& found : helpbook.select_nodes("//page[@source]")) {
        const pugi::xml_node page = found.node();
        if (sourceNames(attrOf(page, "source"), relative))
            return page;
    }
    return {};
}

bool refusedTerm(const QString& term) {
    return term.isEmpty() || term == QLatin1String(" ") || term == QLatin1String("  ");
}

namespace {

// Workers for the page files of one search: enough to keep the disk and the
// cores busy, no more than the machine has.
int searchWorkers(size_t pages) {
    constexpr size_t kPagesPerWorker = 16;
    const int cores = std::max(1, QThread::idealThreadCount());
    // The pages decide, within limits: 15 pages give one worker, 100 give six on a machine with
    // eight cores, and 1000 give eight. The floor of one core above keeps the upper limit from
    // falling below the lower one.
    return int(std::clamp<size_t>(pages / kPagesPerWorker, 1, size_t(std::min(cores, 8))));
}

}  // namespace

std::vector<Hit> searchContents(pugi::xml_node helpbook, const QString& term, bool fullText,
                                const QString& helpFolder) {
    const std::vector<pugi::xml_node> pages = ChapterNumbers::allPages(helpbook);
    // The pages are looked at on a few workers, each with its own matcher
    // and buffer: the name, key and description, then the page file (the
    // folder looked up once). Each result goes to its own page, so the hits
    // keep the contents' order.
    const std::optional<SourceFolderReader> folder =
        fullText ? std::optional<SourceFolderReader>(std::in_place, helpFolder) : std::nullopt;
    struct Worker {
        std::optional<viewertext::FoldedMatcher> matcher;
        QByteArray bytes;
        std::exception_ptr failure;
    };
    const int workers = searchWorkers(pages.size());
    std::vector<Worker> work(static_cast<size_t>(workers));
    // One char per page rather than vector<bool>, whose packed bits would make workers write to
    // the same byte for neighbouring pages.
    std::vector<char> found(pages.size(), 0);
    parallelFor(pages.size(), size_t(workers), [&](size_t i, size_t worker) {
        Worker& w = work[worker];
        // After a failure this worker skips its remaining pages, as the search will end in an
        // exception anyway. The other workers carry on.
        if (w.failure)
            return;
        const pugi::xml_node p = pages[i];
        QString source;
        try {
            // The attributes are tested first because a match here saves reading the file.
            if (attrOf(p, "name").contains(term, Qt::CaseInsensitive) ||
                attrOf(p, "key").contains(term, Qt::CaseInsensitive) ||
                attrOf(p, "desc").contains(term, Qt::CaseInsensitive)) {
                found[i] = 1;
                return;
            }
            // `source` is assigned inside this condition, and only when there is a folder to read
            // from; without full text the search ends here for the page.
            if (!folder || classifyLink(source = attrOf(p, "source")) != LinkKind::Page)
                return;
            // Built once per worker, at the first page file it has to read, and then used again.
            if (!w.matcher)
                w.matcher.emplace(term);
        } catch (...) {
            w.failure = std::current_exception();
            return;
        }
        try {
            found[i] = folder->read(source, &w.bytes) && viewertext::pageHolds(w.bytes, *w.matcher);
        } catch (...) {
            found[i] = 0;  // an unreadable page is no hit
        }
    });
    // Failures are raised here on the calling thread, once the workers are done. With several, the
    // lowest-numbered worker's is the one thrown.
    for (const Worker& w : work)
        if (w.failure)
            std::rethrow_exception(w.failure);

    std::vector<Hit> hits;
    for (size_t i = 0; i < pages.size(); ++i)
        if (found[i])
            hits.push_back({attrOf(pages[i], "name"), attrOf(pages[i], "source"), term});
    return hits;
}

// Both lists start with one empty entry and grow together, so an index always means the same visit
// in each.
History::History() : m_files{QString()}, m_titles{QString()} {}

void History::add(const QString& file, const QString& title) {
    // Index 0 is the newest end: the new file takes the current position and pushes the file there
    // and all older ones back by one. The flags are not touched here; settle recomputes them.
    m_files.insert(m_num, file);
    m_titles.insert(m_num, title);
}

void History::settle() {
    const int n = count();
    // With a count of 3, position 0 allows only back, position 1 both ways and position 2 only
    // next.
    m_back = m_num < n - 1;
    m_next = n > 1 && m_num != 0;
}

QString History::back() {
    if (!m_back)
        return QString();
    // Going back means a higher index. The bound is checked again because the flag may date from
    // before the last change; settle then renews both flags.
    if (m_num < count() - 1)
        ++m_num;
    settle();
    return m_files.value(m_num);
}

QString History::next() {
    if (!m_next)
        return QString();
    if (m_num > 0)
        --m_num;
    settle();
    return m_files.value(m_num);
}

std::vector<History::MenuEntry> History::menu() const {
    std::vector<MenuEntry> entries;
    if (!menuActive())
        return entries;
    // Indices 0 to 14 are looked at, so at most 15 entries appear. Empty files are left out, which
    // hides the starting entry.
    const int last = std::min(count(), 14);
    for (int i = 0; i <= last && i < m_files.size(); ++i)
        if (!m_files[i].isEmpty())
            entries.push_back({m_titles[i], m_files[i], i == m_num});
    return entries;
}

// A file outside the help folder, or one that no page names, keeps its plain file name as title.
QString historyTitle(pugi::xml_node helpbook, const QString& helpFolder, const QString& file) {
    const QString title = QFileInfo(file).fileName();
    const pugi::xml_node page = pageOfFile(helpbook, relativePath(helpFolder, file));
    return page ? attrOf(page, "name") : title;
}

}  // namespace viewerdata
