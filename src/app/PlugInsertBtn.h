#pragma once

#include <QComboBox>

// The insert pop-up of an insert row in a code plugin's insert dialog.
// dspindex is the number of the row whose text field it fills; the dialog
// reads it from the control that raised the event.
class PlugInsertBtn : public QComboBox {
    Q_OBJECT
public:
    explicit PlugInsertBtn(QWidget* parent = nullptr) : QComboBox(parent) {}
    qint32 dspindex = 0;
};
