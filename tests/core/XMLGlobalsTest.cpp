/*
 * Checks how the preferences file and the recent, editor and viewer lists are written, read back
 * and created at start-up. The state is global: settings live in QPGlobals, the lists and their
 * folder in XMLGlobals, and callbacks in CoreHooks, so the fixture resets it around each test and
 * supplies a temporary folder. ScriptedPrompts stands in for the user: answers are queued before
 * the call that raises an alert, and afterwards its record shows what was asked. The start-up
 * tests extend the fixture with an empty configuration home and a counted agreement question.
 */
#include "core/CoreHooks.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The alerts for a preferences file that cannot be read or saved use this headline, and so do
// those for list files that cannot be saved.
const QString kHeadline = "Quillpath Preferences could not be opened or saved.";
// Holds no line break, because the forms differ in what follows: the empty lists go on with a new
// line, the updated lists directly with the root element.
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The code font that the defaults and loading both give: "Verdana" where it
// is installed, else "System".
QString defaultCodeFont() {
    // The search ignores letter case, but the result is spelled one way whatever the system calls
    // the font.
    return QFontDatabase::families().contains("Verdana", Qt::CaseInsensitive) ? "Verdana" : "System";
}

// The golden defaults with this machine's default code font.
QByteArray goldenDefaults() {
    // The stored file names Verdana. Swapping in this machine's font lets the byte comparison hold
    // whether or not Verdana is installed.
    return testfiles::read(testfiles::fixture("core/prefs-defaults.xml"))
        .replace("<codefnt nval=\"Verdana\"/>", "<codefnt nval=\"" + defaultCodeFont().toUtf8() + "\"/>");
}

// The start of the explanation in the error alerts; the tests add a full stop and the error text
// after it.
QString reportTo() {
    return "Please report this error to " + QPGlobals::supportcontact;
}

// Every test starts from the program-start state with a main screen whose
// usable area starts at 22 and is 850 high, and a preferences folder of its
// own.
class XMLGlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because it also affects prefsqpdir: the tests that call it midway
        // have to set the folder again afterwards.
        QPGlobals::ResetAll();
        // The lower edge of this area is 22 + 850 = 872. The geometry tests compute their height
        // limits from it.
        CoreHooks::MainScreenArea = [] { return QRect(0, 22, 1280, 850); };
        CoreHooks::ModRecentMenu = [this] { ++menuRebuilds; };
        ASSERT_TRUE(tmp.isValid());
        XMLGlobals::prefsqpdir = tmp.filePath("prefs");
        ASSERT_TRUE(QDir().mkpath(XMLGlobals::prefsqpdir));
    }
    void TearDown() override {
        // The hooks capture the fixture object, which is destroyed after the test, so they must
        // not outlive it. AgreeWin is set only by the start-up tests but is cleared here for them.
        CoreHooks::MainScreenArea = nullptr;
        CoreHooks::ModRecentMenu = nullptr;
        CoreHooks::AgreeWin = nullptr;
        QPGlobals::ResetAll();
    }

    // Built from the current prefsqpdir on each call, so it names the right file only while that
    // folder is set.
    QString prefsFile(const QString& name = XMLGlobals::kPrefsFileName) const {
        return XMLGlobals::prefsqpdir + "/" + name;
    }
    // Creates a real file, since LoadRecent skips entries whose file is gone.
    QString project(const QString& name) {
        const QString path = tmp.filePath("projects/" + name);
        // EXPECT and not ASSERT, because a fatal check returns without a value and so works only
        // in a void function.
        EXPECT_TRUE(testfiles::write(path, "<QuillpathProject/>"));
        return path;
    }
    // Serves for preferences and list files as well as tools. A fatal failure in here leaves only
    // this helper, and the calling test runs on.
    void writeTool(const QString& path, const QByteArray& content) {
        ASSERT_TRUE(testfiles::write(path, content));
    }

    QTemporaryDir tmp;
    // Raised by the ModRecentMenu hook. Tests set it back to 0 where they want to count from a
    // certain point.
    int menuRebuilds = 0;
};

}  // namespace

// --- Range routines ------------------------------------------------------------------

TEST_F(XMLGlobalsTest, EnsureCodeSize) {
    // The allowed range is 9 to 24, both ends included; values outside move to the nearer end, so
    // 8 becomes 9 and 25 becomes 24.
    const std::pair<int, int> cases[] = {{8, 9}, {9, 9}, {11, 11}, {24, 24}, {25, 24}, {-5, 9}};
    for (auto [in, out] : cases) {
        QPGlobals::codesize = in;
        XMLGlobals::EnsureCodeSize();
        EXPECT_EQ(QPGlobals::codesize, out) << in;
    }
}

TEST_F(XMLGlobalsTest, EnsureCodeFontIgnoresLetterCaseAndChangesNothing) {
    // EnsureCodeFont only answers whether the font is installed and does not replace a missing
    // one. The first two rows need DejaVu Sans Mono on the test machine.
    const std::pair<const char*, bool> cases[] = {
        {"DejaVu Sans Mono", true}, {"dejavu SANS mono", true}, {"No Such Font 42", false}, {"", false}};
    for (auto [font, installed] : cases) {
        QPGlobals::codefont = font;
        EXPECT_EQ(XMLGlobals::EnsureCodeFont(), installed) << font;
        EXPECT_EQ(QPGlobals::codefont, font);
    }
}

