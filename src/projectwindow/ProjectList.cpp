/*
 * Builds the child rows of a tree when a row is expanded and deletes them when it is collapsed.
 * Both are driven by Qt's itemExpanded and itemCollapsed signals, with a mark on the row against
 * building twice and m_building to silence the handlers. Pointers to child rows do not outlive a
 * collapse, so rowState and restoreRowState remember rows by position. Delete, rename and context
 * clicks go to callbacks.
 */
#include "projectwindow/ProjectList.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <exception>

namespace {
constexpr int kBuiltRole = Qt::UserRole + 3;
}  // namespace

ProjectList::ProjectList(QWidget* parent) : QTreeWidget(parent) {
    connect(this, &QTreeWidget::itemExpanded, this, &ProjectList::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &ProjectList::onCollapsed);
}

QTreeWidgetItem* ProjectList::selectedRow() const {
    const QList<QTreeWidgetItem*> rows = selectedItems();
    return rows.size() == 1 ? rows.first() : nullptr;
}

QList<QTreeWidgetItem*> ProjectList::allRows() const {
    QList<QTreeWidgetItem*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* row) {
        out << row;
        for (int i = 0; i < row->childCount(); ++i)
            walk(row->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
    return out;
}

namespace {

// Gives the indexes from the top level down: the third child of the second top-level row is {1,
// 2}. A null row gives an empty path.
QList<int> placeOf(const QTreeWidget* list, QTreeWidgetItem* row) {
    QList<int> place;
    for (; row; row = row->parent())
        place.prepend(row->parent() ? row->parent()->indexOfChild(row)
                                    : list->indexOfTopLevelItem(row));
    return place;
}

QTreeWidgetItem* rowAt(const QTreeWidget* list, const QList<int>& place) {
    QTreeWidgetItem* row = nullptr;
    for (int i : place) {
        // Qt returns nullptr for an index out of range, so the path of a row that is gone yields
        // nullptr.
        row = row ? row->child(i) : list->topLevelItem(i);
        if (!row)
            return nullptr;
    }
    return row;
}

}  // namespace

ProjectList::RowState ProjectList::rowState() const {
    RowState state;
    // allRows lists a parent before its children, and restoreRowState relies on that: a child row
    // can be found only after its parent has been expanded.
    for (QTreeWidgetItem* row : allRows())
        if (row->isExpanded())
            state.expanded << placeOf(this, row);
    for (QTreeWidgetItem* row : selectedItems())
        state.selected << placeOf(this, row);
    state.current = placeOf(this, currentItem());
    state.scroll = verticalScrollBar()->value();
    return state;
}

void ProjectList::restoreRowState(const RowState& state) {
    for (const QList<int>& place : state.expanded)
        expandRow(rowAt(this, place));
    clearSelection();
    // NoUpdate leaves the selection alone; it is restored separately below.
    if (QTreeWidgetItem* current = state.current.isEmpty() ? nullptr : rowAt(this, state.current))
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (const QList<int>& place : state.selected)
        if (QTreeWidgetItem* row = rowAt(this, place))
            row->setSelected(true);
    // This comes last because the scroll range depends on the rows built above, and setting the
    // current row can scroll the list.
    verticalScrollBar()->setValue(state.scroll);
}

void ProjectList::expandRow(QTreeWidgetItem* row) {
    if (!row)
        return;
    // setExpanded sends no signal for a row already expanded, so the build is requested directly;
    // it does nothing if the row is built.
    if (row->isExpanded())
        onExpanded(row);
    else
        row->setExpanded(true);
}

void ProjectList::collapseRow(QTreeWidgetItem* row) {
    if (row && row->isExpanded())
        row->setExpanded(false);
}

void ProjectList::refreshRow(QTreeWidgetItem* row) {
    if (!row || !row->isExpanded())
        return;
    // Collapsing deletes the old child rows and clears the mark, so expanding builds them anew. A
    // collapsed row needs neither, as its next expansion builds it anyway.
    collapseRow(row);
    expandRow(row);
}

void ProjectList::onExpanded(QTreeWidgetItem* row) {
    if (m_building || row->data(0, kBuiltRole).toBool())
        return;
    row->setData(0, kBuiltRole, true);
    try {
        row->addChildren(childRows(row));
        // The row may not count as expanded once its children are in. m_building makes both
        // handlers ignore the signals sent by expanding it here.
        if (!row->isExpanded()) {
            m_building = true;
            row->setExpanded(true);
            m_building = false;
        }
    } catch (const std::exception& e) {
        if (expandFailed)
            expandFailed(QString::fromUtf8(e.what()));
    }
}

void ProjectList::onCollapsed(QTreeWidgetItem* row) {
    if (m_building)
        return;
    // Runs while the child rows still exist; they are deleted just below.
    rowCollapsed(row);
    row->setData(0, kBuiltRole, false);
    qDeleteAll(row->takeChildren());
}

void ProjectList::selectCurrentIfNone() {
    if (selectedItems().isEmpty())
        if (QTreeWidgetItem* row = currentItem())
            row->setSelected(true);
}

void ProjectList::removeRow(QTreeWidgetItem* row) {
    if (!row)
        return;
    auto within = [row](QTreeWidgetItem* item) {
        for (; item; item = item->parent())
            if (item == row)
                return true;
        return false;
    };
    QList<QTreeWidgetItem*> kept = selectedItems();
    // Rows inside the removed branch must leave the list now, as their pointers are dead after the
    // collapse and the delete.
    kept.removeIf(within);
    collapseRow(row);
    delete row;
    // Compared element by element: QList's own comparison hands two empty
    // lists' null data to memcmp.
    const QList<QTreeWidgetItem*> now = selectedItems();
    // Deleting can leave a different selection, and then the kept rows are selected again. An
    // unchanged selection is not touched.
    if (!std::equal(now.begin(), now.end(), kept.begin(), kept.end())) {
        clearSelection();
        for (QTreeWidgetItem* item : std::as_const(kept))
            item->setSelected(true);
    }
}

ProjectList::DropAt ProjectList::dropAt(const QTreeWidgetItem* target) const {
    const DropIndicatorPosition indicator = target ? dropIndicatorPosition() : OnViewport;
    return indicator == AboveItem   ? DropAt::Above
           : indicator == BelowItem ? DropAt::Below
           : indicator == OnItem    ? DropAt::Onto
                                    : DropAt::End;
}

void ProjectList::keyPressEvent(QKeyEvent* event) {
    const bool deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // With several rows selected, or while a name is being edited, the key goes on to QTreeWidget.
    if (deleting && selectedRow() && state() != EditingState &&
        deleteKey) {
        deleteKey();
        return;
    }
    if (event->key() == Qt::Key_F2 && selectedRow() && state() != EditingState && renameKey) {
        renameKey();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool ProjectList::isContextClick(const QMouseEvent* event) {
    // On macOS Qt reports the Control key as MetaModifier, so Control-click counts too.
    return event->button() == Qt::RightButton ||
           (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier));
}

void ProjectList::mousePressEvent(QMouseEvent* event) {
    if (isContextClick(event)) {
        // The menu's commands act on the focused list.
        setFocus(Qt::MouseFocusReason);
        if (QTreeWidgetItem* row = itemAt(event->position().toPoint()))
            setCurrentItem(row);
        if (contextClick)
            contextClick(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ProjectList::dragEnterEvent(QDragEnterEvent* event) {
    // A drag from another widget or program has a different or null source and is refused.
    if (event->source() == this)
        QTreeWidget::dragEnterEvent(event);
    else
        event->ignore();
}

void ProjectList::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this)
        QTreeWidget::dragMoveEvent(event);
    else
        event->ignore();
}
