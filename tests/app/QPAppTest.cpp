/*
 * Drives the application object through start, failed start, opening projects, handing over to a
 * running instance and, above all, quitting. The tests call its events directly and let queued
 * work run with settle, so checks before settle see a waiting state and checks after it see the
 * outcome. ScriptedPrompts holds the answers to questions and is set up before the code that asks.
 * Hooks, globals and the preferences folder are shared between tests: the fixture resets the
 * common ones, and a test that sets another hook puts it back itself.
 */
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/QPApp.h"
#include "app/SingleInstance.h"
#include "app/WindowList.h"
#include "core/CoreHooks.h"
#include "core/Prompts.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/XMLGlobals.h"
#include "StandInWindows.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Qt's GUI library exports this function for tests but declares it in no public header, so it is
// declared by hand. The signature must match the Qt library in use, or the test does not link.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace {

const QStringList kFourFiles = {"Quillpath Preferences.xml", "Recent List.xml",
                                "Editors List.xml", "Viewers List.xml"};

// SetUp deletes this folder with everything in it, so the tests need a configuration location of
// their own, apart from a user's real one.
QString configFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillpath";
}

// Handling an event can queue further events, so several passes are made to let short chains run
// out. It does not wait: a timer that is not yet due stays pending.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Each test starts with a preferences folder that exists but is empty. A missing folder counts as
// a first run and brings up the agreement, so tests that want a first run remove it again.
class QPAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shipped folders as the build places them.
        ASSERT_TRUE(m_resources.isValid());
        for (const char* f : {"Code Plugins/Page", "Page Templates", "pictures"})
            QDir().mkpath(m_resources.path() + "/" + f);
        // The hook refers to the fixture, which is why TearDown has to clear it before the fixture
        // goes.
        CoreHooks::ResourcesFolder = [this] { return m_resources.path(); };
        QDir(configFolder()).removeRecursively();
        QDir().mkpath(configFolder());  // not a first run
        QPGlobals::ResetAll();
    }
    void TearDown() override {
        CoreHooks::ResourcesFolder = nullptr;
        QPApp::CreateViewerEngine = nullptr;
        QPApp::SetViewerGeometry = nullptr;
        // The windows are collected first and deleted afterwards, because deleting one may take
        // others with it. A QPointer turns null when that happens, and deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && !qobject_cast<QMenu*>(w) && w->objectName() != "QuillpathStartWindow")
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        // Comes after the windows, which may still have a menu bar installed until they are
        // deleted.
        ReleaseMenuBars();
    }
    // Lives as long as the fixture, so the path given out by the hook stays valid for the whole
    // test.
    QTemporaryDir m_resources;
};

}  // namespace

TEST_F(QPAppTest, StartupInEmptyHomeWritesTheFourFilesAndShowsTheStartWindow) {
    ScriptedPrompts prompts;
    QPApp app;
    int geometryCalls = 0;
    QPApp::SetViewerGeometry = [&](int w, int h, int top, int left) {
        ++geometryCalls;
        // With no stored preferences to read, the geometry is the default one: 700 wide, 400 high,
        // top 80, left 50. The order of the arguments matters, since all four are plain integers.
        EXPECT_EQ(QList<int>({w, h, top, left}), QList<int>({700, 400, 80, 50}));
    };
    app.Event_Open();
    EXPECT_TRUE(app.AppInitialized);
    for (const QString& f : kFourFiles)
        EXPECT_TRUE(QFile::exists(configFolder() + "/" + f)) << f.toStdString();
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(geometryCalls, 1);
    EXPECT_FALSE(QPGlobals::mostrecentdir.isEmpty());
    EXPECT_EQ(QPGlobals::userpubdir, QPGlobals::mostrecentdir);
    ASSERT_NE(app.plainWindow(), nullptr);
    EXPECT_TRUE(app.plainWindow()->isVisible());
    EXPECT_EQ(app.plainWindow()->windowTitle(), "Quillpath");
    EXPECT_EQ(MenuBar::installedOn(app.plainWindow()), &MenuBasic());

    // A second open event does not start again.
    QPApp::SetViewerGeometry = nullptr;
    app.Event_Open();
    EXPECT_EQ(geometryCalls, 1);
}

