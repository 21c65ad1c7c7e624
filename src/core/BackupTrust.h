#pragma once

#include "core/BackupLock.h"

#include <QByteArray>

// Which backup may act on which file.
//
// A backup's record (device, inode, full name, links) is believed only
// where the program's own folder vouches for it, since no received folder
// can write there:
//   - the backup lies in the program's own folder, or
//   - a locator there was made for that very backup file and record
//     (vouchedFor).
// Any other backup met in a page folder may act at most on the page of its
// own name beside it (pageOfOwnName): the device, inode, name and links its
// record claims are never searched, keyed or written, and nothing of it is
// carried into the program's own folder.
namespace BackupTrust {

// Where a backup was met: beside a page in the folder looked at, beside
// another name of its file elsewhere (reached by a locator), or in the
// program's own folder.
enum class Site { BesidePage, ByLocator, OwnFolder };

// The rule: whether the record of `backup` (met at `site`, as the entry
// `name` of the open folder `dir`; it has a record) is believed.
bool recordBelieved(Site site, const BackupLock::OpenBackup& backup, int dir, const QByteArray& name);

// Whether a locator in the program's own folder was made for the backup
// `backup`, the entry `name` of the open folder `dir`: that very file with
// that record, or (a locator of earlier versions, the name alone) that name
// in that folder. `backup` has a record.
bool vouchedFor(const BackupLock::OpenBackup& backup, int dir, const QByteArray& name);

// Whether the locator `l` was made for `backup`, as above.
bool locates(const BackupRecord::Locator& l, const BackupLock::OpenBackup& backup, int dir, const QByteArray& name);

// The one page a backup not vouched for may act on: the one its own name
// `name` gives, beside it (its record gives the whole of a name cut to
// fit). Empty when the name gives none.
QByteArray pageOfOwnName(const QByteArray& name, const BackupRecord::Record& r);

}  // namespace BackupTrust
