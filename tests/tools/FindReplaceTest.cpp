/*
 * Checks searching and replacing at three levels: the compiled pattern, a whole project (table of
 * contents plus source folder) and one document held as a string. The project tests share a
 * fixture that writes a small source folder, points one finder at it and records the rows and
 * status texts the finder reports. A test sets the texts, runs Find or Replace All, then compares
 * the label, the alerts and the bytes on disk. Several tests install global hooks that act in the
 * middle of a run, and must clear them before the locals they capture go away.
 */
#include "tools/FindReplace.h"
#include "tools/ToolTestSupport.h"

#include "core/FileHelpers.h"
#include "core/TextEncoding.h"
#include "support/HandMadePages.h"
#include "support/KilledWrite.h"
#include "support/SourceNames.h"
#include "support/OutsideEdit.h"
#include "support/KilledWrite.h"
#include "support/ScriptedPrompts.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::read;
using testfiles::write;

namespace {

// Builds the search settings from the defaults, so a test names only what it varies. Letter case
// is not a parameter: a test that needs it sets caseSensitive on the result.
FindTexts texts(const QString& find, const QString& replace = {}, bool regex = false,
                const QString& in = "Find") {
    FindTexts t;
    t.find = find;
    t.replace = replace;
    t.regex = regex;
    t.regexIn = in;
    return t;
}

// The first match of the find text in the subject, replaced once.
QString replaceOnce(const FindTexts& t, const QString& subject) {
    const FindPattern pattern(t);
    // The match is kept and handed to expand, because group references such as \1 can only be
    // filled from the match that captured them. With "b(c)" on "abcd" the match covers offsets 1
    // to 3, so the result is "a", the expanded text, then "d".
    const QRegularExpressionMatch m = pattern.regex().match(subject);
    if (!m.hasMatch())
        return "(no match)";
    return subject.left(m.capturedStart()) + pattern.expand(m) + subject.mid(m.capturedEnd());
}

// Each row is a regular-expression search in which the menu text decides which side is special. In
// "b(x)?(c)" on "abcd" group 1 takes no part and group 9 does not exist; both expand to nothing,
// giving "a[|c|]d". An unknown escape (\q), a $1 and a lone $ stay as typed. With "Find" the
// replacement is literal, and with "Replace" the find text is, so "b." skips "bc" and hits the
// "b." at the end.
TEST(FindPattern, TheReplacementIsExpandedByOurOwnRules) {
    const struct {
        const char* find;
        const char* replace;
        const char* in;
        const char* subject;
        const char* result;
    } rows[] = {
        {"b(c)", "[$&]", "Find and Replace", "abcd", "a[bc]d"},
        {"b(c)", "[\\1]", "Find and Replace", "abcd", "a[c]d"},
        {"b(c)", "[\\\\]", "Find and Replace", "abcd", "a[\\]d"},
        {"b(c)", "[\\q$1$]", "Find and Replace", "abcd", "a[\\q$1$]d"},
        {"b(x)?(c)", "[\\1|\\2|\\9]", "Find and Replace", "abcd", "a[|c|]d"},
        {"b.", "[$& \\1 a.b]", "Find", "abcd", "a[$& \\1 a.b]d"},
        {"b.", "[$&]", "Replace", "abcd b.", "abcd [b.]"},
        {"a.b", "x", "Find", "axb a.b", "x a.b"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(replaceOnce(texts(row.find, row.replace, true, row.in), row.subject), row.result)
            << row.find << " -> " << row.replace << " (" << row.in << ")";
    // Regular expressions off: both texts are literal whatever the menu says.
    EXPECT_EQ(replaceOnce(texts("a.b", "$&\\1", false, "Find and Replace"), "axb a.b"), "axb $&\\1");
}

// The listed texts hold characters with a meaning in regular expressions, and some, such as "(",
// would not even compile if they were passed on unescaped. The two negative checks catch the
// opposite slip: "x{2}" read as a pattern would match "xx", and "a.b" would match "axb".
TEST(FindPattern, LiteralTextsMatchAsTyped) {
    for (const char* literal : {"a]b", "x{2}", "(1+2)", "a.b", "(", "\\d", "$^*+?|"}) {
        const FindPattern pattern(texts(literal));
        EXPECT_TRUE(pattern.matches(QString("<%1>").arg(literal))) << literal;
    }
    EXPECT_FALSE(FindPattern(texts("x{2}")).matches("xx"));
    EXPECT_FALSE(FindPattern(texts("a.b")).matches("axb"));
    // Construction and matching stand in one expression, so the test accepts the error from either
    // of them.
    EXPECT_THROW(FindPattern(texts("(", {}, true)).matches("("), RegexError);
}

// "a.*b" takes the shortest hit, "ab", and leaves "bb". "x*" matches the empty text at offsets 0,
// 1 and 2 of "ab", which gives three dashes; a loop that did not step on after an empty match
// would not end. In the last case the two "a"s become "aa" and the new text is not searched again,
// so the count is 2.
TEST(FindPattern, MatchingIsNonGreedyAndEmptyMatchesAdvance) {
    QString text = "abbb";
    EXPECT_EQ(FindPattern(texts("a.*b", "X", true, "Find")).replaceAll(text), 1);
    EXPECT_EQ(text, "Xbb");
    text = "ab";
    EXPECT_EQ(FindPattern(texts("x*", "-", true, "Find")).replaceAll(text), 3);
    EXPECT_EQ(text, "-a-b-");
    text = "aAa";
    FindTexts cased = texts("a", "aa");
    cased.caseSensitive = true;
    EXPECT_EQ(FindPattern(cased).replaceAll(text), 2);
    EXPECT_EQ(text, "aaAaa");
}

// The entries differ in where "alpha" stands: in a name and desc, in a chapter name, in a key
// beside an empty name, and in a source path alone. The page for b.htm has no desc attribute at
// all, while "Other" has an empty one; the test of the empty-matching pattern relies on the
// missing one.
const char* kToc = R"(<helpbook name="Book">
  <page name="Alpha page" key="k" desc="about alpha" source="alpha.htm"/>
  <chapter name="Alpha chapter">
    <page name="" key="alpha key" source="b.htm"/>
    <page name="Other" key="" desc="" source="alpha/other.htm"/>
  </chapter>
  <chapter name="Beta"/>
</helpbook>)";

// The finder and its callbacks live as long as the test object, so the callbacks may capture this.
// The recorded rows and statuses pile up over several runs in one test unless the test clears
// them.
class ProjectFinderTest : public ::testing::Test {
protected:
    // Some files must be hit and some passed over: d.css and .hidden.htm hold "alpha" but are not
    // searched, c.txt.bak is searched despite its last suffix, and sub.htm is a folder with a
    // page's name. Looping tests call this again to get the first texts and a fresh table of
    // contents back; it removes no files and does not clear rows.
    void SetUp() override {
        src = dir.path() + "/Source";
        write(src + "/a.htm", "alpha and ALPHA\n");
        write(src + "/b.html", "nothing\n");
        write(src + "/c.txt.bak", "alpha\n");
        write(src + "/d.css", "alpha\n");
        write(src + "/.hidden.htm", "alpha\n");
        write(src + "/sub.htm/e.htm", "the alpha\n");
        write(src + "/sub.htm/f.TXT", "Alpha\n");
        toc = tocOf(kToc);
        finder.maintocnode = toc;
        finder.frsrcitem = src;
        finder.addRow = [this](const FindRow& r) { rows << r.kind + ":" + r.text; };
        finder.status = [this](const QString& s) { statuses << s; };
    }

    QTemporaryDir dir;
    QString src;
    XmlRef toc;
    ProjectFinder finder;
    QStringList rows, statuses;
};

// Three entries and four files make the count of 7. "Alpha page" matches in both name and desc yet
// gives one row, and the page with the empty name is listed for its key. "Other" is missing
// because a hit in its source path does not count.
TEST_F(ProjectFinderTest, FindAllListsEachEntryAndFileOnce) {
    finder.texts = texts("alpha");
    finder.findAll();
    EXPECT_EQ(rows, QStringList({"Page:Alpha page (TOC)", "Chapter:Alpha chapter (TOC)",
                                 "Page: (TOC)", "none:a.htm", "none:c.txt.bak", "none:e.htm",
                                 "none:f.TXT"}));
    EXPECT_EQ(finder.frcount, 7);
    EXPECT_EQ(finder.label, "Matching Files Found: 7");
    EXPECT_EQ(statuses, QStringList({"Searching TOC...", "Searching Source Files..."}));
    EXPECT_EQ(read(src + "/a.htm"), "alpha and ALPHA\n");

    // The recorders are emptied first, since the finder only appends to them. With letter case
    // respected, f.TXT drops out, as it holds "Alpha" and no "alpha".
    rows.clear();
    statuses.clear();
    finder.sourceFilesOnly = true;
    finder.texts.caseSensitive = true;
    finder.findAll();
    EXPECT_EQ(rows, QStringList({"none:a.htm", "none:c.txt.bak", "none:e.htm"}));
    EXPECT_EQ(statuses, QStringList({"Searching Source Files..."}));
}

// A named pipe with a page's name is passed over, not waited on.
TEST_F(ProjectFinderTest, ANamedPipeIsNotRead) {
    // Opening a pipe for reading blocks until some process opens it for writing, and here none
    // does, so a finder that tried to read it would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(src + "/g.htm").constData(), 0600), 0);
    finder.texts = texts("alpha");
    finder.sourceFilesOnly = true;
    finder.findAll();
    EXPECT_EQ(rows, QStringList({"none:a.htm", "none:c.txt.bak", "none:e.htm", "none:f.TXT"}));
}

// The same unbalanced text is run twice with one finder. As a regular expression it fails and the
// label carries the error; as literal text it is an ordinary search without hits, and its label
// replaces the error.
TEST_F(ProjectFinderTest, APatternThatDoesNotCompileIsReported) {
    finder.texts = texts("(alpha", {}, true);
    finder.findAll();
    EXPECT_TRUE(finder.failed);
    EXPECT_TRUE(finder.label.startsWith("RegEx Error: ")) << finder.label.toStdString();
    finder.texts = texts("(alpha");
    finder.findAll();
    EXPECT_EQ(finder.label, "Matching Files Found: 0");
}

// Follows one replacement through the table of contents, the files, the rows and the message to
// the rest of the program. The count of 7 equals that of Find All for the same text, so both take
// in the same entries and files.
TEST_F(ProjectFinderTest, ReplaceAllRewritesEntriesAndFilesAndBroadcastsOnce) {
    Broadcasts heard;
    finder.texts = texts("alpha", "*new*");
    finder.replaceAll();
    EXPECT_EQ(finder.label, "Matching Files Modified: 7");
    // Literal replacement: the table of contents loses the asterisks, the files keep them.
    EXPECT_EQ(attrOf(toc, "new page", "desc"), "about new");
    EXPECT_EQ(attrOf(toc, "new chapter", "name"), "new chapter");
    // The source attribute is a path, not text for readers. Replace All renames no files, so
    // changing it would leave the entry pointing at nothing.
    EXPECT_EQ(attrOf(toc, "Other", "source"), "alpha/other.htm");
    EXPECT_EQ(read(src + "/a.htm"), "*new* and *new*\n");
    EXPECT_EQ(read(src + "/sub.htm/f.TXT"), "*new*\n");
    EXPECT_EQ(read(src + "/d.css"), "alpha\n");
    EXPECT_EQ(read(src + "/.hidden.htm"), "alpha\n");
    // The row carries the name as it is after the replacement, not the one that matched.
    EXPECT_EQ(rows.first(), "Page:new page (TOC)");
    ASSERT_EQ(heard.sent.size(), 1u);
    EXPECT_EQ(heard.sent[0].first, LKDataCaster::MsgProjectReplaced);
    EXPECT_EQ(heard.sent[0].second, QStringList({""}));

    // A regular-expression replacement reaches both alike; files alone send nothing.
    heard.sent.clear();
    finder.sourceFilesOnly = true;
    // The files now hold "*new*". The match "new" with group 1 "n" expands to "[n*new]", and the
    // old asterisks stay around it. The count is 4, the files alone, so it starts afresh with each
    // run instead of adding to the earlier 7.
    finder.texts = texts("(n)ew", "[\\1*$&]", true, "Find and Replace");
    finder.replaceAll();
    EXPECT_EQ(read(src + "/a.htm"), "*[n*new]* and *[n*new]*\n");
    EXPECT_EQ(finder.frcount, 4);
    EXPECT_TRUE(heard.sent.empty());
}

// The page declares a character set without Cyrillic letters, so the replacement cannot be stored
// in it. The run takes a.htm, then b.html, then would take c.txt.bak: the first is changed, the
// second keeps its bytes, the third is not reached. The entries in the table of contents were
// changed before the files, which is why the broadcast must go out although the run failed.
TEST_F(ProjectFinderTest, AFailurePartWayStillTellsTheProjectWindow) {
    Broadcasts heard;
    write(src + "/b.html",
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">alpha caf\xE9");
    const QByteArray latin = read(src + "/b.html");
    finder.texts = texts("alpha", QString::fromUtf8("альфа"));
    finder.replaceAll();
    EXPECT_TRUE(finder.failed);
    EXPECT_EQ(finder.label,
              "Error: The file b.html cannot store the replacement in ISO-8859-1.");
    EXPECT_EQ(read(src + "/b.html"), latin);
    EXPECT_EQ(read(src + "/a.htm"), QString::fromUtf8("альфа and альфа\n").toUtf8());
    EXPECT_EQ(read(src + "/c.txt.bak"), "alpha\n");  // after the failure: not visited
    EXPECT_EQ(heard.sent.size(), 1u);
}

TEST_F(ProjectFinderTest, FilesOpenWithUnsavedChangesAreListedAfterwards) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    QStringList reloaded;
    // The three states call for three treatments: an unsaved page is left alone and named, a saved
    // one is rewritten on disk and then reloaded in its window, and one that is not open is just
    // rewritten. That leaves c.txt.bak, e.htm and f.TXT for the count of 3.
    finder.pages.state = [this](const QString& path) {
        if (path == src + "/a.htm")
            return OpenPages::State::Unsaved;
        if (path == src + "/sub.htm/e.htm")
            return OpenPages::State::Saved;
        return OpenPages::State::NotOpen;
    };
    finder.pages.reload = [&](const QString& path, const QByteArray&) { reloaded << path; };
    finder.sourceFilesOnly = true;
    finder.texts = texts("alpha", "omega");
    finder.replaceAll();
    EXPECT_EQ(read(src + "/a.htm"), "alpha and ALPHA\n");
    EXPECT_EQ(read(src + "/sub.htm/e.htm"), "the omega\n");
    EXPECT_EQ(reloaded, QStringList({src + "/sub.htm/e.htm"}));
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "Some files were not changed because they are open with unsaved changes.");
    EXPECT_EQ(prompts.alerts()[0].explanation, src + "/a.htm");
    EXPECT_EQ(finder.label, "Matching Files Modified: 3");
}

