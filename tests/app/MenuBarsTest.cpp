/*
 * Checks the three menubars, MenuBasic, MenuProj and MenuCode, against tables of expected items,
 * and then how they behave in use. The tests fill the run-time submenus through MenuGlobals and
 * read the result back from the bars, since one call there can change menus in several bars.
 * Enabling and dispatch depend on the front window, so those tests install a bar, show and
 * activate a window, and let events run before they act. The bars and the recent lists outlive a
 * single test, so the MenuTest fixture clears them after each one.
 */
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/MenuItems.h"
#include "app/WindowList.h"
#include "StandInWindows.h"
#include "core/Mnemonics.h"
#include "core/XMLGlobals.h"
#include "support/TestWindows.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <map>
#include <set>

// What QTest does to deliver a key press to the shortcut map.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace {

// One row of a menubar's table. A caption of "-" stands for a separator, and an empty shortcut
// means the item must have none. Shortcuts are written with Cmd and go through qtShortcut before
// they are compared.
struct Expected {
    const char* name;
    const char* caption;
    const char* shortcut;
};

// Menu titles and submenus count as items too: 4 titles, 6 File entries, 8 Edit entries and 7 Help
// entries make the 25 rows. An item added to the bar needs a row here, or the size check fails.
const std::vector<Expected> kBasic = {
    {"FileMenu", "&File", ""}, {"EditMenu", "&Edit", ""}, {"ViewMenu", "&Window", ""}, {"HelpMenu", "&Help", ""},
    {"FileNewProj", "&New Project...", "Cmd+N"}, {"FileOpenProj", "&Open Project...", "Cmd+O"}, {"FileRecent", "Open &Recent", ""}, {"FileImport", "&Import Set...", ""}, {"UntitledMenu5", "-", ""}, {"FileQuit", "&Quit", "Cmd+Q"}, {"EditCut", "Cu&t", "Cmd+X"}, {"EditCopy", "&Copy", "Cmd+C"}, {"EditPaste", "&Paste", "Cmd+V"}, {"EditClear", "C&lear", ""}, {"UntitledMenu4", "-", ""}, {"EditSelectAll", "Select &All", "Cmd+A"}, {"UntitledMenu3", "-", ""}, {"EditPrefs", "Pr&eferences...", "Cmd+,"}, {"AboutItem", "&About Quillpath", ""}, {"UpdatesItem", "&Check for Updates...", ""}, {"PlugsItem", "&Download Plugins", ""}, {"UntitledMenu1", "-", ""}, {"BugItem", "Report a &Bug", ""}, {"TechItem", "&Online Support", ""}, {"UntitledMenu0", "-", ""},
};

