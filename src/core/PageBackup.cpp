#include "core/PageBackup.h"

#include "core/Prompts.h"
#include "core/TempFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QHash>
#include <QMutex>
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

const QByteArray kMagic = "~qp backup 1";
const QByteArray kFooterMark = "~qp record ";
constexpr qsizetype kDigits = 10;
const qsizetype kFooter = kFooterMark.size() + kDigits + 1;

using TempFiles::reason;
using TempFiles::syncFolder;

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray folderOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/'));
}

QByteArray baseOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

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

// What the writer records: the backup is old bytes, new bytes, this record.
struct Record {
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray path;  // the page's full name
    qint64 oldSize = 0;
    qint64 newSize = 0;
    QByteArray newHash;
    quint64 links = 1;  // the page's names when it was written
};

QByteArray recordBytes(const Record& r) {
    QByteArray text = kMagic + '\n';
    text += "device " + QByteArray::number(r.device) + '\n';
    text += "inode " + QByteArray::number(r.inode) + '\n';
    text += "old " + QByteArray::number(r.oldSize) + '\n';
    text += "new " + QByteArray::number(r.newSize) + '\n';
    text += "sha256 " + r.newHash + '\n';
    text += "links " + QByteArray::number(r.links) + '\n';
    text += "name " + r.path.toBase64() + '\n';
    text += "check " + sha256(text) + '\n';
    return text + kFooterMark + QByteArray::number(text.size()).rightJustified(kDigits, '0') + '\n';
}

struct Parsed {
    Record record;
    QByteArray old;
    QByteArray fresh;
    // Set once a put-back began: the page it started from is the new bytes
    // up to this offset, then the old ones past it.
    std::optional<qint64> putBackFrom;
};

// A put-back is recorded by one line after the record, synced before the
// page is touched: the offset it started from and a check of the line.
const QByteArray kPutBackMark = "~qp putback ";
constexpr qsizetype kOffsetDigits = 20;
constexpr qsizetype kMarkCheck = 16;
const qsizetype kMarkSize = kPutBackMark.size() + kOffsetDigits + 1 + kMarkCheck + 1;

QByteArray markBytes(qint64 from) {
    const QByteArray text = kPutBackMark + QByteArray::number(from).rightJustified(kOffsetDigits, '0');
    return text + ' ' + sha256(text).left(kMarkCheck) + '\n';
}

// The bytes a put-back that began at `from` started from.
QByteArray putBackStart(const Parsed& p, qint64 from) {
    return p.fresh.left(from) + (from < p.old.size() ? p.old.mid(from) : QByteArray());
}

std::optional<Parsed> parseRecord(const QByteArray& bytes);

// The record of a backup's bytes, with its put-back mark if any; none for
// a backup without a whole record.
std::optional<Parsed> parse(const QByteArray& bytes) {
    if (bytes.size() > kMarkSize && bytes.endsWith('\n')) {
        const QByteArray mark = bytes.right(kMarkSize);
        bool ok = false;
        const qint64 from = mark.mid(kPutBackMark.size(), kOffsetDigits).toLongLong(&ok);
        if (mark.startsWith(kPutBackMark) && ok && from >= 0 && markBytes(from) == mark) {
            std::optional<Parsed> p = parseRecord(bytes.chopped(kMarkSize));
            if (p && from <= p->fresh.size())
                p->putBackFrom = from;
            return p;
        }
    }
    if (std::optional<Parsed> p = parseRecord(bytes))
        return p;
    // A mark cut short (a crash while it was written): the put-back never began.
    for (qsizetype cut = 1; cut < kMarkSize && cut < bytes.size(); ++cut) {
        const QByteArray tail = bytes.right(cut);
        if (tail.startsWith(kPutBackMark.left(cut)) && bytes[bytes.size() - cut - 1] == '\n')
            return parseRecord(bytes.chopped(cut));
    }
    return std::nullopt;
}

