/*
 * Checks the source of each page in a table of contents against a folder on disk. The folder is
 * walked once into a set of relative paths, and a page whose decoded source is in the set passes
 * at once. The others go to IsSourceLinkValid(), and the first one it rejects ends the check.
 */
#include "publish/common/LinkCheck.h"

#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/StepFailures.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <exception>

namespace {

// Every item below the folder that is reached without passing a link, as a
// path relative to it. A source found here is valid for certain; any other is
// left to the full check, which also tells the user what is wrong.
QSet<QString> plainItems(const QString& folder) {
    QSet<QString> items;
    // A missing folder gives an empty set, so each page then takes the full check.
    if (!QFileInfo(folder).isDir())
        return items;
    // Length of the folder path plus its "/". For "/tmp/src" it is 9, which cuts
    // "/tmp/src/a/b.htm" down to "a/b.htm".
    const qsizetype prefix = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).size() + 1;
    QDirIterator it(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The iterator does not descend into linked folders without FollowSymlinks; this drops the
        // links themselves.
        if (info.isSymLink())
            continue;
        items.insert(info.filePath().mid(prefix));
    }
    return items;
}

}  // namespace

bool AreTOCLinksValid(pugi::xml_node toc, const QString& sourceFolder, ProgressSink& progress,
                      StepFailures& failures) {
    const QString label = QStringLiteral("Validating Source Path Links in TOC...");
    try {
        progress.setLabel(label);
        progress.setValue(0);
        progress.setMaximum(0);
        const std::vector<pugi::xml_node> pages = ChapterNumbers::allPages(toc);
        if (pages.empty())
            return true;
        progress.setLabel(label);
        progress.setValue(0);
        progress.setMaximum(int(pages.size()));
        // Built only after the page list proved non-empty, which spares the disk walk when there
        // is nothing to check.
        const QSet<QString> known = plainItems(sourceFolder);
        for (size_t i = 0; i < pages.size(); ++i) {
            progress.setValue(int(i));
            const QString name = QString::fromUtf8(pages[i].attribute("name").value());
            const QString source = QString::fromUtf8(pages[i].attribute("source").value());
            // The lookup is exact, including letter case; a source spelled differently is not
            // rejected here but goes to the full check.
            if (known.contains(QPGlobals::DecodeSourcePath(source)))
                continue;
            if (!QPGlobals::IsSourceLinkValid(name, source, sourceFolder))
                return false;
        }
        return true;
    } catch (const std::exception& e) {
        // The result is false as for a bad link; only the report in failures tells the two apart.
        failures.report(QStringLiteral("AreTOCLinksValid"), e);
        return false;
    }
}
