#include "core/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

bool moveToTrash(const QString& path, QString* inTrash) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    QString where;
    if (!QFile::moveToTrash(path, &where))
        return false;
    if (!QFileInfo(where).isAbsolute()) {
        // A Trash that is not where the user looks for it: undo the move.
        QFile::rename(where, path);
        return false;
    }
    if (inTrash)
        *inTrash = where;
    return true;
}
