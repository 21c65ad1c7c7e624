/*
 * Decides whether a backup's record is believed, and which page is left to a backup whose record
 * is not. The record itself leads to the one locator name that could vouch for it, and that
 * locator must then agree with the opened backup.
 */
#include "core/BackupTrust.h"

#include "core/TempFiles.h"

#include <optional>
#include <sys/stat.h>

namespace BackupTrust {

using BackupRecord::baseOf;
using BackupRecord::folderOf;

bool recordBelieved(Site site, const BackupLock::OpenBackup& backup, int dir, const QByteArray& name) {
    return site == Site::OwnFolder || vouchedFor(backup, dir, name);
}

bool vouchedFor(const BackupLock::OpenBackup& backup, int dir, const QByteArray& name) {
    const std::optional<BackupRecord::Locator> l =
        BackupRecord::readLocator(BackupRecord::locatorName(name, backup.contents->record));
    return l && locates(*l, backup, dir, name);
}

bool locates(const BackupRecord::Locator& l, const BackupLock::OpenBackup& backup, int dir, const QByteArray& name) {
    if (baseOf(l.backup) != name)
        return false;
    // The folder is not compared here, so a backup whose folder was renamed still matches.
    if (!l.named)
        return l.device == quint64(backup.st.st_dev) && l.inode == quint64(backup.st.st_ino) &&
               l.record == BackupRecord::sha256(BackupRecord::recordBytes(backup.contents->record));
    struct stat there {};
    struct stat here {};
    return ::stat(folderOf(l.backup).constData(), &there) == 0 && ::fstat(dir, &here) == 0 &&
           there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

QByteArray pageOfOwnName(const QByteArray& name, const BackupRecord::Record& r) {
    constexpr qsizetype kNameMax = 255;
    const QByteArray part = TempFiles::targetPart(name);
    const QByteArray recorded = baseOf(r.path);
    // A name of 255 bytes with a part of 235 has 20 around it; a recorded name of 250 would need
    // 270, so the part is taken as cut and the recorded name is used. A recorded 40 beside a part
    // of 30 would fit, so the part stands.
    const bool cut = recorded.size() > part.size() && recorded.startsWith(part) &&
                     name.size() - part.size() + recorded.size() > kNameMax;
    const QByteArray page = cut ? recorded : part;
    if (page.isEmpty() || page == "." || page == ".." || page.contains('/') || TempFiles::isTemporaryName(page))
        return {};
    return page;
}

}  // namespace BackupTrust