TEST_F(XMLGlobalsTest, EnsureCodeColorsRepairsOneComponent) {
    using namespace QPGlobals;
    // The order matters: it has to match resets below, and it is also the order in which a bad
    // component is looked for.
    int* all[] = {&ckeyred, &ckeygreen, &ckeyblue, &cattred, &cattgreen, &cattblue,
                  &cvalred, &cvalgreen, &cvalblue, &ccmtred, &ccmtgreen, &ccmtblue};
    const int resets[] = {0, 0, 204, 0, 153, 0, 153, 0, 102, 153, 51, 0};
    // Each round spoils one component, with -1 at even and 300 at odd indexes. For i = 4 that is
    // cattgreen at -1: it must become 153 while the other eleven stay at 7.
    for (int i = 0; i < 12; ++i) {
        for (int* c : all)
            *c = 7;
        *all[i] = i % 2 ? 300 : -1;
        XMLGlobals::EnsureCodeColors();
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ(*all[j], j == i ? resets[i] : 7) << i << " " << j;
    }
    // Only the first bad one is repaired.
    cattred = 300;
    // cattred is index 3 and cvalblue index 8, so the search meets cattred first and leaves the
    // other one bad.
    cvalblue = -1;
    XMLGlobals::EnsureCodeColors();
    EXPECT_EQ(cattred, 0);
    EXPECT_EQ(cvalblue, -1);
    // In range: nothing changes (255 and 0 are in range).
    for (int* c : all)
        *c = 255;
    ckeyred = 0;
    XMLGlobals::EnsureCodeColors();
    EXPECT_EQ(ckeyred, 0);
    EXPECT_EQ(ccmtblue, 255);
}

// --- Preferences file ------------------------------------------------------------------

TEST_F(XMLGlobalsTest, DefaultsMatchTheGoldenFileByteForByte) {
    XMLGlobals::SetDefaultPrefs(false);
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));  // false writes nothing
    EXPECT_EQ(QPGlobals::codefont, defaultCodeFont());
    const QByteArray golden = goldenDefaults();
    ASSERT_FALSE(golden.isEmpty());
    // PrefsFileText builds the file's bytes from the settings in memory, so the text can be
    // checked without any file.
    EXPECT_EQ(XMLGlobals::PrefsFileText(), golden);

    ScriptedPrompts prompts;
    XMLGlobals::SetDefaultPrefs(true);
    EXPECT_EQ(testfiles::read(prefsFile()), golden);
    // Writing corrects the written top and height only.
    EXPECT_EQ(QPGlobals::wintop, 100);
}

