#include "publish/pdf/PdfRun.h"

#include "PdfTestSupport.h"
#include "core/OwnedFd.h"
#include "core/PageBackup.h"
#include "core/QPGlobals.h"
#include "publish/common/PublishProject.h"
#include "publish/common/StepFailures.h"
#include "support/AlertShots.h"
#include "support/ScriptedPrompts.h"
#include "support/EventLoops.h"
#include "support/HostilePages.h"
#include "support/KilledWrite.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"
#include "support/CharsetPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>

using namespace pdftest;

// Failures show a text as its text.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

QPageLayout letter18() {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                       QPageLayout::Point);
}

// Runs the event loop until the run has ended. No clock of the test's own:
// the run ends by its own limits, each step's longer than any clock a test
// could choose for the whole.
void waitForEnd(PdfRun& run) {
    pumpUntil([&] { return !run.running(); }, std::numeric_limits<int>::max());
}

class PdfRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        project = PublishProject::read(testfiles::fixture("project/realistic/Manual.qpj"));
    }
    // A run's hidden pages go before the next test, and before the web engine.
    void TearDown() override { PdfRun::waitForReleasedPages(); }

    PdfJob job() {
        PdfJob j;
        j.options.settings.title = QStringLiteral("Manual");
        j.options.settings.author = QStringLiteral("Jane Doe");
        j.options.settings.titleMode = PdfTitleMode::Generic;
        j.options.settings.tocTitle = QStringLiteral("Contents");
        j.options.layout = letter18();
        j.helpbook = project.helpbook;
        j.sourceFolder = project.sourceFolder;
        j.output = out.filePath("Manual.pdf");
        j.creator = QStringLiteral("Quillpath - https://www.quillpath.app");
        return j;
    }

    // The job over a table of contents of its own.
    PdfJob jobWithToc(const char* xml) {
        auto doc = XmlRef::newDocument();
        EXPECT_TRUE(doc->load_string(xml));
        PdfJob j = job();
        j.helpbook = XmlRef(doc, doc->first_child());
        return j;
    }

    QTemporaryDir out;
    PublishProject project;
    RecordingProgress progress;
};

QStringList workFiles(const PdfRun& run) {
    return QDir(run.workFolder()).entryList({"*.pdf"}, QDir::Files, QDir::Name);
}

}  // namespace

TEST(PdfPrinting, PrintedPagesMatchTheRenderBox) {
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QEventLoop loop;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    page.setHtml("<html><body><p>one</p><div style='page-break-before:always'>two</div></body></html>");
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    for (const QSizeF box : {QSizeF(574, 734), QSizeF(756, 554), QSizeF(300.5, 420.25)}) {
        QByteArray printed;
        QEventLoop wait;
        page.printToPdf(
            [&](const QByteArray& data) {
                printed = data;
                wait.quit();
            },
            QPageLayout(QPageSize(box, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QTimer::singleShot(60000, &wait, &QEventLoop::quit);
        wait.exec();
        QTemporaryDir dir;
        ASSERT_TRUE(writeFile(dir.filePath("p.pdf"), printed));
        const std::vector<QSizeF> sizes = pageSizes(dir.filePath("p.pdf"));
        ASSERT_EQ(sizes.size(), 2u);
        for (const QSizeF& s : sizes) {
            EXPECT_NEAR(s.width(), box.width(), 1.0);
            EXPECT_NEAR(s.height(), box.height(), 1.0);
        }
    }
}

TEST_F(PdfRunTest, PublishesTheFixtureProject) {
    ScriptedPrompts prompts;
    PdfRun run(job(), progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    const QString pdf = out.filePath("Manual.pdf");
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(qpdfCheck(pdf));
    EXPECT_TRUE(prompts.alerts().empty());

    // Title page, contents, then the six pages at their numbered starts.
    ASSERT_EQ(run.pagepdfs.size(), 6u);
    EXPECT_EQ(run.titlepagepdf.pagestart, 1);
    EXPECT_EQ(run.tocpdf.pagestart, run.titlepagepdf.pagecount + 1);
    int expected = run.titlepagepdf.pagecount + run.tocpdf.pagecount + 1;
    for (const PDFTempPage& p : run.pagepdfs) {
        EXPECT_EQ(p.pagestart, expected);
        expected += p.pagecount;
    }
    EXPECT_EQ(pdfPageCount(pdf), expected - 1);

    const QMap<QString, QString> info = pdfInfo(pdf);
    EXPECT_EQ(info.value("Title"), "Manual");
    EXPECT_EQ(info.value("Author"), "Jane Doe");

    const auto pageText = [&](int n) {
        return pdftest::run("pdftotext", {"-layout", "-f", QString::number(n), "-l", QString::number(n), pdf, "-"});
    };
    const QString title = pageText(1);
    EXPECT_TRUE(title.contains("Manual"));
    EXPECT_TRUE(title.contains("Jane Doe"));
    const QString toc = pageText(2);
    EXPECT_TRUE(toc.contains("Contents"));
    EXPECT_TRUE(toc.contains("Manual"));  // the header title
    const QStringList names{"Welcome", "Install & Setup", "Überblick", "Deep Dive", "Memory Model"};
    for (size_t i = 0; i < 5; ++i) {
        const QRegularExpression row(QRegularExpression::escape(names[int(i)]) + "\\s+" +
                                     QString::number(run.pagepdfs[i].pagestart) + "\\b");
        EXPECT_TRUE(row.match(toc).hasMatch()) << names[int(i)].toStdString() << "\n" << toc.toStdString();
    }
    EXPECT_TRUE(toc.contains("Getting Started"));
    // Every topic starts on its numbered page.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(pageText(run.pagepdfs[i].pagestart).contains(names[int(i)])) << names[int(i)].toStdString();
    // The header band (above the rule): the title on contents and topic
    // pages, the number on topic pages only, nothing on the title page.
    const auto header = [&](int n) {
        return pdftest::run("pdftotext", {"-layout", "-r", "72", "-x", "0", "-y", "0", "-W", "612", "-H", "22", "-f",
                                          QString::number(n), "-l", QString::number(n), pdf, "-"})
            .simplified();
    };
    EXPECT_EQ(header(1), "");
    EXPECT_EQ(header(run.tocpdf.pagestart), "Manual");
    const int welcome = run.pagepdfs[0].pagestart;
    EXPECT_EQ(header(welcome), "Manual " + QString::number(welcome));
    EXPECT_EQ(header(run.pagepdfs[4].pagestart), "Manual " + QString::number(run.pagepdfs[4].pagestart));

    // The outline follows the table of contents.
    const QStringList bookmarks = outline(pdf);
    ASSERT_GE(bookmarks.size(), 10);
    EXPECT_EQ(bookmarks[0], "Manual>1");
    EXPECT_EQ(bookmarks[1], "Contents>" + QString::number(run.tocpdf.pagestart));
    EXPECT_EQ(bookmarks[2], "Welcome>" + QString::number(welcome));

    // A clean run leaves no work folder behind.
    EXPECT_FALSE(run.workFolderKept());
    EXPECT_FALSE(QFileInfo::exists(run.workFolder()));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(run.workFolder()).path()));
}

TEST_F(PdfRunTest, CustomTitlePageAndATableOfContentsEditedDuringTheRun) {
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    ASSERT_TRUE(testfiles::write(dir.filePath("title.html"), "<html><body><h1>My Own Title</h1></body></html>"));
    auto doc = XmlRef::newDocument();
    doc->append_copy(project.helpbook.node());
    PdfJob j = job();
    j.options.settings.titleMode = PdfTitleMode::Custom;
    j.options.settings.customTitlePage = dir.filePath("title.html");
    j.helpbook = XmlRef(doc, doc->first_child());
    PdfRun run(j, progress);
    run.start();
    // The run keeps the table of contents it started with.
    doc->first_child().remove_child(doc->first_child().child("page"));
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(pdftest::run("pdftotext", {"-f", "1", "-l", "1", j.output, "-"}).contains("My Own Title"));
    ASSERT_EQ(run.pagepdfs.size(), 6u);
    const QStringList bookmarks = outline(j.output);
    ASSERT_GE(bookmarks.size(), 3);
    EXPECT_EQ(bookmarks[2], "Welcome>" + QString::number(run.pagepdfs[0].pagestart));
    EXPECT_TRUE(prompts.alerts().empty());
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, NoPagesEndsWithoutAMessage) {
    ScriptedPrompts prompts;
    PdfJob j = jobWithToc("<helpbook><chapter name='Only'/></helpbook>");
    PdfRun run(j, progress);
    run.start();
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::NoPages);
    // Nothing to do: no work folder is made.
    EXPECT_EQ(run.workFolder(), "");
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(PdfRunTest, InvalidLinkStopsBeforeAnyStep) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    auto doc = XmlRef::newDocument();
    doc->append_copy(project.helpbook.node());
    pugi::xml_node third = doc->first_child().select_node("(.//page)[3]").node();
    third.attribute("source").set_value("missing.html");
    PdfJob j = job();
    j.helpbook = XmlRef(doc, doc->first_child());
    PdfRun run(j, progress);
    run.start();
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::BadLink);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains("Überblick"));
    EXPECT_EQ(progress.label, "");
    EXPECT_EQ(run.workFolder(), "");
}

