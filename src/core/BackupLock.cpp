#include "core/BackupLock.h"

#include "core/TempFiles.h"

#include <QMutex>
#include <QPair>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace BackupLock {

namespace {

// The backups this process holds while it writes their pages, by device and inode.
QMutex& ownBackupsLock() {
    static QMutex lock;
    return lock;
}

QSet<QPair<quint64, quint64>>& ownBackups() {
    static QSet<QPair<quint64, quint64>> backups;
    return backups;
}

// Whether the writer of the backup `name` (`st`) is at work: it holds the
// backup locked; where the file system takes no locks, its tag tells.
bool isWriterAtWork(int fd, const QByteArray& name, const struct stat& st) {
    // A look shares the lock, so that it never looks like a writer.
    switch (TempFiles::tryLock(fd, true)) {
    case TempFiles::Lock::Taken:
        return false;
    case TempFiles::Lock::Held:
        return true;
    case TempFiles::Lock::Unsupported:
        break;
    }
    return TempFiles::madeHere(name) ? ownedByThisProcess(st) : TempFiles::writerRuns(name);
}

}  // namespace

void noteOwnBackup(int fd, bool writing) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return;
    const QPair<quint64, quint64> key(quint64(st.st_dev), quint64(st.st_ino));
    QMutexLocker hold(&ownBackupsLock());
    if (writing)
        ownBackups().insert(key);
    else
        ownBackups().remove(key);
}

bool ownedByThisProcess(const struct stat& backup) {
    QMutexLocker hold(&ownBackupsLock());
    return ownBackups().contains({quint64(backup.st_dev), quint64(backup.st_ino)});
}

OpenBackup::~OpenBackup() {
    if (fd >= 0)
        ::close(fd);
}

bool OpenBackup::open(const QByteArray& path) {
    OwnedFd dir(::open(BackupRecord::folderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() && open(dir.get(), BackupRecord::baseOf(path));
}

bool OpenBackup::open(int dir, const QByteArray& name) {
    folder.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    base = name;
    if (!folder.valid())
        return false;
    // Writable where it can be, so that a put-back is recorded on it.
    fd = ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    writerAtWork = isWriterAtWork(fd, name, st);
    // Still under its name once locked: another reader may have dealt with it.
    if (!writerAtWork && !stillThere())
        return false;
    return reread();
}

bool OpenBackup::stillThere() const {
    struct stat named {};
    return ::fstatat(folder.get(), base.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_ino == st.st_ino && named.st_dev == st.st_dev;
}

bool OpenBackup::reread() {
    if (!TempFiles::readAll(fd, &bytes))
        return false;
    contents = BackupRecord::parse(bytes);
    return true;
}

void OpenBackup::remove() const {
    ::unlinkat(folder.get(), base.constData(), 0);
    TempFiles::syncFolder(folder.get());
}

bool OpenBackup::recordNames(const struct stat& page) const {
    return contents && contents->record.device == quint64(page.st_dev) &&
           contents->record.inode == quint64(page.st_ino);
}

}  // namespace BackupLock
