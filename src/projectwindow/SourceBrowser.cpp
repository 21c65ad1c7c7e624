/*
 * Shows a folder on disk as a one-column tree and turns drags into callbacks. Rows store their
 * absolute path and kind as item data, and the later steps read those back instead of the shown
 * text. The top level and the expanded folders use the same listing. A drag carries the path as
 * MIME data. A drop inside the list is only classified here: dropOnFolder or reorderRows does the
 * work, and without a handler nothing moves.
 */
#include "projectwindow/SourceBrowser.h"

#include "app/ProjectBrowser.h"

#include "core/PageBackup.h"
#include "core/Prompts.h"
#include "core/FolderListing.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "projectwindow/TocList.h"

#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

namespace {
constexpr int kRefRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
}  // namespace

SourceBrowser::SourceBrowser(QWidget* parent) : ProjectList(parent) {
    setObjectName(QStringLiteral("ListFiles"));
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
}

// A null row gives an empty string, as in itemKind, so a failed lookup can be passed in unchecked.
QString SourceBrowser::itemRef(const QTreeWidgetItem* row) {
    return row ? row->data(0, kRefRole).toString() : QString();
}

QString SourceBrowser::itemKind(const QTreeWidgetItem* row) {
    return row ? row->data(0, kKindRole).toString() : QString();
}

void SourceBrowser::setItemRef(QTreeWidgetItem* row, const QString& path) {
    if (row)
        row->setData(0, kRefRole, QFileInfo(path).absoluteFilePath());
}

QTreeWidgetItem* SourceBrowser::makeRow(const QString& path) {
    // Built without a parent, so the caller owns the row until it is added to a tree.
    auto* row = new QTreeWidgetItem;
    const QFileInfo info(path);
    row->setText(0, info.fileName());
    row->setIcon(0, QPGlobals::GetListIconPicture(path));
    row->setData(0, kRefRole, info.absoluteFilePath());
    const QString kind = ProjectBrowser::DetectFormat(path);
    row->setData(0, kKindRole, kind);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only this kind can start a drag, which matches the test in mimeData; folders and media rows
    // stay selectable but fixed.
    if (kind == QLatin1String("none"))
        flags |= Qt::ItemIsDragEnabled;
    if (kind == QLatin1String("folder"))
        flags |= Qt::ItemIsDropEnabled;  // rows go into it and among its rows
    row->setFlags(flags);
    // The row has no children until its folder is listed, so the expander must be forced; an empty
    // folder shows one too.
    if (kind == QLatin1String("folder"))
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return row;
}

QList<QTreeWidgetItem*> SourceBrowser::listFolder(const QString& folder) const {
    QList<QTreeWidgetItem*> rows;
    PageBackup::Outcome settled;
    // Dot names are skipped, so a folder that looks empty here may still hold hidden files.
    for (const QFileInfo& item : listFolderSorted(folder, &settled))
        if (!item.fileName().startsWith(QLatin1Char('.')))
            rows << makeRow(item.filePath());
    // Pages put back or kept by this listing are named now.
    PageBackup::present(settled);
    return rows;
}

void SourceBrowser::Populate() {
    // Clearing comes first, so old rows go even when the listing fails; row pointers kept from
    // before are then invalid.
    clear();
    setColumnCount(1);
    // An unset folder just leaves the list blank; only a set path that is not a folder is
    // reported.
    if (pjdir.isEmpty() || !QFileInfo(pjdir).isDir()) {
        if (!pjdir.isEmpty())
            QPGlobals::AlertWarning(
                QStringLiteral("An error occurred when listing the contents of this directory or "
                               "volume."),
                pjdir);
        return;
    }
    addTopLevelItems(listFolder(pjdir));
}

QList<QTreeWidgetItem*> SourceBrowser::childRows(QTreeWidgetItem* row) {
    return listFolder(itemRef(row));
}

QStringList SourceBrowser::mimeTypes() const {
    return {TocList::kSourceRefMime};
}

QMimeData* SourceBrowser::mimeData(const QList<QTreeWidgetItem*>& items) const {
    // The null result makes startDrag stop before it creates a QDrag.
    if (items.size() != 1 || itemKind(items.first()) != QLatin1String("none"))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(TocList::kSourceRefMime, itemRef(items.first()).toUtf8());
    return data;
}

void SourceBrowser::startDrag(Qt::DropActions) {
    QTreeWidgetItem* row = selectedRow();
    QMimeData* data = row ? mimeData({row}) : nullptr;
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(row->icon(0).pixmap(16, 16));
    // A copy for the table of contents, whatever the drop answers: the list
    // removes no row after a drag (a move within it is done by its handler).
    const Prompts::InnerLoop dragging;
    // This call lasts until the drop or cancel, so dropEvent and its handlers run inside it. They
    // may rebuild the list, so row is not used afterwards.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void SourceBrowser::dropEvent(QDropEvent* event) {
    // The handler moves the file and the rows; the list moves none itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    QTreeWidgetItem* dragged = selectedRow();
    if (event->source() != this || !dragged)
        return;
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (target == dragged)
        return;
    const DropAt where = dropAt(target);
    if (where == DropAt::End) {
        // Below every row: to the top level.
        if (dropOnFolder)
            dropOnFolder(dragged, nullptr);
        return;
    }
    // For a top-level file parent() is null, which dropOnFolder takes as the source folder.
    if (where == DropAt::Onto) {
        // Onto a folder: into it; onto a file: into that file's folder.
        if (dropOnFolder)
            dropOnFolder(dragged, itemKind(target) == QLatin1String("folder") ? target
                                                                                : target->parent());
        return;
    }
    if (reorderRows)
        reorderRows(dragged, dropPosition(dragged, target, where));
}

// With rows A, B, C, D and A dragged, B, C, D remain: above C gives 1, below C gives 2. Taking the
// dragged row out first keeps the number right for moves up and down.
int SourceBrowser::dropPosition(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target,
                                DropAt where) const {
    // The shown rows without the dragged one.
    QList<QTreeWidgetItem*> rows = allRows();
    rows.removeAll(const_cast<QTreeWidgetItem*>(dragged));
    const int at = static_cast<int>(rows.indexOf(const_cast<QTreeWidgetItem*>(target)));
    // A target that is not among the shown rows puts the dragged row last.
    if (at < 0)
        return static_cast<int>(rows.size());
    return where == DropAt::Above ? at : at + 1;
}
