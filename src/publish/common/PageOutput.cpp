/*
 * Encodes generated pages and puts them into the output folder, at once or through the worker
 * threads. writePage also records each name as taken, in the same set that seedNames fills from
 * the copied items and that the claim methods consult. Claims therefore protect the user's items
 * only after seedNames has run, and seedNames must follow the source copy. Failures of direct
 * writes are thrown to the caller; those of deferred writes wait until reportWrites collects them,
 * so it has to be called before the run relies on the files.
 */
#include "publish/common/PageOutput.h"

#include "core/FolderListing.h"
#include "core/QPError.h"
#include "core/TextEncoding.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

PageOutput::PageOutput(QString folder, StepFailures& failures, QString lineEnd)
    : m_folder(std::move(folder)), m_failures(failures), m_lineEnd(std::move(lineEnd)) {}

QString PageOutput::path(const QString& name) const {
    return m_folder + QLatin1Char('/') + name;
}

void PageOutput::seedNames() {
    m_names.seed(m_folder);
    m_namesSeeded = true;
}

QString PageOutput::inTheWay(const QString& name) {
    return QStringLiteral("Your item \"%1\" in the source folder is in the way of a generated file of that name. "
                          "Your item was left alone and the generated file was not written. Please rename your "
                          "item.")
        .arg(name);
}

QList<QPair<QString, QString>> PageOutput::inTheWayOfCopy(const QString& sourceFolder,
                                                          const QStringList& names) {
    QList<QPair<QString, QString>> refusals;
    // The folder is listed once for all names. The wanted name and the item's own spelling may
    // differ: "index.htm" against an item "Index.HTM" gives a pair that starts with "index.htm"
    // and a text that quotes "Index.HTM".
    const QFileInfoList items = listFolderSorted(sourceFolder);
    for (const QString& name : names)
        for (const QFileInfo& item : items)
            if (item.fileName().compare(name, Qt::CaseInsensitive) == 0) {
                refusals.append({name, inTheWay(item.fileName())});
                break;
            }
    return refusals;
}

QString PageOutput::inTheWay(const QStringList& names) {
    if (names.size() == 1)
        return inTheWay(names.first());
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return QStringLiteral("Your items %1 in the source folder are in the way of generated files of those names. "
                          "Your items were left alone and the generated files were not written. Please rename "
                          "your items.")
        .arg(quoted.join(QStringLiteral(", ")));
}

QString PageOutput::itemInTheWay(const QString& name) const {
    // Before seeding the answer is empty for every name, so claimFixedNames then lets everything
    // pass.
    return m_namesSeeded ? m_names.takenAs(name) : QString();
}

void PageOutput::claimFixedName(const QString& name) const {
    claimFixedNames({name});
}

void PageOutput::claimFixedNames(const QStringList& names) const {
    // All clashes are gathered before the throw, so the user can rename every item in one go
    // instead of meeting them one by one.
    QStringList items;
    for (const QString& name : names)
        if (const QString item = itemInTheWay(name); !item.isEmpty())
            items << item;
    if (!items.isEmpty())
        throw ItemInTheWay(inTheWay(items));
}

namespace {

// The page in its character set, with the output's line ends.
QByteArray encodePage(const QString& file, const QString& text, const QString& charset, PageOutput::Kind kind,
                      const QString& lineEnd) {
    QString lines;
    const QString* source = &text;
    // The text is copied only when its line ends really change. It must hold bare "\n" ends: with
    // "\r\n" as the line end "a\nb" becomes "a\r\nb", but a "\r\n" already present would turn into
    // "\r\r\n".
    if (lineEnd != QLatin1String("\n")) {
        lines = text;
        lines.replace(QLatin1Char('\n'), lineEnd);
        source = &lines;
    }
    CharSetText encoded = QPGlobals::CharSetTextEncoding(charset, *source,
                                                         kind == PageOutput::Kind::Html
                                                             ? QPGlobals::Unmappable::CharacterReference
                                                             : QPGlobals::Unmappable::Report);
    // The file is named here because the encoder is given only the text and the character set.
    if (!encoded.ok)
        throw QPError(encoded.error + QStringLiteral(" File: ") + file);
    return std::move(encoded.bytes);
}

}  // namespace

void PageOutput::writePage(const QString& name, const QString& text, const QString& charset, Kind kind,
                           const QString& deferredStep, const QString& lineEnd) {
    if (m_folder.isEmpty())
        throw QPError(QStringLiteral("The output folder does not exist."));
    const QString file = path(name);
    // This may refer to the caller's argument, but the lambda below captures it by value, so the
    // worker has its own copy.
    const QString& ends = lineEnd.isEmpty() ? m_lineEnd : lineEnd;
    if (!deferredStep.isEmpty() && kind == Kind::Html) {
        // Encoded on a worker too: an HTML page fails to encode only in a set
        // that does not exist, and that is reported as a failed write.
        m_names.take(name);
        m_writer.write(
            file, [file, text, charset, kind, ends] { return encodePage(file, text, charset, kind, ends); },
            deferredStep);
        return;
    }
    // Plain text is encoded on the calling thread even when the write is deferred, so that a
    // character the set cannot hold throws to the caller. In that case the name is not recorded as
    // taken and nothing is queued.
    QByteArray bytes = encodePage(file, text, charset, kind, ends);
    m_names.take(name);
    if (!deferredStep.isEmpty()) {
        m_writer.write(file, std::move(bytes), deferredStep);
        return;
    }
    const QString error = OutputWriter::writeFile(file, bytes);
    if (!error.isEmpty())
        throw RefusedWrite(file, error);
}

void PageOutput::reportWrites() {
    QStringList steps;
    QHash<QString, QStringList> files;
    // The workers finish in no set order: the failures are told by step and
    // file, the same on every run.
    std::vector<OutputWriter::Failure> failures = m_writer.wait();
    // Sorted by step name first, then by path, so the files of one step stand together.
    std::sort(failures.begin(), failures.end(), [](const OutputWriter::Failure& x, const OutputWriter::Failure& y) {
        return x.step != y.step ? x.step < y.step : x.path < y.path;
    });
    for (const OutputWriter::Failure& f : failures) {
        if (f.refused) {
            m_failures.unwritten(f.step, f.path, f.error);
            continue;
        }
        // QHash has no fixed order, so this list keeps the steps in sorted order for the alerts.
        if (!steps.contains(f.step))
            steps.append(f.step);
        files[f.step].append(f.path + QStringLiteral(": ") + f.error);
    }
    for (const QString& step : steps) {
        QStringList list = files[step];
        // The lines are path plus error, so this also settles the order of two failures with the
        // same path, which the first sort leaves open.
        list.sort();
        m_failures.report(step, QStringLiteral("These files could not be written:\n") + list.join(QLatin1Char('\n')));
    }
}