// A file another program changes to the same size after Replace All read
// it is left as that program left it and named; the rest are replaced. On a
// fine clock and in whole seconds.
TEST_F(ProjectFinderTest, AFileChangedAfterItWasReadKeepsTheChange) {
    for (const bool wholeSeconds : {false, true}) {
        // Each round needs a.htm with its first text again, because the round before left the
        // other program's text in it.
        SetUp();
        ScriptedPrompts prompts;
        prompts.answer(1);
        std::optional<outside::WholeSecondClock> clock;
        if (wholeSeconds)
            clock.emplace();
        bool readA = false, edited = false;
        // Two hooks work together to place the edit between the read and the write. This one notes
        // that a.htm has been read, and the next yield makes the edit, once. The new text is as
        // long as the old one, so the file's size cannot give the change away; with times in whole
        // seconds the time stamp may not either.
        ToolFiles::BytesRead = [&](const QString& path, qint64) { readA = readA || path == src + "/a.htm"; };
        finder.yield = [&] {
            if (readA && !edited)
                edited = outside::editInPlace(src + "/a.htm", "ALPHA and alpha\n");
            return true;
        };
        finder.sourceFilesOnly = true;
        finder.texts = texts("alpha", "omega");
        finder.replaceAll();
        // Both hooks capture variables of this round by reference, so they are cleared before the
        // checks, where an ASSERT could leave the function early.
        ToolFiles::BytesRead = {};
        finder.yield = {};
        EXPECT_TRUE(edited);
        EXPECT_EQ(read(src + "/a.htm"), "ALPHA and alpha\n");
        EXPECT_EQ(read(src + "/sub.htm/e.htm"), "the omega\n");
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "Some files were left as they are because another program changed them after they were read.");
        EXPECT_EQ(prompts.alerts()[0].explanation, src + "/a.htm");
        EXPECT_FALSE(finder.failed);
    }
}

