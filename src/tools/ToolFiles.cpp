#include "tools/ToolFiles.h"

#include "core/FileHelpers.h"
#include "core/PageSplice.h"
#include "core/ParallelFor.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <optional>
#include <atomic>
#include <chrono>
#include <utility>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

QString ToolFiles::leftOut(TreeEntry::LinkTo link) {
    switch (link) {
    case TreeEntry::LinkTo::Nothing:
        return QStringLiteral("is a link to nothing");
    case TreeEntry::LinkTo::Folder:
        return QStringLiteral("is a link to a folder, not followed");
    case TreeEntry::LinkTo::Special:
        return QStringLiteral("is a link to a special file, not followed");
    case TreeEntry::LinkTo::Outside:
        break;
    }
    return QStringLiteral("is a link to a file outside the source folder, not followed");
}

bool ToolFiles::readBytes(const QString& path, QByteArray* bytes, FileStamp* stamp, QString* error) {
    if (!FileStamps::read(path, bytes, stamp, error))
        return false;
    if (BytesRead)
        BytesRead(path, bytes->size());
    return true;
}

bool ToolFiles::readBytes(int fd, const QString& path, QByteArray* bytes, FileStamp* stamp, QString* error) {
    if (!FileStamps::readOpen(fd, bytes, stamp, error))
        return false;
    if (BytesRead)
        BytesRead(path, bytes->size());
    return true;
}

ToolPage ToolFiles::decoded(QByteArray bytes, const FileStamp& stamp) {
    PageRead read = PageCharSets::read(bytes);
    if (BytesDecoded)
        BytesDecoded(bytes.size());
    return {true, read.set, std::move(read.text), std::move(bytes), stamp};
}

ToolPage ToolFiles::read(const QString& path) {
    QByteArray bytes;
    FileStamp stamp;
    if (!readBytes(path, &bytes, &stamp))
        return {};
    return decoded(std::move(bytes), stamp);
}