TEST_F(QPAppTest, FailedStartupWarnsKeepsMenusAndRunsAgainAtNextOpen) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPApp app;
    // The exception leaves the hook in the middle of the startup. Its text must come out at the
    // end of the warning's explanation, and AppInitialized must stay false, since that lets the
    // next open event start again.
    QPApp::CreateViewerEngine = [] { throw QPError("engine broke"); };
    app.Event_Open();
    EXPECT_FALSE(app.AppInitialized);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Quillpath Preferences could not be opened or saved.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Please report this error to " + QPGlobals::supportcontact +
                  ". StartupApp Error: engine broke");
    ASSERT_NE(app.plainWindow(), nullptr);
    EXPECT_TRUE(app.plainWindow()->isVisible());
    // The menus work: the application enables its items.
    MenuBasic().updateEnabled();
    EXPECT_TRUE(MenuBasic().item("FileOpenProj")->isEnabled());
    EXPECT_TRUE(MenuBasic().item("FileQuit")->isEnabled());

    QPApp::CreateViewerEngine = nullptr;
    // The same object goes through the startup a second time, now with nothing to fail. No second
    // answer is scripted, as no warning is expected.
    app.Event_Open();
    EXPECT_TRUE(app.AppInitialized);
}

TEST_F(QPAppTest, ApplicationEnablesItsFourManualItems) {
    QPApp app;
    MenuBar& bar = MenuBasic();
    // With no enabler the four items stay off, which proves that the application switches them on
    // and not the bar itself.
    bar.setAppEnabler(nullptr);
    bar.updateEnabled();
    for (const char* n : {"FileNewProj", "FileOpenProj", "FileRecent", "FileImport"})
        EXPECT_FALSE(bar.item(n)->isEnabled()) << n;
    // The enabler refers to the local app, while the bar is shared. TearDown releases the bars, so
    // this reference is not carried into the next test.
    bar.setAppEnabler([&app](MenuBar& b) { app.Event_EnableMenuItems(b); });
    bar.updateEnabled();
    for (const char* n : {"FileNewProj", "FileOpenProj", "FileRecent", "FileImport", "AboutItem",
                          "UpdatesItem", "PlugsItem", "TechItem", "BugItem", "EditPrefs", "FileQuit"})
        EXPECT_TRUE(bar.item(n)->isEnabled()) << n;
    EXPECT_EQ(FileImport(), bar.item("FileImport"));
    EXPECT_EQ(EditCopy(), bar.item("EditCopy"));
}

TEST_F(QPAppTest, QuitStopsWhenTheProjectWindowStaysOpen) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    const QString prefs = configFolder() + "/Quillpath Preferences.xml";
    // Removing the file turns its presence into a sign: it comes back only when a quit has gone
    // through to the point of writing the preferences.
    ASSERT_TRUE(QFile::remove(prefs));

    auto* project = new ProjectWin;
    // Only answer 2, Cancel, keeps the window open. Answer 3 lets it close, so the same window
    // serves for both halves of the test.
    project->mayClose = [] {
        return QPGlobals::AlertChoice("Do you want to save the changes made to the current open project?",
                                      "If you don't save before closing, your changes will be lost.",
                                      QPGlobals::StyleSave) != 2;
    };
    project->show();
    prompts.answer(2);  // Cancel
    app.Quit();
    EXPECT_FALSE(app.quitting());
    EXPECT_TRUE(project->isVisible());
    EXPECT_FALSE(QFile::exists(prefs));
    EXPECT_EQ(project->closeRequests, 1);

    prompts.answer(3);  // Don't Save
    QPGlobals::winwidth = 777;
    // The cancelled quit must leave nothing behind that blocks this one: the window is asked
    // afresh, and this time the file is written.
    app.Quit();
    EXPECT_TRUE(app.quitting());
    EXPECT_FALSE(project->isVisible());
    EXPECT_TRUE(QFile::exists(prefs));
    EXPECT_TRUE(prompts.allAnswered());
}