// Replace All while another process is stopped inside its write in place
// of a page it would change: the page is left and named, the rest are
// replaced, and once the other process goes on the page is its whole
// version.
TEST_F(ProjectFinderTest, APageAnotherProcessIsWritingIsLeftAndNamed) {
    // The other process's text also holds "alpha" in each line, so a finder that read the page
    // half written would find something to replace and would mix its own text into it. It grows to
    // at least 102400 bytes.
    QByteArray other;
    for (int i = 0; other.size() < (100 << 10); ++i)
        other += "<p>alpha, the other process's line " + QByteArray::number(i) + "</p>\n";
    for (const QPGlobals::AtomicWriteStep step : {QPGlobals::AtomicWriteStep::Write, QPGlobals::AtomicWriteStep::Cut}) {
        SCOPED_TRACE(int(step));
        SetUp();
        const QString page = src + "/a.htm";
        const QString twin = dir.path() + "/twin.htm";  // a second name: the page is written in place
        // The name is left from the round before, and link() fails when its target name exists.
        QFile::remove(twin);
        // A save that renames a new file over the page would part the two names. With a hard link
        // both must go on showing the same content, which the last two checks of the round
        // confirm.
        ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()), 0);
        const pid_t writer = testfiles::stopInsideWriteInPlace(page, other, step);
        ASSERT_GT(writer, 0);
        ScriptedPrompts prompts;
        prompts.answer(1);
        finder.sourceFilesOnly = true;
        finder.texts = texts("alpha", "omega");
        finder.replaceAll();
        EXPECT_FALSE(finder.failed);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "Some files were left as they are because another program is writing them.");
        EXPECT_EQ(prompts.alerts()[0].explanation, page);
        EXPECT_EQ(read(src + "/sub.htm/e.htm"), "the omega\n");
        // The page is compared only after the writer has been let go on. Before that it is in the
        // middle of a write, and its content says nothing about who won.
        ASSERT_TRUE(testfiles::resumeStopped(writer));
        EXPECT_EQ(read(page), other);
        EXPECT_EQ(read(twin), other);
    }
}

