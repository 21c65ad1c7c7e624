// Closes and quits that arrive while a question, a Save As dialog, a menu or
// a run holds the loop, in the real windows with real boxes: nothing the
// user did not answer is lost, no window is hidden with unsaved work, no
// half-done page is written and no question is answered by the quit.
#include "projectwindow/ProjectWinFixture.h"

#include "app/MenuBar.h"
#include "app/QPApp.h"
#include "app/SingleInstance.h"
#include "app/WindowList.h"
#include "codewindow/CodeWin.h"
#include "core/Prompts.h"
#include "editor/control/CEFindWin.h"
#include "editor/control/CodeEditField.h"
#include "editor/control/EditRun.h"
#include "support/TestFiles.h"
#include "projectwindow/SourceFileOps.h"
#include "publish/common/FinishedWin.h"
#include "publish/pdf/PdfRun.h"
#include "publish/pdf/PubPDFWin.h"
#include "publish/web/PubWebWin.h"
#include "tools/FRSearchWin.h"
#include "tools/LinkManWin.h"
#include "tools/ToolTurn.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <ostream>

using namespace pwtest;

namespace {

// What holds the loop when the close or quit arrives.
enum class Open {
    CodeClose,
    ProjectClose,
    QuitQuestion,
    SaveAs,
    Menu,
    RunPage,
    RunProject,
    LinkUpdater,
    Publish,     // Web-based help from the project window
    PublishPdf,  // the PDF publisher, a run of steps in a window of its own
};
// What arrives.
enum class Arrival { FrameClose, CtrlW, CtrlQ, FileQuit, Sigterm, Sigint, Sighup };
// How what holds the loop ends.
enum class Answer { Save, DontSave, Cancel, Choose, Dismiss, Finish };

const char* name(Open o) {
    static const char* names[] = {"CodeClose",  "ProjectClose", "QuitQuestion", "SaveAs",  "Menu",
                                  "RunPage",    "RunProject",   "LinkUpdater",  "Publish", "PublishPdf"};
    return names[int(o)];
}
const char* name(Arrival a) {
    static const char* names[] = {"FrameClose", "CtrlW", "CtrlQ", "FileQuit", "Sigterm", "Sigint", "Sighup"};
    return names[int(a)];
}
const char* name(Answer a) {
    static const char* names[] = {"Save", "DontSave", "Cancel", "Choose", "Dismiss", "Finish"};
    return names[int(a)];
}

struct Row {
    Open open;
    Arrival arrival;
    Answer answer;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << name(row.open) << name(row.arrival) << name(row.answer);
}

std::vector<Row> allRows() {
    const std::vector<std::pair<Open, std::vector<Answer>>> opens = {
        {Open::CodeClose, {Answer::Save, Answer::DontSave, Answer::Cancel}},
        {Open::ProjectClose, {Answer::Save, Answer::DontSave, Answer::Cancel}},
        {Open::QuitQuestion, {Answer::Save, Answer::DontSave, Answer::Cancel}},
        {Open::SaveAs, {Answer::Choose, Answer::Cancel}},
        {Open::Menu, {Answer::Dismiss}},
        {Open::RunPage, {Answer::Finish}},
        {Open::RunProject, {Answer::Finish}},
        {Open::LinkUpdater, {Answer::Finish}},
        {Open::Publish, {Answer::Finish}},
        {Open::PublishPdf, {Answer::Finish}},
    };
    std::vector<Row> rows;
    for (const auto& [open, answers] : opens)
        for (int a = int(Arrival::FrameClose); a <= int(Arrival::Sighup); ++a)
            for (const Answer answer : answers)
                rows.push_back({open, Arrival(a), answer});
    return rows;
}

// What the user sees at the end of a row, worked out from what was asked
// and answered: the later questions (the quit's, or a project's close
// asking about the page) are all answered Save.
struct Outcome {
    bool quits = false;       // the program ended, exit 0, preferences written
    bool pageSaved = false;   // b.html holds the page's edit
    bool savedAs = false;     // b2.html holds it
    bool projectSaved = false;
    bool pdfWritten = false;  // the PDF publisher's run reached its end
};

bool isSignal(Arrival a) {
    return a == Arrival::Sigterm || a == Arrival::Sigint || a == Arrival::Sighup;
}

Outcome expected(const Row& row) {
    Outcome out;
    bool pageOpen = true, pageUnsaved = true, projectOpen = true, projectUnsaved = true;
    // A window's own close answered.
    const auto closePage = [&](Answer answer) {
        if (answer == Answer::Cancel)
            return false;
        if (answer == Answer::Save)
            out.pageSaved = true;
        pageOpen = pageUnsaved = false;
        return true;
    };
    // Keys reach a window only outside a run's turn, and a modal box or a
    // menu takes them; so Ctrl+W and Ctrl+Q act only once a run has ended.
    const bool keysAct = row.open == Open::RunPage || row.open == Open::RunProject;
    // The PDF publisher is a window of its own, its run steps taken from
    // the outer loop: keys reach it, and a frame's close reaches the page.
    const bool pdf = row.open == Open::PublishPdf;
    bool quit = isSignal(row.arrival) || row.arrival == Arrival::FileQuit ||
                ((keysAct || pdf) && row.arrival == Arrival::CtrlQ);
    switch (row.open) {
    case Open::CodeClose:
        closePage(row.answer);
        break;
    case Open::ProjectClose:
        if (row.answer != Answer::Cancel) {
            out.projectSaved = row.answer == Answer::Save;
            projectOpen = projectUnsaved = false;
            // The project's close closes the page: it asks, answered Save.
            closePage(Answer::Save);
        }
        break;
    case Open::QuitQuestion:
        // The quit under way takes the arrival as its own; Cancel ends both.
        quit = closePage(row.answer);
        break;
    case Open::SaveAs:
        if (row.answer == Answer::Choose) {
            out.savedAs = true;
            pageUnsaved = false;
        }
        break;
    case Open::Menu:
    case Open::RunPage:
    case Open::RunProject:
    case Open::LinkUpdater:
    case Open::Publish:
        break;
    case Open::PublishPdf:
        // A frame's close asks about the page; Ctrl+W closes the publisher,
        // ending its run as its Cancel does; a quit ends it the same way.
        if (row.arrival == Arrival::FrameClose)
            closePage(Answer::Save);
        out.pdfWritten = !quit && row.arrival != Arrival::CtrlW;
        break;
    }
    if (keysAct && row.arrival == Arrival::CtrlW)
        closePage(Answer::Save);
    if (quit) {
        if (pageOpen && pageUnsaved)
            out.pageSaved = true;
        if (projectOpen && projectUnsaved)
            out.projectSaved = true;
        out.quits = true;
    }
    return out;
}

std::atomic<int> signalsHandled{0};

class QuitArrival : public ProjectWinTest, public ::testing::WithParamInterface<Row> {};

}  // namespace

