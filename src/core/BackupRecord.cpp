/*
 * Turns backups and locators into bytes and reads them back, giving nothing for input that does
 * not add up. A backup is read from its end: a last line of fixed size gives the record's length,
 * and the record's own lengths then split what lies before it into old and new bytes. Writer and
 * reader share the constants and field words here, so a change on one side needs the same change
 * on the other.
 */
#include "core/BackupRecord.h"

#include "core/OwnedFd.h"
#include "core/TempFiles.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace BackupRecord {

namespace {

const QByteArray kMagic = "~qp backup 1";
const QByteArray kFooterMark = "~qp record ";
constexpr qsizetype kDigits = 10;
// Fixed at 11 + 10 + 1 = 22 bytes, so the footer is cut off the end without a search.
const qsizetype kFooter = kFooterMark.size() + kDigits + 1;

// A put-back is recorded by one line after the record, synced before the
// page is touched: the offset it started from and a check of the line.
const QByteArray kPutBackMark = "~qp putback ";
constexpr qsizetype kOffsetDigits = 20;
constexpr qsizetype kMarkCheck = 16;
const qsizetype kMarkSize = kPutBackMark.size() + kOffsetDigits + 1 + kMarkCheck + 1;

std::optional<Contents> parseRecord(const QByteArray& bytes) {
    if (bytes.size() < kFooter || !bytes.endsWith('\n'))
        return std::nullopt;
    const QByteArray footer = bytes.right(kFooter);
    if (!footer.startsWith(kFooterMark))
        return std::nullopt;
    bool ok = false;
    const qsizetype length = footer.mid(kFooterMark.size(), kDigits).toLongLong(&ok);
    if (!ok || length <= 0 || length > bytes.size() - kFooter)
        return std::nullopt;
    // With 100 old bytes, 120 new ones and a record text of 300, the file has 542 bytes: the text
    // starts at 542 - 22 - 300 = 220, and 220 - 100 must give the recorded 120.
    const qsizetype start = bytes.size() - kFooter - length;
    const QByteArray text = bytes.mid(start, length);
    const qsizetype check = text.lastIndexOf("check ");
    if (!text.startsWith(kMagic + '\n') || check < 0 || text.mid(check) != "check " + sha256(text.left(check)) + '\n')
        return std::nullopt;
    Contents p;
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray& line : text.left(check).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            fields.insert(line.left(space), line.mid(space + 1));
    }
    bool all = true;
    // A missing field reads as empty, fails to convert and clears `all`, so one test further down
    // covers the four numbers.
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

}  // namespace

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray folderOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/'));
}

QByteArray baseOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The check hashes the lines before it, and the footer's length counts the check line too. The
// path goes in as base64, since a line break in it would end its line early.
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

QByteArray markBytes(qint64 from) {
    const QByteArray text = kPutBackMark + QByteArray::number(from).rightJustified(kOffsetDigits, '0');
    return text + ' ' + sha256(text).left(kMarkCheck) + '\n';
}

// With new bytes ABCDEF and old bytes abcd, an offset of 2 gives ABcd and one of 5 gives ABCDE, as
// no old byte lies past it.
QByteArray putBackStart(const Contents& c, qint64 from) {
    return c.fresh.left(from) + (from < c.old.size() ? c.old.mid(from) : QByteArray());
}

std::optional<Contents> parse(const QByteArray& bytes) {
    if (bytes.size() > kMarkSize && bytes.endsWith('\n')) {
        const QByteArray mark = bytes.right(kMarkSize);
        bool ok = false;
        const qint64 from = mark.mid(kPutBackMark.size(), kOffsetDigits).toLongLong(&ok);
        // Building the line again from its number and comparing the whole tests the padding, the
        // space and the check at once.
        if (mark.startsWith(kPutBackMark) && ok && from >= 0 && markBytes(from) == mark) {
            std::optional<Contents> p = parseRecord(bytes.chopped(kMarkSize));
            if (p && from <= p->fresh.size())
                p->putBackFrom = from;
            return p;
        }
    }
    if (std::optional<Contents> p = parseRecord(bytes))
        return p;
    // A mark cut short (a crash while it was written): the put-back never began.
    for (qsizetype cut = 1; cut < kMarkSize && cut < bytes.size(); ++cut) {
        // A record followed by ~qp p matches at cut 5. Up to 12 bytes the tail must equal the
        // start of the mark; a longer tail must begin with the whole mark.
        const QByteArray tail = bytes.right(cut);
        if (tail.startsWith(kPutBackMark.left(cut)) && bytes[bytes.size() - cut - 1] == '\n')
            return parseRecord(bytes.chopped(cut));
    }
    return std::nullopt;
}

// 12-34-page gives 12 and 34; what follows the second dash is ignored. The outputs count only when
// this returns true, since a failed conversion may have written one.
bool parseDeviceInode(const QByteArray& part, quint64* device, quint64* inode) {
    const QList<QByteArray> fields = part.split('-');
    bool a = false;
    bool b = false;
    if (fields.size() >= 2) {
        *device = fields[0].toULongLong(&a);
        *inode = fields[1].toULongLong(&b);
    }
    return a && b;
}

QByteArray locatorName(const QByteArray& backup, const Record& r) {
    const QByteArray name = baseOf(backup);
    // The search starts at 5 to pass the ~ near the front. For .~qpXab12~page the part kept is
    // ab12, and with device 8 and inode 77 in the record the locator's name ends in ab12~8-77.
    const qsizetype end = name.indexOf('~', 5);
    if (!name.startsWith(".~qp") || end < 0)
        return {};
    return TempFiles::backupFolder(false) + "/.~qp" + TempFiles::kLocator + name.mid(5, end - 5) + '~' +
           QByteArray::number(r.device) + '-' + QByteArray::number(r.inode);
}

QByteArray locatorBytes(const QByteArray& backup, const struct stat& file, const Record& r) {
    return backup + '\n' + QByteArray::number(quint64(file.st_dev)) + ' ' + QByteArray::number(quint64(file.st_ino)) +
           ' ' + sha256(recordBytes(r)) + '\n';
}

std::optional<Locator> readLocator(const QByteArray& path) {
    // O_NONBLOCK keeps the open from waiting on a named pipe, and O_NOFOLLOW refuses a link as the
    // last part; fstat then judges the file that was opened. An empty path, as locatorName may
    // return, ends as no locator.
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

}  // namespace BackupRecord
