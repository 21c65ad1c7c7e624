#include "core/PageBackup.h"

#include "core/Prompts.h"
#include "core/TempFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = "~qp backup 1";
const QByteArray kFooterMark = "~qp record ";
constexpr qsizetype kDigits = 10;
const qsizetype kFooter = kFooterMark.size() + kDigits + 1;

QString reason(int code) {
    return QString::fromLocal8Bit(std::strerror(code != 0 ? code : EIO));
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

void syncFolder(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
};

QByteArray recordBytes(const Record& r) {
    QByteArray text = kMagic + '\n';
    text += "device " + QByteArray::number(r.device) + '\n';
    text += "inode " + QByteArray::number(r.inode) + '\n';
    text += "old " + QByteArray::number(r.oldSize) + '\n';
    text += "new " + QByteArray::number(r.newSize) + '\n';
    text += "sha256 " + r.newHash + '\n';
    text += "name " + r.path.toBase64() + '\n';
    text += "check " + sha256(text) + '\n';
    return text + kFooterMark + QByteArray::number(text.size()).rightJustified(kDigits, '0') + '\n';
}

struct Parsed {
    Record record;
    QByteArray old;
    QByteArray fresh;
};

// The record of a backup's bytes; none for a backup without a whole one.
std::optional<Parsed> parse(const QByteArray& bytes) {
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
    if (!all || p.record.path.isEmpty() || p.record.oldSize + p.record.newSize != start)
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

// A backup opened and, unless its writer lives, locked.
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
        fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        live = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        struct stat named {};
        // Still under its name once locked: another reader may have dealt with it.
        if (!live && (::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                      named.st_ino != st.st_ino || named.st_dev != st.st_dev))
            return false;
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

// Removes the backup, the removal on disk, then its locator.
void drop(const QByteArray& backup, const Held& held) {
    held.remove();
    if (held.parsed) {
        const QByteArray locator = locatorName(backup, held.parsed->record);
        QFile file(QFile::decodeName(locator));
        if (!locator.isEmpty() && file.open(QIODevice::ReadOnly) && file.read(4096) == backup)
            ::unlink(locator.constData());
    }
}

bool overwrite(int fd, const QByteArray& bytes) {
    return TempFiles::writeAll(fd, bytes.constData(), bytes.size(), 0) && ::ftruncate(fd, bytes.size()) == 0 &&
           ::fdatasync(fd) == 0;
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

// The rule: the backup `held` (at `backup`) against `page`, the file it
// was made for when it is that file, else a file that took its name. No
// page: gone.
void judge(const QByteArray& backup, Held& held, const PageAt& page, PageBackup::Outcome* out) {
    using Kind = PageBackup::Item::Kind;
    const Parsed& p = *held.parsed;
    if (page.empty()) {
        out->items << itemFor(Kind::Gone, p.record.path, backup, held);
        return;
    }
    int fd = ::openat(page.dir, page.name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int openError = fd < 0 ? errno : 0;
    if (fd < 0)
        fd = ::openat(page.dir, page.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    QByteArray now;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TempFiles::readAll(fd, &now)) {
        PageBackup::Item item = itemFor(Kind::Failed, page.path, backup, held);
        item.reason = reason(fd < 0 ? errno : EINVAL);
        out->items << item;
    } else if (now == p.old || now == p.fresh) {
        drop(backup, held);  // the page is whole: the copy has nothing to give
    } else if (!held.of(st) || !PageBackup::isTorn(now, p.old, p.fresh)) {
        PageBackup::Item item = itemFor(Kind::Changed, page.path, backup, held);
        item.seen = sha256(now);
        out->items << item;
    } else if (openError == 0 && overwrite(fd, p.old)) {
        drop(backup, held);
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
    out->items << itemFor(PageBackup::Item::Kind::OldForm, page.path, at.path + '/' + name, held);
}

struct DirEntry {
    QByteArray name;
    char kind;
};

// The temporary names of the backup kinds in the open folder `dir`.
QList<DirEntry> backupNames(int dir) {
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
        if (kind == TempFiles::kBackup || kind == TempFiles::kOldBackup || kind == TempFiles::kLocator)
            names << DirEntry{name, kind};
    }
    ::closedir(d);
    return names;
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
                    if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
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
    QFile file(QFile::decodeName(locator));
    struct stat st {};
    if (::lstat(locator.constData(), &st) != 0 || !S_ISREG(st.st_mode) || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray backup = file.read(8192);
    if (backup.isEmpty() || TempFiles::kindOf(baseOf(backup)) != TempFiles::kBackup)
        return {};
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
    const auto cutBase = [&](const QByteArray& part, const QByteArray& name) {
        return part == scope.base || (name.size() == 255 && scope.base.startsWith(part));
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
                out.items << itemFor(Item::Kind::OldForm, at.path + '/' + TempFiles::targetPart(name), backup, held);
            return;
        }
        const Record& r = held.parsed->record;
        const QByteArray recorded = baseOf(r.path);
        const bool ofPage = scope.one && scope.exists && held.of(scope.page);
        if (scope.one && !ofPage && (lies == Lies::Located || recorded != scope.base))
            return;
        if (held.live) {
            if (ofPage)
                out.items << itemFor(Item::Kind::Busy, here.path + '/' + scope.base, backup, held);
            return;
        }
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
        judge(backup, held, page, &out);
    };
    if (scope.beside) {
        for (const DirEntry& entry : backupNames(here.dir)) {
            const QByteArray part = TempFiles::targetPart(entry.name);
            if (entry.kind == TempFiles::kOldBackup && (!scope.one || cutBase(part, entry.name)))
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
    for (const DirEntry& entry : backupNames(own.dir)) {
        const QByteArray part = TempFiles::targetPart(entry.name);
        if (entry.kind == TempFiles::kOldBackup) {
            const QByteArray rest = part.mid(key.size() + 1);
            if (part.startsWith(key + '-') && (!scope.one || cutBase(rest, entry.name)))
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
    if (now.isEmpty())
        return false;
    qsizetype same = 0;
    const qsizetype most = std::min(now.size(), fresh.size());
    while (same < most && now[same] == fresh[same])
        ++same;
    if (same == now.size())
        return true;
    if (now.size() > old.size())
        return false;
    return std::memcmp(now.constData() + same, old.constData() + same, size_t(now.size() - same)) == 0;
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
        return QStringLiteral("%1 is being written by another program.").arg(page);
    }
    return {};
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
        TempFiles::keepRestored(outcome.notices());
}

bool putBack(const Item& item, QString* error) {
    const QByteArray backup = QFile::encodeName(item.backup);
    const QByteArray page = QFile::encodeName(item.page);
    Held held;
    if (!held.open(backup) || held.st.st_dev != item.backupDevice || held.st.st_ino != item.backupInode ||
        !held.parsed) {
        *error = QStringLiteral("Its earlier text is no longer kept in %1.").arg(item.backup);
        return false;
    }
    if (held.live) {
        *error = QStringLiteral("%1 is being written by another program.").arg(item.page);
        return false;
    }
    const int fd = ::open(page.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    QByteArray now;
    bool done = false;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TempFiles::readAll(fd, &now)) {
        *error = reason(fd < 0 ? errno : EINVAL);
    } else if (sha256(now) != item.seen) {
        *error = QStringLiteral("%1 was changed again; nothing was put back.").arg(item.page);
    } else if (!overwrite(fd, held.parsed->old)) {
        *error = reason(errno);
    } else {
        drop(backup, held);
        done = true;
    }
    if (fd >= 0)
        ::close(fd);
    return done;
}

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
    QStringList lines;
    QList<Item> questions;
    for (const Item& item : outcome.items) {
        if (item.kind == Item::Kind::Busy || (item.kind != Item::Kind::PutBack && !once(item)))
            continue;
        if (item.kind == Item::Kind::Changed)
            questions << item;
        else
            lines << item.notice();
    }
    if (!lines.isEmpty()) {
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = lines.join(QLatin1Char('\n'));
        Prompts::current().alert(alert);
    }
    for (const Item& item : questions) {
        Prompts::Alert alert;
        alert.icon = Prompts::Alert::Icon::Caution;
        alert.message = QStringLiteral("%1 was changed after a save that did not finish.").arg(item.page);
        alert.explanation = QStringLiteral("Its text from before that save is kept in\n%1\n\nKeep the current text, or "
                                           "put the earlier text back over it?")
                                .arg(item.backup);
        alert.action = QStringLiteral("Keep Current");
        alert.alternate = QStringLiteral("Put Back Earlier Text");
        if (Prompts::current().alert(alert) != 3)
            continue;
        QString error;
        if (!putBack(item, &error)) {
            Prompts::Alert failed;
            failed.icon = Prompts::Alert::Icon::Caution;
            failed.message = QStringLiteral("The earlier text of %1 could not be put back.").arg(item.page);
            failed.explanation = error;
            Prompts::current().alert(failed);
        }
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
    const int sync = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sync < 0)
        return errno;
    const int e = ::fsync(sync) == 0 || errno == EINVAL ? 0 : errno;
    ::close(sync);
    if (e != 0)
        return e;
    if (beside) {
        // So that the page is found from its other names too.
        const QByteArray locator = locatorName(made->name, r);
        TempFiles::backupFolder(true);
        const int fd = locator.isEmpty()
                           ? -1
                           : ::open(locator.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (TempFiles::writeAll(fd, made->name.constData(), made->name.size()))
                made->locator = locator;
            else
                ::unlink(locator.constData());
            ::close(fd);
        }
    }
    return 0;
}

void remove(Made& made) {
    if (!made.base.isEmpty() && made.dir.valid()) {
        ::unlinkat(made.dir.get(), made.base.constData(), 0);
        // Its removal is on disk too: a copy that came back after a crash
        // would be judged against the new bytes.
        const int sync = ::openat(made.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sync >= 0) {
            ::fsync(sync);
            ::close(sync);
        }
    }
    if (!made.locator.isEmpty())
        ::unlink(made.locator.constData());
    release(made);
}

void release(Made& made) {
    made.name.clear();
    made.base.clear();
    made.dir.reset();
    made.locator.clear();
    if (made.fd >= 0)
        ::close(std::exchange(made.fd, -1));
}

}  // namespace PageBackup
