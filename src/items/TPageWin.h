#pragma once

#include "items/TocEntryOps.h"
#include "items/TocItemEditor.h"

class QLineEdit;

// The page editor: creates a table-of-contents page or changes one in place
// and moves it to another chapter.
class TPageWin : public TocItemEditor {
    Q_OBJECT
public:
    explicit TPageWin(QWidget* parent = nullptr);

    QString sourcewell;  // the project's source folder
    XmlRef pagenode;

    QLineEdit* TitleField = nullptr;
    QLineEdit* SourceField = nullptr;
    QLineEdit* KeyField = nullptr;
    QLineEdit* DescField = nullptr;
    QPushButton* SelectBtn = nullptr;

    // Edit mode for a page element; new-page mode at the root otherwise.
    void Populate(const XmlRef& root, const XmlRef& entry);
    // Writes the source text of the file into the source field.
    void FillSourceField(const QString& file);
    void SelectBtn_Action();
    void AddNewPage();
    void UpdatePage();

    TocEntryOps::PageFields fields() const;

protected:
    void save() override;
};
