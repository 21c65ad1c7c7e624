#include "core/AtomicWrite.h"

#include "core/AtomicWriteBatch.h"
#include "core/FileStamp.h"
#include "core/OwnedFd.h"
#include "core/PageBackup.h"
#include "core/ParallelFor.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

using QPGlobals::AtomicWriteStep;

// The fault the test seam asks for at a step (0: none).
int fault(AtomicWriteStep step) {
    return QPGlobals::AtomicWriteFault ? QPGlobals::AtomicWriteFault(step) : 0;
}

using TempFiles::reason;
using TempFiles::syncFolder;

// The process's file-creation mask, read without changing it.
mode_t creationMask() {
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
        return mode_t(022);
    }();
    return mask;
}

// The file a write to `path` replaces: a link is written through to its
// target, as an editor would.
QString writtenFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

using Folder = std::shared_ptr<OwnedFd>;

// The writers' lock on the entry `base` of the open folder `dir` (a link
// there followed unless `ownPlace`), taken on the file that stands at the
// name once it is held; no lock when there is no such file yet. False when
// another writer holds it.
bool lockTarget(int dir, const QByteArray& base, bool ownPlace, OwnedFd* lock) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        lock->reset(::openat(dir, base.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (ownPlace ? O_NOFOLLOW : 0)));
        struct stat held {};
        if (!lock->valid() || ::fstat(lock->get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            lock->reset();
            return true;  // nothing to hold: the write itself finds what is there
        }
        if (!PageBackup::lockPage(lock->get())) {
            lock->reset();
            return false;
        }
        // Replaced while it was being locked: the file now at the name is locked instead.
        struct stat named {};
        if (::fstatat(dir, base.constData(), &named, ownPlace ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return true;
    }
    return true;
}

// Copies the extended attributes of the entry `name` of the open folder
// `dir` (POSIX ACLs among them), the file `st` describes, to the open file
// `fd`; a link there is followed unless `ownPlace`. `path` names the entry
// for a system without /proc. 0 or the errno of the failure.
int copyAttributes(int dir, const QByteArray& name, const QByteArray& path, const struct stat& st, bool ownPlace,
                   int fd) {
    // Read through a descriptor of the file itself, not a path to it.
    const OwnedFd source(::openat(dir, name.constData(), O_PATH | O_CLOEXEC | (ownPlace ? O_NOFOLLOW : 0)));
    struct stat opened {};
    if (!source.valid() || ::fstat(source.get(), &opened) != 0)
        return errno;
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        return EAGAIN;  // replaced since it was looked at
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    const QByteArray from = proc ? "/proc/self/fd/" + QByteArray::number(source.get()) : path;
    QByteArray names;
    for (;;) {
        const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno;
        if (size == 0)
            return 0;
        names.resize(size);
        const ssize_t got = ::listxattr(from.constData(), names.data(), size_t(size));
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE)
            return errno;
    }
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        ssize_t size = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        for (; size >= 0; size = ::getxattr(from.constData(), name.constData(), nullptr, 0)) {
            value.resize(size);
            const ssize_t got = ::getxattr(from.constData(), name.constData(), value.data(), size_t(size));
            if (got >= 0) {
                value.truncate(got);
                break;
            }
            if (errno != ERANGE)
                return errno;
        }
        if (size < 0)
            return errno == ENODATA ? 0 : errno;
        // What the new file already holds (a security label) is not set again.
        QByteArray held(value.size() + 1, '\0');
        const ssize_t has = ::fgetxattr(fd, name.constData(), held.data(), size_t(held.size()));
        if (has == value.size() && held.left(has) == value)
            continue;
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return errno;
    }
    return 0;
}

// A temporary file being written beside a target. Every step goes through
// the target's folder as it was opened once (`dir`): a folder on the path
// swapped for a link later is never written through.
struct TempFile {
    QByteArray folder;  // the folder's path, for reasons and records
    QByteArray target;  // the target's path
    QByteArray base;    // the target's own name, in the folder
    QByteArray name;    // its hidden name in the folder; empty while it is unnamed
    Folder dir;
    int fd = -1;
    bool killed = false;    // the test seam stopped the write as a kill would
    bool injected = false;  // the test seam made a step fail
    bool inPlace = false;   // a new file cannot stand for the target
    bool ownPlace = false;  // the target is the file itself: a link there is never written through

