/*
 * Shows a folder as a tree that is read from disk one level at a time. Populate lists the top
 * level, and expanding a row lists its folder through the same listFolder, which skips hidden
 * items and has fillRow set up each row. The path that fillRow stores in RefColumn is what
 * ExpandRow later reads, so the two must agree. Collapsing deletes the children, so no row
 * outlives the expansion that made it.
 */
#include "app/ProjectBrowser.h"

#include "app/Pictures.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "core/TextEncoding.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>

namespace {

QString targetOf(const QFileInfo& entry) {
    if (entry.isSymLink()) {
        // canonicalFilePath is empty when the link's target does not exist; the link's own path
        // then stands in, so the row still has a path.
        const QString target = entry.canonicalFilePath();
        return target.isEmpty() ? entry.absoluteFilePath() : target;
    }
    return entry.absoluteFilePath();
}

bool targetHidden(const QFileInfo& entry) {
    // A leading dot on either name hides the item: a link "notes" to ".notes" is left out, and so
    // is a link ".notes" to "notes".
    return QFileInfo(targetOf(entry)).fileName().startsWith('.') ||
           entry.fileName().startsWith('.');
}

QIcon rowIcon(const QString& path) {
    const QString name = QPGlobals::GetListIcon(path);
    if (!name.isEmpty())
        return Pictures::icon(name);
    // Created on first use and shared by later calls.
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

}  // namespace

ProjectBrowser::ProjectBrowser(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(4);
    setHeaderHidden(true);
    for (int c = 1; c < 4; ++c)
        setColumnHidden(c, true);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::itemExpanded, this, &ProjectBrowser::ExpandRow);
    // takeChildren detaches the rows before they are deleted, and the row itself stays to be
    // expanded again.
    connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* row) {
        qDeleteAll(row->takeChildren());
    });
}

QString ProjectBrowser::DetectFormat(const QString& path) {
    static const QRegularExpression pattern(
        QStringLiteral("\\.jpeg|\\.jpg|\\.gif|\\.png|\\.mov|\\.mpeg|\\.mpg|\\.avi|\\.swf|\\.mp3|"
                       "\\.mp2|\\.aif|\\.wav|\\.mid|\\.mp4|\\.m4a|\\.m4p|\\.m4b"),
        QRegularExpression::CaseInsensitiveOption);
    struct Row {
        const char* extensions[2];
        const char* kind;
    };
    // Files carry no type codes here, so the extension alone decides.
    static const Row table[] = {
        {{".gif", nullptr}, "image"},   {{".jpeg", ".jpg"}, "image"}, {{".png", nullptr}, "image"},
        {{".mp3", nullptr}, "audio"},   {{".mp2", nullptr}, "audio"}, {{".aif", nullptr}, "audio"},
        {{".wav", nullptr}, "audio"},   {{".mid", nullptr}, "audio"}, {{".m4a", nullptr}, "audio"},
        {{".m4p", nullptr}, "audio"},   {{".m4b", nullptr}, "audio"}, {{".mov", nullptr}, "video"},
        {{".avi", nullptr}, "video"},   {{".swf", nullptr}, "video"}, {{".mpeg", ".mpg"}, "video"},
        {{".mp4", nullptr}, "video"},
    };
    const QFileInfo info(path);
    const QRegularExpressionMatch match = pattern.match(info.fileName());
    if (match.hasMatch()) {
        // The captured text keeps the case of the file name, so the comparison ignores case too:
        // "Clip.MOV" captures ".MOV", matches ".mov" and gives "video".
        const QString extension = match.captured(0);
        for (const Row& row : table)
            for (const char* e : row.extensions)
                if (e && extension.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
                    return QLatin1String(row.kind);
    }
    // Reached when no listed extension was found, so the disk is asked only then. A path that
    // doesn't exist gives "none".
    return info.isDir() ? QStringLiteral("folder") : QStringLiteral("none");
}

void ProjectBrowser::fillRow(QTreeWidgetItem* row, const QFileInfo& entry) {
    const QString target = targetOf(entry);
    row->setText(NameColumn, QPGlobals::QPFilenameEncoding(entry.fileName()));
    row->setIcon(NameColumn, rowIcon(entry.absoluteFilePath()));
    row->setText(RefColumn, target);
    row->setText(KindColumn, DetectFormat(target));
    // Rows start without children, so a folder needs its indicator forced on or the user could not
    // expand it. A link to a folder counts as one here, because the target is tested.
    row->setChildIndicatorPolicy(QFileInfo(target).isDir()
                                     ? QTreeWidgetItem::ShowIndicator
                                     : QTreeWidgetItem::DontShowIndicator);
}

void ProjectBrowser::listFolder(const QString& folder, QTreeWidgetItem* parent) {
    // Also covers a folder removed since its row was made; after the warning no rows are added.
    if (!QFileInfo(folder).isDir()) {
        QPGlobals::AlertWarning(
            QStringLiteral("An error occurred when listing the contents of this directory or volume."),
            QStringLiteral("If you removed a project file while running Quillpath, select \"Refresh "
                           "List\" from the Source Files Menu to resolve this issue. If the error "
                           "persists, check for corrupt files or folders."));
        return;
    }
    QList<QTreeWidgetItem*> rows;
    PageBackup::Outcome settled;
    for (const QFileInfo& entry : listFolderSorted(folder, &settled)) {
        if (targetHidden(entry))
            continue;
        auto* row = new QTreeWidgetItem;
        fillRow(row, entry);
        rows << row;
    }
    // A null parent means the top level of the tree. Either way the tree takes ownership of the
    // rows.
    if (parent)
        parent->addChildren(rows);
    else
        addTopLevelItems(rows);
    // Pages put back or kept by this listing are named now.
    PageBackup::present(settled);
}

void ProjectBrowser::Populate() {
    // Clearing comes before the check, so the list is already empty when the error is thrown.
    clear();
    if (pjdir.isEmpty())
        throw QPError("There is no source folder to list.");
    listFolder(pjdir, nullptr);
}

void ProjectBrowser::ExpandRow(QTreeWidgetItem* row) {
    if (!row)
        return;
    // Read again at every expansion.
    qDeleteAll(row->takeChildren());
    listFolder(row->text(RefColumn), row);
}