// An open page that stays open (Cancel at its save question) stops the quit
// before the project is asked.
TEST_F(QPAppTest, QuitStopsWhenACodeWindowStaysOpen) {
    QPApp app;
    app.Event_Open();
    auto* project = new ProjectWin;
    project->show();
    auto* page = new CodeWin;
    bool keep = true;
    // Reads keep at the moment of asking, so changing the variable later lets the same window
    // close.
    page->mayClose = [&] { return !keep; };
    page->show();
    app.Quit();
    EXPECT_FALSE(app.quitting());
    EXPECT_TRUE(page->isVisible());
    // Zero requests show that the quit never reached the project. Code windows come first, so a
    // refusal there leaves the project untouched.
    EXPECT_EQ(project->closeRequests, 0);
    keep = false;
    app.Quit();
    EXPECT_TRUE(app.quitting());
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(project->closeRequests, 1);
    delete page;
    delete project;
}

// File > Quit from inside a modal window (its shortcuts stay active) runs
// only once the last window or question on screen has closed, from the
// outer loop, and then asks as usual.
TEST_F(QPAppTest, AQuitWithAQuestionOnScreenWaitsForTheLastAnswer) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    const QString prefs = configFolder() + "/Quillpath Preferences.xml";
    QFile::remove(prefs);
    auto* project = new ProjectWin;
    project->show();
    // The state of a waiting quit: it is remembered, but no window has been asked or closed and
    // nothing has been written.
    const auto nothingYet = [&] {
        EXPECT_TRUE(app.quitWaits());
        EXPECT_FALSE(app.quitting());
        EXPECT_EQ(project->closeRequests, 0);
        EXPECT_TRUE(project->isVisible());
        EXPECT_FALSE(QFile::exists(prefs));
    };
    QDialog outer;
    QDialog inner;
    // A scripted answer may be a function, which runs while its dialog counts as open. The inner
    // answer is added from within the outer one, so it is next in line when the inner dialog runs.
    // The open questions go from 1 to 2, back to 1 and then to 0, with a quit asked for at 2 and
    // again at 1.
    prompts.answer([&](QDialog*) {
        prompts.answer([&](QDialog*) {
            app.Quit();
            nothingYet();
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(Prompts::current().runModal(&inner), QDialog::Accepted);
        // The outer window is still open: the quit still waits.
        settle();
        nothingYet();
        app.Quit();
        nothingYet();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(Prompts::current().runModal(&outer), QDialog::Rejected);
    EXPECT_EQ(Prompts::questionsOpen(), 0);
    // No question is open any more, and this pass stands for the outer loop from which the waiting
    // quit runs.
    settle();
    EXPECT_TRUE(app.quitting());
    EXPECT_FALSE(app.quitWaits());
    // Quit was called twice, yet the project is asked once: repeated requests join into a single
    // quit.
    EXPECT_EQ(project->closeRequests, 1);
    EXPECT_TRUE(QFile::exists(prefs));
    EXPECT_TRUE(prompts.allAnswered());
    delete project;
}

TEST_F(QPAppTest, QuitWithNoProjectWritesOnlyThePreferences) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    const QString prefs = configFolder() + "/Quillpath Preferences.xml";
    QFile::remove(prefs);
    // Closes by the event itself instead of by Quit. True means that nothing kept the program
    // open.
    EXPECT_TRUE(app.Event_Close());
    EXPECT_TRUE(QFile::exists(prefs));
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(QPAppTest, ClosingTheLastWindowQuitsOnlyWhenTheUserDidIt) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    QMainWindow* start = app.plainWindow();
    ASSERT_NE(start, nullptr);

    // The program closing its own last window shows the start window again.
    start->close();
    settle();
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(app.quitting());

    // The user closing it quits (and writes the preferences).
    const QString prefs = configFolder() + "/Quillpath Preferences.xml";
    QFile::remove(prefs);
    // This mark is the only difference from the first close, so it alone decides between quitting
    // and showing the window again.
    QPApp::markUserClose(start);
    start->close();
    settle();
    EXPECT_TRUE(app.quitting());
    EXPECT_TRUE(QFile::exists(prefs));
}

TEST_F(QPAppTest, OpenProjectClosesTheStartWindowAndShowsItAgainWhenNothingOpened) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    const QString project = QDir::homePath() + "/p.qpj";
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    prompts.answer(project);
    prompts.answer(1);  // whatever the opening routine reports
    std::vector<QString> opened;
    // The opening routine is shared by all tests and the fixture does not reset it, so the old one
    // is kept here and put back at the end.
    auto previous = MenuGlobals::OpenProject;
    MenuGlobals::OpenProject = [&](const QString& p) {
        opened.push_back(p);
        // The start window must already be hidden when the routine runs, not just afterwards.
        EXPECT_FALSE(app.plainWindow()->isVisible());
    };
    // Enabled by hand, so that the test does not depend on when the menu was last updated.
    MenuBasic().item("FileOpenProj")->setEnabled(true);
    MenuBasic().dispatch("FileOpenProj");
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], project);
    // The folder of the chosen file becomes the recent folder, here the home folder.
    EXPECT_EQ(QPGlobals::mostrecentdir, QDir::homePath());
    // Nothing opened a window: the start window is back.
    EXPECT_TRUE(app.plainWindow()->isVisible());
    ASSERT_FALSE(prompts.asked().empty());
    EXPECT_EQ(prompts.asked()[0].dialog.title, "Open Project");
    EXPECT_EQ(prompts.asked()[0].dialog.acceptLabel, "Select");
    EXPECT_TRUE(prompts.asked()[0].dialog.filter.contains("*.qpj"));
    MenuGlobals::OpenProject = previous;
}

