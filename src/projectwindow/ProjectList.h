#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QTreeWidget>
#include <functional>

// What the project window's three lists share: single selection, a folder
// row whose rows are built when it is expanded and dropped when it is
// collapsed, Backspace on a selected row, a right click on a row, and drags
// taken only from the list itself.
class ProjectList : public QTreeWidget {
    Q_OBJECT
public:
    // Where a row is dropped: above, below or onto a row, or below every row.
    enum class DropAt { Above, Below, Onto, End };

    explicit ProjectList(QWidget* parent = nullptr);

    // The one selected row, or nullptr.
    QTreeWidgetItem* selectedRow() const;
    // Every row present, in display order.
    QList<QTreeWidgetItem*> allRows() const;

    // Expands a folder row, building its rows (again, if they were not).
    void expandRow(QTreeWidgetItem* row);
    void collapseRow(QTreeWidgetItem* row);
    // Collapses and expands an expanded folder row again.
    void refreshRow(QTreeWidgetItem* row);
    // Removes the row with its rows. The selection keeps only what was
    // selected outside them: a removed current row would otherwise pass its
    // selection to a neighbour, which the next command would act on.
    void removeRow(QTreeWidgetItem* row);
    // After the user's Delete: the row that took the deleted one's place
    // (the current row) is selected when nothing is, so the next command
    // acts on what the focus frame shows.
    void selectCurrentIfNone();

    // The expanded rows and the selection, each row by its place in the
    // list, so the list can show them again once its rows are built anew
    // from the same data.
    struct RowState {
        QList<QList<int>> expanded;  // every folder before its rows
        QList<QList<int>> selected;
        QList<int> current;
        int scroll = 0;
    };
    RowState rowState() const;
    // Expands, selects and scrolls as the state says; places that are no
    // longer there are passed over.
    void restoreRowState(const RowState& state);

    // Backspace or Delete with one row selected.
    std::function<void()> deleteKey;
    // F2 with one row selected (set where rows are renamed in place).
    std::function<void()> renameKey;
    // A contextual click, after the list took the focus and selected the
    // row under the mouse.
    std::function<void(QPoint globalPos)> contextClick;
    // Building a folder row's rows failed.
    std::function<void(const QString& error)> expandFailed;

protected:
    // The rows under a folder row being expanded; may throw.
    virtual QList<QTreeWidgetItem*> childRows(QTreeWidgetItem* row) = 0;
    // A folder row was collapsed; its rows are gone.
    virtual void rowCollapsed(QTreeWidgetItem*) {}

    // A right click, or a left click with Meta held.
    static bool isContextClick(const QMouseEvent* event);

    // Where a drop at `target` (nullptr: the viewport) lands.
    DropAt dropAt(const QTreeWidgetItem* target) const;

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Only the list's own rows are accepted.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

    // Set while rows are changed that must not be built or dropped.
    bool m_building = false;

private:
    void onExpanded(QTreeWidgetItem* row);
    void onCollapsed(QTreeWidgetItem* row);
};
