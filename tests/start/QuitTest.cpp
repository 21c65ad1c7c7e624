// Quit while a help viewer's print never returns: the program asks to save,
// closes the viewer and ends cleanly around the print.
#include "projectwindow/ProjectWinFixture.h"

#include "app/MenuBar.h"
#include "app/QPApp.h"
#include "app/SingleInstance.h"
#include "codewindow/CodeWin.h"
#include "core/XMLGlobals.h"
#include "editor/control/CodeEditField.h"
#include "support/TestFiles.h"
#include "support/EventLoops.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"
#include "viewer/TesseraViewer.h"
#include "web/PrintingPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <functional>
#include <QProcess>
#include <QWebEngineView>
#include <ostream>

using namespace pwtest;

namespace {

constexpr const char* kChild = "QP_QUIT_WHILE_PRINTING";

// Runs this test again as a child process whose environment names `work`
// in `variable` (and holds `extra`); it writes its report in `work`.
bool startChild(QProcess& child, const char* variable, const QString& work,
                const QList<std::pair<QString, QString>>& extra = {}) {
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, work);
    for (const auto& [name, value] : extra)
        env.insert(name, value);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name())});
    return child.waitForStarted(10000);
}

// Waits until `lines` holds `line` `count` times, while the child runs.
bool waitForLine(const QProcess& child, const std::function<QStringList()>& lines, const QString& line, int count) {
    QElapsedTimer t;
    t.start();
    while (lines().count(line) < count && child.state() == QProcess::Running && t.elapsed() < 60000)
        QThread::msleep(20);
    return lines().count(line) >= count;
}

// Removes the child's own temporary root, named in its report, which a
// program ended at once leaves.
void removeChildRoot(const QString& report) {
    const QString root =
        QString::fromUtf8(testfiles::read(report)).split('\n').filter(QRegularExpression("^root: ")).value(0).mid(6);
    if (root.startsWith(QLatin1String("/tmp/quillpath-test-")))
        QDir(root).removeRecursively();
}

}  // namespace

// The quit runs in a test program of its own (this one, run again for this
// test alone): how that process ends is what is looked at. Before, the web
// engine ended around the viewer's page and aborted it.
TEST_F(ProjectWinTest, QuitWithAViewerWhosePrintLoopsAsksToSaveAndExitsZero) {
    if (!qEnvironmentVariableIsSet(kChild)) {
        QProcess child;
        ASSERT_TRUE(startChild(child, kChild, "1"));
        ASSERT_TRUE(child.waitForFinished(110000)) << "the program did not end";
        const std::string out = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(child.exitCode(), 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
        return;
    }

    ScriptedPrompts prompts;
    prompts.answer(1);  // Save
    QPApp app;
    ASSERT_NE(open(), nullptr);
    win->doc.NeedSaving(true);

    // A viewer whose page loops as soon as it is printed.
    const QString help = path("Help");
    testfiles::write(help + "/loop.html", "<html><body>loop<script>addEventListener('beforeprint', function () { "
                                          "for (;;) {} });</script></body></html>");
    auto toc = std::make_shared<pugi::xml_document>();
    toc->load_string("<helpbook><page name=\"L\" source=\"loop.html\"/></helpbook>");
    TesseraGlobals::createEngine();
    TesseraGlobals::Tessera->HelpFolder = help;
    TesseraGlobals::Tessera->HelpTitle = "Preview";
    TesseraGlobals::Tessera->Run(help + "/loop.html", XmlRef(toc, toc->child("helpbook")));
    QPointer<TesseraViewer> viewer;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TesseraViewer*>(w); v && v->isVisible())
            viewer = v;
    ASSERT_FALSE(viewer.isNull());
    pumpUntil([&] { return viewer->HelpView->url().isValid() && !viewer->HelpView->page()->isLoading(); }, 30000);
    QWebEnginePage* page = viewer->HelpView->page();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path("loop.pdf"));
    ASSERT_TRUE(viewer->printTo(std::move(printer)));
    pump(1000);
    ASSERT_TRUE(PrintingPages::printing(page));

    // Quit, well before the viewer's limits.
    app.Quit();
    EXPECT_TRUE(app.quitting());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Do you want to save the changes made to the current open project?");
    EXPECT_FALSE(QPGlobals::needtosave);
    pugi::xml_document saved;
    EXPECT_TRUE(saved.load_file(QFile::encodeName(projectFile).constData()));
    EXPECT_TRUE(saved.child("QuillpathProject").child("TOC").child("helpbook"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
    // The print still runs: the program ends around it, with its status.
    EXPECT_TRUE(PrintingPages::printing(page));
    TesseraGlobals::Tessera.reset();
}

namespace {

constexpr const char* kSignalChild = "QP_QUIT_BY_SIGNAL";

// Notes the message boxes that have been painted, watching the whole
// program from before any is shown.
class PaintSeen : public QObject {
public:
    QList<QPointer<QMessageBox>> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            if (auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(watched)->window());
                box && !painted.contains(box))
                painted << box;
        return false;
    }
};

