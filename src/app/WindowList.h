#pragma once

#include <QList>
#include <QPointer>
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

// Held by a window while it asks its own close question (its closeEvent):
// a close from its frame meanwhile is that same close, so the window stays
// shown until the question is answered.
class ClosingQuestion {
public:
    explicit ClosingQuestion(QWidget* window);
    ~ClosingQuestion();
    ClosingQuestion(const ClosingQuestion&) = delete;
    ClosingQuestion& operator=(const ClosingQuestion&) = delete;

private:
    QPointer<QWidget> m_window;
};

// A window that accepted its close says so; one that never did may still
// hold work, shown or not.
void markClosed(QWidget* window);
bool closed(const QWidget* window);

// Every top-level window that has not closed, visible or hidden: the
// visible ones front to back, then the hidden ones.
QList<QWidget*> openWindows();

}  // namespace WindowList
