#pragma once

#include "core/PageBackup.h"
#include "core/XmlRef.h"
#include "publish/common/ProgressSink.h"
#include "publish/pdf/PdfAssembler.h"
#include "publish/pdf/PdfPages.h"
#include "publish/pdf/PdfSettings.h"
#include "web/PrintGrant.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWebEnginePage;
class QWebEngineProfile;
class PageServer;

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
    // How many hidden pages load and print steps at once. The steps still
    // start, are numbered and end up in the document in the chain's order.
    int pagesAtOnce = 1;
    // How long a step may go without progress (its load advancing, its
    // load ending, its print returning); a step that stalls that long fails
    // the run as a page that took too long, named.
    int stepTimeLimitMs = 120000;
    // The limit of one step by its number (0 the title page, 1 the
    // contents, then the pages), where it differs: tests give only the step
    // under test a short one.
    std::function<int(int step)> stepTimeLimitOf;
    // How much longer a print step may take for each MB of its page and
    // each page it lays out: the page's scripts may take the step's limit
    // and its file's allowance to prepare it, and the print itself, during
    // which no script of the page runs, that of the larger of its file and
    // the document its scripts made (its markup, and the pages its height
    // fills); a print gives no sign of progress until it returns. No
    // allowance takes a print past printTimeCeilingMs (a step's own limit
    // above it stays).
    int printTimePerMBMs = 30000;
    int printTimePerPageMs = 1000;
    int printTimeCeilingMs = 600000;
    // The limit of a step's print before its allowance, by its step number,
    // where it differs from the step's limit (0: not): tests give only the
    // print under test a short one, its load the full limit.
    std::function<int(int step)> printTimeLimitOf;
    // Called as each step's print starts, with the time it is granted.
    std::function<void(int step, int limitMs)> onPrint;
    // Called with the routine's name as each routine of the run starts (tests
    // throw from it).
    std::function<void(const QString& routine)> onRoutine;
};

// The number of hidden pages the program's runs use.
int pdfPagesAtOnce();

