/*
 * Reads and writes the workshop part of the project XML: categories, and the document and link
 * items inside them. The editors first call a check function, which returns a refusal for a blank
 * required field, and then an add or update function, which throws on a bad target and otherwise
 * returns an ItemResult with the element, a message code and its values. Adds build a new element
 * and remove it again on failure. Updates test the item, the category and the move before the
 * first write, and move the item last. Notes pass through encodeNotes and decodeNotes, so the
 * editors see only ordinary line ends.
 */
#include "items/WorkshopOps.h"

#include "core/LKDataCaster.h"
#include "core/QPError.h"
#include "project/XmlChecked.h"

#include <cstring>

namespace WorkshopOps {

namespace {

const QString kLineEnd = QStringLiteral("\n");
const QString kStoredLineEnd = QStringLiteral("#|#");

// For "Title" the heading is "Required Field: Title", and the list in the third part holds the
// bare label.
Refusal requiredField(const QString& label) {
    return {QStringLiteral("Required Field: ") + label,
            QStringLiteral("Please add data to that required field."), {label}};
}

// Text may be held as plain character data or as a CDATA section; both count. A null node is
// neither, so callers may pass the first child of an empty element.
bool isText(pugi::xml_node node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Add and update call this before they change anything, so a missing category costs no data.
pugi::xml_node categoryElement(const XmlRef& category) {
    if (category.isNull() || category.node().type() != pugi::node_element)
        throw QPError("No category is selected.");
    return category.node();
}

// The stored notes text of an item, when its first Notes child starts with text.
std::optional<QString> notesText(pugi::xml_node item) {
    // Only the first child is read. With no Notes, or an empty one, the result is nullopt rather
    // than an empty string, which lets readDoc and readUrl keep their default.
    const pugi::xml_node notes = item.child("Notes");
    if (notes && isText(notes.first_child()))
        return decodeNotes(QString::fromUtf8(notes.first_child().value()));
    return std::nullopt;
}

void setNotes(pugi::xml_node notes, const QString& text) {
    pugi::xml_node first = notes.first_child();
    // Existing text is overwritten in its own node; appending instead would leave the old notes in
    // front of the new ones.
    if (isText(first)) {
        if (!first.set_value(encodeNotes(text).toUtf8().constData()))
            throw QPError("The notes could not be stored.");
        return;
    }
    xmlchecked::appendText(notes, encodeNotes(text));
}

// Shared by add and update, so "date" is renewed on each save and shows the last change. The
// status is stored as the popup index: High is "0", Low is "2".
void writeHead(pugi::xml_node item, const QString& title, int status, const QDate& today) {
    xmlchecked::setAttribute(item, "name", title);
    xmlchecked::setAttribute(item, "status", QString::number(status));
    xmlchecked::setAttribute(item, "date", dateStamp(today));
}

// Creates the item under category with everything appended; removed again
// when any step fails.
template <typename Fill>
pugi::xml_node createItem(pugi::xml_node category, const char* name, Fill fill) {
    pugi::xml_node item = xmlchecked::appendElement(category, name);
    try {
        fill(item);
    } catch (...) {
        // Removing the item takes its children with it: if appending Browser fails, the Url and
        // Platform already added go too. The exception then travels on to the caller.
        category.remove_child(item);
        throw;
    }
    return item;
}

// Guards against a null reference or an element of another kind; the name must match exactly,
// including case.
void checkItem(const XmlRef& item, const char* kind) {
    if (item.isNull() || std::strcmp(item.node().name(), kind) != 0)
        throw QPError(QStringLiteral("No %1 is being edited.").arg(QLatin1String(kind)));
}

ItemResult itemSaved(const XmlRef& item, const XmlRef& category, bool moved) {
    ItemResult result;
    result.node = item;
    result.code = LKDataCaster::MsgWorkItemSaved;
    // The order is part of the message: first the category, then whether the item changed its
    // parent.
    result.values = {QVariant::fromValue(category), QVariant(moved)};
    return result;
}

// Moves item into category when that is not its parent; checked first by
// the callers through prepareMove.
bool prepareMove(pugi::xml_node item, pugi::xml_node category) {
    // Nodes compare by identity, so two categories with the same name still count as different.
    // Nothing moves here; the result tells the caller to run moveToEnd after the fields are
    // written.
    if (item.parent() == category)
        return false;
    checkMove(item, category);
    return true;
}

}  // namespace

const QStringList& iconCaptions() {
    static const QStringList captions = {
        QStringLiteral("New Folder"),        QStringLiteral("Notes"),
        QStringLiteral("To Do Items"),       QStringLiteral("Testing"),
        QStringLiteral("Feature Requests"),  QStringLiteral("Bug Reports"),
        QStringLiteral("Known Limitations"), QStringLiteral("Code Snippets"),
        QStringLiteral("URL Bookmarks"),     QStringLiteral("History Archive")};
    return captions;
}

QString iconCaption(int icon) {
    // The range test makes 12 or -1 show "New Folder"; value() alone would return an empty string
    // for them.
    return iconCaptions().value(icon >= 0 && icon <= 9 ? icon : 0);
}

// Two lines "a" and "b" are stored as "a#|#b"; decodeNotes turns that back into two lines.
QString encodeNotes(const QString& text) {
    QString stored = text;
    stored.replace(kLineEnd, kStoredLineEnd);
    return stored;
}

QString decodeNotes(const QString& stored) {
    QString text = stored;
    text.replace(kStoredLineEnd, kLineEnd);
    return text;
}

QString dateStamp(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<Refusal> checkDoc(const DocFields& fields) {
    if (isBlankField(fields.title))
        return requiredField(QStringLiteral("Title"));
    return std::nullopt;
}

std::optional<Refusal> checkUrl(const UrlFields& fields) {
    // The order decides which label is reported: with both fields blank the refusal names URL, not
    // Title.
    if (isBlankField(fields.url))
        return requiredField(QStringLiteral("URL"));
    if (isBlankField(fields.title))
        return requiredField(QStringLiteral("Title"));
    return std::nullopt;
}

std::optional<Refusal> checkCategory(const QString& name) {
    if (isBlankField(name))
        return requiredField(QStringLiteral("Category"));
    return std::nullopt;
}

CategoryMenu buildCategoryMenu(const XmlRef& workshop, pugi::xml_node preset) {
    CategoryMenu menu;
    if (workshop.isNull())
        return menu;
    for (pugi::xml_node child = workshop.node().first_child(); child; child = child.next_sibling()) {
        // Only direct children count; text, comments and other elements are skipped, so a row
        // number is not the child's position in the workshop.
        if (child.type() == pugi::node_element && std::strcmp(child.name(), "Category") == 0)
            menu.rows.push_back({attrText(child, "name"), workshop.at(child)});
    }
    if (menu.rows.empty())
        return menu;
    menu.selected = 0;
    if (preset && std::strcmp(preset.name(), "Category") == 0) {
        for (size_t i = 0; i < menu.rows.size(); ++i) {
            // Compares the element, not the name, so among equally named categories the right one
            // is selected. With rows A, B, C and C as preset, selected becomes 2.
            if (menu.rows[i].node.node() == preset) {
                menu.selected = static_cast<int>(i);
                break;
            }
        }
    }
    return menu;
}

int statusIndex(pugi::xml_node item) {
    const int status = leadingNumber(attrText(item, "status"));
    // Keeps the index inside the popup's three rows: 1 stays 1, while 7 becomes 2.
    return status >= 0 && status <= 2 ? status : 2;
}

DocFields readDoc(pugi::xml_node item, const DocFields& defaults) {
    // Title and status are replaced in every case, the rest only when the child exists. An item
    // without Rep keeps both reporter and email from defaults.
    DocFields f = defaults;
    f.title = attrText(item, "name");
    f.status = statusIndex(item);
    if (const pugi::xml_node url = item.child("Url"))
        f.url = attrText(url, "link");
    if (const pugi::xml_node platform = item.child("Platform"))
        f.platform = attrText(platform, "name");
    if (const pugi::xml_node browser = item.child("Browser"))
        f.browser = attrText(browser, "name");
    if (const pugi::xml_node rep = item.child("Rep")) {
        f.reporter = attrText(rep, "name");
        f.email = attrText(rep, "email");
    }
    if (const std::optional<QString> notes = notesText(item))
        f.details = *notes;
    return f;
}

UrlFields readUrl(pugi::xml_node item, const UrlFields& defaults) {
    UrlFields f = defaults;
    f.title = attrText(item, "name");
    f.status = statusIndex(item);
    if (const pugi::xml_node url = item.child("Url"))
        f.url = attrText(url, "link");
    if (const std::optional<QString> notes = notesText(item))
        f.notes = *notes;
    return f;
}

ItemResult AddNewDoc(const XmlRef& category, const DocFields& f, const QDate& today) {
    const pugi::xml_node parent = categoryElement(category);
    // All five children are created even for empty fields, because UpdateDoc writes only to
    // children that are already there.
    const pugi::xml_node item = createItem(parent, "DocItem", [&](pugi::xml_node doc) {
        writeHead(doc, f.title, f.status, today);
        xmlchecked::setAttribute(xmlchecked::appendElement(doc, "Url"), "link", f.url);
        xmlchecked::setAttribute(xmlchecked::appendElement(doc, "Platform"), "name", f.platform);
        xmlchecked::setAttribute(xmlchecked::appendElement(doc, "Browser"), "name", f.browser);
        const pugi::xml_node rep = xmlchecked::appendElement(doc, "Rep");
        xmlchecked::setAttribute(rep, "name", f.reporter);
        xmlchecked::setAttribute(rep, "email", f.email);
        setNotes(xmlchecked::appendElement(doc, "Notes"), f.details);
    });
    return itemSaved(category.at(item), category, false);
}

ItemResult AddNewURL(const XmlRef& category, const UrlFields& f, const QDate& today) {
    const pugi::xml_node parent = categoryElement(category);
    // A link has just two children, Url and Notes; the rest sits in attributes of the item.
    const pugi::xml_node item = createItem(parent, "URLItem", [&](pugi::xml_node url) {
        writeHead(url, f.title, f.status, today);
        xmlchecked::setAttribute(xmlchecked::appendElement(url, "Url"), "link", f.url);
        setNotes(xmlchecked::appendElement(url, "Notes"), f.notes);
    });
    return itemSaved(category.at(item), category, false);
}

ItemResult UpdateDoc(const XmlRef& item, const XmlRef& category, const DocFields& f,
                     const QDate& today) {
    checkItem(item, "DocItem");
    const pugi::xml_node to = categoryElement(category);
    const pugi::xml_node doc = item.node();
    // Worked out before the writes, so a refused move leaves the item untouched, and before
    // moveToEnd, after which the old parent could no longer be compared.
    const bool moves = prepareMove(doc, to);
    writeHead(doc, f.title, f.status, today);
    if (const pugi::xml_node url = doc.child("Url"))
        xmlchecked::setAttribute(url, "link", f.url);
    if (const pugi::xml_node platform = doc.child("Platform"))
        xmlchecked::setAttribute(platform, "name", f.platform);
    if (const pugi::xml_node browser = doc.child("Browser"))
        xmlchecked::setAttribute(browser, "name", f.browser);
    if (const pugi::xml_node rep = doc.child("Rep")) {
        xmlchecked::setAttribute(rep, "name", f.reporter);
        xmlchecked::setAttribute(rep, "email", f.email);
    }
    if (const pugi::xml_node notes = doc.child("Notes"))
        setNotes(notes, f.details);
    // The move comes last, when the fields have been written without an exception.
    if (moves)
        moveToEnd(doc, to);
    return itemSaved(item, category, moves);
}

ItemResult UpdateURL(const XmlRef& item, const XmlRef& category, const UrlFields& f,
                     const QDate& today) {
    checkItem(item, "URLItem");
    const pugi::xml_node to = categoryElement(category);
    const pugi::xml_node url = item.node();
    // Same order as in UpdateDoc: test the move, write, then move.
    const bool moves = prepareMove(url, to);
    writeHead(url, f.title, f.status, today);
    if (const pugi::xml_node link = url.child("Url"))
        xmlchecked::setAttribute(link, "link", f.url);
    if (const pugi::xml_node notes = url.child("Notes"))
        setNotes(notes, f.notes);
    if (moves)
        moveToEnd(url, to);
    return itemSaved(item, category, moves);
}

ItemResult AddNewCat(const XmlRef& workshop, const QString& name, int icon) {
    if (workshop.isNull() || workshop.node().type() != pugi::node_element)
        throw QPError("The project has no workshop.");
    pugi::xml_node parent = workshop.node();
    pugi::xml_node category = xmlchecked::appendElement(parent, "Category");
    try {
        xmlchecked::setAttribute(category, "name", name);
        xmlchecked::setAttribute(category, "icon", QString::number(icon));
    } catch (...) {
        // Without this, a failed attribute would leave a nameless or iconless category in the
        // popup.
        parent.remove_child(category);
        throw;
    }
    ItemResult result;
    result.node = workshop.at(category);
    result.code = LKDataCaster::MsgWorkCategoryAdded;
    // The new element goes along as the third value, so a receiver need not search for it by name.
    result.values = {QVariant(name), QVariant(icon), QVariant::fromValue(result.node)};
    return result;
}

ItemResult UpdateCat(const XmlRef& category, const QString& name, int icon) {
    // Throws before the first write when the reference is null or not a Category.
    checkItem(category, "Category");
    xmlchecked::setAttribute(category.node(), "name", name);
    // The number is stored as given; iconCaption deals with values outside 0-9 when it is shown.
    xmlchecked::setAttribute(category.node(), "icon", QString::number(icon));
    ItemResult result;
    result.node = category;
    result.code = LKDataCaster::MsgWorkCategoryUpdated;
    result.values = {QVariant(name), QVariant(icon)};
    return result;
}

}  // namespace WorkshopOps
