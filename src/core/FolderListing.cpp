#include "core/FolderListing.h"

#include "core/PageBackup.h"
#include "core/TempFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>

QFileInfoList listFolderSorted(const QString& folder) {
    return listFolderSorted(folder, nullptr);
}

QFileInfoList listFolderSorted(const QString& folder, PageBackup::Outcome* settled) {
    QDir dir(folder);
    QFileInfoList items = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    bool backups = false;
    items.removeIf([&](const QFileInfo& item) {
        const QString name = item.fileName();
        if (!TempFiles::isTemporaryName(name))
            return false;
        backups = backups || TempFiles::isBackupName(name);
        return true;
    });
    // A save that did not finish is undone before anything reads the page.
    PageBackup::Outcome outcome = PageBackup::settleFolder(QFile::encodeName(folder), backups);
    if (settled)
        *settled += outcome;
    else
        PageBackup::keepRestored(outcome);
    std::sort(items.begin(), items.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QString an = a.fileName();
        const QString bn = b.fileName();
        const int c = an.compare(bn, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return an.compare(bn, Qt::CaseSensitive) < 0;
    });
    return items;
}

QString resourcesFolder() {
    const QString fromEnv = qEnvironmentVariable("QUILLPATH_RESOURCES");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/resources");
}
