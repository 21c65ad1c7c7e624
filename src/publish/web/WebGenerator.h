#pragma once

#include "publish/common/KeywordIndex.h"
#include "publish/common/PageOutput.h"
#include "publish/common/PublishGenerator.h"
#include "publish/common/SearchData.h"
#include "publish/common/TocPages.h"
#include "publish/web/WebOptions.h"

#include <QString>

// Everything one Web-based help run works on.
struct WebPublishJob : PublishJob {
    WebOptions options;
    // Empty: the shipped "Components" folder.
    QString componentsFolder;
    // Empty: the page-extension preference, ".html" when that is empty too.
    QString extension;
};

// Publishes a project as Web-based help: the Publish button's run, headless.
// Each step reports its own failure and the run goes on; only the link check
// stops it.
class WebGenerator : public PublishGenerator {
public:
    explicit WebGenerator(WebPublishJob job);
    WebGenerator(WebPublishJob job, ProgressSink& progress);

    Outcome run() override;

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

    QString GetChapIcon() const;
    QString GetChapOpenIcon() const;
    QString GetPageIcon() const;
    QString GetNavIcon() const;

    // The context-sensitive list collected by the framesets.
    const QString& cslinks() const { return m_toc.cslinks(); }
    const SearchData& search() const { return m_search; }

private:
    TocStyle tocStyle() const;
    FramesetStyle framesetStyle() const;

    WebPublishJob m_job;
    WebOptions& o;
    QString m_ext;
    PageOutput m_output;
    TocPages m_toc;
    SearchData m_search;
};