// The chain of a PDF run: the title page, a first contents pass that
// measures the contents, every page, the numbered contents pass, then the
// assembly. Each step loads one document into a hidden web page and prints
// it on its load's completion; the printed steps are composed with their
// header into the work folder in the chain's order, since each page's
// number depends on every page before it. The steps up to the last page
// start in order as hidden pages come free (job.pagesAtOnce of them); the
// numbered contents pass waits for every page. The event loop runs between
// steps. Failures are reported through QPGlobals alerts; ended() tells how
// the run ended. cancel() or destroying the run ends it: a completion
// arriving afterwards does nothing. The work folder is made once there is
// work (not for a run refused by its settings, its links or an empty
// contents), removed after a finished run whose publish.log is empty and
// after a cancel, and kept (and named) after a failure or warnings. Each
// run removes the work folders of runs whose process has gone.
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
    // Ends the run and removes its work folder.
    void cancel();
    // Runs the event loop until the hidden pages of ended runs are deleted
    // (a print under way is let finish, a minute at most; one that outlasted
    // its step's limit is not waited for): the web engine must not be shut
    // down before.
    static void waitForReleasedPages();
    // The work folders' prefix in the temporary folder: a run's folder is
    // named by it, its process id, "-" and six characters.
    static QString workFolderPrefix();

    Outcome outcome() const { return m_outcome; }
    bool running() const { return m_outcome == Outcome::Running; }
    // The run's work folder; empty before start().
    QString workFolder() const { return m_workFolder; }
    // Whether the work folder is still there after the run ended (see above).
    bool workFolderKept() const { return !m_workFolder.isEmpty() && !m_workFolderRemoved; }
    // What the run did with pages a save that did not finish had left.
    const PageBackup::Outcome& settled() const { return m_settled; }
    // The kind of the step whose completion the chain awaits next (the next
    // one to compose; others may be under way already).
    QString pagekind() const;
    // Whether a hidden page is printing (a cancelled run's print included).
    bool printing() const;
    // The first hidden page (tests drive its signals), and all of them.
    QWebEnginePage* page() const;
    std::vector<QWebEnginePage*> pages() const;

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
    // One hidden page and the step it holds.
    struct Slot {
        QWebEnginePage* page = nullptr;
        int step = -1;  // -1: free
        bool loadPending = false;
        bool preparing = false; // the page's print scripts run, or it is measured
        bool printing = false;  // the engine is printing, whether or not the run still waits for it
        QPageLayout printRoom;  // the page size its print is made on
        quint64 stepToken = 0;  // tells this step's deadline from a later step's
        QElapsedTimer idle;     // since the step last made progress
        int limit = 0;          // how long it may go without
        qint64 bytes = 0;       // the size of the page it loaded
        bool printHung = false; // its print outlasted its limit
        QUrl url;               // the address the step loaded
        int refusedLoads = 0;   // the page's own navigations refused during its load
    };

    // Runs one piece of the chain; an exception ends the run as a failure
    // naming the routine.
    void guarded(const QString& routine, const std::function<void()>& step);
    void generatePages();
    void refreshOptions();
    void end(Outcome outcome);
    void fail(const QString& headline, const QString& detail, bool clearProgress);
    void failKind(PdfFailureKind kind, const QString& routine);
    void clearProgress();
    void makePages();

    // Steps are numbered in the chain's order: the title page, the first
    // contents pass, the pages, the numbered contents pass.
    int tocNumStep() const { return totalpages + 2; }
    QString stepKind(int step) const;
    int stepLimit(int step) const;
    // A print's limit: the step's (or its print's), and the allowance for
    // `bytes` of page.
    int printLimit(int step, const PrintGrant::Measure& measure) const;
    QString stepFile(int step) const;
    void startSteps();
    void startStep(Slot& slot, int step);
    void publishTitlePage(Slot& slot);
    void publishToc(Slot& slot, const QString& kind);
    void publishPages(Slot& slot);
    void renderPage(Slot& slot, int index);
    void composeNext();
    void compose(int step, const QByteArray& printed);
    void compilePdf();

    bool loadHtml(Slot& slot, const QString& name, const QString& html);
    // Loads `file` of the page server's root `root` (serving `folder`).
    void loadFile(Slot& slot, const QString& root, const QString& folder, const QString& file);
    // Whether a hidden page may go to `url`: only the step's own load.
    bool allowNavigation(Slot& slot, const QUrl& url, bool mainFrame);
    // A line of publish.log in the work folder (the folder is then kept).
    void note(const QString& line);
    // A line naming what a page asked for and did not get, once a run.
    void noteOnce(const QString& line);
    void onLoadFinished(Slot& slot, bool ok);
    void preparePrint(Slot& slot);
    // Runs `script` in the page, apart from its own scripts; `then` runs
    // with the answer if it comes while the step still waits for it.
    void whenAnswered(Slot& slot, const QString& script, const std::function<void(Slot&, const QVariant&)>& then);
    void print(Slot& slot, const PrintGrant::Measure& measure);
    void onPrinted(Slot& slot, const QByteArray& data);
    void onDeadline(Slot& slot, quint64 stepToken);
    void armDeadline(Slot& slot, int ms);
    bool makeWorkFolder();
    // What a step prints, for messages: "The title page", "The page "Intro" (intro.htm)".
    QString stepTitle(int step) const;

    PdfJob m_job;
    ProgressSink& m_progress;
    Outcome m_outcome = Outcome::Running;
    std::shared_ptr<pugi::xml_document> m_toc;  // the run's copy of the table of contents
    pugi::xml_node m_helpbook;
    std::vector<pugi::xml_node> m_pagexnodes;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_workFolder;
    bool m_workFolderRemoved = false;
    QString m_pagekind;
    int m_pageint = 0;
    int m_barValue = 0;
    int m_nextStep = 0;                    // the next step to start
    int m_nextCompose = 0;                 // the next step to compose
    std::map<int, QByteArray> m_printed;   // printed steps waiting for their turn
    bool m_composeQueued = false;
    quint64 m_token = 0;
    quint64 m_stepTokens = 0;
    QWebEngineProfile* m_profile = nullptr;
    PageServer* m_server = nullptr;  // serves the pages' files; owned by the profile
    QStringList m_workNames;         // the work folder's files the pages may load
    QSet<QString> m_noted;           // the refusals named in publish.log
    PageBackup::Outcome m_settled;
    QString m_titleRoot;             // the custom title page's folder, while its step runs
    std::vector<Slot> m_slots;
};
