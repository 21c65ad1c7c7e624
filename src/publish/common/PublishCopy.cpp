/*
 * Copies one file or folder tree into an existing folder and returns a report of the copied files
 * and the problems met. copyForPublish checks the item and the destination, then calls copyEntry,
 * which passes folders to copyFolder and files to copyFile; copyFolder calls copyEntry again for
 * what it lists. They share one report, and a failed entry adds an issue without ending the walk.
 */
#include "publish/common/PublishCopy.h"

#include "core/FolderListing.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each omission is active while its preference is 0, and it looks at the name alone, so files and
// folders are treated alike.
bool omittedName(const QString& name) {
    if (QPGlobals::pubomitdot == 0 && name.startsWith(QLatin1Char('.')))
        return true;
    if (QPGlobals::pubomitus == 0 && name.startsWith(QLatin1Char('_')))
        return true;
    // Just the first three characters count, so both CVS and cvsnotes.txt are omitted.
    return QPGlobals::pubomitcvs == 0 && name.left(3).compare(QLatin1String("CVS"), Qt::CaseInsensitive) == 0;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class PublishCopier {
public:
    explicit PublishCopier(CopyReport& report) : m_report(report) {}

    void issue(const QString& path, const QString& reason) { m_report.issues.push_back({path, reason}); }

    void copyEntry(const QFileInfo& entry, const QString& target) {
        const QString path = entry.absoluteFilePath();
        // Links are handled first because isDir() and isFile() look through a link at its target.
        // Folder links are not followed, so a link back to a parent folder cannot make the walk
        // endless.
        if (entry.isSymLink()) {
            if (!entry.exists())
                issue(path, QStringLiteral("is a link to an item that does not exist."));
            else if (entry.isDir())
                issue(path, QStringLiteral("is a link to a folder and was not copied."));
            else if (entry.isFile())
                copyFile(path, target);
            else
                issue(path, QStringLiteral("is a link to an item that is not a file."));
        } else if (entry.isDir()) {
            copyFolder(path, target);
        } else if (entry.isFile()) {
            copyFile(path, target);
        } else if (!entry.exists()) {
            issue(path, QStringLiteral("does not exist."));
        } else {
            issue(path, QStringLiteral("is not a file or folder and was not copied."));
        }
    }

    void copyFolder(const QString& source, const QString& target) {
        const QFileInfo there(target);
        // Tested before exists() and isDir(), which follow links: merging through a folder link
        // could write outside the output tree.
        if (there.isSymLink()) {
            issue(source, QStringLiteral("could not be copied: a link of that name is in the way at ") + target);
            return;
        }
        if (there.exists() && !there.isDir()) {
            issue(source, QStringLiteral("could not be copied: a file of that name is in the way at ") + target);
            return;
        }
        if (!there.exists() && !QDir().mkdir(target)) {
            issue(source, QStringLiteral("could not be copied: the folder ") + target +
                              QStringLiteral(" could not be created."));
            return;
        }
        if (!QDir(source).isReadable()) {
            issue(source, QStringLiteral("could not be read."));
            return;
        }
        for (const QFileInfo& entry : listFolderSorted(source)) {
            if (omittedName(entry.fileName()))
                continue;
            copyEntry(entry, target + QLatin1Char('/') + entry.fileName());
        }
    }

    void copyFile(const QString& source, const QString& target) {
        const QByteArray from = QFile::encodeName(source);
        const QByteArray to = QFile::encodeName(target);
        struct stat there {};
        // lstat describes a link itself, where stat would describe its target. If it fails, as for
        // a target not there yet, the copy goes on.
        if (lstat(to.constData(), &there) == 0) {
            if (S_ISLNK(there.st_mode)) {
                // Replace the link itself; never write through it.
                if (unlink(to.constData()) != 0) {
                    issue(source, QStringLiteral("could not replace the link ") + target);
                    return;
                }
            } else if (S_ISDIR(there.st_mode)) {
                issue(source, QStringLiteral("could not be copied: a folder of that name is in the way at ") + target);
                return;
            }
        }
        const int in = open(from.constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            issue(source, QStringLiteral("could not be read: ") + errnoText(errno));
            return;
        }
        struct stat info {};
        if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(in);
            issue(source, QStringLiteral("is not a file and was not copied."));
            return;
        }
        // If both names are one file, such as two hard links, O_TRUNC below would empty the source
        // before it is read, so device and inode are compared first.
        struct stat existing {};
        if (stat(to.constData(), &existing) == 0 && existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) {
            close(in);
            issue(source, QStringLiteral("cannot be copied onto itself."));
            return;
        }
        // A new copy of a 0444 file asks for mode 0644, so its owner can overwrite it in a later
        // run; an existing target keeps its mode. O_NOFOLLOW makes the open fail if a link has
        // appeared since the lstat.
        const int out = open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                             (info.st_mode & 0777) | S_IWUSR | S_IRUSR);
        if (out < 0) {
            // Saved at once, since close() may change errno.
            const int error = errno;
            close(in);
            issue(source, QStringLiteral("could not be copied to ") + target + QStringLiteral(": ") + errnoText(error));
            return;
        }
        bool ok = true;
        int error = 0;
        off_t offset = 0;
        // sendfile may send less than asked and advances offset by what it sent: after 5000 of
        // 8000 bytes the next call asks for 3000. An empty file skips the loop and still counts as
        // copied.
        while (offset < info.st_size) {
            const ssize_t sent = sendfile(out, in, &offset, size_t(info.st_size - offset));
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0) {
                ok = false;
                error = sent == 0 ? EIO : errno;  // the file shrank while it was copied
                break;
            }
        }
        // close() can report a late write error. It runs in either case, and testing ok keeps an
        // earlier error from being replaced.
        if (close(out) != 0 && ok) {
            ok = false;
            error = errno;
        }
        close(in);
        if (!ok) {
            issue(source, QStringLiteral("could not be copied to ") + target + QStringLiteral(": ") + errnoText(error));
            return;
        }
        ++m_report.copiedFiles;
    }

private:
    CopyReport& m_report;
};

}  // namespace

CopyReport copyForPublish(const QString& item, const QString& destFolder) {
    CopyReport report;
    PublishCopier copier(report);
    // cleanPath drops a trailing slash; with it, fileName() would be empty for /p/site/ and the
    // target would lack a name.
    const QFileInfo source(QDir::cleanPath(QFileInfo(item).absoluteFilePath()));
    if (item.isEmpty() || (!source.exists() && !source.isSymLink())) {
        copier.issue(item, QStringLiteral("does not exist."));
        return report;
    }
    if (destFolder.isEmpty() || !QFileInfo(destFolder).isDir()) {
        copier.issue(item, QStringLiteral("could not be copied: the destination folder ") + destFolder +
                               QStringLiteral(" does not exist."));
        return report;
    }
    const QString target =
        QDir::cleanPath(QFileInfo(destFolder).absoluteFilePath()) + QLatin1Char('/') + source.fileName();
    const bool isFolder = source.isDir() && !source.isSymLink();
    // A folder given as the item is copied whatever its name. A file or link with an omitted name
    // gives an empty report, without an issue.
    if (!isFolder && omittedName(source.fileName()))
        return report;
    // Copying /p/site into /p/site/out would create /p/site/out/site, and the walk would then meet
    // its own output.
    if (isFolder && isSameOrInside(target, source.absoluteFilePath())) {
        copier.issue(source.absoluteFilePath(), QStringLiteral("cannot be copied into itself."));
        return report;
    }
    copier.copyEntry(source, target);
    return report;
}
