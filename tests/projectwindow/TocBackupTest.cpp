/*
 * Checks the backup round trip of a table of contents, first as plain text through
 * TocBackup::upgradeText, then through the window's TOCActions with its dialogs scripted. The
 * window tests queue their answers before an action, run it, then compare the document, the lists
 * and needtosave. Replacing binds a new document, so nodes and rows are looked up again afterwards
 * rather than kept. Refused imports are judged by the serialized document being equal before and
 * after.
 */
#include "ProjectWinFixture.h"

#include "projectwindow/TocBackup.h"

#include <sys/stat.h>

using namespace pwtest;

struct UpgradeCase {
    // Returned by the name generator below, so it has to be unique among the cases and made of
    // letters, digits or underscores.
    const char* label;
    const char* in;
    const char* out;
};

class TocUpgradeTest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(TocUpgradeTest, UpgradesTheTextInOrder) {
    EXPECT_EQ(TocBackup::upgradeText(GetParam().in), QByteArray(GetParam().out));
}

// The second text has no desc anywhere, so its chapter and page both gain one reading undefined;
// the first already has one and only loses its asterisks. An opening helpbook tag without
// attributes gets the name Default, while a self-closing one gets a desc and stays unnamed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TocUpgradeTest,
    ::testing::Values(
        UpgradeCase{"CurrentFileLosesOnlyAsterisks",
                    "<helpbook name=\"A*\"><page name=\"*P\" source=\"p.html\" key=\"k*\" desc=\"d\"/></helpbook>",
                    "<helpbook name=\"A\"><page name=\"P\" source=\"p.html\" key=\"k\" desc=\"d\"/></helpbook>"},
        UpgradeCase{"NoDescGivesEverySelfClosingElementOne",
                    "<helpbook name=\"A\"><chapter name=\"C\"/><page name=\"P\" source=\"p\"/></helpbook>",
                    "<helpbook name=\"A\"><chapter name=\"C\" desc=\"undefined\"/><page name=\"P\" source=\"p\" desc=\"undefined\"/></helpbook>"},
        UpgradeCase{"AnUnnamedHelpbookIsNamedDefault",
                    "<helpbook><page name=\"P\" source=\"p\" desc=\"d\"/></helpbook>",
                    "<helpbook name=\"Default\"><page name=\"P\" source=\"p\" desc=\"d\"/></helpbook>"},
        UpgradeCase{"AnEmptyUnnamedHelpbookGetsDescAndNoName", "<helpbook/>",
                    "<helpbook desc=\"undefined\"/>"}),
    [](const ::testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.label); });

TEST_F(ProjectWinTest, ExportThenReplaceGivesTheSameTableOfContentsBack) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QString backup = path("backups/QPTOC.xml");
    QDir().mkpath(path("backups"));
    const QByteArray original = TocBackup::exportText(helpbook());
    EXPECT_TRUE(original.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpbook name=\"Manual\">"));
    EXPECT_FALSE(original.endsWith("\n"));

    prompts.answer(backup);
    win->TOCActions("Export TOC");
    EXPECT_EQ(testfiles::read(backup), original);
    EXPECT_EQ(QPGlobals::mostrecentdir, path("backups"));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].dialog.title, "Export TOC");
    EXPECT_EQ(prompts.asked()[0].dialog.prompt, "Save TOC as a Quillpath XML backup file.");
    EXPECT_EQ(prompts.asked()[0].dialog.acceptLabel, "Save");
    EXPECT_EQ(prompts.asked()[0].dialog.suggestedName,
              TocBackup::defaultExportName(QDate::currentDate()));
    EXPECT_FALSE(QPGlobals::needtosave);

    // Change the table of contents, then put the backup back.
    page(helpbook(), "Welcome").parent().remove_child(page(helpbook(), "Welcome"));
    // The rows are rebuilt from the changed document, so none is left pointing at the removed
    // page.
    win->PopulateTOCList();
    win->ListTOC->expandRow(tocRow("Getting Started"));
    // The 1 accepts the warning, and the path answers the file dialog that comes after it.
    prompts.answer(1).answer(backup);
    win->TOCActions("Replace TOC");
    EXPECT_EQ(TocBackup::exportText(helpbook()), original);
    EXPECT_EQ(topTexts(win->ListTOC),
              QStringList({"Welcome", "Getting Started", "Reference", "Styles"}));
    // Four rows mean that the chapter expanded before the replace came back collapsed; with its
    // three entries open there would be seven.
    EXPECT_EQ(win->ListTOC->allRows().size(), 4);
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());
    // The document was bound again: the lists hold nodes of the new one.
    EXPECT_EQ(TocList::element(tocRow("Welcome")).document(), win->doc.qpjxmldoc);
    EXPECT_EQ(WorkList::element(win->ListTasks->topLevelItem(0)).document(), win->doc.qpjxmldoc);
}