    ~TempFile() { discard(); }

    int at() const { return dir ? dir->get() : -1; }

    // The target and its folder: the folder a walk opened (`walkFolder`),
    // else the one its path names. False with errno set when the folder
    // cannot be opened.
    bool resolve(const QString& path, int walkFolder) {
        ownPlace = walkFolder >= 0;
        const QString file = ownPlace ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : writtenFile(path);
        folder = QFile::encodeName(QFileInfo(file).absolutePath());
        target = QFile::encodeName(file);
        base = QFile::encodeName(QFileInfo(file).fileName());
        dir = std::make_shared<OwnedFd>(ownPlace ? ::fcntl(walkFolder, F_DUPFD_CLOEXEC, 0)
                                                 : ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return dir->valid();
    }

    // Whether the folder's path still leads to the folder written, so that
    // what is done there by path (the sweep, settling backups) is done in it.
    bool pathLeadsHere() const {
        struct stat opened {};
        struct stat named {};
        return ::fstat(at(), &opened) == 0 && ::stat(folder.constData(), &named) == 0 &&
               opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    }

    // Removes the file, then closes it: its lock holds until it is gone.
    void discard() {
        if (!killed && !name.isEmpty())
            ::unlinkat(at(), name.constData(), 0);
        name.clear();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Sets errno (or `killed`) from the seam; true when the step may run.
    bool step(AtomicWriteStep s) {
        const int code = fault(s);
        if (code == QPGlobals::AtomicWriteKilled) {
            killed = true;
            errno = EINTR;
            return false;
        }
        if (code != 0) {
            injected = true;
            errno = code;
            return false;
        }
        return true;
    }

    // Opens the temporary file with the target's permissions, owner, group
    // and extended attributes. False with `inPlace` set when a new file
    // cannot keep them or the folder takes none.
    bool create(bool namedOnly) {
        struct stat st {};
        const bool exists = ::fstatat(at(), base.constData(), &st, ownPlace ? AT_SYMLINK_NOFOLLOW : 0) == 0;
        if (exists && S_ISLNK(st.st_mode)) {
            errno = ELOOP;  // a link took the file's place since it was read
            return false;
        }
        // A file the user may not write is not replaced behind its back.
        if (exists && ::faccessat(at(), base.constData(), W_OK, 0) != 0)
            return false;
        if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1) {
            inPlace = true;
            return false;
        }
        TempFiles::Options options;
        options.mode = exists ? (st.st_mode & 07777) : (0666 & ~creationMask());
        options.unnamed = !namedOnly && step(AtomicWriteStep::CreateUnnamed);
        if (killed)
            return false;
        int code = 0;
        if (options.unnamed) {
            options.named = false;
            code = TempFiles::openAt(at(), base, options, &fd, &name);
            options.named = true;
            options.unnamed = false;
        }
        if (fd < 0) {
            injected = false;
            // No unnamed files here (or the folder refuses them): a hidden one.
            if (step(AtomicWriteStep::CreateNamed))
                code = TempFiles::openAt(at(), base, options, &fd, &name);
            else if (killed)
                return false;
            else
                code = errno;
        }
        if (fd < 0) {
            if (exists && S_ISREG(st.st_mode) && (code == EACCES || code == EPERM))
                inPlace = true;
            errno = code;
            return false;
        }
        if (exists) {
            struct stat made {};
            if (::fstat(fd, &made) != 0)
                return false;
            if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
                ::fchown(fd, st.st_uid, st.st_gid) != 0) {
                inPlace = true;  // only the file itself keeps its owner
                discard();
                errno = EPERM;
                return false;
            }
            if (const int e = copyAttributes(at(), base, target, st, ownPlace, fd); e != 0) {
                if (e == ENOTSUP || e == EPERM || e == EACCES || e == EOPNOTSUPP)
                    inPlace = true;
                discard();
                errno = e;
                return false;
            }
        }
        // After the owner and the ACL: both may change the mode.
        return ::fchmod(fd, options.mode) == 0;
    }

