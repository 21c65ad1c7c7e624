#include "core/TempFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <dirent.h>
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

}  // namespace

namespace TempFiles {

bool isTemporaryName(const QByteArray& name) {
    return !tagOf(name).isEmpty();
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

int link(int fd, const QByteArray& folder, const QByteArray& target, QByteArray* name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenName(folder, target);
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
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const QByteArray name(entry->d_name);
        bool backup = false;
        const QByteArray tag = tagOf(name, &backup);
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
    return removed;
}

}  // namespace TempFiles
