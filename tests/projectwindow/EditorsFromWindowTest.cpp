#include "ProjectWinFixture.h"

#include "items/TChapWin.h"
#include "items/TPageWin.h"
#include "items/WorkCatWin.h"
#include "items/WorkDocWin.h"
#include "items/WorkURLWin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace pwtest;

// Each item editor opened by the project window's own command (menu item,
// toolbar item or double-click) and saved: the document, the row and the
// modified flag change together.
namespace {

class EditorsFromWindowTest : public ProjectWinTest {
protected:
    template <typename W>
    ScriptedPrompts::ModalScript drive(std::function<void(W*)> body) {
        return [this, body](QDialog* dialog) {
            auto* editor = qobject_cast<W*>(dialog);
            EXPECT_NE(editor, nullptr) << dialog->metaObject()->className();
            if (editor) {
                EXPECT_EQ(editor->parentWidget(), win);
                body(editor);
            }
            return dialog->result();
        };
    }

    void trigger(const char* name) {
        QAction* item = MenuProj().item(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        win->Event_EnableMenuItems();
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }

    pugi::xml_node workshop() const { return *win->doc.qpjxmlworkshop; }
};

}  // namespace

// Toolbar "Add Topic" offers the Topics menu; its "New Page" item opens the
// page editor, whose save appends the page to the table of contents and
// shows its row.
TEST_F(EditorsFromWindowTest, NewPageFromTheToolbarsMenu) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->ProjToolbar1_Action("TBAddTopic");
    ASSERT_EQ(popupMenus.size(), 1);
    EXPECT_TRUE(popupMenus.first()->actions().contains(MenuProj().item("TopicsPage")));
    prompts.answer(drive<TPageWin>([](TPageWin* w) {
        EXPECT_TRUE(w->brandnew);
        w->TitleField->setText("Glossary");
        w->SourceField->setText("glossary.html");
        w->KeyField->setText("terms");
        w->SaveBtn->click();
    }));
    trigger("TopicsPage");
    EXPECT_EQ(entryNames(helpbook()).last(), "Glossary");
    const pugi::xml_node added = page(helpbook(), "Glossary");
    EXPECT_STREQ(added.attribute("name").value(), "Glossary");
    EXPECT_STREQ(added.attribute("source").value(), "glossary.html");
    QTreeWidgetItem* last = win->ListTOC->topLevelItem(win->ListTOC->topLevelItemCount() - 1);
    EXPECT_EQ(last->text(0), "Glossary");
    EXPECT_EQ(TocList::hiddenText(last), "glossary.html");
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(prompts.alerts().empty());
}

// Toolbar "Edit Topic" on a page row: the edited source reaches the row's
// hidden column and the status line.
TEST_F(EditorsFromWindowTest, EditPageFromTheToolbar) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    tocRow("Styles")->setSelected(true);
    prompts.answer(drive<TPageWin>([](TPageWin* w) {
        EXPECT_FALSE(w->brandnew);
        EXPECT_EQ(w->TitleField->text(), "Styles");
        w->TitleField->setText("Style Sheet");
        w->SourceField->setText("images/style.css");
        w->SaveBtn->click();
    }));
    win->ProjToolbar1_Action("TBEditTopic");
    const pugi::xml_node styles = page(helpbook(), "Style Sheet");
    ASSERT_TRUE(styles);
    EXPECT_STREQ(styles.attribute("source").value(), "images/style.css");
    QTreeWidgetItem* row = tocRow("Style Sheet");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(TocList::hiddenText(row), "images/style.css");
    EXPECT_EQ(win->status(), "Selected Topic \"Style Sheet\" = Source Path: images/style.css");
    EXPECT_TRUE(QPGlobals::needtosave);
}

