/*
 * Lists a folder as file items in the order the descriptor's name list gives, and finds the folder
 * of run-time files.
 */
#include "core/FolderListing.h"

#include "core/OwnedFd.h"
#include "core/PageBackup.h"
#include "core/SourceTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <fcntl.h>

QFileInfoList listFolderSorted(const QString& folder) {
    return listFolderSorted(folder, nullptr);
}

QFileInfoList listFolderSorted(const QString& folder, PageBackup::Outcome* settled) {
    // Listed and settled through one descriptor, so the backups settled are
    // those of the folder listed even if its path is swapped meanwhile.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const OwnedFd dir(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or read gives an empty list, just as an empty one does.
    QList<QByteArray> names;
    if (!dir.valid() || !SourceTree::names(dir.get(), path, &names, settled))
        return {};
    // Items are named under the folder as the caller wrote it, so a relative folder gives relative
    // paths although the absolute one was opened.
    const QDir named(folder);
    QFileInfoList items;
    items.reserve(names.size());
    for (const QByteArray& name : names)
        items << QFileInfo(named.filePath(QFile::decodeName(name)));
    return items;
}

QString resourcesFolder() {
    const QString fromEnv = qEnvironmentVariable("QUILLPATH_RESOURCES");
    // A variable set to nothing counts as unset.
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/resources");
}
