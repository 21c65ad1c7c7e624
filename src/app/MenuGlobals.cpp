/*
 * Carries out the menu commands that the menubars share and maintains the entries that menus
 * receive at run time. Commands that show a window look for an open one by class name and
 * otherwise call the factory registered for that name. A run-time entry is one QAction with the
 * application as its parent, added to the matching menu of one or more bars, and it is deleted
 * when the last of those menus drops it. The rebuilding functions clear their menus first and then
 * add entries in display order.
 */
#include "app/MenuGlobals.h"

#include "app/FileTypes.h"
#include "app/MenuBars.h"
#include "app/MenuItems.h"
#include "app/QPApp.h"
#include "app/WindowList.h"
#include "core/FileHelpers.h"
#include "core/Mnemonics.h"
#include "core/PageSetupText.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QUrl>

namespace MenuGlobals {

namespace {

// Being local to the function, the table is constructed on first use, whichever caller registers
// or asks first.
QHash<QString, std::function<QWidget*()>>& factories() {
    static QHash<QString, std::function<QWidget*()>> f;
    return f;
}

// Captions of run-time entries come from file and application names: an
// "&" in them is shown, not taken as a mnemonic.
QString literalCaption(const QString& text) {
    // "R&D" becomes "R&&D", which the menu shows as "R&D".
    QString t = text;
    t.replace('&', QLatin1String("&&"));
    return t;
}

// Removes an entry from a menu and deletes it once no menu shows it.
void dropEntry(QMenu* menu, QAction* entry) {
    // removeAction() only detaches the entry. A recent project sits in two menus: clearing the
    // first leaves it shown in the second, and clearing the second deletes it.
    menu->removeAction(entry);
    bool shown = false;
    for (QObject* o : entry->associatedObjects())
        if (qobject_cast<QMenu*>(o))
            shown = true;
    // deleteLater() waits for the event loop, so code still running on the entry can finish.
    if (!shown)
        entry->deleteLater();
}

void clearMenu(QMenu* menu) {
    if (!menu)
        return;
    // actions() returns a list of its own, so removing entries does not disturb the loop.
    for (QAction* a : menu->actions())
        dropEntry(menu, a);
}

// Going through the accessors builds any of the three bars that does not exist yet. Callers add to
// these menus without a null test, so the names must match submenu or top-level rows in the
// tables.
QList<QMenu*> windowMenus() {
    return {MenuProj().menu("ViewMenuP"), MenuCode().menu("ViewMenuC"),
            MenuBasic().menu("ViewMenu")};
}

QList<QMenu*> recentMenus() {
    return {MenuProj().menu("FileRecentP"), MenuBasic().menu("FileRecent")};
}

QList<QMenu*> previewMenus() {
    return {MenuProj().menu("FilePreview"), MenuCode().menu("FilePreview")};
}

QString desktopFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The home folder steps in when the system names no desktop folder or names one that is not a
    // directory.
    if (d.isEmpty() || !QFileInfo(d).isDir())
        d = QDir::homePath();
    return d;
}

void notAvailable(const QString& what) {
    QPGlobals::AlertNotice(what + " is not available yet.",
                           "This part of Quillpath comes with a later version.");
}

QString titleOf(const QString& className) {
    static const QHash<QString, QString> titles = {
        {"AboutWin", "The About window"},          {"PrefsWin", "The Preferences window"},
        {"UpdateWin", "Checking for updates"},     {"NewProjWin", "Creating a new project"},
        {"ImpSelectWin", "Importing a set of files"}, {"IntroWin", "The Welcome window"},
    };
    // An unlisted class is announced by its own name. The listed texts are sentence beginnings,
    // completed by notAvailable().
    return titles.value(className, className);
}

// Brings the rearmost window of the class forward, or creates one.
void showSingle(const QString& className, bool closeIntro) {
    QWidget* found = nullptr;
    for (QWidget* w : WindowList::frontToBack()) {
        // There is no break on purpose: the list runs front to back, so the last match is the
        // rearmost window.
        if (w->inherits(className.toLatin1().constData()))
            found = w;
    }
    if (closeIntro)
        closeWindows("IntroWin");
    if (found) {
        WindowList::showAndRaise(found);
        return;
    }
    createWindow(className);
}

void openWebPage(const char* path) {
    QPGlobals::OpenUrlExternally(QUrl(makersite + QLatin1String(path)));
}

}  // namespace

void setWindowFactory(const QString& className, std::function<QWidget*()> factory) {
    if (factory)
        factories().insert(className, std::move(factory));
    else
        factories().remove(className);
}

bool hasWindowFactory(const QString& className) {
    return factories().contains(className);
}