// The first start (the defaults) and every later one (loading what the
// first wrote, or a file without the element) give the same code font.
TEST_F(XMLGlobalsTest, TheCodeFontFollowsOneRuleOnEveryPath) {
    ScriptedPrompts prompts;
    XMLGlobals::SetDefaultPrefs(true);
    const QString first = QPGlobals::codefont;
    EXPECT_EQ(first, defaultCodeFont());
    // Stands for a new program start: the font must now come from the file and not from memory.
    QPGlobals::ResetAll();
    XMLGlobals::prefsqpdir = tmp.filePath("prefs");
    XMLGlobals::LoadPrefs(prefsFile());
    EXPECT_EQ(QPGlobals::codefont, first);
    // Without a codefnt element the loader has to fall back by the same rule as the defaults.
    writeTool(prefsFile(), kDecl + "\n<preferences></preferences>");
    XMLGlobals::LoadPrefs(prefsFile());
    EXPECT_EQ(QPGlobals::codefont, first);
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(XMLGlobalsTest, FixedGeometryAndEscapedTextsMatchTheGoldenFile) {
    using namespace QPGlobals;
    XMLGlobals::SetDefaultPrefs(false);
    // Only 1 counts as saving the window. The other values all give the same file, in which the
    // setting reads back as 0, so 2 and -1 are not written as they are.
    for (int savewin : {0, 2, -1}) {
        qpsavewin = savewin;
        // This geometry must not reach the file, since window saving is off; the text has to carry
        // the fixed geometry instead.
        wintop = 3, winleft = -40, winwidth = 2000, winheight = 9000, wsplitleft = 5, wsplitright = 6;
        ckeyred = 1, ckeygreen = 2, ckeyblue = 3, cattred = 4, cattgreen = 5, cattblue = 6;
        cvalred = 7, cvalgreen = 8, cvalblue = 9, ccmtred = 10, ccmtgreen = 11, ccmtblue = 12;
        codetenc = "Shift_JIS";
        codeplat = -3;
        codefont = "DejaVu Sans Mono";
        codesize = 24;
        qppubset = 0, pubomitdot = 0, pubomitus = 1, pubomitcvs = 0;
        // Holds every character that needs escaping in a double-quoted attribute, and an
        // apostrophe, which needs none there.
        defcedit = "Tom & Jerry <Edit> \"x\" it's";
        defhfext = ".htm";
        EXPECT_EQ(XMLGlobals::PrefsFileText(),
                  testfiles::read(testfiles::fixture("core/prefs-custom.xml")))
            << savewin;
    }
}

TEST_F(XMLGlobalsTest, HeightLimitUsesTheRecordsTopNotTheCorrectedOne) {
    XMLGlobals::SetDefaultPrefs(false);
    // The top is written as 102, but the height limit is taken from the 50 set here: 872 - 50 =
    // 822. Using the corrected top would give 872 - 102 = 770.
    QPGlobals::wintop = 50;
    QPGlobals::winheight = 900;
    const QList<QByteArray> lines = XMLGlobals::PrefsFileText().split('\n');
    EXPECT_EQ(lines[3], "<top nval=\"102\"/>");
    EXPECT_EQ(lines[6], "<height nval=\"822\"/>");
    // The corrections apply to the written text only; the settings in memory keep their values.
    EXPECT_EQ(QPGlobals::wintop, 50);
    EXPECT_EQ(QPGlobals::winheight, 900);
}

TEST_F(XMLGlobalsTest, RoundTripThroughTheFile) {
    ScriptedPrompts prompts;
    XMLGlobals::LoadPrefs(testfiles::fixture("core/prefs-custom.xml"));
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(QPGlobals::qpsavewin, 0);
    EXPECT_EQ(QPGlobals::wintop, 102);  // 100 corrected on load
    EXPECT_EQ(QPGlobals::winheight, 450);
    EXPECT_EQ(QPGlobals::codeplat, -3);
    EXPECT_EQ(QPGlobals::cvalblue, 9);
    EXPECT_EQ(QPGlobals::codefont, "DejaVu Sans Mono");
    EXPECT_EQ(QPGlobals::defcedit, "Tom & Jerry <Edit> \"x\" it's");
    EXPECT_EQ(QPGlobals::codetenc, "Shift_JIS");
    EXPECT_EQ(QPGlobals::defhfext, ".htm");
    // The same bytes come out although the top is now 102 in memory, because with window saving
    // off the fixed geometry is written.
    EXPECT_EQ(XMLGlobals::PrefsFileText(), testfiles::read(testfiles::fixture("core/prefs-custom.xml")));

    // Defaults written and read back give the same file again.
    XMLGlobals::SetDefaultPrefs(true);
    QPGlobals::ResetAll();
    XMLGlobals::prefsqpdir = tmp.filePath("prefs");
    XMLGlobals::LoadPrefs(prefsFile());
    // Puts the name back so that the text can be compared with the stored file as it is, without
    // the font replaced.
    QPGlobals::codefont = "Verdana";  // not installed here: the loader made it "System"
    EXPECT_EQ(XMLGlobals::PrefsFileText(),
              testfiles::read(testfiles::fixture("core/prefs-defaults.xml")));
}

TEST_F(XMLGlobalsTest, CharactersXmlCannotHoldDoNotSpoilTheFile) {
    ScriptedPrompts prompts;
    XMLGlobals::SetDefaultPrefs(false);
    // XML 1.0 allows neither U+0001 nor U+FFFE. The writer leaves them out, which turns the name
    // into MyEditor.
    QPGlobals::defcedit = QString("My") + QChar(0x01) + "Editor" + QChar(0xFFFE);
    // Differs from the default 11. Had the file become malformed, loading would have fallen back
    // to the defaults and lost this value too.
    QPGlobals::codesize = 17;
    XMLGlobals::SavePrefsFile();
    QPGlobals::ResetAll();
    XMLGlobals::prefsqpdir = tmp.filePath("prefs");
    XMLGlobals::LoadPrefs(prefsFile());
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(QPGlobals::defcedit, "MyEditor");
    EXPECT_EQ(QPGlobals::codesize, 17);  // the other settings survive
}

TEST_F(XMLGlobalsTest, MalformedFileGivesDefaultsAndMessage5) {
    QByteArray cut = testfiles::read(testfiles::fixture("core/prefs-custom.xml"));
    // Half the file leaves the root element unclosed, so parsing fails after some good settings
    // have gone by.
    cut.truncate(cut.size() / 2);
    writeTool(prefsFile(), cut);
    ScriptedPrompts prompts;
    // Queued before loading, because the alert is raised inside LoadPrefs.
    prompts.answer(1);
    XMLGlobals::LoadPrefs(prefsFile());
    const auto alerts = prompts.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].icon, Prompts::Alert::Icon::Caution);
    EXPECT_EQ(alerts[0].message, kHeadline);
    EXPECT_TRUE(alerts[0].explanation.startsWith(reportTo() + ". LoadPrefs XML Error: "));
    // Longer than the bare prefix, so the parser's own message must follow it.
    EXPECT_GT(alerts[0].explanation.size(), (reportTo() + ". LoadPrefs XML Error: ").size());
    // Every setting has its default, not the values read before the error,
    // and the range routines did not run.
    EXPECT_EQ(QPGlobals::qpsavewin, 1);
    // The file cut in half had window saving off and ckeyred at 1; the values checked here are the
    // defaults instead.
    EXPECT_EQ(QPGlobals::winheight, 450);
    EXPECT_EQ(QPGlobals::codefont, defaultCodeFont());
    EXPECT_EQ(QPGlobals::ckeyred, 0);
    // The file is left alone.
    EXPECT_EQ(testfiles::read(prefsFile()), cut);
}

// A file that cannot be read is treated as a first start and gives the defaults with no alert,
// unlike a malformed one.
TEST_F(XMLGlobalsTest, UnreadableFileGivesDefaultsSilently) {
    ScriptedPrompts prompts;
    XMLGlobals::LoadPrefs(tmp.filePath("missing.xml"));
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(QPGlobals::defcedit, "Quillpath Code Editor");
    EXPECT_EQ(QPGlobals::winheight, 450);
}

TEST_F(XMLGlobalsTest, OtherRootGivesFallbacksThenRanges) {
    // Well-formed XML with the wrong root is a third case. It raises no alert, yet gives a
    // separate set of fallback values and not the defaults: the height is 400 here and 450 there.
    // The codesz of 20 is ignored because it is not under preferences.
    writeTool(prefsFile(), kDecl + "\n<settings><codesz nval=\"20\"/></settings>");
    ScriptedPrompts prompts;
    XMLGlobals::LoadPrefs(prefsFile());
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(QPGlobals::winheight, 400);
    EXPECT_EQ(QPGlobals::wsplitleft, 194);
    EXPECT_EQ(QPGlobals::wintop, 100);  // fallbacks are not corrected
    EXPECT_EQ(QPGlobals::codesize, 11);
    EXPECT_EQ(QPGlobals::codefont, "System");  // "Verdana" is not installed here
    EXPECT_EQ(QPGlobals::cattred, 130);
}

