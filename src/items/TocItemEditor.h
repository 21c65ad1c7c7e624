#pragma once

#include "items/ItemEditor.h"

class QComboBox;

// What the page and chapter editors share: the "Located in" menu and the
// table-of-contents root it was filled from.
class TocItemEditor : public ItemEditor {
    Q_OBJECT
public:
    bool brandnew = false;
    XmlRef maintocnode;
    QComboBox* LocMenu = nullptr;

    // Fills LocMenu from root and selects the row of selected (row 0 when no
    // row carries it). Reports its own failures.
    void PopLocMenu(const XmlRef& root, const XmlRef& selected);

    // The element of the selected row; null when none is selected.
    XmlRef selectedLocation() const;

protected:
    using ItemEditor::ItemEditor;
};