QWidget* createWindow(const QString& className) {
    auto it = factories().find(className);
    if (it == factories().end()) {
        notAvailable(titleOf(className));
        return nullptr;
    }
    // A factory may return null; the caller then gets null without the notice, which is only for
    // classes with no factory.
    QWidget* w = it.value()();
    if (w)
        WindowList::showAndRaise(w);
    return w;
}

void closeWindows(const QString& className) {
    // The byte array is kept in a variable because constData() points into it throughout the loop.
    const QByteArray cls = className.toLatin1();
    for (QWidget* w : WindowList::frontToBack())
        if (w->inherits(cls.constData()))
            w->close();
    // Until the welcome window exists the plain start window stands in for it.
    if (className == QLatin1String("IntroWin") && AppExists() && App().plainWindow())
        App().plainWindow()->close();
}

void MShowAbout() {
    showSingle("AboutWin", false);
}
void MShowPrefs() {
    showSingle("PrefsWin", false);
}
void MShowUpdates() {
    showSingle("UpdateWin", false);
}
void MShowNewProj() {
    showSingle("NewProjWin", true);
}
void MShowImportSet() {
    showSingle("ImpSelectWin", true);
}

void MShowOpenProj() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Open Project");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = QPGlobals::mostrecentdir;
    dialog.filter = FileTypes::Filter(FileTypes::QuillpathProject().Name);
    const QString chosen = Prompts::current().openFile(dialog);
    // A cancelled dialog gives an empty path, and then neither the remembered folder nor the
    // welcome window changes.
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return;
    const QString folder = QFileInfo(chosen).absolutePath();
    QPGlobals::mostrecentdir = folder.isEmpty() ? desktopFolder() : folder;
    closeWindows("IntroWin");
    if (OpenProject)
        OpenProject(QFileInfo(chosen).absoluteFilePath());
}

void MShowPSetup() {
    QPrinter printer;
    // Settings that do not parse leave the printer's own default layout as the dialog's starting
    // point.
    if (const auto layout = PageSetupText::parse(QPGlobals::PageSettings))
        printer.setPageLayout(*layout);
    QPageSetupDialog dialog(&printer);
    if (Prompts::current().runModal(&dialog) != QDialog::Accepted)
        return;
    QPGlobals::PageSettings = PageSetupText::write(printer.pageLayout());
}

void MShowPlugins() {
    openWebPage("/quillpath/plugins.php");
}
void MShowSupport() {
    openWebPage("/quillpath/support.php");
}
void MShowRepBug() {
    openWebPage("/quillpath/bugreport.php");
}

// --- Run-time entries -------------------------------------------------------

void AddEditorMenu(const QString& name) {
    // QMenu::addAction() does not take ownership of an existing action, so the application is the
    // parent and dropEntry() decides when it goes.
    auto* e = new EditorMenuItem(name, qApp);
    // A separator has no text: the style would draw it beside the line.
    if (name == QLatin1String("-"))
        e->setSeparator(true);
    else
        e->setText(literalCaption(name));
    // Qt maps Ctrl to the Command key on macOS. The project table has no row with Cmd+E, so this
    // shortcut is free there.
    if (name == QLatin1String("Quillpath Code Editor"))
        e->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    MenuProj().menu("SourceEdit")->addAction(e);
    markMnemonicsOnShow(MenuProj().menu("SourceEdit"));
}

void AddPreviewMenu(const QString& name) {
    auto* e = new PreviewMenuItem(name, qApp);
    // A separator has no text: the style would draw it beside the line.
    if (name == QLatin1String("-"))
        e->setSeparator(true);
    else
        e->setText(literalCaption(name));
    for (QMenu* m : previewMenus()) {
        m->addAction(e);
        markMnemonicsOnShow(m);
    }
}

void AddPluginMenu(const QString& name, const QString& category, const QString& submenu) {
    QMenu* insert = MenuCode().menu("InsertMenu");
    QMenu* target = MenuCode().menu(submenu);
    // The submenu must exist and hang directly in Insert. "EditFind" is a menu of the same bar but
    // fails the last test. Checking before the entry is created leaves nothing to delete on
    // return.
    if (!insert || !target || !insert->actions().contains(target->menuAction()))
        return;
    auto* e = new PlugMenuItem(name, category, qApp);
    e->setText(literalCaption(name));
    target->addAction(e);
    markMnemonicsOnShow(target);
    markMnemonicsOnShow(insert);
}

void AddRecentMenu(const QString& name, const QString& projectFile, const QString& caption) {
    auto* e = new RecentMenuItem(name, projectFile, qApp);
    e->setText(literalCaption(caption.isEmpty() ? name : caption));
    for (QMenu* m : recentMenus()) {
        m->addAction(e);
        markMnemonicsOnShow(m);
    }
}

