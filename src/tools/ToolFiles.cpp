#include "tools/ToolFiles.h"

#include "core/FileHelpers.h"
#include "core/PageSplice.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThreadPool>
#include <optional>
#include <utility>

bool ToolFiles::skipped(const QFileInfo& item) {
    return item.fileName().startsWith(QLatin1Char('.')) || item.isSymLink() ||
           (item.exists() && !item.isDir() && !item.isFile());  // pipes, sockets, devices
}

ToolPage ToolFiles::read(const QString& path) {
    ToolPage page;
    QByteArray bytes;
    if (!QPGlobals::readRegularFile(path, &bytes))
        return page;
    PageRead read = PageCharSets::read(bytes);
    page.ok = true;
    page.set = read.set;
    page.text = std::move(read.text);
    page.bytes = std::move(bytes);
    return page;
}

namespace {

bool saveBytes(const QString& path, const QByteArray& bytes) {
    return QPGlobals::writeFileAtomic(path, bytes);
}

// The page's bytes in its set with only the changed text encoded anew (the
// whole text for a page whose bytes were not kept); empty optional when the
// set cannot hold it.
std::optional<QByteArray> encoded(const ToolPage& page, const QString& text, bool& failed) {
    failed = false;
    try {
        PageEncoded out =
            page.bytes.isEmpty()
                ? PageCharSets::encode(page.set, text)
                : PageSplice::replaceRanges(page.bytes, page.set, page.text,
                                            PageSplice::changedRanges(page.text, text));
        if (!out.ok)
            return std::nullopt;
        return std::move(out.bytes);
    } catch (const std::exception&) {
        failed = true;
        return std::nullopt;
    }
}

}  // namespace

ToolFiles::Written ToolFiles::write(const QString& path, const ToolPage& page, const QString& text,
                                    const OpenPages& pages) {
    const OpenPages::State state = pages.stateOf(path);
    if (state == OpenPages::State::Unsaved)
        return Written::Unsaved;
    bool failed = false;
    const std::optional<QByteArray> bytes = encoded(page, text, failed);
    if (!bytes)
        return failed ? Written::Failed : Written::Unencodable;
    if (!saveBytes(path, *bytes))
        return Written::Failed;
    if (state == OpenPages::State::Saved && pages.reload)
        pages.reload(path, *bytes);
    return Written::Done;
}

struct PageWriter::Shared {
    QThreadPool pool;
    AtomicWriteBatch batch;
    QMutex lock;
    QHash<QString, QString> names;  // the name to report for each staged path
    QStringList failed;             // those names, for writes that failed
    // Pages waiting to be staged together (the walk's thread only): one task
    // per few pages wakes the pool far less often.
    std::vector<std::pair<QString, QByteArray>> waiting;

    void stageWaiting() {
        if (waiting.empty())
            return;
        pool.start([this, pages = std::exchange(waiting, {})] {
            for (const auto& [path, data] : pages) {
                if (batch.stage(path, data))
                    continue;
                QMutexLocker hold(&lock);
                const QString& name = names.value(path);
                if (!failed.contains(name))
                    failed << name;
            }
        });
    }
};

namespace {
constexpr size_t kPagesPerTask = 16;
}

PageWriter::PageWriter() : m_shared(std::make_unique<Shared>()) {
    m_shared->pool.setMaxThreadCount(16);
}

PageWriter::~PageWriter() {
    m_shared->pool.waitForDone();
}

ToolFiles::Written PageWriter::write(const QString& path, const ToolPage& page, const QString& text,
                                     const OpenPages& pages, const QString& name) {
    // A page shown in a code window is written here, so the window reloads it.
    if (pages.stateOf(path) != OpenPages::State::NotOpen)
        return ToolFiles::write(path, page, text, pages);
    bool failed = false;
    std::optional<QByteArray> bytes = encoded(page, text, failed);
    if (!bytes)
        return failed ? ToolFiles::Written::Failed : ToolFiles::Written::Unencodable;
    {
        QMutexLocker hold(&m_shared->lock);
        m_shared->names.insert(path, name);
    }
    m_shared->waiting.emplace_back(path, std::move(*bytes));
    if (m_shared->waiting.size() >= kPagesPerTask)
        m_shared->stageWaiting();
    return ToolFiles::Written::Done;
}

QStringList PageWriter::finish() {
    m_shared->stageWaiting();
    m_shared->pool.waitForDone();
    const QStringList failures = m_shared->batch.commit();
    QMutexLocker hold(&m_shared->lock);
    for (const QString& failure : failures) {
        // "path: reason"; the path may hold ": " itself.
        for (qsizetype at = failure.indexOf(QLatin1String(": ")); at >= 0;
             at = failure.indexOf(QLatin1String(": "), at + 1)) {
            const auto found = m_shared->names.constFind(failure.left(at));
            if (found == m_shared->names.cend())
                continue;
            if (!m_shared->failed.contains(*found))
                m_shared->failed << *found;
            break;
        }
    }
    m_shared->names.clear();
    return std::exchange(m_shared->failed, {});
}
