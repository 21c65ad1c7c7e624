#pragma once

#include "core/XmlRef.h"
#include "publish/common/ProgressSink.h"
#include "publish/pdf/PdfAssembler.h"
#include "publish/pdf/PdfPages.h"
#include "publish/pdf/PdfSettings.h"

#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class QWebEnginePage;
class QWebEngineProfile;

// The options a step reads when it starts.
struct PdfRunOptions {
    PdfSettings settings;
    QPageLayout layout;  // the page setup in use (configured or default)
};

// One PDF run.
struct PdfJob {
    PdfRunOptions options;
    // When set, each step reads the options from here when it starts, so a
    // change in the window reaches the steps still to come.
    std::function<PdfRunOptions()> liveOptions;
    XmlRef helpbook;  // the table of contents; the run works on its own copy
    QString sourceFolder;
    QString output;   // the final PDF
    QString creator;  // "Quillpath - " and the product's web address
};

// The chain of a PDF run: the title page, a first contents pass that
// measures the contents, every page, the numbered contents pass, then the
// assembly. Each step loads one document into a hidden web page, prints it
// on its load's completion, composes the pages with their header into the
// work folder and starts the next step; the event loop runs between steps.
// Failures are reported through QPGlobals alerts; ended() tells how the run
// ended. cancel() or destroying the run ends it: a completion arriving
// afterwards does nothing.
class PdfRun : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Running,
        Finished,   // the PDF is written
        Failed,     // a step failed and told the user
        NoPages,    // the table of contents holds no page: nothing happened
        BadLink,    // a page's source link is invalid (the window closes)
        Cancelled,  // ended from outside
    };

    PdfRun(PdfJob job, ProgressSink& progress, QObject* parent = nullptr);
    ~PdfRun() override;

    // Prepares the run (work folder, page list, link check) and starts its
    // first step; returns at once.
    void start();
    // Ends the run; the work folder and its files stay.
    void cancel();

    Outcome outcome() const { return m_outcome; }
    bool running() const { return m_outcome == Outcome::Running; }
    // The run's work folder (kept after the run); empty before start().
    QString workFolder() const { return m_workFolder; }
    // The kind of the step whose completion is awaited.
    QString pagekind() const { return m_pagekind; }
    // Whether the hidden page is printing (a cancelled run's print included).
    bool printing() const { return m_printing; }
    // The hidden page (tests drive its signals).
    QWebEnginePage* page() const;

    // Run state.
    PDFTempPage titlepagepdf;
    PDFTempPage tocpdf;
    std::vector<PDFTempPage> pagepdfs;
    int headercount = 0;
    int totalpages = 0;

    // The file name of the step kind's temporary PDF ("qppage3.pdf").
    static QString stepFileName(const QString& kind, int pageIndex);

Q_SIGNALS:
    void ended(PdfRun::Outcome outcome);

private:
    // Runs one piece of the chain; an exception ends the run as a failure
    // naming the routine.
    void guarded(const QString& routine, const std::function<void()>& step);
    void generatePages();
    void refreshOptions();
    void end(Outcome outcome);
    void fail(const QString& headline, const QString& detail, bool clearProgress);
    void failKind(PdfFailureKind kind, const QString& routine);
    void clearProgress();

    void publishTitlePage();
    void publishToc(const QString& kind);
    void publishPages();
    void renderPage(int index, bool first);
    void compilePdf();

    bool loadHtml(const QString& name, const QString& html);
    void loadFile(const QString& file);
    void onLoadFinished(bool ok);
    void onPrinted(const QByteArray& data);

    PdfJob m_job;
    ProgressSink& m_progress;
    Outcome m_outcome = Outcome::Running;
    std::shared_ptr<pugi::xml_document> m_toc;  // the run's copy of the table of contents
    pugi::xml_node m_helpbook;
    std::vector<pugi::xml_node> m_pagexnodes;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_workFolder;
    QString m_pagekind;
    int m_pageint = 0;
    int m_barValue = 0;
    bool m_loadPending = false;
    bool m_printPending = false;
    bool m_printing = false;  // the engine is printing, whether or not the run still waits for it
    quint64 m_token = 0;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
};
