#include "core/PageBackup.h"

#include "core/BackupLock.h"
#include "core/BackupRecord.h"
#include "core/BackupTrust.h"
#include "core/TempFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

using BackupLock::OpenBackup;
using BackupRecord::baseOf;
using BackupRecord::Contents;
using BackupRecord::folderOf;
using BackupRecord::Locator;
using BackupRecord::Record;
using BackupRecord::sha256;
using BackupTrust::Site;
using TempFiles::reason;
using TempFiles::syncFolder;

// What names a page folder among the backups of the program's own folder:
// the folder open as `dir`, by the full name it was opened under.
QByteArray folderKey(int dir, const QByteArray& folder) {
    char resolved[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + QByteArray::number(dir)).constData(), resolved, sizeof resolved);
    QByteArray canonical = n > 0 && resolved[0] == '/' ? QByteArray(resolved, n) : QByteArray();
    if (canonical.isEmpty())
        canonical = QFile::encodeName(QFileInfo(QFile::decodeName(folder)).canonicalFilePath());
    if (canonical.isEmpty())
        canonical = folder;
    return QCryptographicHash::hash(canonical, QCryptographicHash::Sha1).toHex().left(16);
}

// A folder open as a descriptor, with its path for the names in notices.
struct OpenFolder {
    int dir = -1;
    QByteArray path;
};

// A file as a name in an open folder, and its full name for notices.
struct FolderEntry {
    int dir = -1;
    QByteArray name;
    QByteArray path;

    bool empty() const { return dir < 0 || name.isEmpty(); }
};

FolderEntry entryIn(const OpenFolder& folder, const QByteArray& name) {
    if (name.isEmpty())
        return {};
    return {folder.dir, name, folder.path + '/' + name};
}


// Removes the backup, the removal on disk, then its locator.
void removeBackup(const OpenBackup& held) {
    held.remove();
    if (held.contents) {
        const QByteArray locator = BackupRecord::locatorName(held.base, held.contents->record);
        const std::optional<Locator> l = BackupRecord::readLocator(locator);
        if (l && BackupTrust::locates(*l, held, held.folder.get(), held.base))
            ::unlink(locator.constData());
    }
}

// Puts `bytes` over the page from the start, in pieces (see PutBackStep),
// then cuts what lies past them.
bool overwrite(int fd, const QByteArray& bytes) {
    constexpr qsizetype kPiece = 64 << 10;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        if (at > 0 && PageBackup::PutBackStep)
            PageBackup::PutBackStep(at);
        if (!TempFiles::writeAll(fd, bytes.constData() + at, std::min(kPiece, bytes.size() - at), at))
            return false;
    }
    return ::ftruncate(fd, bytes.size()) == 0 && ::fdatasync(fd) == 0;
}

// The length of the common start of `a` and `b`.
qsizetype sameStart(const QByteArray& a, const QByteArray& b) {
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same < most && a[same] == b[same])
        ++same;
    return same;
}

// Whether `now` is what the put-back of `old` over `from` can leave when it
// is killed: it writes `old` from the start over `from`, then cuts. So:
// old[0:k] + from[k:]; past the end of `from`, a prefix of `old`; `old`.
bool leftByPutBack(const QByteArray& now, const QByteArray& old, const QByteArray& from) {
    if (now == old)
        return true;
    const qsizetype same = sameStart(now, old);
    if (now.size() > from.size())
        return now.size() < old.size() && same == now.size();
    if (now.size() != from.size())
        return false;
    return std::memcmp(now.constData() + same, from.constData() + same, size_t(now.size() - same)) == 0;
}

// Whether the page's bytes `now` are a state the backup's writer (or a
// put-back recorded on it) can leave when killed.
bool restorable(const QByteArray& now, const Contents& p) {
    if (!p.putBackFrom)
        return PageBackup::isTorn(now, p.old, p.fresh);
    const qint64 from = *p.putBackFrom;
    // From the whole new bytes the page may have been cut already (a write
    // whose sync failed puts back too), or not yet.
    return leftByPutBack(now, p.old, BackupRecord::putBackStart(p, from)) ||
           (from == p.fresh.size() && leftByPutBack(now, p.old, p.fresh));
}

