/*
 * Creates, names, locks and sweeps temporary files through Linux file descriptors. A hidden name
 * carries the process id and start time of its writer: hiddenBase writes this tag, and tagOf takes
 * it apart for the functions that ask about a name. A file is opened unnamed or under a hidden
 * name, and an unnamed one can be given a name later by linkAt. removeStale uses the tag and the
 * lock together to tell leftovers from files in use, so a writer must keep its descriptor open for
 * as long as the file matters.
 */
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted in bytes, not characters; hiddenBase cuts the target part to stay within it.
constexpr int kNameMax = 255;
const QByteArray kPrefix = ".~qp";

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
    // Skipping the bracket and the space after it makes fields[0] the state letter, which the
    // index below counts from.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int kStartTime = 19;  // "starttime", counted from "state"
    return fields.size() > kStartTime ? fields[kStartTime] : QByteArray();
}

QByteArray tagFor(pid_t pid) {
    QByteArray start = startOf(pid);
    // With "0" in its place the tag still has two numeric parts, so tagOf accepts the names built
    // from it.
    if (start.isEmpty())
        start = "0";
    return QByteArray::number(pid) + '-' + start;
}

// This process's tag; a process forked from it has a tag of its own.
QByteArray ownTag() {
    // Worked out once. After a fork the child sees another pid than `first` and so builds its own
    // tag on each call.
    static const pid_t first = ::getpid();
    static const QByteArray firstTag = tagFor(first);
    const pid_t pid = ::getpid();
    return pid == first ? firstTag : tagFor(pid);
}

// An empty text fails too, so tagOf refuses a name whose pid or start is missing.
bool allDigits(const QByteArray& s) {
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isKind(char c) {
    return c == TempFiles::kBackup || c == TempFiles::kOldBackup || c == TempFiles::kLocator;
}

// The "<pid>-<start>" of a temporary name, its kind and where its target
// part starts; empty for other names.
QByteArray tagOf(const QByteArray& name, char* kind = nullptr, qsizetype* target = nullptr) {
    if (!name.startsWith(kPrefix))
        return {};
    qsizetype at = kPrefix.size();
    // A pid begins with a digit, so a kind letter in this place cannot be mistaken for part of it.
    const char k = name.size() > at && isKind(name[at]) ? name[at] : 0;
    if (k != 0)
        ++at;
    // The search starts behind the prefix, which holds a "~" itself. For
    // ".~qpk12-345-aB3xYz~page.htm" the kind is 'k', the tag "12-345" and the target "page.htm".
    const qsizetype end = name.indexOf('~', at);
    if (end < 0)
        return {};
    const QList<QByteArray> parts = name.mid(at, end - at).split('-');
    if (parts.size() != 3 || !allDigits(parts[0]) || !allDigits(parts[1]) || parts[2].size() != 6)
        return {};
    // The outputs are set only once the name has passed the checks, so callers give them a
    // starting value.
    if (kind)
        *kind = k;
    if (target)
        *target = end + 1;
    return parts[0] + '-' + parts[1];
}


}  // namespace

