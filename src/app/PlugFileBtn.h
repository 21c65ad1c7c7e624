#pragma once

#include <QPushButton>

// The file button of a file row in a code plugin's insert dialog.
// dspindex is the number of the row whose text field it fills; the dialog
// reads it from the control that raised the event.
class PlugFileBtn : public QPushButton {
    Q_OBJECT
public:
    explicit PlugFileBtn(QWidget* parent = nullptr) : QPushButton(parent) {}
    qint32 dspindex = 0;
};
