#pragma once

#include "core/SourceTree.h"
#include "tools/ToolFiles.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One reference changed in a page: its line (from 1) and its text before and
// after, as written in the page.
struct LinkEdit {
    int line = 0;
    QString before;
    QString after;
};

// What the link search found in a page: the changes the update pass makes
// to it, and the log lines they give.
struct LinkFound {
    int count = 0;
    QList<PageSplice::Range> ranges;
    std::vector<LinkEdit> edits;
};

// What the link updater's check pass learnt of the pages it read, taken by
// the update pass instead of reading and searching a page again while the
// file is as it was: what was found in it and, for a large page (within a
// budget), the page itself. Only a read whose stamp tells every later write
// (FileStamp::settled) is kept, and what is taken carries the stamp it was
// read with, so its write is checked against it once more at the commit.
class CheckedPages {
public:
    // A page of a pass: as kept or read (none when its bytes cannot hold a
    // reference), and what the check pass found in it while it is the same.
    struct Look {
        std::optional<ToolPage> page;
        std::optional<LinkFound> found;
    };

    void clear();
    // Records what the check pass learnt of the page at `path`, read with
    // `stamp`: what it found (`found`) and the page itself (`page`, kept
    // when large and within the budget).
    void keep(const QString& path, const FileStamp& stamp, const ToolPage* page, const LinkFound* found);

    // The page at `path` for a pass: in the update pass what was kept of it
    // while the file is unchanged (`takeFound` false leaves what was found),
    // else the file read (through `opened`, the walk's descriptor of it,
    // when valid). Bytes that `mayHold` says hold no reference are not
    // decoded; the check pass records such a page as holding none. False
    // with the system's reason when the file cannot be read.
    bool look(const QString& path, OwnedFd opened, bool update, bool takeFound,
              const std::function<bool(const QByteArray&)>& mayHold, Look* out, QString* error);
    // The page at `path` as kept while the file is unchanged, else as read
    // (through `opened` when valid).
    ToolPage page(const QString& path, OwnedFd opened = OwnedFd()) const;

    // Bytes kept at most for large pages, and the size from which a page is
    // kept.
    static constexpr qint64 kBudget = qint64(256) << 20;
    static constexpr qint64 kKeptPageBytes = qint64(1) << 20;

private:
    struct Checked {
        FileStamp stamp;
        std::optional<ToolPage> page;
        std::optional<LinkFound> found;
    };
    QHash<QString, Checked> m_checked;
    qint64 m_size = 0;
    // What was kept of the file at `path`, while its stamp says it is the
    // same.
    const Checked* checked(const QString& path) const;
};