// Records on the backup open as `backup` that a put-back from `now` begins,
// on disk before the page is touched. False with errno set.
bool markPutBack(int backup, const QByteArray& now, const QByteArray& fresh) {
    const qint64 from = sameStart(now, fresh);
    const QByteArray mark = BackupRecord::markBytes(from);
    struct stat st {};
    return ::fstat(backup, &st) == 0 && TempFiles::writeAll(backup, mark.constData(), mark.size(), st.st_size) &&
           ::fdatasync(backup) == 0;
}

// Writes `bytes` as a new file of the open folder `dir` and gives it the
// first name of `nameFor(0)`, `nameFor(1)`, … that is free (an empty name
// ends the list): never over another file, and never seen under its name
// before it is whole. 0 or the errno of the failure; the name in `placed`.
int placeNew(int dir, const QByteArray& bytes, const std::function<QByteArray(int)>& nameFor, bool sync,
             QByteArray* placed) {
    placed->clear();
    int fd = -1;
    QByteArray temp;
    int code = TempFiles::openAt(dir, nameFor(0), TempFiles::Options{}, &fd, &temp);
    if (code != 0)
        return code;
    if (!TempFiles::writeAll(fd, bytes.constData(), bytes.size()) || (sync && ::fdatasync(fd) != 0))
        code = errno;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; code == 0 && placed->isEmpty(); ++attempt) {
        const QByteArray name = nameFor(attempt);
        if (name.isEmpty()) {
            code = EEXIST;
        } else if ((temp.isEmpty() ? ::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW)
                                   : ::linkat(dir, temp.constData(), dir, name.constData(), 0)) == 0) {
            *placed = name;
        } else if (errno != EEXIST) {
            code = errno;
        }
    }
    if (!temp.isEmpty())
        ::unlinkat(dir, temp.constData(), 0);
    ::close(fd);
    if (code == 0 && sync)
        syncFolder(dir);
    return code;
}

// `stem` + `tail` cut between characters of `stem` to fit a name.
QByteArray fitName(const QByteArray& stem, const QByteArray& tail) {
    constexpr qsizetype kNameMax = 255;
    qsizetype keep = std::clamp<qsizetype>(kNameMax - tail.size(), 0, stem.size());
    while (keep > 0 && keep < stem.size() && (uchar(stem[keep]) & 0xC0) == 0x80)
        --keep;
    return (stem.left(keep) + tail).left(kNameMax);
}

