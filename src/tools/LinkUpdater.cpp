#include "tools/LinkUpdater.h"

#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/LKDataCaster.h"
#include "core/SourcePaths.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QString kDeleted = QStringLiteral("#");

// Characters that continue a path: a reference must not have one of these
// on either side.
bool pathChar(QChar c) {
    if (c.isLetterOrNumber())
        return true;
    switch (c.unicode()) {
    case '/': case '.': case '-': case '_': case '%': case '~':
        return true;
    default:
        return false;
    }
}

// The next whole-path occurrence of `path` in `text` at or after `from`.
qsizetype nextReference(const QString& text, const QString& path, qsizetype from) {
    if (path.isEmpty())
        return -1;
    while ((from = text.indexOf(path, from, Qt::CaseSensitive)) >= 0) {
        const qsizetype after = from + path.size();
        const bool freeBefore = from == 0 || !pathChar(text[from - 1]);
        const bool freeAfter = after >= text.size() || !pathChar(text[after]);
        if (freeBefore && freeAfter)
            return from;
        ++from;
    }
    return -1;
}

// Where the "#..." or "?..." suffix of a deleted reference ends.
qsizetype suffixEnd(const QString& text, qsizetype at) {
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c.isSpace() ||
            c == QLatin1Char(')') || c == QLatin1Char('<') || c == QLatin1Char('>'))
            break;
        ++at;
    }
    return at;
}

bool isPageName(const QString& name) {
    return name.contains(QLatin1String(".htm"), Qt::CaseInsensitive);
}

// Whether the bytes can hold the ASCII text at all: a page in a set that
// writes ASCII as ASCII, without the text's bytes, cannot.
bool mayHold(const QByteArray& bytes, const QByteArray& ascii) {
    if (ascii.isEmpty() || bytes.contains('\0') || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith("\xFF\xFE"))
        return true;
    return bytes.contains(ascii);
}

QByteArray asciiOf(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return {};
    return text.toLatin1();
}

}  // namespace

QString LinkUpdater::oldPath() const {
    return QPGlobals::EncodeSourcePath(origsource, sourcewell);
}

QString LinkUpdater::newPath() const {
    if (thischange == LinkChangeDelete)
        return kDeleted;
    return QPGlobals::EncodeSourcePath(newsource, sourcewell);
}

QString LinkUpdater::enterFolder(const QString& path, const QString& key) {
    if (path == kDeleted)
        return path;
    const QString head = key + QLatin1Char('/');
    if (path.startsWith(head))
        return path.mid(head.size());
    return QStringLiteral("../") + path;
}

QString LinkUpdater::rewriteSource(const QString& source, const QString& oldPath,
                                   const QString& newPath) {
    if (oldPath.isEmpty() || !source.startsWith(oldPath))
        return {};
    if (source.size() == oldPath.size())
        return newPath;
    const QChar next = source[oldPath.size()];
    if (next != QLatin1Char('#') && next != QLatin1Char('?'))
        return {};
    if (newPath == kDeleted)
        return kDeleted;
    return newPath + source.mid(oldPath.size());
}

bool LinkUpdater::containsReference(const QString& text, const QString& oldPath) {
    return nextReference(text, oldPath, 0) >= 0;
}

int LinkUpdater::rewriteText(QString& text, const QString& oldPath, const QString& newPath,
                             bool deletion) {
    qsizetype at = nextReference(text, oldPath, 0);
    if (at < 0)
        return 0;
    QString out;
    out.reserve(text.size() + 64);
    qsizetype done = 0;
    int count = 0;
    while (at >= 0) {
        qsizetype end = at + oldPath.size();
        if (deletion && end < text.size() &&
            (text[end] == QLatin1Char('#') || text[end] == QLatin1Char('?')))
            end = suffixEnd(text, end);
        out.append(QStringView(text).mid(done, at - done));
        out.append(newPath);
        done = end;
        ++count;
        at = nextReference(text, oldPath, end);
    }
    out.append(QStringView(text).mid(done));
    text = std::move(out);
    return count;
}

