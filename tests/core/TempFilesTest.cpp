#include "core/AtomicWriteBatch.h"
#include "core/CopyTree.h"
#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/ParallelFor.h"
#include "core/SourceTree.h"
#include "core/TempFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// Runs a sweep of `folder` in a child process in a PID namespace of its own
// with its own /proc, as a container or a sandboxed program sees the
// system: no pid of ours is seen there. 0 done, 2 no namespace here.
int sweepFromAnotherPidNamespace(const QString& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(2);
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::mount("proc", "/proc", "proc", 0, nullptr) != 0)
                ::_exit(2);
            if (const OwnedFd at(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                at.valid())
                PageBackup::sweep(at.get(), QFile::encodeName(folder));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

}  // namespace

// A sweep from another PID namespace, where the writer's pid means nothing,
// spares a live writer's files: each is locked from the moment it has a
// name until it is renamed or removed.
TEST(TempFiles, ASweepFromAnotherPidNamespaceSparesALiveWriter) {
    using Step = QPGlobals::AtomicWriteStep;
    struct Case {
        const char* what;
        Step sweepAt;
        Step refused;  // a step made to fail so the write takes this form
        int refusal;
    };
    const Case cases[] = {
        {"unnamed, then named", Step::Rename, Step::Link, 0},
        {"hidden from the start", Step::Rename, Step::CreateUnnamed, EOPNOTSUPP},
        {"in place, its backup", Step::Cut, Step::CreateUnnamed, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString page = dir.filePath("page.htm");
        ASSERT_TRUE(testfiles::write(page, "old"));
        const bool inPlace = c.sweepAt == Step::Cut;
        if (inPlace) {
            ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(dir.filePath("twin.htm")).constData()),
                      0);
        }
        int swept = -1;
        QStringList seen;
        QPGlobals::AtomicWriteFault = [&](Step step) {
            if (step == c.sweepAt && swept < 0) {
                seen = all(dir.path());
                swept = sweepFromAnotherPidNamespace(dir.path());
            }
            return step == c.refused ? c.refusal : 0;
        };
        const QPGlobals::WriteResult result = QPGlobals::writeFileAtomic(page, "new");
        const bool written = result.written();
        const QString& error = result.error;
        QPGlobals::AtomicWriteFault = {};
        if (swept == 2)
            GTEST_SKIP() << "no PID namespace can be made here";
        ASSERT_EQ(swept, 0) << c.what;
        EXPECT_EQ(seen.size(), inPlace ? 3 : 2) << c.what;  // the writer's file was there to be swept
        EXPECT_TRUE(written) << c.what << ": " << error.toStdString();
        EXPECT_EQ(testfiles::read(page), "new") << c.what;
        EXPECT_EQ(all(dir.path()), inPlace ? QStringList({"page.htm", "twin.htm"}) : QStringList{"page.htm"})
            << c.what;
    }
}

// A later write in a folder removes the temporary files of writers that no
// longer run (a pid reused by another process counts as gone) and keeps the
// rest: a running writer's, one held open, the user's own files.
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
        // The backup of a writer that is gone, whose page holds its bytes, goes too.
        QStringList expected{QFile::decodeName(running), QFile::decodeName(held), ".page.htm.x1y2z3", "page.htm"};
        expected.sort();
        EXPECT_EQ(all(dir.path()), expected) << (batch ? "batch" : "single");
    }
}

// Folder walks and copies never see the program's temporary files.
TEST(TempFiles, ListingsAndCopiesLeaveTemporaryFilesOut) {
    QTemporaryDir dir;
    const QString source = dir.filePath("src");
    const QByteArray temporary = QFile::encodeName(source) + '/' + TempFiles::hiddenBase("page.htm");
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
// The sweep of leftovers, the settle of backups and a walk's listing work in
// the folder that was opened, whatever its path leads to by then: a folder
// swapped for a link to another folder holding a leftover, and a backup
// that would put text back over its page, leaves that folder as it was.
TEST(TempFiles, SweepsAndSettlesWorkInTheFolderOpenedNotAtItsPath) {
    enum class Step { Sweep, Settle, Listing };
    struct Row {
        const char* what;
        Step step;
        bool leftoverRemoved;  // from the folder opened
    };
    const Row rows[] = {
        {"sweep", Step::Sweep, true},
        {"settle", Step::Settle, false},
        {"listing", Step::Listing, false},
    };
    const pid_t gone = finishedProcess();
    // A leftover of a writer that is gone, and a page torn by a killed
    // write whose backup puts "old" back over it.
    const auto leave = [&](const QString& folder) {
        const QByteArray path = QFile::encodeName(folder);
        EXPECT_TRUE(testfiles::write(folder + "/" + QFile::decodeName(leftover("", gone, "1")), "leftover"));
        EXPECT_TRUE(testfiles::write(folder + "/page.htm", "new bytes"));
        const OwnedFd dir(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat page {};
        EXPECT_EQ(::fstatat(dir.get(), "page.htm", &page, 0), 0);
        PageBackup::WriteBackup made;
        EXPECT_EQ(PageBackup::make(dir.get(), path, "page.htm", path + "/page.htm", page, "old",
                                   "new bytes and the rest", &made),
                  0);
        PageBackup::release(made);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("Source/dir");
        const QString outside = tmp.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(outside));
        leave(folder);
        leave(outside);
        const QStringList outsideBefore = all(outside);
        ASSERT_EQ(outsideBefore.size(), 3);
        const OwnedFd opened(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(opened.valid());
        // The folder's path now leads elsewhere.
        ASSERT_TRUE(QDir().rename(folder, tmp.filePath("Source/moved")));
        ASSERT_TRUE(QFile::link(outside, folder));

        PageBackup::Outcome outcome;
        QList<QByteArray> names;
        switch (row.step) {
        case Step::Sweep:
            PageBackup::sweep(opened.get(), QFile::encodeName(folder), &outcome);
            break;
        case Step::Settle:
            outcome = PageBackup::settleFolder(opened.get(), QFile::encodeName(folder));
            break;
        case Step::Listing:
            ASSERT_TRUE(SourceTree::names(opened.get(), folder, &names));
            EXPECT_EQ(names, QList<QByteArray>{"page.htm"});
            EXPECT_EQ(PageBackup::takeRestored(), QStringList{folder + "/page.htm was put back as it was before a "
                                                                      "save that did not finish."});
            break;
        }
        if (row.step != Step::Listing) {
            ASSERT_EQ(outcome.items.size(), 1);
            EXPECT_EQ(outcome.items[0].kind, PageBackup::Item::Kind::PutBack);
        }
        EXPECT_EQ(all(outside), outsideBefore);
        EXPECT_EQ(testfiles::read(outside + "/page.htm"), "new bytes");
        EXPECT_EQ(testfiles::read(outside + "/" + QFile::decodeName(leftover("", gone, "1"))), "leftover");
        // The folder opened: the page put back, its backup gone, the
        // leftover gone with a sweep.
        const QString moved = tmp.filePath("Source/moved");
        EXPECT_EQ(testfiles::read(moved + "/page.htm"), "old");
        QStringList expected{"page.htm"};
        if (!row.leftoverRemoved)
            expected.prepend(QFile::decodeName(leftover("", gone, "1")));
        EXPECT_EQ(all(moved), expected);
    }
}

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
