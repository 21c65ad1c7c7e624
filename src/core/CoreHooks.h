#pragma once

#include <QRect>
#include <functional>

// Calls from the shared services into parts of the program built on top of
// them. Each hook is connected by the part that provides it; an empty hook
// means that part is not there (yet) and the default noted below applies.
namespace CoreHooks {

// Rebuilds the Open Recent submenus from XMLGlobals::recentname/recentproj.
// Empty: nothing to rebuild.
inline std::function<void()> ModRecentMenu;

// Shows the agreement window modally on the first run. Returns true for
// "Agree", false for "Disagree". Empty: the run goes on as if "Agree" was
// pressed.
inline std::function<bool()> AgreeWin;

// The usable area (without panels) of the main screen, in global
// coordinates. Empty: the primary screen's available geometry.
inline std::function<QRect()> MainScreenArea;

// The last question on screen was answered and no other inner loop is on
// the stack (Prompts::InnerLoop). Empty: nothing waits for it.
inline std::function<void()> QuestionsAnswered;

// The folder of the shipped resources. Empty: resourcesFolder().
inline std::function<QString()> ResourcesFolder;

}  // namespace CoreHooks