bool LinkUpdater::NonRelCheck(const QString& link) {
    if (link.startsWith(QLatin1Char('#')) || link.startsWith(QLatin1Char('/')))
        return true;
    static const char* const kMarks[] = {"help:", "JavaScript:", "http://", "mailto:",
                                         "ftp://", "news://", "TSScript:"};
    for (const char* mark : kMarks)
        if (link.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    return scheme.match(link).hasMatch();
}

QString LinkUpdater::rebaseLink(const QString& link, const QString& oldPath,
                                const QString& newPath) {
    const QString up = QStringLiteral("../");
    const int climbs = int(link.count(up));
    QString rest = link;
    rest.remove(up);
    const QStringList names = oldPath.split(QLatin1Char('/'));
    const int keep = int(oldPath.count(QLatin1Char('/'))) - climbs;
    QString out = up.repeated(newPath.count(QLatin1Char('/')));
    for (int i = 0; i < keep; ++i)
        out += names[i] + QLatin1Char('/');
    return out + rest;
}

int LinkUpdater::rebaseLinks(QString& text, const QString& oldPath, const QString& newPath) {
    const QString attribute = QStringLiteral("href=\"");
    int count = 0;
    qsizetype from = 0;
    qsizetype at;
    while ((at = text.indexOf(attribute, from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype start = at + attribute.size();
        qsizetype end = text.indexOf(QLatin1Char('"'), start);
        if (end < 0)
            break;
        ++count;
        const QString link = text.mid(start, end - start);
        if (!link.isEmpty() && !NonRelCheck(link)) {
            const QString rebased = rebaseLink(link, oldPath, newPath);
            text.replace(start, end - start, rebased);
            end = start + rebased.size();
        }
        from = end + 1;
    }
    return count;
}

// --- The passes ------------------------------------------------------------------

void LinkUpdater::log(const QString& line) {
    if (logLine)
        logLine(line);
}

void LinkUpdater::error(const QString& name) {
    errorLogged = true;
    log(QStringLiteral(">> Error: ") + name);
}

bool LinkUpdater::check() {
    matchesfound = false;
    setProgress(0, 100);
    if (checkdone)
        return matchesfound;
    pass(false);
    checkdone = true;
    return matchesfound;
}

void LinkUpdater::update() {
    if (!checkdone || updatedone)
        return;
    pass(true);
    updatedone = true;
}

void LinkUpdater::pass(bool update) {
    errorLogged = false;
    stopped = false;
    if (clearLog)
        clearLog();
    log(QStringLiteral("TABLE OF CONTENTS:"));
    try {
        const QString from = oldPath();
        const QString to = newPath();
        if (maintocnode) {
            const pugi::xpath_node_set found = maintocnode.node().select_nodes(".//page");
            const int count = int(found.size());
            if (count > 0)
                setProgress(0, count);
            for (int i = 0; i < count; ++i) {
                pugi::xml_node page = found[size_t(i)].node();
                const QString source = QString::fromUtf8(page.attribute("source").value());
                const QString rewritten = rewriteSource(source, from, to);
                if (!rewritten.isNull()) {
                    matchesfound = true;
                    log(QStringLiteral("...") + QString::fromUtf8(page.attribute("name").value()));
                    if (update) {
                        pugi::xml_attribute attr = page.attribute("source");
                        if (!attr.set_value(rewritten.toUtf8().constData()))
                            error(QString::fromUtf8(page.attribute("name").value()));
                        else
                            LKDataCaster::Send(LKDataCaster::MsgLinksUpdated, {from, to});
                    }
                }
                setProgress(i, count);
                if (!turn())
                    return;
            }
        }
        log(QString());
        log(QStringLiteral("SOURCE FILES:"));
        SearchFiles(sourcewell, from, to, update);
        if (stopped)
            return;
        SelFileLinks(from, to, update);
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    }
    setProgress(0, 100);
}

void LinkUpdater::SearchFiles(const QString& folder, const QString& oldPath,
                              const QString& newPath, bool update) {
    const QFileInfo here(folder);
    if (folder.isEmpty() || !here.isDir()) {
        error(here.fileName());
        return;
    }
    const QFileInfoList items = listFolderSorted(folder);
    const int count = int(items.size());
    setProgress(0, count);
    const bool deletion = thischange == LinkChangeDelete;
    const QByteArray needle = asciiOf(oldPath);
    // The folder's rewrites are written meanwhile; a failed one is reported
    // as the folder's failure once they are done.
    PageWriter writer;
    bool folderFailed = false;
    const auto endFolder = [&] {
        if (!writer.finish().isEmpty() || folderFailed)
            error(here.fileName());
    };
    for (int i = 1; i <= count; ++i) {
        const QFileInfo& item = items[i - 1];
        const QString name = item.fileName();
        if (ToolFiles::skipped(item)) {
            // hidden items and links: passed over
        } else if (!item.exists()) {
            error(name);
        } else if (item.isDir()) {
            const QString key = QPGlobals::EncodeSourcePath(name);
            SearchFiles(item.filePath(), enterFolder(oldPath, key),
                        deletion ? newPath : enterFolder(newPath, key), update);
            if (stopped)
                break;
        } else if (isPageName(name)) {
            QByteArray bytes;
            if (!QPGlobals::readRegularFile(item.filePath(), &bytes)) {
                folderFailed = true;
                break;
            }
            if (mayHold(bytes, needle)) {
                PageRead read = PageCharSets::read(bytes);
                if (containsReference(read.text, oldPath)) {
                    matchesfound = true;
                    log(QStringLiteral("...") + name);
                    if (update) {
                        const ToolPage page{true, read.set, read.text, bytes};
                        rewriteText(read.text, oldPath, newPath, deletion);
                        const ToolFiles::Written written =
                            writer.write(item.filePath(), page, read.text, pages);
                        if (written == ToolFiles::Written::Unsaved)
                            error(name + QStringLiteral(" is open with unsaved changes"));
                        else if (written == ToolFiles::Written::Unencodable)
                            error(name);
                        else if (written == ToolFiles::Written::Failed)
                            folderFailed = true;
                        if (folderFailed)
                            break;
                    }
                }
            }
            setProgress(i, count);
        }
        if (!turn())
            break;
    }
    endFolder();
}

void LinkUpdater::SelFileLinks(const QString& oldPath, const QString& newPath, bool update) {
    if (thischange != LinkChangeMove)
        return;
    const QFileInfo page(seldoc);
    if (!page.exists() && !page.isSymLink()) {
        error(page.fileName());
        return;
    }
    if (ToolFiles::skipped(page) || page.isDir() || !isPageName(page.fileName()))
        return;
    setProgress(0, 100);
    const ToolPage read = ToolFiles::read(seldoc);
    if (!read.ok) {
        error(page.fileName());
        return;
    }
    QString text = read.text;
    const int links = rebaseLinks(text, oldPath, newPath);
    if (links > 0) {
        matchesfound = true;
        setProgress(links, 100);
    }
    if (matchesfound)
        log(QStringLiteral("...") + page.fileName());
    if (!update || text == read.text)
        return;
    switch (ToolFiles::write(seldoc, read, text, pages)) {
    case ToolFiles::Written::Done:
        break;
    case ToolFiles::Written::Unsaved:
        error(page.fileName() + QStringLiteral(" is open with unsaved changes"));
        break;
    case ToolFiles::Written::Unencodable:
    case ToolFiles::Written::Failed:
        error(page.fileName());
        break;
    }
}
