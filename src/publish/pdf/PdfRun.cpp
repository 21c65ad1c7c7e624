/*
 * Publishes a help book as PDF in numbered steps: the title page, a first contents pass, one step
 * per topic, then the contents again with page numbers. Each step occupies a slot with its own web
 * page and goes through load, script preparation and print, several slots at a time. Printed bytes
 * may come back in any order; they wait in m_printed and are composed strictly by step number,
 * because header numbers and topic records depend on it. After the last step the parts are joined
 * into the output. end() fixes the outcome and raises m_token, which makes late callbacks drop
 * out.
 */
#include "publish/pdf/PdfRun.h"

#include "publish/common/StepFailures.h"

#include "core/PageBackup.h"
#include "core/TempFiles.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/SourceTree.h"
#include "web/PageServer.h"
#include "web/PrintingPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPointer>
#include <QRectF>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// A page that never shows a dialog of its own, and asks before it goes
// anywhere.
class QuietPage : public QWebEnginePage {
public:
    // Both decisions are left to the run through callbacks: `allow` is asked about each
    // navigation, `stopped` hears of local loads the engine refused.
    QuietPage(QWebEngineProfile* profile, std::function<bool(const QUrl&, bool)> allow,
              std::function<void(const QUrl&)> stopped)
        : QWebEnginePage(profile), m_allow(std::move(allow)), m_stopped(std::move(stopped)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return m_allow(url, isMainFrame);
    }
    // The three dialog calls return at once, so a script that opens one gets the answer of a
    // cancelled dialog and does not hold up the load.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    // The engine stops a page's load of a local file before it asks: its
    // message is the only word of it.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        // An empty address means the message is about something else, and it is dropped.
        if (const QUrl url = PageServer::stoppedLocalLoad(message); !url.isEmpty())
            m_stopped(url);
    }

private:
    std::function<bool(const QUrl&, bool)> m_allow;
    std::function<void(const QUrl&)> m_stopped;
};

// The page server's roots: the source folder, and the run's own pages in
// the work folder.
const QString kSourceRoot = QStringLiteral("source");
const QString kWorkRoot = QStringLiteral("work");

const QString kConvertFailed = QStringLiteral("HTML could not be converted to PDF for ");

// Measured from the next step to compose to the next to start, so steps still loading or printing
// count as well.
const int kMaxPrintedAhead = 256;

