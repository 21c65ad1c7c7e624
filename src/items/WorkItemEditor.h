#pragma once

#include "items/ItemEditor.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

// What the document and link item editors share: the category popup with
// the Workshop element it was filled from, the priority popup, the notes
// field and the date line.
class WorkItemEditor : public ItemEditor {
    Q_OBJECT
public:
    XmlRef mainworknode;
    QComboBox* ParentPMenu = nullptr;
    QComboBox* StatusPMenu = nullptr;
    QPlainTextEdit* DetailsField = nullptr;
    QLabel* ModifyLabel = nullptr;

    // Fills ParentPMenu with the workshop's categories and selects the row
    // of category (the first row when no row carries it). Reports its own
    // failures.
    void PopCatMenu(const XmlRef& workshop, const XmlRef& category);

    // The category of the selected row; null when there is none.
    XmlRef selectedCategory() const;

protected:
    using ItemEditor::ItemEditor;

    QComboBox* addPriorityPopup(const QRect& place);
    QPlainTextEdit* addDetails(const QRect& place);
    QToolButton* addPictureButton(const QString& name, const QString& picture, const QRect& place);
    void showModified(const QString& date);
    // Priority "Low".
    void applyPresets() override;
};
