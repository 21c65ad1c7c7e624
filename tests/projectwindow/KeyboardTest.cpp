/*
 * Drives the project window with synthetic key and mouse events and checks where the focus, the
 * current row and the open menus end up. The helpers hand events straight to a widget, so a test
 * activates the window first wherever it depends on real focus. Scripted answers are queued before
 * the action that asks, and the recorded alerts are read afterwards. Rows are found by their text
 * in the copied fixture project, so renaming an entry there breaks the lookups here.
 */
#include "ProjectWinFixture.h"

#include "app/MenuGlobals.h"
#include "viewer/TesseraGlobals.h"

#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyleOption>
#include <QTest>
#include <functional>

// What QTest does to deliver a key press to the shortcut map.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

using namespace pwtest;

namespace {

// setActiveWindow makes Qt count the window as active without waiting for a window system to grant
// it. The event pass then delivers queued show and focus events before the caller looks at the
// focus.
void activate(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    QCoreApplication::processEvents();
}

// Both events go directly to target and are handled before sendEvent returns, so target need not
// have the focus. The shortcut map is bypassed on this way, which is why the Alt+F test does not
// use this helper.
void key(QWidget* target, int code, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, code, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, mods);
    QApplication::sendEvent(target, &release);
}

// Sends the press alone, without a release, so what a caller sees afterwards is what the list does
// on the press.
void click(QTreeWidget* list, QTreeWidgetItem* row, int column, Qt::MouseButton button,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The section position moves the point into the wanted column: with the first column at
    // position 0, a click there lands 4 pixels right of and below the row's top left corner.
    const QPoint at = list->visualItemRect(row).topLeft() +
                      QPoint(list->header()->sectionPosition(column) + 4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at),
                      QPointF(list->viewport()->mapToGlobal(at)), button, button, mods);
    // An item view takes its mouse events through the viewport, and the point above is in viewport
    // coordinates.
    QApplication::sendEvent(list->viewport(), &press);
}

// The editor a rename in place opened on the list's row showing text.
QLineEdit* inPlaceEditor(QTreeWidget* list, const QString& text) {
    // Item views parent their editors to the viewport. The match is on the text, so look the
    // editor up before changing what it holds.
    for (QLineEdit* e : list->viewport()->findChildren<QLineEdit*>())
        if (e->text() == text)
            return e;
    return nullptr;
}

}  // namespace

// The window opens with a list focused and that focus drawn, as after a Tab.
TEST_F(ProjectWinTest, TheFocusedListShowsItsFocusWhenTheWindowOpens) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    activate(win);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == win->ListFiles || focused == win->ListTOC || focused == win->ListTasks)
        << focused->metaObject()->className();
    // initFrom fills the option from the widget's present state, as a paint would. The keyboard
    // flag comes from the widget's window, and styles use it to decide whether a focus frame is
    // drawn.
    QStyleOption option;
    option.initFrom(focused);
    EXPECT_TRUE(option.state & QStyle::State_HasFocus);
    EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange);
}