// Sets the earlier text `bytes` of `page` aside in the kept folder under the
// page's name (numbered when taken). 0 or the errno; its path in `kept`.
int keepAside(const QByteArray& page, const QByteArray& bytes, QByteArray* kept) {
    const QByteArray folder = PageBackup::keptFolder(true);
    const OwnedFd dir(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return errno;
    QByteArray base = baseOf(page);
    if (base.isEmpty() || base == "." || base == "..")
        base = "page";
    const qsizetype dot = base.lastIndexOf('.');
    const QByteArray stem = dot > 0 ? base.left(dot) : base;
    const QByteArray extension = dot > 0 ? base.mid(dot) : QByteArray();
    QByteArray name;
    const int code = placeNew(
        dir.get(), bytes,
        [&](int n) {
            return n >= 1000 ? QByteArray() : fitName(stem, (n == 0 ? QByteArray() : ' ' + QByteArray::number(n + 1)) + extension);
        },
        true, &name);
    if (code == 0)
        *kept = folder + '/' + name;
    return code;
}

// What names the backups of the program's own folder that no folder keys:
// found only by the device and inode of their file.
const QByteArray kNoFolder = "0000000000000000";

// Moves a backup into the program's own folder under no folder's key, so
// that its file is still put back when met under another name and no look
// at the page's folder names it again. 0 or the errno; its path in `moved`.
int moveUnkeyed(const OpenBackup& held, QByteArray* moved) {
    const QByteArray folder = TempFiles::backupFolder(true);
    const OwnedFd dir(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return errno;
    const Record& r = held.contents->record;
    const QByteArray target = QByteArray::number(r.device) + '-' + QByteArray::number(r.inode) + '-' + kNoFolder + '-' +
                              baseOf(r.path);
    QByteArray name;
    const int code = placeNew(
        dir.get(), held.bytes,
        [&](int n) { return n >= 100 ? QByteArray() : TempFiles::hiddenBase(target, TempFiles::kBackup); }, true, &name);
    if (code == 0)
        *moved = folder + '/' + name;
    return code;
}

PageBackup::Item itemFor(PageBackup::Item::Kind kind, const QByteArray& page, const QByteArray& backup,
                         const OpenBackup& held) {
    PageBackup::Item item;
    item.kind = kind;
    item.page = QFile::decodeName(page);
    item.backup = QFile::decodeName(backup);
    item.backupDevice = held.st.st_dev;
    item.backupInode = held.st.st_ino;
    return item;
}

// Names a backup no page takes back, once: it is moved where no later look
// at the page's folder meets it, and the notice names where.
void setAside(PageBackup::Item::Kind kind, const QByteArray& page, const QByteArray& backup, OpenBackup& held,
              PageBackup::Outcome* out) {
    using Kind = PageBackup::Item::Kind;
    PageBackup::Item item = itemFor(kind, page, backup, held);
    QByteArray moved;
    const int code = kind == Kind::Elsewhere && held.contents
                         ? moveUnkeyed(held, &moved)
                         : keepAside(page, held.contents ? held.contents->old : held.bytes, &moved);
    if (code == 0) {
        removeBackup(held);
        item.backup = QFile::decodeName(moved);
    }
    out->items << item;
}

// The settle rule: the backup `held` (at `backup`) against `page`, the
// file it was made for when it is that file, else a file that took its
// name. No page: gone, named `gone`. Only a `believed` backup's record (see
// BackupTrust) tells of other names of its file.
void settleAgainst(const QByteArray& backup, OpenBackup& held, const FolderEntry& page, const QByteArray& gone,
                   bool believed, PageBackup::Outcome* out) {
    using Kind = PageBackup::Item::Kind;
    // Its file has another name this look did not meet: no page here takes it back.
    const Kind notHere = believed && held.contents->record.links > 1 ? Kind::Elsewhere : Kind::Gone;
    if (page.empty()) {
        setAside(notHere, gone, backup, held, out);
        return;
    }
    int fd = ::openat(page.dir, page.name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int openError = fd < 0 ? errno : 0;
    if (fd < 0)
        fd = ::openat(page.dir, page.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Read and put back under the lock every writer of a page holds.
    if (fd >= 0 && !PageBackup::lockPage(fd)) {
        out->items << itemFor(Kind::Busy, page.path, backup, held);
        ::close(fd);
        return;
    }
    // Looks share the backup: one in another process may have dealt with it meanwhile.
    if (!held.stillThere() || !held.reread() || !held.contents) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const Contents& p = *held.contents;
    struct stat st {};
    QByteArray now;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TempFiles::readAll(fd, &now)) {
        PageBackup::Item item = itemFor(Kind::Failed, page.path, backup, held);
        item.reason = reason(fd < 0 ? errno : EINVAL);
        out->items << item;
    } else if (!held.recordNames(st) && notHere == Kind::Elsewhere) {
        setAside(notHere, gone, backup, held, out);
    } else if (now == p.old || now == p.fresh) {
        removeBackup(held);  // the page is whole: the copy has nothing to give
    } else if (!held.recordNames(st) || !restorable(now, p)) {
        PageBackup::Item item = itemFor(Kind::Changed, page.path, backup, held);
        item.seen = sha256(now);
        out->items << item;
    } else if (openError == 0 && (p.putBackFrom || markPutBack(held.fd, now, p.fresh)) && overwrite(fd, p.old)) {
        removeBackup(held);
        out->items << itemFor(Kind::PutBack, page.path, backup, held);
    } else {
        PageBackup::Item item = itemFor(Kind::Failed, page.path, backup, held);
        item.reason = reason(openError != 0 ? openError : errno);
        out->items << item;
    }
    if (fd >= 0)
        ::close(fd);
}

// The first of `pages` that is the recorded file, else `byName` when a
// file has that name, else none.
FolderEntry pageAmong(const OpenBackup& held, const QList<FolderEntry>& pages, const FolderEntry& byName) {
    for (const FolderEntry& page : pages) {
        struct stat st {};
        if (!page.empty() && ::fstatat(page.dir, page.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && held.recordNames(st))
            return page;
    }
    struct stat st {};
    if (!byName.empty() && ::fstatat(byName.dir, byName.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
        return byName;
    return {};
}

// A backup without a record (`name` in `at`): removed when the page holds
// its bytes, else named.
void settleOldForm(const OpenFolder& at, const QByteArray& name, const FolderEntry& page, PageBackup::Outcome* out) {
    OpenBackup held;
    if (!held.open(at.dir, name) || held.writerAtWork)
        return;
    const OwnedFd fd(page.empty() ? -1
                                  : ::openat(page.dir, page.name.constData(),
                                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    QByteArray now;
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && TempFiles::readAll(fd.get(), &now) &&
        now == held.bytes) {
        held.remove();
        return;
    }
    setAside(PageBackup::Item::Kind::OldForm, page.path, at.path + '/' + name, held, out);
}

struct DirEntry {
    QByteArray name;
    char kind;
};

// The temporary names of the backup kinds in the open folder `dir`; the
// program's folder (`own`) also loses the empty locators of writers gone.
QList<DirEntry> backupNames(int dir, bool own) {
    QList<DirEntry> names;
    const int listed = dir < 0 ? -1 : ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(d)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(".~qp"))
            continue;
        const char kind = TempFiles::kindOf(name);
        struct stat st {};
        if (kind == TempFiles::kLocator && own && !TempFiles::writerRuns(name) &&
            ::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == 0) {
            // Left by a writer killed as it made it: it leads nowhere.
            ::unlinkat(::dirfd(d), entry->d_name, 0);
            continue;
        }
        if (kind == TempFiles::kBackup || kind == TempFiles::kOldBackup || kind == TempFiles::kLocator)
            names << DirEntry{name, kind};
    }
    ::closedir(d);
    return names;
}

// The files of an open folder by inode, read once when asked.
struct FilesByInode {
    const OpenFolder& folder;
    std::optional<QHash<quint64, QByteArray>> byInode;
    dev_t device = 0;

    const QHash<quint64, QByteArray>& get() {
        if (!byInode) {
            byInode.emplace();
            struct stat st {};
            if (::fstat(folder.dir, &st) == 0)
                device = st.st_dev;
            const int listed = ::openat(folder.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (DIR* d = listed < 0 ? nullptr : ::fdopendir(listed)) {
                // Each file's own status: a listing's inode numbers differ on some file systems.
                while (const dirent* entry = ::readdir(d)) {
                    struct stat file {};
                    // The program's own files are never the page a backup is for.
                    if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
                        !TempFiles::isTemporaryName(QByteArray(entry->d_name)) &&
                        ::fstatat(::dirfd(d), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode))
                        byInode->insert(quint64(file.st_ino), entry->d_name);
                }
                ::closedir(d);
            } else if (listed >= 0) {
                ::close(listed);
            }
        }
        return *byInode;
    }
    // The name the file has here, if any.
    QByteArray find(quint64 dev, quint64 ino) {
        // The folder's own device first: files of other devices are never here.
        if (!byInode) {
            struct stat st {};
            if (::fstat(folder.dir, &st) != 0 || quint64(st.st_dev) != dev)
                return {};
        }
        const QByteArray name = get().value(ino);
        return dev == quint64(device) ? name : QByteArray();
    }
};

// The backup a locator names.
QByteArray locatedBackup(const QByteArray& locator) {
    const std::optional<Locator> l = BackupRecord::readLocator(locator);
    if (!l)
        return {};
    const QByteArray& backup = l->backup;
    struct stat st {};
    // A locator whose backup went (a writer finished or was stopped between the two) goes too.
    if (::lstat(backup.constData(), &st) != 0 && errno == ENOENT) {
        ::unlink(locator.constData());
        return {};
    }
    return backup;
}


// What a settle looks at: every file of an open folder, or one file of it.
struct SettleScope {
    OpenFolder folder;
    bool beside = true;  // the folder's listing saw backups
    bool onlyPage = false;  // only the file `pageName`
    QByteArray pageName;
    bool pageExists = false;  // that file is there, as `page`
    struct stat page {};
};

// The one pass over a scope's candidate backups: each is opened once,
// matched with its file, and settled against it.
PageBackup::Outcome settle(const SettleScope& scope) {
    using Item = PageBackup::Item;
    PageBackup::Outcome out;
    const OpenFolder& here = scope.folder;
    FilesByInode inodes{here, {}, 0};
    QSet<QPair<quint64, quint64>> seen;
    // An old-form backup names the page it was made through: this one, or
    // another name of its file in the folder.
    const auto madeThrough = [&](const QByteArray& part, const QByteArray& name) {
        if (part == scope.pageName || (name.size() == 255 && scope.pageName.startsWith(part)))
            return true;
        struct stat other {};
        return scope.pageExists && !part.isEmpty() &&
               ::fstatat(here.dir, part.constData(), &other, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(other.st_mode) &&
               other.st_dev == scope.page.st_dev && other.st_ino == scope.page.st_ino;
    };
    // `found`: a name of its file in the folder, when the backup's own
    // name tells it; `keyed`: a backup of the program's own folder made
    // for this folder.
    const auto lookAt = [&](const OpenFolder& at, const QByteArray& name, Site site, const QByteArray& found,
                            bool keyed) {
        OpenBackup held;
        if (!held.open(at.dir, name))
            return;
        if (seen.contains({quint64(held.st.st_dev), quint64(held.st.st_ino)}))
            return;
        seen.insert({quint64(held.st.st_dev), quint64(held.st.st_ino)});
        const QByteArray backup = at.path + '/' + name;
        if (!held.contents) {
            if (!scope.onlyPage && site == Site::BesidePage && !held.writerAtWork)
                setAside(Item::Kind::OldForm, at.path + '/' + TempFiles::targetPart(name), backup, held, &out);
            return;
        }
        const Record& r = held.contents->record;
        const QByteArray recorded = baseOf(r.path);
        const bool ofPage = scope.onlyPage && scope.pageExists && held.recordNames(scope.page);
        if (held.writerAtWork) {
            // A writer at work on the page looked at: named, nothing judged.
            if (ofPage) {
                Item busy = itemFor(Item::Kind::Busy, here.path + '/' + scope.pageName, backup, held);
                busy.ours = BackupLock::ownedByThisProcess(held.st);
                out.items << busy;
            }
            return;
        }
        if (PageBackup::LookHolds)
            PageBackup::LookHolds();
        if (!BackupTrust::recordBelieved(site, held, at.dir, name)) {
            // Only the page of its own name beside it, by that name alone.
            const QByteArray own = site == Site::BesidePage ? BackupTrust::pageOfOwnName(name, r) : QByteArray();
            if (own.isEmpty() || (scope.onlyPage && own != scope.pageName))
                return;
            struct stat st {};
            if (::fstatat(here.dir, own.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                // Nothing of it is carried into the program's own folder: it stays and is named.
                Item gone = itemFor(Item::Kind::Gone, here.path + '/' + own, backup, held);
                gone.stays = true;
                out.items << gone;
                return;
            }
            settleAgainst(backup, held, entryIn(here, own), {}, false, &out);
            return;
        }
        if (scope.onlyPage && !ofPage && (site == Site::ByLocator || recorded != scope.pageName))
            return;
        // Its recorded name where that is still the file, else a name of
        // the file here, else whatever file took the recorded name here.
        QList<FolderEntry> pages;
        FolderEntry byName;
        if (site == Site::ByLocator) {
            pages << entryIn(at, recorded);
        } else if (site == Site::BesidePage || keyed) {
            byName = entryIn(here, recorded);
            pages << byName;
        }
        pages << entryIn(here, ofPage ? scope.pageName : found);
        FolderEntry page = pageAmong(held, pages, {});
        if (page.empty())
            page = pageAmong(held, {entryIn(here, inodes.find(r.device, r.inode))}, byName);
        if (page.empty() && byName.empty())
            return;  // named where its backup lies
        settleAgainst(backup, held, page, r.path, true, &out);
    };
    if (scope.beside) {
        for (const DirEntry& entry : backupNames(here.dir, false)) {
            const QByteArray part = TempFiles::targetPart(entry.name);
            if (entry.kind == TempFiles::kOldBackup && (!scope.onlyPage || madeThrough(part, entry.name)))
                settleOldForm(here, entry.name, entryIn(here, scope.onlyPage ? scope.pageName : part), &out);
            else if (entry.kind == TempFiles::kBackup)
                lookAt(here, entry.name, Site::BesidePage, {}, false);
        }
    }
    const OwnedFd ownFd(::open(TempFiles::backupFolder(false).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat ownSt {};
    struct stat hereSt {};
    if (!ownFd.valid() || ::fstat(ownFd.get(), &ownSt) != 0 || ::fstat(here.dir, &hereSt) != 0 ||
        (ownSt.st_dev == hereSt.st_dev && ownSt.st_ino == hereSt.st_ino))
        return out;
    const OpenFolder own{ownFd.get(), TempFiles::backupFolder(false)};
    const QByteArray key = folderKey(here.dir, here.path);
    for (const DirEntry& entry : backupNames(own.dir, true)) {
        const QByteArray part = TempFiles::targetPart(entry.name);
        if (entry.kind == TempFiles::kOldBackup) {
            const QByteArray rest = part.mid(key.size() + 1);
            if (part.startsWith(key + '-') && (!scope.onlyPage || madeThrough(rest, entry.name)))
                settleOldForm(own, entry.name, entryIn(here, scope.onlyPage ? scope.pageName : rest), &out);
            continue;
        }
        quint64 device = 0;
        quint64 inode = 0;
        if (!BackupRecord::parseDeviceInode(part, &device, &inode))
            continue;
        const bool isPage =
            scope.pageExists && device == quint64(scope.page.st_dev) && inode == quint64(scope.page.st_ino);
        const QByteArray found = !scope.onlyPage ? inodes.find(device, inode)
                                 : isPage         ? scope.pageName
                                                  : QByteArray();
        if (entry.kind == TempFiles::kLocator) {
            if (found.isEmpty())
                continue;
            const QByteArray backup = locatedBackup(own.path + '/' + entry.name);
            const OwnedFd there(backup.isEmpty() ? -1
                                                 : ::open(folderOf(backup).constData(),
                                                          O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (there.valid())
                lookAt({there.get(), folderOf(backup)}, baseOf(backup), Site::ByLocator, found, false);
        } else {
            const bool keyed = part.split('-').value(2) == key;
            if (!found.isEmpty() || keyed)
                lookAt(own, entry.name, Site::OwnFolder, found, keyed);
        }
    }
    return out;
}

}  // namespace

namespace PageBackup {

bool isTorn(const QByteArray& now, const QByteArray& old, const QByteArray& fresh) {
    // The writer puts the new bytes over the old from the start and cuts
    // the old tail only once all of them are down, so a kill leaves: the
    // old bytes; new[0:k] + old[k:]; a prefix of the new bytes longer than
    // the old ones; the new bytes. Nothing shorter than the old bytes but
    // the new bytes themselves.
    if (now == fresh)
        return true;
    if (now.size() == old.size()) {
        const qsizetype k = sameStart(now, fresh);
        return std::memcmp(now.constData() + k, old.constData() + k, size_t(now.size() - k)) == 0;
    }
    return now.size() > old.size() && fresh.startsWith(now);
}

bool restore(int page, WriteBackup& made, const QByteArray& now, const QByteArray& old, const QByteArray& fresh) {
    if (!isTorn(now, old, fresh)) {
        errno = ESTALE;
        return false;
    }
    if (made.fd < 0 || !markPutBack(made.fd, now, fresh))
        return false;
    return overwrite(page, old);
}

Item keepChanged(WriteBackup& made, const QByteArray& path, const QByteArray& now) {
    Item item;
    item.kind = Item::Kind::Changed;
    item.page = QFile::decodeName(path);
    item.backup = QFile::decodeName(made.name);
    item.seen = sha256(now);
    struct stat st {};
    if (made.fd >= 0 && ::fstat(made.fd, &st) == 0) {
        item.backupDevice = st.st_dev;
        item.backupInode = st.st_ino;
    }
    release(made);
    return item;
}

bool lockPage(int fd) {
    // Only another holder refuses: a file system without locks writes as before.
    return TempFiles::tryLock(fd) != TempFiles::Lock::Held;
}

QString busyReason() {
    return QStringLiteral("is being written by another program, and was left as it is");
}

Outcome settleFolder(int dir, const QByteArray& folder, bool beside) {
    SettleScope scope;
    scope.folder = {dir, folder};
    scope.beside = beside;
    return settle(scope);
}

Outcome settleFolder(const QByteArray& folder, bool beside) {
    const OwnedFd dir(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() ? settleFolder(dir.get(), folder, beside) : Outcome{};
}

Outcome settlePage(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QByteArray page = QFile::encodeName(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    const OwnedFd dir(::open(folderOf(page).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() ? settlePage(dir.get(), folderOf(page), baseOf(page)) : Outcome{};
}

Outcome settlePage(int dir, const QByteArray& folder, const QByteArray& name) {
    SettleScope scope;
    scope.folder = {dir, folder};
    scope.onlyPage = true;
    scope.pageName = name;
    scope.pageExists = ::fstatat(dir, name.constData(), &scope.page, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(scope.page.st_mode);
    return settle(scope);
}

void sweep(int dir, const QByteArray& folder, Outcome* settled) {
    bool backups = false;
    TempFiles::removeStale(dir, &backups);
    Outcome outcome = settleFolder(dir, folder, backups);
    if (settled)
        *settled += outcome;
    else
        keepRestored(outcome);
}

}  // namespace PageBackup

namespace {

// The backup of an item as it was looked at, locked: false with the reason
// when it went, changed or is held by a live writer.
bool reopen(const PageBackup::Item& item, OpenBackup& held, QString* error) {
    if (!held.open(QFile::encodeName(item.backup)) || held.st.st_dev != item.backupDevice ||
        held.st.st_ino != item.backupInode || !held.contents) {
        *error = QStringLiteral("Its earlier text is no longer kept in %1.").arg(item.backup);
        return false;
    }
    if (held.writerAtWork) {
        PageBackup::Item busy = item;
        busy.kind = PageBackup::Item::Kind::Busy;
        busy.ours = BackupLock::ownedByThisProcess(held.st);
        *error = busy.notice();
        return false;
    }
    return true;
}

}  // namespace

namespace PageBackup {

bool keepCurrent(const Item& item, QString* kept, QString* error) {
    OpenBackup held;
    if (!reopen(item, held, error))
        return false;
    QByteArray moved;
    if (const int code = keepAside(QFile::encodeName(item.page), held.contents->old, &moved); code != 0) {
        *error = reason(code);
        return false;
    }
    removeBackup(held);
    *kept = QFile::decodeName(moved);
    return true;
}

QByteArray keptFolder(bool create) {
    const QByteArray folder = TempFiles::backupFolder(create) + "/Earlier Texts";
    if (create)
        QDir().mkpath(QFile::decodeName(folder));
    return folder;
}

bool putBack(const Item& item, QString* error) {
    const QByteArray backup = QFile::encodeName(item.backup);
    const QByteArray page = QFile::encodeName(item.page);
    OpenBackup held;
    if (!reopen(item, held, error))
        return false;
    const int fd = ::open(page.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    QByteArray now;
    bool done = false;
    if (fd >= 0 && !lockPage(fd)) {
        *error = QStringLiteral("%1 is being written by another program.").arg(item.page);
    } else if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TempFiles::readAll(fd, &now)) {
        *error = reason(fd < 0 ? errno : EINVAL);
    } else if (sha256(now) != item.seen) {
        *error = QStringLiteral("%1 was changed again; nothing was put back.").arg(item.page);
    } else if (!overwrite(fd, held.contents->old)) {
        *error = reason(errno);
    } else {
        removeBackup(held);
        done = true;
    }
    if (fd >= 0)
        ::close(fd);
    return done;
}


int make(int dir, const QByteArray& folder, const QByteArray& base, const QByteArray& path, const struct stat& page,
         const QByteArray& old, const QByteArray& fresh, WriteBackup* made) {
    Record r;
    r.device = quint64(page.st_dev);
    r.inode = quint64(page.st_ino);
    r.path = path;
    r.oldSize = old.size();
    r.newSize = fresh.size();
    r.newHash = sha256(fresh);
    r.links = quint64(std::max<nlink_t>(page.st_nlink, 1));
    const QByteArray record = BackupRecord::recordBytes(r);
    const QByteArray devIno = QByteArray::number(r.device) + '-' + QByteArray::number(r.inode);
    TempFiles::Options options;
    QByteArray where = folder;
    QByteArray target = base;
    QByteArray temp;
    made->dir.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!made->dir.valid())
        return errno;
    int code = TempFiles::openAt(made->dir.get(), target, options, &made->fd, &temp);
    const bool beside = !(code == EACCES || code == EPERM || code == EROFS);
    if (!beside) {
        where = TempFiles::backupFolder(true);
        target = devIno + '-' + folderKey(dir, folder) + '-' + base;
        made->dir.reset(::open(where.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!made->dir.valid())
            return errno;
        code = TempFiles::openAt(made->dir.get(), target, options, &made->fd, &temp);
    }
    const int at = made->dir.get();
    const auto failed = [&](int e) {
        if (!temp.isEmpty())
            ::unlinkat(at, temp.constData(), 0);
        return e;
    };
    if (code != 0)
        return code;
    // Known as this process's own before anyone can see it locked.
    BackupLock::noteOwnBackup(made->fd, true);
    if (!TempFiles::writeAll(made->fd, old.constData(), old.size()) ||
        !TempFiles::writeAll(made->fd, fresh.constData(), fresh.size()) ||
        !TempFiles::writeAll(made->fd, record.constData(), record.size()) || ::fdatasync(made->fd) != 0)
        return failed(errno);
    if (temp.isEmpty()) {
        if (const int e = TempFiles::linkAt(made->fd, at, target, &made->base, TempFiles::kBackup); e != 0)
            return e;
    } else {
        // A named copy takes the backup form by a second link, never by a
        // rename that could replace another file.
        for (int attempt = 0; attempt < 100 && made->base.isEmpty(); ++attempt) {
            const QByteArray candidate = TempFiles::hiddenBase(target, TempFiles::kBackup);
            if (::linkat(at, temp.constData(), at, candidate.constData(), 0) == 0)
                made->base = candidate;
            else if (errno != EEXIST)
                return failed(errno);
        }
        failed(0);
        if (made->base.isEmpty())
            return EEXIST;
    }
    made->name = where + '/' + made->base;
    // The copy is on disk under its name before the page is touched.
    if (const int e = syncFolder(at); e != 0)
        return e;
    if (beside) {
        // So that the page is found from its other names too.
        const QByteArray locator = BackupRecord::locatorName(made->name, r);
        const OwnedFd own(::open(TempFiles::backupFolder(true).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat file {};
        QByteArray placed;
        if (!locator.isEmpty() && own.valid() && ::fstat(made->fd, &file) == 0 &&
            placeNew(
                own.get(), BackupRecord::locatorBytes(made->name, file, r),
                [&](int n) { return n == 0 ? baseOf(locator) : QByteArray(); }, false, &placed) == 0)
            made->locator = locator;
    }
    return 0;
}

void remove(WriteBackup& made) {
    if (!made.base.isEmpty() && made.dir.valid()) {
        ::unlinkat(made.dir.get(), made.base.constData(), 0);
        // Its removal is on disk too: a copy that came back after a crash
        // would be judged against the new bytes.
        syncFolder(made.dir.get());
    }
    if (!made.locator.isEmpty())
        ::unlink(made.locator.constData());
    release(made);
}

void release(WriteBackup& made) {
    BackupLock::noteOwnBackup(made.fd, false);
    made.name.clear();
    made.base.clear();
    made.dir.reset();
    made.locator.clear();
    if (made.fd >= 0)
        ::close(std::exchange(made.fd, -1));
}

}  // namespace PageBackup
