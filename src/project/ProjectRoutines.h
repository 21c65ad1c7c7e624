#pragma once

#include <QString>
#include <functional>

class ProjectDocument;

// What opening and creating a project ask of the project window. The
// project window connects these; while they are empty the project is kept
// headless (headlessProject()), which is what the tests and tools use.
namespace ProjectHooks {

// Asks every open project window to close, front to back (a modified one
// asks whether to save first). True when no project window stays open.
inline std::function<bool()> CloseProjectWindows;

// Creates a project window (its open event has run) and returns the
// document it owns.
inline std::function<ProjectDocument*()> NewProjectWindow;

// Gives the window of the document its title, places it from wintop,
// winleft, winwidth and winheight, adds its Window-menu item and shows it.
inline std::function<void(ProjectDocument& project, const QString& title)> ShowProjectWindow;

}  // namespace ProjectHooks

// The project opened or created while no project window hooks are
// connected; nullptr when none is open.
ProjectDocument* headlessProject();
// Closes the headless project without asking.
void releaseHeadlessProject();

namespace QPGlobals {

// Closes the open project, then opens the project file: reads and checks
// it, parses it, binds and repairs its sections, records it in the recent
// list and shows its window. Reports every failure itself.
void OpenQPProject(const QString& file);

// Makes the new project folder `folder` a project named `name`: writes
// "<name>.qpj" from the skeleton, settles its "Source" folder (copying the
// items of `sourceFolder` into it unless it is that folder), generates the
// table of contents from it when `mode` is 1, saves, records and shows it.
// Reports every failure itself.
void NewQPProject(const QString& folder, const QString& name, const QString& sourceFolder,
                  int mode);

}  // namespace QPGlobals
