#pragma once

#include "core/OwnedFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <sys/types.h>

// The backup copy made before a page is written in place, and the one rule
// by which a backup left by a writer that is gone is dealt with.
//
// A backup holds the page's old bytes, the new bytes the write is to leave
// and a record: the page's device and inode, its full name, both lengths
// and a hash of the new bytes. It lies beside the page (".~qpk…"), or in
// the program's own folder when the page's folder takes no new file; a
// backup beside the page also leaves a locator in the program's own folder,
// so that the page is found by its device and inode from any of its names.
// The writer holds the backup locked from the moment it has its name until
// it is removed.
//
// A backup whose writer is gone is put back only when the page is still
// that file and holds what a killed overwrite from the start can leave (the
// new bytes up to some offset, then the old ones, or a cut of that); it is
// removed when the page holds the old or the new bytes; anything else keeps
// both and the user chooses. A backup without a record (".~qpb…", written
// by earlier versions) is never put back, only named.
namespace PageBackup {

// One backup looked at that the user hears of.
struct Item {
    enum class Kind {
        PutBack,  // the torn page holds its old bytes again
        Changed,  // the page was changed since: the user chooses
        Gone,     // no page of that name or file remains
        OldForm,  // left by an earlier version: not put back
        Failed,   // could not be put back or checked
        Busy,     // a writer in another process is writing the page
    };
    Kind kind = Kind::PutBack;
    QString page;    // the page as found (or as recorded)
    QString backup;  // where its earlier text is kept
    QString reason;  // the system's reason for Failed
    QByteArray seen; // for Changed: a hash of the page's bytes when looked at
    dev_t backupDevice = 0;
    ino_t backupInode = 0;

    // The line that names it for the user.
    QString notice() const;
};

struct Outcome {
    QList<Item> items;

    QStringList notices() const;
    bool busy() const;
    Outcome& operator+=(const Outcome& other) {
        items += other.items;
        return *this;
    }
};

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
// else is kept for TempFiles::takeRestored.
void sweep(int dir, const QByteArray& folder, Outcome* settled = nullptr);

// How long an opening waits for a writer in another process to finish.
inline int busyWaitMs = 3000;

// Puts the earlier text of a Changed item back over its page, when the
// page still holds what was seen and the backup is still there and free.
bool putBack(const Item& item, QString* error);

// For a window that listed or opened: names what was done and asks, for
// each page changed since, whether to keep the current text (the default)
// or put the earlier text back. Each backup is asked about once a session.
void present(const Outcome& outcome);

// The backup a write in place makes: locked and open until it is removed.
struct Made {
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
         const QByteArray& old, const QByteArray& fresh, Made* made);

// Removes the backup (its removal on disk) and its locator, then unlocks it.
void remove(Made& made);

// Leaves the backup for the next look (unlocked), as a failed put-back does.
void release(Made& made);

// Whether bytes `now` are what a killed overwrite of `old` by `fresh` from
// the start can leave.
bool isTorn(const QByteArray& now, const QByteArray& old, const QByteArray& fresh);

}  // namespace PageBackup
