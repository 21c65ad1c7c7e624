#pragma once

#include "core/AtomicWriteBatch.h"
#include "core/FileStamp.h"
#include "core/PageCharSet.h"
#include "core/PageSplice.h"
#include "core/SourcePaths.h"
#include "core/SourceTree.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// What the link updater and find/replace need of pages open in code
// windows: whether a file is shown with unsaved changes, and reloading an
// unchanged window after its file was rewritten.
struct OpenPages {
    enum class State { NotOpen, Saved, Unsaved };
    std::function<State(const QString& path)> state;
    std::function<void(const QString& path, const QByteArray& bytes)> reload;

    State stateOf(const QString& path) const { return state ? state(path) : State::NotOpen; }

    // The code windows of the program.
    static OpenPages codeWindows();
};

// What a run of either tool reports and how it gives the program a turn:
// `yield` answers false once the run is to stop.
class ToolRun {
public:
    std::function<void(int value, int maximum)> progress;
    std::function<bool()> yield;
    bool stopped = false;  // the last run ended at a yield that said stop

protected:
    void setProgress(int value, int maximum) {
        if (progress)
            progress(value, maximum);
    }
    bool turn() {
        if (stopped)
            return false;
        if (yield && !yield())
            stopped = true;
        return !stopped;
    }
};

// A page or text file read in its own character set.
struct ToolPage {
    bool ok = false;       // false: the file could not be read
    PageCharSet set;
    QString text;
    QByteArray bytes;      // the file as read
    FileStamp stamp;       // the file as it was when read
};

namespace ToolFiles {

// Why a link a walk left out is not followed ("is a link to a folder, not
// followed", "is a link to nothing", "is a link to a file outside the
// source folder, not followed").
QString leftOut(TreeEntry::LinkTo link);

// Reads a file whole and decodes it as the code window would (byte-order
// mark, content-type tag, UTF-8, guess).
ToolPage read(const QString& path);
// The two halves of read: the bytes of a regular file with its stamp (false
// with the system's reason), and the page they hold.
bool readBytes(const QString& path, QByteArray* bytes, FileStamp* stamp, QString* error = nullptr);
// The same for a file a walk has opened (`fd`, which it closes); `path`
// names it.
bool readBytes(int fd, const QString& path, QByteArray* bytes, FileStamp* stamp, QString* error = nullptr);
ToolPage decoded(QByteArray bytes, const FileStamp& stamp);

// How long before a read a file must have last changed for its stamp to
// tell any later write; a test seam.
inline qint64& SettledAfterNs = FileStamps::MarginNs;

// Test seams: told of each file read (its path and size) and of the size of
// each page decoded.
inline std::function<void(const QString& path, qint64 bytes)> BytesRead;
inline std::function<void(qint64 bytes)> BytesDecoded;

// Unchanged: the text is the page's own, nothing was written. Unconfirmed:
// the page holds NUL bytes in no 16- or 32-bit form and is left as it is.
// Changed: the file is no longer the one read, or holds other bytes, and is
// left as it is. Busy: another writer (another program) is writing the
// file, which is left as it is.
enum class Written { Done, Unchanged, Unencodable, Unconfirmed, Unsaved, Failed, Changed, Busy };

// Writes the text in the page's set through a save file, keeping its mark
// and, outside what changed, the bytes the page was read with; just before
// the new file takes its place, the file must still be the one read and hold
// the bytes read (Changed otherwise, with the reason).
// A file open with unsaved changes is left alone; an open, unchanged one is
// reloaded after the write. For Unencodable, Unconfirmed and Failed,
// `reason` tells why ("cannot store the replacement in windows-1252",
// "holds NUL bytes and was left as it is", the system's reason).
// `folder` is the folder the walk that read the page opened, which holds it
// (see WalkFolder): the page is written there and nowhere else.
Written write(const QString& path, WalkFolder folder, const ToolPage& page, const QString& text,
              const OpenPages& pages, QString* reason = nullptr);
// The same for a text given as its changes: ranges of the page's text
// (ascending, not overlapping) and what replaces them.
Written write(const QString& path, WalkFolder folder, const ToolPage& page, const QList<PageSplice::Range>& ranges,
              const OpenPages& pages, QString* reason = nullptr);

}  // namespace ToolFiles

// Rewrites of one run: each page is checked and encoded on the calling
// thread and staged (written and synced beside it, see AtomicWriteBatch) by
// a few workers that own nothing but their own writes, a group of pages at
// a time while the run goes on. `finish` puts the staged pages in place and
// gives, for every write that failed, the name passed with it and the
// reason; until then every page is as it was (but for groups a very large
// run had to commit early), and what is not finished is removed by the
// destructor.
class PageWriter {
public:
    PageWriter();
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Done means staged (or written, for a page open in a code window). A
    // page that is no longer the file read, or holds other bytes, when its
    // turn to be put in place comes is left as it is: a failure of finish
    // with `changed` set.
    // `name` is what finish reports when this write fails; `folder` and
    // `reason` as for ToolFiles::write (the writer keeps the folder open
    // until the page is put in place).
    ToolFiles::Written write(const QString& path, WalkFolder folder, const ToolPage& page, const QString& text,
                             const OpenPages& pages, const QString& name, QString* reason = nullptr);
    ToolFiles::Written write(const QString& path, WalkFolder folder, const ToolPage& page,
                             const QList<PageSplice::Range>& ranges, const OpenPages& pages,
                             const QString& name, QString* reason = nullptr);
    // (name, reason) of each write that failed, in the order written.
    // While the pages are put in place the program is given turns through
    // `yield` (its answer changes nothing: what is staged is put in place)
    // and `progress` shows how many are done.
    std::vector<WriteFailure> finish(const std::function<void(int value, int maximum)>& progress = {},
                                     const std::function<bool()>& yield = {});

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};
