/*
 * Sets up keyboard use of a window with Qt's own switches: auto-default for its buttons, and a
 * filter that turns on focus drawing at each show.
 */
#include "core/WindowFocus.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>

void pressFocusedOnReturn(QWidget* window) {
    // Outside a dialog a push button takes Return only when auto-default.
    for (QPushButton* b : window->findChildren<QPushButton*>())
        b->setAutoDefault(true);
}

namespace {

class FocusDrawer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
};

}  // namespace

void drawFocusFromStart(QWidget* window) {
    // The window owns the filter, so both are deleted together.
    window->installEventFilter(new FocusDrawer(window));
}