TEST_F(XMLGlobalsTest, ElementValuesAsTheLoaderReadsThem) {
    // An element without nval counts as 0 or as empty text. Numbers skip leading spaces and stop
    // at the first character that does not fit: "  -12px" gives -12, "abc" gives 0 and "250.9"
    // gives 250.
    writeTool(prefsFile(), kDecl +
                               "\r\n<preferences>\r\n"
                               "  <top/><codesz/><codefnt/><defeditor/>\n"
                               "<left nval=\"  -12px\"/><width nval=\"abc\"/><splitleft nval=\"250.9\"/>"
                               "<height nval=\"99999999999\"/>"
                               "<keyred nval=\"300\"/><keygreen nval=\"999\"/>"
                               "<codesz nval=\"30\"/><unknown nval=\"1\"/>"
                               "</preferences>");
    ScriptedPrompts prompts;
    XMLGlobals::LoadPrefs(prefsFile());
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(QPGlobals::wintop, 102);     // 0, then corrected
    EXPECT_EQ(QPGlobals::codesize, 9);     // first codesz counts: 0 -> 9
    EXPECT_EQ(QPGlobals::codefont, "System");
    EXPECT_EQ(QPGlobals::defcedit, "");
    EXPECT_EQ(QPGlobals::winleft, -12);
    EXPECT_EQ(QPGlobals::winwidth, 0);
    EXPECT_EQ(QPGlobals::wsplitleft, 250);
    // On loading, the top is corrected before the height is limited, so the limit is 770.
    // PrefsFileText works the other way and uses the uncorrected top.
    EXPECT_EQ(QPGlobals::winheight, 22 + 850 - 102);
    EXPECT_EQ(QPGlobals::ckeyred, 0);      // repaired
    EXPECT_EQ(QPGlobals::ckeygreen, 999);  // one repair per load
    // The file has no element for this setting, so its default stands.
    EXPECT_EQ(QPGlobals::defhfext, ".html");
}

TEST_F(XMLGlobalsTest, SaveFailures) {
    ScriptedPrompts prompts;
    // One answer for each of the three failing saves below.
    prompts.answer(1).answer(1).answer(1);
    XMLGlobals::SetDefaultPrefs(false);

    // The file's place is taken by a folder: it cannot be created.
    ASSERT_TRUE(QDir().mkpath(prefsFile()));
    XMLGlobals::SavePrefsFile();
    // The blocking folder has to go before the next case, which fails for another reason.
    ASSERT_TRUE(QDir(prefsFile()).removeRecursively());

    // The folder was deleted while the program ran.
    ASSERT_TRUE(QDir(XMLGlobals::prefsqpdir).removeRecursively());
    // Saving does not create a lost preferences folder again; it reports that the folder is
    // missing.
    XMLGlobals::SavePrefsFile();
    EXPECT_FALSE(QFileInfo::exists(XMLGlobals::prefsqpdir));

    // An empty folder name gives the same message as a folder that has gone.
    XMLGlobals::prefsqpdir.clear();
    XMLGlobals::SavePrefsFile();

    const auto alerts = prompts.alerts();
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].message, kHeadline);
    EXPECT_EQ(alerts[0].explanation,
              reportTo() + ". SavePrefsFile Error: Quillpath Preferences.xml could not be saved");
    EXPECT_EQ(alerts[1].explanation,
              reportTo() + ". SavePrefsFile Error: Quillpath Prefs folder could not be found.");
    EXPECT_EQ(alerts[2].explanation, alerts[1].explanation);
    // A failed save leaves the settings in memory alone.
    EXPECT_EQ(QPGlobals::codesize, 11);
}

TEST_F(XMLGlobalsTest, RewritingReplacesTheWholeFile) {
    ScriptedPrompts prompts;
    // Any x left over from this content would show in the comparison, which would happen if the
    // new text were written over the old without cutting it off.
    writeTool(prefsFile(), QByteArray(10000, 'x'));
    XMLGlobals::SetDefaultPrefs(true);
    EXPECT_EQ(testfiles::read(prefsFile()), goldenDefaults());
    // No temporary file is left behind.
    EXPECT_EQ(QDir(XMLGlobals::prefsqpdir).entryList(QDir::Files | QDir::Hidden),
              QStringList{XMLGlobals::kPrefsFileName});
}

// --- Lists ----------------------------------------------------------------------------------

TEST_F(XMLGlobalsTest, EmptyListTexts) {
    // These are the three-line forms written when a list file is first made or cleared. The update
    // routines write everything on one line, so the loaders must accept both.
    EXPECT_EQ(XMLGlobals::EmptyRecentList(), kDecl + "\n<recent>\n</recent>");
    EXPECT_EQ(XMLGlobals::EmptyEditorsList(), kDecl + "\n<editors>\n</editors>");
    EXPECT_EQ(XMLGlobals::EmptyViewersList(), kDecl + "\n<viewers>\n</viewers>");
}