TEST_F(QPAppTest, OpenCancelledChangesNothing) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    const QString before = QPGlobals::mostrecentdir;
    // An empty path stands for a cancelled file dialog.
    prompts.answer(QString());
    MenuGlobals::MShowOpenProj();
    settle();
    EXPECT_EQ(QPGlobals::mostrecentdir, before);
    EXPECT_TRUE(app.plainWindow()->isVisible());
}

TEST_F(QPAppTest, SecondLaunchHandsItsArgumentsToTheFirst) {
    // The process number keeps test runs going on at the same time from answering each other under
    // one name.
    const QString name = "quillpath-test-" + QString::number(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QStringList received;
    ASSERT_TRUE(first.listen([&](const QStringList& args) { received = args; }));

    // Both flags are written by the second thread while this one runs, so they have to be atomic.
    std::atomic<bool> done = false;
    std::atomic<bool> handed = false;
    // The client needs a thread of its own: handOver waits for a reply, and the server that gives
    // it runs on this thread's event loop. Called from here, it would hold up the very loop it
    // waits for.
    std::thread second([&] {
        SingleInstance client(name);
        handed = client.handOver({"/projects/Manual.qpj"}, 5000);
        done = true;
    });
    // Keeps the server's events moving until the client is done. The number of rounds is limited,
    // so a lost reply ends in a failed check instead of an endless loop.
    for (int i = 0; i < 500 && !done; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    second.join();
    settle();
    EXPECT_TRUE(handed);
    EXPECT_EQ(received, QStringList({"/projects/Manual.qpj"}));

    // A second server under the same name does not take it from the first.
    SingleInstance intruder(name);
    EXPECT_FALSE(intruder.listen([](const QStringList&) {}));

    // Nobody listening: the launch keeps running itself.
    SingleInstance nobody(name + "-none");
    EXPECT_FALSE(nobody.handOver({"x.qpj"}, 200));
}

TEST_F(QPAppTest, ArgumentsOpenOnlyProjectFiles) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPApp app;
    // One open-document event, for the project file only; the opening
    // routine reports the missing file itself.
    app.handleArguments({"-style", "notes.txt", QDir::homePath() + "/missing/A.qpj"});
    EXPECT_TRUE(app.AppInitialized);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.allAnswered());
}

