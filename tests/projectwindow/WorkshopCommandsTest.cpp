/*
 * Drives the workshop tree of a project window through its event handlers and checks the visible
 * rows, the XML behind them and the unsaved flag together. The fixture swaps the shared link
 * opener for a recorder, so opened links end up in a list instead of a browser. A test opens the
 * project, expands a category, selects a row and then calls the handler, which takes no row
 * argument and works from the selection. ScriptedPrompts stands in for the dialogs, and its
 * answers have to be queued before the call that asks for them.
 */
#include "ProjectWinFixture.h"

#include "core/ExternalUrl.h"
#include "items/WorkCatWin.h"
#include "items/WorkDocWin.h"

#include <QKeyEvent>
#include <QUrl>

using namespace pwtest;

// The workshop list's events through the project window: status line,
// double-click, drag reordering and the Delete key.
namespace {

class WorkshopCommandsTest : public ProjectWinTest {
protected:
    void SetUp() override {
        ProjectWinTest::SetUp();
        // The opener is shared beyond this fixture, so the earlier function is kept and put back
        // in TearDown. Without that, later code would call a lambda whose captured fixture is
        // gone.
        savedOpener = ExternalUrl::opener();
        ExternalUrl::opener() = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
    }
    void TearDown() override {
        ExternalUrl::opener() = savedOpener;
        ProjectWinTest::TearDown();
    }

    QTreeWidgetItem* category(const QString& name) const { return topRow(win->ListTasks, name); }
    QTreeWidgetItem* select(QTreeWidgetItem* row) {
        // Clearing first leaves exactly one row selected, whatever an earlier step had picked.
        win->ListTasks->clearSelection();
        row->setSelected(true);
        return row;
    }
    // The node is a handle into the window's live document, so names read after a drag or a delete
    // show what the handler wrote.
    pugi::xml_node workshop() const { return *win->doc.qpjxmlworkshop; }
    QStringList categoryNames() const { return entryNames(workshop()); }

    std::function<bool(const QUrl&)> savedOpener;
    QStringList opened;
};

}  // namespace

TEST_F(WorkshopCommandsTest, StatusLineSummarisesTheSelectedRow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* notes = category("Notes");
    win->ListTasks->expandRow(notes);
    select(childRow(notes, "Review wording"));
    EXPECT_EQ(win->status(),
              "Selected Item \"Review wording\" = Priority: High, Modified: 2026-11-02");
    select(childRow(notes, "Project site"));
    EXPECT_EQ(win->status(), "Selected URL = https://example.org/?a=1&b=2");
    select(notes);
    // A category has no priority or link to report, and its line is a single space, not an empty
    // text.
    EXPECT_EQ(win->status(), " ");
    EXPECT_TRUE(prompts.alerts().empty());
}

// A double-click opens the category or document editor, or the link when
// its scheme is allowed; a file: link is refused.
TEST_F(WorkshopCommandsTest, DoubleClickOpensEditorsAndAllowedLinks) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QStringList editors;
    auto record = [&](QDialog* d) {
        // The class name tells which editor came up and the title how it was set up. Rejected
        // closes it like Cancel, which the unsaved check at the end relies on.
        editors << QString::fromLatin1(d->metaObject()->className()) + ":" + d->windowTitle();
        return int(QDialog::Rejected);
    };
    QTreeWidgetItem* notes = category("Notes");
    win->ListTasks->expandRow(notes);
    // Two answers for two double-clicks, used in order: the document editor first, then the
    // category editor.
    prompts.answer(record).answer(record);
    select(childRow(notes, "Review wording"));
    win->ListTasks_DoubleClick();
    select(notes);
    win->ListTasks_DoubleClick();
    EXPECT_EQ(editors, QStringList({"WorkDocWin:Edit Document", "WorkCatWin:Edit Category"}));

    QTreeWidgetItem* site = childRow(notes, "Project site");
    select(site);
    win->ListTasks_DoubleClick();
    EXPECT_EQ(opened, QStringList({"https://example.org/?a=1&b=2"}));

    // Changes the link in the element behind the row, so the same selected row now leads to a
    // refused scheme.
    WorkList::element(site)->child("Url").attribute("link").set_value("file:///etc/passwd");
    prompts.answer(1);
    win->ListTasks_DoubleClick();
    // Still one after two double-clicks on the link row: the refused link never reached the opener
    // and used up the queued answer for its message.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(editors.size(), 2);
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(WorkshopCommandsTest, DragReorderMovesCategoriesAndItems) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // "To Do Items" onto the place of "Notes": before it.
    select(category("To Do Items"));
    // The position counts the rows that remain once the dragged one is taken out, and -1 as the
    // parent row means the top level.
    win->ListTasks_DragReorderRows(0, -1);
    EXPECT_EQ(categoryNames(), QStringList({"To Do Items", "Notes"}));
    EXPECT_EQ(topTexts(win->ListTasks), QStringList({"To Do Items", "Notes"}));
    // A drag leaves nothing selected, so each later drag has to select its row again.
    EXPECT_TRUE(win->ListTasks->selectedItems().isEmpty());
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());

    // "Project site" out of Notes into the expanded "To Do Items". Rows
    // without it: To Do Items, Notes, Review wording.
    QTreeWidgetItem* todo = category("To Do Items");
    QTreeWidgetItem* notes = category("Notes");
    win->ListTasks->expandRow(todo);
    win->ListTasks->expandRow(notes);
    select(childRow(notes, "Project site"));
    EXPECT_EQ(texts(win->ListTasks->rowsWithout(childRow(notes, "Project site"))),
              QStringList({"To Do Items", "Notes", "Review wording"}));
    // Position 1 under parent row 0 is the slot right below the To Do Items row, so the item
    // becomes that category's first child.
    win->ListTasks_DragReorderRows(1, 0);
    const pugi::xml_node todoElement = workshop().find_child_by_attribute("Category", "name", "To Do Items");
    EXPECT_EQ(entryNames(todoElement), QStringList({"Project site"}));
    EXPECT_EQ(childTexts(category("To Do Items")), QStringList({"Project site"}));
    EXPECT_EQ(childTexts(category("Notes")), QStringList({"Review wording"}));

    // An item dropped outside every category changes nothing.
    const QString before = win->doc.serialized();
    select(childRow(category("Notes"), "Review wording"));
    // The slot above the first category belongs to no category. A category may land there, as the
    // first drag did, but an item has nowhere to go.
    win->ListTasks_DragReorderRows(0, -1);
    // Comparing the whole serialized project also catches a change made outside the two
    // categories.
    EXPECT_EQ(win->doc.serialized(), before);
    EXPECT_EQ(childTexts(category("Notes")), QStringList({"Review wording"}));
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(WorkshopCommandsTest, DeleteKeyRemovesTheCategoryWithItsItems) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* notes = category("Notes");
    win->ListTasks->expandRow(notes);
    select(notes);
    // The event goes straight to the list, so the test does not depend on keyboard focus, and the
    // same event serves for both key presses.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // Answer 2 declines: the rows stay and the project does not count as changed.
    prompts.answer(2);
    QApplication::sendEvent(win->ListTasks, &backspace);
    EXPECT_EQ(categoryNames(), QStringList({"Notes", "To Do Items"}));
    EXPECT_FALSE(QPGlobals::needtosave);
    // Answer 1 confirms, and only now is the unsaved flag raised.
    prompts.answer(1);
    QApplication::sendEvent(win->ListTasks, &backspace);
    EXPECT_EQ(categoryNames(), QStringList({"To Do Items"}));
    EXPECT_EQ(topTexts(win->ListTasks), QStringList({"To Do Items"}));
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_EQ(headlines(prompts), QStringList({"Are you sure you want to delete this item?",
                                               "Are you sure you want to delete this item?"}));
}

