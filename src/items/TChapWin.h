#pragma once

#include "items/TocItemEditor.h"

class QLineEdit;

// The chapter editor: creates a table-of-contents chapter, or renames one
// and moves it with everything in it.
class TChapWin : public TocItemEditor {
    Q_OBJECT
public:
    explicit TChapWin(QWidget* parent = nullptr);

    XmlRef chapnode;
    QLineEdit* TitleField = nullptr;

    // Edit mode for a chapter element (letter case of the name ignored);
    // new-chapter mode at the root otherwise.
    void Populate(const XmlRef& root, const XmlRef& entry);
    void AddNewChap();
    void UpdateChap();

protected:
    void save() override;
};