void AddClearRecMenu(const QString& text) {
    auto* e = new ClearRecMenuItem(text, qApp);
    // A separator has no text: the style would draw it beside the line.
    if (text == QLatin1String("-"))
        e->setSeparator(true);
    else
        e->setText(text);
    for (QMenu* m : recentMenus())
        m->addAction(e);
}

void AddWindowMenu(QWidget* window, const QString& title) {
    // Entries of windows that have since been destroyed go first, so the menus do not collect dead
    // ones.
    PruneWindowMenus();
    auto* e = new WindowMenuItem(window, qApp);
    e->setText(literalCaption(title));
    for (QMenu* m : windowMenus()) {
        m->addAction(e);
        markMnemonicsOnShow(m);
    }
}

void RemoveWindowMenu(QWidget* window) {
    for (QMenu* m : windowMenus()) {
        for (QAction* a : m->actions()) {
            auto* entry = qobject_cast<WindowMenuItem*>(a);
            // IsWindow() is false once the window is destroyed, so such entries are left to the
            // pruning at the end.
            if (entry && entry->IsWindow(window)) {
                dropEntry(m, entry);
                break;
            }
        }
    }
    PruneWindowMenus();
}

void PruneWindowMenus() {
    for (QMenu* m : windowMenus())
        for (QAction* a : m->actions()) {
            auto* entry = qobject_cast<WindowMenuItem*>(a);
            if (entry && entry->mWnd.isNull())
                dropEntry(m, entry);
        }
}

void ClearEditorMenu() {
    clearMenu(MenuProj().menu("SourceEdit"));
}

void ClearPreviewMenu() {
    for (QMenu* m : previewMenus())
        clearMenu(m);
}

const QStringList& PluginMenuNames() {
    static const QStringList names = {"PageMenu",  "FormatMenu",  "TablesMenu", "StyleMenu",
                                      "CSSMenu",   "ObjectsMenu", "FormsMenu",  "SpecialMenu"};
    return names;
}

void BuildViewerMenu() {
    // Without this, each rebuild would append a second set of viewers.
    ClearPreviewMenu();
    // PreviewMenuItem hands these texts to the front window as the viewer's name, so changing one
    // changes more than the caption.
    AddPreviewMenu(QStringLiteral("Apple Help Viewer"));
    AddPreviewMenu(QStringLiteral("Tessera 4 Viewer"));
    for (const QString& name : XMLGlobals::previewdict.keys())
        AddPreviewMenu(name);
    AddPreviewMenu(QStringLiteral("-"));
    AddPreviewMenu(QStringLiteral("Modify Viewer List"));
}

void ClearPluginMenus() {
    for (const QString& n : PluginMenuNames())
        clearMenu(MenuCode().menu(n));
}

void ClearRecentMenu() {
    for (QMenu* m : recentMenus())
        clearMenu(m);
}

void ModRecentMenu() {
    ClearRecentMenu();
    const qsizetype count = std::min(XMLGlobals::recentname.size(), XMLGlobals::recentproj.size());
    // At most ten projects are shown: 14 give last = 9. With none, last is -1, both loops are
    // skipped and only the separator and the clearing entry remain. Taking the smaller list size
    // keeps both at() calls in range.
    const qsizetype last = std::min<qsizetype>(count - 1, 9);
    // Projects of one name are told apart by their folders.
    QHash<QString, int> named;
    // Counts only the projects that will be shown, so a namesake beyond the tenth does not cause a
    // folder to be added.
    for (qsizetype i = 0; i <= last; ++i)
        ++named[XMLGlobals::recentname.at(i)];
    const QString home = QDir::homePath();
    for (qsizetype i = 0; i <= last; ++i) {
        const QString& name = XMLGlobals::recentname.at(i);
        QString caption;
        if (named.value(name) > 1) {
            QString folder = QFileInfo(XMLGlobals::recentproj.at(i)).absolutePath();
            // With home /home/u, /home/u/docs becomes ~/docs. The slash in the test keeps /home/u2
            // from being shortened, which is why home itself is compared separately.
            if (folder == home || folder.startsWith(home + QLatin1Char('/')))
                folder = QLatin1Char('~') + folder.mid(home.size());
            caption = name + QStringLiteral(" \u2014 ") + folder;
        }
        AddRecentMenu(name, XMLGlobals::recentproj.at(i), caption);
    }
    AddClearRecMenu(QStringLiteral("-"));
    AddClearRecMenu(QStringLiteral("Clear Recent List"));
}

void RefreshMenus() {
    // A front window without its own bar falls back to the basic one, but only if that exists: a
    // refresh should not build it.
    MenuBar* bar = MenuBar::installedOn(WindowList::front());
    if (!bar && MenuBasicBuilt())
        bar = &MenuBasic();
    if (bar)
        bar->updateEnabled();
}

QList<QAction*> entries(QMenu* menu) {
    return menu ? menu->actions() : QList<QAction*>();
}

}  // namespace MenuGlobals