// Replace All whose write in place fails at its sync after another program
// wrote the page: that program's text stays, the page is named as changed,
// and the run says where the page's earlier text is kept.
TEST_F(ProjectFinderTest, AFailedWriteInPlaceKeepsWhatAnotherProgramWroteMeanwhile) {
    const QString page = src + "/a.htm";
    const QString twin = dir.path() + "/twin.htm";  // a second name: the page is written in place
    ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()), 0);
    const QByteArray theirs = "<p>THEIR TEXT</p>\n";
    // At the sync of the page's own write (its new bytes are down).
    bool wrote = false;
    // Returning 0 lets a step pass, and an errno value makes it fail. The check for "omega" waits
    // until the page holds the new bytes, so an earlier sync passes, and the flag keeps the
    // failure to one, so the later files are written normally.
    QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep step) {
        if (step != QPGlobals::AtomicWriteStep::Sync || wrote || !read(page).contains("omega"))
            return 0;
        // Writing through the second name reaches the same file, so the page changes while Replace
        // All still has its own write open.
        wrote = write(twin, theirs);
        return EIO;
    };
    // Clears the hook also when an ASSERT ends the test early; it refers to locals and would
    // otherwise be called by later tests. The explicit reset after the run keeps it out of the
    // checks as well.
    const auto unhook = qScopeGuard([] { QPGlobals::AtomicWriteFault = {}; });
    ScriptedPrompts prompts;
    // Two alerts are expected, one about the kept text and one about the pages left as they are,
    // so two answers are queued.
    prompts.answer(1);
    prompts.answer(1);
    finder.sourceFilesOnly = true;
    finder.texts = texts("alpha", "omega");
    finder.replaceAll();
    QPGlobals::AtomicWriteFault = {};
    ASSERT_TRUE(wrote);
    EXPECT_FALSE(finder.failed) << finder.label.toStdString();
    EXPECT_EQ(read(page), theirs);
    EXPECT_EQ(read(src + "/sub.htm/e.htm"), "the omega\n");
    // The backup's name starts with a dot, so the listing needs the Hidden flag to show it.
    const QStringList backups = QDir(src).entryList({".~qpk*"}, QDir::Files | QDir::Hidden | QDir::System);
    ASSERT_EQ(backups.size(), 1);
    ASSERT_EQ(prompts.alerts().size(), 2u) << prompts.headlines().join('|').toStdString();
    EXPECT_EQ(prompts.alerts()[0].message,
              page + " was changed after a save that did not finish; its text from before that save is kept in " +
                  src + "/" + backups[0] + ".");
    EXPECT_EQ(prompts.alerts()[1].message,
              "Some files were left as they are because another program changed them after they were read.");
    EXPECT_EQ(prompts.alerts()[1].explanation, page);
    EXPECT_TRUE(read(src + "/" + backups[0]).startsWith("alpha and ALPHA\n"));
}

// A write that fails stops the run with the system's reason.
TEST_F(ProjectFinderTest, AFailedWriteGivesTheSystemsReason) {
    // Every write step fails as on a full disk, so the first file the run tries to change, a.htm,
    // ends it. Its old text must still be there afterwards.
    QPGlobals::AtomicWriteFault = [](QPGlobals::AtomicWriteStep step) {
        return step == QPGlobals::AtomicWriteStep::Write ? ENOSPC : 0;
    };
    finder.sourceFilesOnly = true;
    finder.texts = texts("alpha", "omega");
    finder.replaceAll();
    QPGlobals::AtomicWriteFault = nullptr;
    EXPECT_TRUE(finder.failed);
    EXPECT_EQ(finder.label, "Error: The file a.htm could not be written: " +
                                QString::fromLocal8Bit(std::strerror(ENOSPC)) + ".");
    EXPECT_EQ(read(src + "/a.htm"), "alpha and ALPHA\n");
}