// Items that do the same job in several bars mostly differ by a suffix, as in FileSaveP here and
// FileSaveC in the code bar, while EditCut or FileQuit keep one name. Separator names are unique
// within a bar but are used again in other bars.
const std::vector<Expected> kProj = {
    {"FileMenu", "&File", ""}, {"EditMenu", "&Edit", ""}, {"SourceMenu", "&Source", ""}, {"TopicsMenu", "&Topics", ""}, {"WorkMenu", "W&orkshop", ""}, {"ViewMenuP", "&Window", ""}, {"HelpMenu", "&Help", ""}, {"FileNewProjP", "&New Project...", "Cmd+N"}, {"FileOpenProjP", "&Open Project...", "Cmd+O"}, {"FileRecentP", "Open &Recent", ""}, {"FileImportP", "&Import Set...", ""}, {"FileSaveP", "&Save", "Cmd+S"}, {"UntitledMenu19", "-", ""}, {"FilePublish", "P&ublish", ""}, {"UntitledMenu18", "-", ""}, {"FilePSetupP", "Page Se&tup...", ""}, {"FilePrintP", "&Print...", "Cmd+P"}, {"UntitledMenu17", "-", ""}, {"FileQuit", "&Quit", "Cmd+Q"}, {"FilePubWeb", "&Web-based Help", ""}, {"FilePubApple", "&Apple Help", ""}, {"FilePubMSHH", "&Microsoft HTML Help", ""}, {"FilePubTes", "&Tessera 4", ""}, {"FilePubPDF", "P&DF", ""}, {"EditCut", "Cu&t", "Cmd+X"}, {"EditCopy", "&Copy", "Cmd+C"}, {"EditPaste", "&Paste", "Cmd+V"}, {"EditClear", "C&lear", ""}, {"UntitledMenu16", "-", ""}, {"EditFind", "&Find and Replace...", "Cmd+F"}, {"UntitledMenu15", "-", ""}, {"EditPrefsP", "Pr&eferences...", "Cmd+,"}, {"SourceAdd", "&Add Files", ""}, {"UntitledMenu13", "-", ""}, {"SourceEdit", "&Edit Page", ""}, {"SourceRename", "&Rename Item", ""}, {"SourceMove", "&Move Item", ""}, {"SourceDelete", "Dele&te Item", ""}, {"UntitledMenu12", "-", ""}, {"FilePreview", "Pre&view", ""}, {"UntitledMenu11", "-", ""}, {"SourceChange", "&Change Source Folder...", ""}, {"SourceRefresh", "Refresh &List", ""}, {"UntitledMenu10", "-", ""}, {"SourceTemplates", "&Page Templates...", ""}, {"SourceAddHTML", "New &HTML Page...", "Cmd+Shift+H"}, {"SourceAddCSS", "New C&SS File", "Cmd+Shift+T"}, {"SourceAddDir", "New &Folder...", "Cmd+Shift+F"}, {"UntitledMenu14", "-", ""}, {"SourceImport", "&Import File...", ""}, {"SourceImpDir", "Import Fol&der...", ""}, {"TopicsAdd", "&Add Topic", ""}, {"UntitledMenu9", "-", ""}, {"TopicsEdit", "&Edit Topic...", "Cmd+T"}, {"TopicsRename", "&Rename Item", ""}, {"TopicsDelete", "Dele&te Item", ""}, {"UntitledMenu8", "-", ""}, {"TopicsExport", "E&xport TOC...", ""}, {"TopicsReplace", "Replace T&OC...", ""}, {"TopicsRefresh", "Refresh &List", ""}, {"TopicsPage", "New &Page...", "Cmd+Shift+P"}, {"TopicsChapter", "New &Chapter...", "Cmd+Shift+C"}, {"WorkNewCat", "New &Category...", "Cmd+Shift+N"}, {"WorkNewDoc", "New &Document...", "Cmd+Shift+D"}, {"WorkNewURL", "New &URL...", "Cmd+Shift+U"}, {"UntitledMenu7", "-", ""}, {"WorkEdit", "&Edit Item", "Cmd+K"}, {"WorkDelete", "Dele&te Item", ""}, {"UntitledMenu6", "-", ""}, {"WorkRefresh", "Refresh &List", ""}, {"UntitledMenu5", "-", ""}, {"WorkInternet", "&Internet Search...", "Cmd+L"}, {"AboutItemP", "&About Quillpath", ""}, {"UpdatesItemP", "&Check for Updates...", ""}, {"PlugsItemP", "&Download Plugins", ""}, {"UntitledMenu0", "-", ""}, {"BugItemP", "Report a &Bug", ""}, {"TechItemP", "&Online Support", ""}, {"UntitledMenu2", "-", ""},
};

const std::vector<Expected> kCode = {
    {"FileMenu", "&File", ""}, {"FileSaveC", "&Save", "Cmd+S"}, {"FileSaveAsC", "Save &As...", "Cmd+Shift+S"}, {"FileClose", "&Close", "Cmd+W"}, {"UntitledMenu10", "-", ""}, {"FilePreview", "Pre&view", ""}, {"UntitledMenu9", "-", ""}, {"FilePSetupC", "Page Se&tup...", ""}, {"FilePrintC", "&Print...", "Cmd+P"}, {"UntitledMenu8", "-", ""}, {"FileQuit", "&Quit", "Cmd+Q"}, {"EditMenu", "&Edit", ""}, {"EditUndo", "&Undo", "Cmd+Z"}, {"EditRedo", "&Redo", "Cmd+Shift+Z"}, {"UntitledSepU", "-", ""}, {"EditCut", "Cu&t", "Cmd+X"}, {"EditCopy", "&Copy", "Cmd+C"}, {"EditPaste", "&Paste", "Cmd+V"}, {"EditClear", "C&lear", ""}, {"UntitledMenu7", "-", ""}, {"EditSelectAll", "Select &All", "Cmd+A"}, {"UntitledMenu6", "-", ""}, {"EditFind", "&Find", ""}, {"FindFind", "&Find...", "Cmd+F"}, {"FindFindNext", "Find &Next", "Cmd+G"}, {"FindReplace", "&Replace", "Cmd+="}, {"FindReplaceFindNext", "Replace && Fin&d Next", "Cmd+Shift+="}, {"UntitledMenu5", "-", ""}, {"EditPrefsC", "Pr&eferences...", "Cmd+,"}, {"InsertMenu", "&Insert", ""}, {"SCharMenu", "&Special Characters", ""}, {"PageMenu", "&Page", ""}, {"FormatMenu", "&Format", ""}, {"TablesMenu", "&Tables", ""}, {"StyleMenu", "St&yle", ""}, {"CSSMenu", "&CSS", ""}, {"ObjectsMenu", "&Objects", ""}, {"FormsMenu", "For&ms", ""}, {"SpecialMenu", "Sp&ecial", ""}, {"ViewMenuC", "&Window", ""}, {"HelpMenu", "&Help", ""}, {"AboutItemC", "&About Quillpath", ""}, {"UpdatesItemC", "&Check for Updates...", ""}, {"PlugsItemC", "&Download Plugins", ""}, {"UntitledMenu1", "-", ""}, {"BugItemC", "Report a &Bug", ""}, {"TechItemC", "&Online Support", ""}, {"UntitledMenu0", "-", ""},
};