// Removes the work folders of runs whose process is gone.
void removeStaleWorkFolders() {
    // Matches the names makeWorkFolder() gives out, such as Quillpath-4711-aB3xYz. The two must
    // change together, or old folders are no longer recognised.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        PdfRun::workFolderPrefix() + QStringLiteral("([0-9]+)-[A-Za-z0-9]{6}")));
    const QDir temp(QDir::tempPath());
    for (const QFileInfo& item : temp.entryInfoList({PdfRun::workFolderPrefix() + QLatin1Char('*')},
                                                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QRegularExpressionMatch m = name.match(item.fileName());
        // The temporary folder may be shared, so folders of other users are passed over.
        if (!m.hasMatch() || item.ownerId() != ::getuid())
            continue;
        bool ok = false;
        const pid_t pid = pid_t(m.captured(1).toLongLong(&ok));
        // kill() reads zero and negative ids as process groups, so these are left out, and so is
        // this process, whose own run may still be using its folder.
        if (!ok || pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 delivers nothing and only tests for the process. ESRCH alone proves that it is
        // gone; a refusal for lack of permission means it exists, and its folder stays.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        QDir(item.filePath()).removeRecursively();
    }
}

}  // namespace

int pdfPagesAtOnce() {
    return 4;
}

// Takes over the job and nothing else; the work folder, the profile and the pages are made by
// generatePages().
PdfRun::PdfRun(PdfJob job, ProgressSink& progress, QObject* parent)
    : QObject(parent), m_job(std::move(job)), m_progress(progress) {}

PdfRun::~PdfRun() {
    // A QPointer to this object is cleared only in the QObject destructor, so a callback that
    // arrives while the pages are being stopped is turned away by the changed token.
    ++m_token;
    // Ended from outside: as a cancel.
    if (m_outcome == Outcome::Running && !m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
    // Without slots no page uses the profile, and deleting a null pointer does nothing.
    if (m_slots.empty()) {
        delete m_profile;
        return;
    }
    // A page whose print has not returned goes when it returns; the profile
    // follows its last page.
    for (Slot& slot : m_slots) {
        // Done before the stop, so that the signals of an aborted load do not come back into a run
        // that is being destroyed.
        slot.page->disconnect(this);
        if (!PrintingPages::printing(slot.page))
            slot.page->triggerAction(QWebEnginePage::Stop);
        PrintingPages::release(slot.page, slot.page, slot.printHung);
    }
    PrintingPages::releaseProfile(m_profile);
}

void PdfRun::waitForReleasedPages() {
    PrintingPages::waitForReleased(65000);
}

// Used both to name new folders and to find stale ones; folders made under an earlier prefix would
// no longer be cleaned up.
QString PdfRun::workFolderPrefix() {
    return QStringLiteral("Quillpath-");
}

QWebEnginePage* PdfRun::page() const {
    return m_slots.empty() ? nullptr : m_slots.front().page;
}

std::vector<QWebEnginePage*> PdfRun::pages() const {
    std::vector<QWebEnginePage*> all;
    for (const Slot& slot : m_slots)
        all.push_back(slot.page);
    return all;
}

// Can stay true after the run has ended, since end() leaves running prints alone and the flag
// falls only when printToPdf() answers.
bool PdfRun::printing() const {
    for (const Slot& slot : m_slots)
        if (slot.printing)
            return true;
    return false;
}

// The index counts for topic pages only: step 2 is topic 0 and gives "qppage0.pdf". Other kinds
// ignore it, so stepFile() may pass -2 for the title page.
QString PdfRun::stepFileName(const QString& kind, int pageIndex) {
    if (kind == QLatin1String("qppage"))
        return kind + QString::number(pageIndex) + QStringLiteral(".pdf");
    return kind + QStringLiteral(".pdf");
}

QString PdfRun::stepKind(int step) const {
    if (step == 0)
        return QStringLiteral("qptitle");
    if (step == 1)
        return QStringLiteral("qptoc");
    if (step == tocNumStep())
        return QStringLiteral("qptocnum");
    return QStringLiteral("qppage");
}

QString PdfRun::pagekind() const {
    if (m_slots.empty())
        return m_pagekind;
    // Follows the step to be composed next, not the ones loading. The limit is needed at the end,
    // when m_nextCompose has moved one past the last step.
    return stepKind(std::min(m_nextCompose, tocNumStep()));
}

QString PdfRun::stepFile(int step) const {
    return stepFileName(stepKind(step), step - 2);
}

void PdfRun::cancel() {
    if (m_outcome != Outcome::Running)
        return;
    end(Outcome::Cancelled);
}

// The single way out of a run, whatever the outcome. The first outcome stands, so a failure that
// follows a cancel changes nothing.
void PdfRun::end(Outcome outcome) {
    if (m_outcome != Outcome::Running)
        return;
    // Set before the loads are stopped, because a stopped load may report as finished and
    // onLoadFinished() ignores that once the run is no longer running.
    m_outcome = outcome;
    ++m_token;
    // Stopping a page mid-print crashes the web engine; a print runs out.
    for (Slot& slot : m_slots) {
        if (slot.loadPending && !slot.printing)
            slot.page->triggerAction(QWebEnginePage::Stop);
        slot.loadPending = false;
        slot.step = -1;
    }
    // Steps that were printed but not yet composed are given up along with their memory.
    m_printed.clear();
    // Only a cancel removes the folder here. A failed run keeps it, as its alert names the folder,
    // and a finished one leaves the decision to compilePdf().
    if (outcome == Outcome::Cancelled && !m_workFolder.isEmpty())
        m_workFolderRemoved = QDir(m_workFolder).removeRecursively();
    // Comes last, when slots and folder are settled, so that a listener finds the final state.
    Q_EMIT ended(outcome);
}

void PdfRun::clearProgress() {
    m_progress.setLabel(QString());
    m_progress.setMaximum(100);
    m_progress.setValue(0);
}

// Shows the alert, then ends the run as failed. The folder is mentioned only if it exists, so a
// failure before makeWorkFolder() gives the plain text.
void PdfRun::fail(const QString& headline, const QString& detail, bool clear) {
    if (clear)
        clearProgress();
    QString text = detail;
    if (!m_workFolder.isEmpty() && QFileInfo(m_workFolder).isDir())
        text += QStringLiteral("\n\nThe work files of this run are kept in ") + QDir::toNativeSeparators(m_workFolder);
    QPGlobals::AlertWarning(headline, text);
    end(Outcome::Failed);
}

void PdfRun::failKind(PdfFailureKind kind, const QString& routine) {
    fail(pdfFailureHeadline(kind), pdfFailureDetail(routine), true);
}

// Called again before each use of the options, so a change made during a run takes effect from the
// next step on. Without liveOptions the copy in the job stays in force.
void PdfRun::refreshOptions() {
    if (m_job.liveOptions)
        m_job.options = m_job.liveOptions();
}

// --- Preparing the run ---------------------------------------------------------------

void PdfRun::guarded(const QString& routine, const std::function<void()>& step) {
    // Steps and engine callbacks run inside this call, since an exception must not travel through
    // Qt's event loop. When calls are nested the inner one catches first, and its routine is the
    // one named. out_of_range has to come before exception, its base class.
    try {
        if (m_job.onRoutine)
            m_job.onRoutine(routine);
        step();
    } catch (const std::out_of_range&) {
        failKind(PdfFailureKind::OutOfBounds, routine);
    } catch (const std::exception& e) {
        if (StepFailures::isProgramFault(e))
            failKind(PdfFailureKind::Unknown, routine);
        else
            fail(QStringLiteral("Your PDF file could not be published."),
                 StepFailures::detailOf(e, QStringLiteral("PubPDFWin"), routine), true);
    }
}

void PdfRun::start() {
    guarded(QStringLiteral("GeneratePages"), [this] { generatePages(); });
}

void PdfRun::generatePages() {
    // A work folder means that the run has already begun, so a second start() is ignored.
    if (m_outcome != Outcome::Running || !m_workFolder.isEmpty())
        return;
    refreshOptions();
    const PdfSetupProblem problem = pdfPageSetupProblem(m_job.options.layout);
    // Tested before anything is written; the progress bar has not been touched either and needs no
    // reset.
    if (!problem.empty()) {
        fail(problem.headline, problem.detail, false);
        return;
    }
    pagepdfs.clear();
    m_pagexnodes.clear();
    headercount = 0;

    // The run keeps its own copy: an edit made meanwhile does not pair rows
    // with other pages' records.
    m_toc = XmlRef::newDocument();
    // Without a help book m_helpbook gets no node, the page list stays empty and the run ends as
    // NoPages.
    if (m_job.helpbook)
        m_helpbook = m_toc->append_copy(m_job.helpbook.node());
    if (m_helpbook)
        for (const pugi::xpath_node& found : m_helpbook.select_nodes(".//page"))
            m_pagexnodes.push_back(found.node());
    totalpages = int(m_pagexnodes.size());
    if (totalpages == 0) {
        end(Outcome::NoPages);
        return;
    }
    m_progress.setLabel(QStringLiteral("Compiling Topics..."));
    m_progress.setMaximum(totalpages);
    m_progress.setValue(0);
    // All links are checked up front, so a bad one at the end of the book stops the run before any
    // page is rendered or any work folder made.
    for (int i = 0; i < totalpages; ++i) {
        const pugi::xml_node page = m_pagexnodes[size_t(i)];
        if (!QPGlobals::IsSourceLinkValid(QString::fromUtf8(page.attribute("name").value()),
                                          QString::fromUtf8(page.attribute("source").value()),
                                          m_job.sourceFolder)) {
            clearProgress();
            end(Outcome::BadLink);
            return;
        }
        m_progress.setValue(i);
    }
    // Needed before the pages are settled below: note() drops its line while there is no work
    // folder to hold the log.
    if (!makeWorkFolder())
        return;
    // A page torn by a save that was killed is put back before it is read,
    // and named in the log. The folder settled is the one the page is read
    // from (its source resolved), opened beneath the source folder, never
    // by its path: one swapped for a link to an outside folder is not touched.
    const SourceTree tree(m_job.sourceFolder);
    QSet<QString> folders;
    for (const pugi::xml_node page : m_pagexnodes) {
        const ResolvedSource resolved =
            resolveSourcePath(m_job.sourceFolder, QString::fromUtf8(page.attribute("source").value()));
        if (resolved.path.isEmpty())
            continue;
        const QFileInfo file(resolved.path);
        // Several topics often share a folder; it is settled once.
        if (folders.contains(file.absolutePath()))
            continue;
        folders.insert(file.absolutePath());
        QByteArray name;
        const OwnedFd folder = tree.folderOf(file.absoluteFilePath(), &name);
        if (folder.valid())
            m_settled += PageBackup::settleFolder(folder.get(), QFile::encodeName(file.absolutePath()));
    }
    for (const QString& notice : m_settled.notices())
        noteOnce(notice);
    makePages();
    startSteps();
}

// The process id goes into the name so that a later run can tell whether the owner is still alive.
bool PdfRun::makeWorkFolder() {
    removeStaleWorkFolders();
    m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + workFolderPrefix() +
                                                QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    // The folder has to outlast this object after a failure, so it is removed by hand where the
    // outcome calls for it.
    m_tempDir->setAutoRemove(false);
    if (!m_tempDir->isValid()) {
        fail(QStringLiteral("Your PDF file could not be published."),
             QStringLiteral("Unable to save temporary work files during the PDF publishing process."), true);
        return false;
    }
    m_workFolder = m_tempDir->path();
    return true;
}

void PdfRun::makePages() {
    if (!m_slots.empty())
        return;
    m_profile = new QWebEngineProfile;  // off the record: nothing kept on disk
    // The pages may outlive the run: the server lives as long as the profile.
    // Pages load the source folder's files and the run's own pages only.
    m_server = PageServer::install(m_profile);
    m_server->setRoot(kSourceRoot, m_job.sourceFolder);
    // The list of served names starts empty; loadHtml() adds each generated page just before
    // loading it.
    m_server->setFiles(kWorkRoot, m_workFolder, {});
    connect(m_server, &PageServer::refused, this, [this](const QUrl&, const QString& path, PageServer::Refusal why) {
        if (m_outcome == Outcome::Running && !path.isEmpty())
            noteOnce(PageServer::refusalText(path, why));
    });
    // Sized once and not changed afterwards: callbacks keep slot numbers, and armDeadline(),
    // whenAnswered() and print() work them out from a slot's address. A setting of 0 or less still
    // gives one slot.
    m_slots.resize(size_t(std::max(1, m_job.pagesAtOnce)));
    for (size_t i = 0; i < m_slots.size(); ++i) {
        QWebEnginePage* page = new QuietPage(m_profile, [this, i](const QUrl& url, bool mainFrame) {
            return i < m_slots.size() && allowNavigation(m_slots[i], url, mainFrame);
        }, [this](const QUrl& url) {
            if (m_outcome == Outcome::Running)
                noteOnce(PageServer::refusalText(url.toDisplayString(), PageServer::Refusal::BadAddress));
        });
        // Keeps the background colours and images of the page in the PDF.
        page->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
        page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        // Any advance of the load counts as progress of its step.
        connect(page, &QWebEnginePage::loadProgress, this, [this, i](int) {
            // A negative step marks a free slot, whose clock is of no interest.
            if (m_slots[i].step >= 0)
                m_slots[i].idle.restart();
        });
        connect(page, &QWebEnginePage::loadFinished, this, [this, i](bool ok) {
            guarded(QStringLiteral("HelpViewer"), [&] { onLoadFinished(m_slots[i], ok); });
        });
        m_slots[i].page = page;
    }
}

// --- Steps ------------------------------------------------------------------------------

// Starts the steps that may start: in order, on free pages, up to the last
// page; the numbered contents pass once every page is composed.
void PdfRun::startSteps() {
    for (Slot& slot : m_slots) {
        // Looked at again for each slot, because startStep() can fail on the spot and end the run.
        if (m_outcome != Outcome::Running)
            return;
        if (slot.step >= 0)
            continue;
        // Printed steps wait for their turn in memory: a few hundred at most.
        const bool pageStep = m_nextStep < tocNumStep() && m_nextStep - m_nextCompose < kMaxPrintedAhead;
        // The numbered pass reads the page counts of the title, the first contents pass and all
        // topics, and compose() is what records them.
        const bool tocNum = m_nextStep == tocNumStep() && m_nextCompose == tocNumStep();
        if (!pageStep && !tocNum)
            return;
        // The counter moves on before the step runs, so the same step is not handed out twice.
        startStep(slot, m_nextStep++);
    }
}

// The per-step function, when given, takes the place of the general limit; a negative result
// counts as 0.
int PdfRun::stepLimit(int step) const {
    return std::max(0, m_job.stepTimeLimitOf ? m_job.stepTimeLimitOf(step) : m_job.stepTimeLimitMs);
}

int PdfRun::printLimit(int step, const PrintGrant::Measure& measure) const {
    // Zero or less means that the step has no print limit of its own, and its ordinary limit is
    // the base of the grant.
    const int own = m_job.printTimeLimitOf ? m_job.printTimeLimitOf(step) : 0;
    return PrintGrant::grantMs(measure, {own > 0 ? own : stepLimit(step), m_job.printTimePerMBMs,
                                         m_job.printTimePerPageMs, m_job.printTimeCeilingMs});
}

void PdfRun::startStep(Slot& slot, int step) {
    slot.step = step;
    // Unique for the whole run, since a slot is used again: a timer or answer meant for its
    // previous step carries an older number and is ignored.
    slot.stepToken = ++m_stepTokens;
    slot.limit = stepLimit(step);
    slot.printHung = false;
    slot.preparing = false;
    slot.bytes = 0;
    slot.idle.start();
    // Armed after the limit and the clock are set, as onDeadline() compares the two.
    armDeadline(slot, slot.limit);
    if (step == 0) {
        guarded(QStringLiteral("PublishTitlePage"), [&] { publishTitlePage(slot); });
    } else if (step == 1) {
        guarded(QStringLiteral("PublishTOC"), [&] { publishToc(slot, QStringLiteral("qptoc")); });
    } else if (step == 2) {
        // The first topic sets up the progress bar for all of them; as steps start in order, this
        // happens before any other topic counts itself in.
        guarded(QStringLiteral("PublishPages"), [&] { publishPages(slot); });
    } else if (step < tocNumStep()) {
        guarded(QStringLiteral("RenderPage"), [&] { renderPage(slot, step - 2); });
    } else {
        guarded(QStringLiteral("PublishTOC"), [&] { publishToc(slot, QStringLiteral("qptocnum")); });
    }
}

// Writes a generated page to the work folder and loads it from there. On failure the run has
// already ended when this returns false, so the callers need not look at the result.
bool PdfRun::loadHtml(Slot& slot, const QString& name, const QString& html) {
    const QString file = QDir(m_workFolder).filePath(name);
    QFile f(file);
    // The count is compared in UTF-8 bytes, not characters. The flush belongs to the test, because
    // a full disk may show only when buffered data is written out.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(html.toUtf8()) != html.toUtf8().size() ||
        !f.flush()) {
        fail(QStringLiteral("Your PDF file could not be published."),
             QStringLiteral("Unable to save temporary work files during the PDF publishing process.\n\n") +
                 StepFailures::unwrittenDetail(f.errorString(), {file}),
             true);
        return false;
    }
    f.close();
    // The server has to know the name before the page asks for it, so the list is passed on ahead
    // of the load.
    if (!m_workNames.contains(name)) {
        m_workNames << name;
        m_server->setFiles(kWorkRoot, m_workFolder, m_workNames);
    }
    loadFile(slot, kWorkRoot, m_workFolder, file);
    return true;
}

void PdfRun::loadFile(Slot& slot, const QString& root, const QString& folder, const QString& file) {
    // Flag, counter and address are set before load(), since the engine may ask allowNavigation()
    // about this very load, and that compares with slot.url.
    slot.loadPending = true;
    slot.refusedLoads = 0;
    slot.url = PageServer::urlOf(root, folder, file);
    // Goes into the print limit later, so that a larger file may be granted more time.
    slot.bytes = QFileInfo(file).size();
    // The last print turned the page's scripts off.
    slot.page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    slot.page->load(slot.url);
}

bool PdfRun::allowNavigation(Slot& slot, const QUrl& url, bool mainFrame) {
    // Frames load what the page server gives them; the page itself stays
    // the step's document and prints as it stands.
    if (!mainFrame || url.adjusted(QUrl::RemoveFragment) == slot.url.adjusted(QUrl::RemoveFragment))
        return true;
    if (slot.step >= 0 && m_outcome == Outcome::Running) {
        // Counted only while the load is pending, for onLoadFinished(): there a refused navigation
        // explains a load reported as failed.
        if (slot.loadPending)
            ++slot.refusedLoads;
        note(QStringLiteral("%1: the page went on to \"%2\", which was not followed; the page was printed as it "
                            "stood.")
                 .arg(stepFile(slot.step), url.toDisplayString()));
    }
    return false;
}

// Several pages can ask for the same refused file; the log names it once per run.
void PdfRun::noteOnce(const QString& line) {
    if (!m_noted.contains(line)) {
        m_noted.insert(line);
        note(line);
    }
}

// Opens, appends and closes for each line, so the log is complete at any moment and can be shared
// with the assembly. If it cannot be opened, the line is lost without a message.
void PdfRun::note(const QString& line) {
    QFile log(QDir(m_workFolder).filePath(QStringLiteral("publish.log")));
    if (m_workFolder.isEmpty() || !log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream(&log) << line << '\n';
}

void PdfRun::publishTitlePage(Slot& slot) {
    refreshOptions();
    const PdfSettings& s = m_job.options.settings;
    m_pagekind = QStringLiteral("qptitle");
    m_progress.setLabel(QStringLiteral("Publishing Title Page..."));
    m_progress.setMaximum(0);
    m_progress.setValue(0);
    // An index outside the list is passed on with an empty text, so the list is not read out of
    // range.
    const QString family = pdfFontFamily(s.fontIndex, s.fontIndex >= 0 && s.fontIndex < pdfFontEntries().size()
                                                          ? pdfFontEntries()[s.fontIndex]
                                                          : QString());
    // Three cases: the generated page, the chosen file loaded from where it lies, or a generated
    // notice when that file is not set or is no regular file.
    if (s.titleMode == PdfTitleMode::Generic) {
        loadHtml(slot, QStringLiteral("qptitle.html"), pdfTitlePageHtml(family, s.title, s.author));
    } else if (!s.customTitlePage.isEmpty() && QFileInfo(s.customTitlePage).isFile()) {
        // The title page's folder is served while its step runs, under a
        // name the other pages cannot guess.
        const QString folder = QFileInfo(s.customTitlePage).absolutePath();
        m_titleRoot = QStringLiteral("title-") + QString::number(QRandomGenerator::global()->generate64(), 16);
        m_server->setRoot(m_titleRoot, folder);
        loadFile(slot, m_titleRoot, folder, s.customTitlePage);
    } else {
        loadHtml(slot, QStringLiteral("qptitle.html"), pdfFallbackTitlePageHtml(family));
    }
}

// Runs twice. The first pass finds out how many pages the contents take; only then can the second
// print real numbers, as the topics come after the contents.
void PdfRun::publishToc(Slot& slot, const QString& kind) {
    refreshOptions();
    const PdfSettings& s = m_job.options.settings;
    m_pagekind = kind;
    const bool final = kind == QLatin1String("qptocnum");
    int first = 0;
    if (final) {
        const PdfNumbering n = pdfNumbering(titlepagepdf.pagecount, tocpdf.pagecount);
        // The two start numbers are kept in the records because compilePdf() points the bookmarks
        // at them.
        titlepagepdf.pagestart = n.titleStart;
        tocpdf.pagestart = n.tocStart;
        first = n.firstTopic;
    }
    int bar = 0;
    if (m_helpbook) {
        m_progress.setLabel(final ? QStringLiteral("Finishing Table of Contents and Page Numbering...")
                                  : QStringLiteral("Compiling Table of Contents..."));
        m_progress.setMaximum(totalpages);
        m_progress.setValue(0);
    }
    const QString family = pdfFontFamily(s.fontIndex, s.fontIndex >= 0 && s.fontIndex < pdfFontEntries().size()
                                                          ? pdfFontEntries()[s.fontIndex]
                                                          : QString());
    const TocPageResult toc = pdfTocPageHtml(m_helpbook, family, s.tocTitle, final, pagepdfs, first,
                                             [&] { m_progress.setValue(++bar); });
    // An alert that does not end the run: the contents page is printed with the rows it has. The
    // first pass gives no failures, as records are looked up in the final pass only.
    for (const QString& routine : toc.failedRoutines) {
        clearProgress();
        reportPdfFailure(PdfFailureKind::OutOfBounds, routine);
    }
    m_progress.setLabel(final ? QStringLiteral("Finishing Table of Contents and Page Numbering...")
                              : QStringLiteral("Publishing Table of Contents..."));
    m_progress.setMaximum(0);
    m_progress.setValue(0);
    loadHtml(slot, kind + QStringLiteral(".html"), toc.html);
}

void PdfRun::publishPages(Slot& slot) {
    m_progress.setLabel(QStringLiteral("Publishing Pages in PDF..."));
    m_progress.setMaximum(totalpages);
    m_progress.setValue(0);
    m_barValue = 0;
    m_pagekind = QStringLiteral("qppage");
    m_pageint = 0;
    renderPage(slot, 0);
}

void PdfRun::renderPage(Slot& slot, int index) {
    // at() throws for an index outside the list, and guarded() turns that into the out of bounds
    // alert.
    const pugi::xml_node page = m_pagexnodes.at(size_t(index));
    const QString name = QString::fromUtf8(page.attribute("name").value());
    const QString source = QString::fromUtf8(page.attribute("source").value());
    m_pagekind = QStringLiteral("qppage");
    m_pageint = index;
    m_progress.setLabel(QStringLiteral("Publishing \"") + name + QStringLiteral("\"..."));
    m_progress.setMaximum(totalpages);
    // Counts the topics started, not those finished, so the bar can be full while the last ones
    // are still printing.
    m_progress.setValue(++m_barValue);
    const ResolvedSource resolved = resolveSourcePath(m_job.sourceFolder, source);
    // Looked up again although generatePages() checked the links: the file may have been moved or
    // deleted since.
    if (!resolved.found() || !QFileInfo(resolved.path).isFile()) {
        fail(QStringLiteral("A TOC Topic's Source Path does not point to a valid HTML file. Please fix that link "
                            "before publishing."),
             QStringLiteral("Page Topic: ") + name + QStringLiteral("\nSource Path: ") +
                 QPGlobals::DecodeSourcePath(source),
             true);
        return;
    }
    loadFile(slot, kSourceRoot, m_job.sourceFolder, resolved.path);
}

// --- Completions -----------------------------------------------------------------------

void PdfRun::armDeadline(Slot& slot, int ms) {
    // The position is captured in place of a reference, which works only for a slot that is an
    // element of m_slots.
    const size_t index = size_t(&slot - m_slots.data());
    const quint64 stepToken = slot.stepToken;
    // Timers are not cancelled. Start, preparation and print arm one each, so several can be
    // pending for a step; onDeadline() sorts out those that come too early or belong to an earlier
    // step. With `this` as context, none fires after the run is destroyed.
    QTimer::singleShot(std::max(0, ms), this, [this, index, stepToken] {
        onDeadline(m_slots[index], stepToken);
    });
}

QString PdfRun::stepTitle(int step) const {
    if (step == 0)
        return QStringLiteral("The title page");
    if (step == 1 || step == tocNumStep())
        return QStringLiteral("The table of contents");
    const pugi::xml_node page = m_pagexnodes.at(size_t(step - 2));
    // Both values go in with one call, so a page name that contains "%2" is not filled in by the
    // second.
    return QStringLiteral("The page \"%1\" (%2)")
        .arg(QString::fromUtf8(page.attribute("name").value()),
             QPGlobals::DecodeSourcePath(QString::fromUtf8(page.attribute("source").value())));
}

// A step fails only when it has made no progress for its limit: a large
// page that keeps loading, or whose print is under way, has its time.
void PdfRun::onDeadline(Slot& slot, quint64 stepToken) {
    if (m_outcome != Outcome::Running || slot.step < 0 || slot.stepToken != stepToken)
        return;
    const qint64 idle = slot.idle.elapsed();
    // With a limit of 60000 and progress 45000 ms ago, the timer is set again for the remaining
    // 15000 ms.
    if (idle < slot.limit) {
        armDeadline(slot, int(slot.limit - idle));
        return;
    }
    // Rounded to the nearest second, but at least 1: 1500 ms reads as 2 seconds, 300 ms as 1.
    const int seconds = std::max(1, (slot.limit + 500) / 1000);
    const QString plural = seconds == 1 ? QString() : QStringLiteral("s");
    if (slot.preparing) {
        fail(stepTitle(slot.step) + QStringLiteral(" took too long to print."),
             QStringLiteral("Its scripts did not let it print within %1 second%2, so publishing stopped.")
                 .arg(seconds)
                 .arg(plural),
             true);
        return;
    }
    if (slot.printing) {
        // Set before the failure is reported, as the destructor hands it on when it releases the
        // page with its print still out.
        slot.printHung = true;
        fail(stepTitle(slot.step) + QStringLiteral(" took too long to print."),
             QStringLiteral("Its printing did not end in %1 second%2, the time allowed for a page of its size, so "
                            "publishing stopped. A very large or busy page may need to be split or simplified.\n"
                            "Its print may never end: it then keeps one processor core busy until Quillpath quits.")
                 .arg(seconds)
                 .arg(seconds == 1 ? QString() : QStringLiteral("s")),
             true);
        return;
    }
    // Neither preparing nor printing, so the step was still loading.
    fail(stepTitle(slot.step) + QStringLiteral(" took too long to convert to PDF."),
         QStringLiteral("It made no progress for %1 second%2, so publishing stopped. A very large or busy page "
                        "may need to be split or simplified.")
             .arg(seconds)
             .arg(seconds == 1 ? QString() : QStringLiteral("s")),
         true);
}

void PdfRun::onLoadFinished(Slot& slot, bool ok) {
    // One completion per load: a second one of the same load is ignored.
    if (!slot.loadPending || m_outcome != Outcome::Running)
        return;
    // A navigation of the page's own that was refused ends the load as
    // failed: the page prints as it stands.
    if (!ok && slot.refusedLoads > 0)
        ok = true;
    slot.loadPending = false;
    // The title page's folder is withdrawn as soon as its load has ended, well or badly.
    if (slot.step == 0 && !m_titleRoot.isEmpty()) {
        m_server->removeRoot(m_titleRoot);
        m_titleRoot.clear();
    }
    const QString fileName = stepFile(slot.step);
    if (!ok) {
        fail(kConvertFailed + fileName, pdfFailureDetail(QStringLiteral("HelpViewer")), false);
        return;
    }
    refreshOptions();
    // The options may have changed since the run began, and a layout without room must not reach
    // the engine's print.
    const PdfSetupProblem problem = pdfPageSetupProblem(m_job.options.layout);
    if (!problem.empty()) {
        fail(problem.headline, problem.detail, true);
        return;
    }
    const QSizeF box = PdfGeometry::fromLayout(m_job.options.layout).renderBox();
    // The print uses a sheet exactly the size of the render box, without margins;
    // composePdfPages() puts the result on the real paper. Portrait also holds for landscape
    // paper, because the box already has its longer side as width and would be turned otherwise.
    // ExactMatch stops Qt from swapping the box for a standard size close to it.
    slot.printRoom = QPageLayout(QPageSize(box, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    preparePrint(slot);
}

// A print runs in three turns of the renderer, each answered before the
// next starts, so a page's script can hold the run only as long as the
// step's limit: the page's own print handlers run, then its scripts are
// turned off and the document they made is measured, then it prints.
// Only the last turn, in which no script of the page can run, is granted
// time for the document's size.
void PdfRun::preparePrint(Slot& slot) {
    slot.preparing = true;
    // Only the size of the file is known at this point; the document itself is measured after its
    // scripts are off.
    slot.limit = printLimit(slot.step, {slot.bytes, 0});
    slot.idle.restart();
    armDeadline(slot, slot.limit);
    // Sent by hand because the page's own handlers could no longer run at the print, when scripts
    // are off. The closing 0 gives the script a plain result, which is ignored.
    const QString handlers = QStringLiteral("dispatchEvent(new Event('beforeprint')); 0");
    whenAnswered(slot, handlers, [this](Slot& slot, const QVariant&) {
        slot.page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        slot.idle.restart();
        // Asked after the change of settings, so answered once no script
        // of the page can run: its markup and the pages it lays out.
        const double pageHeightPx = slot.printRoom.fullRect(QPageLayout::Point).height() * 96 / 72;
        whenAnswered(slot, PrintGrant::measureScript(pageHeightPx), [this](Slot& slot, const QVariant& measure) {
            print(slot, PrintGrant::measureOf(measure));
        });
    });
}

// Runs a script and goes on with `then` only if the slot is still preparing the same step. The
// application world sees the same document as the page but not its variables, and switching
// JavaScript off affects the page's own world only, so the measuring script still runs.
void PdfRun::whenAnswered(Slot& slot, const QString& script,
                          const std::function<void(Slot&, const QVariant&)>& then) {
    const quint64 token = m_token;
    const quint64 stepToken = slot.stepToken;
    const size_t index = size_t(&slot - m_slots.data());
    const QPointer<PdfRun> self(this);
    slot.page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                             [self, token, stepToken, index, then](const QVariant& answer) {
                                 // The run may be gone or over by the time the answer comes, so
                                 // this is tested before any slot is touched.
                                 if (!self || self->m_token != token || self->m_outcome != Outcome::Running)
                                     return;
                                 Slot& slot = self->m_slots[index];
                                 if (slot.stepToken != stepToken || !slot.preparing || slot.step < 0)
                                     return;
                                 self->guarded(QStringLiteral("HelpViewer"), [&] { then(slot, answer); });
                             });
}

void PdfRun::print(Slot& slot, const PrintGrant::Measure& measure) {
    slot.preparing = false;
    slot.printing = true;
    // The measured limit can lengthen the time allowed for the preparation, not shorten it.
    slot.limit = std::max(slot.limit, printLimit(slot.step, measure));
    slot.idle.restart();
    armDeadline(slot, slot.limit);
    if (m_job.onPrint)
        m_job.onPrint(slot.step, slot.limit);
    // Paired with printReturned() in the callback; the destructor asks for this state to decide
    // whether the page may be stopped.
    PrintingPages::printStarted(slot.page);
    const quint64 token = m_token;
    const quint64 stepToken = slot.stepToken;
    const size_t index = size_t(&slot - m_slots.data());
    const QPointer<PdfRun> self(this);
    const QPointer<QWebEnginePage> page(slot.page);
    slot.page->printToPdf(
        [self, token, stepToken, index, page](const QByteArray& data) {
            // Comes before the test for the run, because the page can outlive it and its print has
            // to be signed off in either case.
            if (page) {
                PrintingPages::printReturned(page);
                page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
            }
            if (!self)
                return;
            Slot& slot = self->m_slots[index];
            // Cleared even for a result nobody wants, so that printing() turns false after a
            // cancelled run's prints have come back.
            slot.printing = false;
            if (self->m_token != token || slot.stepToken != stepToken || slot.step < 0)
                return;
            self->guarded(QStringLiteral("HelpViewer"), [&] { self->onPrinted(slot, data); });
        },
        slot.printRoom);
}

void PdfRun::onPrinted(Slot& slot, const QByteArray& data) {
    const int step = slot.step;
    // The slot is free from here on, so startSteps(), reached through composeNext(), can give it a
    // new step in the same turn. The step number is copied first for that reason.
    slot.step = -1;
    m_printed.emplace(step, data);
    composeNext();
}

// Composes the next step if it is printed, one step per turn of the event
// loop so that completions and time limits are seen between them; then
// starts what may start.
void PdfRun::composeNext() {
    // If step 3 comes back while step 2 is still printing, nothing is found and step 3 waits; the
    // return of step 2 then composes both, one after the other.
    const auto it = m_printed.find(m_nextCompose);
    if (it != m_printed.end()) {
        // Taken out of the map first: a failure in compose() leads to end(), which clears the map
        // while the bytes are still in use.
        const QByteArray printed = std::move(it->second);
        m_printed.erase(it);
        compose(m_nextCompose, printed);
        if (m_outcome != Outcome::Running)
            return;
        ++m_nextCompose;
        // The numbered contents were the last step, so there is nothing left to start and the
        // parts can be joined.
        if (m_nextCompose > tocNumStep()) {
            guarded(QStringLiteral("CompilePDF"), [&] { compilePdf(); });
            return;
        }
        // The flag keeps a print that returns in the meantime from queueing a second turn.
        if (m_printed.count(m_nextCompose) && !m_composeQueued) {
            m_composeQueued = true;
            const quint64 token = m_token;
            QTimer::singleShot(0, this, [this, token] {
                m_composeQueued = false;
                if (m_token == token)
                    guarded(QStringLiteral("HelpViewer"), [&] { composeNext(); });
            });
        }
    }
    // Runs even if nothing was composed, since the caller has just freed a slot. A composed step
    // also makes room under kMaxPrintedAhead and may release the numbered contents.
    startSteps();
}

// Turns the printed bytes of one step into its file and records the page count. headercount runs
// on from step to step, so calls out of order would mix up the numbers in the headers.
void PdfRun::compose(int step, const QByteArray& printed) {
    const QString kind = stepKind(step);
    const QString fileName = stepFile(step);
    const QString file = QDir(m_workFolder).filePath(fileName);
    const PdfHeader header = kind == QLatin1String("qptitle")  ? PdfHeader::None
                             : kind == QLatin1String("qppage") ? PdfHeader::TitleAndNumber
                                                               : PdfHeader::Title;
    QString refusal;
    const int count = composePdfPages(printed, PdfGeometry::fromLayout(m_job.options.layout), header,
                                      m_job.options.settings.title, headercount, file, &refusal);
    // The system's own reason comes first, as it says more than the general message for a count of
    // 0, which also covers an empty print.
    if (!refusal.isEmpty()) {
        fail(QStringLiteral("Your PDF file could not be published."), StepFailures::unwrittenDetail(refusal, {file}),
             true);
        return;
    }
    if (count <= 0) {
        fail(kConvertFailed + fileName, pdfFailureDetail(QStringLiteral("HelpViewer")), false);
        return;
    }
    // PDFTempPage drops the count of a file that does not exist, so a missing one has to be caught
    // before the record is made.
    if (!QFileInfo::exists(file)) {
        fail(fileName + QStringLiteral(" was created, but could not be saved."),
             pdfFailureDetail(QStringLiteral("HelpViewer")), false);
        return;
    }
    if (kind == QLatin1String("qptitle")) {
        titlepagepdf = PDFTempPage(file, count);
    } else if (kind == QLatin1String("qptoc")) {
        tocpdf = PDFTempPage(file, count);
    } else if (kind == QLatin1String("qppage")) {
        // Appending is enough to keep record and topic at the same index, because steps are
        // composed in order.
        pagepdfs.push_back(PDFTempPage(file, count));
    } else {
        // The numbered pass replaces the file; the count stays the first pass's.
        tocpdf.pagefile = file;
    }
}

// --- Assembly ------------------------------------------------------------------------------

void PdfRun::compilePdf() {
    refreshOptions();
    const PdfSettings& s = m_job.options.settings;
    m_progress.setLabel(QStringLiteral("Saving PDF File..."));
    m_progress.setMaximum(0);
    m_progress.setValue(0);
    // Without an output path the run counts as finished once the parts exist, and they stay in the
    // work folder.
    if (m_job.output.isEmpty()) {
        end(Outcome::Finished);
        return;
    }
    PdfAssembly a;
    // The order has to be that of pdfNumbering(), title, contents, topics, or the printed numbers
    // and bookmarks would point at other pages.
    a.parts.push_back(titlepagepdf);
    a.parts.push_back(tocpdf);
    a.parts.insert(a.parts.end(), pagepdfs.begin(), pagepdfs.end());
    a.title = s.title;
    a.author = s.author;
    a.creator = m_job.creator;
    a.plain = pdfUsesPlainAssembly(s.fontIndex);
    // The same file note() writes to, so refused loads and qpdf's warnings end up together.
    a.logFile = QDir(m_workFolder).filePath(QStringLiteral("publish.log"));
    if (!a.plain) {
        m_progress.setLabel(QStringLiteral("Adding Topic Bookmarks to PDF File..."));
        m_progress.setMaximum(totalpages);
        m_progress.setValue(0);
        QStringList failed;
        int bar = 0;
        // Uses the start numbers that the final contents pass stored in the records, which is why
        // it cannot run earlier.
        a.bookmarks = pdfBookmarks(m_helpbook, s.title, titlepagepdf.pagestart, s.tocTitle, tocpdf.pagestart,
                                   pagepdfs, &failed, [&] { m_progress.setValue(++bar); });
        // As with the contents, a level that stopped is reported and the document is still
        // written, with the bookmarks it has.
        for (const QString& routine : failed) {
            clearProgress();
            reportPdfFailure(PdfFailureKind::OutOfBounds, routine);
        }
    }
    const PdfAssemblyResult result = assemblePdf(a, m_job.output);
    if (!result.ok) {
        fail(result.headline, result.detail, true);
        return;
    }
    // A clean run leaves nothing behind; warnings keep the files they are about.
    if (QFileInfo(a.logFile).size() == 0)
        m_workFolderRemoved = QDir(m_workFolder).removeRecursively();
    end(Outcome::Finished);
}
