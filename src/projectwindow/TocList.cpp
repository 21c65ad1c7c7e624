/*
 * Shows a table of contents as a tree of chapter and page rows, each keeping a reference to its
 * XML element in its item data. makeRow and fillRow build the rows, for the top level in populate
 * and for an opened chapter in childRows. Clicks, drops and focus changes go out through hooks,
 * each tested before use because it may be unset. A drop only works out the new place; moving the
 * element and the row is left to the reorderRows handler.
 */
#include "projectwindow/TocList.h"

#include "app/Pictures.h"
#include "core/QPError.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <cstring>

namespace {
constexpr int kElementRole = Qt::UserRole + 1;
constexpr int kHiddenRole = Qt::UserRole + 2;

bool named(const XmlRef& ref, const char* name) {
    return !ref.isNull() && std::strcmp(ref->name(), name) == 0;
}
}  // namespace

const QString TocList::kSourceRefMime = QStringLiteral("application/x-quillpath-source-ref");

TocList::TocList(QWidget* parent) : ProjectList(parent) {
    setObjectName(QStringLiteral("ListTOC"));
    setColumnCount(4);
    setHeaderHidden(true);
    // Otherwise the last icon column would also stretch and lose its fixed width of 24.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c) {
        header()->setSectionResizeMode(c, QHeaderView::Fixed);
        header()->resizeSection(c, 24);
    }
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
}

// A null row, or one without stored data, gives a null reference, so callers test isNull().
XmlRef TocList::element(const QTreeWidgetItem* row) {
    return row ? row->data(0, kElementRole).value<XmlRef>() : XmlRef();
}

QString TocList::hiddenText(const QTreeWidgetItem* row) {
    return row ? row->data(0, kHiddenRole).toString() : QString();
}

bool TocList::isChapterRow(const QTreeWidgetItem* row) {
    return hiddenText(row).compare(QLatin1String("Chapter"), Qt::CaseInsensitive) == 0;
}

// The text is stored first because isChapterRow reads it back to choose between page and chapter.
// A chapter gets empty icons and tips, which also clears what a former page row showed. Column c
// uses array entry c - 1, so column 1 shows "iconsource".
void TocList::setHiddenText(QTreeWidgetItem* row, const QString& text) {
    row->setData(0, kHiddenRole, text);
    const bool page = !isChapterRow(row);
    static const char* icons[] = {"iconsource", "iconkeywords", "icondescription"};
    static const char* tips[] = {"Source File", "Keyword Tags", "Description Tag"};
    for (int c = 1; c <= 3; ++c) {
        row->setIcon(c, page ? Pictures::icon(QString::fromLatin1(icons[c - 1])) : QIcon());
        row->setToolTip(c, page ? QString::fromLatin1(tips[c - 1]) : QString());
    }
}

// Any element not named "chapter" is filled as a page; makeRow keeps other elements out
// beforehand. Refilling an expanded chapter keeps its open book, while a new row, not yet in a
// tree, counts as collapsed.
void TocList::fillRow(QTreeWidgetItem* row, const XmlRef& element) {
    row->setText(0, element.attr("name"));
    row->setData(0, kElementRole, QVariant::fromValue(element));
    if (named(element, "chapter")) {
        row->setIcon(0, Pictures::icon(row->isExpanded() ? QStringLiteral("iconbookopen")
                                                         : QStringLiteral("iconbook")));
        // Shows the expander even while the chapter has no child rows. They are built only on
        // expansion, so without it the chapter could not be opened from its row.
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        for (int c = 1; c <= 3; ++c)
            row->setText(c, QString());
        setHiddenText(row, QStringLiteral("Chapter"));
    } else {
        row->setIcon(0, Pictures::icon(QStringLiteral("docwhite")));
        row->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        for (int c = 1; c <= 3; ++c)
            row->setText(c, QStringLiteral(" "));
        setHiddenText(row, element.attr("source"));
    }
}

QTreeWidgetItem* TocList::makeRow(const XmlRef& element) {
    if (!named(element, "chapter") && !named(element, "page"))
        return nullptr;
    auto* row = new QTreeWidgetItem;
    // Replaces the default flags. Editing is not among them, so the text cannot be changed in
    // place.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                  Qt::ItemIsDropEnabled);
    fillRow(row, element);
    return row;
}

void TocList::populate(const XmlRef& helpbook) {
    m_building = true;
    clear();
    m_building = false;
    // Tested after clearing, so a missing helpbook leaves an empty list and not the rows of the
    // former one.
    if (helpbook.isNull())
        throw QPError("No table of contents is bound.");
    QList<QTreeWidgetItem*> rows;
    for (pugi::xml_node child : helpbook->children())
        if (QTreeWidgetItem* row = makeRow(helpbook.at(child)))
            rows << row;
    addTopLevelItems(rows);
}