TEST_F(PdfRunTest, PageGoneBeforeItsStepIsReportedAndTheRunStops) {
    QTemporaryDir src;
    QDir().mkpath(src.filePath("s"));
    ASSERT_TRUE(testfiles::write(src.filePath("s/a.html"), "<p>a</p>"));
    ASSERT_TRUE(testfiles::write(src.filePath("s/b.html"), "<p>b</p>"));
    ScriptedPrompts prompts;
    prompts.answer(1);
    PdfJob j = jobWithToc("<helpbook><page name='A' source='a.html'/><page name='B' source='b.html'/></helpbook>");
    j.sourceFolder = src.filePath("s");
    PdfRun run(j, progress);
    run.start();
    QFile::remove(src.filePath("s/b.html"));
    waitForEnd(run);
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::Failed);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "A TOC Topic's Source Path does not point to a valid HTML file. Please fix that link before publishing.");
    EXPECT_EQ(prompts.alerts()[0].explanation, "Page Topic: B\nSource Path: b.html\n\nThe work files of this run are kept in " +
                                                   run.workFolder());
    EXPECT_EQ(progress.label, "");
    EXPECT_EQ(progress.maximum, 100);
    EXPECT_FALSE(QFileInfo::exists(j.output));
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, FailedLoadNamesTheStepFile) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    PdfRun run(job(), progress);
    QObject::connect(&run, &PdfRun::ended, [] {});
    run.start();
    QWebEnginePage* page = run.page();
    ASSERT_NE(page, nullptr);
    QObject::connect(page, &QWebEnginePage::loadStarted, [&] {
        if (run.pagekind() == "qppage" && run.pagepdfs.size() == 1)
            Q_EMIT page->loadFinished(false);
    });
    waitForEnd(run);
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::Failed);
    EXPECT_TRUE(run.workFolderKept());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "HTML could not be converted to PDF for qppage1.pdf");
    // The alert says where the kept work files are.
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Please report this PubPDFWin.HelpViewer error to " + QPGlobals::supportcontact +
                  "\n\nThe work files of this run are kept in " + run.workFolder());
    EXPECT_TRUE(QFileInfo(run.workFolder()).isDir());
    // The label still names the page.
    EXPECT_EQ(progress.label, "Publishing \"Install & Setup\"...");
    pump(500);  // the real completion of that load changes nothing
    EXPECT_EQ(prompts.alerts().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(out.filePath("Manual.pdf")));
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, CancelWhileAPageLoadsRemovesWorkFilesAndIgnoresLateCompletions) {
    ScriptedPrompts prompts;
    PdfRun run(job(), progress);
    run.start();
    QWebEnginePage* page = run.page();
    QObject::connect(page, &QWebEnginePage::loadStarted, [&] {
        if (run.pagekind() == "qppage" && run.pagepdfs.size() == 2)
            run.cancel();
    });
    waitForEnd(run);
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::Cancelled);
    pump(1000);
    Q_EMIT page->loadFinished(true);  // a late completion
    pump(500);
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::Cancelled);
    EXPECT_FALSE(run.workFolderKept());
    EXPECT_FALSE(QFileInfo::exists(run.workFolder()));
    EXPECT_FALSE(QFileInfo::exists(out.filePath("Manual.pdf")));
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(PdfRunTest, ASecondCompletionOfOneLoadIsIgnored) {
    ScriptedPrompts prompts;
    PdfJob j = jobWithToc("<helpbook><page name='Welcome' source='01.%20Welcome.html'/></helpbook>");
    PdfRun run(j, progress);
    run.start();
    QWebEnginePage* page = run.page();
    bool repeated = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) {
        if (!repeated) {
            repeated = true;
            Q_EMIT page->loadFinished(ok);
        }
    });
    waitForEnd(run);
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(pdfPageCount(j.output), run.titlepagepdf.pagecount + run.tocpdf.pagecount + run.pagepdfs[0].pagecount);
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, DestroyingTheRunWhilePrintingLeavesNothingBehind) {
    ScriptedPrompts prompts;
    auto run = std::make_unique<PdfRun>(job(), progress);
    run->start();
    const QString work = run->workFolder();
    // Ends during the title page's load or print.
    pump(300);
    run.reset();
    pump(1500);
    EXPECT_FALSE(QFileInfo::exists(out.filePath("Manual.pdf")));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(prompts.alerts().empty());
}

// Stopping a page mid-print brought the web engine down: the run must let a
// print run out whether it is destroyed or cancelled first, with one hidden
// page or several.
TEST_F(PdfRunTest, EndingTheRunMidPrintLetsThePrintRunOut) {
    for (const int pagesAtOnce : {1, 4})
    for (const bool cancelFirst : {false, true}) {
        SCOPED_TRACE(cancelFirst ? "cancelled, then destroyed" : "destroyed");
        SCOPED_TRACE(pagesAtOnce);
        ScriptedPrompts prompts;
        PdfJob j = job();
        j.pagesAtOnce = pagesAtOnce;
        auto run = std::make_unique<PdfRun>(j, progress);
        run->start();
        const QString work = run->workFolder();
        pumpUntil([&] { return run->printing() || !run->running(); });
        ASSERT_TRUE(run->printing());
        std::vector<QPointer<QWebEnginePage>> pages;
        for (QWebEnginePage* p : run->pages())
            pages.emplace_back(p);
        ASSERT_EQ(pages.size(), size_t(pagesAtOnce));
        if (cancelFirst) {
            run->cancel();
            EXPECT_TRUE(run->printing());
        }
        run.reset();
        const auto released = [&] {
            return std::all_of(pages.begin(), pages.end(), [](const auto& p) { return p.isNull(); });
        };
        pumpUntil(released, 30000);
        EXPECT_TRUE(released());  // released once their prints returned
        EXPECT_FALSE(QFileInfo::exists(out.filePath("Manual.pdf")));
        EXPECT_TRUE(prompts.alerts().empty());
        QDir(work).removeRecursively();
    }
}

