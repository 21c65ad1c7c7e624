#pragma once

#include <QList>
#include <QWidget>

// The application's open windows from front to back. Qt keeps no stacking
// order, so the order is that of the last activation: the active window
// first, then the windows activated before it; windows never activated come
// last in creation order.
namespace WindowList {

// Starts following window activation (idempotent).
void track();

// Visible top-level windows, front to back (popups and tool tips excluded).
QList<QWidget*> frontToBack();

// The frontmost visible window, or nullptr.
QWidget* front();

// The window of this class nearest the back, or nullptr.
template <class W>
W* rearmost() {
    W* found = nullptr;
    for (QWidget* w : frontToBack())
        if (auto* typed = qobject_cast<W*>(w))
            found = typed;
    return found;
}

// Makes a window visible and brings it to the front.
void showAndRaise(QWidget* window);

}  // namespace WindowList