void appendLine(const QString& file, const QString& line) {
    QFile out(file);
    if (out.open(QIODevice::Append))
        out.write((line + QLatin1Char('\n')).toUtf8());
}

}  // namespace

// SIGTERM with two unsaved code windows asks as File > Quit does, each
// question painted and answered; a second SIGTERM while a question waits
// ends at once and writes nothing more. Each row runs the program's quit in
// a test process of its own, with real message boxes.
TEST_F(ProjectWinTest, SigtermWithUnsavedCodeWindowsAsksAsQuitDoes) {
    const QString childDir = qEnvironmentVariable(kSignalChild);
    if (childDir.isEmpty()) {
        struct Row {
            const char* name;
            bool secondSignal;
        };
        for (const Row row : {Row{"Save, then Don't Save", false}, Row{"Save, then SIGTERM again", true}}) {
            SCOPED_TRACE(row.name);
            QTemporaryDir work;
            ASSERT_TRUE(work.isValid());
            const QString report = work.filePath("report.txt");
            testfiles::write(work.filePath("a.html"), "a");
            testfiles::write(work.filePath("b.html"), "b");
            QProcess child;
            ASSERT_TRUE(startChild(child, kSignalChild, work.path(),
                                   {{"QP_SECOND_SIGNAL", row.secondSignal ? "1" : "0"}}));
            const auto lines = [&] { return QString::fromUtf8(testfiles::read(report)).split('\n'); };
            const auto waitFor = [&](const QString& line, int count) { return waitForLine(child, lines, line, count); };
            ASSERT_TRUE(waitFor("ready", 1)) << child.readAll().toStdString();
            ::kill(pid_t(child.processId()), SIGTERM);
            const QString asked = "painted: Do you want to save the changes made to this file?";
            ASSERT_TRUE(waitFor(asked, 2)) << lines().join(" / ").toStdString() << child.readAll().toStdString();
            if (row.secondSignal)
                ::kill(pid_t(child.processId()), SIGTERM);
            ASSERT_TRUE(child.waitForFinished(20000)) << "the program did not end";
            const std::string out = child.readAll().toStdString();
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
            EXPECT_EQ(child.exitCode(), 0) << out;
            // The first question was answered Save: one page holds its edit;
            // the other is as it was, by Don't Save or by the second signal.
            const QByteArray a = testfiles::read(work.filePath("a.html"));
            const QByteArray b = testfiles::read(work.filePath("b.html"));
            EXPECT_TRUE((a == "new a" && b == "b") || (a == "a" && b == "new b")) << a.constData() << b.constData();
            // Preferences are written only by a quit that ran to its end.
            EXPECT_EQ(QFileInfo::exists(work.filePath("prefs/Quillpath Preferences.xml")), !row.secondSignal);
            removeChildRoot(report);
        }
        return;
    }

    // The child: the program's quit, its signals and real questions.
    const QString report = childDir + "/report.txt";
    const bool secondSignal = qEnvironmentVariable("QP_SECOND_SIGNAL") == "1";
    XMLGlobals::prefsqpdir = childDir + "/prefs";
    QDir().mkpath(XMLGlobals::prefsqpdir);
    QPApp app;
    for (const char* name : {"a.html", "b.html"}) {
        CodeWin* w = CodeWin::open(childDir + "/" + name, XmlRef(), childDir);
        ASSERT_NE(w, nullptr);
        w->show();
        w->DocField->Insert(0, "new ");
    }
    installQuitSignals([&app] { app.QuitBySignal(); });
    PaintSeen paint;
    qApp->installEventFilter(&paint);
    int questions = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !paint.painted.contains(box) || box->property("qpReported").toBool())
            return;
        box->setProperty("qpReported", true);
        ++questions;
        appendLine(report, "painted: " + box->text());
        const QString press = questions == 1 ? QStringLiteral("Save")
                              : secondSignal ? QString()
                                             : QStringLiteral("Don't Save");
        for (QAbstractButton* b : box->buttons())
            if (!press.isEmpty() && b->text().remove(QLatin1Char('&')) == press)
                QTimer::singleShot(0, b, [b] { b->click(); });
    });
    watch.start(20);
    appendLine(report, "root: " + QFileInfo(QDir::homePath()).absolutePath());
    appendLine(report, "ready");
    EXPECT_EQ(QCoreApplication::exec(), 0);
    qApp->removeEventFilter(&paint);
    EXPECT_FALSE(secondSignal) << "a second signal ends the program at once";
    EXPECT_EQ(questions, 2);
}

