#pragma once

#include "core/OwnedFd.h"
#include "core/SourcePaths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

namespace PageBackup {
struct Outcome;
}

// A walk over a source folder through descriptors: each folder is opened
// beneath the one above it and each entry beneath its folder, never by a
// path checked first, so an entry swapped for a link while the walk runs is
// never read through. A link is followed only to a regular file inside the
// source folder (the lookup starts at the folder's own descriptor and may
// not leave it); any other link is left out for the walk to name.

struct TreeEntry {
    enum class Kind {
        File,        // a regular file, open for reading (a followed link too)
        Folder,      // a folder (not a link), open for lookups beneath it
        LinkLeftOut, // a link not followed: see `link`
        Special,     // a pipe, socket or device: not opened
        Missing,     // gone since it was listed
        Unreadable,  // could not be opened: see `error`
    };
    // What a link that is not followed leads to, as its name shows it now
    // (for the words of the report only; nothing is read through it).
    enum class LinkTo { Nothing, Folder, Special, Outside };

    Kind kind = Kind::Missing;
    bool viaLink = false;  // a link followed to a file inside
    LinkTo link = LinkTo::Nothing;
    OwnedFd fd;
    struct stat st {};  // of what was opened
    int error = 0;      // errno for Unreadable
};

class SourceTree {
public:
    // `root` is the folder links may lead into; an empty or missing one
    // opens nothing.
    explicit SourceTree(const QString& root);

    bool valid() const { return m_root.valid(); }
    // The folder as given, cleaned and made absolute.
    const QString& rootPath() const { return m_rootPath; }
    const OwnedFd& root() const { return m_root; }

    // The names of `relative` (under the root) when `path` (the same item,
    // absolute) lies under the root's path; false otherwise.
    bool relativeOf(const QString& path, QByteArray* relative) const;

    // Opens the folder at `relative` (empty: the root) one name at a time,
    // following no link; invalid with errno set when it is not a folder.
    OwnedFd openFolder(const QByteArray& relative) const;

    // Opens, as openFolder does, the folder holding `path` (a file under the
    // root, by its names or as the system resolves them) and gives the
    // file's name in it; invalid when it lies elsewhere.
    OwnedFd folderOf(const QString& path, QByteArray* name) const;

    // Opens the entry `name` of the open folder `folderFd`, which lies at
    // `relative` under the root (empty for the root itself). A folder is
    // opened for lookups only (its listing and reading need `readable`).
    TreeEntry open(int folderFd, const QByteArray& relative, const QByteArray& name) const;

    // The names in the open folder, sorted as listFolderSorted sorts them,
    // the program's temporary files left out (a backup a killed writer left
    // is put back first, as a listing does). `path` is the folder's path,
    // for that; what the user should hear of goes to `settled`, else is kept
    // for PageBackup::takeRestored. False with errno set when it cannot be
    // read.
    static bool names(int folderFd, const QString& path, QList<QByteArray>* names,
                      PageBackup::Outcome* settled = nullptr);

    // A folder opened for lookups, opened again for reading its names.
    static OwnedFd readable(int folderFd);

private:
    QString m_rootPath;
    OwnedFd m_root;
    SourceFolderReader m_reader;
};
