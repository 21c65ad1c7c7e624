// The first run of the built program, in a home of its own.
#include "support/ProgramHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using programtest::Home;

class ProgramAgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(programtest::programPath()).isExecutable())
            GTEST_SKIP() << "build the quillpath target first";
        ASSERT_TRUE(home.prepare());
        windowsFile = home.path() + "/windows.txt";
    }
    // Starts the program; press names the button to press in its first
    // modal window.
    void start(QProcess& p, const QString& press = {}) {
        ASSERT_TRUE(home.start(p, {}, {{"QUILLPATH_WINDOWS", windowsFile}, {"QUILLPATH_PRESS", press}}));
    }
    // The lines of the window report, waiting until one holds text.
    QStringList waitForWindows(const QString& text, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        QStringList lines;
        do {
            QFile f(windowsFile);
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
            for (const QString& line : lines)
                if (line.contains(text))
                    return lines;
            QThread::msleep(100);
        } while (t.elapsed() < ms);
        return lines;
    }
    void quit(QProcess& p) {
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0);
    }
    Home home;
    QString windowsFile;
};

bool anyContains(const QStringList& lines, const QString& text) {
    for (const QString& line : lines)
        if (line.contains(text))
            return true;
    return false;
}

}  // namespace

TEST_F(ProgramAgreementTest, AgreeGoesOnToTheWelcomeWindow) {
    QProcess program;
    start(program, "Agree");
    const QStringList lines = waitForWindows("Welcome");
    EXPECT_EQ(lines.value(0), "License Agreement");
    EXPECT_EQ(lines.value(lines.size() - 1), "Welcome");
    EXPECT_EQ(program.state(), QProcess::Running);
    quit(program);
    EXPECT_TRUE(QFileInfo::exists(home.config() + "/Quillpath Preferences.xml"));
}

TEST_F(ProgramAgreementTest, DisagreeEndsWithStatusZeroOpensNothingAndTheNextStartAsksAgain) {
    // A project named on the command line stays closed.
    const QString project = home.path() + "/Manual.qpj";
    ASSERT_TRUE(QFile::copy(QStringLiteral(QP_SOURCE_DIR) + "/tests/fixtures/project/realistic/Manual.qpj", project));
    QProcess first;
    ASSERT_TRUE(home.start(first, {project}, {{"QUILLPATH_WINDOWS", windowsFile}, {"QUILLPATH_PRESS", "Disagree"}}));
    ASSERT_TRUE(first.waitForFinished(15000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const QStringList lines = waitForWindows("License Agreement", 0);
    EXPECT_TRUE(anyContains(lines, "License Agreement"));
    EXPECT_FALSE(anyContains(lines, "Manual"));
    // Nothing was recorded: no recent list, no preferences.
    EXPECT_FALSE(QFileInfo::exists(home.config()));

    QFile::remove(windowsFile);
    QProcess second;
    start(second, "Agree");
    const QStringList again = waitForWindows("Welcome");
    EXPECT_EQ(again.value(0), "License Agreement");
    EXPECT_TRUE(anyContains(again, "Welcome"));
    quit(second);
}
