/*
 * Copies a file or a folder tree into an existing folder, noting failures in a report and going on
 * with the remaining entries. copyTree checks the item and the destination, opens them and hands
 * over to the copier, where copyEntry and copyFolder call each other down the tree. The work is
 * done through open folder descriptors and single names, with the full paths carried along for the
 * messages. Folders already at the target are merged, while files there are removed and created
 * anew.
 */
#include "core/CopyTree.h"

#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/SourceTree.h"
#include "core/FileReads.h"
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
    // The read has already moved the offset of `in`, so bytes left unwritten here would be lost to
    // the copy.
    if (got > 0 && !TempFiles::writeAll(out, buffer.data(), got))
        return -1;
    return got;
}

// Copies the rest of `in` to `out` through the file offsets: copy_file_range,
// else sendfile, else read/write. A call that fails hands over to the next
// (the offsets stay where the last one left them), so a file system that
// supports no kernel copy still gets its copy; 0, or the errno of the
// failure of read/write.
int copyContent(int in, int out) {
    // A limit for one call, not for the file: 2.5 GiB takes at least three calls, and a further
    // one returns 0 at the end.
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
        // The count is tested first, as errno means something only after a failed call. An
        // interrupted call is repeated with the same method.
        if (n > 0 || errno == EINTR)
            continue;
        if (method != Plain) {
            // Range goes to Send and Send to Plain, never back, so the loop ends even when all
            // three fail.
            method = Method(method + 1);
            continue;
        }
        return errno;
    }
}

// Keeps references to the options and the report and a bare pointer to the tree, so these must
// outlive it; copyTree holds them for the whole copy.
class TreeCopier {
public:
    TreeCopier(const CopyOptions& options, CopyReport& report, const SourceTree* tree)
        : m_options(options), m_report(report), m_tree(tree) {}

    void issue(const QString& path, const QString& reason) {
        m_report.issues.push_back({path, reason, QString(), QString()});
    }
    // The system refused to write `target`.
    void refused(const QString& path, const QString& reason, const QString& target, int error) {
        m_report.issues.push_back({path, reason, target, errnoText(error)});
    }

    // The entry `name` of the open source folder `from` (at `relative`
    // under the tree), whose path is `path`, into the open folder `into`.
    void copyEntry(int from, const QByteArray& relative, const QByteArray& name, const QString& path, int into,
                   const QString& target) {
        // The kind, the status and the descriptor come from this one opening, so the copy reads
        // the item that was judged even if its name changes meanwhile.
        TreeEntry entry = m_tree->open(from, relative, name);
        switch (entry.kind) {
        case TreeEntry::Kind::Folder:
            copyFolder(entry.fd.get(), relative.isEmpty() ? name : relative + '/' + name, path, into, name, target);
            break;
        case TreeEntry::Kind::File:
            copyFile(entry.fd.get(), entry.st, path, into, name, target);
            break;
        case TreeEntry::Kind::LinkLeftOut:
            switch (entry.link) {
            case TreeEntry::LinkTo::Nothing:
                issue(path, QStringLiteral("is a link to an item that does not exist."));
                break;
            case TreeEntry::LinkTo::Folder:
                issue(path, QStringLiteral("is a link to a folder and was not copied."));
                break;
            case TreeEntry::LinkTo::Special:
                issue(path, QStringLiteral("is a link to an item that is not a file."));
                break;
            case TreeEntry::LinkTo::Outside:
                issue(path, QStringLiteral("is a link to a file outside the ") + folderWord() +
                                QStringLiteral(" and was not copied."));
                break;
            }
            break;
        case TreeEntry::Kind::Special:
            issue(path, QStringLiteral("is not a file or folder and was not copied."));
            break;
        case TreeEntry::Kind::Missing:
            issue(path, QStringLiteral("does not exist."));
            break;
        case TreeEntry::Kind::Unreadable:
            issue(path, QStringLiteral("could not be read: ") + errnoText(entry.error));
            break;
        }
    }