// A page with NUL bytes in no 16- or 32-bit form is named afterwards and
// left as it is; the run goes on to the later pages.
TEST_F(ProjectFinderTest, PagesWithNulBytesAreLeftAsTheyAreAndTheRunGoesOn) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    // The length is given because a QByteArray made from a plain C string ends at the first NUL.
    // The tag (3), the word (5), the NUL (1) and the closing tag (4) make 13 bytes.
    const QByteArray nul("<p>alpha\0</p>", 13);
    write(src + "/0.htm", nul);
    write(src + "/sub.htm/0.htm", QByteArray("alpha caf\xc3\xa9\0", 12));
    finder.sourceFilesOnly = true;
    finder.texts = texts("alpha", "omega");
    finder.replaceAll();
    EXPECT_FALSE(finder.failed) << finder.label.toStdString();
    EXPECT_EQ(read(src + "/0.htm"), nul);
    EXPECT_EQ(read(src + "/sub.htm/0.htm"), QByteArray("alpha caf\xc3\xa9\0", 12));
    EXPECT_EQ(read(src + "/a.htm"), "omega and omega\n");
    EXPECT_EQ(read(src + "/sub.htm/f.TXT"), "omega\n");
    // The two pages with NUL bytes matched the text but appear neither in the rows nor in the
    // count; they are named in the alert alone.
    EXPECT_EQ(rows, QStringList({"none:a.htm", "none:c.txt.bak", "none:e.htm", "none:f.TXT"}));
    EXPECT_EQ(finder.label, "Matching Files Modified: 4");
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "Some files were left as they are because they hold NUL bytes.");
    EXPECT_EQ(prompts.alerts()[0].explanation, src + "/0.htm\n" + src + "/sub.htm/0.htm");
}

// A replacement equal to the match changes nothing: the page is not
// written and not counted; a flawed UTF-32 page is replaced in, its flaw kept.
TEST_F(ProjectFinderTest, AReplacementThatChangesNothingWritesNothing) {
    // Comparing inode and time stamp catches both ways of writing: a file renamed over the page
    // has a new inode, and a write in place moves the modification time. Equal content alone would
    // not show that the page was left untouched.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(src + "/sub.htm/e.htm").constData(), &before), 0);
    const auto utf32 = [](const char* text, bool mark) {
        return QPGlobals::EncodeIcuText("UTF-32LE", text, mark).bytes;
    };
    // Read as one little-endian unit these bytes give D800, a surrogate code, which UTF-32 does
    // not allow. A decoder that repaired it would alter bytes outside the match.
    const QByteArray flaw("\x00\xD8\x00\x00", 4);
    write(src + "/wide.htm", utf32("<p>alpha</p>", true) + flaw + utf32("<p>x</p>", false));
    finder.sourceFilesOnly = true;
    finder.texts = texts("alpha", "alpha");
    finder.texts.caseSensitive = true;
    finder.replaceAll();
    EXPECT_EQ(finder.label, "Matching Files Modified: 0");
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(src + "/sub.htm/e.htm").constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Letter case ignored, "ALPHA" and "Alpha" become "alpha": those pages change.
    finder.texts.caseSensitive = false;
    finder.replaceAll();
    // The rows were not cleared, so this also shows that the first run added none. Pages with
    // lower-case "alpha" only, such as e.htm, are again neither listed nor counted.
    EXPECT_EQ(rows, QStringList({"none:a.htm", "none:f.TXT"}));
    EXPECT_EQ(read(src + "/a.htm"), "alpha and alpha\n");
    EXPECT_EQ(finder.label, "Matching Files Modified: 2");

    finder.texts = texts("alpha", "beta");
    finder.replaceAll();
    EXPECT_EQ(read(src + "/wide.htm"), utf32("<p>beta</p>", true) + flaw + utf32("<p>x</p>", false));
}