TEST_F(ProjectWinTest, AltFOpensFileAndRightMovesToEdit) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    activate(win);
    // A menu bar mnemonic is matched for the active window, so Alt+F would find nothing if
    // activation had failed.
    ASSERT_TRUE(win->isActiveWindow());
    QMenu* file = MenuProj().menu("FileMenu");
    QMenu* edit = MenuProj().menu("EditMenu");
    qt_sendShortcutOverrideEvent(win, 0, Qt::Key_F, Qt::AltModifier, QString(), false, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(file->isVisible());
    EXPECT_EQ(win->menuBar()->activeAction(), file->menuAction());
    // An open menu has the keyboard, so the key goes to it and not to the window. With no submenu
    // to enter, Right passes on to the menu bar's next menu.
    key(file, Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_FALSE(file->isVisible());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(win->menuBar()->activeAction(), edit->menuAction());
    // An open popup holds on to keyboard and mouse input, so it is closed before the fixture takes
    // the window down.
    edit->hide();
    QCoreApplication::processEvents();
}

// The focus starts in the files list, and each later click goes to a list other than the one
// before, so the focus has to move every time.
TEST_F(ProjectWinTest, AContextualClickFocusesTheClickedListBeforeItsMenu) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    activate(win);
    QTreeWidgetItem* css = topRow(win->ListFiles, "style.css");
    win->ListFiles->setCurrentItem(css);
    win->ListFiles->setFocus();
    QCoreApplication::processEvents();
    // A true value after the first click can then come from that click alone.
    ASSERT_FALSE(win->tocfocus);

    // A page's source column: the menu's Edit Page acts on the page.
    QWidget* focusAtMenu = nullptr;
    // Replaces the fixture's hook but still fills both of its lists, and adds the focus at the
    // moment the menu would open. Reading the focus after the click would not show that it moved
    // before the menu.
    AppHooks::PopupMenu = [&](QMenu* menu, const QPoint&) {
        popups << (menu ? menu->objectName() : QString());
        popupMenus << menu;
        focusAtMenu = QApplication::focusWidget();
    };
    click(win->ListTOC, tocRow("Welcome"), 1, Qt::RightButton);
    EXPECT_EQ(popups.value(0), "SourceColumnMenu");
    EXPECT_EQ(focusAtMenu, win->ListTOC);
    EXPECT_TRUE(win->tocfocus);
    QStringList code;
    // Records the path the command would open, so no code window appears.
    ProjectWinHooks::OpenCodeWindow = [&](const QString& f, const XmlRef&, const QString&) {
        code << f;
    };
    win->EditPageActions("Quillpath Code Editor");
    // The contents entry stores its source percent-encoded, as 01.%20Welcome.html. The command has
    // to decode it and put the project folder in front.
    EXPECT_EQ(code, QStringList{win->pjdir() + "/01. Welcome.html"});

    // Meta with a left click is a contextual click in every list.
    click(win->ListFiles, css, 0, Qt::LeftButton, Qt::MetaModifier);
    // Index 1, because the right click above recorded its menu at index 0; the clicks below fill 2
    // and 3.
    EXPECT_EQ(popupMenus.value(1), win->ConMenuSource);
    EXPECT_EQ(focusAtMenu, win->ListFiles);
    EXPECT_FALSE(win->tocfocus);
    click(win->ListTasks, win->ListTasks->topLevelItem(0), 0, Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(popupMenus.value(2), win->ConMenuWork);
    EXPECT_EQ(focusAtMenu, win->ListTasks);
    click(win->ListTOC, tocRow("Reference"), 0, Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(popupMenus.value(3), win->ConMenuTOC);
    EXPECT_TRUE(prompts.alerts().empty());
}

// The keys go straight to the lists, so the window need not be active here.
TEST_F(ProjectWinTest, DeleteDeletesInEveryListAsBackspaceDoes) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Each list asks its own delete question; Cancel keeps everything.
    prompts.answer(2).answer(2).answer(2);
    win->ListTOC->setCurrentItem(tocRow("Styles"));
    key(win->ListTOC, Qt::Key_Delete);
    win->ListFiles->setCurrentItem(topRow(win->ListFiles, "style.css"));
    key(win->ListFiles, Qt::Key_Delete);
    win->ListTasks->setCurrentItem(win->ListTasks->topLevelItem(0));
    key(win->ListTasks, Qt::Key_Delete);
    EXPECT_EQ(prompts.alerts().size(), 3u);
    // A list that ignored the key would leave one of the three answers unused.
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_NE(tocRow("Styles"), nullptr);
}

// After a Delete the row that takes the deleted one's place is selected, so
// a second Delete asks about it and deletes it too, in every list.
TEST_F(ProjectWinTest, ASecondDeleteDeletesTheRowThatTookThePlace) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    activate(win);
    struct Row {
        QTreeWidget* list;
        // A function, so that the row is looked up when its list's turn comes and not when the
        // table is built.
        std::function<QTreeWidgetItem*()> first;
    };
    const Row rows[] = {
        {win->ListTOC, [&] { return win->ListTOC->topLevelItem(0); }},
        {win->ListTasks, [&] { return win->ListTasks->topLevelItem(0); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.list->objectName().toStdString());
        const int before = r.list->topLevelItemCount();
        // The loop deletes two rows. The task list starts with just Notes and To Do Items, so it
        // goes from 2 to 1 to 0.
        ASSERT_GE(before, 2);
        r.list->setFocus();
        r.list->setCurrentItem(r.first());
        // Kept as text, so the comparison does not depend on the row object outliving the
        // deletion.
        const QString next = r.list->topLevelItem(1)->text(0);
        // Alerts add up over both lists: the first goes from 0 to 2, the second from 2 to 4.
        const size_t asked = prompts.alerts().size();
        prompts.answer(1);
        key(r.list, Qt::Key_Delete);
        ASSERT_EQ(r.list->topLevelItemCount(), before - 1);
        ASSERT_NE(r.list->currentItem(), nullptr);
        EXPECT_EQ(r.list->currentItem()->text(0), next);
        // Qt keeps the current row and the selection apart, so a row can be current without being
        // selected; both must be on the new row.
        EXPECT_EQ(r.list->selectedItems(), QList<QTreeWidgetItem*>{r.list->currentItem()});
        prompts.answer(1);
        key(r.list, Qt::Key_Delete);
        EXPECT_EQ(r.list->topLevelItemCount(), before - 2);
        EXPECT_EQ(prompts.alerts().size(), asked + 2);
    }
    EXPECT_TRUE(prompts.allAnswered());
}

// A name refused in place puts the focus back on its row, not on another
// list, even though the alert took the focus from the row's editor.
TEST_F(ProjectWinTest, ARefusedRenameInPlaceGivesTheFocusBackToItsRow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    activate(win);
    QTreeWidgetItem* row = tocRow("Styles");
    win->ListTOC->setFocus();
    win->ListTOC->setCurrentItem(row);
    key(win->ListTOC, Qt::Key_F2);
    QLineEdit* editor = inPlaceEditor(win->ListTOC, "Styles");
    ASSERT_NE(editor, nullptr);
    editor->setText("a*b");
    // The alert's box: it takes the focus while it is open.
    QWidget box;
    // Runs while the alert is being answered. Activating another window and hiding it again takes
    // the focus from the editor as a real alert would; the 1 is the button chosen.
    prompts.answer([&](QDialog*) {
        activate(&box);
        box.setFocus();
        box.hide();
        return 1;
    });
    QTest::keyClick(editor, Qt::Key_Return);
    activate(win);
    // Objects given to deleteLater, as item views do with a finished editor, are destroyed here,
    // so the focus is checked after the editor can no longer hold it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.headlines(), QStringList({"One or more fields contain an illegal asterick * character."}));
    EXPECT_EQ(row->text(0), "Styles");
    // Asks the window for its own focus widget, which it remembers whether or not it is the active
    // window.
    EXPECT_EQ(win->focusWidget(), win->ListTOC);
    EXPECT_EQ(win->ListTOC->currentItem(), row);
    EXPECT_TRUE(row->isSelected());
}

TEST_F(ProjectWinTest, F2RenamesASourceFileWithItsNameSelectedWithoutTheExtension) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    activate(win);
    QTreeWidgetItem* css = topRow(win->ListFiles, "style.css");
    win->ListFiles->setCurrentItem(css);
    key(win->ListFiles, Qt::Key_F2);
    QLineEdit* editor = inPlaceEditor(win->ListFiles, "style.css");
    ASSERT_NE(editor, nullptr);
    // With the extension outside the selection, typing replaces the base name and keeps .css.
    EXPECT_EQ(editor->selectedText(), "style");
    EXPECT_TRUE(prompts.alerts().empty());
}

