#include "core/SourceTree.h"

#include "core/PageBackup.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

SourceTree::SourceTree(const QString& root) : m_reader(root) {
    if (root.isEmpty())
        return;
    m_rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    // The root itself may be reached through links, as the reader takes it.
    m_root.reset(::open(QFile::encodeName(m_rootPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool SourceTree::relativeOf(const QString& path, QByteArray* relative) const {
    if (!valid())
        return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (clean == m_rootPath) {
        relative->clear();
        return true;
    }
    const QString prefix = m_rootPath.endsWith(QLatin1Char('/')) ? m_rootPath : m_rootPath + QLatin1Char('/');
    if (!clean.startsWith(prefix))
        return false;
    *relative = QFile::encodeName(clean.mid(prefix.size()));
    return true;
}

OwnedFd SourceTree::openFolder(const QByteArray& relative) const {
    if (!valid()) {
        errno = ENOENT;
        return {};
    }
    OwnedFd folder(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
    if (relative.isEmpty())
        return folder;
    for (const QByteArray& name : relative.split('/')) {
        if (name.isEmpty() || name == "." || name == "..") {
            errno = ENOENT;
            return {};
        }
        folder = OwnedFd(::openat(folder.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid())
            return {};
    }
    return folder;
}

OwnedFd SourceTree::folderOf(const QString& path, QByteArray* name) const {
    QByteArray relative;
    if (!relativeOf(path, &relative)) {
        // A resolved path is compared with the root resolved.
        const QString root = QFileInfo(m_rootPath).canonicalFilePath();
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (root.isEmpty() || !clean.startsWith(root + QLatin1Char('/'))) {
            errno = EXDEV;
            return {};
        }
        relative = QFile::encodeName(clean.mid(root.size() + 1));
    }
    if (relative.isEmpty()) {
        errno = EISDIR;
        return {};
    }
    const qsizetype slash = relative.lastIndexOf('/');
    *name = relative.mid(slash + 1);
    return openFolder(slash < 0 ? QByteArray() : relative.left(slash));
}

namespace {

TreeEntry::LinkTo linkNamed(const QString& path) {
    const QFileInfo link(path);
    if (!link.exists())
        return TreeEntry::LinkTo::Nothing;
    if (link.isDir())
        return TreeEntry::LinkTo::Folder;
    if (!link.isFile())
        return TreeEntry::LinkTo::Special;
    return TreeEntry::LinkTo::Outside;
}

}  // namespace

TreeEntry SourceTree::open(int folderFd, const QByteArray& relative, const QByteArray& name) const {
    TreeEntry entry;
    // What stands at the name now, without following it.
    OwnedFd at(::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!at.valid() || ::fstat(at.get(), &entry.st) != 0) {
        entry.error = errno;
        entry.kind = errno == ENOENT || errno == ENOTDIR ? TreeEntry::Kind::Missing : TreeEntry::Kind::Unreadable;
        return entry;
    }
    const QByteArray place = relative.isEmpty() ? name : relative + '/' + name;
    if (S_ISDIR(entry.st.st_mode)) {
        entry.kind = TreeEntry::Kind::Folder;
        entry.fd = std::move(at);
        return entry;
    }
    if (S_ISLNK(entry.st.st_mode)) {
        // Resolved from the root's descriptor: no step may leave it.
        SourceFolderReader::Opened why = SourceFolderReader::Opened::Missing;
        entry.fd.reset(m_reader.open(place, &why));
        entry.error = errno;
        if (entry.fd.valid() && ::fstat(entry.fd.get(), &entry.st) == 0) {
            entry.kind = TreeEntry::Kind::File;
            entry.viaLink = true;
            return entry;
        }
        entry.fd.reset();
        // A loop of links leads to nothing: it is named like a dangling one.
        if (why == SourceFolderReader::Opened::Unreadable && entry.error != ELOOP) {
            entry.kind = TreeEntry::Kind::Unreadable;
            return entry;
        }
        entry.kind = TreeEntry::Kind::LinkLeftOut;
        entry.link = linkNamed(m_rootPath + QLatin1Char('/') + QFile::decodeName(place));
        return entry;
    }
    if (!S_ISREG(entry.st.st_mode)) {
        entry.kind = TreeEntry::Kind::Special;
        return entry;
    }
    // Opened again for reading beneath the same folder; kept only when it is
    // still the file that stood there.
    entry.fd.reset(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    if (!entry.fd.valid() || ::fstat(entry.fd.get(), &now) != 0) {
        entry.error = errno;
        entry.fd.reset();
        entry.kind = entry.error == ENOENT ? TreeEntry::Kind::Missing
                     : entry.error == ELOOP ? TreeEntry::Kind::Missing  // swapped for a link since
                                            : TreeEntry::Kind::Unreadable;
        return entry;
    }
    if (now.st_dev != entry.st.st_dev || now.st_ino != entry.st.st_ino) {
        entry.fd.reset();
        entry.kind = TreeEntry::Kind::Missing;  // replaced since: the listing is out of date
        return entry;
    }
    entry.st = now;
    entry.kind = TreeEntry::Kind::File;
    return entry;
}

OwnedFd SourceTree::readable(int folderFd) {
    return OwnedFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool SourceTree::names(int folderFd, const QString& path, QList<QByteArray>* names, PageBackup::Outcome* settled) {
    names->clear();
    OwnedFd listed = readable(folderFd);
    if (!listed.valid())
        return false;
    DIR* dir = ::fdopendir(listed.get());
    if (!dir)
        return false;
    listed.release();
    bool backups = false;
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        if (TempFiles::isTemporaryName(name)) {
            backups = backups || TempFiles::isBackupName(QFile::decodeName(name));
            continue;
        }
        names->push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        errno = error;
        return false;
    }
    // A save that did not finish is undone before anything reads the page.
    if (!path.isEmpty()) {
        const PageBackup::Outcome outcome = PageBackup::settleFolder(folderFd, QFile::encodeName(path), backups);
        if (settled)
            *settled += outcome;
        else
            PageBackup::keepRestored(outcome);
    }
    QList<std::pair<QString, QByteArray>> sorted;
    sorted.reserve(names->size());
    for (const QByteArray& name : *names)
        sorted.push_back({QFile::decodeName(name), name});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return a.first.compare(b.first, Qt::CaseSensitive) < 0;
    });
    for (qsizetype i = 0; i < sorted.size(); ++i)
        (*names)[i] = sorted[i].second;
    return true;
}
