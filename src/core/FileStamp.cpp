/*
 * Records what a file looked like when it was read and later tells whether it is still the same.
 * read and readOpen return the bytes together with a stamp of device, inode, size and times;
 * withHash adds a hash of the bytes. unchanged and unchangedAt open the file again and leave the
 * decision to openUnchanged, which goes by the times where they are conclusive and otherwise reads
 * and hashes the content.
 */
#include "core/FileStamp.h"

#include "core/FileReads.h"

#include <QFile>
#include <QHashFunctions>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const struct timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 cut(qint64 ns, qint64 step) {
    // 1234 with a step of 100 becomes 1200. A step that timeStep works out itself changes nothing,
    // as both times are multiples of it; a coarser one from the TimeStep hook does.
    return step > 1 ? ns - ns % step : ns;
}

qint64 now() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

}  // namespace

qint64 FileStamps::timeStep(const struct stat& st) {
    if (TimeStep)
        return TimeStep(st);
    // The largest power of ten both times are whole multiples of, up to a
    // second: a file system that keeps finer times shows it in one of them.
    const qint64 parts[] = {st.st_mtim.tv_nsec, st.st_ctim.tv_nsec};
    qint64 step = 1'000'000'000;
    // The nanosecond parts are enough, as whole seconds divide by every step tried. Parts of
    // 120000000 and 500000000 stop at 10000000; two zeros stop at once, at a full second.
    while (step > 1 && (parts[0] % step != 0 || parts[1] % step != 0))
        step /= 10;
    return step;
}

FileStamp FileStamp::of(const struct stat& st) {
    const qint64 step = FileStamps::timeStep(st);
    FileStamp stamp;
    stamp.device = qint64(st.st_dev);
    stamp.inode = qint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modified = cut(nanoseconds(st.st_mtim), step);
    stamp.changed = cut(nanoseconds(st.st_ctim), step);
    return stamp;
}

// The shift keeps the two hashes from cancelling out: equal values XORed unshifted would give 0.
quint64 FileStamps::hashOf(QByteArrayView bytes) {
    // Two seeds: a change that keeps one hash keeps the other only by chance.
    return quint64(qHash(bytes, size_t(0x51ed27))) ^ (quint64(qHash(bytes, size_t(0x9e3779b9))) << 1);
}

FileStamp FileStamps::withHash(FileStamp stamp, QByteArrayView bytes) {
    stamp.hash = hashOf(bytes);
    stamp.hashed = true;
    return stamp;
}

bool FileStamps::read(const QString& path, QByteArray* bytes, FileStamp* stamp, QString* error,
                      bool followLinks) {
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file was given.");
        return false;
    }
    const int fd = QPGlobals::openRegularFile(QFile::encodeName(path), followLinks, error);
    if (fd < 0)
        return false;
    return readOpen(fd, bytes, stamp, error);
}

bool FileStamps::readOpen(int fd, QByteArray* bytes, FileStamp* stamp, QString* error) {
    const qint64 began = now();
    // Taken before the read: a write during it changes the file's times.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    QByteArray out;
    if (!QPGlobals::readOpenFile(fd, &out, error, qsizetype(st.st_size)))
        return false;
    *stamp = FileStamp::of(st);
    // A write just after the read could leave the same times behind. The times count as conclusive
    // only if they are finely kept and the last change lies more than MarginNs before the read
    // began.
    stamp->settled = timeStep(st) < kFineStepNs && stamp->changed < began - MarginNs;
    *bytes = std::move(out);
    return true;
}

namespace {

// Whether the open file `fd` (closed here) is still the file of `stamp`
// with the same bytes; `path` names it for the seam.
bool openUnchanged(int fd, const QByteArray& path, const FileStamp& stamp) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const FileStamp now = FileStamp::of(st);
    // The content is read only for a hashed stamp whose device, inode and size still match but
    // whose times do not decide. A file rewritten in place with the same bytes thus counts as
    // unchanged.
    if (now.device != stamp.device || now.inode != stamp.inode || now.size != stamp.size ||
        (stamp.settled && now.sameFile(stamp)) || !stamp.hashed) {
        ::close(fd);
        // For a stamp without a hash, sameFile alone decides.
        return now.sameFile(stamp) && (stamp.settled || !stamp.hashed);
    }
    if (FileStamps::BytesCompared)
        FileStamps::BytesCompared(path);
    QByteArray bytes;
    if (!QPGlobals::readOpenFile(fd, &bytes, nullptr, qsizetype(st.st_size)))
        return false;
    // The size is tested again because the file can grow or shrink between fstat and the end of
    // the read.
    return bytes.size() == stamp.size && FileStamps::hashOf(bytes) == stamp.hash;
}

}  // namespace

bool FileStamps::unchanged(const QByteArray& path, const FileStamp& stamp, bool followLinks) {
    if (!stamp.valid())
        return false;
    const int fd = QPGlobals::openRegularFile(path, followLinks);
    if (fd < 0)
        return false;
    return openUnchanged(fd, path, stamp);
}

bool FileStamps::unchangedAt(int folder, const QByteArray& name, const QByteArray& path, const FileStamp& stamp,
                             bool followLinks) {
    if (!stamp.valid())
        return false;
    // name is looked up in the open folder; path only goes to BytesCompared. O_NONBLOCK keeps a
    // FIFO from hanging the open before openUnchanged can refuse it.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    return openUnchanged(fd, path, stamp);
}

bool FileStamps::unchanged(const QString& path, const FileStamp& stamp) {
    return unchanged(QFile::encodeName(path), stamp);
}

QString FileStamps::changedReason() {
    return QStringLiteral("was changed by another program since it was read, and was left as it is");
}
