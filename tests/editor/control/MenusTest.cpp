/*
 * Runs the edit commands through the real menubar and the contextual menu and checks the text,
 * selection, clipboard and undo steps they leave. The fixture puts the field in a shown, active
 * window, because the commands are meant for the focused field. A selection change makes the field
 * refresh the menus itself, whereas a clipboard change here needs an explicit refresh. The tests
 * share the system clipboard, which is why each one starts by clearing it. The contextual menu
 * reuses the menubar's actions, and a hook runs it without a popup.
 */
#include "FieldTestSupport.h"

#include "app/MenuBars.h"
#include "app/MenuGlobals.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

struct MenuHost : RecordingHost {
    QStringList items;  // added to the contextual menu
    bool ownMenu = false;
    int enableCalls = 0;
    // Returning true means that the host's items are the whole menu; false lets the field append
    // its edit items after them.
    bool ConstructContextualMenu(QMenu* base, int, int) override {
        for (const QString& item : items)
            base->addAction(item);
        return ownMenu;
    }
    void EnableMenuItems() override { ++enableCalls; }
};

// Lists the menu in order: a separator as "-", the menubar's items by object name, and items
// without one, such as those the host adds, by their text.
QStringList names(QMenu& menu) {
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName().isEmpty() ? a->text() : a->objectName());
    return out;
}

}  // namespace

// The field in a window that shows the code menubar, active and focused.
class MenusTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        field->setHost(&menuHost);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(field.get());
        MenuCode().installOn(window);
        window->show();
        // The window must be shown and active before the field can really hold the focus, and the
        // event loop has to run for those changes to arrive.
        QApplication::setActiveWindow(window);
        field->setFocus();
        QCoreApplication::processEvents();
        QApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The layout made the field a child of the window, yet the fixture still owns it. Deleting
        // the window first would delete the field as well, and the fixture would then delete it
        // again. This also ends the field while menuHost, its host, still exists.
        field.reset();
        delete window;
        FieldTest::TearDown();
    }
    bool enabled(const char* name) { return MenuCode().item(QLatin1String(name))->isEnabled(); }
    void trigger(const char* name) {
        ticks += 100;  // each command its own undo group
        MenuCode().item(QLatin1String(name))->trigger();
    }

    MenuHost menuHost;
    QWidget* window = nullptr;
};

TEST_F(MenusTest, EnablingFollowsTheSelectionAndTheClipboardAtOnce) {
    // Stops here if the window got no focus, since the checks below would then not concern this
    // field.
    ASSERT_EQ(QApplication::focusWidget(), field.get());
    field->setText(QStringLiteral("hello world"));
    field->changeSelection(3, 0);
    EXPECT_FALSE(enabled("EditCopy"));
    EXPECT_FALSE(enabled("EditCut"));
    EXPECT_FALSE(enabled("EditClear"));
    EXPECT_FALSE(enabled("EditPaste"));

    field->changeSelection(3, 1);  // no refresh by hand: the field asks for it
    EXPECT_TRUE(enabled("EditCopy"));
    EXPECT_TRUE(enabled("EditCut"));
    EXPECT_TRUE(enabled("EditClear"));
    EXPECT_FALSE(enabled("EditPaste"));
    // The refresh asks the host as well. The number of calls is left open, because one selection
    // change may cause several.
    EXPECT_GT(menuHost.enableCalls, 0);

    QApplication::clipboard()->setText(QStringLiteral("x"));
    MenuGlobals::RefreshMenus();  // what the application does on clipboard changes
    EXPECT_TRUE(enabled("EditPaste"));
    field->changeSelection(0, 0);
    EXPECT_FALSE(enabled("EditCopy"));
    EXPECT_TRUE(enabled("EditPaste"));
}