TEST_F(XMLGlobalsTest, UpdateRecentListWritesTheOneLineForm) {
    ScriptedPrompts prompts;
    const QString a = project("A.qpj"), b = project("B Project.qpj");
    XMLGlobals::UpdateRecentList(a);
    XMLGlobals::UpdateRecentList(b);
    // The newest project comes first, and recentname runs parallel to recentproj by index.
    EXPECT_EQ(XMLGlobals::recentproj, (QStringList{b, a}));
    EXPECT_EQ(XMLGlobals::recentname, (QStringList{"B Project.qpj", "A.qpj"}));
    EXPECT_EQ(menuRebuilds, 2);
    EXPECT_EQ(testfiles::read(prefsFile(XMLGlobals::kRecentFileName)),
              kDecl + "<recent><proj>" + QPGlobals::SaveFileRef(b).toUtf8() + "</proj><proj>" +
                  QPGlobals::SaveFileRef(a).toUtf8() + "</proj></recent>");
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(XMLGlobalsTest, AListedProjectKeepsItsPlaceAndNothingIsWritten) {
    ScriptedPrompts prompts;
    QStringList paths;
    for (int i = 0; i < 7; ++i) {
        // Prepending keeps paths in the order the list should have, newest first: paths[0] is P6
        // and paths[5] is P1.
        paths.prepend(project(QString("P%1.qpj").arg(i)));
        XMLGlobals::UpdateRecentList(paths.first());
    }
    // With the file removed, any write by the two updates below would bring it back and be
    // noticed.
    ASSERT_TRUE(QFile::remove(prefsFile(XMLGlobals::kRecentFileName)));
    const int rebuilds = menuRebuilds;
    XMLGlobals::UpdateRecentList(paths[5]);
    XMLGlobals::UpdateRecentList(paths[0]);
    EXPECT_EQ(XMLGlobals::recentproj, paths);
    EXPECT_FALSE(QFileInfo::exists(prefsFile(XMLGlobals::kRecentFileName)));
    EXPECT_EQ(menuRebuilds, rebuilds);
}

TEST_F(XMLGlobalsTest, PathsThatDifferInLetterCaseAreDifferentProjects) {
    ScriptedPrompts prompts;
    const QString lower = project("site.qpj"), upper = project("Site.qpj");
    XMLGlobals::UpdateRecentList(lower);
    XMLGlobals::UpdateRecentList(upper);
    // Two entries are expected: the comparison respects letter case, so Site.qpj is not taken for
    // site.qpj.
    EXPECT_EQ(XMLGlobals::recentproj, (QStringList{upper, lower}));
}

TEST_F(XMLGlobalsTest, OnlyTheTenMostRecentAreWritten) {
    ScriptedPrompts prompts;
    QStringList paths;
    for (int i = 0; i < 11; ++i) {
        paths.prepend(project(QString("P%1.qpj").arg(i)));
        XMLGlobals::UpdateRecentList(paths.first());
    }
    // The limit of ten applies to the file only. The list in memory keeps all eleven, so the
    // oldest, P0, is still known there.
    EXPECT_EQ(XMLGlobals::recentproj.size(), 11);
    const QByteArray file = testfiles::read(prefsFile(XMLGlobals::kRecentFileName));
    EXPECT_EQ(file.count("<proj>"), 10);
    EXPECT_FALSE(file.contains(QPGlobals::SaveFileRef(paths.last()).toUtf8()));

    // The eleventh, opened again, counts as listed: still not in the file.
    XMLGlobals::UpdateRecentList(paths.last());
    // Opening P0 again finds it in memory, so nothing moves and nothing is written.
    EXPECT_EQ(testfiles::read(prefsFile(XMLGlobals::kRecentFileName)), file);
}

TEST_F(XMLGlobalsTest, LoadRecentReadsBothFormsAndSkipsWhatIsGone) {
    const QString a = project("A.qpj"), b = project("B.qpj");
    const QString gone = project("Gone.qpj");
    // The reference is made while the file still exists; the file is deleted on the next line.
    const QByteArray goneRef = QPGlobals::SaveFileRef(gone).toUtf8();
    ASSERT_TRUE(QFile::remove(gone));
    // Each form mixes the two good projects with entries to skip: a missing file, an empty proj,
    // one holding only an element, an unrelated element and the text Nil. The second also has line
    // breaks and indentation.
    const QByteArray forms[] = {
        kDecl + "<recent><proj>" + QPGlobals::SaveFileRef(a).toUtf8() + "</proj><proj>" + goneRef +
            "</proj><proj/><proj><x/></proj><proj>" + QPGlobals::SaveFileRef(b).toUtf8() +
            "</proj></recent>",
        kDecl + "\r\n<recent>\r\n  <proj>" + QPGlobals::SaveFileRef(a).toUtf8() +
            "</proj>\n\t<other/><proj>Nil</proj>\n  <proj>" + QPGlobals::SaveFileRef(b).toUtf8() +
            "</proj>\n</recent>\n",
    };
    for (const QByteArray& form : forms) {
        // Cleared by hand, so that what is checked comes from this form and not from the round
        // before.
        XMLGlobals::recentproj.clear();
        XMLGlobals::recentname.clear();
        menuRebuilds = 0;
        writeTool(prefsFile(XMLGlobals::kRecentFileName), form);
        ScriptedPrompts prompts;
        XMLGlobals::LoadRecent(prefsFile(XMLGlobals::kRecentFileName));
        EXPECT_TRUE(prompts.asked().empty());
        EXPECT_EQ(XMLGlobals::recentproj, (QStringList{a, b}));
        EXPECT_EQ(XMLGlobals::recentname, (QStringList{"A.qpj", "B.qpj"}));
        // The menus are rebuilt once per load and not once per entry.
        EXPECT_EQ(menuRebuilds, 1);
    }

    // The empty three-line form loads nothing and still rebuilds the menus.
    XMLGlobals::recentproj.clear();
    XMLGlobals::recentname.clear();
    menuRebuilds = 0;
    writeTool(prefsFile(XMLGlobals::kRecentFileName), XMLGlobals::EmptyRecentList());
    XMLGlobals::LoadRecent(prefsFile(XMLGlobals::kRecentFileName));
    EXPECT_TRUE(XMLGlobals::recentproj.isEmpty());
    EXPECT_EQ(menuRebuilds, 1);
}

TEST_F(XMLGlobalsTest, MalformedListFilesGiveTheirMessages) {
    struct Case {
        QString file;
        // The three loaders share this signature, so one loop can drive them all.
        void (*load)(const QString&);
        QString headline;
    };
    const Case cases[] = {
        {XMLGlobals::kRecentFileName, XMLGlobals::LoadRecent,
         "The Recent Projects List XML file could not be read."},
        {XMLGlobals::kEditorsFileName, XMLGlobals::LoadEditors, "The Editors List XML file could not be read."},
        {XMLGlobals::kViewersFileName, XMLGlobals::LoadViewers, "The Viewers List XML file could not be read."},
    };
    for (const Case& c : cases) {
        // The proj element is closed by the wrong tag, which no loader can parse, so the same text
        // serves for all three files.
        writeTool(prefsFile(c.file), kDecl + "<recent><proj>abc</recent>");
        ScriptedPrompts prompts;
        prompts.answer(1);
        c.load(prefsFile(c.file));
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, c.headline);
        EXPECT_TRUE(prompts.alerts()[0].explanation.startsWith(reportTo() + ". Error: "));
        // A broken list is reported but not overwritten, so its content can still be rescued by
        // hand.
        EXPECT_EQ(testfiles::read(prefsFile(c.file)), kDecl + "<recent><proj>abc</recent>");
    }
    // A recent list that fails to load leaves the menus as they are.
    EXPECT_EQ(menuRebuilds, 0);
}

