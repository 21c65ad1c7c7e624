/*
 * Opens and reads regular files with plain system calls. openRegularFile yields a descriptor,
 * readOpenFile reads it to the end and closes it on success and failure alike, and readRegularFile
 * joins the two.
 */
#include "core/FileReads.h"

#include "core/LargePages.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QPGlobals {

int openRegularFile(const QByteArray& path, bool followLinks, QString* error) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // Asked of the open descriptor, not the path, so the answer is about the very file that will
    // be read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("Not a regular file.");
        return -1;
    }
    return fd;
}

bool readRegularFile(const QString& path, QByteArray* data, QString* error) {
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No file was given."));
    const int fd = openRegularFile(QFile::encodeName(path), true, error);
    if (fd < 0)
        return false;
    // A buffer of its own, so data keeps its old content when the read fails.
    QByteArray out;
    if (!readOpenFile(fd, &out, error))
        return false;
    *data = std::move(out);
    return true;
}

bool readOpenFile(int fd, QByteArray* data, QString* error, qsizetype size) {
    // Read in place, in a buffer the size the file has (grown if it grows).
    if (size < 0) {
        struct stat st {};
        size = ::fstat(fd, &st) == 0 ? qsizetype(st.st_size) : 0;
    }
    const qsizetype expected = std::max<qsizetype>(size, 0);
    // The extra byte leaves room for the read that returns 0: a 1000-byte file gets 1001 bytes and
    // ends without doubling. The floor of 256 serves files that report size 0 and still have
    // content.
    data->resize(std::max<qsizetype>(expected + 1, 256));
    preferLargePages(data->data(), data->size());
    qsizetype filled = 0;
    for (;;) {
        if (filled == data->size())
            data->resize(data->size() * 2);
        const ssize_t n = ::read(fd, data->data() + filled, size_t(data->size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first because close can overwrite errno.
            const int saved = errno;
            ::close(fd);
            data->clear();
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(saved));
            return false;
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    data->resize(filled);
    return true;
}

}  // namespace QPGlobals
