/*
 * Lets the update pass of a link change reuse what the check pass read, keyed by path and guarded
 * by file stamps. look serves both passes: when updating it tries the kept record first, else it
 * reads the file, and it decodes the bytes only if needed. Findings are recorded through keep, and
 * checked compares the kept stamp with the file's present one before anything is handed out.
 */
#include "tools/CheckedPages.h"

#include <QFile>
#include <sys/stat.h>

void CheckedPages::clear() {
    m_checked.clear();
    m_size = 0;
}

void CheckedPages::keep(const QString& path, const FileStamp& stamp, const ToolPage* page,
                        const LinkFound* found) {
    if (!stamp.settled)
        return;
    Checked& kept = m_checked[path];
    if (kept.stamp.valid() && !kept.stamp.sameFile(stamp)) {
        // Read again in another state: what was kept of the first read goes.
        if (kept.page)
            m_size -= kept.page->bytes.size() + 2 * kept.page->text.size();
        kept = {};
    }
    kept.stamp = stamp;
    if (found)
        kept.found = *found;
    // Small pages are read again (into memory the process already has);
    // large ones cost more to read and decode again than to keep.
    const qint64 size = page ? page->bytes.size() + 2 * page->text.size() : 0;
    // Text counts double since a QChar takes two bytes. A 1 MiB page decoding to as many
    // characters costs 3 MiB, so 85 such pages fit the 256 MiB budget.
    if (page && !kept.page && page->bytes.size() >= kKeptPageBytes && m_size + size <= kBudget) {
        kept.page = *page;
        m_size += size;
    }
}

// A file that is gone or no longer a regular file counts as changed. The pointer returned leads
// into the hash, so it must not be used after the next keep or clear.
const CheckedPages::Checked* CheckedPages::checked(const QString& path) const {
    const auto found = m_checked.constFind(path);
    if (found == m_checked.cend())
        return nullptr;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !FileStamp::of(st).sameFile(found->stamp))
        return nullptr;
    return &*found;
}

bool CheckedPages::look(const QString& path, OwnedFd opened, bool update, bool takeFound,
                        const std::function<bool(const QByteArray&)>& mayHold, Look* out, QString* error) {
    *out = {};
    FileStamp keptStamp;
    if (const Checked* kept = update ? checked(path) : nullptr) {
        out->page = kept->page;
        if (takeFound)
            out->found = kept->found;
        keptStamp = kept->stamp;
    }
    // A kept count of zero is answer enough: the call succeeds without a read and leaves the page
    // empty.
    if (out->page || (out->found && out->found->count == 0))
        return true;
    QByteArray bytes;
    FileStamp stamp;
    if (!(opened.valid() ? ToolFiles::readBytes(opened.release(), path, &bytes, &stamp, error)
                         : ToolFiles::readBytes(path, &bytes, &stamp, error)))
        return false;
    // Changed after all since the look at its stamp: searched again.
    if (out->found && !(stamp.settled && stamp.sameFile(keptStamp)))
        out->found.reset();
    if (out->found || mayHold(bytes)) {
        out->page = ToolFiles::decoded(std::move(bytes), stamp);
    } else if (!update) {
        const LinkFound none;
        keep(path, stamp, nullptr, &none);
    }
    return true;
}

ToolPage CheckedPages::page(const QString& path, OwnedFd opened) const {
    if (const Checked* kept = checked(path); kept && kept->page)
        return *kept->page;
    if (!opened.valid())
        return ToolFiles::read(path);
    QByteArray bytes;
    FileStamp stamp;
    // Unlike look, a failed read gives an empty ToolPage and no reason.
    if (!ToolFiles::readBytes(opened.release(), path, &bytes, &stamp))
        return {};
    return ToolFiles::decoded(std::move(bytes), stamp);
}
