/*
 * Exercises the file helpers against real files, processes and limits: size and time texts, the
 * check for open source files, starting an outside application and reading regular files. Started
 * applications are small shell scripts that write what they received to a log, which waitForFile
 * then polls for.
 */
#include "core/FileHelpers.h"
#include "core/QPError.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <QUrl>
#include <gtest/gtest.h>

TEST(FileHelpers, CalcFileSize) {
    // Units are decimal and values are cut off, not rounded: 1999 gives "1 KB" and 1239999 gives
    // "1.23 MB". Megabytes keep at most two decimals of the exact value, so 1500000 is "1.5 MB"
    // while 1004000 is "1.00 MB". Negative sizes stay in bytes.
    const std::pair<qint32, const char*> cases[] = {
        {0, "0 Bytes"},          {999, "999 Bytes"},     {-5, "-5 Bytes"},
        {-2000000, "-2000000 Bytes"},
        {1000, "1 KB"},          {1999, "1 KB"},         {999999, "999 KB"},
        {1500, "1 KB"},          {12345, "12 KB"},
        {1000000, "1 MB"},       {1500000, "1.5 MB"},    {1004000, "1.00 MB"},
        {1234567, "1.23 MB"},    {1239999, "1.23 MB"},   {1000001, "1.00 MB"},
        {2147483647, "2147.48 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(QPGlobals::CalcFileSize(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(FileHelpers, GetTimeStamp) {
    const QDateTime before = QDateTime::currentDateTime();
    const QString stamp = QPGlobals::GetTimeStamp();
    const QDateTime after = QDateTime::currentDateTime();
    static const QRegularExpression form(
        QStringLiteral("^ \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}$"));
    EXPECT_TRUE(form.match(stamp).hasMatch()) << stamp.toStdString();
    EXPECT_FALSE(stamp.contains(':'));
    const QDateTime read = QDateTime::fromString(stamp.mid(1), "yyyy-MM-dd HH-mm-ss");
    ASSERT_TRUE(read.isValid());
    // The stamp has no fraction of a second, so it can lie up to a second before the time taken
    // first: 10:00:05.800 is written as 10-00-05.
    EXPECT_LE(before.addSecs(-1), read);
    EXPECT_GE(after, read);
}

TEST(FileHelpers, IsSrcFileOpenComparesExactly) {
    QTemporaryDir dir;
    const QString page = dir.filePath("Page.html");
    ASSERT_TRUE(testfiles::write(page, "x"));
    ASSERT_TRUE(QFile::link(page, dir.filePath("alias.html")));
    EXPECT_FALSE(QPGlobals::IsSrcFileOpen(page));  // no code window
    // The lambda refers to local variables, so it must be cleared before the test ends, as the
    // last line does.
    QPGlobals::OpenCodeWindowFiles = [&] { return QStringList{dir.filePath("other.html"), page}; };
    EXPECT_TRUE(QPGlobals::IsSrcFileOpen(page));
    // The same file is recognised through a "." in the path and through a link, while a name
    // differing only in case does not match.
    EXPECT_TRUE(QPGlobals::IsSrcFileOpen(dir.path() + "/./Page.html"));
    EXPECT_TRUE(QPGlobals::IsSrcFileOpen(dir.filePath("alias.html")));  // the same file
    EXPECT_FALSE(QPGlobals::IsSrcFileOpen(dir.filePath("page.html")));  // case differs
    EXPECT_FALSE(QPGlobals::IsSrcFileOpen(dir.filePath("Page.htm")));
    EXPECT_FALSE(QPGlobals::IsSrcFileOpen(""));
    QPGlobals::OpenCodeWindowFiles = nullptr;
}

namespace {

// Waits for a file the started program writes.
QByteArray waitForFile(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        const QByteArray content = testfiles::read(path);
        if (content.endsWith('\n'))
            return content;
        QThread::msleep(20);
    }
    return {};
}

}  // namespace

TEST(FileHelpers, OpenFileWithApp) {
    QTemporaryDir dir;
    const QString doc = dir.filePath("my page.html");
    const QString log = dir.filePath("args.txt");
    ASSERT_TRUE(testfiles::write(doc, "x"));
    const QString script = dir.filePath("editor.sh");
    // Each argument is printed in brackets, so a path with a space that was split in two would
    // show. The log is written under a temporary name and then renamed, so it appears only when
    // finished.
    ASSERT_TRUE(testfiles::write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" +
                                             log.toUtf8() + ".tmp\"\necho >> \"" + log.toUtf8() +
                                             ".tmp\"\nmv \"" + log.toUtf8() + ".tmp\" \"" +
                                             log.toUtf8() + "\"\n"));
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ScriptedPrompts prompts;
    QPGlobals::OpenFileWithApp(script, doc);
    EXPECT_EQ(waitForFile(log), "[" + doc.toUtf8() + "]\n");
    // Removed so that the next wait cannot pick up the old result.
    QFile::remove(log);

    const QString desktop = dir.filePath("Editor.desktop");
    // "%c" becomes the entry's name as one argument, "%i" disappears because there is no icon, and
    // "%f" becomes the path. The Exec line of the later action section must not be used.
    ASSERT_TRUE(testfiles::write(desktop, "[Desktop Entry]\nName=My Editor\nType=Application\n"
                                          "Exec=\"" + script.toUtf8() + "\" --name %c -x %i %f\n"
                                          "[Desktop Action new]\nExec=wrong\n"));
    QPGlobals::OpenFileWithApp(desktop, doc);
    EXPECT_EQ(waitForFile(log), "[--name][My Editor][-x][" + doc.toUtf8() + "]\n");
    QFile::remove(log);

    // "%u" asks for a URL, so the space in the file name arrives as "%20".
    ASSERT_TRUE(testfiles::write(desktop, "[Desktop Entry]\nName=E\nExec=" + script.toUtf8() +
                                              " %u\n"));
    QPGlobals::OpenFileWithApp(desktop, doc);
    EXPECT_EQ(waitForFile(log), "[" + QUrl::fromLocalFile(doc).toEncoded() + "]\n");
    EXPECT_TRUE(prompts.asked().empty());

    // A missing document is raised to the caller; an application that
    // cannot start is reported.
    EXPECT_THROW(QPGlobals::OpenFileWithApp(script, dir.filePath("none.html")), QPError);
    prompts.answer(1);
    QPGlobals::OpenFileWithApp(dir.filePath("no-such-app"), doc);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "The selected file could not be opened in the requested application.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Make sure the requested application is still installed and accessible.");
}

