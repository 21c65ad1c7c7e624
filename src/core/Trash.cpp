#include "core/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

bool moveToTrash(const QString& path, QString* inTrash) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    // When Qt cannot set up a Trash it uses the current folder as one.
    const QDir current = QDir::current();
    const bool hadFiles = current.exists(QStringLiteral("files"));
    const bool hadInfo = current.exists(QStringLiteral("info"));
    QString where;
    if (!QFile::moveToTrash(path, &where))
        return false;
    if (!QFileInfo(where).isAbsolute()) {
        // A Trash that is not where the user looks for it: undo the move and
        // remove what the move left there.
        QFile::rename(where, path);
        const QString name = QFileInfo(where).fileName();
        QFile::remove(current.filePath(QStringLiteral("info/") + name + QStringLiteral(".trashinfo")));
        if (!hadFiles)
            current.rmdir(QStringLiteral("files"));
        if (!hadInfo)
            current.rmdir(QStringLiteral("info"));
        return false;
    }
    if (inTrash)
        *inTrash = where;
    return true;
}