// F2 renames in the table of contents too, as Topics > Rename Item does:
// the entry's name in an editor, and a new name typed there renames it.
TEST_F(ProjectWinTest, F2RenamesTheSelectedEntryInTheContents) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    activate(win);
    win->ListTOC->setCurrentItem(tocRow("Styles"));
    key(win->ListTOC, Qt::Key_F2);
    QLineEdit* editor = inPlaceEditor(win->ListTOC, "Styles");
    ASSERT_NE(editor, nullptr);
    editor->setText("Looks");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_NE(tocRow("Looks"), nullptr);
    // The row shows that the list changed, this that the project's XML did. If no page had the new
    // name, the null node would give an empty string and the check would fail without a crash.
    EXPECT_STREQ(page(helpbook(), "Looks").attribute("name").value(), "Looks");
    EXPECT_TRUE(prompts.alerts().empty());
}

// A window opened while the menu bar has the keyboard gives the focus back
// to the list the menu bar took it from when it closes, whatever window it
// is: one rule for all.
TEST_F(ProjectWinTest, AWindowOpenedFromTheMenuBarGivesTheFocusBackToTheList) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // SetUp empties ModalPublishers after connecting the hooks, so they are connected again for
    // the publisher rows below.
    connectProgramHooks();
    struct Row {
        const char* name;
        std::function<void()> open;
        bool modal;  // shown through the prompts, closed by its script
    };
    const Row rows[] = {
        {"About", [] { MenuGlobals::MShowAbout(); }, false},
        {"Preferences", [] { MenuGlobals::MShowPrefs(); }, false},
        {"Web publisher", [&] { win->PublishActions("Web-based Help"); }, true},
        {"Apple publisher", [&] { win->PublishActions("Apple Help"); }, true},
        {"HTML Help publisher", [&] { win->PublishActions("Microsoft HTML Help"); }, true},
        {"Tessera publisher", [&] { win->PublishActions("Tessera 4"); }, true},
        {"PDF publisher", [&] { win->PublishActions("PDF"); }, false},
        {"Viewer",
         [&] {
             // Puts the contents in charge and leaves Welcome as its one selected row, whatever
             // the earlier rows of the table selected.
             win->tocfocus = true;
             win->ListTOC->clearSelection();
             tocRow("Welcome")->setSelected(true);
             win->PreviewActions("Tessera 4 Viewer");
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        activate(win);
        win->ListTOC->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), win->ListTOC);
        win->menuBar()->setFocus(Qt::MenuBarFocusReason);
        // Without the focus really in the menu bar, a list that simply never lost it would pass
        // the checks below.
        ASSERT_EQ(QApplication::focusWidget(), win->menuBar());
        QString opened;
        if (row.modal)
            prompts.answer([&](QDialog* d) {
                // The script does what exec() would: it shows the dialog and lets it become
                // active, so the focus really leaves the project window before the dialog is
                // rejected.
                d->show();
                QApplication::setActiveWindow(d);
                QCoreApplication::processEvents();
                opened = d->windowTitle();
                d->reject();
                return int(QDialog::Rejected);
            });
        row.open();
        if (!row.modal) {
            QWidget* other = nullptr;
            // A modeless window is not handed back by the command, so it is searched for among the
            // visible top-level windows, leaving out the project window and menus.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != win && w->isWindow() && !qobject_cast<QMenu*>(w))
                    other = w;
            ASSERT_NE(other, nullptr);
            QApplication::setActiveWindow(other);
            QCoreApplication::processEvents();
            opened = other->windowTitle();
            other->close();
        }
        // An empty title means no window was reached, and then the focus checks would prove
        // nothing.
        EXPECT_FALSE(opened.isEmpty());
        // Closing, activation and the return of the focus can each post further events, so a
        // single pass might stop halfway.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), win);
        EXPECT_EQ(QApplication::focusWidget(), win->ListTOC);
        // Windows that delete themselves on closing go now and not in the middle of the next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The viewer is held by a global and not by the fixture, so the test releases it itself.
    TesseraGlobals::Tessera.reset();
}
