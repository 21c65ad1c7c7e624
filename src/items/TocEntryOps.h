#pragma once

#include "items/ItemResult.h"

#include <QString>
#include <optional>

// The headless saves of the page and chapter editors. Each add or update
// checks everything it needs before it writes, so a thrown QPError leaves the
// document as it was.
namespace TocEntryOps {

struct PageFields {
    QString title;
    QString source;
    QString keywords;
    QString description;
};

// The page editor's save checks, in order; the first that fails.
std::optional<Refusal> checkPage(const PageFields& fields);
// The chapter editor's title checks.
std::optional<Refusal> checkChapter(const QString& title);
// The editors' checks of a title alone (a rename in place): a chapter's or
// a page's.
std::optional<Refusal> checkTitle(const QString& title, bool chapter);

// Appends a page with the four attributes as the last child of location.
// Broadcast 200 (page, location).
ItemResult AddNewPage(const XmlRef& root, const XmlRef& location, const PageFields& fields);
// Rewrites the page's four attributes; moves it to the end of target when
// target is not its parent. Broadcast 201 (page) or 202 (page, target).
ItemResult UpdatePage(const XmlRef& page, const XmlRef& target, const PageFields& fields);

// Appends a chapter with its name as the last child of location.
// Broadcast 200 (chapter, location).
ItemResult AddNewChap(const XmlRef& root, const XmlRef& location, const QString& title);
// Renames the chapter and moves it to the end of target when target is not
// its parent; a target that is the chapter itself or inside it is refused
// before anything is written. Broadcast 201 (chapter) or 202 (chapter, target).
ItemResult UpdateChap(const XmlRef& chapter, const XmlRef& target, const QString& title);

// The page's fields as the editor shows them.
PageFields readPage(pugi::xml_node page);

}  // namespace TocEntryOps