    bool write(const QByteArray& bytes) {
        return step(AtomicWriteStep::Write) && TempFiles::writeAll(fd, bytes.constData(), bytes.size());
    }

    bool sync() {
        return step(AtomicWriteStep::Sync) && ::fdatasync(fd) == 0;
    }

    // Gives an unnamed file its hidden name.
    bool link() {
        if (!name.isEmpty())
            return true;
        if (!step(AtomicWriteStep::Link))
            return false;
        if (const int code = TempFiles::linkAt(fd, at(), base, &name); code != 0) {
            errno = code;
            return false;
        }
        return true;
    }

    void close() {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }

    bool rename() {
        if (!step(AtomicWriteStep::Rename))
            return false;
        if (::renameat(at(), name.constData(), at(), base.constData()) != 0)
            return false;
        name.clear();
        return true;
    }
};

// Writes the temporary file and syncs it (or, for a batch that syncs its
// files later, `!durable`, starts its write-back), then names it unless it
// is to stay unnamed (`keepUnnamed`). It stays open, and so locked, until it
// is renamed.
bool prepare(TempFile& temp, const QByteArray& bytes, bool keepUnnamed, bool durable = true) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!temp.create(attempt > 0) || !temp.write(bytes))
            return false;
        if (durable && !temp.sync())
            return false;
        if (!durable)
            ::sync_file_range(temp.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (keepUnnamed && temp.name.isEmpty())
            return true;
        if (temp.link())
            return true;
        if (temp.killed || temp.injected)
            return false;
        // The unnamed file cannot be named here (no /proc): a named one instead.
        temp.discard();
    }
    return false;
}

// The new bytes of a write in place go down in pieces of this size, with
// the test seam's Overwrite step between them.
constexpr qsizetype kOverwritePiece = 64 << 10;

// Rewrites `temp.target` in place: a complete synced backup (see
// PageBackup) first, then the new bytes over the old from the start, the
// old tail cut once all of them are down, synced; the backup goes once they
// are on disk. `lock` is the writers' lock held on the target (if any);
// bytes made from a read (`read`) are written only over the bytes read
// (else Changed). On a failure the old bytes are put back (recorded on the
// backup first) and the backup goes too; if even that fails, the backup
// stays and the error names it. A page that holds what this write cannot
// leave (another program wrote it meanwhile) keeps that text: it is
// Changed, with an error that says where the backup keeps the old bytes,
// and a Changed item in `settled` for the window to ask about.
QPGlobals::WriteResult writeInPlace(TempFile& temp, const QByteArray& bytes, const FileStamp* read,
                                    const OwnedFd& lock, PageBackup::Outcome* settled) {
    using QPGlobals::WriteResult;
    // Read and written through one descriptor, so the backup is of the file written.
    const int out =
        ::openat(temp.at(), temp.base.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | (temp.ownPlace ? O_NOFOLLOW : 0));
    if (out < 0)
        return WriteResult::failed(reason(errno));
    QByteArray old;
    struct stat st {};
    if (::fstat(out, &st) != 0 || !S_ISREG(st.st_mode) || !TempFiles::readAll(out, &old)) {
        const int code = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(out);
        return WriteResult::failed(reason(code));
    }
    // The file locked, holding the bytes read (they are in memory already).
    struct stat locked {};
    const bool other = lock.valid() && (::fstat(lock.get(), &locked) != 0 || locked.st_dev != st.st_dev ||
                                        locked.st_ino != st.st_ino);
    if (other || (read && read->hashed && (old.size() != read->size || FileStamps::hashOf(old) != read->hash))) {
        ::close(out);
        return WriteResult::failed(WriteResult::Status::Changed, FileStamps::changedReason());
    }
    if (!temp.step(AtomicWriteStep::Backup)) {
        const int code = errno;
        ::close(out);
        return WriteResult::failed(reason(code));
    }
    PageBackup::WriteBackup backup;
    if (const int code = PageBackup::make(temp.at(), temp.folder, temp.base, temp.target, st, old, bytes, &backup);
        code != 0) {
        PageBackup::remove(backup);
        ::close(out);
        return WriteResult::failed(reason(code));
    }
    const auto put = [&temp, out](const QByteArray& data) {
        for (qsizetype at = 0; at < data.size(); at += kOverwritePiece) {
            if (at > 0 && !temp.step(AtomicWriteStep::Overwrite))
                return false;
            if (!TempFiles::writeAll(out, data.constData() + at, std::min(kOverwritePiece, data.size() - at), at))
                return false;
        }
        return temp.step(AtomicWriteStep::Cut) && ::ftruncate(out, off_t(data.size())) == 0;
    };
    bool written = temp.step(AtomicWriteStep::Write) && put(bytes) && temp.step(AtomicWriteStep::Sync) &&
                   ::fdatasync(out) == 0;
    if (temp.killed) {
        // As a kill leaves it: the backup stays, its lock goes with the process.
        ::close(out);
        PageBackup::release(backup);
        return WriteResult::failed(QString());
    }
    int failed = errno;
    bool restored = false;
    if (written) {
        if (::close(out) == 0 || errno == EINTR) {
            PageBackup::remove(backup);
            return {};
        }
        failed = errno;
    } else {
        QByteArray now;
        const bool seen = TempFiles::readAll(out, &now);
        if (seen && !PageBackup::isTorn(now, old, bytes)) {
            ::close(out);
            const QString error =
                QStringLiteral("was changed by another program while it was being written (%1), and was "
                               "left as it is; its text from before this save is kept in %2")
                    .arg(reason(failed), QFile::decodeName(backup.name));
            settled->items << PageBackup::keepChanged(backup, temp.target, now);
            return WriteResult::failed(WriteResult::Status::Changed, error);
        }
        restored = seen && PageBackup::restore(out, backup, now, old, bytes);
        ::close(out);
    }
    QString error = reason(failed);
    if (restored) {
        PageBackup::remove(backup);
    } else {
        error += QStringLiteral("; the old content is kept in ") + QFile::decodeName(backup.name);
        // Unlocked, the copy is dealt with by the next look at the folder.
        PageBackup::release(backup);
    }
    return WriteResult::failed(error);
}

