#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

// Ctrl+W without Alt or Meta: closes the window that has it.
inline bool isCloseKey(int key, Qt::KeyboardModifiers modifiers) {
    return key == Qt::Key_W && (modifiers & Qt::ControlModifier) &&
           !(modifiers & (Qt::AltModifier | Qt::MetaModifier));
}

// For a window's event(): accepts the shortcut override of the close key, so
// the key reaches the window's key handler even when a menubar item claims
// it. True when the event was the close key's.
inline bool claimCloseKey(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isCloseKey(key->key(), key->modifiers()))
        return false;
    event->accept();
    return true;
}

// For a window's key handler: Return or Enter on a push or tool button that
// has the focus presses that button (a push button that is not auto-default
// leaves the key to its window). True when a button was pressed.
inline bool pressFocusedButton(QWidget* window, const QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return false;
    QWidget* focus = window->focusWidget();
    if (!focus || focus->window() != window || !focus->isEnabled())
        return false;
    if (!qobject_cast<QPushButton*>(focus) && !qobject_cast<QToolButton*>(focus))
        return false;
    static_cast<QAbstractButton*>(focus)->click();
    return true;
}
