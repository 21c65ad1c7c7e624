#pragma once

#include "publish/applehelp/AppleOptions.h"
#include "publish/common/PageOutput.h"
#include "publish/common/PublishGenerator.h"
#include "publish/common/TocPages.h"

#include <QString>

// Everything one Apple Help run works on.
struct ApplePublishJob : PublishJob {
    AppleOptions options;
    // Empty: the shipped "Components" folder.
    QString componentsFolder;
    // Empty: the page-extension preference, ".html" when that is empty too.
    QString extension;
};

// Publishes a project as an Apple Help book: the Publish button's run,
// headless. Each step reports its own failure and the run goes on; only the
// link check stops it.
class AppleGenerator : public PublishGenerator {
public:
    explicit AppleGenerator(ApplePublishJob job);
    AppleGenerator(ApplePublishJob job, ProgressSink& progress);

    Outcome run() override;

    // The finish texts for a run that reached its end.
    static QString finishHeadline(const StepFailures& failures);
    static QString finishDetail(const StepFailures& failures);

    // Steps, in run order.
    void CopyStaticItems();
    void MakeTOCFiles();
    void SaveCSLinks();

    // The context-sensitive list collected by the framesets.
    const QString& cslinks() const { return m_toc.cslinks(); }

private:
    TocStyle tocStyle() const;
    FramesetStyle framesetStyle() const;
    // The Apple meta lines of the main frameset.
    QStringList appleMeta(bool main) const;

    ApplePublishJob m_job;
    const AppleOptions& o;
    QString m_ext;
    PageOutput m_output;
    TocPages m_toc;
};