// Clears a folder of leftover temporary files the first time this process
// writes a single file there (a batch clears its folders on each pass).
void sweepOnce(int dir, const QByteArray& folder, PageBackup::Outcome* settled) {
    static QMutex lock;
    static std::set<QByteArray> swept;
    {
        QMutexLocker hold(&lock);
        if (!swept.insert(folder).second)
            return;
    }
    PageBackup::sweep(dir, folder, settled);
}

QPGlobals::WriteResult writeChecked(const QString& path, const QByteArray& bytes, const FileStamp* read,
                                    WalkFolder folder, PageBackup::Outcome* settled);

}  // namespace

namespace QPGlobals {

WriteResult writeFileAtomic(const QString& path, const QByteArray& bytes, WalkFolder folder,
                            PageBackup::Outcome* settled) {
    return writeChecked(path, bytes, nullptr, folder, settled);
}

WriteResult writeFileAtomic(const QString& path, const QByteArray& bytes, const FileStamp& read, WalkFolder folder,
                            PageBackup::Outcome* settled) {
    return writeChecked(path, bytes, &read, folder, settled);
}

}  // namespace QPGlobals

namespace {

QPGlobals::WriteResult writeChecked(const QString& path, const QByteArray& bytes, const FileStamp* read,
                                    WalkFolder folder, PageBackup::Outcome* settled) {
    using QPGlobals::WriteResult;
    TempFile temp;
    if (!temp.resolve(path, folder.fd))
        return WriteResult::failed(reason(errno));
    bool held = false;  // a writer in another process has the file
    if (temp.pathLeadsHere()) {
        sweepOnce(temp.at(), temp.folder, settled);
        // A copy left by a killed write of this file is dealt with before a later one.
        PageBackup::Outcome page = PageBackup::settlePage(temp.at(), temp.folder, temp.base);
        held = page.busy();
        if (settled)
            *settled += page;
        else
            PageBackup::keepRestored(page);
    }
    // Held from here to the commit, so no other writer comes between the
    // check against what was read and the new bytes taking its place.
    OwnedFd lock;
    if (held || !lockTarget(temp.at(), temp.base, temp.ownPlace, &lock))
        return WriteResult::failed(WriteResult::Status::Busy, PageBackup::busyReason());
    // The target is compared with what was read as late as can be: once the
    // new bytes are on disk, just before they take its place.
    const auto stillRead = [&] {
        return !read || FileStamps::unchangedAt(temp.at(), temp.base, temp.target, *read, !temp.ownPlace);
    };
    const WriteResult changed = WriteResult::failed(WriteResult::Status::Changed, FileStamps::changedReason());
    // Renamed while still open, so no sweep takes it for a leftover.
    const bool prepared = prepare(temp, bytes, false);
    if (prepared && !stillRead()) {
        temp.close();
        temp.discard();
        return changed;
    }
    const bool done = prepared && temp.rename();
    const int code = errno;
    temp.close();
    if (!done) {
        temp.discard();
        if (temp.inPlace && !temp.killed) {
            if (!stillRead())
                return changed;
            PageBackup::Outcome left;
            const WriteResult written = writeInPlace(temp, bytes, read, lock, &left);
            // Without a window to ask, it is kept for the run to report.
            if (settled)
                *settled += left;
            else
                PageBackup::keepRestored(left);
            return written;
        }
        return WriteResult::failed(reason(code));
    }
    if (const int code = syncFolder(temp.at()); code != 0)
        return WriteResult::failed(reason(code));
    return {};
}

// How many staged files a batch keeps open: half of what the process may
// still open, so the rest of the program never runs short.
size_t openBudget() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 4096;
    const rlim_t spare = limit.rlim_cur > 512 ? limit.rlim_cur - 512 : 0;
    return size_t(std::clamp<rlim_t>(spare / 2, 16, 8192));
}

