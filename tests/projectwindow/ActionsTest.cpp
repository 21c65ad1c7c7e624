/*
 * Checks what the project window does with its rows: previewing and editing files, clicking and
 * renaming table-of-contents entries, and describing or deleting workshop items. Files are opened
 * through hooks, which the tests replace with lambdas that record the paths for comparison. The
 * window's tocfocus flag decides whether a page action reads the table of contents or the source
 * list. ScriptedPrompts has its answers queued before the action that asks, and keeps the alerts
 * in order. Each test opens the project first, because the rows it looks up come from there.
 */
#include "ProjectWinFixture.h"

using namespace pwtest;

namespace {
// What each hook was handed during one test, in call order. Entries of system and code are full
// paths; those of media are the kind and the bare file name, such as "image:logo.png".
struct Opened {
    QStringList system, code, media;
};
}  // namespace

class PageActionsTest : public ProjectWinTest {
protected:
    void SetUp() override {
        ProjectWinTest::SetUp();
        AppHooks::OpenWithSystem = [this](const QString& f) { opened.system << f; };
        ProjectWinHooks::OpenCodeWindow = [this](const QString& f, const XmlRef&, const QString&) {
            opened.code << f;
        };
        ProjectWinHooks::OpenMediaWindow = [this](const QString& f, const QString& kind) {
            opened.media << kind + ":" + QFileInfo(f).fileName();
        };
    }
    void TearDown() override {
        ProjectWinHooks::OpenMediaWindow = nullptr;
        // Both dictionaries are global, so entries left here would show up in the submenus and
        // lookups of later tests.
        XMLGlobals::editordict.clear();
        XMLGlobals::previewdict.clear();
        ProjectWinTest::TearDown();
    }
    Opened opened;
};

TEST_F(PageActionsTest, TheFocusedTableOfContentsPageWinsOverTheSelectedSourceFile) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->ListTOC->expandRow(tocRow("Getting Started"));
    childRow(tocRow("Getting Started"), "Install & Setup")->setSelected(true);
    topRow(win->ListFiles, "style.css")->setSelected(true);
    // Both lists hold a selection at this point, so the flag alone decides which one the two
    // actions use.
    win->tocfocus = true;
    win->PreviewActions("Apple Help Viewer");
    win->EditPageActions("Quillpath Code Editor");
    // "%20" and "%26" lead to the space and the ampersand.
    const QString page = win->pjdir() + "/Getting Started/Install & Setup.html";
    EXPECT_EQ(opened.system, QStringList({page}));
    EXPECT_EQ(opened.code, QStringList({page}));

    // The selections are untouched; flipping the flag is enough to lead the same action to
    // style.css.
    win->tocfocus = false;
    win->EditPageActions("Quillpath Code Editor");
    EXPECT_EQ(opened.code.last(), win->pjdir() + "/style.css");
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(PageActionsTest, ChaptersMissingFilesAndEmptySelectionsAreRefused) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Four refusals follow, each raising one alert that takes one answer.
    prompts.answer(1).answer(1).answer(1).answer(1);
    win->EditPageActions("Quillpath Code Editor");  // nothing selected
    win->tocfocus = true;
    tocRow("Reference")->setSelected(true);
    win->PreviewActions("Apple Help Viewer");  // a chapter row
    win->ListTOC->clearSelection();
    win->ListTOC->expandRow(tocRow("Getting Started"));
    childRow(tocRow("Getting Started"), "Next Steps")->setSelected(true);
    // The file is removed after the project was opened and the row selected, so the refusal shows
    // that existence is tested when the action runs.
    QFile::remove(win->pjdir() + "/Getting Started/Next.html");
    win->EditPageActions("Quillpath Code Editor");  // the page's file is gone
    win->ListTOC->clearSelection();
    win->PreviewActions("MS HTML Help Viewer");  // only the selection test
    // In call order: nothing selected, a chapter, a deleted file, nothing selected. A chapter and
    // a missing file share the same headline.
    EXPECT_EQ(headlines(prompts),
              QStringList({"Please select an item.", "The selected file cannot be opened.",
                           "The selected file cannot be opened.", "Please select an item."}));
    EXPECT_TRUE(opened.system.isEmpty());
    EXPECT_TRUE(opened.code.isEmpty());
}

// A folder of the source list is neither previewed nor edited, and the
// alert says so.
TEST_F(PageActionsTest, AFolderIsRefusedAsAFolder) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->tocfocus = false;
    topRow(win->ListFiles, "images")->setSelected(true);
    prompts.answer(1).answer(1).answer(1);
    win->PreviewActions("Tessera 4 Viewer");
    win->PreviewActions("Apple Help Viewer");
    win->EditPageActions("Quillpath Code Editor");
    // Three equal headlines, one per action: both viewers and the editor give the folder the same
    // refusal.
    EXPECT_EQ(headlines(prompts), QStringList(3, "\"images\" is a folder."));
    EXPECT_TRUE(opened.system.isEmpty());
    EXPECT_TRUE(opened.code.isEmpty());
    EXPECT_TRUE(opened.media.isEmpty());
}