TEST_F(MenusTest, CutCopyPasteAndClearEachUndoInOneStep) {
    const QString text = QStringLiteral("alpha beta gamma");
    field->setText(text);
    // Offset 6 with length 5 is "beta " with its trailing space. Cutting it leaves the caret at 6,
    // so pasting at once restores the original text, and two undos then step back over the paste
    // and the cut.
    field->changeSelection(6, 5);
    trigger("EditCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta "));
    EXPECT_EQ(field->Text(), text);

    trigger("EditCut");
    EXPECT_EQ(field->Text(), QStringLiteral("alpha gamma"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta "));
    trigger("EditPaste");  // right after: back where it was
    EXPECT_EQ(field->Text(), text);
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("alpha gamma"));
    field->Undo();
    EXPECT_EQ(field->Text(), text);

    // Clear must not touch the clipboard, so a marker is placed there first and has to survive the
    // deletion of "alpha ".
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    field->changeSelection(0, 6);
    trigger("EditClear");
    EXPECT_EQ(field->Text(), QStringLiteral("beta gamma"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    field->Undo();
    EXPECT_EQ(field->Text(), text);

    trigger("EditSelectAll");
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelLength(), text.size());
}

TEST_F(MenusTest, PasteWithoutTextOnTheClipboardChangesNothing) {
    field->setText(QStringLiteral("abc"));
    field->changeSelection(1, 1);
    QApplication::clipboard()->clear();
    // Calls the command directly, so the field itself must refuse it whether or not the menu item
    // is enabled. The selected "b" stays and no empty undo step appears.
    field->menuAction(QStringLiteral("EditPaste"));
    EXPECT_EQ(field->Text(), QStringLiteral("abc"));
    EXPECT_FALSE(field->CanUndo());
}

TEST_F(MenusTest, ContextualMenuHasTheEditItemsAfterTheHostsOwn) {
    struct Case {
        QStringList hostItems;
        bool hostOwns;
        QStringList expected;
    };
    const QStringList edit = {"EditCut", "EditCopy", "EditPaste", "EditClear", "-", "EditSelectAll"};
    // The separator appears only when the host added items and did not claim the menu: the first
    // case has none at the front, the third gets neither separator nor edit items.
    const std::vector<Case> cases = {
        {{}, false, edit},
        {{"Look Up"}, false, QStringList{"Look Up", "-"} + edit},
        {{"Mine", "Also"}, true, {"Mine", "Also"}},
    };
    for (const Case& c : cases) {
        menuHost.items = c.hostItems;
        menuHost.ownMenu = c.hostOwns;
        QMenu menu;
        EXPECT_TRUE(field->ConstructContextualMenu(&menu, 5, 5));
        EXPECT_EQ(names(menu), c.expected) << c.hostItems.join(',').toStdString();
        // The very items of the menubar.
        if (!c.hostOwns) {
            EXPECT_TRUE(menu.actions().contains(MenuCode().item(QStringLiteral("EditCut"))));
        }
    }
}

TEST_F(MenusTest, CutFromTheContextualMenuActsAsTheMenubarsCut) {
    field->setText(QStringLiteral("one two"));
    field->changeSelection(0, 4);
    QStringList shown;
    bool cutEnabled = false;
    // Takes the place of showing the popup and picks Cut, as a user would. It runs inside
    // sendEvent, so the locals it captures are filled when that call returns.
    EditFieldHooks::RunMenu = [&](QMenu& menu, const QPoint&) {
        shown = names(menu);
        for (QAction* a : menu.actions())
            if (a->objectName() == QLatin1String("EditCut")) {
                cutEnabled = a->isEnabled();
                a->trigger();
            }
    };
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 5), field->mapToGlobal(QPoint(30, 5)));
    QApplication::sendEvent(field.get(), &event);
    // Five commands and one separator, as this host adds nothing of its own.
    EXPECT_EQ(shown.size(), 6);
    EXPECT_TRUE(cutEnabled);
    EXPECT_EQ(field->Text(), QStringLiteral("two"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one "));
}
