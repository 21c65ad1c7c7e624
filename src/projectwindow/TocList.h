#pragma once

#include "core/XmlRef.h"
#include "projectwindow/ProjectList.h"

#include <functional>

// The table-of-contents list: four shown columns ("*, 24, 24, 24"), a
// chapter as a folder row whose rows are built when it is expanded and
// dropped when it is collapsed, a page as a plain row. Each row keeps its
// element and its hidden text ("Chapter", or the page's stored `source`).
class TocList : public ProjectList {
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
    int selectedCount() const { return int(selectedItems().size()); }
    // The present row of this element, or nullptr.
    QTreeWidgetItem* rowOf(const XmlRef& element) const;

    // Event hooks the project window connects (a right click is a cellClick).
    std::function<void(QTreeWidgetItem*, int column, bool contextual, QPoint globalPos)> cellClick;
    std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* parentRow, int index)> reorderRows;
    std::function<void(const QString& ref)> dropObject;
    std::function<void(bool)> focusChanged;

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
    // A chapter's rows, built from its element.
    QList<QTreeWidgetItem*> childRows(QTreeWidgetItem* row) override;
    void rowCollapsed(QTreeWidgetItem* row) override;
};
