#pragma once

#include "core/XmlRef.h"
#include "projectwindow/ProjectList.h"

#include <functional>

// The workshop list: a category as a folder row whose item rows are built
// when it is expanded, each row keeping its element and, on item rows, the
// priority text.
class WorkList : public ProjectList {
    Q_OBJECT
public:
    explicit WorkList(QWidget* parent = nullptr);

    static XmlRef element(const QTreeWidgetItem* row);
    static QString priorityText(const QTreeWidgetItem* row);
    // A folder row for a `Category` element.
    static QTreeWidgetItem* makeCategoryRow(const XmlRef& category);
    // "High" (0), "Medium" (1) or "Low" for a `status` text.
    static QString priorityOf(const QString& status);

    // Empties the list and adds one row per `Category` of the workshop.
    void populate(const XmlRef& workshop);
    void appendCategory(const XmlRef& category);

    // The shown rows in order without `dragged` and the rows under it.
    QList<QTreeWidgetItem*> rowsWithout(const QTreeWidgetItem* dragged) const;

    // The selected row dropped in the list: newPosition and parentRow count
    // in rowsWithout(selected row); parentRow -1 is the top level.
    std::function<void(int newPosition, int parentRow)> reorderRows;
    // The (newPosition, parentRow) of `dragged` dropped at `target`
    // (nullptr: below every row).
    QPair<int, int> dropPlace(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target,
                              DropAt where) const;

protected:
    // A row dragged within the list carries only a marker: the handlers take
    // the selected row, and the rows' elements cannot be written out.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void dropEvent(QDropEvent* event) override;
    // A category's item rows, built from its element.
    QList<QTreeWidgetItem*> childRows(QTreeWidgetItem* row) override;
};