std::optional<FileStamp> toOptional(const FileStamp* read) {
    return read ? std::optional<FileStamp>(*read) : std::nullopt;
}

QByteArray baseName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

struct Staged {
    Folder dir;       // the target's folder, shared by the files staged there
    QByteArray folder;  // its path
    QByteArray name;  // the hidden temporary file in it; empty while unnamed
    QByteArray target;
    QString path;     // as the caller named it
    int fd = -1;      // the synced temporary file, open until its rename
    std::optional<QByteArray> inPlace;  // the bytes of a write in place
    std::optional<FileStamp> read;      // what the bytes were made from
    bool ownPlace = false;              // see TempFile
};

// Puts a group of staged files in place: each file is synced, then those
// whose bytes reached the disk are named and renamed, one folder per thread:
// a rename holds its folder's lock while the replaced file's blocks are
// freed, so renames in one folder wait on each other and those in different
// folders do not. Appends the failures in staging order.
void commitGroup(std::vector<Staged>& group, std::vector<WriteFailure>& failures,
                 std::atomic<size_t>* done = nullptr) {
    // The seam is asked in staging order, before the threads start.
    std::vector<int> codes(group.size(), 0);
    std::vector<QString> reasons(group.size());
    using Status = QPGlobals::WriteResult::Status;
    std::vector<Status> status(group.size(), Status::Written);  // Changed or Busy: left as it is
    for (size_t i = 0; i < group.size(); ++i)
        if (!group[i].inPlace)
            codes[i] = fault(AtomicWriteStep::Sync);
    for (size_t i = 0; i < group.size(); ++i) {
        if (group[i].inPlace || codes[i] != 0)
            continue;
        if (group[i].name.isEmpty())
            codes[i] = fault(AtomicWriteStep::Link);
        if (codes[i] == 0)
            codes[i] = fault(AtomicWriteStep::Rename);
    }
    // The files' write-back began as they were staged, so the first syncs
    // carry most of the group to the disk and the rest find little left.
    constexpr size_t kSyncWorkers = 16;
    // Where many files share a file system, one sync of it carries them all
    // to the disk at once; each file's own sync then has nothing left to
    // write and still reports that file's write-back error.
    {
        std::map<dev_t, std::pair<size_t, int>> devices;  // files and one of their descriptors
        for (size_t i = 0; i < group.size(); ++i) {
            struct stat st {};
            if (!group[i].inPlace && codes[i] == 0 && ::fstat(group[i].fd, &st) == 0) {
                auto& [files, fd] = devices.try_emplace(st.st_dev, 0, group[i].fd).first->second;
                ++files;
            }
        }
        for (const auto& [device, use] : devices)
            if (use.first >= kSyncWorkers)
                ::syncfs(use.second);
    }
    parallelFor(group.size(), kSyncWorkers, [&](size_t i, size_t) {
        if (!group[i].inPlace && codes[i] == 0 && ::fdatasync(group[i].fd) != 0)
            codes[i] = errno;
    });
    std::vector<std::vector<size_t>> byFolder;
    {
        std::map<const OwnedFd*, size_t> slot;
        for (size_t i = 0; i < group.size(); ++i) {
            const auto [at, added] = slot.try_emplace(group[i].dir.get(), byFolder.size());
            if (added)
                byFolder.emplace_back();
            byFolder[at->second].push_back(i);
        }
    }
    const auto commitFolder = [&](size_t folder, size_t) {
        bool renamed = false;
        for (const size_t i : byFolder[folder]) {
            if (done)
                ++*done;
            Staged& s = group[i];
            int& code = codes[i];
            // Compared with what was read just before it is replaced.
            const QByteArray base = baseName(s.target);
            const int at = s.dir->get();
            // Held from the check against what was read to the commit.
            OwnedFd lock;
            const bool held = code == 0 && !lockTarget(at, base, s.ownPlace, &lock);
            if (held || (code == 0 && s.read && !FileStamps::unchangedAt(at, base, s.target, *s.read, !s.ownPlace))) {
                code = EAGAIN;
                reasons[i] = held ? PageBackup::busyReason() : FileStamps::changedReason();
                status[i] = held ? Status::Busy : Status::Changed;
                if (!s.inPlace) {
                    if (!s.name.isEmpty())
                        ::unlinkat(at, s.name.constData(), 0);
                    ::close(std::exchange(s.fd, -1));
                }
                continue;
            }
            if (s.inPlace) {
                TempFile temp;
                temp.dir = s.dir;
                temp.folder = s.folder;
                temp.target = s.target;
                temp.base = base;
                temp.ownPlace = s.ownPlace;
                PageBackup::Outcome left;
                const QPGlobals::WriteResult written =
                    writeInPlace(temp, *s.inPlace, s.read ? &*s.read : nullptr, lock, &left);
                if (!written && !temp.killed)
                    code = EIO;
                reasons[i] = written.error;
                status[i] = written.status;
                continue;
            }
            if (s.name.isEmpty() && code == 0)
                code = TempFiles::linkAt(s.fd, at, base, &s.name);
            // Renamed while still open (and locked), then closed.
            if (code == 0 && ::renameat(at, s.name.constData(), at, base.constData()) != 0)
                code = errno;
            ::close(std::exchange(s.fd, -1));
            if (code == 0) {
                s.name.clear();
                renamed = true;
            } else if (code != QPGlobals::AtomicWriteKilled && !s.name.isEmpty()) {
                ::unlinkat(at, s.name.constData(), 0);
            }
        }
        if (!renamed)
            return;
        // Renames that the disk may not keep are failures too.
        if (const int code = syncFolder(group[byFolder[folder].front()].dir->get()); code != 0) {
            for (const size_t i : byFolder[folder])
                if (codes[i] == 0 && !group[i].inPlace)
                    codes[i] = code;
        }
    };
    // Threads mostly wait on the disk, so more of them than cores pays.
    constexpr size_t kMostWorkers = 32;
    const size_t workers = std::min({kMostWorkers, byFolder.size(), group.size() / 64 + 1});
    parallelFor(byFolder.size(), workers, commitFolder);
    for (size_t i = 0; i < group.size(); ++i) {
        if (codes[i] == QPGlobals::AtomicWriteKilled)
            continue;
        if (!reasons[i].isEmpty())
            failures.push_back(
                {group[i].path, reasons[i], status[i] == Status::Changed, status[i] == Status::Busy});
        else if (codes[i] != 0)
            failures.push_back({group[i].path, reason(codes[i])});
    }
    group.clear();
}

}  // namespace

