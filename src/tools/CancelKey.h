#pragma once

#include <QKeyEvent>

// Ctrl+. (the Mac's Command-period): the cancel button's key, as Escape is.
inline bool isCancelKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Period &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}
