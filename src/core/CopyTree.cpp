#include "core/CopyTree.h"

#include "core/FolderListing.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// One read and a full write of what was read: the bytes read, 0 at the end,
// -1 with errno set.
ssize_t readWrite(int in, int out, std::vector<char>& buffer) {
    buffer.resize(size_t(1) << 17);
    ssize_t got;
    do {
        got = read(in, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    for (ssize_t done = 0; got > 0 && done < got;) {
        const ssize_t put = write(out, buffer.data() + done, size_t(got - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return -1;
        }
        done += put;
    }
    return got;
}

// Copies the rest of `in` to `out` through the file offsets: copy_file_range,
// else sendfile, else read/write. A call that fails hands over to the next
// (the offsets stay where the last one left them), so a file system that
// supports no kernel copy still gets its copy; 0, or the errno of the
// failure of read/write.
int copyContent(int in, int out) {
    constexpr size_t chunk = size_t(1) << 30;
    enum Method { Range, Send, Plain } method = Range;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n;
        if (method == Range)
            n = copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        else if (method == Send)
            n = sendfile(out, in, nullptr, chunk);
        else
            n = readWrite(in, out, buffer);
        if (n == 0)
            return 0;
        if (n > 0 || errno == EINTR)
            continue;
        if (method != Plain) {
            method = Method(method + 1);
            continue;
        }
        return errno;
    }
}

class TreeCopier {
public:
    TreeCopier(const CopyOptions& options, CopyReport& report, const QString& linkFolder)
        : m_options(options), m_report(report), m_links(linkFolder) {}

    // A file given as the item is copied even through a link that leads out.
    bool followItem = false;

    void issue(const QString& path, const QString& reason) {
        m_report.issues.push_back({path, reason});
    }

    // An entry of a folder (or the item itself), by what it is.
    void copyEntry(const QFileInfo& entry, const QString& target, bool isItem = false) {
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink()) {
            const QString inside = m_links.target(entry);
            if (!entry.exists())
                issue(path, QStringLiteral("is a link to an item that does not exist."));
            else if (entry.isDir())
                issue(path, QStringLiteral("is a link to a folder and was not copied."));
            else if (!entry.isFile())
                issue(path, QStringLiteral("is a link to an item that is not a file."));
            else if (!inside.isEmpty())
                copyFile(path, target, inside);
            else if (isItem && followItem)
                copyFile(path, target, entry.canonicalFilePath());
            else
                issue(path, QStringLiteral("is a link to a file outside the ") + folderWord() +
                                QStringLiteral(" and was not copied."));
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
        if (there.isSymLink()) {
            issue(source, QStringLiteral("could not be copied: a link of that name is in the way "
                                         "at ") + target);
            return;
        }
        if (there.exists() && !there.isDir()) {
            issue(source, QStringLiteral("could not be copied: a file of that name is in the way "
                                         "at ") + target);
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
        const QFileInfoList entries = listFolderSorted(source);
        for (const QFileInfo& entry : entries) {
            if (m_options.omits(entry.fileName()))
                continue;
            copyEntry(entry, target + QLatin1Char('/') + entry.fileName());
        }
    }

    // Copies the file `source` names; a link's content is read from its
    // checked target `linkTarget`, anything else is opened without following
    // a link that took its place.
    void copyFile(const QString& source, const QString& target, const QString& linkTarget = {}) {
        const QByteArray to = QFile::encodeName(target);
        struct stat there {};
        if (lstat(to.constData(), &there) == 0) {
            if (S_ISLNK(there.st_mode)) {
                // Replace the link itself; never write through it.
                if (unlink(to.constData()) != 0) {
                    issue(source, QStringLiteral("could not replace the link ") + target);
                    return;
                }
            } else if (S_ISDIR(there.st_mode)) {
                issue(source, QStringLiteral("could not be copied: a folder of that name is in the "
                                             "way at ") + target);
                return;
            } else {
                if (QFileInfo(target).canonicalFilePath() ==
                    QFileInfo(source).canonicalFilePath()) {
                    issue(source, QStringLiteral("cannot be copied onto itself."));
                    return;
                }
                // A new file, so that a hard link there is not written through.
                if (unlink(to.constData()) != 0) {
                    issue(source, QStringLiteral("could not replace ") + target +
                                      QStringLiteral(": ") + errnoText(errno));
                    return;
                }
            }
        }
        const int in = linkTarget.isEmpty()
                           ? open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                           : open(QFile::encodeName(linkTarget).constData(), O_RDONLY | O_CLOEXEC);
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
        const int out = open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             (info.st_mode & 0777) | S_IRUSR | S_IWUSR);
        int error = out < 0 ? errno : copyContent(in, out);
        if (out >= 0 && close(out) != 0 && error == 0)
            error = errno;
        close(in);
        if (error != 0) {
            if (out >= 0)
                unlink(to.constData());  // no half-written file left behind
            issue(source, QStringLiteral("could not be copied to ") + target +
                              QStringLiteral(": ") + errnoText(error));
            return;
        }
        ++m_report.copiedFiles;
    }

    QString folderWord() const {
        return m_options.linkFolder.isEmpty() ? QStringLiteral("copied folder") : QStringLiteral("source folder");
    }

private:
    const CopyOptions& m_options;
    CopyReport& m_report;
    SourceLinks m_links;
};

}  // namespace

bool CopyOptions::omits(const QString& name) const {
    if (TempFiles::isTemporaryName(name))
        return true;
    if (omitDot && name.startsWith(QLatin1Char('.')))
        return true;
    if (omitUnderscore && name.startsWith(QLatin1Char('_')))
        return true;
    return omitCVS && name.startsWith(QLatin1String("CVS"), Qt::CaseInsensitive);
}

CopyOptions publishOmissions() {
    CopyOptions options;
    options.omitDot = QPGlobals::pubomitdot == 0;
    options.omitUnderscore = QPGlobals::pubomitus == 0;
    options.omitCVS = QPGlobals::pubomitcvs == 0;
    return options;
}

QString CopyReport::message() const {
    QStringList lines;
    for (const CopyIssue& i : issues)
        lines << i.path + QLatin1Char(' ') + i.reason;
    return lines.join(QLatin1Char('\n'));
}

CopyReport copyTree(const QString& item, const QString& destFolder, const CopyOptions& options) {
    CopyReport report;
    const QFileInfo source(QDir::cleanPath(QFileInfo(item).absoluteFilePath()));
    const bool isFolder = source.isDir() && !source.isSymLink();
    TreeCopier copier(options, report,
                      !options.linkFolder.isEmpty() ? options.linkFolder
                      : isFolder                    ? source.absoluteFilePath()
                                                    : QString());
    copier.followItem = options.linkFolder.isEmpty();
    if (item.isEmpty() || (!source.exists() && !source.isSymLink())) {
        copier.issue(item, QStringLiteral("does not exist."));
        return report;
    }
    if (destFolder.isEmpty() || !QFileInfo(destFolder).isDir()) {
        copier.issue(item, QStringLiteral("could not be copied: the destination folder ") +
                               destFolder + QStringLiteral(" does not exist."));
        return report;
    }
    const QString target = QDir::cleanPath(QFileInfo(destFolder).absoluteFilePath()) +
                           QLatin1Char('/') + source.fileName();
    if (!isFolder && options.omits(source.fileName()))
        return report;
    if (isFolder && isSameOrInside(target, source.absoluteFilePath())) {
        copier.issue(source.absoluteFilePath(),
                     QStringLiteral("cannot be copied into itself."));
        return report;
    }
    copier.copyEntry(source, target, true);
    return report;
}

CopyError::CopyError(CopyReport report)
    : QPError(QStringLiteral("These items could not be copied:\n") + report.message()),
      m_report(std::move(report)) {}
