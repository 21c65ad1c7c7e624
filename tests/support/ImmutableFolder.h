/*
 * Sets the immutable flag through an open descriptor and clears it through the same one, in
 * release() or at the latest in the destructor.
 */
#pragma once

#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace testfiles {

// Makes a folder take no new file, even from root, while it lives.
struct ImmutableFolder {
    explicit ImmutableFolder(const QString& folder)
        : fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        // Setting replaces all the flags, so the present ones are read first; `held` stays false
        // when any step fails.
        held = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~ImmutableFolder() { release(); }
    // A second call does nothing, as `held` is false and `fd` is -1 by then.
    void release() {
        int flags = 0;
        if (held && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        held = false;
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    int fd;
    bool held = false;
};

}  // namespace testfiles
