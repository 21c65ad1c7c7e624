#include "tools/LinkUpdater.h"

#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/LKDataCaster.h"
#include "core/SourcePaths.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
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

// A "." that ends a sentence rather than continuing a path.
bool sentenceDot(const QString& text, qsizetype at) {
    if (text[at] != QLatin1Char('.'))
        return false;
    const qsizetype next = at + 1;
    return next >= text.size() || text[next].isSpace() || text[next] == QLatin1Char('"') ||
           text[next] == QLatin1Char('\'') || text[next] == QLatin1Char('<');
}

// A whole-path reference in a page's text: [at, end) holds the path, and
// [lead, at) the "./" segments written in front of it.
struct Reference {
    qsizetype lead = -1;
    qsizetype at = -1;
    qsizetype end = -1;
    bool found() const { return at >= 0; }
};

// The next whole-path reference to `path` in `text` at or after `from`. A
// path ending in "/" is a folder: every path under it is a reference.
Reference nextReference(const QString& text, const QString& path, qsizetype from) {
    if (path.isEmpty())
        return {};
    const bool folder = path.endsWith(QLatin1Char('/'));
    while ((from = text.indexOf(path, from, Qt::CaseSensitive)) >= 0) {
        qsizetype lead = from;
        // A "./" in front belongs to the reference; the "./" ending a "../" does not.
        while (lead >= 2 && text[lead - 2] == QLatin1Char('.') && text[lead - 1] == QLatin1Char('/') &&
               (lead == 2 || text[lead - 3] != QLatin1Char('.')))
            lead -= 2;
        const qsizetype after = from + path.size();
        const bool freeBefore = lead == 0 || !pathChar(text[lead - 1]);
        const bool freeAfter = folder || after >= text.size() || !pathChar(text[after]) ||
                               sentenceDot(text, after);
        if (freeBefore && freeAfter)
            return {lead, from, after};
        ++from;
    }
    return {};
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

// A folder's path ends with "/", so that every path under it starts with it.
QString asFolder(const QString& path, bool folder) {
    if (!folder || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// The path from the page at `from` to `to`, both relative to the source
// folder.
QString relativePath(const QString& from, const QString& to) {
    QStringList here = from.split(QLatin1Char('/'));
    here.removeLast();
    const QStringList there = to.split(QLatin1Char('/'));
    qsizetype common = 0;
    while (common < here.size() && common + 1 < there.size() && here[common] == there[common])
        ++common;
    const QString path = QStringLiteral("../").repeated(here.size() - common) +
                         there.mid(common).join(QLatin1Char('/'));
    return path.isEmpty() ? QStringLiteral("./") : path;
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

bool LinkUpdater::changedFolder() const {
    return thischange != LinkChangeDelete && QFileInfo(newsource).isDir();
}

QString LinkUpdater::oldPath() const {
    return asFolder(QPGlobals::EncodeSourcePath(origsource, sourcewell), changedFolder());
}

QString LinkUpdater::newPath() const {
    if (thischange == LinkChangeDelete)
        return kDeleted;
    return asFolder(QPGlobals::EncodeSourcePath(newsource, sourcewell), changedFolder());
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
    if (oldPath.endsWith(QLatin1Char('/')))
        return newPath == kDeleted ? kDeleted : newPath + source.mid(oldPath.size());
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
    return nextReference(text, oldPath, 0).found();
}

int LinkUpdater::rewriteText(QString& text, const QString& oldPath, const QString& newPath,
                             bool deletion) {
    Reference ref = nextReference(text, oldPath, 0);
    if (!ref.found())
        return 0;
    const bool folder = oldPath.endsWith(QLatin1Char('/'));
    QString out;
    out.reserve(text.size() + 64);
    qsizetype done = 0;
    int count = 0;
    while (ref.found()) {
        // A deleted target takes its "./", the rest of its path and its
        // "#..." or "?..." with it.
        qsizetype start = ref.at;
        qsizetype end = ref.end;
        if (deletion) {
            start = ref.lead;
            if (folder || (end < text.size() &&
                           (text[end] == QLatin1Char('#') || text[end] == QLatin1Char('?'))))
                end = suffixEnd(text, end);
            if (end > ref.end && sentenceDot(text, end - 1))
                --end;
        }
        out.append(QStringView(text).mid(done, start - done));
        out.append(newPath);
        done = end;
        ++count;
        ref = nextReference(text, oldPath, end);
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
    return rebaseLink(link, oldPath, newPath, oldPath, newPath);
}

QString LinkUpdater::rebaseLink(const QString& link, const QString& oldPath, const QString& newPath,
                                const QString& movedOld, const QString& movedNew) {
    const QString up = QStringLiteral("../");
    const int climbs = int(link.count(up));
    QString rest = link;
    rest.remove(up);
    const QStringList names = oldPath.split(QLatin1Char('/'));
    const int keep = int(oldPath.count(QLatin1Char('/'))) - climbs;
    QString prefix;
    for (int i = 0; i < keep; ++i)
        prefix += names[i] + QLatin1Char('/');

    if (keep >= 0) {
        // A target that moved too (the page itself, or a page of a moved
        // folder) is reached from where both are now.
        qsizetype cut = 0;
        while (cut < rest.size() && rest[cut] != QLatin1Char('#') && rest[cut] != QLatin1Char('?'))
            ++cut;
        if (cut == 0 && climbs == 0)
            return link;  // "?..." on the page itself
        const QString target = prefix + rest.left(cut);
        QString moved;
        if (target == movedOld)
            moved = movedNew;
        else if (movedOld.endsWith(QLatin1Char('/')) && target.startsWith(movedOld))
            moved = movedNew + target.mid(movedOld.size());
        if (!moved.isNull())
            return relativePath(newPath, moved) + rest.mid(cut);
    }
    return up.repeated(newPath.count(QLatin1Char('/'))) + prefix + rest;
}

int LinkUpdater::rebaseLinks(QString& text, const QString& oldPath, const QString& newPath) {
    return rebaseLinks(text, oldPath, newPath, oldPath, newPath);
}

int LinkUpdater::rebaseLinks(QString& text, const QString& oldPath, const QString& newPath,
                             const QString& movedOld, const QString& movedNew) {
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
            const QString rebased = rebaseLink(link, oldPath, newPath, movedOld, movedNew);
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
    // The pass's rewrites are made durable together as it ends, however it
    // ends.
    PageWriter writer;
    m_writer = &writer;
    m_movedPage = thischange == LinkChangeMove ? QFileInfo(seldoc).canonicalFilePath() : QString();
    walk(update);
    if (m_movedRewrite) {
        // The pass stopped before the moved page's own links.
        const auto [page, text] = *std::exchange(m_movedRewrite, std::nullopt);
        writePage(seldoc, page, text, QFileInfo(seldoc).fileName());
    }
    for (const WriteFailure& failure : writer.finish())
        error(failure.path + QStringLiteral(": ") + failure.reason);
    m_writer = nullptr;
    if (!stopped)
        setProgress(0, 100);
}

void LinkUpdater::walk(bool update) {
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
}

ToolFiles::Written LinkUpdater::writePage(const QString& path, const ToolPage& page,
                                          const QString& text, const QString& failName,
                                          QString* reason) {
    if (m_writer)
        return m_writer->write(path, page, text, pages, failName, reason);
    return ToolFiles::write(path, page, text, pages, reason);
}

void LinkUpdater::SearchFiles(const QString& folder, const QString& oldPath,
                              const QString& newPath, bool update) {
    const QFileInfo here(folder);
    if (folder.isEmpty() || !here.isDir()) {
        error(here.fileName());
        return;
    }
    // What a killed pass left here goes, whether or not this one writes here.
    if (update)
        TempFiles::removeStale(QFile::encodeName(folder));
    const QFileInfoList items = listFolderSorted(folder);
    const int count = int(items.size());
    setProgress(0, count);
    const bool deletion = thischange == LinkChangeDelete;
    const QByteArray needle = asciiOf(oldPath);
    const QString movedFolder = thischange == LinkChangeMove && QFileInfo(seldoc).isDir()
                                    ? QFileInfo(seldoc).canonicalFilePath()
                                    : QString();
    // A rewrite that fails once the pass ends is reported as its folder's
    // failure then.
    bool folderFailed = false;
    QString failure;  // the page that failed and why
    for (int i = 1; i <= count; ++i) {
        const QFileInfo& item = items[i - 1];
        const QString name = item.fileName();
        if (const QString why = ToolFiles::unfollowed(item); !why.isEmpty()) {
            log(QStringLiteral(">> ") + name + QLatin1Char(' ') + why);
        } else if (ToolFiles::skipped(item)) {
            // hidden items and special files: passed over
        } else if (!item.exists()) {
            error(name);
        } else if (item.isDir() && !movedFolder.isEmpty() &&
                   item.canonicalFilePath() == movedFolder) {
            // a moved folder's pages are re-based as a whole afterwards
        } else if (item.isDir()) {
            const QString key = QPGlobals::EncodeSourcePath(name);
            SearchFiles(item.filePath(), enterFolder(oldPath, key),
                        deletion ? newPath : enterFolder(newPath, key), update);
            if (stopped)
                break;
        } else if (isPageName(name)) {
            QByteArray bytes;
            if (!QPGlobals::readRegularFile(item.filePath(), &bytes, &failure)) {
                failure = name + QStringLiteral(": ") + failure;
                folderFailed = true;
                break;
            }
            if (mayHold(bytes, needle)) {
                PageRead read = PageCharSets::read(bytes);
                if (containsReference(read.text, oldPath)) {
                    matchesfound = true;
                    log(QStringLiteral("...") + name);
                    if (update) {
                        const ToolPage page{true, read.set, read.text, std::move(bytes)};
                        rewriteText(read.text, oldPath, newPath, deletion);
                        // The moved page is written once, with its own links re-based.
                        if (!m_movedPage.isEmpty() && item.canonicalFilePath() == m_movedPage) {
                            m_movedRewrite.emplace(page, read.text);
                            setProgress(i, count);
                            if (!turn())
                                break;
                            continue;
                        }
                        QString why;
                        const ToolFiles::Written written =
                            writePage(item.filePath(), page, read.text,
                                      here.fileName() + QStringLiteral(": ") + name, &why);
                        if (written == ToolFiles::Written::Unsaved)
                            error(name + QStringLiteral(" is open with unsaved changes"));
                        else if (written == ToolFiles::Written::Unencodable)
                            error(name + QStringLiteral(": ") + why);
                        if (written == ToolFiles::Written::Failed) {
                            folderFailed = true;
                            failure = name + QStringLiteral(": ") + why;
                        }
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
    if (folderFailed)
        error(here.fileName() + (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure));
}

void LinkUpdater::SelFileLinks(const QString& oldPath, const QString& newPath, bool update) {
    if (thischange != LinkChangeMove)
        return;
    const QFileInfo page(seldoc);
    if (!page.exists() && !page.isSymLink()) {
        error(page.fileName());
        return;
    }
    if (ToolFiles::skipped(page))
        return;
    if (page.isDir())
        rebaseFolder(seldoc, oldPath, newPath, oldPath, newPath, update);
    else
        rebasePage(seldoc, oldPath, newPath, oldPath, newPath, update);
}

void LinkUpdater::rebaseFolder(const QString& folder, const QString& oldPath,
                               const QString& newPath, const QString& movedOld,
                               const QString& movedNew, bool update) {
    for (const QFileInfo& item : listFolderSorted(folder)) {
        if (const QString why = ToolFiles::unfollowed(item); !why.isEmpty())
            log(QStringLiteral(">> ") + item.fileName() + QLatin1Char(' ') + why);
        if (ToolFiles::skipped(item))
            continue;
        const QString key = QPGlobals::EncodeSourcePath(item.fileName());
        if (item.isDir())
            rebaseFolder(item.filePath(), oldPath + key + QLatin1Char('/'),
                         newPath + key + QLatin1Char('/'), movedOld, movedNew, update);
        else
            rebasePage(item.filePath(), oldPath + key, newPath + key, movedOld, movedNew, update);
        if (!turn())
            return;
    }
}

void LinkUpdater::rebasePage(const QString& file, const QString& oldPath, const QString& newPath,
                             const QString& movedOld, const QString& movedNew, bool update) {
    const QFileInfo page(file);
    if (!isPageName(page.fileName()))
        return;
    setProgress(0, 100);
    // The moved page as the source-file search left it, or as it is on disk.
    std::optional<std::pair<ToolPage, QString>> rewritten;
    if (m_movedRewrite && page.canonicalFilePath() == m_movedPage)
        rewritten = std::exchange(m_movedRewrite, std::nullopt);
    const ToolPage read = rewritten ? rewritten->first : ToolFiles::read(file);
    if (!read.ok) {
        error(page.fileName());
        return;
    }
    QString text = rewritten ? rewritten->second : read.text;
    const int links = rebaseLinks(text, oldPath, newPath, movedOld, movedNew);
    if (links > 0) {
        matchesfound = true;
        setProgress(links, 100);
    }
    if (matchesfound)
        log(QStringLiteral("...") + page.fileName());
    if (!update || text == read.text)
        return;
    QString why;
    switch (writePage(file, read, text, page.fileName(), &why)) {
    case ToolFiles::Written::Done:
        break;
    case ToolFiles::Written::Unsaved:
        error(page.fileName() + QStringLiteral(" is open with unsaved changes"));
        break;
    case ToolFiles::Written::Unencodable:
    case ToolFiles::Written::Failed:
        error(page.fileName() + QStringLiteral(": ") + why);
        break;
    }
}