std::optional<Parsed> parseRecord(const QByteArray& bytes) {
    if (bytes.size() < kFooter || !bytes.endsWith('\n'))
        return std::nullopt;
    const QByteArray footer = bytes.right(kFooter);
    if (!footer.startsWith(kFooterMark))
        return std::nullopt;
    bool ok = false;
    const qsizetype length = footer.mid(kFooterMark.size(), kDigits).toLongLong(&ok);
    if (!ok || length <= 0 || length > bytes.size() - kFooter)
        return std::nullopt;
    const qsizetype start = bytes.size() - kFooter - length;
    const QByteArray text = bytes.mid(start, length);
    const qsizetype check = text.lastIndexOf("check ");
    if (!text.startsWith(kMagic + '\n') || check < 0 || text.mid(check) != "check " + sha256(text.left(check)) + '\n')
        return std::nullopt;
    Parsed p;
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray& line : text.left(check).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            fields.insert(line.left(space), line.mid(space + 1));
    }
    bool all = true;
    const auto number = [&](const char* key) {
        bool good = false;
        const qint64 n = fields.value(key).toLongLong(&good);
        all = all && good && n >= 0;
        return n;
    };
    p.record.device = quint64(number("device"));
    p.record.inode = quint64(number("inode"));
    p.record.oldSize = number("old");
    p.record.newSize = number("new");
    p.record.newHash = fields.value("sha256");
    p.record.path = QByteArray::fromBase64(fields.value("name"));
    p.record.links = std::max<quint64>(1, fields.value("links").toULongLong());
    // Each length is checked against what the file holds before they are
    // added: a crafted record may give any two numbers.
    if (!all || p.record.path.isEmpty() || p.record.oldSize > start || p.record.newSize != start - p.record.oldSize)
        return std::nullopt;
    p.old = bytes.left(p.record.oldSize);
    p.fresh = bytes.mid(p.record.oldSize, p.record.newSize);
    if (sha256(p.fresh) != p.record.newHash)
        return std::nullopt;
    return p;
}

// "<device>-<inode>" at the start of a target part in the program's own folder.
bool deviceInode(const QByteArray& part, quint64* device, quint64* inode) {
    const QList<QByteArray> fields = part.split('-');
    bool a = false;
    bool b = false;
    if (fields.size() >= 2) {
        *device = fields[0].toULongLong(&a);
        *inode = fields[1].toULongLong(&b);
    }
    return a && b;
}

// A folder open as a descriptor, with its path for the names in notices.
struct Place {
    int dir = -1;
    QByteArray path;
};

// A file as a name in an open folder, and its full name for notices.
struct PageAt {
    int dir = -1;
    QByteArray name;
    QByteArray path;

    bool empty() const { return dir < 0 || name.isEmpty(); }
};

PageAt pageAt(const Place& place, const QByteArray& name) {
    if (name.isEmpty())
        return {};
    return {place.dir, name, place.path + '/' + name};
}

bool madeHereNow(const struct stat& backup);

// Whether the writer of the backup `name` (`st`) is at work: it holds the
// backup locked; where the file system takes no locks, its tag tells.
bool writerAtWork(int fd, const QByteArray& name, const struct stat& st) {
    // A look shares the lock, so that it never looks like a writer.
    switch (TempFiles::tryLock(fd, true)) {
    case TempFiles::Lock::Taken:
        return false;
    case TempFiles::Lock::Held:
        return true;
    case TempFiles::Lock::Unsupported:
        break;
    }
    return TempFiles::madeHere(name) ? madeHereNow(st) : TempFiles::writerRuns(name);
}