// A double-click on a chapter row opens the chapter editor; a new title
// shows in its row.
TEST_F(EditorsFromWindowTest, EditChapterByDoubleClick) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    tocRow("Reference")->setSelected(true);
    prompts.answer(drive<TChapWin>([](TChapWin* w) {
        EXPECT_EQ(w->TitleField->text(), "Reference");
        w->TitleField->setText("Reference Guide");
        w->SaveBtn->click();
    }));
    win->ListTOC_DoubleClick();
    EXPECT_TRUE(chapter("Reference Guide"));
    EXPECT_FALSE(chapter("Reference"));
    EXPECT_NE(tocRow("Reference Guide"), nullptr);
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());

    // Cancel changes nothing and leaves the flag as it was.
    win->doc.NeedSaving(false);
    prompts.answer(drive<TChapWin>([](TChapWin* w) {
        w->TitleField->setText("Never");
        w->CancelBtn->click();
    }));
    win->ListTOC_DoubleClick();
    EXPECT_TRUE(chapter("Reference Guide"));
    EXPECT_FALSE(QPGlobals::needtosave);
}

// A double-click on a document opens its editor; its category's rows are
// built anew with the new name.
TEST_F(EditorsFromWindowTest, EditDocumentByDoubleClick) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* notes = topRow(win->ListTasks, "Notes");
    win->ListTasks->expandRow(notes);
    childRow(notes, "Review wording")->setSelected(true);
    prompts.answer(drive<WorkDocWin>([](WorkDocWin* w) {
        EXPECT_EQ(w->TitleField->text(), "Review wording");
        w->TitleField->setText("Review every title");
        w->StatusPMenu->setCurrentIndex(2);
        w->SaveBtn->click();
    }));
    win->ListTasks_DoubleClick();
    const pugi::xml_node item =
        workshop().find_child_by_attribute("Category", "name", "Notes")
            .find_child_by_attribute("DocItem", "name", "Review every title");
    ASSERT_TRUE(item);
    EXPECT_STREQ(item.attribute("status").value(), "2");
    notes = topRow(win->ListTasks, "Notes");
    EXPECT_EQ(childTexts(notes), QStringList({"Review every title", "Project site"}));
    EXPECT_EQ(WorkList::priorityText(childRow(notes, "Review every title")), "Low");
    EXPECT_TRUE(QPGlobals::needtosave);
}

// "Edit Item" of the Workshop menu on a link opens the link editor.
TEST_F(EditorsFromWindowTest, EditLinkFromTheWorkshopMenu) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* notes = topRow(win->ListTasks, "Notes");
    win->ListTasks->expandRow(notes);
    childRow(notes, "Project site")->setSelected(true);
    prompts.answer(drive<WorkURLWin>([](WorkURLWin* w) {
        EXPECT_EQ(w->URLField->text(), "https://example.org/?a=1&b=2");
        w->URLField->setText("https://example.org/docs");
        w->ParentPMenu->setCurrentIndex(1);  // To Do Items
        w->SaveBtn->click();
    }));
    trigger("WorkEdit");
    const pugi::xml_node todo = workshop().find_child_by_attribute("Category", "name", "To Do Items");
    const pugi::xml_node link = todo.child("URLItem");
    ASSERT_TRUE(link);
    EXPECT_STREQ(link.child("Url").attribute("link").value(), "https://example.org/docs");
    EXPECT_EQ(childTexts(topRow(win->ListTasks, "Notes")), QStringList({"Review wording"}));
    EXPECT_TRUE(QPGlobals::needtosave);
}

// "New Category" adds the category and its row.
TEST_F(EditorsFromWindowTest, NewCategoryFromTheWorkshopMenu) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    prompts.answer(drive<WorkCatWin>([](WorkCatWin* w) {
        w->TitleField->setText("Releases");
        w->SaveBtn->click();
    }));
    trigger("WorkNewCat");
    EXPECT_EQ(entryNames(workshop()), QStringList({"Notes", "To Do Items", "Releases"}));
    EXPECT_EQ(topTexts(win->ListTasks), QStringList({"Notes", "To Do Items", "Releases"}));
    EXPECT_EQ(WorkList::element(topRow(win->ListTasks, "Releases")).node(),
              workshop().find_child_by_attribute("Category", "name", "Releases"));
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.alerts().empty());
}
