/*
 * Checks the table-of-contents side of publishing help: numbering chapters, picking free file
 * names, checking page links, and gathering failed steps into alerts. The tests build small tables
 * of contents from XML strings, real files in temporary folders, or both, and compare exact
 * results, including message wording. Where an alert can appear, a ScriptedPrompts object is
 * created first and given its answer before the call that raises the alert; the recorded alerts
 * are read afterwards. It is not passed to the code under test, so it must simply be alive in the
 * same scope.
 */
#include "core/QPGlobals.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/FramesetNames.h"
#include "publish/common/LinkCheck.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/StepFailures.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The caller has to keep the returned pointer for as long as it uses nodes, because a pugi node is
// only a handle into its document. A parse error marks the test as failed but still returns the
// document.
std::shared_ptr<pugi::xml_document> load(const char* xml) {
    auto doc = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(doc->load_string(xml));
    return doc;
}

// Searches depth first and returns the first match, so chapter names in a test document should be
// unique. An unknown name gives an empty node rather than a failure here.
pugi::xml_node chapter(const pugi::xml_document& doc, const char* name) {
    return doc.find_node([&](pugi::xml_node n) {
        return std::string(n.name()) == "chapter" && std::string(n.attribute("name").value()) == name;
    });
}

// A holds A1 and A2, A1 holds A1x, and B stands beside A. The note between A and B is there to
// show that other elements use up no number.
const char* kABExample =
    "<helpbook><chapter name=\"A\"><chapter name=\"A1\"><chapter name=\"A1x\"/></chapter>"
    "<chapter name=\"A2\"/></chapter><note/><chapter name=\"B\"/></helpbook>";

}  // namespace

TEST(ChapterNumbers, DocumentOrderFromOne) {
    auto doc = load(kABExample);
    const ChapterNumbers numbers(doc->child("helpbook"));
    // A chapter is numbered before its children, and its children before its next sibling: A1x
    // inside A1 takes 3, so A2 gets 4.
    const std::pair<const char*, int> expected[] = {{"A", 1}, {"A1", 2}, {"A1x", 3}, {"A2", 4}, {"B", 5}};
    for (const auto& [name, n] : expected)
        EXPECT_EQ(numbers.number(chapter(*doc, name)), n) << name;
    EXPECT_EQ(numbers.count(), 5);
    EXPECT_EQ(numbers.number(doc->child("helpbook")), 0);
    EXPECT_EQ(numbers.number(doc->child("helpbook").child("note")), 0);
    auto other = load(kABExample);
    EXPECT_EQ(numbers.number(chapter(*other, "A")), 0);  // same name, another document
}

TEST(ChapterNumbers, OpenPath) {
    auto doc = load(kABExample);
    const pugi::xml_node root = doc->child("helpbook");
    const ChapterNumbers numbers(root);
    const pugi::xml_node a = chapter(*doc, "A"), a1 = chapter(*doc, "A1"), a1x = chapter(*doc, "A1x"),
                         a2 = chapter(*doc, "A2"), b = chapter(*doc, "B");
    // The first argument is the open chapter, the second the one asked about. The answer is true
    // for the open chapter itself and for the chapters around it.
    EXPECT_TRUE(numbers.inPath(a1, a1));
    EXPECT_TRUE(numbers.inPath(a1, a));
    EXPECT_FALSE(numbers.inPath(a1, a1x));  // below the open chapter
    EXPECT_FALSE(numbers.inPath(a1, a2));
    EXPECT_FALSE(numbers.inPath(a1, b));
    EXPECT_FALSE(numbers.inPath(root, a));  // the root page opens nothing
    // The root does enclose A1, but it is not a chapter and so is not part of the path.
    EXPECT_FALSE(numbers.inPath(a1, root));
    auto other = load(kABExample);
    EXPECT_FALSE(numbers.inPath(chapter(*other, "A1"), chapter(*other, "A")));
}

TEST(ChapterNumbers, MainPageAndAllPages) {
    auto doc = load("<helpbook><chapter name=\"C\"><page name=\"in\"/></chapter><page name=\"p1\"/>"
                    "<page name=\"p2\"/></helpbook>");
    const ChapterNumbers numbers(doc->child("helpbook"));
    // Page "in" comes first in the document but sits inside a chapter; the main page is the first
    // one directly below the root.
    EXPECT_STREQ(numbers.mainPage().attribute("name").value(), "p1");
    const auto pages = ChapterNumbers::allPages(doc->child("helpbook"));
    // Pages at every depth are collected in document order. This has to be an ASSERT, since the
    // next line indexes the list.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_STREQ(pages[0].attribute("name").value(), "in");

    auto chaptersOnly = load("<helpbook><chapter name=\"C\"><page/></chapter></helpbook>");
    EXPECT_FALSE(ChapterNumbers(chaptersOnly->child("helpbook")).mainPage());
    auto empty = load("<helpbook/>");
    EXPECT_EQ(ChapterNumbers(empty->child("helpbook")).count(), 0);
}

