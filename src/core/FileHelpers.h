#pragma once

#include "core/AtomicWriteBatch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QUrl;
class QWidget;
struct FileStamp;

namespace PageBackup {
struct Outcome;
}

namespace QPGlobals {

// Copies a file or folder tree into destFolder (see copyTree). Copies all it
// can, then throws CopyError listing every item that was not copied.
void CopyFileFolder(const QString& item, const QString& destFolder);

// The same with the publishing omissions: names beginning with ".", "_" or
// "CVS" (any case) are left out while pubomitdot, pubomitus, pubomitcvs
// (respectively) is 0.
void CopyPubFileFolder(const QString& item, const QString& destFolder);

// Reads a file the user named: only a regular file (a link counts as its
// target), opened without blocking, so a FIFO, a device or a folder is
// refused at once instead of hanging or reading without end. False with the
// reason in `error` when it is not a regular file or cannot be read.
bool readRegularFile(const QString& path, QByteArray* data, QString* error = nullptr);

// Reads an open file from where it stands to its end into `data` (whose
// buffer is reused) and closes it; `size`, when known, is the file's size.
// False with the reason in `error` when a read fails.
bool readOpenFile(int fd, QByteArray* data, QString* error = nullptr, qsizetype size = -1);

// Opens a file for reading only when it is a regular file: the open never
// blocks (a FIFO, socket or device is refused once opened, by what it is),
// and with `followLinks` false a link as the last name is refused. The
// descriptor (close-on-exec), or -1 with the reason in `error`.
int openRegularFile(const QByteArray& path, bool followLinks, QString* error = nullptr);

// Writes a file whole, so that it is at every moment either the old file or
// the new one: the bytes go to a temporary file in the same folder (see
// TempFiles) made with the file's permissions, owner, group and extended
// attributes (ACLs among them); it is synced, named and renamed over the
// target. A link is written through to its target. A file with several
// links, one whose owner or attributes a new file cannot keep, or one in a
// folder that takes no new file is written in place instead, after a
// complete synced backup with its record that goes once the new bytes are
// synced; a backup left by a writer that was killed is dealt with by the
// next write of the file, listing or sweep of its folder, or opening of it
// in a code window (see PageBackup).
// False with the system's reason in `error` (a full disk says so) when a
// step fails; the file is then as it was and no temporary file remains.
// Every file the program rewrites for the user goes through this or
// AtomicWriteBatch.
// What the write found of earlier saves that did not finish (pages put
// back, backups kept) is given in `settled` for the window that saved to
// name at once (PageBackup::present); without it, it is kept for
// PageBackup::takeRestored.
// Every step goes through the file's folder as it was opened once. With
// `folder` the file is the one a walk over a source folder reached there
// (see WalkFolder): a link standing at its name, or a folder on its path
// swapped for a link, is never written through; the write fails instead.
// Two writers never meet on one file: the write holds the writers' lock on
// it (PageBackup::lockPage) until the new bytes are in place; a file that
// another writer holds, or whose backup a live writer holds, is left as it
// is, with PageBackup::busyReason() in `error` and `busy` set.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                     WalkFolder folder = {}, PageBackup::Outcome* settled = nullptr, bool* busy = nullptr);
// The same for bytes made from a read of the file: just before they take
// its place (under the lock), the file must still be the one `read` was
// taken of and hold the bytes read (see FileStamps::unchanged). A file
// changed since is left as it is, with FileStamps::changedReason() in
// `error` and `changed` set.
bool writeFileAtomic(const QString& path, const QByteArray& bytes, const FileStamp& read,
                     QString* error = nullptr, bool* changed = nullptr, WalkFolder folder = {},
                     PageBackup::Outcome* settled = nullptr, bool* busy = nullptr);

// The steps of an atomic write, for tests that interrupt one.
// Backup is the copy made before a write in place; Write and Sync stand for
// the same steps of a write in place; Overwrite comes inside a write in
// place, between two pieces of the new bytes; Cut comes after the new bytes
// and before the old ones past them are cut off.
enum class AtomicWriteStep { CreateUnnamed, CreateNamed, Write, Sync, Link, Rename, Backup, Cut, Overwrite };
// Returned by the fault hook: the write stops at that step as a killed
// program would, leaving what is on disk as it is.
constexpr int AtomicWriteKilled = -1;
// Test seam, called before each step: 0 goes on, an errno value makes the
// step fail with that reason, AtomicWriteKilled abandons the write there.
inline std::function<int(AtomicWriteStep)> AtomicWriteFault;

// Raises the process's soft limit of open files to its hard limit, so long
// passes over many files keep their files open; called once at start by
// every program that writes batches. The limit it had is kept for the
// programs it starts.
void RaiseOpenFileLimit();

// Runs `start`, which starts another program (an application, the
// system's handler of an address), with the soft limit of open files the
// program had before RaiseOpenFileLimit, so the started program inherits
// that one (a raised limit breaks programs that use select()). Call it on
// the GUI thread. What `start` returns.
bool StartWithStartingFileLimit(const std::function<bool()>& start);

// QDesktopServices::openUrl through StartWithStartingFileLimit; every
// address or file the program hands to the system goes through it.
bool OpenUrlExternally(const QUrl& url);

// Opens a file with an application: a .desktop file (its Exec= line, %f/%u
// and the like replaced) or an executable. Never through a shell. Throws
// QPError when the file is not given or does not exist; warns when the
// application cannot be started.
void OpenFileWithApp(const QString& app, const QString& file, QWidget* window = nullptr);

// A byte count as short text in powers of 1000: "999 Bytes", "1 KB",
// "1.23 MB" (cut, not rounded).
QString CalcFileSize(qint32 bytes);

// " yyyy-MM-dd HH-mm-ss" of the current local time: starts with a space and
// holds no ":"; appended to names of items moved to the Trash.
QString GetTimeStamp();

// Whether two paths name the same file: the same path, or the same
// canonical file (letter case counts).
bool SameSourceFile(const QString& a, const QString& b);

// Whether a code window has the file open (exact path comparison, or the
// same canonical file).
bool IsSrcFileOpen(const QString& path);

// The files (absolute paths) of the open code windows. Connected by the code
// window; empty: no code window is open.
inline std::function<QStringList()> OpenCodeWindowFiles;

}  // namespace QPGlobals
