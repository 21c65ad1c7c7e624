#include "core/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using QPGlobals::AtomicWriteStep;

constexpr int kNameMax = 255;

// The fault the test seam asks for at a step (0: none).
int fault(AtomicWriteStep step) {
    return QPGlobals::AtomicWriteFault ? QPGlobals::AtomicWriteFault(step) : 0;
}

QString reason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The process's file-creation mask, read without changing it.
mode_t creationMask() {
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
        return mode_t(022);
    }();
    return mask;
}

// The file a write to `path` replaces: a link is written through to its
// target, as an editor would.
QString writtenFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// A hidden name beside the target that no file has yet: "." + the target's
// name (cut to fit) + "." + six random letters.
QByteArray hiddenName(const QByteArray& folder, const QByteArray& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray base = '.' + name.left(kNameMax - 8) + '.';
    for (int i = 0; i < 6; ++i)
        base += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return folder + '/' + base;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(qMin<qsizetype>(left, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Gives the unnamed file open as `fd` a hidden name beside its target.
bool linkHidden(int fd, const QByteArray& folder, const QByteArray& target, QByteArray* name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray base = QFile::encodeName(QFileInfo(QFile::decodeName(target)).fileName());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = hiddenName(folder, base);
        if (::linkat(fd, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A temporary file being written beside a target.
struct TempFile {
    QByteArray folder;
    QByteArray target;
    QByteArray name;  // its hidden name; empty while it is unnamed
    int fd = -1;
    bool killed = false;    // the test seam stopped the write as a kill would
    bool injected = false;  // the test seam made a step fail

    ~TempFile() { discard(); }

    void discard() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!killed && !name.isEmpty())
            ::unlink(name.constData());
        name.clear();
    }

    // Sets errno (or `killed`) from the seam; true when the step may run.
    bool step(AtomicWriteStep s) {
        const int code = fault(s);
        if (code == QPGlobals::AtomicWriteKilled) {
            killed = true;
            errno = EINTR;
            return false;
        }
        if (code != 0) {
            injected = true;
            errno = code;
            return false;
        }
        return true;
    }

    // Opens the temporary file with the target's permissions.
    bool create(const QString& path, bool namedOnly) {
        const QString file = writtenFile(path);
        const QFileInfo info(file);
        folder = QFile::encodeName(info.absolutePath());
        target = QFile::encodeName(file);
        // A file the user may not write is not replaced behind its back.
        if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0)
            return false;
        if (!namedOnly && step(AtomicWriteStep::CreateUnnamed))
            fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (killed)
            return false;
        if (fd < 0) {
            injected = false;
            // No unnamed files here (or the folder refuses them): a hidden one.
            if (!step(AtomicWriteStep::CreateNamed))
                return false;
            for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
                name = hiddenName(folder, QFile::encodeName(info.fileName()));
                fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
                if (fd < 0 && errno != EEXIST)
                    break;
            }
            if (fd < 0) {
                name.clear();
                return false;
            }
        }
        struct stat st {};
        const mode_t mode = ::stat(target.constData(), &st) == 0
                                ? (st.st_mode & 07777)
                                : (0666 & ~creationMask());
        ::fchmod(fd, mode);
        return true;
    }

    bool write(const QByteArray& bytes) {
        return step(AtomicWriteStep::Write) && writeAll(fd, bytes);
    }

    bool sync() {
        return step(AtomicWriteStep::Sync) && ::fsync(fd) == 0;
    }

    // Gives an unnamed file its hidden name.
    bool link() {
        if (!name.isEmpty())
            return true;
        return step(AtomicWriteStep::Link) && linkHidden(fd, folder, target, &name);
    }

    bool close() {
        const int f = fd;
        fd = -1;
        if (::close(f) == 0 || errno == EINTR)
            return true;
        return false;
    }

    bool rename() {
        if (!step(AtomicWriteStep::Rename))
            return false;
        if (::rename(name.constData(), target.constData()) != 0)
            return false;
        name.clear();
        return true;
    }
};

// Writes and names the temporary file; with `durable`, syncs it first.
// With `keepUnnamed`, an unnamed file stays open and unnamed instead.
bool prepare(TempFile& temp, const QString& path, const QByteArray& bytes, bool durable,
             bool keepUnnamed = false) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!temp.create(path, attempt > 0) || !temp.write(bytes) || (durable && !temp.sync()))
            return false;
        if (keepUnnamed && temp.name.isEmpty())
            return true;
        if (temp.link())
            return temp.close();
        if (temp.killed || temp.injected)
            return false;
        // The unnamed file cannot be named here (no /proc): a named one instead.
        temp.discard();
    }
    return false;
}

}  // namespace

namespace QPGlobals {

bool writeFileAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    TempFile temp;
    const bool done = prepare(temp, path, bytes, true) && temp.rename();
    if (!done) {
        const int code = errno;
        temp.discard();
        if (error)
            *error = reason(code != 0 ? code : EIO);
        return false;
    }
    syncFolder(temp.folder);
    return true;
}

}  // namespace QPGlobals

namespace {

// How many staged files a batch keeps open and unnamed: half of what the
// process may still open, so the rest of the program never runs short.
// Files past it are named (hidden) when staged.
int unnamedBudget() {
    static const int budget = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 4096;
        const rlim_t spare = limit.rlim_cur > 512 ? limit.rlim_cur - 512 : 0;
        return int(std::min<rlim_t>(spare / 2, 8192));
    }();
    return budget;
}

}  // namespace

