#pragma once

#include "core/FileStamp.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

// The folder a walk over a source folder opened beneath it, which holds the
// file the walk writes (under the last name of the path given with it).
// Every step of such a write (its temporary file, backup, check against
// what was read, rename) goes through this folder and never follows a link
// at the file's name, so neither a link that took the file's place nor a
// folder on its path swapped for a link since the read is written through.
// None (-1): the file is written by its path, a link at its name followed.
struct WalkFolder {
    int fd = -1;  // borrowed: open while the write or stage call runs
};

// A file of a batch that could not be put in place, with the system's reason.
struct WriteFailure {
    QString path;    // as it was staged
    QString reason;
    bool changed = false;  // changed since it was read, and left as it is
    bool busy = false;     // held by another writer, and left as it is
    bool operator==(const WriteFailure&) const = default;
};

// Atomic writes of many files: each staged file is written to a temporary
// file beside its target (several threads may stage at once); commit syncs
// each one, names and renames over its target those whose bytes reached the
// disk, then syncs the folders. A file whose bytes did not reach the disk is
// never renamed and is among the failures with the system's reason.
// The temporary files stay unnamed and open while the process has
// descriptors to spare; past that, what is staged so far is committed as a
// group before more is staged. A file that a new file cannot replace
// without losing something (see writeFileAtomic) is written in place at the
// commit. What is staged but not committed is removed by the destructor.
class AtomicWriteBatch {
public:
    AtomicWriteBatch();
    ~AtomicWriteBatch();
    AtomicWriteBatch(const AtomicWriteBatch&) = delete;
    AtomicWriteBatch& operator=(const AtomicWriteBatch&) = delete;

    // False with the system's reason when the file cannot be written;
    // nothing of it then remains and its target is as it was.
    // With `folder` the file is the one a walk reached there (see
    // WalkFolder); the batch keeps the folder open until its commit.
    bool stage(const QString& path, const QByteArray& bytes, QString* error = nullptr, WalkFolder folder = {});
    // The same for bytes made from a read of the file: the commit leaves it
    // as it is, a failure with `changed` set, unless it is still the file
    // `read` was taken of and holds the bytes read. Each file is locked
    // from that check until it is in place; one another writer holds is a
    // failure with `busy` set.
    bool stage(const QString& path, const QByteArray& bytes, const FileStamp& read, QString* error = nullptr,
               WalkFolder folder = {});
    // Every staged file that could not be put in place, in staging order,
    // groups committed earlier included. `done`, when given, counts the
    // files dealt with, for a progress bar of another thread.
    std::vector<WriteFailure> commit(std::atomic<size_t>* done = nullptr);
    // How many staged files the next commit deals with.
    size_t pending() const;

private:
    bool stage(const QString& path, const QByteArray& bytes, const FileStamp* read, QString* error, WalkFolder folder);
    struct Private;
    std::unique_ptr<Private> d;
};
