#pragma once

#include <QComboBox>

// The list pop-up of a list row in a code plugin's insert dialog.
// dspindex is the number of the row whose text field it fills; the dialog
// reads it from the control that raised the event.
class PlugListBtn : public QComboBox {
    Q_OBJECT
public:
    explicit PlugListBtn(QWidget* parent = nullptr) : QComboBox(parent) {}
    qint32 dspindex = 0;
};