TEST_P(QuitArrival, NothingIsLostHiddenHalfDoneOrAnsweredByTheQuit) {
    const Row row = GetParam();
    const Outcome want = expected(row);
    static const bool installed = [] {
        installQuitSignals([] {
            if (AppExists())
                App().QuitBySignal();
            ++signalsHandled;
        });
        return true;
    }();
    (void)installed;

    const bool running = row.open == Open::RunPage || row.open == Open::RunProject;
    QByteArray original = "b";
    if (running) {
        original.clear();
        for (int i = 0; i < 20000; ++i)
            original += "<h2>Section " + QByteArray::number(i) + "</h2>\n";
    }
    QByteArray edited = "new " + original;
    if (running)
        edited.replace("Section", "Part");

    const bool pdfRow = row.open == Open::PublishPdf;
    const bool publishing = row.open == Open::Publish || pdfRow;
    if (publishing) {
        // The program's own publisher windows, writing below out/.
        connectProgramHooks();
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::pubfinsuccess = false;
        QDir().mkpath(path("out"));
        QPGlobals::userpubdir = path("out");
        QPGlobals::mostrecentdir = path("out");
    }

    QPApp app;
    ASSERT_NE(open(), nullptr);
    const QPointer<ProjectWin> project = win;
    const QString pjdir = win->pjdir();
    const QByteArray projectBefore = testfiles::read(projectFile);
    helpbook().child("page").attribute("name").set_value("Renamed Page");
    win->doc.NeedSaving(true);
    testfiles::write(path("b.html"), row.open == Open::RunPage ? original : QByteArray("b"));
    if (row.open != Open::RunPage) {
        original = "b";
        edited = "new b";
    }
    // Pages of the project the run across it rewrites, each whole.
    const QByteArray manyBefore = QByteArray(200, 'x') + " Section\n";
    QByteArray manyAfter = manyBefore;
    manyAfter.replace("Section", "Part");
    const int many = row.open == Open::RunProject ? 40 : 0;
    for (int i = 0; i < many; ++i)
        testfiles::write(pjdir + QStringLiteral("/run%1.html").arg(i), manyBefore.repeated(200));
    // Pages whose links the link updater rewrites after a move, each whole.
    const QByteArray linksBefore = QByteArray("<a href=\"old.html\">old</a>\n").repeated(50);
    QByteArray linksAfter = linksBefore;
    linksAfter.replace("old.html", "new.html");
    const int linking = row.open == Open::LinkUpdater ? 40 : 0;
    for (int i = 0; i < linking; ++i)
        testfiles::write(pjdir + QStringLiteral("/link%1.html").arg(i), linksBefore);
    if (linking > 0)
        testfiles::write(pjdir + "/new.html", "moved");
    bool updateStarted = false;
    bool publishStarted = false;
    QPointer<PubPDFWin> pdfWin;
    QPointer<PdfRun> pdfRun;
    QString pdfWork;  // the PDF run's work folder
    QString finishedTitle;  // the finished dialog's headline
    QPointer<CodeWin> page = CodeWin::open(path("b.html"), XmlRef(), path(""));
    ASSERT_FALSE(page.isNull());
    page->show();
    QApplication::setActiveWindow(page);
    page->DocField->setFocus();
    page->DocField->Insert(0, "new ");
    QCoreApplication::processEvents();
    MenuBar* bar = MenuBar::installedOn(page);
    ASSERT_NE(bar, nullptr);
    bar->updateEnabled();
    QPointer<QAction> quitItem = bar->item("FileQuit");
    ASSERT_FALSE(quitItem.isNull());

    const int interval = EditRun::intervalMs;
    const int toolInterval = toolTurnIntervalMs;
    EditRun::intervalMs = 1;
    toolTurnIntervalMs = 0;
    const auto restore = qScopeGuard([&] {
        EditRun::intervalMs = interval;
        toolTurnIntervalMs = toolInterval;
    });
    AppHooks::PopupMenu = [](QMenu* m, const QPoint& at) { m->exec(at); };

    // The window the close arrives at: the one the question is about.
    const QPointer<QWidget> target = row.open == Open::ProjectClose ? static_cast<QWidget*>(win) : page.data();
    bool inRun = false;
    bool arrived = false;   // the arrival was sent
    bool answered = false;  // the first question (dialog, menu) was answered
    bool keysLater = false;  // keys held by the platform until the run has ended
    int handledBefore = signalsHandled;
    int unanswered = 0;  // boxes and dialogs that ended without an answer
    QStringList later;   // the later questions' headlines
    int quiet = 0;

    const auto sendKey = [](Qt::Key key) {
        QWidget* to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::activeModalWidget();
        if (!to)
            to = QApplication::focusWidget();
        if (!to)
            to = QApplication::activeWindow();
        if (to)
            QTest::keyClick(to, key, Qt::ControlModifier);
    };
    // Sent from the loop that holds it, never from inside the watch (a
    // timer's handler is not entered again while it runs).
    bool delivered = false;
    const auto deliver = [&] {
        delivered = true;
        switch (row.arrival) {
        case Arrival::FrameClose: {
            // The platform lets a frame's close through to a window under a
            // modal box only while that window is inside its own close.
            const bool ownQuestion = row.open == Open::CodeClose || row.open == Open::ProjectClose ||
                                     row.open == Open::QuitQuestion;
            if (QApplication::activeModalWidget() && !ownQuestion)
                break;
            if (QWindow* handle = target ? target->windowHandle() : nullptr) {
                QCloseEvent close;
                QCoreApplication::sendEvent(handle, &close);
            }
            break;
        }
        case Arrival::CtrlW:
        case Arrival::CtrlQ:
            // In the link updater's run the keys go to its modal window;
            // a publish holds them until its finished dialog is up.
            if ((inRun && row.open != Open::LinkUpdater) || row.open == Open::Publish)
                keysLater = true;
            else
                sendKey(row.arrival == Arrival::CtrlW ? Qt::Key_W : Qt::Key_Q);
            break;
        case Arrival::FileQuit:
            quitItem->trigger();
            break;
        case Arrival::Sigterm:
            ::raise(SIGTERM);
            break;
        case Arrival::Sigint:
            ::raise(SIGINT);
            break;
        case Arrival::Sighup:
            ::raise(SIGHUP);
            break;
        }
    };
    const auto arrive = [&] {
        arrived = true;
        QTimer::singleShot(0, qApp, deliver);
    };
    const auto handled = [&] { return delivered && (!isSignal(row.arrival) || signalsHandled > handledBefore); };
    const auto click = [&](QMessageBox* box, const QString& caption) {
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == caption) {
                box->setProperty("qpClicked", true);
                QTimer::singleShot(0, b, [b] { b->click(); });
                return true;
            }
        return false;
    };
    const auto watchEnd = [&](QDialog* dialog) {
        if (dialog->property("qpWatched").toBool())
            return;
        dialog->setProperty("qpWatched", true);
        QObject::connect(dialog, &QDialog::finished, dialog, [&unanswered, dialog] {
            if (!dialog->property("qpClicked").toBool())
                ++unanswered;
        });
    };

    // The row runs as the program does, in the application's loop: the quit
    // ends it with 0; the watch with 1 once all has settled.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        auto* files = qobject_cast<QFileDialog*>(modal);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (box && box->isVisible()) {
            watchEnd(box);
            if (box->property("qpClicked").toBool())
                return;
            const bool first = !answered && (row.open == Open::CodeClose || row.open == Open::ProjectClose ||
                                              row.open == Open::QuitQuestion);
            if (first && !arrived) {
                arrive();
                return;
            }
            if (first && !handled())
                return;
            if (first) {
                answered = true;
                const char* captions[] = {"Save", "Don't Save", "Cancel"};
                ASSERT_TRUE(click(box, captions[int(row.answer)])) << box->text().toStdString();
                return;
            }
            later << box->text();
            if (!click(box, "Save")) {
                ASSERT_TRUE(click(box, box->defaultButton() ? box->defaultButton()->text().remove('&') : "OK"))
                    << box->text().toStdString();
            }
            return;
        }
        if (files && files->isVisible() && row.open == Open::SaveAs && !answered) {
            watchEnd(files);
            if (!arrived) {
                arrive();
                return;
            }
            if (!handled())
                return;
            answered = true;
            files->setProperty("qpClicked", true);
            if (row.answer == Answer::Choose) {
                // The name typed in whole.
                if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(path("b2.html"));
                QTimer::singleShot(0, files, [files] { QMetaObject::invokeMethod(files, "accept"); });
            } else {
                QTimer::singleShot(0, files, [files] { files->reject(); });
            }
            return;
        }
        if (popup && row.open == Open::Menu && !answered) {
            if (!arrived) {
                arrive();
                return;
            }
            if (!handled())
                return;
            answered = true;
            QTimer::singleShot(0, popup, [popup] { popup->close(); });
            return;
        }
        if (inRun) {
            if (!arrived)
                arrive();
            return;
        }
        if (pdfRow && files && files->isVisible() && !publishStarted) {
            // The PDF file's name, typed in whole.
            publishStarted = true;
            files->setProperty("qpClicked", true);
            watchEnd(files);
            if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(path("Manual.pdf"));
            QTimer::singleShot(0, files, [files] { QMetaObject::invokeMethod(files, "accept"); });
            return;
        }
        if (pdfRow && !modal && !publishStarted && pdfWin && !pdfWin->property("qpStarted").toBool()) {
            pdfWin->setProperty("qpStarted", true);
            pdfWin->DocumentTitleField->setText("Manual");
            pdfWin->AuthorField->setText("Jane Doe");
            pdfWin->TitleGenRadio->click();
            QTimer::singleShot(0, pdfWin, [&] { pdfWin->SaveBtn->click(); });
            return;
        }
        if (pdfRow && !modal && !arrived && pdfWin && pdfWin->run()) {
            // Mid-run: the arrival comes between two of its steps.
            pdfRun = pdfWin->run();
            pdfWork = pdfRun->workFolder();
            if (pdfRun->running() && pdfRun->pagekind() == "qppage") {
                QApplication::setActiveWindow(pdfWin);
                pdfWin->activateWindow();
                arrive();
            }
            return;
        }
        if (auto* publisher = qobject_cast<PubWebWin*>(modal); publisher && publishing && !publishStarted) {
            // A location chosen, then Publish: the arrival comes while the
            // run is under way (a run that takes no turn meets it after).
            publishStarted = true;
            watchEnd(publisher);
            publisher->setProperty("qpClicked", true);
            publisher->SaveSetCheck->setChecked(false);
            publisher->HelpNameField->setText("Help");
            // The project has no Web settings yet: the fields a run needs.
            for (QLineEdit* field : {publisher->LogoTextField, publisher->TabLangCField, publisher->TabLangIField,
                                     publisher->TabLangSField})
                if (field->text().isEmpty())
                    field->setText(field->objectName());
            ASSERT_TRUE(QDir().mkpath(path("out/Help")));
            publisher->pubfolder = path("out/Help");
            publisher->SaveBtn->setEnabled(true);
            QTimer::singleShot(0, publisher, [&inRun, &arrive, publisher] {
                inRun = true;
                arrive();
                publisher->SaveBtn->click();
                inRun = false;
            });
            return;
        }
        if (auto* finished = qobject_cast<FinishedWin*>(modal); finished && publishing && !answered && arrived) {
            watchEnd(finished);
            if (finishedTitle.isEmpty()) {
                // The run's own end comes before anything the quit does.
                finishedTitle = finished->FinTitle->text();
                EXPECT_FALSE(app.quitting());
                if (!pdfRow) {
                    EXPECT_TRUE(later.isEmpty()) << later.join(" / ").toStdString();
                    EXPECT_FALSE(page.isNull() || WindowList::closed(page)) << "the quit closed the page first";
                }
            }
            if (!handled())
                return;
            // A quit that arrived waits for the dialog before it is answered.
            const bool quitArrived = isSignal(row.arrival) || row.arrival == Arrival::FileQuit;
            if (quitArrived && !app.quitWaits())
                return;
            answered = true;
            finished->setProperty("qpClicked", true);
            if (keysLater) {
                // The keys pressed during the run reach the dialog.
                keysLater = false;
                QTimer::singleShot(0, finished,
                                   [&] { sendKey(row.arrival == Arrival::CtrlW ? Qt::Key_W : Qt::Key_Q); });
                if (row.arrival == Arrival::CtrlW)
                    return;
            }
            QTimer::singleShot(0, finished, [finished] { finished->FinBtn->click(); });
            return;
        }
        if (auto* links = qobject_cast<LinkManWin*>(modal); links && row.open == Open::LinkUpdater && !answered) {
            if (!links->engine->checkdone || links->running())
                return;
            if (!updateStarted) {
                updateStarted = true;
                QTimer::singleShot(0, links, [&inRun, links] {
                    inRun = true;
                    links->UpdateBtn->click();
                    inRun = false;
                });
                return;
            }
            if (!links->engine->updatedone || !handled())
                return;
            answered = true;
            EXPECT_TRUE(arrived) << "the run took no turn";
            QTimer::singleShot(0, links, [links] { links->UpdateBtn->click(); });  // Done
            return;
        }
        if (running && keysLater) {
            // Pressed in the page's window.
            keysLater = false;
            QTimer::singleShot(0, qApp, [&] {
                QApplication::setActiveWindow(page);
                page->DocField->setFocus();
                sendKey(row.arrival == Arrival::CtrlW ? Qt::Key_W : Qt::Key_Q);
            });
            return;
        }
        // Done once what held the loop has ended and nothing is pending.
        // The PDF run that a close or quit ended has ended once its window has gone.
        const bool ended = answered || (running && arrived) || (pdfRow && arrived && !pdfWin && !pdfRun);
        if (ended && !modal && !popup && !app.quitWaits() && handled()) {
            if (++quiet >= 5)
                QCoreApplication::exit(1);
        } else {
            quiet = 0;
        }
    });
    watch.start(1);

    QTimer::singleShot(0, qApp, [&] {
        switch (row.open) {
        case Open::CodeClose:
            page->menuAction("FileClose");
            break;
        case Open::ProjectClose:
            win->close();
            break;
        case Open::QuitQuestion:
            quitItem->trigger();
            break;
        case Open::SaveAs:
            page->menuAction("FileSaveAsC");
            break;
        case Open::Menu:
            page->BarCharBtn_MouseUp();  // the character-set menu
            break;
        case Open::RunPage: {
            page->menuAction("FindFind");
            CEFindWin* find = CEFindWin::current();
            ASSERT_NE(find, nullptr);
            find->findChild<QComboBox*>("txtToFind")->setEditText("Section");
            find->findChild<QComboBox*>("txtToReplace")->setEditText("Part");
            inRun = true;
            find->findChild<QPushButton*>("btnReplaceAll")->click();
            inRun = false;
            EXPECT_TRUE(arrived) << "the run took no turn";
            break;
        }
        case Open::Publish:
            win->PublishActions("Web-based Help");  // File > Publish > Web-based Help
            break;
        case Open::PublishPdf:
            win->PublishActions("PDF");
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<PubPDFWin*>(w); p && p->isVisible())
                    pdfWin = p;
            ASSERT_FALSE(pdfWin.isNull());
            break;
        case Open::LinkUpdater:
            win->LinkManager(LinkChange{pjdir + "/new.html", pjdir + "/old.html", pjdir + "/new.html",
                                        LinkChange::LinkChangeMove});
            break;
        case Open::RunProject: {
            win->ToolsActions("Find and Replace");
            QPointer<FRSearchWin> find = win->findChild<FRSearchWin*>();
            ASSERT_NE(find, nullptr);
            find->FindField->setPlainText("Section");
            find->ReplaceField->setPlainText("Part");
            inRun = true;
            find->ReplaceAllBtn->click();
            inRun = false;
            EXPECT_TRUE(arrived) << "the run took no turn";
            // The user closes the search window.
            if (find)
                find->close();
            break;
        }
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ADD_FAILURE() << "still open: " << (modal ? modal->metaObject()->className() : "no modal window")
                      << ", quit waits: " << app.quitWaits() << ", inner loops: " << Prompts::innerLoops()
                      << ", later questions: " << later.join(" / ").toStdString();
        QCoreApplication::exit(2);
    });
    guard.start(20000);
    const int result = QCoreApplication::exec();
    watch.stop();
    AppHooks::PopupMenu = nullptr;
    ASSERT_NE(result, 2) << "the row did not end";

    EXPECT_EQ(result == 0, want.quits) << "later questions: " << later.join(" / ").toStdString();
    EXPECT_EQ(app.quitting(), want.quits);
    EXPECT_EQ(QFileInfo::exists(path("prefs/Quillpath Preferences.xml")), want.quits);
    EXPECT_EQ(unanswered, 0) << "a question was answered by the quit";
    // The page on disk is as it was or holds the whole edit, never part of it.
    EXPECT_EQ(testfiles::read(path("b.html")), want.pageSaved ? edited : original);
    EXPECT_EQ(testfiles::read(path("b2.html")), want.savedAs ? edited : QByteArray());
    const QByteArray projectNow = testfiles::read(projectFile);
    EXPECT_EQ(projectNow.contains("Renamed Page"), want.projectSaved);
    if (!want.projectSaved) {
        EXPECT_EQ(projectNow, projectBefore);
    }
    // No window is hidden while it holds unsaved work.
    if (page && page->needsavecode && !WindowList::closed(page)) {
        EXPECT_TRUE(page->isVisible()) << "the page's window is hidden with its edit";
    }
    if (project && QPGlobals::needtosave && !WindowList::closed(project)) {
        EXPECT_TRUE(project->isVisible()) << "the project window is hidden with its change";
    }
    // A run across the project ends whole before any quit: every page or none.
    int replaced = 0;
    for (int i = 0; i < many; ++i)
        replaced += testfiles::read(pjdir + QStringLiteral("/run%1.html").arg(i)) == manyAfter.repeated(200);
    EXPECT_EQ(replaced, many) << "pages the run rewrote";
    int relinked = 0;
    for (int i = 0; i < linking; ++i)
        relinked += testfiles::read(pjdir + QStringLiteral("/link%1.html").arg(i)) == linksAfter;
    EXPECT_EQ(relinked, linking) << "pages the link updater rewrote";
    if (pdfRow) {
        // The PDF run ended whole or as its Cancel ends it: the file is
        // there with its finished dialog, or neither it nor the work folder.
        EXPECT_TRUE(arrived) << "the run ended before the arrival";
        const QByteArray written = testfiles::read(path("Manual.pdf"));
        EXPECT_EQ(!written.isEmpty(), want.pdfWritten);
        if (want.pdfWritten) {
            EXPECT_TRUE(written.startsWith("%PDF-"));
            EXPECT_TRUE(written.trimmed().endsWith("%%EOF"));
            EXPECT_EQ(finishedTitle, "Publication is complete! Your new PDF file is now ready!");
        } else {
            EXPECT_FALSE(QFileInfo::exists(path("Manual.pdf")));
            EXPECT_EQ(finishedTitle, QString());
        }
        EXPECT_FALSE(pdfWork.isEmpty());
        if (!want.pdfWritten) {
            EXPECT_FALSE(QFileInfo::exists(pdfWork));
        }
        if (pdfWin)
            pdfWin->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PdfRun::waitForReleasedPages();
    } else if (publishing) {
        // The run ended whole: its finished dialog, and the help folder
        // holds every page of the project beside its start page.
        EXPECT_EQ(finishedTitle, "Publication is complete! Your new Web-based Help system is now ready to use.");
        for (const char* file : {"index.html", "01. Welcome.html", "Getting Started/Install & Setup.html",
                                 "Getting Started/Next.html", "Getting Started/Advanced/Deep Dive.htm"})
            EXPECT_TRUE(QFileInfo::exists(path("out/Help/") + file)) << file;
    }
    if (CEFindWin* find = CEFindWin::current())
        find->close();
    if (page)
        page->needsavecode = false;
}

INSTANTIATE_TEST_SUITE_P(Rows, QuitArrival, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(name(info.param.open)) + name(info.param.arrival) +
                                    name(info.param.answer);
                         });
