#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

struct stat;

// What tells whether a file is still as a writer read it: the file itself
// (device and inode), its size and times and, for when its times cannot tell
// a later write, a hash of the bytes read.
struct FileStamp {
    qint64 device = -1;
    qint64 inode = -1;
    qint64 size = -1;
    qint64 modified = 0;  // nanoseconds since the epoch, in the step the file system keeps
    qint64 changed = 0;
    // Any write after the read gives the file other times: the file system
    // keeps them in steps finer than the margin, and the file had last
    // changed more than the margin before the read.
    bool settled = false;
    bool hashed = false;
    quint64 hash = 0;  // of the bytes read, when `hashed`

    bool valid() const { return inode >= 0; }
    // The same file with the same size and times.
    bool sameFile(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
    // The stamp of `st`, its times cut to the file system's step.
    static FileStamp of(const struct stat& st);
};

namespace FileStamps {

// How long before a read a file must have last changed for its stamp to tell
// any later write (longer than the system clock's tick, with which times are
// set).
inline qint64 MarginNs = 50'000'000;
// Steps finer than this (the margin's own size) let a stamp tell every
// later write; in coarser ones a write may keep the times of the last, and
// only the bytes tell.
constexpr qint64 kFineStepNs = 50'000'000;
// Test seam: the step (nanoseconds) in which the file system of `st` keeps
// times. Unset, it is told from the times: no part of a second in either
// time means whole seconds (or coarser).
inline std::function<qint64(const struct stat& st)> TimeStep;
qint64 timeStep(const struct stat& st);

quint64 hashOf(QByteArrayView bytes);
// `stamp` with the hash of the bytes it was read with.
FileStamp withHash(FileStamp stamp, QByteArrayView bytes);

// Reads a regular file whole (a link is followed unless `followLinks` is
// false) with its stamp as the read began. False with the system's reason.
bool read(const QString& path, QByteArray* bytes, FileStamp* stamp, QString* error = nullptr,
          bool followLinks = true);
// The same for a regular file already open (closed once read).
bool readOpen(int fd, QByteArray* bytes, FileStamp* stamp, QString* error = nullptr);

// Whether the file at `path` (a link followed unless `followLinks` is false) is still the file the read
// of `stamp` was taken of and holds the same bytes: told by its stamp when
// that is settled and unchanged, else by its bytes (their hash; a stamp
// without one tells by its times only). False when it is gone or cannot be
// read.
bool unchanged(const QByteArray& path, const FileStamp& stamp, bool followLinks = true);
bool unchanged(const QString& path, const FileStamp& stamp);
// The same for the entry `name` of the open folder `folder` (`path` names it
// for the seam below).
bool unchangedAt(int folder, const QByteArray& name, const QByteArray& path, const FileStamp& stamp,
                 bool followLinks = false);

// Why a writer left a file as it is.
QString changedReason();

// Test seam: told of each file read again to compare its bytes.
inline std::function<void(const QByteArray& path)> BytesCompared;

}  // namespace FileStamps
