#pragma once

#include "items/WorkItemEditor.h"
#include "items/WorkshopOps.h"

class QLineEdit;

// The workshop link item editor.
class WorkURLWin : public WorkItemEditor {
    Q_OBJECT
public:
    explicit WorkURLWin(QWidget* parent = nullptr);

    bool newurlrec = false;
    XmlRef urlnode;

    QLineEdit* URLField = nullptr;
    QToolButton* URLBtn = nullptr;
    QLineEdit* TitleField = nullptr;

    // Edit mode for a URLItem; new mode in the first category otherwise.
    void Populate(const XmlRef& workshop, const XmlRef& entry);
    void AddNewURL();
    void UpdateURL();
    void URLBtn_Action();

    WorkshopOps::UrlFields fields() const;

protected:
    void save() override;
    // Priority "Low", the address "http://".
    void applyPresets() override;
};
