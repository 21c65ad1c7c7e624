#pragma once

#include "core/XmlRef.h"

#include <QTreeWidget>
#include <functional>

// The table-of-contents list: four shown columns ("*, 24, 24, 24"), a
// chapter as a folder row whose rows are built when it is expanded and
// dropped when it is collapsed, a page as a plain row. Each row keeps its
// element and its hidden text ("Chapter", or the page's stored `source`).
class TocList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TocList(QWidget* parent = nullptr);

    // Mime type of a source file dragged from the source-file list: the
    // item's absolute path, private to the program.
    static const QString kSourceRefMime;

    static XmlRef element(const QTreeWidgetItem* row);
    static QString hiddenText(const QTreeWidgetItem* row);
    static void setHiddenText(QTreeWidgetItem* row, const QString& text);
    static bool isChapterRow(const QTreeWidgetItem* row);
    // A row for a `chapter` or `page` element; nullptr for anything else.
    static QTreeWidgetItem* makeRow(const XmlRef& element);
    // Rebuilds the row's text, hidden text and element from `element`.
    static void fillRow(QTreeWidgetItem* row, const XmlRef& element);

    // Empties the list and adds the top-level rows of `helpbook`.
    void populate(const XmlRef& helpbook);
    // Expands a chapter row, building its rows from the element.
    void expandRow(QTreeWidgetItem* row);
    void collapseRow(QTreeWidgetItem* row);
    // Collapses and expands an expanded chapter row again.
    void refreshRow(QTreeWidgetItem* row);
    // Removes a row with the rows shown under it.
    void removeRow(QTreeWidgetItem* row);

    // The one selected row, or nullptr.
    QTreeWidgetItem* selectedRow() const;
    int selectedCount() const { return int(selectedItems().size()); }
    // Every row present, in display order.
    QList<QTreeWidgetItem*> allRows() const;
    // The present row of this element, or nullptr.
    QTreeWidgetItem* rowOf(const XmlRef& element) const;

    // Event hooks the project window connects.
    std::function<void(QTreeWidgetItem*, int column, bool contextual, QPoint globalPos)> cellClick;
    std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* parentRow, int index)> reorderRows;
    std::function<void(const QString& ref)> dropObject;
    std::function<void(bool)> focusChanged;
    std::function<void()> deleteKey;
    std::function<void(const QString& error)> expandFailed;

protected:
    // A row dragged within the list carries only a marker: the handlers take
    // the selected row, and the rows' elements cannot be written out.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onExpanded(QTreeWidgetItem* row);
    void onCollapsed(QTreeWidgetItem* row);
    bool m_building = false;
};
