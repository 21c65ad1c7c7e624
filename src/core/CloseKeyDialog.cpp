/*
 * Closes a dialog on Ctrl+W: event() claims the key at its shortcut override, and keyPressEvent()
 * then passes it to the virtual Event_KeyDown, which rejects the dialog.
 */
#include "core/CloseKeyDialog.h"

#include "core/CloseKey.h"

bool CloseKeyDialog::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (isCloseKey(key, modifiers))
        reject();
    return false;
}

bool CloseKeyDialog::event(QEvent* event) {
    if (claimCloseKey(event))
        return true;
    return QDialog::event(event);
}

void CloseKeyDialog::keyPressEvent(QKeyEvent* event) {
    if (isCloseKey(event->key(), event->modifiers())) {
        // The result is ignored: the close key goes no further, whatever an override returns.
        Event_KeyDown(event->key(), event->modifiers());
        return;
    }
    if (pressFocusedButton(this, event))
        return;
    QDialog::keyPressEvent(event);
}