QList<QTreeWidgetItem*> TocList::childRows(QTreeWidgetItem* row) {
    row->setIcon(0, Pictures::icon(QStringLiteral("iconbookopen")));
    const XmlRef chapter = element(row);
    if (chapter.isNull())
        throw QPError("The chapter row has no element.");
    // The new rows have no parent yet; the caller has to put them under the chapter row. Text,
    // comments and other elements are skipped, so a row's index can differ from the position of
    // its element among the XML children.
    QList<QTreeWidgetItem*> rows;
    for (pugi::xml_node child : chapter->children())
        if (QTreeWidgetItem* child_row = makeRow(chapter.at(child)))
            rows << child_row;
    return rows;
}

void TocList::rowCollapsed(QTreeWidgetItem* row) {
    row->setIcon(0, Pictures::icon(QStringLiteral("iconbook")));
}

// Searches the rows that exist now, so an entry inside a chapter that was not opened gives
// nullptr. The document is compared as well as the node.
QTreeWidgetItem* TocList::rowOf(const XmlRef& target) const {
    if (target.isNull())
        return nullptr;
    for (QTreeWidgetItem* row : allRows())
        if (element(row) == target && element(row).document() == target.document())
            return row;
    return nullptr;
}

void TocList::mousePressEvent(QMouseEvent* event) {
    // Below the last row the row is null although the column can still be a valid number, so the
    // hook has to test the row.
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    const int column = columnAt(int(event->position().x()));
    // The base class is not called here, so this branch leaves the selection as it was; the hook
    // learns from its arguments which row was clicked.
    if (isContextClick(event)) {
        // The menu's commands act on the focused list.
        setFocus(Qt::MouseFocusReason);
        if (cellClick)
            cellClick(row, column, true, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // Runs before the hook, so the selection is already updated when cellClick is called.
    QTreeWidget::mousePressEvent(event);
    if (cellClick && event->button() == Qt::LeftButton)
        cellClick(row, column, false, event->globalPosition().toPoint());
}

QStringList TocList::mimeTypes() const {
    // The row marker has to be listed, because the base drag handlers accept only the types named
    // here, even for the list's own rows.
    return {QStringLiteral("application/x-quillpath-tocrow"), kSourceRefMime};
}

QMimeData* TocList::mimeData(const QList<QTreeWidgetItem*>&) const {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-quillpath-tocrow"), QByteArray());
    return data;
}

void TocList::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() != this && event->mimeData()->hasFormat(kSourceRefMime)) {
        event->acceptProposedAction();
        return;
    }
    if (event->source() == this)
        QTreeWidget::dragEnterEvent(event);
    else
        event->ignore();
}

void TocList::dragMoveEvent(QDragMoveEvent* event) {
    // Drags from elsewhere skip the base class, so no drop indicator follows them. None is needed,
    // since dropObject receives the path without a position.
    if (event->source() != this) {
        if (event->mimeData()->hasFormat(kSourceRefMime))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    QTreeWidget::dragMoveEvent(event);
}

void TocList::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        if (event->mimeData()->hasFormat(kSourceRefMime)) {
            event->acceptProposedAction();
            const QString ref = QString::fromUtf8(event->mimeData()->data(kSourceRefMime));
            if (dropObject)
                dropObject(ref);
        } else {
            event->ignore();
        }
        return;
    }
    // The rows are moved by the handler; the list moves none of its own.
    QTreeWidgetItem* dragged = selectedRow();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    QTreeWidgetItem* parentRow = nullptr;
    // Stays in force for a drop on the empty area: last at the top level, with a null parent row.
    // In every case the index counts the dragged row as still in place: with rows A, B and C,
    // dropping A below C gives 3, not 2.
    int index = topLevelItemCount();
    if (target) {
        switch (dropIndicatorPosition()) {
        case QAbstractItemView::OnItem:
            if (isChapterRow(target)) {
                parentRow = target;
                // Counts the rows built at present: an expanded chapter with three rows gives 3.
                index = target->childCount();
            } else {
                // A page cannot hold entries, so the dragged row goes right after it under the
                // same parent; a page at index 2 gives 3.
                parentRow = target->parent();
                index = (parentRow ? parentRow->indexOfChild(target)
                                   : indexOfTopLevelItem(target)) + 1;
            }
            break;
        case QAbstractItemView::AboveItem:
        case QAbstractItemView::BelowItem: {
            // The new place is beside the target, even when the target is an expanded chapter:
            // below it means after the whole chapter, not first inside it.
            parentRow = target->parent();
            const int at = parentRow ? parentRow->indexOfChild(target) : indexOfTopLevelItem(target);
            index = dropIndicatorPosition() == QAbstractItemView::AboveItem ? at : at + 1;
            break;
        }
        case QAbstractItemView::OnViewport:
            break;
        }
    }
    // With a move as the result, the view would delete the dragged row itself once the drag ends.
    // Ignoring the action while accepting the event prevents that.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (dragged && reorderRows)
        reorderRows(dragged, parentRow, index);
}

void TocList::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    if (focusChanged)
        focusChanged(true);
}

void TocList::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    // A menu opening keeps the list the focused control.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (focusChanged)
        focusChanged(false);
}
