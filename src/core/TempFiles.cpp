#include "core/TempFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameMax = 255;
const QByteArray kPrefix = ".~qp";
constexpr char kBackup = 'b';

// A process's start time in clock ticks after boot; empty when it does not run.
QByteArray startOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    const QByteArray line = stat.read(4096);
    // The fields after the command, which may hold spaces and brackets.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int kStartTime = 19;  // "starttime", counted from "state"
    return fields.size() > kStartTime ? fields[kStartTime] : QByteArray();
}

const QByteArray& ownTag() {
    static const QByteArray tag = [] {
        QByteArray start = startOf(::getpid());
        if (start.isEmpty())
            start = "0";
        return QByteArray::number(::getpid()) + '-' + start;
    }();
    return tag;
}

bool allDigits(const QByteArray& s) {
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The "<pid>-<start>" of a temporary name (marked as a backup's); empty
// for other names.
QByteArray tagOf(const QByteArray& name, bool* backup = nullptr) {
    if (!name.startsWith(kPrefix))
        return {};
    qsizetype at = kPrefix.size();
    const bool isBackup = name.size() > at && name[at] == kBackup;
    if (isBackup)
        ++at;
    if (backup)
        *backup = isBackup;
    const qsizetype end = name.indexOf('~', at);
    if (end < 0)
        return {};
    const QList<QByteArray> parts = name.mid(at, end - at).split('-');
    if (parts.size() != 3 || !allDigits(parts[0]) || !allDigits(parts[1]) || parts[2].size() != 6)
        return {};
    return parts[0] + '-' + parts[1];
}

QString reason(int code) {
    return QString::fromLocal8Bit(std::strerror(code != 0 ? code : EIO));
}

QMutex& restoredLock() {
    static QMutex lock;
    return lock;
}

QStringList& restoredNotes() {
    static QStringList notes;
    return notes;
}

void noteRestored(const QStringList& notes) {
    if (notes.isEmpty())
        return;
    QMutexLocker hold(&restoredLock());
    restoredNotes() += notes;
}

// What names a page folder among the backups of the program's own folder.
QByteArray folderKey(const QByteArray& folder) {
    QByteArray canonical = QFile::encodeName(QFileInfo(QFile::decodeName(folder)).canonicalFilePath());
    if (canonical.isEmpty())
        canonical = folder;
    return QCryptographicHash::hash(canonical, QCryptographicHash::Sha1).toHex().left(16);
}

// Reads the open file whole from its start; false with errno set.
bool readAt(int fd, QByteArray* data) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    data->resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data->size())
            data->resize(data->size() * 2);
        const ssize_t n = ::pread(fd, data->data() + filled, size_t(data->size() - filled), off_t(filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        filled += n;
    }
    data->resize(filled);
    return true;
}

// Writes `bytes` over the open file from its start, cuts it there and syncs
// it; false with errno set.
bool overwrite(int fd, const QByteArray& bytes) {
    return TempFiles::writeAll(fd, bytes.constData(), bytes.size(), 0) && ::ftruncate(fd, bytes.size()) == 0 &&
           ::fdatasync(fd) == 0;
}

void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Puts the backup `backup` (in `backupDir`) back over `page` when its
// writer is gone: a live writer holds it locked from the moment it has its
// name until it is removed. A notice for the user when the page changed.
QString restoreOne(const QByteArray& backupDir, const QByteArray& backup, const QByteArray& page) {
    const int fd = ::open(backup.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat held {};
    struct stat named {};
    // Still under its name once locked: another reader may have put it back.
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::lstat(backup.constData(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
        ::close(fd);
        return {};
    }
    QString notice;
    const auto keptIn = [&](const QString& what, int code) {
        notice = QStringLiteral("%1 %2 (%3); its old content is kept in %4.")
                     .arg(QFile::decodeName(page), what, reason(code), QFile::decodeName(backup));
    };
    const QString damaged =
        QStringLiteral("was left damaged by a save that did not finish and could not be put back");
    QByteArray old;
    QByteArray now;
    const int out = ::open(page.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (out < 0 && errno != ENOENT && errno != ELOOP) {
        keptIn(damaged, errno);
    } else if (out < 0 || ::fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The page is gone or no file: the copy stays for the user.
    } else if (!readAt(fd, &old) || !readAt(out, &now)) {
        keptIn(QStringLiteral("could not be checked after a save that did not finish"), errno);
    } else if (now == old) {
        ::unlink(backup.constData());
    } else if (overwrite(out, old)) {
        ::unlink(backup.constData());
        syncFolder(backupDir);
        notice = QStringLiteral("%1 was put back as it was before a save that did not finish.")
                     .arg(QFile::decodeName(page));
    } else {
        keptIn(damaged, errno);
    }
    if (out >= 0)
        ::close(out);
    ::close(fd);
    return notice;
}

// The names in `dir` of the backup form whose target part begins with
// `prefix` (all backups for an empty one).
QList<QByteArray> backupsIn(const QByteArray& dir, const QByteArray& prefix) {
    QList<QByteArray> names;
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return names;
    while (const dirent* entry = ::readdir(d)) {
        const QByteArray name(entry->d_name);
        bool backup = false;
        if (tagOf(name, &backup).isEmpty() || !backup)
            continue;
        if (name.mid(name.indexOf('~', kPrefix.size()) + 1).startsWith(prefix))
            names << name;
    }
    ::closedir(d);
    return names;
}

// Puts back the backups for `folder` (only those for the file `target`
// when it is given) left by writers that are gone: those beside the files
// (when `beside`) and those the program's own folder keeps for it.
QStringList restoreIn(const QByteArray& folder, const QByteArray& target, bool beside) {
    QStringList notices;
    const auto restoreAll = [&](const QByteArray& dir, const QByteArray& key) {
        for (const QByteArray& name : backupsIn(dir, key + target)) {
            const QByteArray base = name.mid(name.indexOf('~', kPrefix.size()) + 1 + key.size());
            if (!target.isEmpty() && base != target)
                continue;
            if (const QString notice = restoreOne(dir, dir + '/' + name, folder + '/' + base); !notice.isEmpty())
                notices << notice;
        }
    };
    if (beside)
        restoreAll(folder, {});
    const QByteArray own = TempFiles::backupFolder(false);
    if (own != folder && QFileInfo::exists(QFile::decodeName(own)))
        restoreAll(own, folderKey(folder) + '-');
    return notices;
}

}  // namespace

namespace TempFiles {

bool writeAll(int fd, const char* at, qsizetype left, off_t offset) {
    while (left > 0) {
        const size_t chunk = size_t(qMin<qsizetype>(left, 1 << 30));
        const ssize_t n = offset < 0 ? ::write(fd, at, chunk) : ::pwrite(fd, at, chunk, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        at += n;
        left -= n;
        if (offset >= 0)
            offset += n;
    }
    return true;
}

bool isTemporaryName(const QByteArray& name) {
    return !tagOf(name).isEmpty();
}

bool isBackupName(const QString& name) {
    bool backup = false;
    return isTemporaryName(name) && !tagOf(QFile::encodeName(name), &backup).isEmpty() && backup;
}

bool isTemporaryName(const QString& name) {
    return name.startsWith(QLatin1String(kPrefix)) && isTemporaryName(QFile::encodeName(name));
}

QByteArray hiddenName(const QByteArray& folder, const QByteArray& target, bool backup) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = kPrefix;
    if (backup)
        name += kBackup;
    name += ownTag() + '-';
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    name += '~';
    name += target.left(kNameMax - name.size());
    return folder + '/' + name;
}

int open(const QByteArray& folder, const QByteArray& target, const Options& options, int* fd,
         QByteArray* name) {
    name->clear();
    *fd = -1;
    const mode_t mode = options.mode & 0777;
    if (options.unnamed) {
        *fd = ::open(folder.constData(), O_TMPFILE | options.access | O_CLOEXEC, mode);
        if (*fd >= 0)
            return 0;
    }
    if (!options.named)
        return options.unnamed ? errno : EINVAL;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenName(folder, target, options.backup);
        *fd = ::open(candidate.constData(),
                     O_CREAT | O_EXCL | O_NOFOLLOW | options.access | O_CLOEXEC, mode);
        if (*fd >= 0) {
            // Held while open, so no later writer takes it for a leftover.
            ::flock(*fd, LOCK_EX | LOCK_NB);
            *name = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int link(int fd, const QByteArray& folder, const QByteArray& target, QByteArray* name, bool backup) {
    // Locked before it has a name, so no sweep takes it for a leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenName(folder, target, backup);
        if (::linkat(fd, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int removeStale(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    int removed = 0;
    bool hasBackups = false;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const QByteArray name(entry->d_name);
        bool backup = false;
        const QByteArray tag = tagOf(name, &backup);
        if (backup)
            hasBackups = true;  // its own writer's lock decides, see restoreBackups
        if (tag.isEmpty() || backup || tag == ownTag())
            continue;
        const qsizetype dash = tag.indexOf('-');
        const pid_t pid = pid_t(tag.left(dash).toLongLong());
        if (startOf(pid) == tag.mid(dash + 1))
            continue;  // its writer still runs
        // A writer of another process space holds its open file locked.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool free = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (free && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    noteRestored(restoreIn(folder, {}, hasBackups));
    return removed;
}

QByteArray backupFolder(bool create) {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillpath");
    if (create)
        QDir().mkpath(folder);
    return QFile::encodeName(folder);
}

QByteArray backupTarget(const QByteArray& folder, const QByteArray& target) {
    return folderKey(folder) + '-' + target;
}

QStringList restoreBackups(const QByteArray& folder, const QByteArray& target, bool beside) {
    return restoreIn(folder, target, beside);
}

QStringList restorePage(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QFileInfo file(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    // The whole folder: a page with several links is backed up under one.
    return restoreIn(QFile::encodeName(file.absolutePath()), {}, true);
}

void keepRestored(const QStringList& notices) {
    noteRestored(notices);
}

QStringList takeRestored() {
    QMutexLocker hold(&restoredLock());
    return std::exchange(restoredNotes(), {});
}

}  // namespace TempFiles
