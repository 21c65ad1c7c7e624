#pragma once

#include "items/ItemResult.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The workshop tree's readers and writers as the three workshop editors use
// them. Each add or update checks what it needs before it writes, so a thrown
// QPError leaves the document as it was.
namespace WorkshopOps {

// Priority popup rows; the index is the stored status.
inline const QStringList kPriorities = {QStringLiteral("High"), QStringLiteral("Medium"),
                                        QStringLiteral("Low")};

// The category icon captions, index = icon number.
const QStringList& iconCaptions();
// The caption shown for an icon number: numbers outside 0-9 show as 0 does.
QString iconCaption(int icon);

// Notes line ends: "\n" <-> "#|#".
QString encodeNotes(const QString& text);
QString decodeNotes(const QString& stored);

// The date stamp: YYYY-MM-DD.
QString dateStamp(const QDate& date);

struct DocFields {
    QString title;
    int status = 2;
    QString url;
    QString platform;
    QString browser;
    QString reporter;
    QString email;
    QString details;  // "\n" line ends
};

struct UrlFields {
    QString url = QStringLiteral("http://");
    QString title;
    QString notes;  // "\n" line ends
    int status = 2;
};

// Checks of the three editors: the first required field that is empty or a
// single space, as "Required Field: <label>".
std::optional<Refusal> checkDoc(const DocFields& fields);
std::optional<Refusal> checkUrl(const UrlFields& fields);
std::optional<Refusal> checkCategory(const QString& name);

// One row of the category popup.
struct CategoryRow {
    QString name;
    XmlRef node;
};
struct CategoryMenu {
    std::vector<CategoryRow> rows;
    int selected = -1;  // -1 only when there is no row
};
// The Category children of workshop; the row of preset selected (identity),
// else the first row.
CategoryMenu buildCategoryMenu(const XmlRef& workshop, pugi::xml_node preset);

// Reading an item into the editor's fields; a missing child leaves the
// field at the value in defaults.
DocFields readDoc(pugi::xml_node item, const DocFields& defaults = {});
UrlFields readUrl(pugi::xml_node item, const UrlFields& defaults = {});
// The stored status as the editors' popup index (0-2); outside that range Low.
int statusIndex(pugi::xml_node item);

// Broadcast 301 (category, false).
ItemResult AddNewDoc(const XmlRef& category, const DocFields& fields, const QDate& today);
ItemResult AddNewURL(const XmlRef& category, const UrlFields& fields, const QDate& today);
// Rewrites the item in place (only children that exist) and moves it to the
// end of category when that is not its parent. Broadcast 301 (category, moved).
ItemResult UpdateDoc(const XmlRef& item, const XmlRef& category, const DocFields& fields,
                     const QDate& today);
ItemResult UpdateURL(const XmlRef& item, const XmlRef& category, const UrlFields& fields,
                     const QDate& today);

// Appends a Category (name, icon) to workshop. Broadcast 303 (name, icon, element).
ItemResult AddNewCat(const XmlRef& workshop, const QString& name, int icon);
// Rewrites name and icon. Broadcast 302 (name, icon).
ItemResult UpdateCat(const XmlRef& category, const QString& name, int icon);

}  // namespace WorkshopOps