// The bar is held as a function pointer, not a reference, so filling this static table does not
// build a menubar before main has set up the application.
struct BarCase {
    const char* label;
    MenuBar& (*bar)();
    const std::vector<Expected>* expected;
};

const BarCase kBars[] = {
    {"MenuBasic", MenuBasic, &kBasic},
    {"MenuProj", MenuProj, &kProj},
    {"MenuCode", MenuCode, &kCode},
};

// Object names identify items whatever their caption, so this helper suits checks of order that
// should not depend on wording.
QStringList names(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->objectName();
    return out;
}

// Run-time separators have no text, so they are written as "-" here to keep their place in the
// list visible to a comparison.
QStringList captions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// A window standing in for a later window class, with its own handlers and
// enabling.
class StandIn : public QMainWindow, public MenuTarget {
public:
    bool modified = false;
    int saves = 0;
    // FileSaveP is the one handler registered, so any other command finds nothing in this window.
    // The counter shows whether Save really ran.
    StandIn() { registerMenuHandler("FileSaveP", [this] { ++saves; }); }
    void enableMenuItems(MenuItemSet& bar) override {
        // The lookup can give null: the basic bar, for one, has no FileSaveP.
        if (QAction* a = bar.item("FileSaveP"))
            a->setEnabled(modified);
    }
};

// The press has to pass through the shortcut map, because a key event sent straight to the widget
// would not fire a menu action. That way a disabled action also stays silent, as it does for a
// user.
void pressShortcut(QWidget* target, int key, Qt::KeyboardModifiers mods) {
    qt_sendShortcutOverrideEvent(target, 0, key, mods, QString(), false, 1);
}

class MenuTest : public ::testing::Test {
protected:
    // Windows go first, while the bars installed on them still exist. The recent lists are static,
    // so names left in them would turn up in the menus of a later test.
    void TearDown() override {
        testfiles::deleteTopLevelWindows();
        ReleaseMenuBars();
        XMLGlobals::recentname.clear();
        XMLGlobals::recentproj.clear();
    }
};

}  // namespace

TEST_F(MenuTest, EveryItemWithItsCaptionAndShortcut) {
    for (const BarCase& c : kBars) {
        MenuBar& bar = c.bar();
        // The count catches items missing from the table; the loop below catches rows missing from
        // the bar.
        EXPECT_EQ(bar.fixedItems().size(), qsizetype(c.expected->size())) << c.label;
        for (const Expected& e : *c.expected) {
            QAction* a = bar.item(QString::fromLatin1(e.name));
            // Asserting leaves the test at once, because the checks below use the pointer.
            ASSERT_NE(a, nullptr) << c.label << " " << e.name;
            const QString caption = QString::fromUtf8(e.caption);
            // For a separator being one is all that counts, so its text and shortcut are not
            // compared.
            if (caption == "-") {
                EXPECT_TRUE(a->isSeparator()) << e.name;
                continue;
            }
            EXPECT_EQ(a->text(), caption) << c.label << " " << e.name;
            EXPECT_EQ(a->shortcut(),
                      QKeySequence::fromString(qtShortcut(QString::fromLatin1(e.shortcut))))
                << c.label << " " << e.name;
        }
    }
}