// A backup opened, and looked at under a shared lock unless its writer lives.
struct Held {
    int fd = -1;
    bool live = false;
    struct stat st {};
    QByteArray bytes;
    std::optional<Parsed> parsed;
    OwnedFd folder;   // the folder it lies in
    QByteArray base;  // its name there

    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (fd >= 0)
            ::close(fd);
    }

    // The backup at `path`, through the folder its path leads to now.
    bool open(const QByteArray& path) {
        OwnedFd dir(::open(folderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return dir.valid() && open(dir.get(), baseOf(path));
    }

    // The entry `name` of the open folder `dir`; false when it is no
    // regular file or went away.
    bool open(int dir, const QByteArray& name) {
        folder.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        base = name;
        if (!folder.valid())
            return false;
        // Writable where it can be, so that a put-back is recorded on it.
        fd = ::openat(dir, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
            fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        live = writerAtWork(fd, name, st);
        // Still under its name once locked: another reader may have dealt with it.
        if (!live && !stillThere())
            return false;
        return reread();
    }

    bool stillThere() const {
        struct stat named {};
        return ::fstatat(folder.get(), base.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               named.st_ino == st.st_ino && named.st_dev == st.st_dev;
    }

    // Reads it again: a look in another process may have recorded a put-back on it.
    bool reread() {
        if (!TempFiles::readAll(fd, &bytes))
            return false;
        parsed = parse(bytes);
        return true;
    }

    // Removes it from the folder it was opened in, the removal on disk.
    void remove() const {
        ::unlinkat(folder.get(), base.constData(), 0);
        syncFolder(folder.get());
    }

    bool of(const struct stat& page) const {
        return parsed && parsed->record.device == quint64(page.st_dev) && parsed->record.inode == quint64(page.st_ino);
    }
};

QByteArray locatorName(const QByteArray& backup, const Record& r) {
    const QByteArray name = baseOf(backup);
    const qsizetype end = name.indexOf('~', 5);
    if (!name.startsWith(".~qp") || end < 0)
        return {};
    return TempFiles::backupFolder(false) + "/.~qp" + TempFiles::kLocator + name.mid(5, end - 5) + '~' +
           QByteArray::number(r.device) + '-' + QByteArray::number(r.inode);
}

// A locator holds the backup's full name, then the backup file's device
// and inode and a hash of its record (earlier versions wrote the name alone).
struct Locator {
    QByteArray backup;
    bool named = false;  // the name alone
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray record;
};

QByteArray locatorBytes(const QByteArray& backup, const struct stat& file, const Record& r) {
    return backup + '\n' + QByteArray::number(quint64(file.st_dev)) + ' ' + QByteArray::number(quint64(file.st_ino)) +
           ' ' + sha256(recordBytes(r)) + '\n';
}

// The locator at `path` in the program's own folder, if it is one.
std::optional<Locator> readLocator(const QByteArray& path) {
    const OwnedFd fd(path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 8192)
        return std::nullopt;
    QByteArray bytes;
    if (!TempFiles::readAll(fd.get(), &bytes) || bytes.isEmpty())
        return std::nullopt;
    Locator l;
    // The name may hold a line break; the last line is the file's.
    const qsizetype end = bytes.endsWith('\n') ? bytes.lastIndexOf('\n', bytes.size() - 2) : -1;
    if (!bytes.endsWith('\n')) {
        l.named = true;
        l.backup = bytes;
    } else {
        l.backup = bytes.left(end);
        const QList<QByteArray> fields = end < 0 ? QList<QByteArray>() : bytes.mid(end + 1).chopped(1).split(' ');
        bool a = false;
        bool b = false;
        if (fields.size() == 3) {
            l.device = fields[0].toULongLong(&a);
            l.inode = fields[1].toULongLong(&b);
            l.record = fields[2];
        }
        if (!a || !b)
            return std::nullopt;
    }
    if (!l.backup.startsWith('/') || TempFiles::kindOf(baseOf(l.backup)) != TempFiles::kBackup)
        return std::nullopt;
    return l;
}

// Whether the locator `l` was made for the backup `held`, the entry `name`
// of the open folder `dir`: that very file with that record, or (a locator
// of the name alone) that name in that folder.
bool locates(const Locator& l, const Held& held, int dir, const QByteArray& name) {
    if (baseOf(l.backup) != name)
        return false;
    if (!l.named)
        return l.device == quint64(held.st.st_dev) && l.inode == quint64(held.st.st_ino) &&
               l.record == sha256(recordBytes(held.parsed->record));
    struct stat there {};
    struct stat here {};
    return ::stat(folderOf(l.backup).constData(), &there) == 0 && ::fstat(dir, &here) == 0 &&
           there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

// The trust rule. A backup's record is believed only when what no received
// folder can write, the program's own folder, vouches for it: the backup
// lies there, or a locator there was made for it. Any other backup met in
// a page folder acts at most on the page of its own name beside it; the
// device, inode, name and links its record claims choose nothing.
bool vouched(const Held& held, int dir, const QByteArray& name) {
    const std::optional<Locator> l = readLocator(locatorName(name, held.parsed->record));
    return l && locates(*l, held, dir, name);
}

// Removes the backup, the removal on disk, then its locator.
void drop(const Held& held) {
    held.remove();
    if (held.parsed) {
        const QByteArray locator = locatorName(held.base, held.parsed->record);
        if (const std::optional<Locator> l = readLocator(locator); l && locates(*l, held, held.folder.get(), held.base))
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
bool restorable(const QByteArray& now, const Parsed& p) {
    if (!p.putBackFrom)
        return PageBackup::isTorn(now, p.old, p.fresh);
    const qint64 from = *p.putBackFrom;
    // From the whole new bytes the page may have been cut already (a write
    // whose sync failed puts back too), or not yet.
    return leftByPutBack(now, p.old, putBackStart(p, from)) ||
           (from == p.fresh.size() && leftByPutBack(now, p.old, p.fresh));
}

// Records on the backup open as `backup` that a put-back from `now` begins,
// on disk before the page is touched. False with errno set.
bool markPutBack(int backup, const QByteArray& now, const QByteArray& fresh) {
    const qint64 from = sameStart(now, fresh);
    const QByteArray mark = markBytes(from);
    struct stat st {};
    return ::fstat(backup, &st) == 0 && TempFiles::writeAll(backup, mark.constData(), mark.size(), st.st_size) &&
           ::fdatasync(backup) == 0;
}

// The backups this process holds while it writes their pages, by device and inode.
QMutex& madeLock() {
    static QMutex lock;
    return lock;
}

QSet<QPair<quint64, quint64>>& madeHere() {
    static QSet<QPair<quint64, quint64>> made;
    return made;
}

void noteMade(int fd, bool held) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return;
    const QPair<quint64, quint64> key(quint64(st.st_dev), quint64(st.st_ino));
    QMutexLocker hold(&madeLock());
    if (held)
        madeHere().insert(key);
    else
        madeHere().remove(key);
}

bool madeHereNow(const struct stat& backup) {
    QMutexLocker hold(&madeLock());
    return madeHere().contains({quint64(backup.st_dev), quint64(backup.st_ino)});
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
int moveUnkeyed(const Held& held, QByteArray* moved) {
    const QByteArray folder = TempFiles::backupFolder(true);
    const OwnedFd dir(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return errno;
    const Record& r = held.parsed->record;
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
                         const Held& held) {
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
void setAside(PageBackup::Item::Kind kind, const QByteArray& page, const QByteArray& backup, Held& held,
              PageBackup::Outcome* out) {
    using Kind = PageBackup::Item::Kind;
    PageBackup::Item item = itemFor(kind, page, backup, held);
    QByteArray moved;
    const int code = kind == Kind::Elsewhere && held.parsed
                         ? moveUnkeyed(held, &moved)
                         : keepAside(page, held.parsed ? held.parsed->old : held.bytes, &moved);
    if (code == 0) {
        drop(held);
        item.backup = QFile::decodeName(moved);
    }
    out->items << item;
}

// The rule: the backup `held` (at `backup`) against `page`, the file it
// was made for when it is that file, else a file that took its name. No
// page: gone, named `gone`. Only a `vouched` backup's record tells of other
// names of its file.
void judge(const QByteArray& backup, Held& held, const PageAt& page, const QByteArray& gone, bool vouched,
           PageBackup::Outcome* out) {
    using Kind = PageBackup::Item::Kind;
    // Its file has another name this look did not meet: no page here takes it back.
    const Kind notHere = vouched && held.parsed->record.links > 1 ? Kind::Elsewhere : Kind::Gone;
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
    if (!held.stillThere() || !held.reread() || !held.parsed) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const Parsed& p = *held.parsed;
    struct stat st {};
    QByteArray now;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TempFiles::readAll(fd, &now)) {
        PageBackup::Item item = itemFor(Kind::Failed, page.path, backup, held);
        item.reason = reason(fd < 0 ? errno : EINVAL);
        out->items << item;
    } else if (!held.of(st) && notHere == Kind::Elsewhere) {
        setAside(notHere, gone, backup, held, out);
    } else if (now == p.old || now == p.fresh) {
        drop(held);  // the page is whole: the copy has nothing to give
    } else if (!held.of(st) || !restorable(now, p)) {
        PageBackup::Item item = itemFor(Kind::Changed, page.path, backup, held);
        item.seen = sha256(now);
        out->items << item;
    } else if (openError == 0 && (p.putBackFrom || markPutBack(held.fd, now, p.fresh)) && overwrite(fd, p.old)) {
        drop(held);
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
PageAt pageAmong(const Held& held, const QList<PageAt>& pages, const PageAt& byName) {
    for (const PageAt& page : pages) {
        struct stat st {};
        if (!page.empty() && ::fstatat(page.dir, page.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && held.of(st))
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
void oldForm(const Place& at, const QByteArray& name, const PageAt& page, PageBackup::Outcome* out) {
    Held held;
    if (!held.open(at.dir, name) || held.live)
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

// The page a backup not vouched for may act on: the one its own name
// gives, beside it (the record gives the whole of a name cut to fit).
QByteArray ownPage(const QByteArray& name, const Record& r) {
    constexpr qsizetype kNameMax = 255;
    const QByteArray part = TempFiles::targetPart(name);
    const QByteArray recorded = baseOf(r.path);
    const bool cut = recorded.size() > part.size() && recorded.startsWith(part) &&
                     name.size() - part.size() + recorded.size() > kNameMax;
    const QByteArray page = cut ? recorded : part;
    if (page.isEmpty() || page == "." || page == ".." || page.contains('/') || TempFiles::isTemporaryName(page))
        return {};
    return page;
}

// The files of an open folder by inode, read once when asked.
struct Inodes {
    const Place& folder;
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
    const std::optional<Locator> l = readLocator(locator);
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
struct Scope {
    Place folder;
    bool beside = true;  // the folder's listing saw backups
    bool one = false;    // only the file `base`
    QByteArray base;
    bool exists = false;  // that file is there, as `page`
    struct stat page {};
};

// Where a candidate backup lies: beside its file in the folder, beside
// another name of its file elsewhere (found by a locator), or in the
// program's own folder.
enum class Lies { Beside, Located, Own };

// The one pass over a scope's candidate backups: each is opened once,
// matched with its file, and judged.
PageBackup::Outcome settle(const Scope& scope) {
    using Item = PageBackup::Item;
    PageBackup::Outcome out;
    const Place& here = scope.folder;
    Inodes inodes{here, {}, 0};
    QSet<QPair<quint64, quint64>> seen;
    // An old-form backup names the page it was made through: this one, or
    // another name of its file in the folder.
    const auto madeThrough = [&](const QByteArray& part, const QByteArray& name) {
        if (part == scope.base || (name.size() == 255 && scope.base.startsWith(part)))
            return true;
        struct stat other {};
        return scope.exists && !part.isEmpty() &&
               ::fstatat(here.dir, part.constData(), &other, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(other.st_mode) &&
               other.st_dev == scope.page.st_dev && other.st_ino == scope.page.st_ino;
    };
    // `found`: a name of its file in the folder, when the backup's own
    // name tells it; `keyed`: a backup of the program's own folder made
    // for this folder.
    const auto consider = [&](const Place& at, const QByteArray& name, Lies lies, const QByteArray& found,
                              bool keyed) {
        Held held;
        if (!held.open(at.dir, name))
            return;
        if (seen.contains({quint64(held.st.st_dev), quint64(held.st.st_ino)}))
            return;
        seen.insert({quint64(held.st.st_dev), quint64(held.st.st_ino)});
        const QByteArray backup = at.path + '/' + name;
        if (!held.parsed) {
            if (!scope.one && lies == Lies::Beside && !held.live)
                setAside(Item::Kind::OldForm, at.path + '/' + TempFiles::targetPart(name), backup, held, &out);
            return;
        }
        const Record& r = held.parsed->record;
        const QByteArray recorded = baseOf(r.path);
        const bool ofPage = scope.one && scope.exists && held.of(scope.page);
        if (held.live) {
            // A writer at work on the page looked at: named, nothing judged.
            if (ofPage) {
                Item busy = itemFor(Item::Kind::Busy, here.path + '/' + scope.base, backup, held);
                busy.ours = madeHereNow(held.st);
                out.items << busy;
            }
            return;
        }
        if (PageBackup::LookHolds)
            PageBackup::LookHolds();
        if (lies != Lies::Own && !vouched(held, at.dir, name)) {
            // Only the page of its own name beside it, by that name alone.
            const QByteArray own = lies == Lies::Beside ? ownPage(name, r) : QByteArray();
            if (own.isEmpty() || (scope.one && own != scope.base))
                return;
            struct stat st {};
            if (::fstatat(here.dir, own.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                // Nothing of it is carried into the program's own folder: it stays and is named.
                Item gone = itemFor(Item::Kind::Gone, here.path + '/' + own, backup, held);
                gone.stays = true;
                out.items << gone;
                return;
            }
            judge(backup, held, pageAt(here, own), {}, false, &out);
            return;
        }
        if (scope.one && !ofPage && (lies == Lies::Located || recorded != scope.base))
            return;
        // Its recorded name where that is still the file, else a name of
        // the file here, else whatever file took the recorded name here.
        QList<PageAt> pages;
        PageAt byName;
        if (lies == Lies::Located) {
            pages << pageAt(at, recorded);
        } else if (lies == Lies::Beside || keyed) {
            byName = pageAt(here, recorded);
            pages << byName;
        }
        pages << pageAt(here, ofPage ? scope.base : found);
        PageAt page = pageAmong(held, pages, {});
        if (page.empty())
            page = pageAmong(held, {pageAt(here, inodes.find(r.device, r.inode))}, byName);
        if (page.empty() && byName.empty())
            return;  // named where its backup lies
        judge(backup, held, page, r.path, true, &out);
    };
    if (scope.beside) {
        for (const DirEntry& entry : backupNames(here.dir, false)) {
            const QByteArray part = TempFiles::targetPart(entry.name);
            if (entry.kind == TempFiles::kOldBackup && (!scope.one || madeThrough(part, entry.name)))
                oldForm(here, entry.name, pageAt(here, scope.one ? scope.base : part), &out);
            else if (entry.kind == TempFiles::kBackup)
                consider(here, entry.name, Lies::Beside, {}, false);
        }
    }
    const OwnedFd ownFd(::open(TempFiles::backupFolder(false).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat ownSt {};
    struct stat hereSt {};
    if (!ownFd.valid() || ::fstat(ownFd.get(), &ownSt) != 0 || ::fstat(here.dir, &hereSt) != 0 ||
        (ownSt.st_dev == hereSt.st_dev && ownSt.st_ino == hereSt.st_ino))
        return out;
    const Place own{ownFd.get(), TempFiles::backupFolder(false)};
    const QByteArray key = folderKey(here.dir, here.path);
    for (const DirEntry& entry : backupNames(own.dir, true)) {
        const QByteArray part = TempFiles::targetPart(entry.name);
        if (entry.kind == TempFiles::kOldBackup) {
            const QByteArray rest = part.mid(key.size() + 1);
            if (part.startsWith(key + '-') && (!scope.one || madeThrough(rest, entry.name)))
                oldForm(own, entry.name, pageAt(here, scope.one ? scope.base : rest), &out);
            continue;
        }
        quint64 device = 0;
        quint64 inode = 0;
        if (!deviceInode(part, &device, &inode))
            continue;
        const QByteArray found =
            !scope.one ? inodes.find(device, inode)
            : scope.exists && device == quint64(scope.page.st_dev) && inode == quint64(scope.page.st_ino) ? scope.base
                                                                                                       : QByteArray();
        if (entry.kind == TempFiles::kLocator) {
            if (found.isEmpty())
                continue;
            const QByteArray backup = locatedBackup(own.path + '/' + entry.name);
            const OwnedFd there(backup.isEmpty() ? -1
                                                 : ::open(folderOf(backup).constData(),
                                                          O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (there.valid())
                consider({there.get(), folderOf(backup)}, baseOf(backup), Lies::Located, found, false);
        } else {
            const bool keyed = part.split('-').value(2) == key;
            if (!found.isEmpty() || keyed)
                consider(own, entry.name, Lies::Own, found, keyed);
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

bool restore(int page, Made& made, const QByteArray& now, const QByteArray& old, const QByteArray& fresh) {
    if (!isTorn(now, old, fresh)) {
        errno = ESTALE;
        return false;
    }
    if (made.fd < 0 || !markPutBack(made.fd, now, fresh))
        return false;
    return overwrite(page, old);
}

Item keepChanged(Made& made, const QByteArray& path, const QByteArray& now) {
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

QString Item::notice() const {
    switch (kind) {
    case Kind::PutBack:
        return QStringLiteral("%1 was put back as it was before a save that did not finish.").arg(page);
    case Kind::Changed:
        return QStringLiteral("%1 was changed after a save that did not finish; its text from before that save is "
                              "kept in %2.")
            .arg(page, backup);
    case Kind::Gone:
        return QStringLiteral("%1 is gone since a save that did not finish; its text from before that save is kept "
                              "in %2.")
            .arg(page, backup);
    case Kind::OldForm:
        return QStringLiteral("%1: a copy from before a save that did not finish, left by an earlier version of "
                              "Quillpath, is kept in %2; it was not put back.")
            .arg(page, backup);
    case Kind::Failed:
        return QStringLiteral("%1 was left damaged by a save that did not finish and could not be put back (%2); "
                              "its old content is kept in %3.")
            .arg(page, reason, backup);
    case Kind::Busy:
        return ours ? QStringLiteral("%1 is being written by a run of Quillpath under way.").arg(page)
                    : QStringLiteral("%1 is being written by another program.").arg(page);
    case Kind::Elsewhere:
        return QStringLiteral("The file a save of %1 was writing has other names, none of them here; under them it "
                              "may still hold what that save left, which Quillpath puts back when it meets the file "
                              "there. Its text from before that save is kept in %2.")
            .arg(page, backup);
    }
    return {};
}

QString headline(Item::Kind kind) {
    switch (kind) {
    case Item::Kind::PutBack:
        return QStringLiteral("Some pages were put back as they were before a save that did not finish.");
    case Item::Kind::Changed:
        return QStringLiteral("Some pages were changed after a save that did not finish; their text from before "
                              "that save is kept.");
    case Item::Kind::Gone:
        return QStringLiteral("Some pages are gone since a save that did not finish; their text from before that "
                              "save is kept.");
    case Item::Kind::OldForm:
        return QStringLiteral("Copies from before a save that did not finish, left by an earlier version of "
                              "Quillpath, were set aside; they were not put back.");
    case Item::Kind::Failed:
        return QStringLiteral("Some pages left damaged by a save that did not finish could not be put back.");
    case Item::Kind::Busy:
        return QStringLiteral("Some pages are being written.");
    case Item::Kind::Elsewhere:
        return QStringLiteral("Some files that a save which did not finish was writing have other names, none of "
                              "them here; their text from before that save is kept.");
    }
    return {};
}

namespace {
// The kinds the user is told of, in the order told.
constexpr Item::Kind kTold[] = {Item::Kind::PutBack,   Item::Kind::Changed, Item::Kind::Gone,
                                Item::Kind::Elsewhere, Item::Kind::OldForm, Item::Kind::Failed};
}  // namespace

QStringList Outcome::headlines() const {
    QStringList out;
    for (const Item::Kind kind : kTold)
        if (std::any_of(items.begin(), items.end(), [kind](const Item& item) { return item.kind == kind; }))
            out << headline(kind);
    return out;
}

QList<Report> Outcome::reports() const {
    QList<Report> out;
    for (const Item::Kind kind : kTold) {
        QStringList lines;
        for (const Item& item : items)
            if (item.kind == kind)
                lines << item.notice();
        if (lines.size() == 1)
            out << Report{lines[0], {}};
        else if (!lines.isEmpty())
            out << Report{headline(kind), lines};
    }
    return out;
}

QStringList Outcome::notices() const {
    QStringList lines;
    for (const Item& item : items)
        if (item.kind != Item::Kind::Busy)
            lines << item.notice();
    return lines;
}

bool Outcome::busy() const {
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return i.kind == Item::Kind::Busy; });
}

namespace {

QMutex& restoredLock() {
    static QMutex lock;
    return lock;
}

Outcome& restoredNotes() {
    static Outcome notes;
    return notes;
}

// A backup met again by another look of the same walk is told of once.
void noteRestored(const Outcome& settled) {
    QMutexLocker hold(&restoredLock());
    QList<Item>& kept = restoredNotes().items;
    for (const Item& item : settled.items) {
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const Item& k) {
            return k.kind == item.kind && k.backupDevice == item.backupDevice && k.backupInode == item.backupInode;
        });
        if (!known)
            kept << item;
    }
}

}  // namespace

void keepRestored(const Outcome& settled) {
    noteRestored(settled);
}

Outcome takeSettled() {
    QMutexLocker hold(&restoredLock());
    return std::exchange(restoredNotes(), {});
}

QStringList takeRestored() {
    return takeSettled().notices();
}

Outcome settleFolder(int dir, const QByteArray& folder, bool beside) {
    Scope scope;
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
    Scope scope;
    scope.folder = {dir, folder};
    scope.one = true;
    scope.base = name;
    scope.exists = ::fstatat(dir, name.constData(), &scope.page, AT_SYMLINK_NOFOLLOW) == 0 &&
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
bool reopen(const PageBackup::Item& item, Held& held, QString* error) {
    if (!held.open(QFile::encodeName(item.backup)) || held.st.st_dev != item.backupDevice ||
        held.st.st_ino != item.backupInode || !held.parsed) {
        *error = QStringLiteral("Its earlier text is no longer kept in %1.").arg(item.backup);
        return false;
    }
    if (held.live) {
        PageBackup::Item busy = item;
        busy.kind = PageBackup::Item::Kind::Busy;
        busy.ours = madeHereNow(held.st);
        *error = busy.notice();
        return false;
    }
    return true;
}

// Keeping the current text is final: the earlier text is set aside, in
// `kept`, and the backup goes.
bool keepCurrent(const PageBackup::Item& item, QString* kept, QString* error) {
    Held held;
    if (!reopen(item, held, error))
        return false;
    QByteArray moved;
    if (const int code = keepAside(QFile::encodeName(item.page), held.parsed->old, &moved); code != 0) {
        *error = reason(code);
        return false;
    }
    drop(held);
    *kept = QFile::decodeName(moved);
    return true;
}

}  // namespace

namespace PageBackup {

QByteArray keptFolder(bool create) {
    const QByteArray folder = TempFiles::backupFolder(create) + "/Earlier Texts";
    if (create)
        QDir().mkpath(QFile::decodeName(folder));
    return folder;
}

bool putBack(const Item& item, QString* error) {
    const QByteArray backup = QFile::encodeName(item.backup);
    const QByteArray page = QFile::encodeName(item.page);
    Held held;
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
    } else if (!overwrite(fd, held.parsed->old)) {
        *error = reason(errno);
    } else {
        drop(held);
        done = true;
    }
    if (fd >= 0)
        ::close(fd);
    return done;
}

// The answer of the question about a page changed since that puts the
// earlier text back (its alternate button); any other keeps the current text.
constexpr int kPutBackEarlierText = 3;

void present(const Outcome& outcome) {
    static QSet<QByteArray> asked;
    const auto once = [](const Item& item) {
        const QByteArray key = QFile::encodeName(item.backup) + '\n' + QByteArray::number(int(item.kind)) + '\n' +
                               item.seen;
        if (asked.contains(key))
            return false;
        asked.insert(key);
        return true;
    };
    Outcome told;
    QList<Item> questions;
    for (const Item& item : outcome.items) {
        // What was put back or set aside is not met again; what stays is told once a session.
        const bool stays = item.kind == Item::Kind::Changed || item.kind == Item::Kind::Failed || item.stays;
        if (item.kind == Item::Kind::Busy || (stays && !once(item)))
            continue;
        if (item.kind == Item::Kind::Changed)
            questions << item;
        else
            told.items << item;
    }
    for (const Report& report : told.reports()) {
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = report.headline;
        alert.explanation = report.lines.join(QLatin1Char('\n'));
        Prompts::current().alert(alert);
    }
    QStringList setAside;
    for (const Item& item : questions) {
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = QStringLiteral("%1 was changed after a save that did not finish.").arg(item.page);
        alert.explanation = QStringLiteral("Its text from before that save is kept in\n%1\n\nKeep the current text "
                                           "(the earlier text is then set aside in %2), or put the earlier text back "
                                           "over it?")
                                .arg(item.backup, QFile::decodeName(keptFolder(false)));
        alert.action = QStringLiteral("Keep Current");
        alert.alternate = QStringLiteral("Put Back Earlier Text");
        QString error;
        if (Prompts::current().alert(alert) != kPutBackEarlierText) {
            QString kept;
            if (keepCurrent(item, &kept, &error)) {
                setAside << QStringLiteral("The earlier text of %1 is kept in %2.").arg(item.page, kept);
            } else {
                Prompts::Alert failed;
                failed.icon = Prompts::Alert::Icon::Caution;
                failed.message = QStringLiteral("The earlier text of %1 could not be set aside.").arg(item.page);
                failed.explanation = error;
                Prompts::current().alert(failed);
            }
            continue;
        }
        if (!putBack(item, &error)) {
            Prompts::Alert failed;
            failed.icon = Prompts::Alert::Icon::Caution;
            failed.message = QStringLiteral("The earlier text of %1 could not be put back.").arg(item.page);
            failed.explanation = error;
            Prompts::current().alert(failed);
        }
    }
    if (!setAside.isEmpty()) {
        Prompts::Alert alert;
        alert.message = setAside.size() == 1 ? setAside[0]
                                             : QStringLiteral("The earlier texts of the pages kept as they are were "
                                                              "set aside.");
        if (setAside.size() > 1)
            alert.explanation = setAside.join(QLatin1Char('\n'));
        Prompts::current().alert(alert);
    }
}

int make(int dir, const QByteArray& folder, const QByteArray& base, const QByteArray& path, const struct stat& page,
         const QByteArray& old, const QByteArray& fresh, Made* made) {
    Record r;
    r.device = quint64(page.st_dev);
    r.inode = quint64(page.st_ino);
    r.path = path;
    r.oldSize = old.size();
    r.newSize = fresh.size();
    r.newHash = sha256(fresh);
    r.links = quint64(std::max<nlink_t>(page.st_nlink, 1));
    const QByteArray record = recordBytes(r);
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
    noteMade(made->fd, true);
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
        const QByteArray locator = locatorName(made->name, r);
        const OwnedFd own(::open(TempFiles::backupFolder(true).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat file {};
        QByteArray placed;
        if (!locator.isEmpty() && own.valid() && ::fstat(made->fd, &file) == 0 &&
            placeNew(
                own.get(), locatorBytes(made->name, file, r),
                [&](int n) { return n == 0 ? baseOf(locator) : QByteArray(); }, false, &placed) == 0)
            made->locator = locator;
    }
    return 0;
}

void remove(Made& made) {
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

void release(Made& made) {
    noteMade(made.fd, false);
    made.name.clear();
    made.base.clear();
    made.dir.reset();
    made.locator.clear();
    if (made.fd >= 0)
        ::close(std::exchange(made.fd, -1));
}

}  // namespace PageBackup