TEST_F(XMLGlobalsTest, ClearRecentListAsksFirst) {
    ScriptedPrompts prompts;
    const QString a = project("A.qpj");
    XMLGlobals::UpdateRecentList(a);
    const QByteArray before = testfiles::read(prefsFile(XMLGlobals::kRecentFileName));
    // Answer 2 is Cancel and 1 is the action button, here Delete. The first call must therefore
    // change nothing and the second must clear.
    prompts.answer(2).answer(1);

    XMLGlobals::ClearRecentList();
    EXPECT_EQ(XMLGlobals::recentproj, QStringList{a});
    EXPECT_EQ(testfiles::read(prefsFile(XMLGlobals::kRecentFileName)), before);

    menuRebuilds = 0;
    XMLGlobals::ClearRecentList();
    EXPECT_TRUE(XMLGlobals::recentproj.isEmpty());
    EXPECT_TRUE(XMLGlobals::recentname.isEmpty());
    // Clearing writes the empty list and does not delete the file.
    EXPECT_EQ(testfiles::read(prefsFile(XMLGlobals::kRecentFileName)), XMLGlobals::EmptyRecentList());
    EXPECT_EQ(menuRebuilds, 1);

    const auto alerts = prompts.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Are you sure you want to clear the Open Recent list?");
    EXPECT_EQ(alerts[0].explanation, "If cleared, your Open Recent list will be reset.");
    EXPECT_EQ(alerts[0].action, "Delete");
    EXPECT_EQ(alerts[0].cancel, "Cancel");
}

TEST_F(XMLGlobalsTest, EditorAndViewerListsBothForms) {
    const QString desktop = tmp.filePath("apps/org.example.Writer.desktop");
    // The translated name stands before the plain one, and the action group has a Name of its own.
    // Only the plain Name in the first group may be taken, so New Window must not win.
    writeTool(desktop, "[Desktop Entry]\nName[de]=Schreiber\nName=Writer\nExec=writer %f\n"
                       "[Desktop Action New]\nName=New Window\n");
    const QString tool = tmp.filePath("bin/gedit");
    writeTool(tool, "#!/bin/sh\n");
    // A plain file is shown by its file name, so this one gets the same display name as the tool
    // in the other folder.
    const QString sameName = tmp.filePath("other/gedit");
    writeTool(sameName, "#!/bin/sh\n");
    EXPECT_EQ(XMLGlobals::ApplicationDisplayName(desktop), "Writer");
    EXPECT_EQ(XMLGlobals::ApplicationDisplayName(tool), "gedit");

    ScriptedPrompts prompts;
    // Written in key order: "Writer" sorts before "gedit".
    XMLGlobals::editordict.insert("Writer", desktop);
    XMLGlobals::editordict.insert("gedit", tool);
    XMLGlobals::editordict.insert("Nothing", QString());  // an entry without a file is skipped
    XMLGlobals::UpdateEditorList();
    EXPECT_EQ(testfiles::read(prefsFile(XMLGlobals::kEditorsFileName)),
              kDecl + "<editors><app>" + QPGlobals::SaveFileRef(desktop).toUtf8() + "</app><app>" +
                  QPGlobals::SaveFileRef(tool).toUtf8() + "</app></editors>");

    // Emptied so that the entries checked next can only come from the file.
    XMLGlobals::editordict.clear();
    XMLGlobals::LoadEditors(prefsFile(XMLGlobals::kEditorsFileName));
    EXPECT_EQ(XMLGlobals::editordict.value("Writer"), desktop);
    EXPECT_EQ(XMLGlobals::editordict.value("gedit"), tool);
    EXPECT_EQ(XMLGlobals::editordict.size(), 2);

    // Viewers, the multi-line form: two apps with one display name leave the later one.
    writeTool(prefsFile(XMLGlobals::kViewersFileName),
              kDecl + "\n<viewers>\n<app>" + QPGlobals::SaveFileRef(tool).toUtf8() + "</app>\n<app>" +
                  QPGlobals::SaveFileRef(sameName).toUtf8() + "</app>\n<app></app>\n</viewers>");
    XMLGlobals::LoadViewers(prefsFile(XMLGlobals::kViewersFileName));
    EXPECT_EQ(XMLGlobals::previewdict.size(), 1);
    // The display name is the key, so the second gedit replaces the first. The empty app element
    // adds nothing.
    EXPECT_EQ(XMLGlobals::previewdict.value("gedit"), sameName);
    XMLGlobals::UpdateViewerList();
    EXPECT_EQ(testfiles::read(prefsFile(XMLGlobals::kViewersFileName)),
              kDecl + "<viewers><app>" + QPGlobals::SaveFileRef(sameName).toUtf8() + "</app></viewers>");
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(XMLGlobalsTest, ListWriteFailuresNameTheirRoutine) {
    struct Case {
        void (*save)(const QByteArray&);
        QString routine, file;
    };
    const Case cases[] = {
        {XMLGlobals::SaveRecentList, "SaveRecentList", "Recent List.xml"},
        {XMLGlobals::SaveEditorList, "SaveEditorList", "Editors List.xml"},
        {XMLGlobals::SaveViewerList, "SaveViewerList", "Viewers List.xml"},
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        prompts.answer(1).answer(1);
        // Set again in each round, because the round before ended by clearing it.
        XMLGlobals::prefsqpdir = tmp.filePath("prefs");
        ASSERT_TRUE(QDir().mkpath(prefsFile(c.file)));
        // The text does not matter here: each saver fails before its content counts, so the empty
        // recent list serves for all three.
        c.save(XMLGlobals::EmptyRecentList());
        ASSERT_TRUE(QDir(prefsFile(c.file)).removeRecursively());
        XMLGlobals::prefsqpdir.clear();
        c.save(XMLGlobals::EmptyRecentList());
        const auto alerts = prompts.alerts();
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[0].message, kHeadline);
        EXPECT_EQ(alerts[0].explanation, reportTo() + ". " + c.routine + " Error: " + c.file + " could not be saved");
        EXPECT_EQ(alerts[1].explanation,
                  reportTo() + ". " + c.routine + " Error: Quillpath Prefs folder could not be found.");
    }
}

