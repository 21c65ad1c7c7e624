/*
 * Lists the templates folder, creates page files from a template or a single space, and moves
 * templates to the Trash. The two file writers share writeBytes and report failure by throwing
 * QPError, while moveToTrashStamped returns false; the warnings are separate calls that the
 * dialogs make themselves.
 */
#include "authoring/PageTemplates.h"

#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/Trash.h"

#include <QDir>
#include <QFileInfo>

namespace PageTemplates {

namespace {

// Turns the write result into an exception, so a caller cannot miss a failed write.
void writeBytes(const QString& file, const QByteArray& bytes) {
    if (const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(file, bytes); !written)
        throw QPError(QStringLiteral("The file ") + file + QStringLiteral(" could not be written: ") + written.error);
}

}  // namespace

bool folderExists(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

QStringList names(const QString& folder) {
    QStringList out;
    for (const QFileInfo& item : listFolderSorted(folder))
        if (!item.fileName().startsWith(QLatin1Char('.')))
            out << item.fileName();
    return out;
}

void writeBlank(const QString& file) {
    writeBytes(file, QByteArray(" "));
}

void copyTemplate(const QString& templateFile, const QString& file) {
    QByteArray bytes;
    QString error;
    if (!QPGlobals::readRegularFile(templateFile, &bytes, &error))
        throw QPError(error);
    writeBytes(file, bytes);
}

bool moveToTrashStamped(const QString& item, QString* inTrash) {
    const QString stamped = item + QPGlobals::GetTimeStamp();
    const QFileInfo target(stamped);
    // QFileInfo::exists follows links and is false for a broken one, so the link test is needed to
    // notice that the stamped name is taken.
    if (target.exists() || target.isSymLink())
        return false;
    if (!QDir().rename(item, stamped))
        return false;
    if (moveToTrash(stamped, inTrash))
        return true;
    // The rename already succeeded, so it is undone to give the item its own name back when the
    // Trash refuses it.
    QDir().rename(stamped, item);
    return false;
}

void folderAlert() {
    QPGlobals::AlertWarning(QStringLiteral("The Page Templates folder cannot be found."),
                            QStringLiteral("The Page Templates folder must reside in the Application "
                                           "Support folder."));
}

void templateAlert() {
    QPGlobals::AlertWarning(QStringLiteral("The selected template cannot be opened."),
                            QStringLiteral("The template is either missing, invalid or corrupt. Check "
                                           "to make sure the template is compatible and has not been "
                                           "moved or deleted."));
}

}  // namespace PageTemplates
