#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

class QMainWindow;
class QToolBar;

// One item of a window's toolbar. Items named "TBSepLine…" are separator
// lines and "TBSpacer" a space that takes the free width; the others are
// buttons with a caption, a help tag and a picture.
struct ToolbarItem {
    const char* name;
    const char* caption;
    const char* tip;
    const char* icon;
};

// Builds the window's toolbar from its items, left to right, and puts it at
// the window's top; a button press calls action with the item's name.
QToolBar* buildWindowToolbar(QMainWindow* window, const QString& objectName, int iconSize,
                             std::initializer_list<ToolbarItem> items,
                             const std::function<void(const QString&)>& action);