TEST_F(PageActionsTest, ListedApplicationsAreLookedUpAndPicturesGoToTheMediaWindow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Neither path exists. For the picture below that raises no alert, while for style.css it
    // does, so a picture goes to the media window whatever application was chosen.
    XMLGlobals::editordict.insert("Gone Editor", path("no/such/app"));
    XMLGlobals::previewdict.insert("Browser", path("no/such/browser"));
    win->ListFiles->expandRow(topRow(win->ListFiles, "images"));
    childRow(topRow(win->ListFiles, "images"), "logo.png")->setSelected(true);
    win->EditPageActions("Gone Editor");
    win->PreviewActions("Browser");
    EXPECT_EQ(opened.media, QStringList({"image:logo.png", "image:logo.png"}));
    EXPECT_TRUE(prompts.alerts().empty());

    win->ListFiles->clearSelection();
    topRow(win->ListFiles, "style.css")->setSelected(true);
    prompts.answer(1).answer(1).answer(1);
    win->EditPageActions("Gone Editor");
    win->PreviewActions("Browser");
    // This key is in no dictionary, which gives a different alert from a listed application whose
    // path is missing.
    win->EditPageActions("Unlisted");
    EXPECT_EQ(headlines(prompts),
              QStringList({"The selected HTML editor could not be found.",
                           "The selected help viewer could not be found.",
                           "Edit Page Menu Item (Key: Unlisted) not in editor dictionary."}));
}

TEST_F(PageActionsTest, TheEditPageSubmenuListsTheEditorsBetweenTheFixedEntries) {
    ScriptedPrompts prompts;
    XMLGlobals::editordict.insert("Kate", "/usr/share/applications/org.kde.kate.desktop");
    ASSERT_TRUE(open());
    QStringList texts;
    for (QAction* a : MenuGlobals::entries(MenuProj().menu("SourceEdit")))
        texts << (a->isSeparator() ? QString("-") : a->text());
    // The dictionary's entries stand after the built-in editor and before the separator.
    EXPECT_EQ(texts, QStringList({"Quillpath Code Editor", "Kate", "-", "Modify Editor List"}));
    texts.clear();
    for (QAction* a : MenuGlobals::entries(MenuProj().menu("FilePreview")))
        texts << (a->isSeparator() ? QString("-") : a->text());
    // No viewer was added in this test, so only the fixed entries appear.
    EXPECT_EQ(texts, QStringList({"Apple Help Viewer", "Tessera 4 Viewer", "-", "Modify Viewer List"}));
}

// --- Clicks, renaming, double-clicks -------------------------------------------

TEST_F(ProjectWinTest, ClicksWriteTheStatusLineAndPopUpTheRightMenus) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* welcome = tocRow("Welcome");
    // The second argument is the column and the third asks for a context menu. Of the columns
    // tried with true, column 2 has no menu, column 1 brings up SourceColumnMenu and column 0
    // brings up ConMenuTOC.
    win->ListTOC_CellClick(welcome, 1, false, QPoint());
    // The status line shows the reference as the project stores it, with "%20" left encoded,
    // whereas opening a page decodes it.
    EXPECT_EQ(win->status(), "Selected Topic Source File = 01.%20Welcome.html");
    EXPECT_TRUE(welcome->isSelected());
    win->ListTOC_CellClick(welcome, 2, true, QPoint());
    EXPECT_EQ(win->status(), "Selected Topic Keyword Tags = welcome, start");
    EXPECT_TRUE(popups.isEmpty());
    win->ListTOC_CellClick(welcome, 3, false, QPoint());
    EXPECT_EQ(win->status(), "Selected Topic Description Tag = First steps");
    win->ListTOC_CellClick(welcome, 1, true, QPoint());
    EXPECT_EQ(popups, QStringList({"SourceColumnMenu"}));
    win->ListTOC_CellClick(tocRow("Reference"), 0, true, QPoint());
    EXPECT_EQ(popupMenus.last(), win->ConMenuTOC);
    // An empty status is a single space, not an empty string.
    EXPECT_EQ(win->status(), " ");
    // A chapter is not selected before its menu.
    EXPECT_TRUE(welcome->isSelected());
    // The window remembers the clicked column even when the click leaves the selection alone.
    EXPECT_EQ(win->seltoccolumn, 0);

    win->ListTOC->clearSelection();
    EXPECT_EQ(win->status(), " ");
}

