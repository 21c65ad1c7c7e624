#pragma once

#include "core/BackupNotices.h"
#include "core/OwnedFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

// The backup copy made before a page is written in place, and the one rule
// by which a backup left by a writer that is gone is dealt with.
//
// A backup holds the page's old bytes, the new bytes the write is to leave
// and a record (see BackupRecord). It lies beside the page (".~qpk…"), or
// in the program's own folder when the page's folder takes no new file; a
// backup beside the page also leaves a locator in the program's own folder,
// so that the page is found by its device and inode from any of its names.
// Who is at work on a backup is told by its lock (see BackupLock); which
// backup may act on which file, by BackupTrust alone; what the user is told
// and asked, by BackupNotices.
//
// A backup whose writer is gone is put back only when the page is still
// that file and holds what a killed overwrite from the start can leave (see
// isTorn); it is removed when the page holds the old or the new bytes;
// anything else keeps both and the user chooses once: the current text
// kept, the earlier text is set aside in the program's own folder under a
// plain name. A put-back is recorded on the backup before it starts, so
// that the page a killed put-back leaves is put back too. A backup without
// a record (".~qpb…", written by earlier versions), or one whose page is
// gone, is never put back: it is named once and set aside the same way.
//
// Every writer of a page (a save, a pass over many pages, a put-back) holds
// an exclusive lock on the page's file (lockPage) from the read it compares
// against until it commits; one that finds the page locked leaves it.
namespace PageBackup {

// Looks at the backups for the files of the open folder `dir` (whose path
// is `folder`, for the names in notices): those beside them (when
// `beside`: the listing saw some) and those the program's own folder keeps
// for files of the folder. Every file is reached through `dir`.
Outcome settleFolder(int dir, const QByteArray& folder, bool beside = true);
// The same for the folder its path leads to now.
Outcome settleFolder(const QByteArray& folder, bool beside = true);

// The same for the one file `path` (a link: the file it leads to), as it
// is opened or written.
Outcome settlePage(const QString& path);
// The same for the file `name` of the open folder `dir` (whose path is
// `folder`), reached through `dir` only.
Outcome settlePage(int dir, const QByteArray& folder, const QByteArray& name);

// Removes the leftovers of writers gone from the open folder `dir` and
// settles its backups; what the user should hear of goes to `settled`,
// else is kept for takeRestored.
void sweep(int dir, const QByteArray& folder, Outcome* settled = nullptr);

// Puts the earlier text of a Changed item back over its page, when the
// page still holds what was seen and the backup is still there and free.
bool putBack(const Item& item, QString* error);

// Keeps the current text of a Changed item's page for good: its earlier
// text is set aside in the kept folder (its path in `kept`) and the backup
// goes. False with the reason when the backup went or a writer holds it.
bool keepCurrent(const Item& item, QString* kept, QString* error);

// The folder where earlier texts no page takes back are set aside.
QByteArray keptFolder(bool create);

// The backup a write in place makes: locked and open until it is removed.
struct WriteBackup {
    int fd = -1;
    QByteArray name;     // the backup
    QByteArray locator;  // its locator in the program's own folder, if any
    OwnedFd dir;         // the folder it lies in
    QByteArray base;     // its name there
};

// Writes a complete, synced backup for the page `path` (the entry `base`
// of the open folder `dir`, whose path is `folder`; `page` its status)
// about to go from `old` to `fresh`: beside the page through `dir`, else in
// the program's own folder. 0 or the errno of the failure.
int make(int dir, const QByteArray& folder, const QByteArray& base, const QByteArray& path, const struct stat& page,
         const QByteArray& old, const QByteArray& fresh, WriteBackup* made);

// Removes the backup (its removal on disk) and its locator, then unlocks it.
void remove(WriteBackup& made);

// Leaves the backup for the next look (unlocked), as a failed put-back does.
void release(WriteBackup& made);

// Whether bytes `now` are what a killed overwrite of `old` by `fresh` from
// the start, cut only once all of `fresh` is down, can leave: `old`,
// fresh[0:k] + old[k:], a prefix of `fresh` longer than `old`, or `fresh`.
bool isTorn(const QByteArray& now, const QByteArray& old, const QByteArray& fresh);

// Takes the writers' lock on the page open as `fd` (any access mode); it
// holds until the descriptor is closed. False when another writer holds it.
bool lockPage(int fd);

// Test seam: called inside a put-back, before each piece of the old bytes
// but the first, with the offset it goes to.
inline std::function<void(qsizetype at)> PutBackStep;

// Test seam: called while a look holds a backup whose writer is gone, before
// it judges it.
inline std::function<void()> LookHolds;

// Why a writer left a page that another writer holds.
QString busyReason();

// Puts `old` back over the page open as `page` (locked, writable), which
// holds `now`, a state the write `made` is for can leave (isTorn): the
// put-back is recorded on the backup first. False with errno set; bytes no
// such state holds (another program wrote meanwhile) are never overwritten.
bool restore(int page, WriteBackup& made, const QByteArray& now, const QByteArray& old, const QByteArray& fresh);

// For a write in place that failed over bytes `now` its own write cannot
// leave: the page `path` is left as it is and named as changed, its
// earlier text kept in the backup `made`, which is released for the user
// to choose (see present).
Item keepChanged(WriteBackup& made, const QByteArray& path, const QByteArray& now);

}  // namespace PageBackup