// Lookup by name needs unique names. A shortcut shared by two enabled actions in one window is
// ambiguous in Qt and triggers neither, so each bar is checked for repeats. The same key in two
// different bars is fine, as with Cmd+S in the project and code bars.
TEST_F(MenuTest, NamesUniqueAndNoShortcutTwice) {
    for (const BarCase& c : kBars) {
        std::set<QString> seen;
        std::map<QString, QString> keys;
        for (QAction* a : c.bar().fixedItems()) {
            // insert reports false in second when the name is already in the set, which is how a
            // repeat shows up.
            EXPECT_TRUE(seen.insert(a->objectName()).second) << c.label << " " << a->objectName().toStdString();
            if (a->shortcut().isEmpty())
                continue;
            const QString k = a->shortcut().toString();
            EXPECT_TRUE(keys.emplace(k, a->objectName()).second)
                << c.label << " " << k.toStdString() << " twice";
        }
    }
    // Ctrl+E belongs to a run-time entry of the SourceEdit submenu, which the table cannot show,
    // so no fixed item of this bar may take it.
    for (QAction* a : MenuProj().fixedItems())
        EXPECT_NE(a->shortcut(), QKeySequence("Ctrl+E")) << a->objectName().toStdString();
}

TEST_F(MenuTest, MenusInOrderWithTheirItems) {
    QStringList top;
    for (QMenu* m : MenuBasic().topMenus())
        top << m->objectName();
    EXPECT_EQ(top, QStringList({"FileMenu", "EditMenu", "ViewMenu", "HelpMenu"}));
    // A submenu counts as one action of its parent, so FileRecent adds one to the 6 however many
    // projects it lists.
    EXPECT_EQ(MenuBasic().menu("FileMenu")->actions().size(), 6);
    EXPECT_EQ(MenuBasic().menu("EditMenu")->actions().size(), 8);
    EXPECT_EQ(MenuBasic().menu("HelpMenu")->actions().size(), 7);
    EXPECT_TRUE(MenuBasic().menu("HelpMenu")->actions().last()->isSeparator());
    EXPECT_EQ(names(MenuCode().menu("EditFind")),
              QStringList({"FindFind", "FindFindNext", "FindReplace", "FindReplaceFindNext"}));
    EXPECT_EQ(MenuProj().topMenus().size(), 7);
    EXPECT_EQ(MenuCode().topMenus().size(), 5);
    // Callers fetch the bar anew for each step, as these tests do, so repeated calls must give the
    // same object or changes made through one call would be lost to the next.
    EXPECT_EQ(&MenuProj(), &MenuProj());
}

// In an action's text "&&" is a literal ampersand and a single "&" marks the mnemonic. iconText
// strips the markers, so "Replace && Fin&d Next" reads "Replace & Find Next". A project name comes
// in with a plain "&", which must be doubled on the way into the menu or it would vanish from the
// caption.
TEST_F(MenuTest, DoubleAmpersandShowsOneAmpersand) {
    QAction* a = MenuCode().item("FindReplaceFindNext");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->iconText(), "Replace & Find Next");
    MenuGlobals::AddRecentMenu("Tom & Jerry", "/tmp/x.qpj");
    // value(0) gives null for an empty menu where indexing would be out of range, so the assertion
    // below can report it.
    QAction* entry = MenuBasic().menu("FileRecent")->actions().value(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->iconText(), "Tom & Jerry");
}

// These submenus are filled through MenuGlobals while the program runs. An entry present from the
// start would mix with those and upset every check of their contents.
TEST_F(MenuTest, RunTimeSubmenusEmptyWhenBuilt) {
    for (const char* n : {"FileRecent", "ViewMenu"})
        EXPECT_TRUE(MenuBasic().menu(n)->actions().isEmpty()) << n;
    for (const char* n : {"FileRecentP", "SourceEdit", "FilePreview", "ViewMenuP"})
        EXPECT_TRUE(MenuProj().menu(n)->actions().isEmpty()) << n;
    for (const QString& n : MenuGlobals::PluginMenuNames())
        EXPECT_TRUE(MenuCode().menu(n)->actions().isEmpty()) << n.toStdString();
    EXPECT_TRUE(MenuCode().menu("FilePreview")->actions().isEmpty());
    EXPECT_TRUE(MenuCode().menu("ViewMenuC")->actions().isEmpty());
}

TEST_F(MenuTest, AutomaticEnablingAndPrintNeverEnabled) {
    // A local window is gone before TearDown deletes the top-level windows, so it is not deleted
    // twice. Windows made with new are left for TearDown.
    StandIn window;
    window.modified = true;
    MenuProj().installOn(&window);
    MenuProj().updateEnabled();
    // StandIn's enableMenuItems touches FileSaveP alone, so the states checked here are the bar's
    // own. Copy and Quit are enabled though the window has no handler for them, while TopicsEdit
    // is not.
    EXPECT_FALSE(MenuProj().item("FilePrintP")->isEnabled());
    EXPECT_TRUE(MenuProj().item("EditCopy")->isEnabled());
    EXPECT_TRUE(MenuProj().item("FileQuit")->isEnabled());
    EXPECT_FALSE(MenuProj().item("TopicsEdit")->isEnabled());
}