TEST_F(ProjectWinTest, WithoutAHelpbookExportFailsAndReplaceAddsTheImportedOne) {
    ScriptedPrompts prompts;
    prompts.answer(1);  // the open tells the user to use Replace TOC
    ASSERT_TRUE(open(QStringLiteral("NoToc"), QStringLiteral("NoToc.qpj")));
    EXPECT_EQ(win->ListTOC->topLevelItemCount(), 0);

    prompts.answer(1);
    win->TOCActions("Export TOC");
    // Two prompts in all, the notice at opening and the error, so no save dialog was shown.
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_TRUE(prompts.alerts()[1].message.startsWith("Error in TOCExport method. Error: "));

    const QString backup = path("old.xml");
    // This text needs all three upgrades: the helpbook has no name, the page name has an asterisk
    // and there is no desc. The checks below find Default, P and undefined.
    ASSERT_TRUE(testfiles::write(backup, "<?xml version=\"1.0\"?>\r\n<helpbook>"
                                         "<page name=\"P*\" source=\"01.%20Welcome.html\"/>"
                                         "</helpbook>"));
    prompts.answer(1).answer(backup);
    win->TOCActions("Replace TOC");
    ASSERT_FALSE(win->qpjxmltoc().isNull());
    EXPECT_STREQ(helpbook().attribute("name").value(), "Default");
    EXPECT_STREQ(helpbook().parent().name(), "TOC");
    EXPECT_EQ(topTexts(win->ListTOC), QStringList({"P"}));
    EXPECT_EQ(TocList::element(tocRow("P")).attr("desc"), "undefined");
    EXPECT_TRUE(QPGlobals::needtosave);

    // Without even a TOC element, one is made for it.
    pugi::xml_node root = win->doc.qpjxmldoc->document_element();
    root.remove_child("TOC");
    prompts.answer(1);  // binding again reports the missing TOC
    win->doc.ResetXMLProjectAll(win->doc.serialized());
    prompts.answer(1).answer(backup);
    win->TOCActions("Replace TOC");
    EXPECT_EQ(topTexts(win->ListTOC), QStringList({"P"}));
    // Fetched again because the earlier root belongs to the document that was bound before.
    root = win->doc.qpjxmldoc->document_element();
    EXPECT_EQ(entryNames(root.child("TOC")), QStringList({"Default"}));
}

TEST_F(ProjectWinTest, ReplaceRefusesFilesWithoutATableOfContentsAndChangesNothing) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QByteArray before = win->doc.serialized();
    ASSERT_TRUE(testfiles::write(path("broken.xml"), "<helpbook name=\"x\"><page"));
    // The four attempts share one queue, so the answers stand in call order. The first two each
    // take a warning, a file and an error, the third stops at the warning, and the missing file
    // adds no alert after its own. That makes 2 + 2 + 1 + 1 = 6 headlines, with the errors at 1
    // and 3.
    prompts.answer(1).answer(projectFile).answer(1);
    prompts.answer(1).answer(path("broken.xml")).answer(1);
    prompts.answer(2);  // Cancel at the warning
    prompts.answer(1).answer(path("missing.xml"));
    win->TOCActions("Replace TOC");
    win->TOCActions("Replace TOC");
    win->TOCActions("Replace TOC");
    win->TOCActions("Replace TOC");
    const QStringList h = headlines(prompts);
    ASSERT_EQ(h.size(), 6);
    EXPECT_EQ(h[1], "The main TOC Node from the imported XML file could not be found.");
    EXPECT_TRUE(h[3].startsWith("XML Exception Error in TOCReplace method. Error: "));
    EXPECT_EQ(win->doc.serialized(), before);
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ProjectWinTest, ReplaceRefusesAFifoAtOnce) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QByteArray before = win->doc.serialized();
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so an
    // ordinary read would hang the test.
    const QString fifo = path("pipe.xml");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    prompts.answer(1).answer(fifo).answer(1);
    win->TOCActions("Replace TOC");
    const QStringList h = headlines(prompts);
    ASSERT_EQ(h.size(), 2);
    EXPECT_TRUE(h[1].startsWith("Error in TOCReplace method. Error: ")) << h[1].toStdString();
    EXPECT_EQ(win->doc.serialized(), before);
    EXPECT_FALSE(QPGlobals::needtosave);
}
