// Runs the built program the way a user's desktop starts it.
#include "project/ProjectRoutines.h"
#include "core/XMLGlobals.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString programPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../quillpath");
}

// A home of its own for one program run.
struct Home {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString config() const { return dir.path() + "/.config/Quillpath"; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path());
        env.insert("XDG_CONFIG_HOME", path() + "/.config");
        env.insert("XDG_DATA_HOME", path() + "/.local/share");
        env.insert("XDG_CACHE_HOME", path() + "/.cache");
        env.insert("XDG_RUNTIME_DIR", path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The program finds its resources beside itself.
        env.remove("QUILLPATH_RESOURCES");
        return env;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(programPath()).isExecutable())
            GTEST_SKIP() << "build the quillpath target first: " << programPath().toStdString();
        ASSERT_TRUE(home.dir.isValid());
        QDir().mkpath(home.path() + "/run");
        QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void start(QProcess& p, const QStringList& args = {}) {
        p.setProcessEnvironment(home.environment());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(programPath(), args);
        ASSERT_TRUE(p.waitForStarted(5000));
    }

    Home home;
};

}  // namespace

TEST_F(ProgramTest, SigtermAfterTwoSecondsLeavesTheFourFiles) {
    ASSERT_TRUE(QDir().mkpath(home.config()));  // exists and is empty: no first run
    QProcess program;
    start(program);
    QThread::sleep(2);
    ASSERT_EQ(program.state(), QProcess::Running);
    program.terminate();  // SIGTERM
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    QStringList files = QDir(home.config()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"Editors List.xml", "Quillpath Preferences.xml",
                                  "Recent List.xml", "Viewers List.xml"}));
}

TEST_F(ProgramTest, SecondLaunchHandsTheProjectToTheRunningProgram) {
    ScriptedPrompts prompts;
    XMLGlobals::SetPrefsFolder();  // this test's own preferences, for the recent list
    XMLGlobals::StartupPrefs();
    ASSERT_TRUE(QDir().mkpath(home.config()));
    QProcess first;
    start(first);
    QThread::sleep(1);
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