TEST(FramesetNames, CleanedNames) {
    // The folder part is dropped, then blanks and special characters are removed, not replaced. A
    // backslash counts as such a character, not as a folder separator, and a source ending in a
    // slash leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"Q%26A.htm", "QA.htm"},
        {"Guide/Getting%20Started.html", "GettingStarted.html"},
        {"Guide/My%20Page.html", "MyPage.html"},
        {"notes/readme", "readme"},
        {"folder/", ""},
        {"a b&c:d\\e.html", "abcde.html"},
        {"x%2620.htm", "x20.htm"},  // "%20" goes before "%26" is looked at
        {"intro.htm", "intro.htm"},
    };
    for (const auto& [source, cleaned] : cases)
        EXPECT_EQ(FramesetNames::cleanedName(source), cleaned) << source;
}

TEST(FramesetNames, FreeNamesIgnoreLetterCase) {
    QTemporaryDir dir;
    // Seeding takes in the names already in the folder. INDEX_intro.html blocks index_intro.html
    // despite its capitals, so the first request gets number 1; that name is then taken and 2 is
    // on disk, so the next request gets 3.
    testfiles::write(dir.filePath("INDEX_intro.html"), "copied");
    testfiles::write(dir.filePath("index_2_intro.html"), "copied");
    FramesetNames names;
    names.seed(dir.path());
    EXPECT_EQ(names.takeFree("intro.html"), "index_1_intro.html");
    EXPECT_EQ(names.takeFree("intro.html"), "index_3_intro.html");
    EXPECT_EQ(names.takeFree("QA.htm"), "index_QA.htm");
    // The clash is found without regard to case, yet the new name keeps the spelling that was
    // asked for.
    EXPECT_EQ(names.takeFree("qa.htm"), "index_1_qa.htm");
    EXPECT_TRUE(names.isTaken("Index_QA.HTM"));
}

TEST(LinkCheck, StopsAtTheFirstBadPage) {
    QTemporaryDir dir;
    testfiles::write(dir.filePath("a.html"), "a");
    testfiles::write(dir.filePath("c d.html"), "c");
    QDir(dir.path()).mkdir("folder");
    auto doc = load("<helpbook><page name=\"A\" source=\"a.html\"/><chapter><chapter>"
                    "<page name=\"Folder\" source=\"folder\"/><page name=\"Bad\" source=\"sub/missing.html\"/>"
                    "</chapter></chapter><page name=\"C\" source=\"never/looked.at\"/></helpbook>");
    ScriptedPrompts prompts;
    prompts.answer(1);
    RecordingProgress progress;
    StepFailures failures("PubWebWin");
    EXPECT_FALSE(AreTOCLinksValid(doc->child("helpbook"), dir.path(), progress, failures));
    // A and Folder pass and Bad stops the check, so the value stays at 2, while the maximum counts
    // all four pages, nested ones included.
    EXPECT_EQ(progress.value, 2);
    EXPECT_EQ(progress.maximum, 4);
    EXPECT_EQ(progress.label, "Validating Source Path Links in TOC...");
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains("Bad"));
    // A bad link is told to the user but is not recorded as a failed step.
    EXPECT_FALSE(failures.any());
}

TEST(LinkCheck, PassesEncodedNamesAndAnEmptyToc) {
    QTemporaryDir dir;
    // The name on disk holds a real blank and ampersand, so the source c%20d%26e.html matches only
    // once it is decoded.
    testfiles::write(dir.filePath("c d&e.html"), "c");
    ScriptedPrompts prompts;
    StepFailures failures("PubWebWin");
    auto doc = load("<helpbook><page name=\"C\" source=\"c%20d%26e.html\"/></helpbook>");
    EXPECT_TRUE(AreTOCLinksValid(doc->child("helpbook"), dir.path(), ProgressSink::none(), failures));
    auto empty = load("<helpbook><chapter/></helpbook>");
    RecordingProgress progress;
    EXPECT_TRUE(AreTOCLinksValid(empty->child("helpbook"), dir.path(), progress, failures));
    EXPECT_EQ(progress.maximum, 0);
    EXPECT_TRUE(prompts.alerts().empty());
}

