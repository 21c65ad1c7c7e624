// libFuzzer target: the link scanner and the replacement expander over
// arbitrary page bytes. The input is three lines (an old path, a new path
// that is also the find text, a replacement template) and then the page.
// The page is read as the tools read it; its references are found,
// rewritten and re-based, its matches replaced; each rewrite is written
// back into the page's bytes and must read as the rewritten text, changing
// no byte outside what changed. The rewrite runs as a page at the top of
// the source folder and in a sub-folder sees it, with its set's limits: the
// changes as ranges rebuild the text the text mode gives, and counting
// alone finds as many. On a share of the inputs (the folder work is slow
// beside the text work) the link updater's passes then run over a source
// folder holding the page at both places and once more under two names in
// two folders: the check pass finds what the rewrite finds, the update
// pass leaves each file reading as the rewritten text (a file with two
// names as the one reading that changes it, or as both when they agree,
// else as it was and named), and Replace All over the folder leaves each
// file reading as its text with every match replaced.
#include "core/PageCharSet.h"
#include "core/PageSplice.h"
#include "core/TextEncoding.h"
#include "tools/FindReplace.h"
#include "tools/LinkUpdater.h"
#include "tools/ToolFiles.h"
#include "../PageReads.h"
#include "../SilentPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

// The tools ask code windows about open pages; here none is open.
OpenPages OpenPages::codeWindows() {
    return {};
}

namespace {

QTemporaryDir* temp = nullptr;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tools fuzz: %s\n", what);
    std::abort();
}

// Writes the rewritten text into the page's bytes and checks the result.
void writeBack(const QByteArray& bytes, const PageRead& page, const QString& rewritten) {
    const QList<PageSplice::Range> ranges = PageSplice::changedRanges(page.text, rewritten);
    if (PageSplice::applied(page.text, ranges) != rewritten)
        fail("the changed ranges do not give the rewritten text");
    const PageEncoded out = PageSplice::replaceRanges(bytes, page.set, page.text, ranges);
    if (!out.ok) {
        // A rewrite whose bytes would join a flaw's is refused at the flaw.
        if (out.joinsFlaw && !page.text.contains(QChar::ReplacementCharacter))
            fail("a rewrite is refused at a flaw of a page without one");
        if (!out.joinsFlaw && PageCharSets::encode(page.set, rewritten).ok)
            fail("a rewrite is refused that the set can hold");
        return;
    }
    if (!readsAs(page.set, out.bytes, rewritten))
        fail("a rewritten page does not read as the rewritten text");
    if (rewritten == page.text && out.bytes != bytes)
        fail("a page without changes was not written back byte for byte");
}

// Whether a page's set holds a text, as the passes ask it.
std::function<bool(const QString&)> heldBy(const PageCharSet& set) {
    return [set](const QString& text) { return PageCharSets::encode(set, text).ok; };
}

bool sameEdits(const std::vector<LinkUpdater::LinkEdit>& a, const std::vector<LinkUpdater::LinkEdit>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].before != b[i].before || a[i].after != b[i].after)
            return false;
    return true;
}

bool sameRanges(const QList<PageSplice::Range>& a, const QList<PageSplice::Range>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].replacement != b[i].replacement)
            return false;
    return true;
}

// The page's rewrite as a page in `folder` sees it (null: the folder is not
// known), in the text mode; checked against the ranges mode and counting
// alone. The number of references replaced.
int rewriteIn(const QByteArray& bytes, const PageRead& page, const QString& folder, const QString& oldPath,
              const QString& newPath, bool deletion, QString* rewritten) {
    LinkUpdater::PageContext context;
    context.folder = folder;
    context.canHold = heldBy(page.set);
    QString text = page.text;
    std::vector<LinkUpdater::LinkEdit> edits;
    const int count = LinkUpdater::rewriteText(text, oldPath, newPath, deletion, &edits, true, context);

    QString left = page.text;
    std::vector<LinkUpdater::LinkEdit> rangeEdits;
    QList<PageSplice::Range> ranges;
    const int rangeCount =
        LinkUpdater::rewriteText(left, oldPath, newPath, deletion, &rangeEdits, true, context, &ranges);
    if (left != page.text)
        fail("the ranges mode changed the text");
    if (rangeCount != count || !sameEdits(rangeEdits, edits))
        fail("the ranges mode and the text mode found other references");
    if (PageSplice::applied(page.text, ranges) != text)
        fail("the ranges do not rebuild the text mode's text");

    context.countOnly = true;
    QString counted = page.text;
    std::vector<LinkUpdater::LinkEdit> countedEdits;
    QList<PageSplice::Range> countedRanges;
    if (LinkUpdater::rewriteText(counted, oldPath, newPath, deletion, &countedEdits, true, context,
                                 &countedRanges) != count ||
        counted != page.text || !sameEdits(countedEdits, edits) || !sameRanges(countedRanges, ranges))
        fail("counting alone found other references");

    // A name the set cannot hold is written escaped.
    if (count > 0 && PageCharSets::encode(page.set, page.text).ok && !PageCharSets::encode(page.set, text).ok)
        fail("a rewrite holds a name the page's set cannot hold");
    writeBack(bytes, page, text);
    if (rewritten)
        *rewritten = text;
    return count;
}