namespace {

// The page's bytes in its set with only the changed text encoded anew (the
// whole text for a page whose bytes were not kept); empty optional with the
// reason when it cannot or need not be written.
std::optional<QByteArray> encoded(const ToolPage& page, const QList<PageSplice::Range>& ranges,
                                  ToolFiles::Written& failure, QString* reason) {
    try {
        PageEncoded out =
            page.bytes.isEmpty()
                ? PageCharSets::encode(page.set, PageSplice::applied(page.text, ranges))
                : PageSplice::replaceRanges(page.bytes, page.set, page.text, ranges);
        if (out.ok && !out.unchanged)
            return std::move(out.bytes);
        if (out.ok) {
            failure = ToolFiles::Written::Unchanged;
        } else if (out.unconfirmed) {
            failure = ToolFiles::Written::Unconfirmed;
            if (reason)
                *reason = QStringLiteral("holds NUL bytes and was left as it is");
        } else {
            failure = ToolFiles::Written::Unencodable;
            if (reason)
                *reason = QStringLiteral("cannot store the replacement in ") + page.set.shown;
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        failure = ToolFiles::Written::Failed;
        if (reason)
            *reason = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// The changes that turn the page's text into `text` (none to find when
// the page's bytes were not kept: it is encoded whole).
QList<PageSplice::Range> rangesTo(const ToolPage& page, const QString& text) {
    if (page.bytes.isEmpty())
        return {{0, page.text.size(), text}};
    return PageSplice::changedRanges(page.text, text);
}

}  // namespace

ToolFiles::Written ToolFiles::write(const QString& path, WalkFolder folder, const ToolPage& page,
                                    const QString& text, const OpenPages& pages, QString* reason) {
    if (pages.stateOf(path) == OpenPages::State::Unsaved)
        return Written::Unsaved;
    return write(path, folder, page, rangesTo(page, text), pages, reason);
}

ToolFiles::Written ToolFiles::write(const QString& path, WalkFolder folder, const ToolPage& page,
                                    const QList<PageSplice::Range>& ranges, const OpenPages& pages,
                                    QString* reason) {
    const OpenPages::State state = pages.stateOf(path);
    if (state == OpenPages::State::Unsaved)
        return Written::Unsaved;
    Written failure = Written::Failed;
    const std::optional<QByteArray> bytes = encoded(page, ranges, failure, reason);
    if (!bytes)
        return failure;
    // Pages are written at their own place in the folder the walk opened,
    // never through a link.
    const QPGlobals::WriteResult written =
        page.stamp.valid()
            ? QPGlobals::writeFileAtomic(path, *bytes, FileStamps::withHash(page.stamp, page.bytes), folder)
            : QPGlobals::writeFileAtomic(path, *bytes, folder);
    if (!written) {
        if (reason)
            *reason = written.error;
        return written.busy() ? Written::Busy : written.changed() ? Written::Changed : Written::Failed;
    }
    if (state == OpenPages::State::Saved && pages.reload)
        pages.reload(path, *bytes);
    return Written::Done;
}

namespace {
// Pages staged together, and how many workers stage them.
constexpr size_t kPagesPerGroup = 256;
constexpr qsizetype kBytesPerGroup = 32 << 20;
constexpr size_t kStagingWorkers = 16;
}  // namespace

struct PageWriter::Shared {
    AtomicWriteBatch batch;
    QMutex lock;
    // The name to report for each page written, and its place in the run.
    QHash<QString, std::pair<QString, size_t>> names;
    std::vector<std::pair<size_t, WriteFailure>> failed;  // (place, (name, reason))
    // A page to stage: its new bytes, and the stamp and bytes of the read
    // they were made from.
    struct Page {
        QString path;
        std::shared_ptr<OwnedFd> folder;  // see WalkFolder; none: by path
        QByteArray bytes;
        FileStamp read;
        QByteArray readBytes;
    };
    // Pages waiting to be staged (the run's thread only), and their size.
    std::vector<Page> waiting;
    // The walk's folder of the last page that came, kept open for staging.
    std::shared_ptr<OwnedFd> lastFolder;

    // `folder` kept open (one descriptor for the pages of one folder).
    std::shared_ptr<OwnedFd> keep(WalkFolder folder) {
        if (folder.fd < 0)
            return {};
        struct stat given {};
        struct stat kept {};
        if (lastFolder && ::fstat(folder.fd, &given) == 0 && ::fstat(lastFolder->get(), &kept) == 0 &&
            given.st_dev == kept.st_dev && given.st_ino == kept.st_ino)
            return lastFolder;
        lastFolder = std::make_shared<OwnedFd>(::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0));
        return lastFolder;
    }
    qsizetype waitingBytes = 0;
    // The group being staged beside the run, and the workers staging it.
    std::vector<Page> group;
    ParallelTask staging;

    void fail(const QString& path, const QString& reason, bool changed = false, bool busy = false) {
        QMutexLocker hold(&lock);
        const auto found = names.constFind(path);
        if (found != names.cend())
            failed.push_back({found->second, {found->first, reason, changed, busy}});
    }

    // Stages the waiting pages beside the run (or here, without a thread).
    void stageWaiting() {
        staging.wait();
        if (waiting.empty())
            return;
        group = std::exchange(waiting, {});
        waitingBytes = 0;
        staging.start(group.size(), kStagingWorkers, [this](size_t i, size_t) {
            Page& page = group[i];
            QString reason;
            const WalkFolder folder{page.folder ? page.folder->get() : -1};
            const bool staged =
                page.read.valid()
                    ? batch.stage(page.path, page.bytes, FileStamps::withHash(page.read, page.readBytes), &reason,
                                  folder)
                    : batch.stage(page.path, page.bytes, &reason, folder);
            if (!staged)
                fail(page.path, reason);
            page = {};
        });
    }

    // Waits for the workers, giving the program a turn and showing how far
    // `done` of `total` came while they work.
    void waitShowing(const std::atomic<size_t>& done, size_t total, const std::function<void(int, int)>& progress,
                     const std::function<bool()>& yield) {
        constexpr std::chrono::milliseconds kTurn(25);
        while (!staging.wait(yield || progress ? kTurn : std::chrono::milliseconds(-1))) {
            if (yield)
                yield();  // what is staged is put in place however the run ends
            if (progress && total > 0)
                progress(int(done.load()), int(total));
        }
    }
};

PageWriter::PageWriter() : m_shared(std::make_unique<Shared>()) {}

PageWriter::~PageWriter() {
    m_shared->staging.wait();
}

ToolFiles::Written PageWriter::write(const QString& path, WalkFolder folder, const ToolPage& page,
                                     const QString& text, const OpenPages& pages, const QString& name,
                                     QString* reason) {
    if (pages.stateOf(path) == OpenPages::State::Unsaved)
        return ToolFiles::Written::Unsaved;
    return write(path, folder, page, rangesTo(page, text), pages, name, reason);
}

ToolFiles::Written PageWriter::write(const QString& path, WalkFolder folder, const ToolPage& page,
                                     const QList<PageSplice::Range>& ranges, const OpenPages& pages,
                                     const QString& name, QString* reason) {
    // A page shown in a code window is written here, so the window reloads it.
    if (pages.stateOf(path) != OpenPages::State::NotOpen)
        return ToolFiles::write(path, folder, page, ranges, pages, reason);
    ToolFiles::Written failure = ToolFiles::Written::Failed;
    std::optional<QByteArray> bytes = encoded(page, ranges, failure, reason);
    if (!bytes)
        return failure;
    std::shared_ptr<OwnedFd> kept = m_shared->keep(folder);
    if (folder.fd >= 0 && !kept->valid()) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        return ToolFiles::Written::Failed;
    }
    {
        QMutexLocker hold(&m_shared->lock);
        m_shared->names.insert(path, {name, size_t(m_shared->names.size())});
    }
    m_shared->waitingBytes += bytes->size();
    m_shared->waiting.push_back({path, std::move(kept), std::move(*bytes), page.stamp, page.bytes});
    if (m_shared->waiting.size() >= kPagesPerGroup || m_shared->waitingBytes >= kBytesPerGroup)
        m_shared->stageWaiting();
    return ToolFiles::Written::Done;
}

std::vector<WriteFailure> PageWriter::finish(const std::function<void(int, int)>& progress,
                                             const std::function<bool()>& yield) {
    m_shared->stageWaiting();
    const std::atomic<size_t> none{0};
    m_shared->waitShowing(none, 0, {}, yield);
    // The commit runs beside the program, which shows its progress.
    std::atomic<size_t> done{0};
    const size_t total = m_shared->batch.pending();
    std::vector<WriteFailure> committed;
    m_shared->staging.start(1, 1, [&](size_t, size_t) { committed = m_shared->batch.commit(&done); });
    m_shared->waitShowing(done, total, progress, yield);
    if (progress && total > 0)
        progress(int(total), int(total));
    for (const WriteFailure& failure : committed)
        m_shared->fail(failure.path, failure.reason, failure.changed, failure.busy);
    QMutexLocker hold(&m_shared->lock);
    std::vector<std::pair<size_t, WriteFailure>> failed = std::exchange(m_shared->failed, {});
    m_shared->names.clear();
    std::stable_sort(failed.begin(), failed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WriteFailure> failures;
    for (auto& [place, failure] : failed)
        if (std::find(failures.begin(), failures.end(), failure) == failures.end())
            failures.push_back(std::move(failure));
    return failures;
}
