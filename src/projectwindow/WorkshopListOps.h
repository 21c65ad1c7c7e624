#pragma once

#include "core/XmlRef.h"

#include <QList>
#include <QString>
#include <optional>

class ProjectDocument;

// The workshop list's work on the document: how a row looks, what the
// status line says, what a double-click opens, and moving categories and
// items by dragging. The window only builds rows from what these give.
namespace WorkshopListOps {

// Priority text and picture of a `DocItem` or `URLItem` row, by `status`
// read as a number (missing or not a number: 0): 0 "High", 1 "Medium",
// else "Low"; pictures docred/docgold/docwhite, urlred/urlgold/urlwhite.
struct ItemLook {
    QString priority;
    QString picture;
};
ItemLook itemLook(pugi::xml_node item);

// The picture of a `Category` row: its `icon` 1-9, else the folder picture.
QString categoryPicture(pugi::xml_node category);

// The status line for the selected row's element; nullopt leaves the line
// as it is (an element of another name).
std::optional<QString> statusLine(pugi::xml_node element, const QString& rowText,
                                  const QString& priorityText);

// What a double-click on a row opens.
enum class Open { Nothing, CategoryEditor, DocumentEditor, Link };
Open doubleClickAction(pugi::xml_node element);
// The `link` of a `URLItem`'s first `Url` child; empty when there is none.
QString linkOf(pugi::xml_node urlItem);
// Opens the link of a `URLItem` when its scheme is allowed (http, https,
// ftp, mailto); any other is refused with a message. True when opened.
bool openLink(pugi::xml_node urlItem);

// --- Moving by dragging ---------------------------------------------------

// Puts a category before `anchor` (another category of the workshop), or
// last in the workshop when anchor is null. Marks the project modified.
// Throws QPError (document unchanged) when the document refuses.
void moveCategory(ProjectDocument& project, const XmlRef& workshop, const XmlRef& category,
                  const XmlRef& anchor);
// Puts an item into `category` before `before` when that is one of the
// category's children, else last in the category. Marks the project
// modified. Throws QPError (document unchanged) when the document refuses.
void moveItem(ProjectDocument& project, const XmlRef& item, const XmlRef& category,
              const XmlRef& before);

struct ReorderResult {
    enum Kind { Nothing, CategoryMoved, ItemMoved, Failed };
    Kind kind = Nothing;
    // CategoryMoved: the category whose row the moved category's row goes
    // before; null: the end of the list.
    XmlRef anchor;
    // ItemMoved: the category whose rows are built anew when it is expanded.
    XmlRef category;
};
// The list's reorder event. `rows` are the elements of the list's rows in
// order, without the dragged row and the rows shown under it; newPosition
// and parentRow count in that list (parentRow -1: the top level). A
// category stays at the top level; an item dropped outside every category
// changes nothing. Failures are reported (Nil / Bounds / other) and give
// Failed with the document unchanged.
ReorderResult DragReorderRows(ProjectDocument& project, const XmlRef& workshop,
                              const QList<XmlRef>& rows, const XmlRef& dragged, int newPosition,
                              int parentRow);

}  // namespace WorkshopListOps
