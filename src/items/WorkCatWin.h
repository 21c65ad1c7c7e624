#pragma once

#include "items/ItemEditor.h"

class QLineEdit;
class QPushButton;

// The workshop category editor: a name and an icon number.
class WorkCatWin : public ItemEditor {
    Q_OBJECT
public:
    explicit WorkCatWin(QWidget* parent = nullptr);

    bool newcatrec = false;
    int currenticon = 0;
    XmlRef catnode;
    XmlRef mainworknode;

    QLineEdit* TitleField = nullptr;
    QPushButton* IconBtn = nullptr;  // its menu offers the icon table

    // Edit mode for a Category element; otherwise Save appends a new one to
    // the workshop.
    void Populate(const XmlRef& workshop, const XmlRef& entry);
    // Shows the icon number on the icon button (captions and pictures of the
    // icon table; numbers outside 0-9 show as 0 does) and keeps it.
    void SetIconBtn(int icon);
    // A row of the icon menu was chosen.
    void IconBtn_Action(int row);
    void AddNewCat();
    void UpdateCat();

protected:
    void save() override;
    // Icon 0, "New Folder".
    void applyPresets() override;
};