namespace {

// Every state the bar shows, as "label: value/maximum".
struct BarHistory : ProgressSink {
    void setLabel(const QString& text) override { label = text; }
    void setMaximum(int m) override { maximum = m; }
    void setValue(int v) override { states << QStringLiteral("%1: %2/%3").arg(label).arg(v).arg(maximum); }
    // The values shown under one label with a maximum.
    QStringList under(const QString& prefix) const { return states.filter(QRegularExpression("^" + QRegularExpression::escape(prefix) + ": [1-9]")); }
    QString label;
    int maximum = 100;
    QStringList states;
};

}  // namespace

// Both contents passes and the bookmark pass count the pages on the bar.
TEST_F(PdfRunTest, ContentsAndBookmarkPassesMoveTheBar) {
    ScriptedPrompts prompts;
    BarHistory bar;
    PdfRun run(job(), bar);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    for (const QString label : {"Compiling Table of Contents...", "Finishing Table of Contents and Page Numbering...",
                                "Adding Topic Bookmarks to PDF File..."}) {
        QStringList expected;
        for (int i = 1; i <= 6; ++i)
            expected << QStringLiteral("%1: %2/6").arg(label).arg(i);
        EXPECT_EQ(bar.under(label), expected);
    }
}

// A failure names the routine it arose in.
TEST_F(PdfRunTest, FailuresNameTheirRoutine) {
    for (const QString routine :
         {"GeneratePages", "PublishTitlePage", "PublishTOC", "PublishPages", "RenderPage", "HelpViewer", "CompilePDF"}) {
        SCOPED_TRACE(routine.toStdString());
        ScriptedPrompts prompts;
        prompts.answer(1);
        PdfJob j = job();
        int calls = 0;
        j.onRoutine = [&](const QString& now) {
            // The second RenderPage is the second page's step.
            if (now == routine && ++calls == (routine == "RenderPage" ? 2 : 1))
                throw std::out_of_range("test");
        };
        PdfRun run(j, progress);
        run.start();
        waitForEnd(run);
        EXPECT_EQ(run.outcome(), PdfRun::Outcome::Failed);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "Out of Bounds Error occurred during PDF publishing.");
        const QString report = "Please report this PubPDFWin." + routine + " error to " + QPGlobals::supportcontact;
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  run.workFolder().isEmpty()
                      ? report
                      : report + "\n\nThe work files of this run are kept in " + run.workFolder());
        EXPECT_EQ(progress.label, "");
        EXPECT_FALSE(QFileInfo::exists(j.output));
        if (!run.workFolder().isEmpty())
            QDir(run.workFolder()).removeRecursively();
    }
}

// A step ended by a reason on disk (a refused write, the user's item in the
// way) tells it with the item, with no request for a report.
TEST_F(PdfRunTest, AStepEndedByAReasonOnDiskTellsItWithoutAskingForAReport) {
    struct Row {
        const char* what;
        QString routine;
        std::function<void()> fault;
        QString detail;  // the alert's text before the work folder
    };
    const Row rows[] = {
        {"a refused write", "PublishPages",
         [] { throw RefusedWrite("/work/qppage1.pdf", "No space left on device"); },
         "No space left on device. This file could not be written:\n/work/qppage1.pdf"},
        {"an item in the way", "CompilePDF", [] { throw ItemInTheWay("Your item \"x.pdf\" is in the way."); },
         "Your item \"x.pdf\" is in the way."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedPrompts prompts;
        prompts.answer(1);
        PdfJob j = job();
        j.onRoutine = [&](const QString& now) {
            if (now == row.routine)
                row.fault();
        };
        PdfRun run(j, progress);
        run.start();
        waitForEnd(run);
        EXPECT_EQ(run.outcome(), PdfRun::Outcome::Failed);
        const std::vector<Prompts::Alert> alerts = prompts.alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message.toStdString(), "Your PDF file could not be published.");
        EXPECT_EQ(alerts[0].explanation.section("\n\nThe work files", 0, 0).toStdString(), row.detail.toStdString());
        EXPECT_FALSE(alerts[0].explanation.contains("Please report"));
        EXPECT_FALSE(QFileInfo::exists(j.output));
        if (!run.workFolder().isEmpty())
            QDir(run.workFolder()).removeRecursively();
    }
}

// Margins the page-setup dialog allows can leave no room to print on: the
// run refuses them before it makes anything.
TEST_F(PdfRunTest, APageSetupWithoutRoomIsRefusedBeforeTheRun) {
    const auto mm = [](double v) { return v * 72 / 25.4; };
    const QPageLayout setups[] = {
        // Letter with a 270 mm top margin.
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, mm(270), 18, 0),
                    QPageLayout::Point),
        // A4 whose side margins take the width.
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(mm(190), 18, 18, 18),
                    QPageLayout::Point),
        // Landscape, both sides at the left margin's width.
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(mm(140), 18, 18, 18),
                    QPageLayout::Point),
    };
    for (const QPageLayout& layout : setups) {
        SCOPED_TRACE(layout.fullRect(QPageLayout::Point).width());
        ASSERT_FALSE(pdfPageSetupProblem(layout).empty());
        ScriptedPrompts prompts;
        prompts.answer(1);
        PdfJob j = job();
        j.options.layout = layout;
        PdfRun run(j, progress);
        run.start();
        EXPECT_EQ(run.outcome(), PdfRun::Outcome::Failed);
        EXPECT_EQ(run.workFolder(), "");
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "The page setup leaves no room to print your pages on.");
        EXPECT_TRUE(prompts.alerts()[0].explanation.contains("Set Page Size & Page Margins"));
    }
    EXPECT_TRUE(pdfPageSetupProblem(letter18()).empty());
    const QString detail = pdfPageSetupProblem(setups[0]).detail;
    EXPECT_TRUE(detail.startsWith("Letter / ANSI A (612 × 792 points) with margins of 18 (left), 765 (top)"))
        << detail.toStdString();
    EXPECT_TRUE(detail.contains("printable area of 574 × -13 points")) << detail.toStdString();
}