// Files the system refused: told once, in one alert, by reason, below the
// folder that holds them all; a long list is cut and counted.
TEST(StepFailures, RefusedFilesAreToldOnceByReason) {
    QStringList many;
    // Padding to two digits gives p00 to p24, so sorting by text keeps the numeric order: p00 to
    // p19 are listed and the other 5 are only counted.
    for (int i = 0; i < 25; ++i)
        many << QString("/out/Help/p%1.html").arg(i, 2, 10, QChar('0'));
    struct Row {
        const char* what;
        QStringList files;
        QString detail;
    };
    // A single file is shown with its full path. Several are sorted and shown relative to their
    // deepest common folder, so sub/b.html follows a.html although it was reported first. If they
    // share only the root, full paths are kept.
    const Row rows[] = {
        {"one", {"/out/Help/a.txt"}, "No space left on device. This file could not be written:\n/out/Help/a.txt"},
        {"one folder", {"/out/Help/sub/b.html", "/out/Help/a.html"},
         "No space left on device. These 2 files in /out/Help could not be written:\na.html\nsub/b.html"},
        {"no folder in common", {"/b/y", "/a/x"},
         "No space left on device. These 2 files could not be written:\n/a/x\n/b/y"},
        {"many", many,
         "No space left on device. These 25 files in /out/Help could not be written:\n" +
             QStringList(many.mid(0, 20)).replaceInStrings("/out/Help/", "").join('\n') + "\n... and 5 more."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedPrompts prompts;
        StepFailures failures("PubWebWin");
        for (const QString& file : row.files)
            failures.report("CreateTOC", RefusedWrite(file, "No space left on device"));
        // Refused writes are held back until tellUnwritten, unlike a report without an exception,
        // which alerts at once.
        EXPECT_TRUE(prompts.alerts().empty());
        // The step is listed once, even when 25 files failed in it.
        EXPECT_EQ(failures.failed(), QStringList{"CreateTOC"});
        prompts.answer(1);
        failures.tellUnwritten();
        // The second call must stay silent: what has been told is not told again.
        failures.tellUnwritten();
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "One or more help files could not be published.");
        EXPECT_EQ(prompts.alerts()[0].explanation, row.detail);
    }
    // Two reasons: one alert, a part for each, in the order they came.
    ScriptedPrompts prompts;
    StepFailures failures("PubWebWin");
    failures.unwritten("SaveIndex", "/out/Help/x.html", "Permission denied");
    failures.unwritten("CreateTOC", "/out/Help/y.html", "No space left on device");
    prompts.answer(1);
    failures.tellUnwritten();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Permission denied. This file could not be written:\n/out/Help/x.html\n\n"
              "No space left on device. This file could not be written:\n/out/Help/y.html");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(failures.failed(), (QStringList{"SaveIndex", "CreateTOC"}));
}

TEST(StepFailures, ReportsNameTheClassAndStep) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    StepFailures failures("PubWebWin");
    failures.report("SaveIndex");
    // Recording adds no alert, and a step that is already listed is not added twice.
    failures.record("SaveIndex");
    EXPECT_EQ(failures.failed(), QStringList{"SaveIndex"});
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "One or more help files could not be published.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Please report this PubWebWin.SaveIndex error to " + QPGlobals::supportcontact);
}

TEST(LinkCheck, LinksAndEmptySourcesGetTheFullCheck) {
    QTemporaryDir dir;
    const QString source = dir.filePath("Source");
    testfiles::write(source + "/inside/page.html", "in");
    testfiles::write(dir.filePath("outside/secret.html"), "out");
    // QFile::link takes the target first and the name of the link second. The folder "outside"
    // lies next to Source, so this link leads out of the folder being checked.
    QFile::link(dir.filePath("outside"), source + "/escape");
    QFile::link(source + "/inside", source + "/alias");
    // Both files exist, so the refused rows do not fail for want of a file. The last two would
    // even resolve to the page inside the folder, but are refused for the ".." and the doubled
    // slash in the path.
    const std::pair<const char*, bool> cases[] = {
        {"alias/page.html", true},      // a link that stays inside the folder
        {"escape/secret.html", false},  // a link that leads out of it
        {"", false},
        {"inside/../inside/page.html", false},
        {"inside//page.html", false},
    };
    for (const auto& [src, valid] : cases) {
        const std::string xml = std::string("<helpbook><page name=\"P\" source=\"") + src + "\"/></helpbook>";
        auto doc = load(xml.c_str());
        ScriptedPrompts prompts;
        // Only a refused source raises an alert, so only those rows get an answer. Prompts are
        // made anew for each row, which keeps the alert count per source.
        if (!valid)
            prompts.answer(1);
        StepFailures failures("PubWebWin");
        EXPECT_EQ(AreTOCLinksValid(doc->child("helpbook"), source, ProgressSink::none(), failures), valid) << src;
        EXPECT_EQ(prompts.alerts().size(), valid ? 0u : 1u) << src;
    }
}
