#pragma once

#include "core/FileStamp.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What another program does to a page behind the program's back, and the
// file system it does it on.
namespace outside {

// While it lives, file times are kept in whole seconds, as on FAT, ext4
// with small inodes or some network file systems.
struct WholeSecondClock {
    WholeSecondClock() { FileStamps::TimeStep = [](const struct stat&) { return qint64(1'000'000'000); }; }
    ~WholeSecondClock() { FileStamps::TimeStep = {}; }
    WholeSecondClock(const WholeSecondClock&) = delete;
    WholeSecondClock& operator=(const WholeSecondClock&) = delete;
};

// Rewrites a file in place with bytes of the same size and puts its
// modification time back, as a quick edit within the same second leaves it
// on such a file system. False when the bytes differ in size or a step fails.
inline bool editInPlace(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || qint64(st.st_size) != bytes.size())
        return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    const bool timed = ::futimens(fd, times) == 0;
    ::close(fd);
    return written && timed;
}

}  // namespace outside