// Find and Replace All follow a link only to a file inside the source
// folder, changing each file once however many names reach it; a link out
// of the folder (relative or absolute), to a folder or to nothing is never
// read or rewritten, and is named afterwards.
TEST_F(ProjectFinderTest, OnlyLinksToFilesInsideTheFolderAreFollowedAndOthersAreNamed) {
    QTemporaryDir outside;
    write(outside.path() + "/far.htm", "alpha far\n");
    write(outside.path() + "/rel.htm", "alpha rel\n");
    write(outside.path() + "/folder/near.htm", "alpha near\n");
    write(src + "/sub/in.htm", "alpha in\n");
    ASSERT_TRUE(QFile::link(outside.path() + "/far.htm", src + "/far.htm"));
    // A relative link is resolved from the folder that holds it, so the path is worked out from
    // src. The check after it makes sure the link really climbs out of the folder.
    const QString up = QDir(src).relativeFilePath(outside.path() + "/rel.htm");
    ASSERT_TRUE(up.startsWith("../"));
    ASSERT_EQ(::symlink(up.toUtf8().constData(), (src + "/rel.htm").toUtf8().constData()), 0);
    // The link's name sorts before a.htm, so the file is reached through the link first and listed
    // under that name; the same goes for b-in.htm and sub/in.htm. The files' own names must then
    // be missing from the rows.
    ASSERT_TRUE(QFile::link(src + "/a.htm", src + "/0-first-name.htm"));
    ASSERT_EQ(::symlink("sub/in.htm", (src + "/b-in.htm").toUtf8().constData()), 0);
    ASSERT_TRUE(QFile::link(outside.path() + "/folder", src + "/folder"));
    ASSERT_TRUE(QFile::link(outside.path() + "/gone.htm", src + "/gone.htm"));
    const QString named = src + "/far.htm is a link to a file outside the source folder, not followed\n" + src +
                          "/folder is a link to a folder, not followed\n" + src + "/gone.htm is a link to nothing\n" +
                          src + "/rel.htm is a link to a file outside the source folder, not followed";
    finder.sourceFilesOnly = true;

    // The replacement contains the find text, so a file handled twice would show it: a second pass
    // would turn "alpha beta" into "alpha beta beta".
    finder.texts = texts("alpha", "alpha beta");
    finder.findAll();
    EXPECT_FALSE(finder.failed) << finder.label.toStdString();
    EXPECT_EQ(rows, QStringList({"none:0-first-name.htm", "none:b-in.htm", "none:c.txt.bak", "none:e.htm",
                                 "none:f.TXT"}));
    EXPECT_EQ(finder.passedLinks.join("\n"), named);

    ScriptedPrompts prompts;
    prompts.answer(1);
    finder.replaceAll();
    EXPECT_FALSE(finder.failed) << finder.label.toStdString();
    EXPECT_EQ(read(outside.path() + "/far.htm"), "alpha far\n");
    EXPECT_EQ(read(outside.path() + "/rel.htm"), "alpha rel\n");
    EXPECT_EQ(read(outside.path() + "/folder/near.htm"), "alpha near\n");
    // The links must still be links. Saving by renaming a new file over b-in.htm would turn it
    // into a copy and leave sub/in.htm with its old text.
    EXPECT_TRUE(QFileInfo(src + "/far.htm").isSymLink());
    EXPECT_EQ(read(src + "/a.htm"), "alpha beta and alpha beta\n");
    EXPECT_EQ(read(src + "/sub/in.htm"), "alpha beta in\n");
    EXPECT_TRUE(QFileInfo(src + "/b-in.htm").isSymLink());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Some links in the source folder were not followed.");
    EXPECT_EQ(prompts.alerts()[0].explanation, named);
}

TEST_F(ProjectFinderTest, AnEmptyMatchingPatternEndsAndFillsMissingAttributes) {
    // "q*" matches the empty text at every place where there is no q, and replacing nothing with
    // nothing must leave the file as it was and must end.
    finder.texts = texts("q*", "", true, "Find");
    finder.replaceAll();
    EXPECT_FALSE(finder.failed);
    EXPECT_EQ(read(src + "/a.htm"), "alpha and ALPHA\n");
    // "^$" matches a value that is empty as a whole. "Beta" is not empty and stays, while the
    // missing desc of the b.htm page is treated as empty and gets "none". That page is looked up
    // by its source, as its empty name fits the pattern too.
    finder.texts = texts("^$", "none", true, "Find");
    finder.replaceAll();
    EXPECT_EQ(attrOf(toc, "Beta", "name"), "Beta");
    EXPECT_EQ(QString::fromUtf8(
                  toc.node().select_node(".//page[@source='b.htm']").node().attribute("desc").value()),
              "none");
}

TEST_F(ProjectFinderTest, AStopAtAYieldKeepsWhatWasDoneAndStillBroadcasts) {
    Broadcasts heard;
    int turns = 0;
    // The first call counts to 1, and 1 < 1 is false, so the run stops at its first yield. By then
    // one entry, "Alpha page", has been replaced in both name and desc; the chapter and the files
    // are untouched. The broadcast is still due because the table of contents has changed.
    finder.yield = [&] { return ++turns < 1; };
    finder.texts = texts("alpha", "omega");
    finder.replaceAll();
    EXPECT_TRUE(finder.stopped);
    EXPECT_EQ(attrOf(toc, "Alpha chapter", "name"), "Alpha chapter");
    EXPECT_EQ(attrOf(toc, "omega page", "desc"), "about omega");
    EXPECT_EQ(read(src + "/a.htm"), "alpha and ALPHA\n");
    EXPECT_EQ(heard.sent.size(), 1u);
}

// --- Document scope ------------------------------------------------------------------

DocumentFinder doc(const QString& text, const QString& find, const QString& replace = {},
                   int start = 0, int length = 0, bool selection = false) {
    // start and length are the selection as offsets into the whole text, not into a line. With
    // selection left false the tests pass no range and the search covers the text from its
    // beginning.
    DocumentFinder d;
    d.texts = texts(find, replace);
    d.textbody = text;
    d.textstart = start;
    d.textlength = length;
    d.selectionOnly = selection;
    return d;
}