// An action's enabled state is stored, not worked out at the key press. After a window's state
// changes the menus must be refreshed, or the shortcut would still act on the old state.
TEST_F(MenuTest, ShortcutWorksRightAfterStateChange) {
    auto* window = new StandIn;
    MenuProj().installOn(window);
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    // Showing and activating take effect through events, so they must run before the front window
    // is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(WindowList::front(), window);

    MenuGlobals::RefreshMenus();
    pressShortcut(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window->saves, 0);  // not modified: Save is disabled

    window->modified = true;
    // The refresh lets the window's enableMenuItems see modified as true and enable Save, so the
    // second press raises saves from 0 to 1.
    MenuGlobals::RefreshMenus();  // what a window calls when its flag changes
    pressShortcut(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window->saves, 1);
}

// A command goes to the front window's handler if it has one, and otherwise to the application's.
// The first trigger finds no FileNewProj handler in the window and raises appCalls to 1; once the
// window has its own, the second trigger leaves it at 1.
TEST_F(MenuTest, DispatchGoesToFrontWindowThenApplication) {
    int appCalls = 0;
    MenuBar::registerAppHandler("FileNewProj", [&] { ++appCalls; });
    auto* window = new StandIn;
    MenuBasic().installOn(window);
    window->show();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    // Triggering a disabled action does nothing, so the item is enabled by hand to make the test
    // depend on dispatch alone.
    MenuBasic().item("FileNewProj")->setEnabled(true);
    MenuBasic().item("FileNewProj")->trigger();
    EXPECT_EQ(appCalls, 1);
    window->registerMenuHandler("FileNewProj", [] {});
    MenuBasic().item("FileNewProj")->trigger();
    EXPECT_EQ(appCalls, 1);
    // The handler holds a reference to the local appCalls and is registered for the whole
    // application, so it has to go before this function returns.
    MenuBar::clearAppHandlers();
}

