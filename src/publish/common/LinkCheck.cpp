#include "publish/common/LinkCheck.h"

#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/StepFailures.h"

#include <exception>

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
        for (size_t i = 0; i < pages.size(); ++i) {
            progress.setValue(int(i));
            const QString name = QString::fromUtf8(pages[i].attribute("name").value());
            const QString source = QString::fromUtf8(pages[i].attribute("source").value());
            if (!QPGlobals::IsSourceLinkValid(name, source, sourceFolder))
                return false;
        }
        return true;
    } catch (const std::exception& e) {
        failures.report(QStringLiteral("AreTOCLinksValid"), QString::fromUtf8(e.what()));
        return false;
    }
}
