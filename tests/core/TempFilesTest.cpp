#include "core/AtomicWriteBatch.h"
#include "core/CopyTree.h"
#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/ParallelFor.h"
#include "core/TempFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray startOf(pid_t pid) {
    const QByteArray line = testfiles::read(QStringLiteral("/proc/%1/stat").arg(pid));
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(19);
}

// A process id that has just been freed.
pid_t finishedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

QByteArray leftover(const QByteArray& kind, pid_t pid, const QByteArray& start) {
    return ".~qp" + kind + QByteArray::number(pid) + '-' + start + "-abcdef~page.htm";
}

QStringList all(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// A later write in a folder removes the temporary files of writers that no
// longer run (a pid reused by another process counts as gone) and keeps the
// rest: a running writer's, one held open, backups, the user's own files.
TEST(TempFiles, ALaterWriteRemovesOnlyTheLeftoversOfWritersThatAreGone) {
    for (const bool batch : {false, true}) {
        QTemporaryDir dir;
        const pid_t gone = finishedProcess();
        const QByteArray dead = leftover("", gone, "77");
        const QByteArray reused = leftover("", ::getpid(), "1");
        const QByteArray running = leftover("", ::getppid(), startOf(::getppid()));
        const QByteArray held = leftover("", gone, "78");
        const QByteArray backup = leftover("b", gone, "77");
        for (const QByteArray& name : {dead, reused, running, held, backup, QByteArray(".page.htm.x1y2z3"),
                                       QByteArray("page.htm")})
            ASSERT_TRUE(testfiles::write(dir.filePath(QFile::decodeName(name)), "x"));
        const int lock = ::open(QFile::encodeName(dir.filePath(QFile::decodeName(held))).constData(), O_RDONLY);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);

        if (batch) {
            AtomicWriteBatch writes;
            ASSERT_TRUE(writes.stage(dir.filePath("page.htm"), "new"));
            EXPECT_TRUE(writes.commit().empty());
        } else {
            ASSERT_TRUE(QPGlobals::writeFileAtomic(dir.filePath("page.htm"), "new"));
        }
        ::close(lock);
        QStringList expected{QFile::decodeName(running), QFile::decodeName(held), QFile::decodeName(backup),
                             ".page.htm.x1y2z3", "page.htm"};
        expected.sort();
        EXPECT_EQ(all(dir.path()), expected) << (batch ? "batch" : "single");
    }
}

// Folder walks and copies never see the program's temporary files.
TEST(TempFiles, ListingsAndCopiesLeaveTemporaryFilesOut) {
    QTemporaryDir dir;
    const QString source = dir.filePath("src");
    const QByteArray temporary = TempFiles::hiddenName(QFile::encodeName(source), "page.htm");
    for (const QString& path : {source + "/page.htm", source + "/.user-file", QFile::decodeName(temporary),
                                source + "/" + QFile::decodeName(leftover("b", 1, "1"))})
        ASSERT_TRUE(testfiles::write(path, "x"));
    QStringList listed;
    for (const QFileInfo& item : listFolderSorted(source))
        listed << item.fileName();
    EXPECT_EQ(listed, QStringList({".user-file", "page.htm"}));

    CopyOptions keepDotFiles;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const CopyReport report = copyTree(source, dir.filePath("out"), keepDotFiles);
    EXPECT_TRUE(report.issues.empty()) << report.message().toStdString();
    EXPECT_EQ(all(dir.filePath("out/src")), QStringList({".user-file", "page.htm"}));
    EXPECT_TRUE(copyTree(QFile::decodeName(temporary), dir.filePath("out"), keepDotFiles).issues.empty());
    EXPECT_EQ(all(dir.filePath("out")), QStringList());
}

// Every index runs once, whatever threads the system refuses.
TEST(ParallelFor, EveryIndexRunsOnceWhenThreadsCannotStart) {
    for (const int refuseEvery : {0, 1, 2}) {
        int starts = 0;
        ParallelForRefuseThread = [&] { return refuseEvery > 0 && ++starts % refuseEvery == 0; };
        std::vector<std::atomic<int>> runs(1000);
        std::atomic<size_t> highestWorker{0};
        parallelFor(runs.size(), 8, [&](size_t i, size_t worker) {
            ++runs[i];
            size_t seen = highestWorker.load();
            while (worker > seen && !highestWorker.compare_exchange_weak(seen, worker)) {
            }
        });
        ParallelForRefuseThread = {};
        for (size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i].load(), 1) << "index " << i << " refusing every " << refuseEvery;
        EXPECT_LT(highestWorker.load(), 8u);
    }
}