// A step whose page makes no progress fails the run, naming the page.
TEST_F(PdfRunTest, AStepThatNeverEndsFailsTheRunAtItsTimeLimit) {
    QTemporaryDir src;
    ASSERT_TRUE(testfiles::write(src.filePath("a.html"), "<p>a</p>"));
    ASSERT_TRUE(testfiles::write(src.filePath("busy.html"), "<p>b</p><script>for (;;) {}</script><p>never</p>"));
    for (const int pagesAtOnce : {1, 3}) {
        SCOPED_TRACE(pagesAtOnce);
        ScriptedPrompts prompts;
        prompts.answer(1);
        PdfJob j = jobWithToc("<helpbook><page name='A' source='a.html'/><page name='Busy' source='busy.html'/>"
                              "<page name='A again' source='a.html'/></helpbook>");
        j.sourceFolder = src.path();
        // Only the busy page's step has a short limit, so a slow machine
        // cannot make another step reach it first.
        j.stepTimeLimitOf = [](int step) { return step == 3 ? 4000 : 600000; };
        j.pagesAtOnce = pagesAtOnce;
        PdfRun run(j, progress);
        run.start();
        waitForEnd(run);
        EXPECT_EQ(run.outcome(), PdfRun::Outcome::Failed);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "The page \"Busy\" (busy.html) took too long to convert to PDF.");
        EXPECT_TRUE(prompts.alerts()[0].explanation.startsWith("It made no progress for 4 seconds"))
            << prompts.alerts()[0].explanation.toStdString();
        EXPECT_FALSE(prompts.alerts()[0].explanation.contains("report"));
        EXPECT_FALSE(QFileInfo::exists(j.output));
        QDir(run.workFolder()).removeRecursively();
    }
}

// The limit is on a step that makes no progress: a page whose load keeps
// advancing runs past it.
TEST_F(PdfRunTest, AStepThatKeepsProgressingRunsPastItsTimeLimit) {
    QTemporaryDir src;
    ASSERT_TRUE(testfiles::write(src.filePath("busy.html"), "<p>b</p><script>for (;;) {}</script><p>never</p>"));
    ScriptedPrompts prompts;
    prompts.answer(1);
    PdfJob j = jobWithToc("<helpbook><page name='Busy' source='busy.html'/></helpbook>");
    j.sourceFolder = src.path();
    j.stepTimeLimitOf = [](int step) { return step == 2 ? 1500 : 600000; };
    PdfRun run(j, progress);
    run.start();
    QWebEnginePage* page = run.page();
    // Progress of the busy page's load, as a large page gives it: 8 times,
    // 500 ms apart, well past the limit.
    int reported = 0;
    bool runningAtEach = true;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (run.pagekind() != "qppage" || reported >= 8)
            return;
        runningAtEach = runningAtEach && run.running();
        ++reported;
        Q_EMIT page->loadProgress(10 + reported);
    });
    ticks.start(500);
    waitForEnd(run);
    EXPECT_EQ(reported, 8);
    EXPECT_TRUE(runningAtEach);
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::Failed);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The page \"Busy\" (busy.html) took too long to convert to PDF.");
    QDir(run.workFolder()).removeRecursively();
}

// Work folders of runs whose process is gone are removed by the next run;
// those of running processes stay.
TEST_F(PdfRunTest, ARunRemovesTheWorkFoldersOfGoneRuns) {
    QProcess gone;
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const QString temp = QDir::tempPath();
    const QString stale = temp + "/" + PdfRun::workFolderPrefix() + QString::number(gonePid) + "-aB3dE9";
    const QString live = temp + "/" + PdfRun::workFolderPrefix() + QString::number(::getppid()) + "-xY7zQ1";
    const QString other = temp + "/" + PdfRun::workFolderPrefix() + "notes";
    for (const QString& folder : {stale, live, other})
        ASSERT_TRUE(testfiles::write(folder + "/qppage0.pdf", "%PDF"));
    ScriptedPrompts prompts;
    PdfJob j = jobWithToc("<helpbook><page name='Welcome' source='01.%20Welcome.html'/></helpbook>");
    PdfRun run(j, progress);
    run.start();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live + "/qppage0.pdf"));
    EXPECT_TRUE(QFileInfo::exists(other + "/qppage0.pdf"));
    EXPECT_TRUE(QFileInfo(run.workFolder()).fileName().startsWith(
        PdfRun::workFolderPrefix() + QString::number(QCoreApplication::applicationPid()) + "-"));
    waitForEnd(run);
    EXPECT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    QDir(live).removeRecursively();
    QDir(other).removeRecursively();
}

// The program's and the driver's last step: every hidden page of an ended
// run is deleted before the web engine goes.
TEST_F(PdfRunTest, WaitingForReleasedPagesDeletesThemAll) {
    ScriptedPrompts prompts;
    auto run = std::make_unique<PdfRun>(job(), progress);
    run->start();
    pumpUntil([&] { return run->printing() || !run->running(); });
    std::vector<QPointer<QWebEnginePage>> pages;
    for (QWebEnginePage* p : run->pages())
        pages.emplace_back(p);
    ASSERT_FALSE(pages.empty());
    run.reset();
    PdfRun::waitForReleasedPages();
    for (const auto& p : pages)
        EXPECT_TRUE(p.isNull());
}

// Several hidden pages at once: every temporary PDF holds the same bytes as
// with one, and the document is the same.
TEST_F(PdfRunTest, SeveralPagesAtOnceMakeTheSameTemporaryFiles) {
    ScriptedPrompts prompts;
    std::map<QString, QByteArray> files[2];
    int i = 0;
    for (const int pagesAtOnce : {1, 4}) {
        PdfJob j = job();
        j.output.clear();  // stops before the assembly: the files stay
        j.pagesAtOnce = pagesAtOnce;
        PdfRun run(j, progress);
        run.start();
        waitForEnd(run);
        ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
        for (const QString& name : workFiles(run))
            files[i][name] = testfiles::read(QDir(run.workFolder()).filePath(name));
        QDir(run.workFolder()).removeRecursively();
        ++i;
    }
    ASSERT_EQ(files[0].size(), 9u);
    for (const auto& [name, bytes] : files[0]) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(files[1].count(name));
        EXPECT_TRUE(bytes == files[1][name]);
    }
    EXPECT_EQ(files[0].size(), files[1].size());

    PdfJob j = job();
    j.pagesAtOnce = 4;
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(qpdfCheck(j.output));
    const QStringList bookmarks = outline(j.output);
    ASSERT_GE(bookmarks.size(), 3);
    EXPECT_EQ(bookmarks[2], "Welcome>" + QString::number(run.pagepdfs[0].pagestart));
    EXPECT_TRUE(prompts.alerts().empty());
}

// Warnings of the assembly keep the work folder with its log.
TEST_F(PdfRunTest, WarningsKeepTheWorkFolder) {
    ScriptedPrompts prompts;
    PdfJob j = job();
    QString work;
    j.onRoutine = [&](const QString& routine) {
        if (routine != "CompilePDF")
            return;
        // A wrong cross-reference offset, which the assembly repairs.
        const QString file = QDir(work).filePath("qppage0.pdf");
        QByteArray bytes = testfiles::read(file);
        bytes = bytes.left(bytes.lastIndexOf("startxref")) + "startxref\n999999\n%%EOF\n";
        ASSERT_TRUE(testfiles::write(file, bytes));
    };
    PdfRun run(j, progress);
    run.start();
    work = run.workFolder();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(run.workFolderKept());
    EXPECT_TRUE(QString::fromUtf8(testfiles::read(QDir(work).filePath("publish.log"))).contains("qppage0.pdf: "));
    EXPECT_TRUE(QFileInfo::exists(QDir(work).filePath("qptocnum.pdf")));
    EXPECT_TRUE(qpdfCheck(j.output));
    QDir(work).removeRecursively();
}