// The same bytes read back from a file.
QByteArray readFile(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        fail("a page of the walk cannot be read back");
    return in.readAll();
}

// Replace All of `find` by `replacement` over the source folder: each page
// it wrote reads as its text with every match replaced, and a page without
// a match is left as it was.
void replaceInFolder(const QString& source, const QStringList& pages, const QString& find,
                     const QString& replacement) {
    FindTexts texts;
    texts.find = find;
    texts.replace = replacement;
    QList<QByteArray> before;
    for (const QString& path : pages)
        before << readFile(path);
    ProjectFinder finder;
    finder.pages = OpenPages{};
    finder.sourceFilesOnly = true;
    finder.frsrcitem = source;
    finder.texts = texts;
    finder.replaceAll();
    try {
        const FindPattern pattern(texts);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const QByteArray now = readFile(pages[i]);
            const ToolPage was = ToolFiles::decoded(before[i], FileStamp());
            QString replaced = was.text;
            pattern.replaceAll(replaced);
            if (replaced == was.text && now != before[i])
                fail("Replace All wrote a page without a match");
            if (now != before[i] && !readsAs(was.set, now, replaced))
                fail("a page Replace All wrote does not read as the replaced text");
        }
    } catch (const RegexError&) {
        // a find text with a surrogate half may not compile
    }
}

// The link updater's passes over a source folder holding the page at its
// top and in a sub-folder, the top page with a second name in a folder of
// its own; then Replace All over it.
void walk(const QByteArray& bytes, const QString& oldPath, const QString& newPath, const QString& replacement) {
    const QString source = temp->filePath(QStringLiteral("Source"));
    QDir(source).removeRecursively();
    QDir().mkpath(source + QStringLiteral("/sub"));
    QDir().mkpath(source + QStringLiteral("/other"));
    const QString pages[] = {source + QStringLiteral("/p.html"), source + QStringLiteral("/sub/q.html")};
    for (const QString& path : pages) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            fail("a page of the walk cannot be written");
    }
    const QString twin = source + QStringLiteral("/other/h.html");
    if (::link(QFile::encodeName(pages[0]).constData(), QFile::encodeName(twin).constData()) != 0)
        fail("a second name of a page cannot be made");
    const bool deletion = newPath == QLatin1String("#");
    LinkUpdater updater;
    updater.sourcewell = source;
    updater.seldoc = source;
    updater.origsource = source + QLatin1Char('/') + QPGlobals::DecodeSourcePath(oldPath);
    updater.newsource = deletion ? QStringLiteral("#") : source + QLatin1Char('/') + QPGlobals::DecodeSourcePath(newPath);
    updater.thischange = deletion ? LinkUpdater::LinkChangeDelete : LinkUpdater::LinkChangeRename;
    const QString from = updater.oldPath();
    const QString to = updater.newPath();
    if (from.isEmpty() || from.startsWith(QLatin1Char('/')))
        return;  // not a name inside the folder

    // What the rewrite finds in each page, as the walk sees it.
    const ToolPage page = ToolFiles::decoded(bytes, FileStamp());
    const PageRead read{page.set, page.text};
    QString expected[2];
    QString fromOther;
    const int found = rewriteIn(bytes, read, QStringLiteral(""), from, to, deletion, &expected[0]) +
                      rewriteIn(bytes, read, QStringLiteral("sub/"), LinkUpdater::enterFolder(from, QStringLiteral("sub")),
                                deletion ? to : LinkUpdater::enterFolder(to, QStringLiteral("sub")), deletion,
                                &expected[1]) +
                      rewriteIn(bytes, read, QStringLiteral("other/"),
                                LinkUpdater::enterFolder(from, QStringLiteral("other")),
                                deletion ? to : LinkUpdater::enterFolder(to, QStringLiteral("other")), deletion,
                                &fromOther);
    // The top page as its two readings leave it; none when they disagree.
    std::optional<QString> shared = expected[0];
    if (expected[0] == page.text)
        shared = fromOther;
    else if (fromOther != page.text && fromOther != expected[0])
        shared.reset();
    if (updater.check() != (found > 0))
        fail(found > 0 ? "the check pass missed a page with references" : "the check pass found references in none");
    updater.update();
    if (readFile(twin) != readFile(pages[0]))
        fail("the two names of a page no longer hold the same bytes");
    if (!shared) {
        if (readFile(pages[0]) != bytes)
            fail("a page whose readings disagree was written");
        if (!updater.errorLogged)
            fail("a page whose readings disagree was not named");
        expected[0] = page.text;
    } else {
        expected[0] = *shared;
    }
    for (int i = 0; i < 2; ++i) {
        const QByteArray now = readFile(pages[i]);
        if (!shared && i == 0)
            continue;
        if (expected[i] == page.text) {
            if (now != bytes)
                fail("a page without references was written");
        } else if (now != bytes && !readsAs(page.set, now, expected[i])) {
            fail("a page the update pass wrote does not read as the rewritten text");
        } else if (now == bytes && !updater.errorLogged) {
            fail("a page with references was left as it was without an error");
        }
    }
    if (!newPath.isEmpty())
        replaceInFolder(source, {pages[0], pages[1], twin}, newPath, replacement);
}