TEST_F(MenuTest, RecentMenuWithZeroThreeAndTwelveProjects) {
    // Zero gives a menu with just the separator and the clear command, three fits under the limit,
    // and twelve goes past it.
    for (int count : {0, 3, 12}) {
        XMLGlobals::recentname.clear();
        XMLGlobals::recentproj.clear();
        for (int i = 0; i < count; ++i) {
            // The two lists run in parallel: index i holds the name in one and the path in the
            // other, so they must be filled and cleared together.
            XMLGlobals::recentname << QStringLiteral("P%1.qpj").arg(i);
            XMLGlobals::recentproj << QStringLiteral("/projects/P%1.qpj").arg(i);
        }
        MenuGlobals::ModRecentMenu();
        QStringList expected;
        // At most ten projects are listed, counted from the front: with twelve, P0 to P9 show and
        // P10 and P11 are left out.
        for (int i = 0; i < std::min(count, 10); ++i)
            expected << QStringLiteral("P%1.qpj").arg(i);
        expected << "-" << "Clear Recent List";
        EXPECT_EQ(captions(MenuBasic().menu("FileRecent")), expected) << count;
        EXPECT_EQ(captions(MenuProj().menu("FileRecentP")), expected) << count;
        // The run-time separator carries no text for the style to draw.
        const QList<QAction*> recent = MenuBasic().menu("FileRecent")->actions();
        // Guards the index size - 2 used below for the separator.
        ASSERT_GE(recent.size(), 2);
        EXPECT_TRUE(recent[recent.size() - 2]->isSeparator());
        EXPECT_TRUE(recent[recent.size() - 2]->text().isEmpty());
        // The two submenus hold the same entries.
        EXPECT_EQ(MenuBasic().menu("FileRecent")->actions(), MenuProj().menu("FileRecentP")->actions());
    }
    // The loop ended with twelve projects, so the first entry is P0. The entry carries the full
    // path apart from its caption, which shows the name alone.
    auto* first = qobject_cast<RecentMenuItem*>(MenuBasic().menu("FileRecent")->actions().value(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mPrj, "/projects/P0.qpj");
    EXPECT_TRUE(first->shortcut().isEmpty());
}

// A name that occurs once stays bare, like Guide. Repeated names get the folder of the project
// file after a dash, with the home folder shortened to "~", so home/work/Manual/Manual.qpj shows
// as "~/work/Manual" and a project directly in the home folder as "~".
TEST_F(MenuTest, RecentProjectsOfOneNameShowTheirFolders) {
    const QString home = QDir::homePath();
    XMLGlobals::recentname = {"Manual", "Guide", "Manual", "Manual"};
    XMLGlobals::recentproj = {home + "/work/Manual/Manual.qpj", home + "/Guide/Guide.qpj", "/srv/old/Manual.qpj",
                              home + "/Manual.qpj"};
    MenuGlobals::ModRecentMenu();
    const QString dash = QString::fromUtf8(" \u2014 ");
    EXPECT_EQ(captions(MenuBasic().menu("FileRecent")),
              QStringList({"Manual" + dash + "~/work/Manual", "Guide", "Manual" + dash + "/srv/old",
                           "Manual" + dash + "~", "-", "Clear Recent List"}));
    // The folder is added to the caption only: mNme keeps the plain name and mPrj the path, so
    // neither has to be recovered from the text.
    auto* third = qobject_cast<RecentMenuItem*>(MenuBasic().menu("FileRecent")->actions().value(2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->mNme, "Manual");
    EXPECT_EQ(third->mPrj, "/srv/old/Manual.qpj");
    XMLGlobals::recentname.clear();
    XMLGlobals::recentproj.clear();
    MenuGlobals::ModRecentMenu();
}

// Entries are tied to their window, not to their title. Window a is registered twice and shares
// its title with b, so removal by title would pick the wrong entry.
TEST_F(MenuTest, WindowEntriesRemovedByIdentityAndDestroyedOnesDropped) {
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* c = new QWidget;
    MenuGlobals::AddWindowMenu(a, "Same Title");
    MenuGlobals::AddWindowMenu(b, "Same Title");
    MenuGlobals::AddWindowMenu(a, "Same Title");
    MenuGlobals::AddWindowMenu(c, "Other");
    for (QMenu* m : {MenuBasic().menu("ViewMenu"), MenuProj().menu("ViewMenuP"), MenuCode().menu("ViewMenuC")})
        EXPECT_EQ(m->actions().size(), 4);

    // Removing b takes b's entry, not a's of the same title.
    MenuGlobals::RemoveWindowMenu(b);
    // Lists the window behind each entry, since captions cannot tell a's entries from b's. The
    // cast result is used unchecked, so the menu may hold nothing but window entries.
    auto entriesOf = [](QMenu* m) {
        QList<QWidget*> out;
        for (QAction* x : m->actions())
            out << qobject_cast<WindowMenuItem*>(x)->mWnd.data();
        return out;
    };
    EXPECT_EQ(entriesOf(MenuBasic().menu("ViewMenu")), (QList<QWidget*>{a, a, c}));

    // A window registered twice loses one entry per removal.
    MenuGlobals::RemoveWindowMenu(a);
    // Of a, a, c one a is left. Each step reads a different bar's menu, which also shows that a
    // removal reaches them all.
    EXPECT_EQ(entriesOf(MenuProj().menu("ViewMenuP")), (QList<QWidget*>{a, c}));

    // A window that never registered changes nothing.
    QWidget stranger;
    MenuGlobals::RemoveWindowMenu(&stranger);
    EXPECT_EQ(MenuCode().menu("ViewMenuC")->actions().size(), 2);

    // A window destroyed without removing its entry: dropped at the next rebuild.
    delete c;
    // Adding d rebuilds the menus and drops the entry of the deleted c, leaving a and d.
    auto* d = new QWidget;
    MenuGlobals::AddWindowMenu(d, "New");
    EXPECT_EQ(entriesOf(MenuBasic().menu("ViewMenu")), (QList<QWidget*>{a, d}));
    delete a;
    delete d;
    // With a and d both destroyed, pruning empties the menu without a window being added or
    // removed.
    MenuGlobals::PruneWindowMenus();
    EXPECT_TRUE(MenuBasic().menu("ViewMenu")->actions().isEmpty());
}

// The entry keeps the caption given at registration; changing the window's title afterwards does
// not reach it. The window is never shown by the test, so its being visible at the end comes from
// triggering the entry.
TEST_F(MenuTest, WindowEntryShowsItsWindow) {
    auto* w = new QWidget;
    w->setWindowTitle("Hidden");
    MenuGlobals::AddWindowMenu(w, "Hidden");
    w->setWindowTitle("Renamed");
    QAction* entry = MenuBasic().menu("ViewMenu")->actions().value(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Hidden");
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MenuTest, EditorPreviewAndPluginEntries) {
    MenuGlobals::ClearEditorMenu();
    // A name of "-" adds a separator instead of an entry, which is why the third action has no
    // text.
    for (const char* n : {"Quillpath Code Editor", "gedit", "-", "Modify Editor List"})
        MenuGlobals::AddEditorMenu(n);
    QList<QAction*> edit = MenuProj().menu("SourceEdit")->actions();
    ASSERT_EQ(edit.size(), 4);
    EXPECT_EQ(edit[0]->shortcut(), QKeySequence("Ctrl+E"));
    EXPECT_TRUE(edit[1]->shortcut().isEmpty());
    EXPECT_TRUE(edit[2]->isSeparator());
    EXPECT_TRUE(edit[2]->text().isEmpty());

    for (const char* n : {"Apple Help Viewer", "Tessera 4 Viewer", "-", "Modify Viewer List"})
        MenuGlobals::AddPreviewMenu(n);
    EXPECT_EQ(captions(MenuProj().menu("FilePreview")),
              QStringList({"Apple Help Viewer", "Tessera 4 Viewer", "-", "Modify Viewer List"}));
    // Both menus hold the same action objects, not copies, so one call fills both and clearing
    // empties both.
    EXPECT_EQ(MenuProj().menu("FilePreview")->actions(), MenuCode().menu("FilePreview")->actions());
    EXPECT_TRUE(MenuProj().menu("FilePreview")->actions()[2]->text().isEmpty());
    MenuGlobals::ClearPreviewMenu();
    EXPECT_TRUE(MenuCode().menu("FilePreview")->actions().isEmpty());

    // The third argument names the submenu to fill. A name that is not one of the Insert submenus
    // adds nothing, so the Window menu stays empty.
    MenuGlobals::AddPluginMenu("Table", "Tables", "TablesMenu");
    MenuGlobals::AddPluginMenu("Nowhere", "Tables", "ViewMenuC");  // not an Insert submenu
    EXPECT_EQ(captions(MenuCode().menu("TablesMenu")), QStringList({"Table"}));
    EXPECT_TRUE(MenuCode().menu("ViewMenuC")->actions().isEmpty());
    MenuGlobals::ClearPluginMenus();
    EXPECT_TRUE(MenuCode().menu("TablesMenu")->actions().isEmpty());
}

// Plugin and preview entries act on the window in front when they are triggered. The same two
// actions are used with a plain window and then with a code window, which records what it is asked
// to do.
TEST_F(MenuTest, PluginAndPreviewEntriesActOnlyOnTheirWindow) {
    MenuGlobals::AddPluginMenu("Table", "Tables", "TablesMenu");
    MenuGlobals::AddPreviewMenu("Tessera 4 Viewer");
    QAction* plug = MenuCode().menu("TablesMenu")->actions().value(0);
    QAction* preview = MenuCode().menu("FilePreview")->actions().value(0);

    auto* other = new QMainWindow;
    other->show();
    QApplication::setActiveWindow(other);
    QCoreApplication::processEvents();
    plug->trigger();
    preview->trigger();  // neither a project nor a code window: nothing

    auto* code = new CodeWin;
    code->show();
    QApplication::setActiveWindow(code);
    QCoreApplication::processEvents();
    ASSERT_EQ(WindowList::front(), code);
    plug->trigger();
    preview->trigger();
    // The recorded calls keep the order of the triggers. The plugin's call carries the entry's
    // name and the second argument of AddPluginMenu, joined as "Table/Tables".
    EXPECT_EQ(code->calls, QStringList({"Table/Tables", "preview Tessera 4 Viewer"}));
}


TEST_F(MenuTest, ClearWithNothingSelectedLeavesTheFieldAsItIs) {
    auto* window = new QWidget;
    auto* line = new QLineEdit(window);
    MenuBasic().installOn(window);
    window->show();
    QApplication::setActiveWindow(window);
    line->setFocus();
    QCoreApplication::processEvents();
    // Clear works on the widget with the focus, so without it the first check would pass for the
    // wrong reason.
    ASSERT_EQ(QApplication::focusWidget(), line);
    line->setText("abc");
    // With the cursor between a and b, a Clear that behaved like the Delete key would remove b. At
    // the end of the text that mistake would not show.
    line->setCursorPosition(1);
    MenuBasic().dispatch("EditClear");
    EXPECT_EQ(line->text(), "abc");
    // Selects one character from position 1, the b, so clearing leaves "ac".
    line->setSelection(1, 1);
    MenuBasic().dispatch("EditClear");
    EXPECT_EQ(line->text(), "ac");
}

namespace {

// The items of the menu that come from the menubar's table, each with a
// mnemonic no other of them has; the same for its submenus.
void expectOwnMnemonics(const QList<QAction*>& actions, const QList<QAction*>& fixed, const QString& where) {
    // A new table is made for each menu, since a letter has to be unique only among entries shown
    // together. It keeps the caption with the letter so that a failure can name both items.
    QHash<QChar, QString> seen;
    for (QAction* a : actions) {
        // Entries added at run time are left to the test of run-time mnemonics.
        if (a->isSeparator() || !fixed.contains(a))
            continue;
        const QChar letter = mnemonicOf(a->text());
        EXPECT_FALSE(letter.isNull()) << where.toStdString() << ": " << a->text().toStdString();
        // A missing letter has already been reported, and storing it would make a second such item
        // look like a clash.
        if (!letter.isNull()) {
            EXPECT_FALSE(seen.contains(letter)) << where.toStdString() << ": " << a->text().toStdString()
                                                << " and " << seen.value(letter).toStdString();
            seen.insert(letter, a->text());
        }
        if (a->menu())
            expectOwnMnemonics(a->menu()->actions(), fixed, where + " > " + a->text());
    }
}

}  // namespace

// Uses TEST under a suite name of its own because googletest does not allow TEST and TEST_F in the
// same suite.
TEST(MenuMnemonics, EveryMenuItemHasAMnemonicOfItsOwnInItsMenu) {
    for (MenuBar* bar : {&MenuBasic(), &MenuProj(), &MenuCode()}) {
        // The titles along the bar are checked like a menu of their own. They are among the fixed
        // items, so the filter keeps them, and the recursion goes from each title into its menu.
        QList<QAction*> titles;
        for (QMenu* menu : bar->topMenus())
            titles << menu->menuAction();
        expectOwnMnemonics(titles, bar->fixedItems(), bar->name());
    }
}

// Entries added while the program runs (Edit Page, Preview, the Insert
// submenus, the Window list, Open Recent) each get a letter of their own in
// the menu they show in, also after the menu changes.
TEST_F(MenuTest, RunTimeEntriesGetMnemonicsOfTheirOwn) {
    for (const char* n : {"Quillpath Code Editor", "Quillpath Viewer", "gedit", "-", "Modify Editor List"})
        MenuGlobals::AddEditorMenu(n);
    for (const char* n : {"Apple Help Viewer", "Tessera 4 Viewer", "Firefox", "-", "Modify Viewer List"})
        MenuGlobals::AddPreviewMenu(n);
    // These names all start with C, so taking the first letter would clash. "C&A" also holds a
    // literal ampersand: with every "&" removed its text must read "CA", whichever letter carries
    // the mnemonic.
    for (const char* n : {"Copyright", "Comment", "Clock", "C&A"})
        MenuGlobals::AddPluginMenu(n, "Special", "SpecialMenu");
    XMLGlobals::recentname = {"Manual", "Manual", "Mac Help", "My Book"};
    XMLGlobals::recentproj = {"/a/Manual.qpj", "/b/Manual.qpj", "/c/Mac Help.qpj", "/d/My Book.qpj"};
    MenuGlobals::ModRecentMenu();
    auto* one = new QMainWindow;  // deleted with the other windows
    auto* two = new QMainWindow;
    auto* three = new QMainWindow;
    MenuGlobals::AddWindowMenu(one, "Manual");
    MenuGlobals::AddWindowMenu(two, "Manual");
    MenuGlobals::AddWindowMenu(three, "index.html");

    const auto expectUnique = [](QMenu* menu) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // No menu is opened here, so the signal is sent by hand to have the letters set for the
        // entries as they now stand.
        Q_EMIT menu->aboutToShow();
        QSet<QChar> seen;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const QChar letter = mnemonicOf(a->text());
            EXPECT_FALSE(letter.isNull()) << a->text().toStdString();
            EXPECT_FALSE(seen.contains(letter)) << a->text().toStdString();
            seen.insert(letter);
        }
    };
    for (QMenu* menu : {MenuProj().menu("SourceEdit"), MenuProj().menu("FilePreview"), MenuCode().menu("FilePreview"),
                        MenuCode().menu("SpecialMenu"), MenuCode().menu("InsertMenu"), MenuProj().menu("FileRecentP"),
                        MenuBasic().menu("FileRecent"), MenuProj().menu("ViewMenuP"), MenuCode().menu("ViewMenuC"),
                        MenuBasic().menu("ViewMenu")})
        expectUnique(menu);
    // A literal "&" stays one; the entry keeps its own name.
    EXPECT_EQ(QString(MenuCode().menu("SpecialMenu")->actions().last()->text()).remove("&"), "CA");

    // The menu changes: still one letter each.
    MenuGlobals::AddWindowMenu(one, "Manual");
    // The menu now holds three entries titled "Manual", two for one and one for two, so three
    // different letters must come from the same word.
    MenuGlobals::RemoveWindowMenu(three);
    expectUnique(MenuProj().menu("ViewMenuP"));
}
