/*
 * Holds the fixed table of workshop categories and builds the XML text of a new project from it.
 * Both functions read the same table, so a change to a category shows in the returned list and in
 * the text alike.
 */
#include "project/DefaultWorkshop.h"

namespace {
const std::array<WorkshopCategory, 9> kCategories = {{
    {"Notes", 1},
    {"To Do Items", 2},
    {"Testing", 3},
    {"Feature Requests", 4},
    {"Bug Reports", 5},
    {"Known Limitations", 6},
    {"Code Snippets", 7},
    {"URL Bookmarks", 8},
    {"History Archive", 9},
}};
}  // namespace

const std::array<WorkshopCategory, 9>& defaultWorkshopCategories() {
    return kCategories;
}

QByteArray newProjectSkeleton() {
    QByteArray text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<QuillpathProject>\n";
    text += "<Source />\n";
    text += "<TOC />\n";
    text += "<Workshop>\n";
    for (const WorkshopCategory& category : kCategories) {
        text += "<Category name=\"";
        // Names go in unescaped, so a table entry must not hold a quote, "<" or "&".
        text += category.name;
        text += "\" icon=\"";
        text += QByteArray::number(category.icon);
        text += "\" />\n";
    }
    text += "</Workshop>\n";
    text += "<Publishers />\n";
    text += "</QuillpathProject>\n";
    return text;
}