// Where a drop lands: (new position, parent row) in the rows without the
// dragged one, for the places a user drops on.
TEST_F(WorkshopCommandsTest, DropPlacesOfCategoriesAndItems) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* notes = category("Notes");
    QTreeWidgetItem* todo = category("To Do Items");
    win->ListTasks->expandRow(notes);
    QTreeWidgetItem* review = childRow(notes, "Review wording");
    QTreeWidgetItem* site = childRow(notes, "Project site");
    using P = WorkList::DropAt;
    using Place = QPair<int, int>;
    // Rows without To Do Items: Notes, Review wording, Project site.
    EXPECT_EQ(win->ListTasks->dropPlace(todo, notes, P::Above), Place(0, -1));
    // Project site is row 2 of the three remaining rows. The position alone is passed on, with no
    // parent, since a category stays at the top level.
    EXPECT_EQ(win->ListTasks->dropPlace(todo, site, P::Onto), Place(2, -1));
    // The end is one past the last remaining row, here 3.
    EXPECT_EQ(win->ListTasks->dropPlace(todo, nullptr, P::End), Place(3, -1));
    // Rows without Review wording: Notes, Project site, To Do Items.
    EXPECT_EQ(win->ListTasks->dropPlace(review, site, P::Below), Place(2, 0));
    // To Do Items is row 2 once Review wording is out, and the item goes right below it: position
    // 3, parent 2.
    EXPECT_EQ(win->ListTasks->dropPlace(review, todo, P::Onto), Place(3, 2));
    // The same position as in the line above but with no parent row, so only the second number
    // tells the two drops apart.
    EXPECT_EQ(win->ListTasks->dropPlace(review, nullptr, P::End), Place(3, -1));

    // A category dropped onto an item goes before the item's category.
    select(todo);
    // This place is (2, -1), among the item rows of Notes. The reorder has to trace it back to
    // Notes and insert before that category.
    const Place onSite = win->ListTasks->dropPlace(todo, site, P::Onto);
    win->ListTasks_DragReorderRows(onSite.first, onSite.second);
    EXPECT_EQ(categoryNames(), QStringList({"To Do Items", "Notes"}));
    // An item dropped onto a collapsed category goes last into it.
    notes = category("Notes");
    win->ListTasks->expandRow(notes);
    // Looked up again after the drag, so nothing here relies on the earlier row pointers still
    // being valid.
    review = childRow(notes, "Review wording");
    select(review);
    // The remaining rows are To Do Items (0), Notes (1) and Project site (2), so the parent row is
    // 0.
    const Place onTodo = win->ListTasks->dropPlace(review, category("To Do Items"), P::Onto);
    win->ListTasks_DragReorderRows(onTodo.first, onTodo.second);
    EXPECT_EQ(entryNames(workshop().find_child_by_attribute("Category", "name", "To Do Items")),
              QStringList({"Review wording"}));
    EXPECT_EQ(childTexts(category("Notes")), QStringList({"Project site"}));
    EXPECT_TRUE(prompts.alerts().empty());
}