// Whether this input runs the folder passes too: a fixed share of the
// inputs, chosen by their bytes so that a run replays.
bool walksFolder(const uint8_t* data, size_t size) {
    return qHashBits(data, size) % 16 == 0;
}

QString takeLine(QByteArray& input) {
    const qsizetype end = input.indexOf('\n');
    const QByteArray line = end < 0 ? input : input.left(end);
    input.remove(0, end < 0 ? input.size() : end + 1);
    return QString::fromUtf8(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    static SilentPrompts prompts;
    Prompts::install(&prompts);
    temp = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString oldPath = takeLine(input);
    const QString newPath = takeLine(input);
    const QString replacement = takeLine(input);
    const QByteArray& bytes = input;
    const PageRead page = PageCharSets::read(bytes);

    if (!oldPath.isEmpty()) {
        QString rewritten = page.text;
        const bool deletion = newPath == QLatin1String("#");
        const int count = LinkUpdater::rewriteText(rewritten, oldPath, newPath, deletion);
        if ((count == 0) != !LinkUpdater::containsReference(page.text, oldPath))
            fail("the scanner and the rewrite disagree");
        if (count == 0 && rewritten != page.text)
            fail("a text without references was changed");
        writeBack(bytes, page, rewritten);

        QString rebased = page.text;
        LinkUpdater::rebaseLinks(rebased, oldPath, newPath);
        writeBack(bytes, page, rebased);
        LinkUpdater::rewriteSource(page.text.left(256), oldPath, newPath);
        LinkUpdater::enterFolder(oldPath, newPath);

        // As a page at the top, in a sub-folder, and where the folder is
        // not known.
        const QString folders[] = {QStringLiteral(""), QStringLiteral("sub/"), QStringLiteral("Sub%20Dir/deep/"),
                                   QString()};
        rewriteIn(bytes, page, folders[oldPath.size() % 4], oldPath, newPath, deletion, nullptr);
        if (!newPath.isEmpty() && !oldPath.startsWith(QLatin1Char('/')) && !oldPath.contains(QLatin1String("..")) &&
            walksFolder(data, size))
            walk(bytes, oldPath, newPath, replacement);
    }

    if (!newPath.isEmpty()) {
        // The find text as a group of its own, so the template's "\1" and
        // "$&" have something to expand; matching stays linear.
        for (const bool regexReplacement : {false, true}) {
            FindTexts texts;
            texts.find = QStringLiteral("(") + QRegularExpression::escape(newPath) +
                         QStringLiteral(")");
            texts.replace = replacement;
            texts.regex = true;
            texts.regexIn = regexReplacement ? QStringLiteral("Find and Replace")
                                             : QStringLiteral("Find");
            try {
                const FindPattern pattern(texts);
                QString replaced = page.text;
                pattern.replaceAll(replaced);
                writeBack(bytes, page, replaced);
            } catch (const RegexError&) {
                // an escaped text always compiles; a surrogate half may not
            }
        }
    }
    return 0;
}
