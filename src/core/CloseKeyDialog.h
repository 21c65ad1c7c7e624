#pragma once

#include <QDialog>

// A dialog that Ctrl+W closes: the key reaches Event_KeyDown even when a
// menubar item claims it as a shortcut.
class CloseKeyDialog : public QDialog {
public:
    using QDialog::QDialog;

    // Closes the dialog on the close key, as its cancel button does; never
    // reports a key as handled.
    virtual bool Event_KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
