#pragma once

#include "publish/common/KeywordIndex.h"
#include "publish/common/PageOutput.h"
#include "publish/common/PublishGenerator.h"
#include "publish/common/SearchData.h"
#include "publish/common/TocPages.h"
#include "publish/htmlhelp/MSHHOptions.h"

#include <QString>
#include <QStringList>

// Everything one HTML Help run works on.
struct MSHHPublishJob : PublishJob {
    MSHHOptions options;
    // Empty: the shipped "Components" folder.
    QString componentsFolder;
    // Empty: the page-extension preference, ".html" when that is empty too.
    QString extension;
};

// Publishes a project as Microsoft HTML Help: the frames version (tab bar,
// contents pages, framesets, keyword index page, search pages, the copied
// source tree and images) and the HTML Help Workshop files (qpproject.hhp,
// qptoc.hhc, qpindex.hhk) with "Context-Sensitive Help.txt". Headless; each
// step reports its own failure and the run goes on; only the link check
// stops it.
class MSHHGenerator : public PublishGenerator {
public:
    explicit MSHHGenerator(MSHHPublishJob job);

    Outcome run() override;

    const MSHHPublishJob& job() const { return m_job; }
    const QString& extension() const { return m_ext; }

    // The finish texts for a run that reached its end.
    static QString finishHeadline(const StepFailures& failures);
    static QString finishDetail(const StepFailures& failures);

    // Steps, in run order.
    bool AreTOCLinksValid();
    // Refuses, before anything is written, page sources whose names the
    // project's line-based files cannot hold (a line break or another
    // control character).
    bool AreFileNamesValid();
    void CopyStaticItems();
    void SaveTabFrames();
    void AssignWebFont();
    void AssignWebSize();
    void MakeTOCFiles();
    void CompileIndex();
    void SaveMSIndex();
    void SaveMSTOC();
    void SaveMSProj();
    void SaveCSLinks();
    void SaveSearch();

    // Run state.
    QString webfontface;
    QString webfontsize;
    QStringList topicarray;
    const QString& cslinks() const { return m_toc.cslinks(); }
    const SearchData& search() const { return m_search; }

private:
    TocStyle tocStyle() const;
    FramesetStyle framesetStyle() const;

    MSHHPublishJob m_job;
    const MSHHOptions& o;
    QString m_ext;
    PageOutput m_output;         // the frames version
    PageOutput m_windowsOutput;  // the HTML Help Workshop files, "\r\n" line ends
    TocPages m_toc;
    SearchData m_search;
};
