#pragma once

#include "core/XmlRef.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/PublisherSettings.h"
#include "publish/common/StepFailures.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

// What every publish run works on, whatever the format.
struct PublishJob {
    XmlRef settings;        // the format's settings element, read through PublisherSettings
    XmlRef helpbook;        // the table of contents
    QString sourceFolder;   // the project's source folder
    QString outputFolder;   // made by the output location, normally empty
    QString version;        // empty: the program's version text
    ProgressSink* progress = nullptr;  // none: nothing is shown
};

// The one shape of a format's generator: a job in, run() out. Each step
// reports its own failure and the run goes on; the run ends by setting the
// finish state.
class PublishGenerator {
public:
    enum class Outcome {
        Refused,   // a required option is missing; nothing written
        Stopped,   // a source link is bad; nothing written, no finish state
        Finished,  // the run reached its end (see failures() for failed steps)
    };
    // A step's name and the words that name it in the finish detail.
    using StepWords = QList<QPair<QString, QString>>;

    virtual ~PublishGenerator() = default;
    virtual Outcome run() = 0;

    const StepFailures& failures() const { return m_failures; }
    // The broadcast to send after the settings were saved.
    const std::optional<SettingsBroadcast>& broadcast() const { return m_broadcast; }
    const PublishJob& publishJob() const { return m_job; }
    const QString& version() const { return m_version; }

    // The finish texts for a run that reached its end. `format` names the
    // output ("Web-based Help"); `guide` ends the detail; `words` names the
    // format's own steps (the common ones are known).
    static QString finishHeadline(const QString& format, const StepFailures& failures);
    static QString finishDetail(const StepFailures& failures, const QString& guide, const StepWords& words = {});
    // The words of the steps every format shares.
    static const StepWords& commonStepWords();

    // The page extension: the job's own, else the preference, else ".html".
    static QString pageExtension(const QString& chosen);
    // The shipped "Components" folder, or the job's own when given.
    static QString componentsFolder(const QString& chosen);

protected:
    // `className` names the generator in failure alerts ("PubWebWin").
    PublishGenerator(const PublishJob& job, const QString& className);

    ProgressSink& progress() const { return *m_progress; }
    void resetProgress();
    // Shows a step's label with an indeterminate bar.
    void beginStep(const QString& label);
    // "Save Current Settings": runs the save under its label and keeps its
    // broadcast; a failed save (already reported) is recorded.
    void saveSettings(const std::function<std::optional<SettingsBroadcast>()>& save);
    // Tells the files the system refused to write (one alert), then stores
    // the finish texts, the folder to open (empty: the output folder) and
    // success.
    void setFinishState(const QString& headline, const QString& detail, const QString& folder = QString());
    // Tells that a shipped component is missing and records it.
    void componentsMissing();

    StepFailures m_failures;
    std::optional<SettingsBroadcast> m_broadcast;

private:
    PublishJob m_job;
    ProgressSink* m_progress;
    QString m_version;
};
