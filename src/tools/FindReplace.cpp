/*
 * Runs find and replace over two kinds of input: the table of contents with a folder of source
 * files, or the text of one document. Both build a FindPattern from the texts and options, which
 * does the matching and works out what a match becomes. The project side goes through run(), which
 * clears the last outcome, searches the table of contents, then walks the folder recursively and
 * reports at the end. The document side wraps its commands in guarded() and returns a Result
 * telling the window what to do, changing only textbody itself. Failures travel as exceptions up
 * to run() or guarded(), which turn them into the status label.
 */
#include "tools/FindReplace.h"

#include "core/FolderListing.h"
#include "core/LKDataCaster.h"
#include "core/PageBackup.h"
#include "core/QPGlobals.h"
#include "core/TempFiles.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>

// --- Texts and patterns ------------------------------------------------------------

bool FindTexts::findIsRegex() const {
    // Tested by exclusion, so "Find", "Find and Replace" and an unknown value all make the find
    // text a pattern once regex is on.
    return regex && regexIn != QLatin1String("Replace");
}

bool FindTexts::replaceIsRegex() const {
    return regex && regexIn != QLatin1String("Find");
}

// Building a pattern never throws: a find text that does not compile is kept and reported by
// regex() at its first use.
FindPattern::FindPattern(const FindTexts& texts)
    : m_replacement(texts.replace), m_replacementIsRegex(texts.replaceIsRegex()) {
    // Inverted greediness makes plain quantifiers lazy and those with a trailing question mark
    // greedy. "a+" on "aaa" therefore gives three matches of one letter, while "a+?" gives one
    // match of three.
    QRegularExpression::PatternOptions options = QRegularExpression::InvertedGreedinessOption;
    if (!texts.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    // Escaping lets a literal text run through the same engine: "a.b" then matches only those
    // three characters, not "axb".
    m_regex.setPattern(texts.findIsRegex() ? texts.find : QRegularExpression::escape(texts.find));
    m_regex.setPatternOptions(options);
}

// Matching goes through here, so a broken pattern surfaces as RegexError before a subject is
// touched and inside the try block of the running command.
const QRegularExpression& FindPattern::regex() const {
    if (!m_regex.isValid())
        throw RegexError(m_regex.errorString().toStdString());
    return m_regex;
}

bool FindPattern::matches(const QString& subject) const {
    return regex().match(subject).hasMatch();
}

// Reads the replacement once from left to right and never rescans what it inserted, so a captured
// text holding "$&" stays as it is. With group 1 being "x", "\12" gives "x2", as only one digit is
// taken. "\0" is no group and is copied unchanged.
QString FindPattern::expandReplacement(const QString& replacement,
                                       const QRegularExpressionMatch& match) {
    QString out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        // A null character stands in past the end, so a "$" or backslash in last place meets no
        // special case and is copied.
        const QChar next = i + 1 < replacement.size() ? replacement[i + 1] : QChar();
        if (c == QLatin1Char('$') && next == QLatin1Char('&')) {
            out += match.captured(0);
            // Steps over the second character of the pair; without it the "&" would be written as
            // well.
            ++i;
        } else if (c == QLatin1Char('\\') && next >= QLatin1Char('1') && next <= QLatin1Char('9')) {
            out += match.captured(next.unicode() - '0');
            ++i;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString FindPattern::expand(const QRegularExpressionMatch& match) const {
    return m_replacementIsRegex ? expandReplacement(m_replacement, match) : m_replacement;
}

// Only a literal replacement is stripped: "A*B" goes in as "AB", while the same text taken as a
// regular expression keeps its asterisk.
QString FindPattern::expandForToc(const QRegularExpressionMatch& match) const {
    if (m_replacementIsRegex)
        return expandReplacement(m_replacement, match);
    QString out = m_replacement;
    return out.remove(QLatin1Char('*'));
}

// Builds the result in a separate string while the matches come from the untouched subject, so
// inserted text is never searched. Replacing "b" by "bb" in "abcabc" gives "abbcabbc" and 2.
// Without a match the subject is not written to at all. When the callback stops the scan, the
// subject still receives the replacements made so far plus the unchanged rest, so a caller wanting
// all or nothing must discard it.
int FindPattern::replaceAll(QString& subject, bool toc, const std::function<bool()>& each) const {
    QRegularExpressionMatchIterator it = regex().globalMatch(subject);
    if (!it.hasNext())
        return 0;
    QString out;
    out.reserve(subject.size());
    qsizetype done = 0;
    int count = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the gap between the previous match and this one. An empty match moves nothing
        // past it, so "x*" replaced by "-" turns "ab" into "-a-b-".
        out.append(QStringView(subject).mid(done, match.capturedStart() - done));
        out.append(toc ? expandForToc(match) : expand(match));
        done = match.capturedEnd();
        ++count;
        if (each && !each())
            break;
    }
    // Adds what follows the last replaced match, which is also what keeps the remainder when the
    // loop was left early.
    out.append(QStringView(subject).mid(done));
    subject = std::move(out);
    return count;
}

// --- Project scope -----------------------------------------------------------------

namespace {

// Looks for the extension anywhere in the name, so "INDEX.HTML" and "notes.txt.old" both count as
// text files.
bool isTextFile(const QString& name) {
    return name.contains(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String(".txt"), Qt::CaseInsensitive);
}

QString attr(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

}  // namespace

void ProjectFinder::setStatus(const QString& text) {
    if (status)
        status(text);
}

// Counts even when no callback is set, so frcount stays right for a run without a list. It counts
// rows, not single matches.
void ProjectFinder::row(const FindRow& r) {
    ++frcount;
    if (addRow)
        addRow(r);
}

void ProjectFinder::findAll() {
    run(false);
}

void ProjectFinder::replaceAll() {
    run(true);
}

// The shared course of both commands. Outcome fields are reset first because an instance can run
// again, and m_visited must be emptied or files from the previous run would be skipped. An
// exception ends the search but not the method: changes already made stay, and the reports below
// still follow.
void ProjectFinder::run(bool replacing) {
    frcount = 0;
    failed = false;
    stopped = false;
    tocChanged = false;
    label.clear();
    unsavedFiles.clear();
    nulFiles.clear();
    changedFiles.clear();
    busyFiles.clear();
    passedLinks.clear();
    m_visited.clear();
    setProgress(0, 100);
    try {
        const FindPattern pattern(texts);
        if (!sourceFilesOnly) {
            setStatus(QStringLiteral("Searching TOC..."));
            searchToc(pattern, replacing);
        }
        // A stop during the table of contents also skips the source files; the label then gives
        // the count reached so far.
        if (!stopped) {
            setStatus(QStringLiteral("Searching Source Files..."));
            // Links are followed only to files inside the folder searched.
            SearchSrcFiles(frsrcitem, pattern, replacing);
        }
        label = (replacing ? QStringLiteral("Matching Files Modified: ")
                           : QStringLiteral("Matching Files Found: ")) +
                QString::number(frcount);
    } catch (const RegexError& e) {
        // RegexError is itself a std::exception, so its handler has to come before the general one
        // to get its own label.
        failed = true;
        label = QStringLiteral("RegEx Error: ") + QString::fromStdString(e.what());
    } catch (const std::exception& e) {
        failed = true;
        label = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    setProgress(0, 100);
    for (const PageBackup::Report& report : PageBackup::takeSettled().reports())
        QPGlobals::AlertWarning(report.headline, report.lines.join(QLatin1Char('\n')));
    if (!replacing)
        return;
    // The table of contents changed in place: the project window hears of
    // it whatever became of the rest of the run.
    if (tocChanged)
        LKDataCaster::Send(LKDataCaster::MsgProjectReplaced, {QString()});
    // Lists of files passed over are held back after a stop, whereas the two about other programs
    // further down are shown regardless.
    if (!unsavedFiles.isEmpty() && !stopped)
        QPGlobals::AlertWarning(
            QStringLiteral("Some files were not changed because they are open with unsaved changes."),
            unsavedFiles.join(QLatin1Char('\n')));
    if (!nulFiles.isEmpty() && !stopped)
        QPGlobals::AlertWarning(
            QStringLiteral("Some files were left as they are because they hold NUL bytes."),
            nulFiles.join(QLatin1Char('\n')));
    if (!changedFiles.isEmpty())
        QPGlobals::AlertWarning(QStringLiteral("Some files were left as they are because another program "
                                               "changed them after they were read."),
                                changedFiles.join(QLatin1Char('\n')));
    if (!busyFiles.isEmpty())
        QPGlobals::AlertWarning(QStringLiteral("Some files were left as they are because another program is "
                                               "writing them."),
                                busyFiles.join(QLatin1Char('\n')));
    if (!passedLinks.isEmpty() && !stopped)
        QPGlobals::AlertWarning(QStringLiteral("Some links in the source folder were not followed."),
                                passedLinks.join(QLatin1Char('\n')));
}

// Visits the elements below maintocnode, not that node itself, and gives at most one row to a page
// or chapter however many of its attributes match. Changes are made directly in the tree, so a
// stop or an exception leaves the earlier ones in place.
void ProjectFinder::searchToc(const FindPattern& pattern, bool replacing) {
    if (!maintocnode)
        return;
    // The node set is gathered before the loop, so attributes added on the way do not disturb the
    // walk.
    const pugi::xpath_node_set found = maintocnode.node().select_nodes(".//*");
    const int count = int(found.size());
    if (count == 0)
        return;
    setProgress(0, count);
    for (int i = 0; i < count; ++i) {
        pugi::xml_node node = found[size_t(i)].node();
        const QString kind = QString::fromUtf8(node.name());
        const bool page = kind == QLatin1String("page");
        if (page || kind == QLatin1String("chapter")) {
            static const char* const kPageAttributes[] = {"name", "key", "desc"};
            static const char* const kChapterAttributes[] = {"name"};
            const int n = page ? 3 : 1;
            const char* const* names = page ? kPageAttributes : kChapterAttributes;
            // A missing attribute reads as empty text, so a pattern that matches nothing at all,
            // such as "^$", hits a page without "desc".
            QStringList values;
            for (int a = 0; a < n; ++a)
                values << attr(node, names[a]);
            bool hit = false;
            for (int a = 0; a < n; ++a) {
                if (!pattern.matches(values[a]))
                    continue;
                hit = true;
                // Finding needs just one matching attribute for the row; replacing has to go on
                // through the others.
                if (!replacing)
                    break;
                QString value = values[a];
                pattern.replaceAll(value, true);
                // The attribute may be absent although its empty value matched, so it is created
                // before the new value is set.
                pugi::xml_attribute attribute = node.attribute(names[a]);
                if (!attribute)
                    attribute = node.append_attribute(names[a]);
                if (!attribute || !attribute.set_value(value.toUtf8().constData()))
                    throw FindError("The table of contents could not be changed.");
                // Set per attribute rather than at the end, so that run() still sends its message
                // if a later change throws.
                tocChanged = true;
            }
            // The name is read again here, so after a replacement the row shows the new one.
            if (hit)
                row({page ? QStringLiteral("Page") : QStringLiteral("Chapter"),
                     attr(node, "name") + QStringLiteral(" (TOC)"), QString(),
                     maintocnode.at(node)});
        }
        setProgress(i, count);
        if (!turn())
            return;
    }
}

void ProjectFinder::SearchSrcFiles(const QString& folder, const FindPattern& pattern, bool replacing) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // Links are followed only to files inside the folder searched, and
    // every entry is opened beneath it.
    const SourceTree tree(folder);
    // This descriptor is lent to the walk below and has to stay open until it returns. A folder
    // that cannot be opened is passed over without an error.
    const OwnedFd top = tree.openFolder({});
    if (top.valid())
        searchFolder(tree, folder, top.get(), {}, pattern, replacing);
}

// Searches one folder and calls itself for those inside it. The descriptor belongs to the caller;
// relative is the path beneath the source folder, empty at the top and then "a", "a/b" and so on.
// The order of the branches matters: hidden names come first because they carry an empty entry,
// and an unreadable "x.html" ends the run while an unreadable "x.png" falls through and is
// skipped.
void ProjectFinder::searchFolder(const SourceTree& tree, const QString& folder, int folderFd,
                                 const QByteArray& relative, const FindPattern& pattern, bool replacing) {
    // What a killed run left here goes, whether or not this one writes here.
    if (replacing)
        TempFiles::removeStale(folderFd);
    QList<QByteArray> items;
    if (!SourceTree::names(folderFd, folder, &items))
        return;
    const int count = int(items.size());
    setProgress(0, count);
    for (int i = 1; i <= count; ++i) {
        const QString name = QFile::decodeName(items[i - 1]);
        const QString path = folder + QLatin1Char('/') + name;
        // Hidden items are passed over unopened.
        TreeEntry item = name.startsWith(QLatin1Char('.')) ? TreeEntry{}
                                                            : tree.open(folderFd, relative, items[i - 1]);
        // Device and inode identify a file whatever its name, which serves both to search it once
        // and to recognise it again before writing.
        const std::pair<qint64, qint64> file{qint64(item.st.st_dev), qint64(item.st.st_ino)};
        if (name.startsWith(QLatin1Char('.'))) {
            // hidden items are passed over
        } else if (item.kind == TreeEntry::Kind::LinkLeftOut) {
            passedLinks << path + QLatin1Char(' ') + ToolFiles::leftOut(item.link);
        } else if (item.kind == TreeEntry::Kind::Folder) {
            searchFolder(tree, path, item.fd.get(), relative.isEmpty() ? items[i - 1] : relative + '/' + items[i - 1],
                         pattern, replacing);
            // The stop has to be passed up level by level, or the parent folder would carry on
            // with its next entry.
            if (stopped)
                return;
        } else if (item.kind == TreeEntry::Kind::Unreadable && isTextFile(name)) {
            throw FindError(("The file " + name + " cannot be read.").toStdString());
        } else if (item.kind != TreeEntry::Kind::File || m_visited.contains(file)) {
            // special files, vanished entries, and a file reached through
            // another name too (searched once)
        } else if (isTextFile(name)) {
            // Noted before reading, so a second name of the same file is skipped even when this
            // one has no match.
            m_visited.insert(file);
            // A file reached through a link is written at its own place,
            // which must still be that file inside the folder.
            const QString own = item.viaLink ? QFileInfo(path).canonicalFilePath() : path;
            QByteArray bytes;
            FileStamp stamp;
            // The entry gives up its descriptor here, so nothing after this line may use item.fd.
            if (!ToolFiles::readBytes(item.fd.release(), path, &bytes, &stamp))
                throw FindError(("The file " + name + " cannot be read.").toStdString());
            const ToolPage page = ToolFiles::decoded(std::move(bytes), stamp);
            if (pattern.matches(page.text)) {
                if (!replacing) {
                    row({QStringLiteral("none"), name, path, {}});
                } else {
                    QString text = page.text;
                    pattern.replaceAll(text, false, [this] { return turn(); });
                    // A scan cut short leaves text half replaced; returning before the write keeps
                    // that out of the file.
                    if (stopped)
                        return;
                    // Written in its own folder, opened beneath the source
                    // folder, where the file must still stand.
                    OwnedFd ownFolder;
                    QByteArray ownName = items[i - 1];
                    if (item.viaLink)
                        ownFolder = tree.folderOf(own, &ownName);
                    // Only borrows a descriptor, so ownFolder is declared outside the if to stay
                    // open until the write is over.
                    const int writeFolder = item.viaLink ? ownFolder.get() : folderFd;
                    struct stat there {};
                    if (writeFolder < 0 ||
                        ::fstatat(writeFolder, ownName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                        qint64(there.st_dev) != file.first || qint64(there.st_ino) != file.second)
                        throw FindError(("The file " + name + " changed while it was searched.").toStdString());
                    QString why;
                    // The outcomes fall into two groups. A file that is unsaved, unconfirmed,
                    // changed or busy is noted in its list and the run goes on; one that cannot be
                    // encoded or written throws and ends the run, with files written earlier
                    // staying as they are. Only Done adds a row, so frcount is the number of files
                    // modified.
                    switch (ToolFiles::write(own, WalkFolder{writeFolder}, page, text, pages, &why)) {
                    case ToolFiles::Written::Done:
                        // The file written anew is not searched again at its other names.
                        if (::fstatat(writeFolder, ownName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
                            m_visited.insert({qint64(there.st_dev), qint64(there.st_ino)});
                        row({QStringLiteral("none"), name, path, {}});
                        break;
                    case ToolFiles::Written::Unchanged:
                        break;  // the replacements equal the matches: not modified
                    case ToolFiles::Written::Unsaved:
                        unsavedFiles << path;
                        break;
                    case ToolFiles::Written::Unconfirmed:
                        nulFiles << path;
                        break;
                    case ToolFiles::Written::Changed:
                        changedFiles << path;
                        break;
                    case ToolFiles::Written::Busy:
                        busyFiles << path;
                        break;
                    case ToolFiles::Written::Unencodable:
                        throw FindError(("The file " + name + " " + why + ".").toStdString());
                    case ToolFiles::Written::Failed:
                        throw FindError(("The file " + name + " could not be written: " + why + ".").toStdString());
                    }
                }
            }
            setProgress(i, count);
        }
        if (!turn())
            return;
    }
}

// --- Document scope ----------------------------------------------------------------

int DocumentFinder::rangeStart() const {
    // With textstart 5 and textlength 3 the range runs from 4 up to but not including 8; a
    // textstart of 0 stays at 0.
    return selectionOnly ? std::max(0, textstart - 1) : 0;
}

int DocumentFinder::rangeEnd() const {
    if (!selectionOnly)
        return int(textbody.size());
    // Cuts a selection reaching past the text down to its end. std::clamp requires the lower bound
    // not to exceed the upper, so rangeStart() must not lie beyond the end of textbody.
    return std::clamp(textstart + textlength, rangeStart(), int(textbody.size()));
}

// Gives the three commands a fresh pattern and one way to fail: an exception becomes a Result with
// failed and a label, and no write flag, so the editor is left alone.
template <typename Command>
DocumentFinder::Result DocumentFinder::guarded(Command command) {
    frcount = 0;
    try {
        return command(FindPattern(texts));
    } catch (const RegexError& e) {
        Result r;
        r.failed = true;
        r.label = QStringLiteral("RegEx Error: ") + QString::fromStdString(e.what());
        return r;
    } catch (const std::exception& e) {
        Result r;
        r.failed = true;
        r.label = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
        return r;
    }
}

// Matches against a copy of the range, so anchors such as "^" refer to its edges rather than to
// the whole text. A hit asks for the caret and for the window to close; a miss only sets the
// label.
DocumentFinder::Result DocumentFinder::find() {
    return guarded([this](const FindPattern& pattern) {
        Result r;
        const int start = rangeStart();
        const QRegularExpressionMatch m =
            pattern.regex().match(textbody.mid(start, rangeEnd() - start));
        if (!m.hasMatch()) {
            r.label = QStringLiteral("Occurrences Found: 0");
            return r;
        }
        // The match counts from the start of the copy, so the range's start is added: a hit at 2
        // in a range from 4 lies at 6 in textbody.
        const int at = start + int(m.capturedStart());
        r.place = true;
        r.selStart = at;
        r.topAt = at;
        r.close = true;
        return r;
    });
}

DocumentFinder::Result DocumentFinder::replace() {
    return guarded([this](const FindPattern& pattern) {
        Result r;
        const int start = rangeStart();
        QRegularExpressionMatch m = pattern.regex().match(textbody.mid(start, rangeEnd() - start));
        if (!m.hasMatch()) {
            r.label = QStringLiteral("Occurrences Replaced: 0");
            return r;
        }
        const int at = start + int(m.capturedStart());
        int end = start + int(m.capturedEnd());
        // The hit as it matches in the whole text, when it does so there.
        if (selectionOnly) {
            // Text beyond the selection can change the match. With "foo" selected in "foobar", the
            // pattern "foobar|foo" finds "foo" in the range but "foobar" here, and six characters
            // are replaced. With "foo$" there is no match here, and the one from the range is
            // kept.
            const QRegularExpressionMatch whole = pattern.regex().match(textbody, at);
            if (whole.hasMatch() && whole.capturedStart() == at) {
                // Match and end are changed together, since the replacement's groups must belong
                // to the stretch that is removed.
                m = whole;
                end = int(whole.capturedEnd());
            }
        }
        textbody.replace(at, end - at, pattern.expand(m));
        r.write = true;
        r.place = true;
        r.selStart = at;
        r.topAt = at;
        r.close = true;
        return r;
    });
}

// Works on a copy of the range and puts it back in a single step, so a stop leaves textbody as it
// was. Unlike the single replace it does not ask the window to close, and the label gives the
// number replaced.
DocumentFinder::Result DocumentFinder::replaceAll() {
    return guarded([this](const FindPattern& pattern) {
        Result r;
        bool stop = false;
        // Keeps the answer in stop, because the count returned by the pattern does not tell a
        // finished scan from one cut short.
        const auto each = [this, &stop] {
            if (yield && !yield())
                stop = true;
            return !stop;
        };
        const int start = rangeStart();
        const int end = rangeEnd();
        QString work = textbody.mid(start, end - start);
        frcount = pattern.replaceAll(work, false, each);
        if (stop) {
            r.stopped = true;
            return r;
        }
        if (frcount > 0) {
            // Both offsets refer to the old text, so they are taken before the change and the
            // three pieces are joined in one expression.
            textbody = textbody.left(start) + work + textbody.mid(end);
            r.write = true;
            r.place = true;
            if (selectionOnly) {
                // The selection covers the new text of the selection.
                r.selStart = textstart;
                // The range can begin before textstart, and that lead is taken off. With textstart
                // 5 and a range from 4, new text of 6 characters gives a selection of 5; the lower
                // limit of 0 covers a range replaced by nothing.
                r.selLength = std::max(0, int(work.size()) - (textstart - start));
                r.topAt = textstart;
            }
        }
        r.label = QStringLiteral("Occurrences Replaced: ") + QString::number(frcount);
        return r;
    });
}
