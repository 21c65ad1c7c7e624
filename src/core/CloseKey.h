#pragma once

#include <QEvent>
#include <QKeyEvent>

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