TEST_F(XMLGlobalsTest, RecentListKeptInMemoryWhenItsFileCannotBeWritten) {
    XMLGlobals::prefsqpdir.clear();
    ScriptedPrompts prompts;
    prompts.answer(1);
    const QString a = project("A.qpj");
    // The list is updated even though saving fails. The menus are still rebuilt, and the user gets
    // one alert about the file.
    XMLGlobals::UpdateRecentList(a);
    EXPECT_EQ(XMLGlobals::recentproj, QStringList{a});
    EXPECT_EQ(menuRebuilds, 1);
    EXPECT_EQ(prompts.alerts().size(), 1u);
}

// --- Start-up -----------------------------------------------------------------------------

namespace {
class StartUp : public XMLGlobalsTest {
protected:
    void SetUp() override {
        // The base must run first, since it resets the state and sets a preferences folder. The
        // folder is then cleared, so that SetPrefsFolder has to find it.
        XMLGlobalsTest::SetUp();
        XMLGlobals::prefsqpdir.clear();
        // An empty home: no ~/.config yet.
        home = tmp.filePath("home");
        ASSERT_TRUE(QDir().mkpath(home));
        // Sends the program to the temporary home, so the real configuration is not used. It has
        // to be set before SetPrefsFolder looks for the folder.
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        CoreHooks::AgreeWin = [this] {
            ++agreements;
            // Nothing is recorded before the answer.
            EXPECT_FALSE(QFileInfo::exists(home + "/.config/Quillpath/" + XMLGlobals::kAgreementFileName));
            return agree;
        };
    }
    // Spelled out from home and not from prefsqpdir, so the files can be checked even when no
    // folder has been set.
    QString config(const QString& name) const { return home + "/.config/Quillpath/" + name; }

    QString home;
    int agreements = 0;
    // Read when the question is asked, so a test can change the answer between two calls.
    bool agree = true;
};
}  // namespace

TEST_F(StartUp, FirstRunInAnEmptyHomeWritesAllFourFiles) {
    ScriptedPrompts prompts;
    XMLGlobals::SetPrefsFolder();
    // SetPrefsFolder asks the question and settles the folder; only then can StartupPrefs read or
    // create the files in it.
    EXPECT_EQ(agreements, 1);
    EXPECT_EQ(XMLGlobals::prefsqpdir, home + "/.config/Quillpath");
    XMLGlobals::StartupPrefs();
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(testfiles::read(config("Recent List.xml")), XMLGlobals::EmptyRecentList());
    EXPECT_EQ(testfiles::read(config("Editors List.xml")), XMLGlobals::EmptyEditorsList());
    EXPECT_EQ(testfiles::read(config("Viewers List.xml")), XMLGlobals::EmptyViewersList());
    EXPECT_EQ(testfiles::read(config("Quillpath Preferences.xml")), goldenDefaults());
    // The four files and the accepted agreement.
    EXPECT_EQ(QDir(XMLGlobals::prefsqpdir).entryList(QDir::Files | QDir::Hidden).size(), 5);
    EXPECT_TRUE(QFileInfo::exists(config(XMLGlobals::kAgreementFileName)));
    EXPECT_EQ(menuRebuilds, 0);  // a missing recent list does not rebuild the menus

    // Second run: no agreement; the files are read.
    QPGlobals::ResetAll();
    // The second run meets each situation: changed preferences to load, a missing editors list to
    // create again, a filled viewers list to read and the untouched recent list.
    ASSERT_TRUE(testfiles::write(config("Quillpath Preferences.xml"),
                                 testfiles::read(testfiles::fixture("core/prefs-custom.xml"))));
    ASSERT_TRUE(QFile::remove(config("Editors List.xml")));
    const QByteArray viewers = kDecl + "<viewers><app>" + QPGlobals::SaveFileRef("/bin/sh").toUtf8() +
                               "</app></viewers>";
    ASSERT_TRUE(testfiles::write(config("Viewers List.xml"), viewers));
    XMLGlobals::SetPrefsFolder();
    XMLGlobals::StartupPrefs();
    EXPECT_EQ(agreements, 1);
    EXPECT_EQ(QPGlobals::codesize, 24);
    // The path /bin/sh is no desktop file, so its display name is the file name sh.
    EXPECT_EQ(XMLGlobals::previewdict.value("sh"), "/bin/sh");
    EXPECT_EQ(testfiles::read(config("Editors List.xml")), XMLGlobals::EmptyEditorsList());
    EXPECT_EQ(testfiles::read(config("Viewers List.xml")), viewers);
    // The recent list exists this time, so loading it rebuilds the menus even though it is empty.
    EXPECT_EQ(menuRebuilds, 1);
}

TEST_F(StartUp, DisagreeingMakesNothingAndEveryStartAsksUntilAgreed) {
    agree = false;
    EXPECT_THROW(XMLGlobals::SetPrefsFolder(), XMLGlobals::AgreementDeclined);
    // Declining must leave no folder behind: a folder without a record counts as accepted, and the
    // next start would not ask.
    EXPECT_FALSE(QFileInfo::exists(home + "/.config/Quillpath"));
    EXPECT_THROW(XMLGlobals::SetPrefsFolder(), XMLGlobals::AgreementDeclined);
    EXPECT_EQ(agreements, 2);
    agree = true;
    XMLGlobals::SetPrefsFolder();
    XMLGlobals::SetPrefsFolder();
    // Two refusals and one acceptance. The fourth call finds the record and does not ask.
    EXPECT_EQ(agreements, 3);
    EXPECT_TRUE(QFileInfo::exists(config(XMLGlobals::kAgreementFileName)));
}

