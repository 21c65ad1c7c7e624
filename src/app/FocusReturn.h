#pragma once

class QWidget;

// Where the keyboard focus goes when a window closes: back to the control
// it was opened from. A window opened from a menu (the menu bar still has
// the keyboard) would otherwise hand the focus to that menu bar again.
namespace FocusReturn {

// Starts remembering, in each window, the control that last had the focus
// outside its menus, and watching the windows that open and close. Once per
// program; later calls do nothing.
void track();

// The focused control, or, while a menu bar or menu has the keyboard, the
// control of that window it took the focus from (nullptr: none).
QWidget* outsideMenus();

}  // namespace FocusReturn