// After Disagree nothing opens, not even a project named on the command
// line; a later start asks again.
TEST_F(QPAppTest, DisagreeOpensNothingAndTheNextStartAsksAgain) {
    QDir(configFolder()).removeRecursively();  // a first run
    int asked = 0;
    CoreHooks::AgreeWin = [&] {
        ++asked;
        return false;
    };
    {
        // No answers are scripted, as any alert here would mean that a project was opened after
        // the refusal.
        ScriptedPrompts prompts;
        QPApp app;
        // The opening routine would report the missing file.
        app.handleArguments({QDir::homePath() + "/missing/A.qpj"});
        app.handleArguments({QDir::homePath() + "/missing/B.qpj"});  // a second launch's
        settle();
        // The second set of arguments must not bring the agreement up again, so the count stays at
        // 1.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(app.quitting());
        EXPECT_FALSE(app.AppInitialized);
        EXPECT_TRUE(prompts.alerts().empty());
        EXPECT_EQ(app.plainWindow(), nullptr);
        // The refusal must not create the folder. Its absence is what makes the next start a first
        // run again.
        EXPECT_FALSE(QFileInfo::exists(configFolder()));
    }
    {
        ScriptedPrompts prompts;
        // A new object stands for the next start of the program, while asked lives outside both
        // blocks and goes on counting from 1 to 2.
        QPApp app;
        app.Event_Open();
        EXPECT_EQ(asked, 2);
    }
    // The fixture does not clear this hook, and it refers to a local variable of this test.
    CoreHooks::AgreeWin = nullptr;
}

TEST_F(QPAppTest, ACommandThatClosesTheStartWindowAndOpensNothingShowsItAgain) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    ASSERT_TRUE(app.plainWindow()->isVisible());
    // An import window that opens nothing.
    int made = 0;
    // A factory that returns null lets the command run its full course without a window. The
    // counter tells this apart from a command that never got as far as the factory.
    MenuGlobals::setWindowFactory("ImpSelectWin", [&made]() -> QWidget* {
        ++made;
        return nullptr;
    });
    MenuGlobals::MShowImportSet();  // called directly, as the welcome window's button does
    settle();
    MenuGlobals::setWindowFactory("ImpSelectWin", nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_TRUE(app.plainWindow()->isVisible());
}

TEST_F(QPAppTest, CtrlNWorksInTheStartWindowWithoutOpeningAMenu) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    QMainWindow* start = app.plainWindow();
    // Qt matches window shortcuts against the active window, so the start window has to be active
    // before the key is sent.
    QApplication::setActiveWindow(start);
    settle();
    ASSERT_EQ(WindowList::front(), start);
    // A disabled action ignores its shortcut, so the item must be enabled before any menu has been
    // opened.
    EXPECT_TRUE(MenuBasic().item("FileNewProj")->isEnabled());
    // A new-project window that opens nothing.
    int made = 0;
    MenuGlobals::setWindowFactory("NewProjWin", [&made]() -> QWidget* {
        ++made;
        return nullptr;
    });
    // Hands Ctrl+N straight to Qt's shortcut matching, with no menu involved.
    qt_sendShortcutOverrideEvent(start, 0, Qt::Key_N, Qt::ControlModifier, QString(), false, 1);
    settle();
    MenuGlobals::setWindowFactory("NewProjWin", nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(prompts.alerts().empty());
}