// "two" starts at offset 4, just after the line break. A hit closes the dialog and sets a caret
// without selecting anything; a miss keeps it open, moves no caret and shows the count 0. Find
// leaves the text alone, so write stays false.
TEST(DocumentFinder, FindPutsTheCaretBeforeTheFirstHit) {
    DocumentFinder d = doc("one\ntwo two", "two");
    DocumentFinder::Result r = d.find();
    EXPECT_TRUE(r.close);
    EXPECT_TRUE(r.place);
    EXPECT_EQ(r.selStart, 4);
    EXPECT_EQ(r.selLength, 0);
    EXPECT_EQ(r.label, "");
    EXPECT_FALSE(r.write);
    r = doc("one", "two").find();
    EXPECT_FALSE(r.close);
    EXPECT_FALSE(r.place);
    EXPECT_EQ(r.label, "Occurrences Found: 0");
    // The range takes in the character before the selection; at offset 0 it starts at 0.
    r = doc("xyz abc", "z", {}, 3, 3, true).find();
    // The selection covers offsets 3 to 6, but the range begins one earlier, at 2, where the "z"
    // is. In the last range case the selection ends at 2 and the "a" at 4 lies beyond it.
    EXPECT_EQ(r.selStart, 2);
    r = doc("xyz abc", "x", {}, 0, 2, true).find();
    EXPECT_EQ(r.selStart, 0);
    r = doc("xyz abc", "a", {}, 0, 2, true).find();
    EXPECT_EQ(r.label, "Occurrences Found: 0");
    FindTexts bad = texts("(", {}, true);
    DocumentFinder failing = doc("(", "(");
    // The helper builds literal searches only, so the regular expression is put in afterwards.
    failing.texts = bad;
    r = failing.find();
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.label.startsWith("RegEx Error: "));
}

TEST(DocumentFinder, ReplaceChangesTheFirstHitOnly) {
    DocumentFinder d = doc("a b a", "a", "cc");
    const DocumentFinder::Result r = d.replace();
    EXPECT_TRUE(r.write);
    EXPECT_TRUE(r.close);
    EXPECT_EQ(d.textbody, "cc b a");
    EXPECT_EQ(r.selStart, 0);
}

// The result holds four "a"s but the label says 2, since the hits are counted in the text before
// the change. Replace All leaves the dialog open, which is why the same finder is run again; a run
// without hits must not ask for the text to be written back. In "aaaa" the hits of "aa" do not
// overlap, so both pairs go.
TEST(DocumentFinder, ReplaceAllCountsTheTextAsItWas) {
    DocumentFinder d = doc("a\nb a", "a", "aa");
    DocumentFinder::Result r = d.replaceAll();
    EXPECT_EQ(d.textbody, "aa\nb aa");
    EXPECT_EQ(r.label, "Occurrences Replaced: 2");
    EXPECT_TRUE(r.write);
    EXPECT_FALSE(r.close);
    EXPECT_EQ(r.selStart, 0);
    EXPECT_EQ(r.topAt, 0);
    d.texts.find = "zz";
    r = d.replaceAll();
    EXPECT_EQ(r.label, "Occurrences Replaced: 0");
    EXPECT_FALSE(r.write);
    DocumentFinder shorter = doc("aaaa", "aa", "");
    shorter.replaceAll();
    EXPECT_EQ(shorter.textbody, "");
}

TEST(DocumentFinder, ReplaceAllInTheSelectionChangesOnlyTheRange) {
    // "ab" occurs before the selection "xab ab" (the range starts at the space).
    DocumentFinder d = doc("ab xab ab.", "ab", "ZZZ", 3, 6, true);
    DocumentFinder::Result r = d.replaceAll();
    // The hits at offsets 4 and 7 change and the one at 0 does not. The returned selection covers
    // the text that was selected, not the extra character before it, and grows with the
    // replacements from 6 to 8 characters.
    EXPECT_EQ(d.textbody, "ab xZZZ ZZZ.");
    EXPECT_EQ(r.label, "Occurrences Replaced: 2");
    EXPECT_EQ(r.selStart, 3);
    EXPECT_EQ(d.textbody.mid(r.selStart, r.selLength), "xZZZ ZZZ");
    // A selection at offset 0.
    DocumentFinder first = doc("ab ab", "ab", "c", 0, 2, true);
    r = first.replaceAll();
    EXPECT_EQ(first.textbody, "c ab");
    EXPECT_EQ(first.textbody.mid(r.selStart, r.selLength), "c");
}

}  // namespace

// Replace All changes the bytes of each match and nothing else, whatever
// codes the page's set has for the text around them.
TEST_F(ProjectFinderTest, ReplaceAllKeepsEveryByteOutsideTheMatches) {
    for (const handmade::Page& page : handmade::pages())
        write(src + "/" + page.name + ".htm", page.bytes);
    finder.sourceFilesOnly = true;
    finder.texts = texts("<p>", "<p class=\"note\">");
    finder.replaceAll();
    for (const handmade::Page& page : handmade::pages()) {
        // The expected page is made on the raw bytes without decoding, so anything Replace All
        // converted or tidied up around a match would show as a difference. This works for pages
        // whose character set stores "<p>" as its ASCII bytes.
        QByteArray expected = page.bytes;
        expected.replace("<p>", "<p class=\"note\">");
        EXPECT_EQ(read(src + "/" + page.name + ".htm"), expected) << page.name;
    }
}

namespace {

// A page whose write in place was killed (a second name outside the source
// folder makes it written in place), then what happened to it since.
enum class Since { Nothing, Rewritten };

// The steps run in this order and stop at the first that fails, so true means the page is in the
// wanted state. The second name must exist before the write is killed, or the page would not be
// written in place. Later text goes in through the second name, which is the same file, so the
// page then holds neither its old text nor the killed save's.
bool killedWrite(const QString& page, const QString& twin, Since since) {
    // link() makes no folders, and a page such as sub.htm/t2.htm has its second name in a folder
    // of the same name under twins.
    QDir().mkpath(QFileInfo(twin).absolutePath());
    return testfiles::write(page, "<p>old words</p>\n") &&
           ::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()) == 0 &&
           testfiles::killInsideWriteInPlace(page, "<p>new</p>") &&
           (since == Since::Nothing || testfiles::write(twin, "<p>written since</p>\n"));
}

}  // namespace