namespace TempFiles {

Lock tryLock(int fd, bool shared) {
    const int operation = (shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (;;) {
        if ((LockCall ? LockCall(fd, operation) : ::flock(fd, operation)) == 0)
            return Lock::Taken;
        // A signal may interrupt the call, which is then repeated; other errors end the loop.
        if (errno != EINTR)
            return errno == EWOULDBLOCK ? Lock::Held : Lock::Unsupported;
    }
}

bool writeAll(int fd, const char* at, qsizetype left, off_t offset) {
    while (left > 0) {
        // Linux moves a little under 2 GiB in one call at most, so larger data goes out in pieces
        // of 1 GiB. A short write only moves the pointer, the count and the offset on.
        const size_t chunk = size_t(qMin<qsizetype>(left, 1 << 30));
        const ssize_t n = offset < 0 ? ::write(fd, at, chunk) : ::pwrite(fd, at, chunk, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO is put there for the caller to report.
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
    // The cheap prefix test spares ordinary names the conversion to bytes.
    if (!name.startsWith(QLatin1String(kPrefix)))
        return false;
    const char kind = kindOf(QFile::encodeName(name));
    return kind == kBackup || kind == kOldBackup;
}

char kindOf(const QByteArray& name) {
    char kind = 0;
    return tagOf(name, &kind).isEmpty() ? 0 : kind;
}

QByteArray targetPart(const QByteArray& name) {
    qsizetype at = 0;
    return tagOf(name, nullptr, &at).isEmpty() ? QByteArray() : name.mid(at);
}

bool readAll(int fd, QByteArray* data) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    // The extra byte lets a second read find the end without growing the buffer: 100 bytes get a
    // buffer of 101. A file that has grown, or one that reports size 0, doubles it as needed.
    data->resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data->size())
            data->resize(data->size() * 2);
        // pread leaves the descriptor's own position where it was.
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

bool isTemporaryName(const QString& name) {
    return name.startsWith(QLatin1String(kPrefix)) && isTemporaryName(QFile::encodeName(name));
}

QByteArray hiddenBase(const QByteArray& target, char kind) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = kPrefix;
    if (kind != 0)
        name += kind;
    name += ownTag() + '-';
    // tagOf accepts exactly six letters here, so the two counts must change together.
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    name += '~';
    // Cut between characters, so the name stays readable (the record keeps the whole one).
    qsizetype keep = std::min(target.size(), kNameMax - name.size());
    // A byte of the form 10xxxxxx continues a UTF-8 character. With room for two bytes of "aé" (61
    // C3 A9) the cut would fall before A9, so it moves back to 1 and only "a" stays.
    while (keep > 0 && keep < target.size() && (uchar(target[keep]) & 0xC0) == 0x80)
        --keep;
    name += target.left(keep);
    return name;
}

int open(const QByteArray& folder, const QByteArray& target, const Options& options, int* fd,
         QByteArray* name) {
    name->clear();
    *fd = -1;
    const int dir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    const int code = openAt(dir, target, options, fd, name);
    ::close(dir);
    // An unnamed file leaves the name empty, and it must not turn into a bare folder path.
    if (!name->isEmpty())
        *name = folder + '/' + *name;
    return code;
}

int openAt(int dir, const QByteArray& target, const Options& options, int* fd, QByteArray* name) {
    name->clear();
    *fd = -1;
    const mode_t mode = options.mode & 0777;
    if (options.unnamed) {
        *fd = ::openat(dir, ".", O_TMPFILE | options.access | O_CLOEXEC, mode);
        if (*fd >= 0)
            return 0;
    }
    // errno still holds the failure of the unnamed try; EINVAL means the options allow neither
    // form.
    if (!options.named)
        return options.unnamed ? errno : EINVAL;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenBase(target, options.kind);
        *fd = ::openat(dir, candidate.constData(), O_CREAT | O_EXCL | O_NOFOLLOW | options.access | O_CLOEXEC,
                       mode);
        if (*fd >= 0) {
            // Held while open, so no later writer takes it for a leftover.
            tryLock(*fd);
            *name = candidate;
            return 0;
        }
        // EEXIST only means the random letters hit a name in use, so new ones are drawn, up to 100
        // times.
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int link(int fd, const QByteArray& folder, const QByteArray& target, QByteArray* name, char kind) {
    const int dir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    const int code = linkAt(fd, dir, target, name, kind);
    ::close(dir);
    if (code == 0)
        *name = folder + '/' + *name;
    return code;
}

int linkAt(int fd, int dir, const QByteArray& target, QByteArray* name, char kind) {
    // Locked before it has a name, so no sweep takes it for a leftover.
    tryLock(fd);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenBase(target, kind);
        // The first form needs a privilege that ordinary processes lack; the second reaches the
        // same file through /proc. The errno tested below is that of the second.
        if (::linkat(fd, "", dir, candidate.constData(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, self.constData(), dir, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int removeStale(int dir, bool* backups) {
    if (backups)
        *backups = false;
    // closedir will close this descriptor, so the folder is opened again and the caller's `dir`
    // stays open.
    const int listed = dir < 0 ? -1 : ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        // Some file systems report no type; fstat settles those entries further down.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const QByteArray name(entry->d_name);
        char kind = 0;
        const QByteArray tag = tagOf(name, &kind);
        if (backups && (kind == kBackup || kind == kOldBackup))
            *backups = true;  // its own writer's lock decides, see PageBackup
        if (tag.isEmpty() || kind != 0 || tag == ownTag())
            continue;
        const qsizetype dash = tag.indexOf('-');
        const pid_t pid = pid_t(tag.left(dash).toLongLong());
        // An ended process gives an empty start, and a pid used again gives another one, so
        // neither protects the old file.
        if (startOf(pid) == tag.mid(dash + 1))
            continue;  // its writer still runs
        // A writer of another process space holds its open file locked;
        // where the file system takes no locks, its tag alone decides.
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a
        // pipe.
        if (fd < 0)
            continue;
        struct stat st {};
        const bool free = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && tryLock(fd) != Lock::Held;
        // Still the file under that name once it is held.
        struct stat named {};
        if (free && ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino && ::unlinkat(dir, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

QByteArray backupFolder(bool create) {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillpath");
    if (create)
        QDir().mkpath(folder);
    // The path is returned even when the folder is missing or could not be made.
    return QFile::encodeName(folder);
}

int syncFolder(int dir) {
    // fsync refuses an O_PATH descriptor, so the folder is opened again for reading.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int code = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return code;
}

QString reason(int code) {
    return QString::fromLocal8Bit(std::strerror(code != 0 ? code : EIO));
}

bool madeHere(const QByteArray& name) {
    // For a name of another form tagOf is empty, which ownTag cannot be, so the answer is false.
    return tagOf(name) == ownTag();
}

bool writerRuns(const QByteArray& name) {
    const QByteArray tag = tagOf(name);
    if (tag.isEmpty())
        return false;
    if (tag == ownTag())
        return true;
    const qsizetype dash = tag.indexOf('-');
    // The start must match as well, since the pid may by now belong to a newer process.
    return startOf(pid_t(tag.left(dash).toLongLong())) == tag.mid(dash + 1);
}

}  // namespace TempFiles
