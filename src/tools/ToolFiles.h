#pragma once

#include "core/PageCharSet.h"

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
};

namespace ToolFiles {

// Hidden items (a name starting with "."), links and special files (pipes,
// sockets, devices) are never walked, read or rewritten.
bool skipped(const QFileInfo& item);

// Reads a file whole and decodes it as the code window would (byte-order
// mark, content-type tag, UTF-8, guess).
ToolPage read(const QString& path);

enum class Written { Done, Unencodable, Unsaved, Failed };

// Writes the text in the page's set through a save file, keeping its mark
// and, outside what changed, the bytes the page was read with.
// A file open with unsaved changes is left alone; an open, unchanged one is
// reloaded after the write.
Written write(const QString& path, const ToolPage& page, const QString& text,
              const OpenPages& pages);

}  // namespace ToolFiles

// Rewrites of one run, made durable together: each page is checked and
// encoded on the calling thread and staged (written to a hidden temporary
// file beside it, not yet synced) by a small pool of workers that own
// nothing but their own writes. `finish` syncs every staged page at once,
// puts each in place, and gives the names passed for the writes that
// failed; until then every page is as it was, and what is not finished is
// removed by the destructor.
class PageWriter {
public:
    PageWriter();
    ~PageWriter();
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Done means staged (or written, for a page open in a code window).
    // `name` is what finish reports when this write fails.
    ToolFiles::Written write(const QString& path, const ToolPage& page, const QString& text,
                             const OpenPages& pages, const QString& name);
    QStringList finish();

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};