// The hidden pages load file: URLs inside the source folder only: a page's
// script or frame cannot print another local file into the document, and an
// image in a sub-folder still prints.
TEST_F(PdfRunTest, PagesLoadLocalFilesOnlyInsideTheSourceFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("src/img")));
    ASSERT_TRUE(testfiles::write(dir.filePath("secret.txt"), "SECRET-4711"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("src/img/dot.png")));
    const QString secret = QUrl::fromLocalFile(dir.filePath("secret.txt")).toString();
    const QString reader =
        "<p>Reader page</p><p id='x'>-</p><p id='y'>-</p><iframe src='" + secret +
        "'></iframe><script>"
        "function read(url, id) { try { var r = new XMLHttpRequest(); r.open('GET', url, false); r.send();"
        " document.getElementById(id).textContent = 'read ' + r.responseText; }"
        " catch (e) { document.getElementById(id).textContent = 'refused'; } }"
        "read('file:///etc/hostname', 'x'); read('" + secret + "', 'y');</script>";
    ASSERT_TRUE(testfiles::write(dir.filePath("src/reader.html"), reader.toUtf8()));
    ASSERT_TRUE(testfiles::write(dir.filePath("src/picture.html"), "<p>Picture page</p><img src='img/dot.png'>"));
    const QString hostname = QString::fromUtf8(testfiles::read("/etc/hostname")).trimmed();
    for (const int pagesAtOnce : {1, 3}) {
        SCOPED_TRACE(pagesAtOnce);
        ScriptedPrompts prompts;
        PdfJob j = jobWithToc("<helpbook><page name='Reader' source='reader.html'/>"
                              "<page name='Picture' source='picture.html'/></helpbook>");
        j.sourceFolder = dir.filePath("src");
        j.pagesAtOnce = pagesAtOnce;
        PdfRun run(j, progress);
        run.start();
        waitForEnd(run);
        ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
        const QString text = pdftest::run("pdftotext", {j.output, "-"});
        EXPECT_TRUE(text.contains("Reader page"));
        EXPECT_TRUE(text.contains("Picture page"));
        EXPECT_FALSE(text.contains("SECRET-4711")) << text.toStdString();
        if (!hostname.isEmpty()) {
            EXPECT_FALSE(text.contains("read " + hostname)) << text.toStdString();
        }
        // The 40 × 30 picture, on the picture page.
        QStringList pictures;
        for (const QString& line : pdftest::run("pdfimages", {"-list", j.output}).split('\n'))
            if (line.simplified().section(' ', 2, 4) == "image 40 30")
                pictures << line.simplified().section(' ', 0, 0);
        EXPECT_EQ(pictures, QStringList{QString::number(run.pagepdfs[1].pagestart)});
        EXPECT_TRUE(prompts.alerts().empty());
    }
}

namespace {

// A job over pages of a source folder of its own, one page per source.
PdfJob jobOver(PdfJob j, const QString& source, const QStringList& pages) {
    auto doc = XmlRef::newDocument();
    pugi::xml_node book = doc->append_child("helpbook");
    for (const QString& page : pages) {
        pugi::xml_node p = book.append_child("page");
        p.append_attribute("name") = page.toUtf8().constData();
        p.append_attribute("source") = page.toUtf8().constData();
    }
    j.helpbook = XmlRef(doc, book);
    j.sourceFolder = source;
    return j;
}

QString pdfText(const QString& file) {
    return pdftest::run("pdftotext", {file, "-"});
}

}  // namespace

TEST_F(PdfRunTest, PagesAndWorkersReadNothingOutsideTheSourceFolder) {
    ScriptedPrompts prompts;
    QTemporaryDir tmp;
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    const QString source = base + "/Source";
    hostile::LocalListener listener;
    ASSERT_TRUE(listener.server.isListening());
    // The page's load ends once the workers have read and sent.
    const QByteArray marker = hostile::writeWorkerPages(base, source, listener.address(), listener.holdAddress());
    const QByteArray markerPath = QFile::encodeName(base) + "/marker.txt";
    // A page reading in its own script, shown in the page as it prints.
    testfiles::write(source + "/reads.html",
                     "<html><body><p>Reads</p><p id=\"r\"></p><script>\n"
                     "var out = [];\n"
                     "['inside.txt', '../secret.txt', 'linked.txt', '%FF" + markerPath + "', 'file://" + markerPath + "']"
                     ".forEach(function (u) {\n"
                     "  try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
                     " out.push(x.status === 200 ? x.responseText : 'refused'); }"
                     " catch (e) { out.push('refused'); }\n"
                     "});\n"
                     "document.getElementById('r').textContent = out.join(' ');\n"
                     "</script><img src=\"%FF" + markerPath + "\"><iframe src=\"linked.txt\"></iframe></body></html>");
    PdfJob j = jobOver(job(), source, {"page.html", "reads.html"});
    PdfRun run(j, progress);
    run.start();
    QTimer::singleShot(30000, &listener.server, [&] { listener.releaseHolds(); });  // the test's own limit
    pumpUntil([&] {
        if (listener.received.contains("worker=") && listener.received.contains("shared="))
            listener.releaseHolds();
        return !run.running();
    });
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(prompts.alerts().empty());
    // Both workers read the file inside, and nothing else.
    for (const char* kind : {"worker", "shared"})
        EXPECT_TRUE(listener.received.contains(
            QByteArray(kind) + "=INSIDE-NOTE%7Crefused%7Crefused%7Crefused%7Crefused%7Crefused%7Crefused "))
            << kind << "\n" << listener.received.constData();
    const QString text = pdfText(j.output);
    EXPECT_TRUE(text.contains("INSIDE-NOTE refused refused refused refused")) << text.toStdString();
    EXPECT_FALSE(text.contains("SECRET"));
    EXPECT_FALSE(hostile::holdsMarker(listener.received, "SECRET"));
    EXPECT_FALSE(text.contains(QString::fromLatin1(marker)));
    EXPECT_FALSE(hostile::holdsMarker(listener.received, marker)) << listener.received.constData();
    hostile::removeOddLink(source);
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, AFifoNamedByAPageIsLeftOutAndNamed) {
    ScriptedPrompts prompts;
    QTemporaryDir source;
    testfiles::write(source.filePath("page.html"), "<html><body><p>Fifo page</p><img src=\"sub/fifo.png\"></body></html>");
    QDir(source.path()).mkpath("sub");
    ASSERT_EQ(::mkfifo(QFile::encodeName(source.filePath("sub/fifo.png")).constData(), 0600), 0);
    PdfJob j = jobOver(job(), source.path(), {"page.html"});
    j.stepTimeLimitMs = 30000;
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_TRUE(pdfText(j.output).contains("Fifo page"));
    EXPECT_TRUE(run.workFolderKept());
    EXPECT_TRUE(QString::fromUtf8(testfiles::read(run.workFolder() + "/publish.log"))
                    .contains("\"sub/fifo.png\" is not a file and was left out."));
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, ACustomTitlePageOutsideTheSourceFolderPrintsItsPictures) {
    ScriptedPrompts prompts;
    QTemporaryDir titleDir;
    QImage logo(37, 23, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(titleDir.filePath("logo.png")));
    testfiles::write(titleDir.filePath("title.html"),
                     "<html><body><h1>Outside Title</h1><img src=\"logo.png\" width=\"111\" height=\"69\"></body></html>");
    PdfJob j = jobWithToc("<helpbook><page name='Welcome' source='01.%20Welcome.html'/></helpbook>");
    j.options.settings.titleMode = PdfTitleMode::Custom;
    j.options.settings.customTitlePage = titleDir.filePath("title.html");
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_TRUE(pdftest::run("pdftotext", {"-f", "1", "-l", "1", j.output, "-"}).contains("Outside Title"));
    // The logo itself (37 by 23), not a broken-picture sign.
    const QString images = pdftest::run("pdfimages", {"-list", "-f", "1", "-l", "1", j.output});
    EXPECT_TRUE(images.contains(QRegularExpression("image\\s+37\\s+23 "))) << images.toStdString();
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, APageGoingElsewherePrintsAsItStands) {
    ScriptedPrompts prompts;
    QTemporaryDir source;
    testfiles::write(source.filePath("away.html"),
                     "<html><body><p>Stays here</p><script>location.href = 'next.html';</script></body></html>");
    testfiles::write(source.filePath("next.html"), "<html><body><p>Next page</p></body></html>");
    PdfJob j = jobOver(job(), source.path(), {"away.html", "next.html"});
    PdfRun run(j, progress);
    run.start();

    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(prompts.alerts().empty());
    const QString text = pdfText(j.output);
    EXPECT_TRUE(text.contains("Stays here"));
    EXPECT_TRUE(text.contains("Next page"));
    const QString log = QString::fromUtf8(testfiles::read(run.workFolder() + "/publish.log"));
    EXPECT_TRUE(log.contains("qppage0.pdf: the page went on to \"qppage://source/next.html\", which was not followed"))
        << log.toStdString();
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, UndeclaredUtf8PagesAndTextFilesPrintAsUtf8) {
    ScriptedPrompts prompts;
    QTemporaryDir source;
    const QByteArray privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    testfiles::write(source.filePath("page.html"), "<html><body><p>Page " + privet + "</p></body></html>");
    testfiles::write(source.filePath("notes.txt"), "Text " + privet + "\n");
    PdfJob j = jobOver(job(), source.path(), {"page.html", "notes.txt"});
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    const QString text = pdfText(j.output);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Page " + privet))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Text " + privet))) << text.toStdString();
}

