#pragma once

#include "projectwindow/ProjectList.h"

#include <QString>
#include <functional>

// The source-file list: the visible items of the source folder `pjdir` as a
// tree, a folder's rows listed from disk when it is expanded. Each row keeps
// the item's reference (its absolute path) and its kind: "folder", "image",
// "audio", "video" or "none".
class SourceBrowser : public ProjectList {
    Q_OBJECT
public:
    explicit SourceBrowser(QWidget* parent = nullptr);

    QString pjdir;

    static QString itemRef(const QTreeWidgetItem* row);
    static QString itemKind(const QTreeWidgetItem* row);
    // A renamed item's new reference; the row keeps its kind and picture.
    static void setItemRef(QTreeWidgetItem* row, const QString& path);
    // A row for an item (expandable for a folder).
    static QTreeWidgetItem* makeRow(const QString& path);

    // Lists `pjdir` anew; reports a folder that cannot be listed.
    void Populate();

    // A row dropped inside the list: at `newPosition`, the number the row
    // is to have among the shown rows without it; or onto a row, into the
    // folder of folderRow (nullptr: the source folder).
    std::function<void(QTreeWidgetItem* dragged, int newPosition)> reorderRows;
    std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* folderRow)> dropOnFolder;

    // The new position of the dragged row dropped above or below `target`:
    // the number it is to have among the shown rows without it.
    int dropPosition(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target,
                     DropAt where) const;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dropEvent(QDropEvent* event) override;
    // A row drag whose drop never removes the row: the handlers move rows.
    void startDrag(Qt::DropActions supportedActions) override;
    // A folder row's rows, listed from disk.
    QList<QTreeWidgetItem*> childRows(QTreeWidgetItem* row) override;

private:
    QList<QTreeWidgetItem*> listFolder(const QString& folder) const;
};