struct AtomicWriteBatch::Private {
    QMutex lock;
    std::vector<Staged> staged;
    std::vector<WriteFailure> failures;
    std::set<QByteArray> swept;  // folders cleared of leftover temporary files
    // The folders written, each opened once: (device, inode) to descriptor.
    std::map<std::pair<dev_t, ino_t>, Folder> folders;
    size_t budget = openBudget();
    size_t opening = 0;          // files being staged now

    // The folder already open that `dir` is, else `dir` kept as it.
    Folder shared(const Folder& dir) {
        struct stat st {};
        if (::fstat(dir->get(), &st) != 0)
            return dir;
        return folders.try_emplace({st.st_dev, st.st_ino}, dir).first->second;
    }

    // Closes the folders no staged file (nor a stage under way) needs.
    void prune() {
        std::erase_if(folders, [](const auto& folder) { return folder.second.use_count() == 1; });
    }

    void removeAll() {
        for (Staged& s : staged) {
            if (!s.name.isEmpty())
                ::unlinkat(s.dir->get(), s.name.constData(), 0);
            if (s.fd >= 0)
                ::close(s.fd);  // an unnamed file goes with its last descriptor
        }
        staged.clear();
    }
};

AtomicWriteBatch::AtomicWriteBatch() : d(std::make_unique<Private>()) {}