// Find and Replace All put back and name pages torn by a killed save
// whatever their paths hold (blanks, "&", "%", "#", non-ASCII letters, an
// escape's text), and Replace All then edits the whole page.
TEST_F(ProjectFinderTest, TornPagesAtAnyNameArePutBackAndNamed) {
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "Replace All" : "Find");
        // SetUp only overwrites its own files, so the planted pages and whatever was kept beside
        // them would carry over into the second round. The folder itself goes too and has to be
        // made again.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        SetUp();
        sourcenames::TornPages torn;
        // The second names lie beside the source folder and not in it, so the search does not meet
        // the same page under two names.
        ASSERT_TRUE(torn.plant(src, dir.path() + "/twins"));
        ScriptedPrompts prompts;
        prompts.answer(1);
        finder.sourceFilesOnly = true;
        finder.texts = texts("Whole page", "Entire page");
        replacing ? finder.replaceAll() : finder.findAll();
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "Some pages were put back as they were before a save that did not finish.");
        const QStringList told = prompts.alerts()[0].explanation.split('\n');
        for (const auto& [page, old] : torn.old) {
            // Both runs put the old text back, but Replace All then edits it. The expected text is
            // therefore the old one for Find and the old one with the new words for Replace All,
            // which shows that the page was put back before it was searched.
            QByteArray expected = old;
            if (replacing)
                expected.replace("Whole page", "Entire page");
            EXPECT_EQ(read(page).toStdString(), expected.toStdString()) << page.toStdString();
            EXPECT_TRUE(told.contains(page + " was put back as it was before a save that did not finish."))
                << page.toStdString() << '\n' << told.join('\n').toStdString();
        }
    }
}

// Find and Replace All tell of the pages a save that did not finish left,
// under one headline per kind: a page put back is never headed as changed,
// nor a changed one as put back, and each is named once.
TEST_F(ProjectFinderTest, PagesLeftByASaveThatDidNotFinishAreToldUnderOneHeadlinePerKind) {
    // A row lists pages by their path below the source folder. An empty list means that no alert
    // of that kind may appear.
    struct Row {
        const char* what;
        QStringList torn;     // pages put back
        QStringList changed;  // pages changed since
    };
    // Each in a folder of its own: a later kill's writer settles its folder first.
    const Row rows[] = {
        {"two put back", {"t1.htm", "sub.htm/t2.htm"}, {}},
        {"one changed", {}, {"c/c1.htm"}},
        {"two changed", {}, {"c/c1.htm", "c/d/c2.htm"}},
        {"put back and changed", {"t1.htm", "sub.htm/t2.htm"}, {"c/c1.htm"}},
    };
    for (const bool replacing : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (replacing ? " / Replace All" : " / Find"));
            QDir(dir.path()).removeRecursively();
            QDir().mkpath(dir.path());
            SetUp();
            for (const QString& page : row.torn)
                ASSERT_TRUE(killedWrite(src + '/' + page, dir.path() + "/twins/" + page, Since::Nothing));
            for (const QString& page : row.changed)
                ASSERT_TRUE(killedWrite(src + '/' + page, dir.path() + "/twins/" + page, Since::Rewritten));
            ScriptedPrompts prompts;
            // Each ! gives 0 or 1, so the sum is the number of kinds in the row: 1 for "two
            // changed", however many pages it has, and 2 for "put back and changed". The same sum
            // is the expected number of alerts.
            for (int i = 0; i < !row.torn.isEmpty() + !row.changed.isEmpty(); ++i)
                prompts.answer(1);
            finder.sourceFilesOnly = true;
            // The planted pages hold no "alpha", so Replace All has no reason to edit them and
            // they must come out with exactly their old text.
            finder.texts = texts("alpha", "omega");
            replacing ? finder.replaceAll() : finder.findAll();

            QStringList putBack;
            for (const QString& page : row.torn) {
                EXPECT_EQ(read(src + '/' + page), "<p>old words</p>\n");
                putBack << src + '/' + page + " was put back as it was before a save that did not finish.";
            }
            std::vector<Prompts::Alert> told = prompts.alerts();
            QStringList heads;
            for (const Prompts::Alert& a : told)
                heads << a.message;
            ASSERT_EQ(told.size(), size_t(!row.torn.isEmpty() + !row.changed.isEmpty())) << heads.join('|').toStdString();
            // The alert for pages put back comes first when there is one. This index moves past
            // it, so the checks for changed pages look at the right alert in both cases.
            size_t at = 0;
            if (!row.torn.isEmpty()) {
                EXPECT_EQ(told[at].message, "Some pages were put back as they were before a save that did not finish.");
                QStringList lines = told[at].explanation.split('\n');
                // Both lists are sorted because the order in which pages are named is not part of
                // what is checked; equal lists still mean that each page is named once.
                lines.sort();
                putBack.sort();
                EXPECT_EQ(lines, putBack);
                ++at;
            }
            if (!row.changed.isEmpty()) {
                // A single changed page is told in the headline itself, while several get a
                // general headline and one line each below it. Both forms are brought into one
                // list here, so the wording of a line is checked in the same way.
                const QStringList lines = row.changed.size() == 1 ? QStringList{told[at].message}
                                                                  : told[at].explanation.split('\n');
                if (row.changed.size() > 1) {
                    EXPECT_EQ(told[at].message, "Some pages were changed after a save that did not finish; their "
                                                "text from before that save is kept.");
                }
                ASSERT_EQ(lines.size(), row.changed.size());
                for (const QString& line : lines) {
                    EXPECT_TRUE(line.contains(" was changed after a save that did not finish; its text from before "
                                              "that save is kept in " + src)) << line.toStdString();
                    EXPECT_FALSE(line.contains("put back")) << line.toStdString();
                }
            }
        }
    }
}
