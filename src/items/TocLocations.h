#pragma once

#include "core/XmlRef.h"

#include <QString>
#include <optional>
#include <vector>

// The rows of the "Located in" menu of the page and chapter editors.
struct LocationRow {
    QString text;
    XmlRef node;               // the helpbook root or a chapter element
    bool pathFailed = false;   // the chapter's path could not be built
};

struct LocationMenu {
    std::vector<LocationRow> rows;
    int selected = 0;  // index of the preselected row
};

namespace TocLocations {

inline const QString kRootRow = QStringLiteral("Main (Root Directory)");

// The chapter's path below root: the names of its ancestors under root and
// its own name joined by "/". Empty when the walk up never meets root.
std::optional<QString> chapterPath(pugi::xml_node root, pugi::xml_node chapter);

// Row 0 is the root; then every chapter element of root's document in
// document order. The row whose element is selected is preselected (the last
// such row), else row 0.
LocationMenu build(const XmlRef& root, pugi::xml_node selected);

}  // namespace TocLocations