namespace {

constexpr const char* kQuestionChild = "QP_QUIT_WITH_QUESTION";

// A quit that comes while a question is on screen, and how the questions
// are answered.
struct QuestionRow {
    const char* name;
    const char* first;   // what shows the first question: "close b" or "quit"
    const char* during;  // what comes while it is open: "signal", "quit" or "signal twice"
    QStringList answers;  // the buttons pressed, question by question; none left: unanswered
    QStringList report;   // what the program showed and did, in order
    const char* a;        // the pages afterwards
    const char* b;
    bool prefs;  // the preferences were written (a quit that ran to its end)
};

const QStringList kNoAnswers;

std::ostream& operator<<(std::ostream& out, const QuestionRow& row) {
    return out << row.name;
}

class QuitWithAQuestionOpen : public ProjectWinTest, public ::testing::WithParamInterface<QuestionRow> {};

}  // namespace

// Each row runs the program's quit in a test process of its own, with real
// message boxes, each painted before it is answered.
TEST_P(QuitWithAQuestionOpen, WaitsForTheAnswerAndEndsOnlyWhenAllAreAnswered) {
    const QuestionRow& row = GetParam();
    const QString childDir = qEnvironmentVariable(kQuestionChild);
    const bool twice = qstrcmp(row.during, "signal twice") == 0;
    const bool bySignal = qstrncmp(row.during, "signal", 6) == 0;
    if (childDir.isEmpty()) {
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString report = work.filePath("report.txt");
        testfiles::write(work.filePath("a.html"), "a");
        testfiles::write(work.filePath("b.html"), "b");
        QProcess child;
        ASSERT_TRUE(startChild(child, kQuestionChild, work.path()));
        const auto lines = [&] {
            QStringList all = QString::fromUtf8(testfiles::read(report)).split('\n', Qt::SkipEmptyParts);
            return all.filter(QRegularExpression("^(?!root: |ready$)"));
        };
        const auto waitFor = [&](const QString& line, int count) { return waitForLine(child, lines, line, count); };
        if (bySignal) {
            ASSERT_TRUE(waitFor("painted", 1)) << child.readAll().toStdString();
            ::kill(pid_t(child.processId()), SIGTERM);
        }
        if (twice) {
            // The first signal changed nothing on screen; the next ends the
            // program at once.
            ASSERT_TRUE(waitFor("handled", 1)) << child.readAll().toStdString();
            ASSERT_EQ(child.state(), QProcess::Running);
            ::kill(pid_t(child.processId()), SIGTERM);
        }
        ASSERT_TRUE(child.waitForFinished(60000)) << "the program did not end";
        const std::string out = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
        EXPECT_EQ(child.exitCode(), 0) << out;
        EXPECT_EQ(lines(), row.report) << out;
        EXPECT_EQ(testfiles::read(work.filePath("a.html")), QByteArray(row.a));
        EXPECT_EQ(testfiles::read(work.filePath("b.html")), QByteArray(row.b));
        EXPECT_EQ(QFileInfo::exists(work.filePath("prefs/Quillpath Preferences.xml")), row.prefs);
        removeChildRoot(report);
        return;
    }

    // The child: two code windows with edits, the program's signals and its
    // real questions.
    const QString report = childDir + "/report.txt";
    XMLGlobals::prefsqpdir = childDir + "/prefs";
    QDir().mkpath(XMLGlobals::prefsqpdir);
    QPApp app;
    QPointer<CodeWin> windows[2];
    for (int i = 0; i < 2; ++i) {
        windows[i] = CodeWin::open(childDir + (i == 0 ? "/a.html" : "/b.html"), XmlRef(), childDir);
        ASSERT_NE(windows[i], nullptr);
        windows[i]->show();
        windows[i]->DocField->Insert(0, "new ");
    }
    MenuBar* bar = MenuBar::installedOn(windows[0]);
    ASSERT_NE(bar, nullptr);
    bar->updateEnabled();
    QAction* quitItem = bar->item("FileQuit");
    ASSERT_NE(quitItem, nullptr);
    ASSERT_TRUE(quitItem->isEnabled());
    bool handled = false;
    const auto noteHandled = [&] {
        QTimer::singleShot(0, qApp, [&] {
            handled = true;
            appendLine(report, "handled");
        });
    };
    installQuitSignals([&] {
        appendLine(report, "signal");
        app.QuitBySignal();
        noteHandled();
    });
    PaintSeen paint;
    qApp->installEventFilter(&paint);
    int questions = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !paint.painted.contains(box))
            return;
        if (!box->property("qpReported").toBool()) {
            box->setProperty("qpReported", true);
            ++questions;
            appendLine(report, "painted");
            if (questions == 1 && qstrcmp(row.during, "quit") == 0)
                QTimer::singleShot(0, quitItem, [&] {
                    appendLine(report, "quit");
                    quitItem->trigger();
                    noteHandled();
                });
        }
        // The first question is answered once what came while it was open
        // has been handled.
        if (box->property("qpAnswered").toBool() || (questions == 1 && !handled) || questions > row.answers.size())
            return;
        const QString press = row.answers[questions - 1];
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == press) {
                box->setProperty("qpAnswered", true);
                QTimer::singleShot(0, b, [b, press, &report] {
                    appendLine(report, "answered " + press);
                    b->click();
                });
            }
    });
    watch.start(20);
    QTimer::singleShot(0, qApp, [&] {
        if (qstrcmp(row.first, "quit") == 0)
            quitItem->trigger();
        else
            windows[1]->close();
    });
    appendLine(report, "root: " + QFileInfo(QDir::homePath()).absolutePath());
    appendLine(report, "ready");
    EXPECT_EQ(QCoreApplication::exec(), 0);
    qApp->removeEventFilter(&paint);
    appendLine(report, "ended");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QuitWithAQuestionOpen,
    ::testing::Values(
        QuestionRow{"SigtermDuringACloseQuestionSaveThenDontSave", "close b", "signal",
                    {"Save", "Don't Save"},
                    {"painted", "signal", "handled", "answered Save", "painted", "answered Don't Save", "ended"},
                    "a", "new b", true},
        QuestionRow{"SigtermDuringACloseQuestionDontSaveThenSave", "close b", "signal",
                    {"Don't Save", "Save"},
                    {"painted", "signal", "handled", "answered Don't Save", "painted", "answered Save", "ended"},
                    "new a", "b", true},
        QuestionRow{"QuitDuringACloseQuestion", "close b", "quit", {"Don't Save", "Save"},
                    {"painted", "quit", "handled", "answered Don't Save", "painted", "answered Save", "ended"},
                    "new a", "b", true},
        QuestionRow{"QuitDuringACloseQuestionSaveThenDontSave", "close b", "quit", {"Save", "Don't Save"},
                    {"painted", "quit", "handled", "answered Save", "painted", "answered Don't Save", "ended"},
                    "a", "new b", true},
        QuestionRow{"SecondSigtermDuringACloseQuestionEndsAtOnce", "close b", "signal twice", kNoAnswers,
                    {"painted", "signal", "handled", "signal"}, "a", "b", false},
        QuestionRow{"SigtermDuringACloseQuestionCancelledAsksAgain", "close b", "signal",
                    {"Cancel", "Save", "Save"},
                    {"painted", "signal", "handled", "answered Cancel", "painted", "answered Save", "painted",
                     "answered Save", "ended"},
                    "new a", "new b", true},
        QuestionRow{"SecondSigtermWhileQuitAsksEndsAtOnce", "quit", "signal twice", kNoAnswers,
                    {"painted", "signal", "handled", "signal"}, "a", "b", false}),
    [](const ::testing::TestParamInfo<QuestionRow>& info) { return std::string(info.param.name); });
