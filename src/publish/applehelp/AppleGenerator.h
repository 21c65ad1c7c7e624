#pragma once

#include "core/XmlRef.h"
#include "publish/applehelp/AppleOptions.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/PublisherSettings.h"
#include "publish/common/StepFailures.h"

#include <QString>
#include <optional>

// Everything one Apple Help run works on.
struct ApplePublishJob {
    AppleOptions options;
    XmlRef helpbook;        // the table of contents
    QString sourceFolder;   // the project's source folder
    QString outputFolder;   // the help book folder made by the output location
    XmlRef settings;        // the `AppleHelp` element, saved into when asked
    // Empty: the shipped "Components" folder.
    QString componentsFolder;
    // Empty: the program's version text.
    QString version;
    // Empty: the page-extension preference, ".html" when that is empty too.
    QString extension;
};

// Publishes a project as an Apple Help book: the Publish button's run,
// headless. Each step reports its own failure and the run goes on; only the
// link check stops it. The run ends by setting the finish state.
class AppleGenerator {
public:
    enum class Outcome {
        Refused,   // the image logo has no file; nothing written
        Stopped,   // a source link is bad; nothing written, no finish state
        Finished,  // the run reached its end (see failures() for failed steps)
    };

    explicit AppleGenerator(ApplePublishJob job, ProgressSink& progress = ProgressSink::none());
    ~AppleGenerator();

    Outcome run();

    const StepFailures& failures() const { return m_failures; }
    const std::optional<SettingsBroadcast>& broadcast() const { return m_broadcast; }
    // The context-sensitive help list of the run.
    const QString& cslinks() const { return m_cslinks; }

    // The finish texts for a run that reached its end.
    static QString finishHeadline(const StepFailures& failures);
    static QString finishDetail(const StepFailures& failures);

    // Icon markup of the table-of-contents rows.
    QString GetChapIcon() const;
    QString GetChapOpenIcon() const;
    QString GetPageIcon() const;

private:
    ApplePublishJob m_job;
    const AppleOptions& o;
    ProgressSink& m_progress;
    StepFailures m_failures{QStringLiteral("PubAppleWin")};
    std::optional<SettingsBroadcast> m_broadcast;
    QString m_cslinks;
};