    // The open source folder `from` merged into the folder `name` of `into`.
    void copyFolder(int from, const QByteArray& relative, const QString& source, int into, const QByteArray& name,
                    const QString& target) {
        struct stat there {};
        // A link is looked at itself and refused, since merging through it would write into a
        // folder elsewhere. If the look finds nothing or fails, mkdirat is tried and its error is
        // the one reported.
        if (fstatat(into, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(there.st_mode)) {
                issue(source, QStringLiteral("could not be copied: a link of that name is in the way "
                                             "at ") + target);
                return;
            }
            if (!S_ISDIR(there.st_mode)) {
                issue(source, QStringLiteral("could not be copied: a file of that name is in the way "
                                             "at ") + target);
                return;
            }
        } else if (mkdirat(into, name.constData(), 0777) != 0) {
            // Saved first, because building the strings may change errno.
            const int error = errno;
            refused(source, QStringLiteral("could not be copied: the folder ") + target +
                                QStringLiteral(" could not be created: ") + errnoText(error),
                    target, error);
            return;
        }
        // O_DIRECTORY and O_NOFOLLOW repeat the test at the moment of opening, as the name may
        // have been replaced since fstatat or mkdirat.
        const OwnedFd out(openat(into, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!out.valid()) {
            const int error = errno;
            refused(source, QStringLiteral("could not be copied: the folder ") + target +
                                QStringLiteral(" could not be opened: ") + errnoText(error),
                    target, error);
            return;
        }
        QList<QByteArray> names;
        if (!SourceTree::names(from, source, &names)) {
            issue(source, QStringLiteral("could not be read."));
            return;
        }
        for (const QByteArray& entry : names) {
            const QString shown = QFile::decodeName(entry);
            // Left out without an issue, along with everything beneath it.
            if (m_options.omits(shown))
                continue;
            copyEntry(from, relative, entry, source + QLatin1Char('/') + shown, out.get(),
                      target + QLatin1Char('/') + shown);
        }
    }

    // The open regular file `in` (as `info` describes it) copied to the new
    // file `name` of `into`.
    void copyFile(int in, const struct stat& info, const QString& source, int into, const QByteArray& name,
                  const QString& target) {
        struct stat there {};
        if (fstatat(into, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(there.st_mode)) {
                // Replace the link itself; never write through it.
                if (unlinkat(into, name.constData(), 0) != 0) {
                    issue(source, QStringLiteral("could not replace the link ") + target);
                    return;
                }
            } else if (S_ISDIR(there.st_mode)) {
                issue(source, QStringLiteral("could not be copied: a folder of that name is in the "
                                             "way at ") + target);
                return;
            } else {
                // This must come before the unlink: if both names lead to the same file, removing
                // the target could remove the source's last name. Device and inode also catch a
                // hard link under another name.
                if (there.st_dev == info.st_dev && there.st_ino == info.st_ino) {
                    issue(source, QStringLiteral("cannot be copied onto itself."));
                    return;
                }
                // A new file, so that a hard link there is not written through.
                if (unlinkat(into, name.constData(), 0) != 0) {
                    issue(source, QStringLiteral("could not replace ") + target +
                                      QStringLiteral(": ") + errnoText(errno));
                    return;
                }
            }
        }
        // O_EXCL makes the open fail if something took the name after the unlink. The owner may
        // read and write the copy whatever the source allows: 0444 is asked for as 0644, still
        // subject to the umask, and bits above 0777 are dropped.
        const int out = openat(into, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               (info.st_mode & 0777) | S_IRUSR | S_IWUSR);
        int error = out < 0 ? errno : copyContent(in, out);
        // The close runs whenever the file was opened, as it stands before the test of `error`. It
        // may report a write that failed late, which makes the copy a failure; an earlier error is
        // kept.
        if (out >= 0 && close(out) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            // Only a file created here is removed; if openat failed, whatever has the name was not
            // made by this call.
            if (out >= 0)
                unlinkat(into, name.constData(), 0);  // no half-written file left behind
            refused(source, QStringLiteral("could not be copied to ") + target + QStringLiteral(": ") + errnoText(error),
                    target, error);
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
    const SourceTree* m_tree;
};

// A file given as the item with no link folder: copied as chosen, even
// through a link.
void copyChosen(TreeCopier& copier, const QFileInfo& entry, int into, const QString& target) {
    const QString path = entry.absoluteFilePath();
    // This comes first: exists() follows the link, and a link to nothing would also fail isFile()
    // and be reported as a link to a special item.
    if (entry.isSymLink() && !entry.exists()) {
        copier.issue(path, QStringLiteral("is a link to an item that does not exist."));
        return;
    }
    if (entry.isSymLink() && entry.isDir()) {
        copier.issue(path, QStringLiteral("is a link to a folder and was not copied."));
        return;
    }
    if (entry.isSymLink() && !entry.isFile()) {
        copier.issue(path, QStringLiteral("is a link to an item that is not a file."));
        return;
    }
    QString why;
    const OwnedFd in(QPGlobals::openRegularFile(QFile::encodeName(path), true, &why));
    struct stat info {};
    if (!in.valid() || fstat(in.get(), &info) != 0) {
        if (!entry.isSymLink() && entry.exists() && !entry.isFile())
            copier.issue(path, QStringLiteral("is not a file or folder and was not copied."));
        else
            copier.issue(path, QStringLiteral("could not be read: ") + why);
        return;
    }
    // The link's own name is used: a link a to b.txt becomes a file a with the content of b.txt.
    copier.copyFile(in.get(), info, path, into, QFile::encodeName(entry.fileName()), target);
}

}  // namespace

bool CopyOptions::omits(const QString& name) const {
    if (TempFiles::isTemporaryName(name))
        return true;
    if (omitDot && name.startsWith(QLatin1Char('.')))
        return true;
    if (omitUnderscore && name.startsWith(QLatin1Char('_')))
        return true;
    // Goes by the first three letters in any case, so cvsroot and CVS-notes.txt are left out as
    // well.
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
    // cleanPath drops a closing slash: /a/b/ would have an empty fileName(), while /a/b gives b,
    // the name used at the target.
    const QFileInfo source(QDir::cleanPath(QFileInfo(item).absoluteFilePath()));
    const bool isFolder = source.isDir() && !source.isSymLink();
    // Links are followed only into this folder, and every entry is opened
    // beneath it.
    const SourceTree tree(!options.linkFolder.isEmpty() ? options.linkFolder
                          : isFolder                    ? source.absoluteFilePath()
                                                        : QString());
    TreeCopier copier(options, report, &tree);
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
    // Applies to a file given as the item; a folder given as the item is copied even if its name
    // would be left out inside a tree.
    if (!isFolder && options.omits(source.fileName()))
        return report;
    // Copying /a into /a/sub would give /a/sub/a, and the walk could meet its own output. This
    // also stops a folder being copied into the folder it already lies in, where the target is the
    // source.
    if (isFolder && isSameOrInside(target, source.absoluteFilePath())) {
        copier.issue(source.absoluteFilePath(),
                     QStringLiteral("cannot be copied into itself."));
        return report;
    }
    // There is no O_NOFOLLOW here: the destination may itself be a link to a folder, unlike the
    // names beneath it.
    const OwnedFd into(open(QFile::encodeName(destFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!into.valid()) {
        copier.issue(item, QStringLiteral("could not be copied: the destination folder ") + destFolder +
                               QStringLiteral(" could not be opened: ") + errnoText(errno));
        return report;
    }
    const QByteArray name = QFile::encodeName(source.fileName());
    // A file chosen without a link folder may be a link to anywhere. With a link folder it goes
    // through the tree like the entries of a folder, and may be refused.
    if (options.linkFolder.isEmpty() && !isFolder) {
        copyChosen(copier, source, into.get(), target);
        return report;
    }
    QByteArray relative;
    if (!tree.relativeOf(source.absoluteFilePath(), &relative)) {
        copier.issue(source.absoluteFilePath(), QStringLiteral("is outside the source folder and was not copied."));
        return report;
    }
    // Empty means the item is the tree's own folder, which has no folder above it in the tree to
    // be opened from.
    if (relative.isEmpty()) {
        const OwnedFd folder = tree.openFolder({});
        if (!folder.valid())
            copier.issue(source.absoluteFilePath(), QStringLiteral("could not be read."));
        else
            copier.copyFolder(folder.get(), {}, source.absoluteFilePath(), into.get(), name, target);
        return report;
    }
    // a/b/c.txt is split at 3 into a/b and c.txt. Without a slash, -1 gives no folder above and
    // mid(0), the whole name.
    const qsizetype slash = relative.lastIndexOf('/');
    const QByteArray above = slash < 0 ? QByteArray() : relative.left(slash);
    const OwnedFd folder = tree.openFolder(above);
    if (!folder.valid()) {
        copier.issue(source.absoluteFilePath(), QStringLiteral("could not be read: ") + errnoText(errno));
        return report;
    }
    copier.copyEntry(folder.get(), above, relative.mid(slash + 1), source.absoluteFilePath(), into.get(), target);
    return report;
}

// The base is built before the member, so message() reads the report before it is moved from.
CopyError::CopyError(CopyReport report)
    : QPError(QStringLiteral("These items could not be copied:\n") + report.message()),
      m_report(std::move(report)) {}
