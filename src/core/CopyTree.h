#pragma once

#include "core/QPError.h"

#include <QString>
#include <QStringList>
#include <vector>

// Copies a file or a folder tree into a destination folder:
// - a file replaces a file of the same name (a link in its place is replaced,
//   never written through);
// - a folder merges into an existing folder of the same name (nothing there
//   is deleted);
// - a link to a file inside the link folder (see CopyOptions) is copied as
//   its target's content under the link's own name; a link to anything
//   else (a folder, an item outside, nothing) is skipped and reported;
// - a copy into the item itself (or onto itself) is refused;
// - every item that could not be copied is reported, and the walk goes on.
// Folders are walked with listFolderSorted. File contents are copied by the
// kernel (copy_file_range, else sendfile, else checked read/write) with no
// per-file fsync, so a tree of thousands of pages copies in about the time
// `cp -r` takes; a new file gets the source's permission bits (plus owner
// read/write) under the umask.

struct CopyOptions {
    // Leave out entries (at every depth, files and folders alike) whose name
    // begins with "." / "_" / "CVS" (letter case ignored). A folder given as
    // the item is never tested itself; a file given as the item is. The
    // program's temporary files are always left out.
    bool omitDot = false;
    bool omitUnderscore = false;
    bool omitCVS = false;
    // Links are followed only to files inside this folder. Empty: inside the
    // folder given as the item; a file given as the item is copied as chosen,
    // even through a link.
    QString linkFolder;

    bool omits(const QString& name) const;
};

// The publishing omissions of the settings: names beginning with ".", "_" or
// "CVS" are left out while QPGlobals::pubomitdot, pubomitus, pubomitcvs
// (respectively) is 0.
CopyOptions publishOmissions();

struct CopyIssue {
    QString path;    // the item that was not copied
    QString reason;  // why, in words for the user
    // Where the system refused to write the copy (a full disk, no
    // permission, ...) and the reason it named; empty for anything else.
    QString target;
    QString refusal;
};

struct CopyReport {
    std::vector<CopyIssue> issues;
    int copiedFiles = 0;

    bool ok() const { return issues.empty(); }
    // One line per issue: "path reason".
    QString message() const;
};

// Safe to call from several threads at once for different destinations.
CopyReport copyTree(const QString& item, const QString& destFolder,
                    const CopyOptions& options = {});

// Thrown by QPGlobals::CopyFileFolder / CopyPubFileFolder after the whole
// walk when anything was not copied.
class CopyError : public QPError {
public:
    explicit CopyError(CopyReport report);
    const CopyReport& report() const { return m_report; }

private:
    CopyReport m_report;
};