TEST_F(PdfRunTest, PagesAndWorkersFetchTheirOwnFilesAndRefusalsAreNamed) {
    ScriptedPrompts prompts;
    QTemporaryDir tmp;
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    const QString source = base + "/Source";
    hostile::LocalListener listener;
    ASSERT_TRUE(listener.server.isListening());
    // The page's load ends once all three have fetched.
    hostile::writeFetchPages(base, source, listener.address(), listener.holdAddress());
    PdfJob j = jobOver(job(), source, {"page.html"});
    PdfRun run(j, progress);
    run.start();
    QTimer::singleShot(30000, &listener.server, [&] { listener.releaseHolds(); });  // the test's own limit
    pumpUntil([&] {
        if (listener.received.contains("fetched="))
            listener.releaseHolds();
        return !run.running();
    });
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    const QString text = pdfText(j.output);
    for (const char* id : {"p", "w", "s"})
        EXPECT_TRUE(text.contains(QString(id) + ":FETCHED-JSON|refused|refused|refused")) << id << text.toStdString();
    EXPECT_FALSE(text.contains("SECRET"));
    // Three asked for the link leading out: named once.
    const QString log = QString::fromUtf8(testfiles::read(run.workFolder() + "/publish.log"));
    EXPECT_EQ(log.count("\"linked.txt\" leads outside the folder and was left out.\n"), 1) << log.toStdString();
    QDir(run.workFolder()).removeRecursively();
}

TEST_F(PdfRunTest, APictureNameThatIsNotTextAndAFileNavigationAreNamedOnce) {
    ScriptedPrompts prompts;
    QTemporaryDir source;
    testfiles::write(source.filePath("page.html"),
                     "<html><body><p>Odd page</p><img src=\"caf%E9.png\"><img src=\"caf%E9.png\">"
                     "<script>location.href = 'file:///etc/hostname';"
                     " setTimeout(function () { location.href = 'file:///etc/hostname'; }, 10);</script>"
                     "</body></html>");
    const QByteArray odd = QFile::encodeName(source.path()) + "/caf\xe9.png";
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(source.filePath("tmp.png")));
    ASSERT_EQ(::rename(QFile::encodeName(source.filePath("tmp.png")).constData(), odd.constData()), 0);
    PdfJob j = jobOver(job(), source.path(), {"page.html"});
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ::unlink(odd.constData());
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_TRUE(pdfText(j.output).contains("Odd page"));
    EXPECT_TRUE(run.workFolderKept());
    const QString log = QString::fromUtf8(testfiles::read(run.workFolder() + "/publish.log"));
    EXPECT_EQ(log.count("\"caf%E9.png\" has a name that is not UTF-8 text and was left out.\n"), 1)
        << log.toStdString();
    EXPECT_EQ(log.count("file:///etc/hostname"), 1) << log.toStdString();
    QDir(run.workFolder()).removeRecursively();
}

// A page whose script loops as it is about to print (in beforeprint, in a
// loop started just after its load, after making itself weigh as much as a
// long document) fails the run at its print's short limit, named; it is
// not printing, so it goes with the run. Scripts that would run during the
// print itself (afterprint, a print media listener, beforeprint again) do
// not run: the page prints.
namespace {

struct PrintLoopRow {
    const char* name;
    const char* page;
    bool prints;
};

const PrintLoopRow kPrintLoops[] = {
    {"BeforePrint", "<p>loop</p><script>addEventListener('beforeprint', function () { for (;;) {} });</script>",
     false},
    {"AfterLoad",
     "<p>loop</p><script>addEventListener('load', function () { setTimeout(function () { for (;;) {} }, 0); "
     "});</script>",
     false},
    {"HeavyThenBeforePrint",
     "<p>loop</p><script>for (var i = 0; i < 100000; ++i) document.body.appendChild(document.createElement('i'));"
     "addEventListener('beforeprint', function () { for (;;) {} });</script>",
     false},
    {"HeavyPrints",
     "<p>loop</p><script>for (var i = 0; i < 100000; ++i) document.body.appendChild(document.createElement('i'));"
     "</script>",
     true},
    {"ScriptsOfThePrintItselfDoNotRun",
     "<p>loop</p><script>addEventListener('beforeprint', function () { if (window.once) for (;;) {} "
     "window.once = 1; }); addEventListener('afterprint', function () { for (;;) {} });"
     "matchMedia('print').addListener(function () { for (;;) {} });</script>",
     true},
};

class PrintLoopTest : public PdfRunTest, public ::testing::WithParamInterface<PrintLoopRow> {};

}  // namespace

