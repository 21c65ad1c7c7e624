#pragma once

#include "core/BackupRecord.h"
#include "core/OwnedFd.h"

#include <QByteArray>
#include <optional>
#include <sys/stat.h>

// Who is at work on a backup. The writer holds its backup locked from the
// moment it has a name until it is removed; a look holds it under a shared
// lock, so that it never looks like a writer. Where the file system takes
// no locks, the writer's tag in the backup's name (process and start time)
// tells whether it lives; this process knows its own backups.
namespace BackupLock {

// Notes the backup open as `fd` as this process's own while it writes its
// page (`writing`), or no longer.
void noteOwnBackup(int fd, bool writing);

// Whether the backup file `backup` is one this process is writing with.
bool ownedByThisProcess(const struct stat& backup);

// A backup found on disk, opened and read; looked at under a shared lock
// unless its writer is at work.
struct OpenBackup {
    int fd = -1;
    bool writerAtWork = false;
    struct stat st {};
    QByteArray bytes;
    std::optional<BackupRecord::Contents> contents;  // none for a backup without a whole record
    OwnedFd folder;   // the folder it lies in
    QByteArray base;  // its name there

    OpenBackup() = default;
    OpenBackup(const OpenBackup&) = delete;
    OpenBackup& operator=(const OpenBackup&) = delete;
    ~OpenBackup();

    // The backup at `path`, through the folder its path leads to now.
    bool open(const QByteArray& path);
    // The entry `name` of the open folder `dir`; false when it is no
    // regular file or went away.
    bool open(int dir, const QByteArray& name);
    // Whether it is still under its name: another look may have dealt with it.
    bool stillThere() const;
    // Reads it again: a look in another process may have recorded a put-back on it.
    bool reread();
    // Removes it from the folder it was opened in, the removal on disk.
    void remove() const;
    // Whether its record names the file `page` (believed or not: see BackupTrust).
    bool recordNames(const struct stat& page) const;
};

}  // namespace BackupLock