// A quit, by command or by signal, that comes inside an inner loop (a
// question, a menu's loop, a run's turn) changes nothing until the loop has
// ended, and then runs from the outer loop and asks as usual.
TEST_F(QPAppTest, AQuitInsideAnyInnerLoopWaitsUntilItHasEnded) {
    struct Row {
        const char* name;
        bool bySignal;
        bool question;  // the inner loop is a question (else a menu or a run's turn)
    };
    // Two ways of asking for the quit times two kinds of inner loop give the four rows; the
    // expected outcome is the same for each.
    for (const Row& row : {Row{"command in a menu or turn", false, false}, Row{"signal in a menu or turn", true, false},
                           Row{"command in a question", false, true}, Row{"signal in a question", true, true}}) {
        SCOPED_TRACE(row.name);
        ScriptedPrompts prompts;
        QPApp app;
        app.Event_Open();
        const QString prefs = configFolder() + "/Quillpath Preferences.xml";
        QFile::remove(prefs);
        auto* project = new ProjectWin;
        project->show();
        // Runs while the inner loop is active. The settle in it matters: a quit that was merely
        // queued would run there and fail the checks.
        const auto inside = [&] {
            row.bySignal ? app.QuitBySignal() : app.Quit();
            // The loop goes on: posted events run inside it, the quit does not.
            settle();
            EXPECT_TRUE(app.quitWaits());
            EXPECT_FALSE(app.quitting());
            EXPECT_EQ(project->closeRequests, 0);
            EXPECT_TRUE(project->isVisible());
            EXPECT_FALSE(QFile::exists(prefs));
        };
        if (row.question) {
            QDialog dialog;
            prompts.answer([&](QDialog*) {
                inside();
                return int(QDialog::Accepted);
            });
            EXPECT_EQ(Prompts::current().runModal(&dialog), QDialog::Accepted);
        } else {
            // The lifetime of this object stands for the loop: it ends at the closing brace, right
            // after the checks.
            const Prompts::InnerLoop loop;
            inside();
        }
        // Checked before settle: the count must be back at 0, since the quit waits as long as it
        // is higher.
        EXPECT_EQ(Prompts::innerLoops(), 0);
        settle();
        EXPECT_TRUE(app.quitting());
        EXPECT_EQ(project->closeRequests, 1);
        EXPECT_TRUE(QFile::exists(prefs));
        EXPECT_TRUE(prompts.allAnswered());
        // Each row makes its own project window, so the next row's quit must not find this one.
        delete project;
    }
}

// A quit during the first start's agreement leaves the question on screen;
// the quit runs once it is answered (accepted: the preferences are written).
TEST_F(QPAppTest, AQuitDuringTheAgreementWaitsForItsAnswer) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "signal" : "command");
        // Needed in each round, because the quit of the round before has written the preferences.
        QDir(configFolder()).removeRecursively();  // a first run
        ScriptedPrompts prompts;
        QPApp app;
        bool answered = false;
        // The agreement goes through Prompts like other questions, so a quit that arrives
        // meanwhile sees an open question.
        CoreHooks::AgreeWin = [&] {
            QDialog agreement;
            return Prompts::current().runModal(&agreement) == QDialog::Accepted;
        };
        prompts.answer([&](QDialog*) {
            bySignal ? app.QuitBySignal() : app.Quit();
            settle();
            EXPECT_FALSE(app.quitting());
            EXPECT_TRUE(app.quitWaits());
            answered = true;
            return int(QDialog::Accepted);
        });
        // Returns after the agreement is answered. The startup still runs to its end, and only the
        // following settle lets the waiting quit through.
        app.Event_Open();
        CoreHooks::AgreeWin = nullptr;
        EXPECT_TRUE(answered);
        EXPECT_TRUE(app.AppInitialized);
        settle();
        EXPECT_TRUE(app.quitting());
        EXPECT_TRUE(QFile::exists(configFolder() + "/Quillpath Preferences.xml"));
        EXPECT_TRUE(prompts.allAnswered());
    }
}

// The quit asks a window that holds work though it is hidden: it is shown
// for its question and stays when the user keeps it.
TEST_F(QPAppTest, TheQuitAsksAHiddenWindowThatNeverClosed) {
    ScriptedPrompts prompts;
    QPApp app;
    app.Event_Open();
    auto* page = new CodeWin;
    bool keep = true;
    bool shownWhenAsked = false;
    // Records whether the window was visible at the moment it was asked, which could not be told
    // afterwards.
    page->mayClose = [&] {
        shownWhenAsked = page->isVisible();
        return !keep;
    };
    page->show();
    // Hiding is not closing: no close request was made, so the window still counts as holding
    // work.
    page->hide();
    app.Quit();
    EXPECT_FALSE(app.quitting());
    EXPECT_TRUE(shownWhenAsked);
    EXPECT_TRUE(page->isVisible());
    keep = false;
    // Hidden again, so the second quit must find it the same way and this time close it.
    page->hide();
    app.Quit();
    EXPECT_TRUE(app.quitting());
    EXPECT_FALSE(page->isVisible());
    delete page;
}