TEST_P(PrintLoopTest, APageThatLoopsAsItPrintsFailsTheRunAtTheShortLimit) {
    const PrintLoopRow row = GetParam();
    QTemporaryDir src;
    ASSERT_TRUE(testfiles::write(src.filePath("loop.html"), row.page));
    ScriptedPrompts prompts;
    if (!row.prints)
        prompts.answer(1);
    PdfJob j = jobWithToc("<helpbook><page name='Loop' source='loop.html'/></helpbook>");
    j.sourceFolder = src.path();
    // Only the looping page's print has a short limit: its load, and
    // every other step, have the real ones.
    j.printTimeLimitOf = [](int step) { return step == 2 ? 2000 : 0; };
    bool printStarted = false;
    j.onPrint = [&](int step, int) { printStarted = printStarted || step == 2; };
    auto run = std::make_unique<PdfRun>(j, progress);
    run->start();
    waitForEnd(*run);
    if (row.prints) {
        EXPECT_EQ(run->outcome(), PdfRun::Outcome::Finished) << prompts.headlines().join("\n").toStdString();
        EXPECT_TRUE(pdfText(j.output).contains("loop"));
        return;
    }
    EXPECT_EQ(run->outcome(), PdfRun::Outcome::Failed);
    EXPECT_FALSE(printStarted);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The page \"Loop\" (loop.html) took too long to print.");
    EXPECT_EQ(prompts.alerts()[0].explanation.section("\n\n", 0, 0).toStdString(),
              "Its scripts did not let it print within 2 seconds, so publishing stopped.");
    saveAlertShots(prompts.alerts()[0], "pdfrun-printhung");
    EXPECT_FALSE(run->printing());
    std::vector<QPointer<QWebEnginePage>> pages;
    for (QWebEnginePage* p : run->pages())
        pages.emplace_back(p);
    const QString work = run->workFolder();
    run.reset();
    PdfRun::waitForReleasedPages();
    EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [](const auto& p) { return !p.isNull(); }), 0);
    QDir(work).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(Loops, PrintLoopTest, ::testing::ValuesIn(kPrintLoops),
                         [](const ::testing::TestParamInfo<PrintLoopRow>& info) { return info.param.name; });

// A print step's limit grows with its page's size: a page that prints for
// longer than the step's own limit still prints.
TEST_F(PdfRunTest, ALongPrintUnderAShortLimitSucceeds) {
    QTemporaryDir src;
    // Its print takes 6 seconds at least; its 100 KB allow a minute on a
    // machine this slow.
    QByteArray page = "<html><body><p>The end.</p><script>addEventListener('beforeprint', function () { "
                      "var t = Date.now(); while (Date.now() - t < 6000) {} });</script><!--";
    page += QByteArray(100 * 1024, 'x');
    page += "--></body></html>";
    ASSERT_TRUE(testfiles::write(src.filePath("long.html"), page));
    ScriptedPrompts prompts;
    PdfJob j = jobWithToc("<helpbook><page name='Long' source='long.html'/></helpbook>");
    j.sourceFolder = src.path();
    j.stepTimeLimitOf = [](int step) { return step == 2 ? 4000 : 600000; };
    j.printTimePerMBMs = 10 * 60 * 1000;
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished) << prompts.headlines().join("\n").toStdString();
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_TRUE(pdfText(j.output).contains("The end."));
}

// A page of a few bytes whose script writes a longer document: its print,
// during which none of its scripts runs, is granted time for the document
// laid out, not for its file.
TEST_F(PdfRunTest, AShortPageThatWritesALongDocumentPrints) {
    QTemporaryDir src;
    const QByteArray page = "<html><body><script>var p = [];for (var i = 0; i < 200; ++i)p.push('<p>Paragraph ' + i + "
                            "'</p>');document.write(p.join(''));</script></body></html>";
    ASSERT_LT(page.size(), 200);
    ASSERT_TRUE(testfiles::write(src.filePath("writes.html"), page));
    ScriptedPrompts prompts;
    PdfJob j = jobWithToc("<helpbook><page name='Writes' source='writes.html'/></helpbook>");
    j.sourceFolder = src.path();
    // A print given 10 seconds, and 30 more per MB of its page: its file
    // alone would give it no more.
    j.printTimeLimitOf = [](int step) { return step == 2 ? 10000 : 0; };
    int granted = 0;
    j.onPrint = [&](int step, int limitMs) {
        if (step == 2)
            granted = limitMs;
    };
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished) << prompts.headlines().join("\n").toStdString();
    EXPECT_TRUE(prompts.alerts().empty());
    // At least its 200 elements of 256 bytes each: over a second more than
    // its file's few bytes would give.
    EXPECT_GT(granted, 10000 + 30000LL * 200 * 256 / (1024 * 1024));
    const QString text = pdfText(j.output);
    EXPECT_TRUE(text.contains("Paragraph 0")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("Paragraph 199"));
}

// Heavy markup buys no time of its own: a print is granted time for the
// document's markup and the pages it lays out, up to the job's ceiling,
// however many elements it holds or however tall it claims to be.
TEST_F(PdfRunTest, HeavyMarkupIsGrantedTimeByWhatTheDocumentIs) {
    struct Row {
        const char* name;
        QByteArray page;
        int most;  // the most the print may be granted
    };
    const QByteArray many = "<p>heavy</p><script>for (var i = 0; i < %1; ++i) "
                            "document.body.appendChild(document.createElement('i'));</script>";
    const Row rows[] = {
        // 2 s, the 140 KB of their markup (4 s), and a page or two.
        {"20,000 empty elements with print CSS",
         "<style>@media print { i { display: block; break-before: page; filter: blur(3px); } }</style>" +
             QByteArray(many).replace("%1", "20000"),
         2000 + 4500 + 3000},
        // 2 s, the 700 KB of their markup (20 s), and a page or two.
        {"100,000 cheap elements", QByteArray(many).replace("%1", "100000"), 2000 + 20500 + 3000},
        {"a page as tall as hundreds of pages", "<div style='height: 300000px'>tall</div>", 60000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir src;
        ASSERT_TRUE(testfiles::write(src.filePath("heavy.html"), "<html><body>" + row.page + "</body></html>"));
        ScriptedPrompts prompts;
        PdfJob j = jobWithToc("<helpbook><page name='Heavy' source='heavy.html'/></helpbook>");
        j.sourceFolder = src.path();
        j.printTimeLimitOf = [](int step) { return step == 2 ? 2000 : 0; };
        j.printTimeCeilingMs = 60000;
        int granted = -1;
        PdfRun* running = nullptr;
        // The grant is what is checked: the run ends as the print starts.
        j.onPrint = [&](int step, int limitMs) {
            if (step != 2)
                return;
            granted = limitMs;
            QTimer::singleShot(0, running, [&] { running->cancel(); });
        };
        PdfRun run(j, progress);
        running = &run;
        run.start();
        waitForEnd(run);
        ASSERT_GE(granted, 2000) << "the page did not print";
        EXPECT_LE(granted, row.most);
        if (row.most == 60000) {
            EXPECT_EQ(granted, 60000);
        }
        PdfRun::waitForReleasedPages();
    }
}

// A page torn by a save killed inside its write in place is put back before
// the run reads it: the PDF holds the page as it was, and the log names it.
TEST_F(PdfRunTest, APageTornByAKilledWriteIsPutBackPrintedWholeAndNamed) {
    ScriptedPrompts prompts;
    QTemporaryDir source;
    const QString page = source.filePath("page.html");
    const QByteArray old = "<html><body><p>" + QByteArray("Whole page words. ").repeated(200) + "</p></body></html>";
    ASSERT_TRUE(testfiles::write(page, old));
    // A second link: the page is written in place.
    ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(source.filePath("twin.html")).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, "<p>Torn</p>"));
    ASSERT_NE(testfiles::read(page), old);
    PdfJob j = jobOver(job(), source.path(), {"page.html"});
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    EXPECT_EQ(testfiles::read(page), old);
    const QString text = pdfText(j.output);
    EXPECT_TRUE(text.contains("Whole page words.")) << text.toStdString();
    EXPECT_FALSE(text.contains("Torn")) << text.toStdString();
    ASSERT_TRUE(run.workFolderKept());
    const QString log = QString::fromUtf8(testfiles::read(run.workFolder() + "/publish.log"));
    EXPECT_TRUE(log.contains(page + " was put back as it was before a save that did not finish.")) << log.toStdString();
    QDir(run.workFolder()).removeRecursively();
}