struct AtomicWriteBatch::Private {
    struct Staged {
        QByteArray folder;
        QByteArray name;  // the hidden temporary file; empty while unnamed
        QByteArray target;
        QString path;     // as the caller named it
        int fd = -1;      // an unnamed file, open until the commit names it
    };
    QMutex lock;
    std::vector<Staged> staged;
    int unnamed = 0;

    void removeAll() {
        for (const Staged& s : staged) {
            if (s.fd >= 0)
                ::close(s.fd);  // an unnamed file goes with its last descriptor
            else
                ::unlink(s.name.constData());
        }
        staged.clear();
        unnamed = 0;
    }
};

AtomicWriteBatch::AtomicWriteBatch() : d(std::make_unique<Private>()) {}

AtomicWriteBatch::~AtomicWriteBatch() {
    d->removeAll();
}

bool AtomicWriteBatch::stage(const QString& path, const QByteArray& bytes, QString* error) {
    TempFile temp;
    bool keepUnnamed = false;
    {
        // Reserve a place among the unnamed files before opening one.
        QMutexLocker hold(&d->lock);
        keepUnnamed = d->unnamed < unnamedBudget();
        if (keepUnnamed)
            ++d->unnamed;
    }
    const bool prepared = prepare(temp, path, bytes, false, keepUnnamed);
    const bool held = prepared && keepUnnamed && temp.name.isEmpty();
    QMutexLocker hold(&d->lock);
    if (keepUnnamed && !held)
        --d->unnamed;
    if (!prepared) {
        const int code = errno;
        hold.unlock();
        temp.discard();
        if (error)
            *error = reason(code != 0 ? code : EIO);
        return false;
    }
    d->staged.push_back({temp.folder, std::exchange(temp.name, {}), temp.target, path,
                         held ? std::exchange(temp.fd, -1) : -1});
    return true;
}

QStringList AtomicWriteBatch::commit() {
    QMutexLocker hold(&d->lock);
    std::vector<Private::Staged> staged = std::exchange(d->staged, {});
    d->unnamed = 0;
    hold.unlock();

    // One sync for each file system the staged files are on.
    std::set<dev_t> synced;
    std::set<QByteArray> folders;
    for (const Private::Staged& s : staged) {
        if (!folders.insert(s.folder).second)
            continue;
        struct stat st {};
        if (::stat(s.folder.constData(), &st) != 0 || !synced.insert(st.st_dev).second)
            continue;
        const int fd = ::open(s.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
    // The renames run side by side, one folder per thread: a rename holds its
    // folder's lock while the replaced file's blocks are freed, so renames in
    // one folder wait on each other and those in different folders do not.
    // An unnamed file is named only now, just before its rename, so a kill
    // before the commit leaves nothing behind.
    std::vector<int> codes(staged.size(), 0);
    for (size_t i = 0; i < staged.size(); ++i) {
        if (staged[i].fd >= 0)
            codes[i] = fault(AtomicWriteStep::Link);
        if (codes[i] == 0)
            codes[i] = fault(AtomicWriteStep::Rename);
    }
    std::vector<std::vector<size_t>> byFolder;
    {
        std::map<QByteArray, size_t> slot;
        for (size_t i = 0; i < staged.size(); ++i) {
            const auto [at, added] = slot.try_emplace(staged[i].folder, byFolder.size());
            if (added)
                byFolder.emplace_back();
            byFolder[at->second].push_back(i);
        }
    }
    std::atomic<size_t> next{0};
    const auto renameSome = [&] {
        for (size_t folder = next++; folder < byFolder.size(); folder = next++) {
            for (const size_t i : byFolder[folder]) {
                Private::Staged& s = staged[i];
                if (s.fd >= 0) {
                    if (codes[i] == 0 && !linkHidden(s.fd, s.folder, s.target, &s.name))
                        codes[i] = errno != 0 ? errno : EIO;
                    ::close(s.fd);
                    s.fd = -1;
                }
                if (codes[i] == 0 && ::rename(s.name.constData(), s.target.constData()) != 0)
                    codes[i] = errno;
            }
        }
    };
    // Threads mostly wait on the disk, so more of them than cores pays.
    constexpr size_t kMostHelpers = 31;
    std::vector<std::thread> helpers;
    const size_t otherFolders = byFolder.empty() ? 0 : byFolder.size() - 1;
    const size_t helperCount = std::min({kMostHelpers, otherFolders, staged.size() / 64});
    for (size_t i = 0; i < helperCount; ++i)
        helpers.emplace_back(renameSome);
    renameSome();
    for (std::thread& helper : helpers)
        helper.join();
    QStringList failures;
    for (size_t i = 0; i < staged.size(); ++i) {
        const int code = codes[i];
        if (code == 0 || code == QPGlobals::AtomicWriteKilled)
            continue;
        if (!staged[i].name.isEmpty())
            ::unlink(staged[i].name.constData());
        failures << staged[i].path + QStringLiteral(": ") + reason(code);
    }
    for (const QByteArray& folder : folders)
        syncFolder(folder);
    return failures;
}
