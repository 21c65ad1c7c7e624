/*
 * Shows the categories of a workshop as top-level rows and their DocItem and URLItem elements as
 * rows beneath, built in childRows. Each row keeps its XML element, and item rows also keep a
 * priority text. A drop within the list is turned into positions in a flat list of rows, made by
 * rowsWithout and read by dropPlace, and handed to reorderRows. The list itself moves neither rows
 * nor elements.
 */
#include "projectwindow/WorkList.h"

#include "app/Pictures.h"
#include "core/QPError.h"
#include "core/SystemHelpers.h"
#include "items/ItemResult.h"

#include <QDropEvent>
#include <QMimeData>
#include <cstring>

namespace {
constexpr int kElementRole = Qt::UserRole + 1;
constexpr int kPriorityRole = Qt::UserRole + 2;

bool named(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}
}  // namespace

WorkList::WorkList(QWidget* parent) : ProjectList(parent) {
    setObjectName(QStringLiteral("ListTasks"));
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
}

XmlRef WorkList::element(const QTreeWidgetItem* row) {
    return row ? row->data(0, kElementRole).value<XmlRef>() : XmlRef();
}

// Only item rows store a priority, so a category row gives an empty text, as a null row does.
QString WorkList::priorityText(const QTreeWidgetItem* row) {
    return row ? row->data(0, kPriorityRole).toString() : QString();
}

QString WorkList::priorityOf(const QString& status) {
    switch (leadingNumber(status)) {
    case 0: return QStringLiteral("High");
    case 1: return QStringLiteral("Medium");
    // Every number other than 0 and 1, negative ones included, counts as Low.
    default: return QStringLiteral("Low");
    }
}

QTreeWidgetItem* WorkList::makeCategoryRow(const XmlRef& category) {
    auto* row = new QTreeWidgetItem;
    row->setText(0, category.attr("name"));
    row->setIcon(0, Pictures::icon(QPGlobals::GetIconName(leadingNumber(category.attr("icon")))));
    row->setData(0, kElementRole, QVariant::fromValue(category));
    row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return row;
}

void WorkList::populate(const XmlRef& workshop) {
    clear();
    // The list is already empty at this point, so a missing workshop does not leave old rows
    // behind.
    if (workshop.isNull())
        throw QPError("No workshop is bound.");
    QList<QTreeWidgetItem*> rows;
    for (pugi::xml_node child : workshop->children())
        if (named(child, "Category"))
            rows << makeCategoryRow(workshop.at(child));
    addTopLevelItems(rows);
}

void WorkList::appendCategory(const XmlRef& category) {
    // Adds the row alone, after the existing ones; the XML is not changed.
    addTopLevelItem(makeCategoryRow(category));
}

QList<QTreeWidgetItem*> WorkList::childRows(QTreeWidgetItem* row) {
    const XmlRef category = element(row);
    if (category.isNull())
        throw QPError("The category row has no element.");
    QList<QTreeWidgetItem*> rows;
    for (pugi::xml_node child : category->children()) {
        const bool doc = named(child, "DocItem");
        // Other child nodes get no row, so row positions and XML child positions can differ.
        if (!doc && !named(child, "URLItem"))
            continue;
        const QString priority = priorityOf(QString::fromUtf8(child.attribute("status").value()));
        static const char* docPics[] = {"docred", "docgold", "docwhite"};
        static const char* urlPics[] = {"urlred", "urlgold", "urlwhite"};
        // Index into both picture tables: "Medium" gives 1, so a DocItem shows docgold and a
        // URLItem urlgold.
        const int level = priority == QLatin1String("High") ? 0
                          : priority == QLatin1String("Medium") ? 1 : 2;
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromUtf8(child.attribute("name").value()));
        item->setIcon(0, Pictures::icon(QString::fromLatin1(doc ? docPics[level] : urlPics[level])));
        item->setData(0, kPriorityRole, priority);
        item->setData(0, kElementRole, QVariant::fromValue(category.at(child)));
        rows << item;
    }
    return rows;
}

// Lists each category followed by its present child rows, leaving out the dragged one. With A
// holding a1 and a2, then B, dragging a1 gives A, a2, B. Dragging A gives B alone, since its items
// go with it.
QList<QTreeWidgetItem*> WorkList::rowsWithout(const QTreeWidgetItem* dragged) const {
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = topLevelItem(i);
        if (category == dragged)
            continue;
        rows << category;
        for (int j = 0; j < category->childCount(); ++j)
            if (category->child(j) != dragged)
                rows << category->child(j);
    }
    return rows;
}

QStringList WorkList::mimeTypes() const {
    return {QStringLiteral("application/x-quillpath-workrow")};
}

QMimeData* WorkList::mimeData(const QList<QTreeWidgetItem*>&) const {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-quillpath-workrow"), QByteArray());
    return data;
}

void WorkList::dropEvent(QDropEvent* event) {
    // The handler moves the element and builds the rows; the list moves none.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    QTreeWidgetItem* dragged = selectedRow();
    if (event->source() != this || !dragged)
        return;
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // A row dropped on itself, or a category on one of its own items, is no move. Such a target
    // would also be absent from the flat list.
    if (target == dragged || (target && target->parent() == dragged))
        return;
    const QPair<int, int> place = dropPlace(dragged, target, dropAt(target));
    if (reorderRows)
        reorderRows(place.first, place.second);
}

// The first number is the insert position in the flat list without the dragged row; the second is
// the position there of the category holding that place, or -1 for none. The examples below use A
// with items a1 and a2, then B, and drag an item from B.
QPair<int, int> WorkList::dropPlace(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target,
                                    DropAt where) const {
    const QList<QTreeWidgetItem*> rows = rowsWithout(dragged);
    const bool draggedCategory = dragged && dragged->parent() == nullptr;
    // Gives -1 for a null target and for one left out with the dragged row. Both are treated as a
    // drop at the end.
    const int at = static_cast<int>(rows.indexOf(const_cast<QTreeWidgetItem*>(target)));
    if (!target || where == DropAt::End || at < 0)
        return {static_cast<int>(rows.size()), -1};
    const bool category = target->parent() == nullptr;
    const int holder = category ? -1 : static_cast<int>(rows.indexOf(target->parent()));
    int shownItems = 0;
    // Leaves out the dragged item, as the flat list does, so that the sums below match its
    // positions.
    for (int j = 0; category && j < target->childCount(); ++j)
        shownItems += target->child(j) != dragged ? 1 : 0;
    switch (where) {
    case DropAt::Above:
        return {at, holder};
    case DropAt::Below:
        if (category)
            return {at + 1, target->isExpanded() && shownItems > 0 ? at : -1};
        return {at + 1, holder};
    case DropAt::Onto:
    case DropAt::End:
        break;
    }
    // Onto the row.
    if (draggedCategory)
        return {at, -1};  // before the category, or the item's category
    if (category)
        return {at + 1 + shownItems, at};  // last in the category
    // Onto an item means right after it, the same as below it: onto a1 gives {2, 0}.
    return {at + 1, holder};
}
