#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <sys/stat.h>

// How a backup and its locator are laid out on disk, and how they are read
// back. Nothing here is believed yet: whom a record may act on is decided
// by BackupTrust.
//
// A backup is the page's old bytes, the new bytes, then the record (device,
// inode, full name, both lengths, links, a hash of the new bytes, and a
// check of all of it); a put-back adds one checked line after the record,
// synced before the page is touched. A locator, kept in the program's own
// folder, holds a backup's full name, then that backup file's device and
// inode and a hash of its record.
namespace BackupRecord {

QByteArray sha256(const QByteArray& bytes);

// The folder and the last name of a full name.
QByteArray folderOf(const QByteArray& path);
QByteArray baseOf(const QByteArray& path);

// What the writer records about the page it is to write.
struct Record {
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray path;  // the page's full name
    qint64 oldSize = 0;
    qint64 newSize = 0;
    QByteArray newHash;
    quint64 links = 1;  // the page's names when it was written
};

// The record with its footer, as it follows the two texts.
QByteArray recordBytes(const Record& r);

// A whole backup read back.
struct Contents {
    Record record;
    QByteArray old;
    QByteArray fresh;
    // Set once a put-back began: the page it started from is the new bytes
    // up to this offset, then the old ones past it.
    std::optional<qint64> putBackFrom;
};

// The contents of a backup's bytes, with its put-back mark if any; none for
// a backup without a whole, self-consistent record.
std::optional<Contents> parse(const QByteArray& bytes);

// The line that records a put-back beginning at offset `from`.
QByteArray markBytes(qint64 from);

// The bytes a put-back that began at `from` started from.
QByteArray putBackStart(const Contents& c, qint64 from);

// "<device>-<inode>" at the start of a target part in the program's own folder.
bool parseDeviceInode(const QByteArray& part, quint64* device, quint64* inode);

// A locator read back.
struct Locator {
    QByteArray backup;   // the backup's full name
    bool named = false;  // earlier versions wrote the name alone
    quint64 device = 0;  // the backup file's
    quint64 inode = 0;
    QByteArray record;   // a hash of its record
};

// Where the locator of the backup `backup` made for the record `r` lies in
// the program's own folder; empty for a name of no backup form.
QByteArray locatorName(const QByteArray& backup, const Record& r);

// The locator's bytes for the backup `backup`, the file `file`, written for `r`.
QByteArray locatorBytes(const QByteArray& backup, const struct stat& file, const Record& r);

// The locator at `path` in the program's own folder, if it is one.
std::optional<Locator> readLocator(const QByteArray& path);

}  // namespace BackupRecord
