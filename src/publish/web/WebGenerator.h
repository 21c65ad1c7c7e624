#pragma once

#include "core/XmlRef.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/FramesetNames.h"
#include "publish/common/OutputWriter.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/PublisherSettings.h"
#include "publish/common/StepFailures.h"
#include "publish/web/WebOptions.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Everything one Web-based help run works on.
struct WebPublishJob {
    WebOptions options;
    XmlRef helpbook;        // the table of contents
    QString sourceFolder;   // the project's source folder
    QString outputFolder;   // made by the output location, normally empty
    XmlRef settings;        // the `WebHelp` element, saved into when asked
    // Empty: the shipped "Components" folder.
    QString componentsFolder;
    // Empty: the program's version text.
    QString version;
    // Empty: the page-extension preference, ".html" when that is empty too.
    QString extension;
};

// Publishes a project as Web-based help: the Publish button's run, headless.
// Each step reports its own failure and the run goes on; only the link check
// stops it. The run ends by setting the finish state.
class WebGenerator {
public:
    enum class Outcome {
        Refused,   // a required option is missing; nothing written
        Stopped,   // a source link is bad; nothing written, no finish state
        Finished,  // the run reached its end (see failures() for failed steps)
    };

    explicit WebGenerator(WebPublishJob job, ProgressSink& progress = ProgressSink::none());

    Outcome run();

    const StepFailures& failures() const { return m_failures; }
    // The broadcast to send after the settings were saved.
    const std::optional<SettingsBroadcast>& broadcast() const { return m_broadcast; }
    const WebPublishJob& job() const { return m_job; }
    const QString& extension() const { return m_ext; }

    // The finish texts for a run that reached its end.
    static QString finishHeadline(const StepFailures& failures);
    static QString finishDetail(const StepFailures& failures);

    // Steps, in run order.
    bool AreTOCLinksValid();
    void CopyStaticItems();
    void SaveNavBar();
    void MakeTOCFiles();
    void CompileSearch();
    void SaveIndex();
    void SaveCSLinks();
    void SaveSearch();

    // Pieces of the table-of-contents step.
    void CreateTOC(pugi::xml_node openChapter, int number);
    QString CreateTOCSub(pugi::xml_node chapter, pugi::xml_node openChapter, int openNumber, int cellWidth,
                         int indentWidth);
    void CreateFrameset(int chapterNumber, bool main, const QString& name, const QString& source);

    QString GetChapIcon() const;
    QString GetChapOpenIcon() const;
    QString GetPageIcon() const;
    QString GetNavIcon() const;

    const ChapterNumbers& chapters() const { return m_chapters; }

    // Run state.
    QString cslinks;
    QString searchdata;
    int searchnum = 0;
    QStringList indexarray;

private:
    QString outPath(const QString& name) const;
    // Writes a generated page in the chosen character set. A page given a
    // step is written by the worker threads; its failure is reported when
    // the step waits for them (reportWrites).
    void writePage(const QString& name, const QString& text, const QString& charset,
                   const QString& deferredStep = QString());
    void reportWrites();
    // A generated page with a fixed name: refused when a copied item has it.
    void claimFixedName(const QString& name);
    QString componentsFolder() const;
    void componentsMissing();

    void buildTocHead();
    QString chapterRow(bool open, int linkNumber, const QString& icon, const QString& title, int cellWidth,
                       int indentWidth) const;
    QString pageRow(const QString& source, const QString& title, int cellWidth, int indentWidth) const;
    QString tocRow(bool chapter, const QString& target, const QString& icon, const QString& title, int cellWidth,
                   int indentWidth) const;

    WebPublishJob m_job;
    WebOptions& o;
    ProgressSink& m_progress;
    StepFailures m_failures{QStringLiteral("PubWebWin")};
    std::optional<SettingsBroadcast> m_broadcast;
    QString m_ext;
    QString m_version;
    ChapterNumbers m_chapters;
    FramesetNames m_names;
    bool m_namesSeeded = false;
    OutputWriter m_writer;
    // Parts that are the same on every table-of-contents page.
    QString m_tocHead;
    QHash<const void*, QString> m_topRows;
    bool m_componentsReported = false;
};