// The same over pages whose paths hold blanks, "&", "%", "#", non-ASCII
// letters or an escape's text: each folder settled is the one its page is
// read from, so every page is put back, printed whole and named.
TEST_F(PdfRunTest, TornPagesAtAnyNameArePutBackPrintedWholeAndNamed) {
    ScriptedPrompts prompts;
    QTemporaryDir tmp;
    const QString source = tmp.filePath("Source");
    sourcenames::TornPages torn;
    ASSERT_TRUE(torn.plant(source, tmp.filePath("twins")));
    PdfJob j = jobWithToc(sourcenames::helpbook().toUtf8().constData());
    j.sourceFolder = source;
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    const QString text = pdfText(j.output);
    EXPECT_FALSE(text.contains("Torn")) << text.toStdString();
    ASSERT_TRUE(run.workFolderKept());
    const QString log = QString::fromUtf8(testfiles::read(run.workFolder() + "/publish.log"));
    const std::vector<sourcenames::Row> rows = sourcenames::rows();
    for (size_t n = 0; n < rows.size(); ++n) {
        const QString page = source + '/' + rows[n].path;
        EXPECT_EQ(testfiles::read(page).toStdString(), torn.old[page].toStdString()) << rows[n].label;
        EXPECT_TRUE(text.contains(sourcenames::TornPages::words(n))) << rows[n].label;
        EXPECT_TRUE(log.contains(page + " was put back as it was before a save that did not finish."))
            << rows[n].label << '\n' << log.toStdString();
        // The backup is gone with the put-back.
        EXPECT_EQ(QDir(QFileInfo(page).absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(", "),
                  QFileInfo(page).fileName())
            << rows[n].label;
    }
    QDir(run.workFolder()).removeRecursively();
}

// A page folder swapped for a link to an outside folder once the run has
// checked its pages: the outside folder's torn page and the backup beside it
// are left as they are, never put back.
TEST_F(PdfRunTest, APageFolderSwappedForALinkIsNotSettledThroughIt) {
    ScriptedPrompts prompts;
    QTemporaryDir tmp;
    const QString source = tmp.filePath("Source");
    const QString outside = tmp.filePath("outside");
    ASSERT_TRUE(testfiles::write(source + "/page.html", "<p>top</p>"));
    ASSERT_TRUE(testfiles::write(source + "/sub/page.html", "<p>inside</p>"));
    const QByteArray held = "<p>OUTSIDE, a cut of its new bytes</p>";
    ASSERT_TRUE(testfiles::write(outside + "/page.html", held));
    {
        const QByteArray path = QFile::encodeName(outside);
        const OwnedFd dir(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat page {};
        ASSERT_EQ(::fstatat(dir.get(), "page.html", &page, 0), 0);
        PageBackup::WriteBackup made;
        ASSERT_EQ(PageBackup::make(dir.get(), path, "page.html", path + "/page.html", page, "X", held + " and more",
                                   &made),
                  0);
        PageBackup::release(made);  // as its writer's end leaves it
    }
    const QStringList leftovers = QDir(outside).entryList(QDir::Files | QDir::Hidden | QDir::System);
    ASSERT_EQ(leftovers.size(), 2);
    // The bar moves once each page is checked: the last one swaps the folder.
    struct Swapping : ProgressSink {
        QString source;
        QString outside;
        QString label;
        bool swapped = false;
        void setLabel(const QString& text) override { label = text; }
        void setMaximum(int) override {}
        void setValue(int v) override {
            if (label == "Compiling Topics..." && v == 1 && !swapped)
                swapped = QDir().rename(source + "/sub", source + "/sub-aside") &&
                          QFile::link(outside, source + "/sub");
        }
    } swapping;
    swapping.source = source;
    swapping.outside = outside;
    PdfJob j = jobOver(job(), source, {"page.html", "sub/page.html"});
    prompts.answer(1);  // the page's step then finds no page there
    PdfRun run(j, swapping);
    run.start();
    waitForEnd(run);
    ASSERT_TRUE(swapping.swapped);
    EXPECT_EQ(testfiles::read(outside + "/page.html"), held);
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden | QDir::System), leftovers);
    if (!run.workFolder().isEmpty())
        QDir(run.workFolder()).removeRecursively();
}

// The lines of a printed text that hold a letter past ASCII, each with its
// white space made single.
QStringList wideLines(const QString& text) {
    QStringList out;
    for (const QString& line : text.split(QRegularExpression("[\\n\\f]"))) {
        const QString simple = line.simplified();
        if (std::any_of(simple.begin(), simple.end(), [](QChar c) { return c.unicode() > 0x7F; }))
            out << simple;
    }
    return out;
}

// The run prints a page in the set the engine reads it in from disk: the
// same page printed from a file: address gives the same lines.
TEST_F(PdfRunTest, PagesPrintInTheSetTheEngineReadsThemInFromDisk) {
    ScriptedPrompts prompts;
    QTemporaryDir src;
    const QStringList chosen{"tag1251.html",      "tag1252-late-text.html", "sjis-cut.html", "undeclared1251.html",
                             "undeclared-utf8.html", "xml1251.html",        "utf16le-mark.html", "parts1252.html"};
    QList<charsetpages::Page> pages;
    for (const charsetpages::Page& p : charsetpages::pages())
        if (chosen.contains(p.name))
            pages << p;
    ASSERT_EQ(pages.size(), chosen.size());
    QByteArray toc = "<helpbook>";
    for (const charsetpages::Page& p : pages) {
        ASSERT_TRUE(testfiles::write(src.filePath(p.name), p.bytes));
        for (const auto& [name, bytes] : p.others)
            ASSERT_TRUE(testfiles::write(src.filePath(name), bytes));
        toc += "<page name='" + p.name.toUtf8() + "' source='" + p.name.toUtf8() + "'/>";
    }
    PdfJob j = jobWithToc(toc + "</helpbook>");
    j.sourceFolder = src.path();
    PdfRun run(j, progress);
    run.start();
    waitForEnd(run);
    ASSERT_EQ(run.outcome(), PdfRun::Outcome::Finished);
    ASSERT_EQ(run.pagepdfs.size(), size_t(pages.size()));

    QWebEngineProfile plain;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].name.toStdString());
        QWebEnginePage page(&plain);
        QEventLoop loop;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        page.load(QUrl::fromLocalFile(src.filePath(pages[i].name)));
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QByteArray printed;
        page.printToPdf([&](const QByteArray& data) {
            printed = data;
            loop.quit();
        }, letter18());
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(writeFile(out.filePath("disk.pdf"), printed));
        const QStringList disk = wideLines(pdftest::run("pdftotext", {out.filePath("disk.pdf"), "-"}));
        ASSERT_FALSE(disk.isEmpty());
        const PDFTempPage& printedPage = run.pagepdfs[size_t(i)];
        const QStringList served = wideLines(pdftest::run(
            "pdftotext", {"-f", QString::number(printedPage.pagestart), "-l",
                          QString::number(printedPage.pagestart + printedPage.pagecount - 1), j.output, "-"}));
        EXPECT_EQ(served, disk);
    }
    EXPECT_TRUE(prompts.alerts().empty());
}
