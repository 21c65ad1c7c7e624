/*
 * Fills the location menu shared by the page and chapter editors, storing each row's element as
 * item data so that a save can read it back.
 */
#include "items/TocItemEditor.h"

#include "core/QPError.h"
#include "items/TocLocations.h"

#include <QComboBox>

void TocItemEditor::PopLocMenu(const XmlRef& root, const XmlRef& selected) {
    try {
        LocMenu->clear();
        maintocnode = root;
        if (root.isNull())
            throw QPError("No table of contents.");
        const LocationMenu menu = TocLocations::build(root, selected.node());
        for (const LocationRow& row : menu.rows) {
            // A row whose path failed is reported but still added, because menu.selected counts
            // every row.
            if (row.pathFailed)
                reportRoutineError(QStringLiteral("GetChapPath"));
            LocMenu->addItem(row.text, QVariant::fromValue(row.node));
        }
        LocMenu->setCurrentIndex(menu.selected);
    } catch (const std::exception&) {
        reportRoutineError(QStringLiteral("PopLocMenu"));
    }
}

XmlRef TocItemEditor::selectedLocation() const {
    // An empty menu has index -1, and the null result makes a later save throw.
    if (LocMenu->currentIndex() < 0)
        return {};
    return LocMenu->currentData().value<XmlRef>();
}
