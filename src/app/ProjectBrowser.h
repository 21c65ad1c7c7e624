#pragma once

#include <QFileInfo>
#include <QString>
#include <QTreeWidget>

// A list of a folder tree: the items of pjdir as rows, folders as rows that
// are read when they are expanded. Column 0 shows the name; the hidden
// columns keep the target's path (2) and its kind (3).
class ProjectBrowser : public QTreeWidget {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, RefColumn = 2, KindColumn = 3 };

    explicit ProjectBrowser(QWidget* parent = nullptr);

    // The folder to list; set by the owner before Populate.
    QString pjdir;

    // Empties the list and lists the top level of pjdir. Throws QPError when
    // pjdir is not set.
    void Populate();
    // Lists the folder of the row as its children (the expand handler).
    void ExpandRow(QTreeWidgetItem* row);

    // "image", "audio", "video", "folder" or "none".
    static QString DetectFormat(const QString& path);

    // Fills a row for one item the way the listing does (for the owner's
    // single added rows).
    static void fillRow(QTreeWidgetItem* row, const QFileInfo& entry);

private:
    void listFolder(const QString& folder, QTreeWidgetItem* parent);
};
