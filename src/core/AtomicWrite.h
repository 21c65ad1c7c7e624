#pragma once

// The write API every file the program rewrites for the user goes through.

#include "core/AtomicWriteBatch.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>

struct FileStamp;

namespace PageBackup {
struct Outcome;
}

namespace QPGlobals {

// What became of one write.
struct WriteResult {
    enum class Status {
        Written,
        Failed,   // a step failed: see error
        Changed,  // the file was changed by another program, and was left as it is
        Busy,     // another writer holds the file, and it was left as it is
    };
    Status status = Status::Written;
    QString error;  // why it was not written; empty when written

    bool written() const { return status == Status::Written; }
    bool changed() const { return status == Status::Changed; }
    bool busy() const { return status == Status::Busy; }
    explicit operator bool() const { return written(); }

    static WriteResult failed(Status status, QString error) { return {status, std::move(error)}; }
    static WriteResult failed(QString error) { return {Status::Failed, std::move(error)}; }
};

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
// Failed with the system's reason (a full disk says so) when a step fails;
// the file is then as it was and no temporary file remains.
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
// is, Busy with PageBackup::busyReason().
WriteResult writeFileAtomic(const QString& path, const QByteArray& bytes, WalkFolder folder = {},
                            PageBackup::Outcome* settled = nullptr);
// The same for bytes made from a read of the file: just before they take
// its place (under the lock), the file must still be the one `read` was
// taken of and hold the bytes read (see FileStamps::unchanged). A file
// changed since is left as it is, Changed with FileStamps::changedReason()
// (or, for one changed during a write in place, where its earlier text is).
WriteResult writeFileAtomic(const QString& path, const QByteArray& bytes, const FileStamp& read,
                            WalkFolder folder = {}, PageBackup::Outcome* settled = nullptr);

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

}  // namespace QPGlobals