AtomicWriteBatch::~AtomicWriteBatch() {
    d->removeAll();
}

bool AtomicWriteBatch::stage(const QString& path, const QByteArray& bytes, QString* error, WalkFolder folder) {
    return stage(path, bytes, nullptr, error, folder);
}

bool AtomicWriteBatch::stage(const QString& path, const QByteArray& bytes, const FileStamp& read, QString* error,
                             WalkFolder folder) {
    return stage(path, bytes, &read, error, folder);
}

bool AtomicWriteBatch::stage(const QString& path, const QByteArray& bytes, const FileStamp* read, QString* error,
                             WalkFolder folder) {
    TempFile temp;
    if (!temp.resolve(path, folder.fd)) {
        if (error)
            *error = reason(errno);
        return false;
    }
    QMutexLocker hold(&d->lock);
    temp.dir = d->shared(temp.dir);
    if (d->swept.insert(temp.folder).second && temp.pathLeadsHere()) {
        hold.unlock();
        PageBackup::sweep(temp.at(), temp.folder);
        hold.relock();
    }
    // Past the budget of open files, what is staged is put in place first.
    while (d->staged.size() + d->opening + d->folders.size() >= d->budget && !d->staged.empty()) {
        std::vector<Staged> group = std::exchange(d->staged, {});
        hold.unlock();
        std::vector<WriteFailure> failed;
        commitGroup(group, failed);
        hold.relock();
        d->prune();
        d->failures.insert(d->failures.end(), failed.begin(), failed.end());
    }
    ++d->opening;
    hold.unlock();
    const bool prepared = prepare(temp, bytes, true, false);
    const int code = errno;
    hold.relock();
    --d->opening;
    if (prepared) {
        d->staged.push_back({temp.dir, temp.folder, std::exchange(temp.name, {}), temp.target, path,
                             std::exchange(temp.fd, -1), std::nullopt, toOptional(read), temp.ownPlace});
        return true;
    }
    if (temp.inPlace && !temp.killed) {
        d->staged.push_back({temp.dir, temp.folder, {}, temp.target, path, -1, bytes, toOptional(read), temp.ownPlace});
        return true;
    }
    hold.unlock();
    temp.discard();
    if (error)
        *error = reason(code);
    return false;
}

std::vector<WriteFailure> AtomicWriteBatch::commit(std::atomic<size_t>* done) {
    QMutexLocker hold(&d->lock);
    std::vector<Staged> staged = std::exchange(d->staged, {});
    std::vector<WriteFailure> failures = std::exchange(d->failures, {});
    hold.unlock();
    commitGroup(staged, failures, done);
    hold.relock();
    d->prune();
    return failures;
}

size_t AtomicWriteBatch::pending() const {
    QMutexLocker hold(&d->lock);
    return d->staged.size();
}
