#pragma once

#include <QList>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class WindowMenuItem;

// The shared menu commands and the run-time entries of the menubars.
namespace MenuGlobals {

// --- Shared menu commands ---------------------------------------------------

void MShowAbout();
void MShowPrefs();
void MShowUpdates();
void MShowNewProj();
void MShowImportSet();
void MShowOpenProj();
void MShowPSetup();
void MShowPlugins();
void MShowSupport();
void MShowRepBug();

// The maker's web site; the web-page commands append their path to it.
inline QString makersite = QStringLiteral("https://www.quillpath.app");
// The page of the built-in help viewer (its credits box).
inline QString tesserasite = QStringLiteral("https://www.quillpath.app/tessera/");

// How the windows of later parts are created, by class name ("AboutWin",
// "PrefsWin", "UpdateWin", "NewProjWin", "ImpSelectWin", "IntroWin"). The
// windows are found again by QObject::inherits with the same name. A class
// with no factory gives a "not available yet" notice.
void setWindowFactory(const QString& className, std::function<QWidget*()> factory);
bool hasWindowFactory(const QString& className);
// Creates and shows a window of the class, or gives the notice; nullptr then.
QWidget* createWindow(const QString& className);
// Closes every open window of the class.
void closeWindows(const QString& className);

// Opens a project file (the project document's opening routine once it is
// connected). Set by the application object.
inline std::function<void(const QString& path)> OpenProject;

// --- Run-time menu entries --------------------------------------------------

void AddEditorMenu(const QString& name);
// Fills both Preview submenus: the two built-in viewers, the viewer list,
// a separator and "Modify Viewer List".
void BuildViewerMenu();
void AddPreviewMenu(const QString& name);
void AddPluginMenu(const QString& name, const QString& category, const QString& submenu);
// `caption`, when given, is shown instead of the name.
void AddRecentMenu(const QString& name, const QString& projectFile, const QString& caption = {});
void AddClearRecMenu(const QString& text);
void AddWindowMenu(QWidget* window, const QString& title);
void ClearEditorMenu();
void ClearPreviewMenu();
void ClearPluginMenus();
void ClearRecentMenu();
void ModRecentMenu();
void RemoveWindowMenu(QWidget* window);

// Drops the Window entries whose window no longer exists.
void PruneWindowMenus();

// Recomputes the enabling of the menubar of the front window (call after a
// change of selection, of the modified flag or of anything else that
// enabling depends on); also runs on window activation, focus changes and
// clipboard changes once the application object is running.
void RefreshMenus();

// The eight Insert submenus, in clearing order.
const QStringList& PluginMenuNames();

// Entries of a submenu (separators included), for tests and callers.
QList<QAction*> entries(QMenu* menu);

}  // namespace MenuGlobals