TEST_F(ProjectWinTest, RenamingInPlaceWritesTheNameOrRestoresIt) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* row = tocRow("Styles");
    row->setSelected(true);
    const QString incomplete = "One or more fields are incomplete.";
    const QString star = "One or more fields contain an illegal asterick * character.";
    struct Step {
        QString typed;
        QString name;     // the element's name afterwards
        bool modified;
        QString refused;  // the alert's headline; empty: written
    };
    // The item editors' title check: blanks of any kind name nothing.
    const Step steps[] = {{"Styles", "Styles", false, {}},
                          {"styles", "styles", true, {}},
                          {"", "styles", false, incomplete},
                          {" ", "styles", false, incomplete},
                          {"   ", "styles", false, incomplete},
                          {"\t", "styles", false, incomplete},
                          {" \u00a0\u3000", "styles", false, incomplete},
                          {"a*b", "styles", false, star},
                          {" Two words ", " Two words ", true, {}}};
    // The steps build on each other, since they all rename the same row. The second writes
    // "styles", so each refusal after it must fall back to "styles" and not to "Styles". A change
    // of case alone counts as a modification, and the last step shows that outer blanks are kept.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed.toStdString());
        // Cleared for each step, or a name written earlier would make a refused one look like a
        // modification.
        QPGlobals::needtosave = false;
        const size_t alertsBefore = prompts.alerts().size();
        win->TOCActions("Rename Item");
        // Starting the rename stores the current text in a global, before anything is typed.
        EXPECT_EQ(QPGlobals::origtoctext, row->text(0));
        const QString before = row->text(0);
        if (!s.refused.isEmpty())
            prompts.answer(1);
        // Setting the text stands in for typing. The name check runs within this call, as the
        // element, the flag and the alert are examined straight afterwards.
        row->setText(0, s.typed);  // the edit ends
        EXPECT_EQ(TocList::element(row).attr("name"), s.name);
        EXPECT_EQ(QPGlobals::needtosave, s.modified);
        // A refused name is put back as it was.
        EXPECT_EQ(row->text(0), s.refused.isEmpty() ? s.typed : before);
        // Exactly one alert per refusal: putting the old name back changes the row's text again,
        // and that must not raise a second one. Stopping here also keeps back() off an empty list.
        ASSERT_EQ(prompts.alerts().size(), alertsBefore + (s.refused.isEmpty() ? 0 : 1));
        if (!s.refused.isEmpty()) {
            EXPECT_EQ(prompts.alerts().back().message, s.refused);
            if (s.refused == incomplete) {
                EXPECT_EQ(prompts.alerts().back().explanation,
                          "Please complete all required fields with appropriate data. Empty: Page Title.");
            }
        }
        // Closes the editor that the rename opened, so that the next step starts with a plain row.
        win->ListTOC->closePersistentEditor(row, 0);
    }
}

TEST_F(ProjectWinTest, ADoubleClickOpensTheSourceOnlyFromTheSourceColumn) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QStringList code;
    ProjectWinHooks::OpenCodeWindow = [&](const QString& f, const XmlRef&, const QString&) {
        code << QFileInfo(f).fileName();
    };
    win->tocfocus = true;
    win->ListTOC_CellClick(tocRow("Welcome"), 1, false, QPoint());
    // Takes no arguments, so the row and column come from the click before it. That is why each
    // double-click here follows a ListTOC_CellClick.
    win->ListTOC_DoubleClick();
    EXPECT_EQ(code, QStringList({"01. Welcome.html"}));

    // On the name column the page editor opens.
    win->ListTOC_CellClick(tocRow("Welcome"), 0, false, QPoint());
    QString title;
    // The script runs while the dialog is open, notes its title and rejects it, so nothing in the
    // project is edited.
    prompts.answer([&](QDialog* d) {
        title = d->windowTitle();
        return int(QDialog::Rejected);
    });
    win->ListTOC_DoubleClick();
    // A title proves that a dialog came up, and the unchanged count below proves that the code
    // window was not asked for again.
    EXPECT_FALSE(title.isEmpty());
    EXPECT_EQ(code.size(), 1);
}

TEST_F(ProjectWinTest, WorkshopSelectionsDescribeTheItemOnTheStatusLine) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* notes = topRow(win->ListTasks, "Notes");
    win->ListTasks->expandRow(notes);
    // The two children of Notes are of different kinds: the first is described by priority and
    // modification date, the second by its URL.
    notes->child(0)->setSelected(true);
    EXPECT_EQ(win->status(),
              "Selected Item \"Review wording\" = Priority: High, Modified: 2026-11-02");
    // Cleared first, so that the next status line comes from a single selected row.
    win->ListTasks->clearSelection();
    notes->child(1)->setSelected(true);
    EXPECT_EQ(win->status(), "Selected URL = https://example.org/?a=1&b=2");
    win->ListTasks->clearSelection();
    EXPECT_EQ(win->status(), " ");
}

TEST_F(ProjectWinTest, DeletingAWorkshopCategoryRemovesItsRowsAndItsElement) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* notes = topRow(win->ListTasks, "Notes");
    win->ListTasks->expandRow(notes);
    notes->setSelected(true);
    // Accepts the question asked before the deletion.
    prompts.answer(1);
    win->WorkshopActions("Delete Item");
    // The row and the element have to go together; a change to only one would leave the list and
    // the saved project disagreeing.
    EXPECT_EQ(topTexts(win->ListTasks), QStringList({"To Do Items"}));
    EXPECT_EQ(entryNames(*win->qpjxmlworkshop()), QStringList({"To Do Items"}));
    EXPECT_TRUE(QPGlobals::needtosave);
}
