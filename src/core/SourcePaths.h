#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

// How a table-of-contents page's `source` text names a file of the source
// folder, and the one resolver through which every source is opened.

struct ResolvedSource {
    enum class Status {
        Found,           // the item exists inside the folder
        Missing,         // a safe path, but nothing exists there
        Refused,         // empty, absolute, "."/".." or empty segments, or outside the folder
        NoSourceFolder,  // the folder is not given or does not exist
    };
    Status status = Status::Refused;
    // Absolute path of the item (the folder's path joined with the decoded
    // source; links are not resolved). Set for Found and Missing only.
    QString path;

    bool found() const { return status == Status::Found; }
};

// Resolves a stored source (with its "%20"/"%26" escapes) under a folder.
// Refuses an empty source, an absolute one, any empty, "." or ".." segment,
// and anything whose canonical location (links followed) lies outside the
// folder's canonical location.
ResolvedSource resolveSourcePath(const QString& sourceFolder, const QString& source);

// Whether a stored source names the item at `relative` (its names under the
// source folder, "/" between them), as resolveSourcePath joins the two; a
// source with an empty, absolute, "." or ".." name names nothing.
bool sourceNames(const QString& source, const QString& relative);

// A source folder looked up once, for reading many of its sources (a
// search over every page). Reads exactly the files resolveSourcePath finds
// and readRegularFile reads: most are opened by the system in one step that
// cannot leave the folder, any other the long way.
class SourceFolderReader {
public:
    explicit SourceFolderReader(const QString& folder);
    ~SourceFolderReader();
    SourceFolderReader(const SourceFolderReader&) = delete;
    SourceFolderReader& operator=(const SourceFolderReader&) = delete;

    // Reads the regular file a stored source names into `bytes` (whose
    // buffer is reused); false when the source does not resolve to one
    // inside the folder or it cannot be read. Safe on any thread.
    bool read(const QString& source, QByteArray* bytes) const;

    enum class Opened { File, Missing, Outside, NotAFile, Unreadable };
    // Opens for reading the regular file at `relative` (names as bytes, "/"
    // between them, no "." or ".." name) under the folder: the descriptor
    // (close-on-exec), or -1 with the reason in `why`. The lookup starts at
    // the folder's own descriptor and no step of it may leave the folder, so
    // a folder swapped for a link meanwhile is never read through. A link
    // whose target lies inside the folder is followed. The open never blocks.
    int open(const QByteArray& relative, Opened* why = nullptr) const;

private:
    int openLongWay(const QByteArray& relative, Opened* why) const;

    QString m_folder;
    QByteArray m_canonical;  // the folder's canonical path; empty when it is not a folder
    int m_fd = -1;  // the folder, open; -1 when every source goes the long way
    mutable std::atomic<bool> m_beneath{true};  // the system opens beneath a folder
};

// Whether `path` is `folder` or lies inside it, comparing canonical paths
// (links followed; for a path that does not exist, its deepest existing
// ancestor). Exact, case-sensitive comparison.
bool isSameOrInside(const QString& path, const QString& folder);

namespace QPGlobals {

// Every space becomes "%20", then every "&" becomes "%26". Nothing else is
// escaped.
QString EncodeSourcePath(const QString& path);

// The source text of a file or folder (absolute path) under the source
// folder: its path relative to the folder, encoded. The folder prefix is
// removed only as a leading prefix ending at a "/" (exact comparison, then
// the canonical paths); an item outside the folder keeps its whole absolute
// path, which never resolves.
QString EncodeSourcePath(const QString& file, const QString& sourceFolder);

// "%20" becomes a space, then "%26" becomes "&".
QString DecodeSourcePath(const QString& source);

// The length of the start of a stored source that decodes (as
// DecodeSourcePath decodes) to `decoded`, or -1 when it does not.
qsizetype SourcePrefixLength(const QString& source, const QString& decoded);

// The URL path (for an href or src) of the file a stored source names: its
// decoded names with every "%" escaped too, so a name that holds an
// escape's text (a%2541.htm) is reached as itself.
QString SourceUrlPath(const QString& source);

// The absolute path of the existing item the source names under baseFolder,
// or an empty text (see resolveSourcePath).
QString DecodeSourcePath(const QString& source, const QString& baseFolder);

// The separator of absolute path texts: "/".
QString CPDelimiter();

// True when the source names an existing item (file or folder) inside the
// source folder. Otherwise warns (missing source folder, or the page's bad
// link with its decoded path) and gives false.
bool IsSourceLinkValid(const QString& topicName, const QString& source,
                       const QString& sourceFolder);

}  // namespace QPGlobals
