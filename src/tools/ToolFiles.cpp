#include "tools/ToolFiles.h"

#include "core/FileHelpers.h"

#include <QFile>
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

// The page's bytes in its set; empty optional when the set cannot hold it.
std::optional<QByteArray> encoded(const ToolPage& page, const QString& text, bool& failed) {
    failed = false;
    try {
        PageEncoded out = PageCharSets::encode(page.set, text);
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
    QMutex lock;
    QStringList failed;
};

PageWriter::PageWriter() : m_shared(std::make_shared<Shared>()) {
    m_shared->pool.setMaxThreadCount(16);
}

PageWriter::~PageWriter() {
    m_shared->pool.waitForDone();
}

ToolFiles::Written PageWriter::write(const QString& path, const ToolPage& page, const QString& text,
                                     const OpenPages& pages) {
    // A page shown in a code window is written here, so the window reloads it.
    if (pages.stateOf(path) != OpenPages::State::NotOpen)
        return ToolFiles::write(path, page, text, pages);
    bool failed = false;
    std::optional<QByteArray> bytes = encoded(page, text, failed);
    if (!bytes)
        return failed ? ToolFiles::Written::Failed : ToolFiles::Written::Unencodable;
    std::weak_ptr<Shared> shared = m_shared;
    m_shared->pool.start([shared, path, data = std::move(*bytes)] {
        if (saveBytes(path, data))
            return;
        if (const auto s = shared.lock()) {
            QMutexLocker hold(&s->lock);
            s->failed << path;
        }
    });
    return ToolFiles::Written::Done;
}

QStringList PageWriter::finish() {
    m_shared->pool.waitForDone();
    QMutexLocker hold(&m_shared->lock);
    return std::exchange(m_shared->failed, {});
}
