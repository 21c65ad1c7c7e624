// Runs the built program the way a user's desktop starts it.
#include "project/ProjectRoutines.h"
#include "core/XMLGlobals.h"
#include "support/ProgramHome.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

using programtest::Home;
using programtest::programPath;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(programPath()).isExecutable())
            GTEST_SKIP() << "build the quillpath target first: " << programPath().toStdString();
        ASSERT_TRUE(home.prepare());
    }

    void start(QProcess& p, const QStringList& args = {}) { ASSERT_TRUE(home.start(p, args)); }

    // Starts the program and waits until its event loop runs (its signal
    // handlers and its single-instance server are then in place): the
    // window report is first written from the loop.
    void startRunning(QProcess& p) {
        const QString report = home.path() + "/windows.txt";
        ASSERT_TRUE(home.start(p, {}, {{"QUILLPATH_WINDOWS", report}}));
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(report) && p.state() == QProcess::Running && t.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(report)) << "the program did not start its event loop";
    }

    Home home;
};

}  // namespace

// A closed terminal (SIGHUP), Ctrl+C (SIGINT) and SIGTERM each run the quit:
// the preferences are written and the program exits 0.
TEST_F(ProgramTest, EachQuitSignalWhileRunningLeavesTheFourFiles) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ASSERT_TRUE(QDir(home.config()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(home.config()));  // exists and is empty: no first run
        QFile::remove(home.path() + "/windows.txt");
        QProcess program;
        startRunning(program);
        ASSERT_EQ(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        QStringList files = QDir(home.config()).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(files, QStringList({"Editors List.xml", "Quillpath Preferences.xml",
                                      "Recent List.xml", "Viewers List.xml"}));
    }
}

// A signal while the first start's agreement is on screen leaves the
// question there (the quit waits for its answer); a second one ends the
// program at once, writing nothing.
TEST_F(ProgramTest, ASignalDuringTheAgreementWaitsAndASecondEndsWritingNothing) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // No preferences folder: the first run shows the agreement.
        ASSERT_TRUE(QDir(home.config()).removeRecursively());
        const QString report = home.path() + "/windows.txt";
        QFile::remove(report);
        QProcess program;
        ASSERT_TRUE(home.start(program, {}, {{"QUILLPATH_WINDOWS", report}}));
        QElapsedTimer t;
        t.start();
        const auto shown = [&] {
            QFile f(report);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("License Agreement");
        };
        while (!shown() && program.state() == QProcess::Running && t.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_TRUE(shown()) << "the agreement did not show";
        ::kill(pid_t(program.processId()), signal);
        // Handled within milliseconds; the program before ended here.
        EXPECT_FALSE(program.waitForFinished(2000)) << "the signal ended the program with the question open";
        ASSERT_EQ(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000)) << "the second signal did not end the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(home.config()));
        // No other window came up on the way out.
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n'))
            EXPECT_TRUE(line.isEmpty() || line == "License Agreement") << line.constData();
    }
}

TEST_F(ProgramTest, SecondLaunchHandsTheProjectToTheRunningProgram) {
    ScriptedPrompts prompts;
    XMLGlobals::SetPrefsFolder();  // this test's own preferences, for the recent list
    XMLGlobals::StartupPrefs();
    ASSERT_TRUE(QDir().mkpath(home.config()));
    QProcess first;
    startRunning(first);
    ASSERT_EQ(first.state(), QProcess::Running);

    // A project made the way the program makes one (headless here).
    const QString folder = home.path() + "/Manual";
    ASSERT_TRUE(QDir().mkpath(folder));
    QPGlobals::NewQPProject(folder, "Manual", "", 0);
    releaseHeadlessProject();
    const QString project = folder + "/Manual.qpj";
    ASSERT_TRUE(QFile::exists(project));

    QProcess second;
    start(second, {project});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    // The first program opened it: it is in the recent list.
    const QString recentFile = home.config() + "/Recent List.xml";
    bool listed = false;
    for (int i = 0; i < 50 && !listed; ++i) {
        QThread::msleep(100);
        XMLGlobals::recentproj.clear();
        if (QFile::exists(recentFile))
            XMLGlobals::LoadRecent(recentFile);
        listed = XMLGlobals::recentproj.contains(project);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(listed);
}