// A started application gets the limit of open files the program started
// with, not the raised one, and the program keeps its own.
TEST(FileHelpers, AStartedApplicationGetsTheStartingLimitOfOpenFiles) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The soft limit is about to be set to 1024, and raising it shows a difference only if the
    // hard limit is higher.
    if (saved.rlim_max <= 1024)
        GTEST_SKIP() << "hard limit of open files not above 1024";
    struct rlimit starting = saved;
    starting.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starting), 0);
    QPGlobals::RaiseOpenFileLimit();

    QTemporaryDir dir;
    const QString doc = dir.filePath("page.html");
    const QString log = dir.filePath("limit.txt");
    ASSERT_TRUE(testfiles::write(doc, "x"));
    const QString script = dir.filePath("editor.sh");
    // "ulimit -n" prints the soft limit that the script itself was started with.
    ASSERT_TRUE(testfiles::write(script, "#!/bin/sh\nulimit -n > \"" + log.toUtf8() + ".tmp\"\nmv \"" +
                                             log.toUtf8() + ".tmp\" \"" + log.toUtf8() + "\"\n"));
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScriptedPrompts prompts;
    QPGlobals::OpenFileWithApp(script, doc);
    const QByteArray child = waitForFile(log);
    // The program's own limit is read before the saved one is restored, and both happen ahead of
    // the checks, so a failure cannot leave the changed limit behind for other tests.
    struct rlimit own {};
    ::getrlimit(RLIMIT_NOFILE, &own);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(child, "1024\n");
    // Raising takes the soft limit up to the hard one, which this test never changed.
    EXPECT_EQ(own.rlim_cur, saved.rlim_max);
    EXPECT_TRUE(prompts.asked().empty());
}

TEST(ReadRegularFile, ReadsFilesAndLinksToFilesAndRefusesEverythingElse) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    ASSERT_TRUE(testfiles::write(file, "text\n"));
    ASSERT_TRUE(QFile::link(file, dir.filePath("link.txt")));
    QByteArray data;
    QString error;
    EXPECT_TRUE(QPGlobals::readRegularFile(file, &data, &error));
    EXPECT_EQ(data, "text\n");
    EXPECT_TRUE(QPGlobals::readRegularFile(dir.filePath("link.txt"), &data, &error));
    EXPECT_EQ(data, "text\n");

    const QString fifo = dir.filePath("pipe");
    // Opening a pipe for reading normally blocks until a writer appears, and "/dev/zero" never
    // ends, so a plain open and read would hang on either.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero")));
    for (const QString& refused : {fifo, dir.filePath("zero"), dir.path(), dir.filePath("gone"), QString()}) {
        // A refusal must leave the caller's data as it was and give an error text.
        data = "unchanged";
        EXPECT_FALSE(QPGlobals::readRegularFile(refused, &data, &error)) << refused.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(data, "unchanged");
    }
}
