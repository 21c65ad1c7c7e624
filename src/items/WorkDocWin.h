/*
 * Declares the document editor: a set of public widget pointers filled by the constructor, plus
 * the mode flag and element reference that Populate sets and saving uses.
 */
#pragma once

#include "items/WorkItemEditor.h"
#include "items/WorkshopOps.h"

class QLineEdit;

// The workshop document item editor.
class WorkDocWin : public WorkItemEditor {
    Q_OBJECT
public:
    explicit WorkDocWin(QWidget* parent = nullptr);

    // True when saving must create an element, false when it must rewrite docnode. Populate sets
    // it from the kind of entry it gets.
    bool newdocrec = false;
    XmlRef docnode;

    QLineEdit* TitleField = nullptr;
    QComboBox* PlatformField = nullptr;
    QComboBox* BrowserField = nullptr;
    QLineEdit* URLField = nullptr;
    QToolButton* URLBtn = nullptr;
    QLineEdit* ReporterField = nullptr;
    QLineEdit* EmailField = nullptr;
    QToolButton* EmailBtn = nullptr;

    // Edit mode for a DocItem; new mode in the first category otherwise.
    void Populate(const XmlRef& workshop, const XmlRef& entry);
    void AddNewDoc();
    void UpdateDoc();
    void URLBtn_Action();
    void EmailBtn_Action();

    WorkshopOps::DocFields fields() const;

    static const QStringList& platforms();
    static const QStringList& browsers();

protected:
    void save() override;
};
