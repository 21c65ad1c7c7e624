/*
 * Applies the workshop list's rules to the XML elements behind its rows: row looks and status
 * text, the double-click choice, link opening and drag moves. Element names decide each case,
 * through one strict name test. A drag enters at DragReorderRows, which turns list positions into
 * elements and hands them to moveCategory or moveItem, the two functions that change the document.
 * Those throw on refusal and mark the project modified only after a successful move.
 * DragReorderRows turns the exceptions it catches into an alert and a Failed result, so the caller
 * reads the outcome from the returned kind.
 */
#include "projectwindow/WorkshopListOps.h"

#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "core/ExternalUrl.h"
#include "items/ItemResult.h"
#include "project/ProjectDocument.h"

#include <cstring>
#include <exception>

namespace WorkshopListOps {

namespace {

// A null node gives false, so callers can pass the result of a failed lookup. The comparison is
// exact and case-sensitive, and text or comment nodes never match.
bool named(pugi::xml_node node, const char* name) {
    return node && node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// pugixml returns an empty string for a missing attribute, so absent and empty attributes look the
// same to callers.
QString attr(pugi::xml_node node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

// Failures of the reorder event, told apart as the alerts name them.
struct NilError : QPError {
    using QPError::QPError;
};
struct BoundsError : QPError {
    using QPError::QPError;
};

QString supportLine() {
    return QStringLiteral("Please report this error to ") + QPGlobals::supportcontact + ".";
}

}  // namespace

ItemLook itemLook(pugi::xml_node item) {
    static const char* docPics[] = {"docred", "docgold", "docwhite"};
    static const char* urlPics[] = {"urlred", "urlgold", "urlwhite"};
    static const char* texts[] = {"High", "Medium", "Low"};
    const int status = leadingNumber(attr(item, "status"));
    // Levels index the three tables, so anything except 0 and 1 must land on 2 to stay in range. A
    // status of 1 on a URLItem gives "Medium" and urlgold; a status of 7 gives "Low" and urlwhite.
    const int level = status == 0 ? 0 : status == 1 ? 1 : 2;
    const bool link = named(item, "URLItem");
    return {QString::fromLatin1(texts[level]),
            QString::fromLatin1(link ? urlPics[level] : docPics[level])};
}

QString categoryPicture(pugi::xml_node category) {
    return QPGlobals::GetIconName(leadingNumber(attr(category, "icon")));
}

// A category, or a link without a Url child, yields a single space, which replaces the previous
// text. Only an element of another kind gives nullopt.
std::optional<QString> statusLine(pugi::xml_node element, const QString& rowText,
                                  const QString& priorityText) {
    if (named(element, "Category"))
        return QStringLiteral(" ");
    if (named(element, "DocItem"))
        return QStringLiteral("Selected Item \"") + rowText + QStringLiteral("\" = Priority: ") +
               priorityText + QStringLiteral(", Modified: ") + attr(element, "date");
    if (named(element, "URLItem")) {
        const pugi::xml_node url = element.child("Url");
        if (!url)
            return QStringLiteral(" ");
        return QStringLiteral("Selected URL = ") + attr(url, "link");
    }
    return std::nullopt;
}

Open doubleClickAction(pugi::xml_node element) {
    if (named(element, "Category"))
        return Open::CategoryEditor;
    if (named(element, "DocItem"))
        return Open::DocumentEditor;
    if (named(element, "URLItem"))
        return Open::Link;
    return Open::Nothing;
}

QString linkOf(pugi::xml_node urlItem) {
    const pugi::xml_node url = urlItem.child("Url");
    return url ? attr(url, "link") : QString();
}

// The element is checked here because linkOf does not look at the name of the node it is given. A
// wrong element or a missing Url returns false before ExternalUrl is called.
bool openLink(pugi::xml_node urlItem) {
    if (!named(urlItem, "URLItem") || !urlItem.child("Url"))
        return false;
    return ExternalUrl::open(linkOf(urlItem));
}

// --- Moving ---------------------------------------------------------------------

void moveCategory(ProjectDocument& project, const XmlRef& workshop, const XmlRef& category,
                  const XmlRef& anchor) {
    if (workshop.isNull() || !named(*category, "Category"))
        throw NilError("The workshop or the category is missing.");
    // Dropping a category on its own place is a no-op. pugixml refuses to move a node before
    // itself, so without this return the move would end in the exception below and not in a quiet
    // success.
    if (category == anchor)
        return;
    pugi::xml_node moved;
    if (anchor.isNull()) {
        moved = workshop.node().append_move(*category);
    } else {
        if (anchor->parent() != *workshop)
            throw QPError("The place to insert is not in the workshop.");
        moved = workshop.node().insert_move_before(*category, *anchor);
    }
    // pugixml hands back a null node when it refuses a move, for instance between two documents,
    // and leaves the tree as it was. Throwing here keeps the modified mark off an unchanged
    // project.
    if (!moved)
        throw QPError("The category could not be moved.");
    project.NeedSaving(true);
}

void moveItem(ProjectDocument& project, const XmlRef& item, const XmlRef& category,
              const XmlRef& before) {
    if (item.isNull() || !named(*category, "Category"))
        throw NilError("The item or the category is missing.");
    if (!named(*item, "DocItem") && !named(*item, "URLItem"))
        throw QPError("Only documents and links go into a category.");
    if (item == before)
        return;
    // A `before` that belongs to another parent is no error: it only means there is no sibling to
    // insert ahead of, so the item is appended to the category.
    const bool inside = !before.isNull() && before->parent() == *category;
    const pugi::xml_node moved = inside ? category.node().insert_move_before(*item, *before)
                                        : category.node().append_move(*item);
    if (!moved)
        throw QPError("The item could not be moved.");
    project.NeedSaving(true);
}

// The result starts as Nothing and gets its kind only after the move has returned, so a kind of
// CategoryMoved or ItemMoved means the document really changed.
ReorderResult DragReorderRows(ProjectDocument& project, const XmlRef& workshop,
                              const QList<XmlRef>& rows, const XmlRef& dragged, int newPosition,
                              int parentRow) {
    ReorderResult result;
    try {
        if (dragged.isNull())
            throw NilError("No dragged element.");
        // A newPosition equal to or above the row count is accepted and means the end of the list,
        // whereas parentRow must name a real row or be -1. With 4 rows, newPosition 4 passes and
        // parentRow 4 does not.
        if (parentRow >= rows.size() || parentRow < -1 || newPosition < 0)
            throw BoundsError("A row number is outside the list.");
        if (named(*dragged, "Category")) {
            XmlRef anchor;
            if (newPosition < rows.size()) {
                const XmlRef target = rows.at(newPosition);
                if (target.isNull())
                    throw NilError("The row has no element.");
                // A category can only go before another category, so a drop among items is raised
                // to the category that holds them. With rows A, a1, a2, B, newPosition 2 and
                // parentRow 0, the target is a2 and the anchor becomes A, so the dragged category
                // lands before A. When parentRow is -1 but the target is an item, the item's XML
                // parent serves as the anchor.
                if (named(*target, "Category"))
                    anchor = target;
                else if (parentRow != -1)
                    anchor = rows.at(parentRow);
                else
                    anchor = target.at(target->parent());
                if (anchor.isNull() || !named(*anchor, "Category"))
                    throw NilError("The category to insert before is missing.");
            }
            moveCategory(project, workshop, dragged, anchor);
            result.kind = ReorderResult::CategoryMoved;
            result.anchor = anchor;
            return result;
        }
        // An item dropped at the top level returns the untouched result, kind Nothing, with no
        // alert.
        if (parentRow == -1)
            return result;
        const XmlRef category = rows.at(parentRow);
        if (category.isNull() || !named(*category, "Category"))
            throw NilError("The parent row is not a category.");
        // Below the category's last item the row there belongs elsewhere (or
        // there is none): the item goes last into the category.
        const XmlRef before = newPosition < rows.size() ? rows.at(newPosition) : XmlRef();
        // With rows A, a1, B, parentRow 0 and newPosition 2, `before` is B. Its parent is the
        // workshop and not A, so moveItem appends the item after a1.
        moveItem(project, dragged, category, before);
        result.kind = ReorderResult::ItemMoved;
        result.category = category;
    } catch (const NilError&) {
        // Also reached by the NilError that moveCategory and moveItem throw, since both run inside
        // this try block.
        QPGlobals::AlertWarning(QStringLiteral("Nil Error with Workshop Drag Reorder"),
                                supportLine());
        result = {ReorderResult::Failed, {}, {}};
    } catch (const BoundsError&) {
        QPGlobals::AlertWarning(QStringLiteral("Bounds Error with Workshop Drag Reorder"),
                                supportLine());
        result = {ReorderResult::Failed, {}, {}};
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(
            QStringLiteral("Please report this ListTasks.DragReorderRows error to ") +
                QPGlobals::supportcontact,
            QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
        result = {ReorderResult::Failed, {}, {}};
    }
    return result;
}

}  // namespace WorkshopListOps