// A folder an earlier version left, which recorded no answer, counts as
// accepted: nothing is asked and nothing added.
TEST_F(StartUp, AnEarlierFolderWithoutTheRecordCountsAsAccepted) {
    // The empty string stands for a folder with nothing in it, which must count as accepted just
    // as well.
    for (const char* file : {"Quillpath Preferences.xml", ""}) {
        SCOPED_TRACE(file);
        QDir(home + "/.config/Quillpath").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home + "/.config/Quillpath"));
        if (*file) {
            ASSERT_TRUE(testfiles::write(config(file), "x"));
        }
        agreements = 0;
        XMLGlobals::SetPrefsFolder();
        EXPECT_EQ(agreements, 0);
        EXPECT_EQ(XMLGlobals::prefsqpdir, home + "/.config/Quillpath");
        EXPECT_FALSE(QFileInfo::exists(config(XMLGlobals::kAgreementFileName)));
    }
}

TEST_F(StartUp, WithoutAPreferencesFolderNothingIsWritten) {
    // ~/.config is taken by a file: no configuration folder can exist.
    ASSERT_TRUE(testfiles::write(home + "/.config", "file"));
    ScriptedPrompts prompts;
    XMLGlobals::SetPrefsFolder();
    XMLGlobals::StartupPrefs();
    // No question is asked, because there is no place for a preferences folder at all.
    EXPECT_EQ(agreements, 0);
    EXPECT_TRUE(XMLGlobals::prefsqpdir.isEmpty());
    EXPECT_TRUE(prompts.asked().empty());
    // The defaults still apply in memory, so the program can run without a folder and without an
    // alert.
    EXPECT_EQ(QPGlobals::codefont, defaultCodeFont());
    EXPECT_EQ(QPGlobals::winheight, 450);
    EXPECT_TRUE(XMLGlobals::recentproj.isEmpty());
}

TEST_F(StartUp, FolderThatCannotBeCreatedStillAsksTheAgreement) {
    // ~/.config exists but "Quillpath" cannot be made in it.
    ASSERT_TRUE(QDir().mkpath(home + "/.config"));
    ASSERT_TRUE(QFile::setPermissions(home + "/.config", QFile::ReadOwner | QFile::ExeOwner));
    // A user such as root is not bound by the permission bits. If this folder can be made, the
    // failure cannot be staged, so the test tidies up and skips.
    const bool creatable = QDir().mkdir(home + "/.config/probe");
    if (creatable) {
        QDir().rmdir(home + "/.config/probe");
        QFile::setPermissions(home + "/.config", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "file permissions do not bind this user";
    }
    ScriptedPrompts prompts;
    XMLGlobals::SetPrefsFolder();
    XMLGlobals::StartupPrefs();
    // Restored before the checks, so that the temporary folder can be removed afterwards whatever
    // their outcome.
    QFile::setPermissions(home + "/.config", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Unlike the case where a file blocks ~/.config, the parent folder exists here, so the
    // question comes before the failed attempt.
    EXPECT_EQ(agreements, 1);
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(QPGlobals::defhfext, ".html");
}

TEST_F(StartUp, ABrokenListFileDoesNotStopTheOthers) {
    ASSERT_TRUE(QDir().mkpath(home + "/.config/Quillpath"));
    ASSERT_TRUE(testfiles::write(config("Recent List.xml"), "<recent><proj>"));
    ASSERT_TRUE(testfiles::write(config("Editors List.xml"), "not xml at all <"));
    ScriptedPrompts prompts;
    // One answer for each broken list. The alerts checked below also show that the recent list is
    // loaded before the editors list.
    prompts.answer(1).answer(1);
    XMLGlobals::SetPrefsFolder();
    XMLGlobals::StartupPrefs();
    // The folder was there without a record, so it counts as accepted.
    EXPECT_EQ(agreements, 0);
    const auto alerts = prompts.alerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "The Recent Projects List XML file could not be read.");
    EXPECT_EQ(alerts[1].message, "The Editors List XML file could not be read.");
    // The files that were missing are still created after the two failures.
    EXPECT_EQ(testfiles::read(config("Viewers List.xml")), XMLGlobals::EmptyViewersList());
    EXPECT_TRUE(QFileInfo::exists(config("Quillpath Preferences.xml")));
    // The broken files stay as they were.
    EXPECT_EQ(testfiles::read(config("Recent List.xml")), "<recent><proj>");
}

TEST_F(XMLGlobalsTest, EmptyListsWrittenAtStartUpReadBack) {
    struct Case {
        QString file;
        QByteArray text;
        void (*load)(const QString&);
    };
    const Case cases[] = {
        {XMLGlobals::kRecentFileName, XMLGlobals::EmptyRecentList(), XMLGlobals::LoadRecent},
        {XMLGlobals::kEditorsFileName, XMLGlobals::EmptyEditorsList(), XMLGlobals::LoadEditors},
        {XMLGlobals::kViewersFileName, XMLGlobals::EmptyViewersList(), XMLGlobals::LoadViewers},
    };
    ScriptedPrompts prompts;
    for (const Case& c : cases) {
        writeTool(prefsFile(c.file), c.text);
        c.load(prefsFile(c.file));
    }
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_TRUE(XMLGlobals::recentproj.isEmpty());
    EXPECT_TRUE(XMLGlobals::editordict.isEmpty());
    EXPECT_TRUE(XMLGlobals::previewdict.isEmpty());
    // Only LoadRecent rebuilds the menus; the editor and viewer loaders do not.
    EXPECT_EQ(menuRebuilds, 1);
}
