#include "core/FileHelpers.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Step = QPGlobals::AtomicWriteStep;

// Installs a fault hook for one test and removes it afterwards.
struct Faults {
    explicit Faults(std::function<int(Step)> hook) { QPGlobals::AtomicWriteFault = std::move(hook); }
    ~Faults() { QPGlobals::AtomicWriteFault = {}; }
};

// Whether the folder's file system can hold unnamed files.
bool unnamedFiles(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QStringList visible(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList all(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

TEST(AtomicWrite, ReplacesAFileKeepingItsPermissionsAndWritesThroughALink) {
    QTemporaryDir dir;
    const QString page = dir.filePath("page.htm");
    ASSERT_TRUE(testfiles::write(page, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(page).constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(QPGlobals::writeFileAtomic(page, "new content", &error)) << error.toStdString();
    EXPECT_EQ(testfiles::read(page), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(page).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const QString link = dir.filePath("link.htm");
    ASSERT_TRUE(QFile::link(page, link));
    ASSERT_TRUE(QPGlobals::writeFileAtomic(link, "through"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testfiles::read(page), "through");

    ASSERT_TRUE(QPGlobals::writeFileAtomic(dir.filePath("fresh.htm"), "x"));
    EXPECT_EQ(all(dir.path()), QStringList({"fresh.htm", "link.htm", "page.htm"}));

    EXPECT_FALSE(QPGlobals::writeFileAtomic(dir.filePath("missing/page.htm"), "x", &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// A write stopped at any step, by an error or as if the program were
// killed there, leaves the old file or the new one and no visible file;
// a stop by an error leaves no temporary file at all.
TEST(AtomicWrite, AWriteStoppedAtAnyStepLeavesTheOldFileOrTheNewOneAndNoVisibleFile) {
    const Step steps[] = {Step::CreateUnnamed, Step::CreateNamed, Step::Write,
                          Step::Sync,          Step::Link,        Step::Rename};
    for (const bool unnamed : {true, false}) {
        for (const Step at : steps) {
            for (const int fault : {ENOSPC, QPGlobals::AtomicWriteKilled}) {
                QTemporaryDir dir;
                const QString page = dir.filePath("page.htm");
                ASSERT_TRUE(testfiles::write(page, "old"));
                bool reached = false;
                Faults hook([&](Step step) {
                    if (!unnamed && step == Step::CreateUnnamed)
                        return EOPNOTSUPP;  // a file system without unnamed files
                    if (step != at)
                        return 0;
                    reached = true;
                    return fault;
                });
                QString error;
                const bool written = QPGlobals::writeFileAtomic(page, "new", &error);
                const std::string where = "unnamed " + std::to_string(unnamed) + " step " +
                                          std::to_string(int(at)) + " fault " +
                                          std::to_string(fault);
                const QByteArray content = testfiles::read(page);
                EXPECT_TRUE(content == "old" || content == "new") << where;
                EXPECT_EQ(visible(dir.path()), QStringList{"page.htm"}) << where;
                if (!reached) {
                    EXPECT_TRUE(written) << where;
                    continue;
                }
                if (at == Step::CreateUnnamed && fault == ENOSPC) {
                    // Falls back on a hidden named file.
                    EXPECT_TRUE(written) << where;
                    EXPECT_EQ(content, "new") << where;
                } else {
                    EXPECT_FALSE(written) << where;
                    EXPECT_EQ(content, "old") << where;
                }
                if (fault == ENOSPC && !written) {
                    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC))) << where;
                    EXPECT_EQ(all(dir.path()), QStringList{"page.htm"}) << where;
                }
            }
        }
    }
}

TEST(AtomicWriteBatch, CommitPutsEveryFileInPlaceAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("sub"));
    const QString a = dir.filePath("a.htm");
    const QString b = dir.filePath("sub/b.htm");
    ASSERT_TRUE(testfiles::write(a, "old a"));
    {
        AtomicWriteBatch batch;
        QString error;
        ASSERT_TRUE(batch.stage(a, "new a", &error)) << error.toStdString();
        ASSERT_TRUE(batch.stage(b, "new b", &error)) << error.toStdString();
        EXPECT_FALSE(batch.stage(dir.filePath("none/c.htm"), "c", &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
        // Nothing visible changes before the commit.
        EXPECT_EQ(testfiles::read(a), "old a");
        EXPECT_EQ(visible(dir.path()), QStringList{"a.htm"});
        EXPECT_TRUE(visible(dir.filePath("sub")).isEmpty());
        EXPECT_TRUE(batch.commit().isEmpty());
    }
    EXPECT_EQ(testfiles::read(a), "new a");
    EXPECT_EQ(testfiles::read(b), "new b");
    EXPECT_EQ(all(dir.path()), QStringList{"a.htm"});
    EXPECT_EQ(all(dir.filePath("sub")), QStringList{"b.htm"});
}

TEST(AtomicWriteBatch, WhatIsNotCommittedIsRemovedAndFailedRenamesAreNamed) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.htm");
    ASSERT_TRUE(testfiles::write(a, "old a"));
    {
        AtomicWriteBatch batch;
        ASSERT_TRUE(batch.stage(a, "new a"));
        ASSERT_TRUE(batch.stage(dir.filePath("b.htm"), "new b"));
        // Staged files stay unnamed where the system allows, else hidden.
        EXPECT_EQ(all(dir.path()).size(), unnamedFiles(dir.path()) ? 1 : 3);
    }
    EXPECT_EQ(testfiles::read(a), "old a");
    EXPECT_EQ(all(dir.path()), QStringList{"a.htm"});

    AtomicWriteBatch batch;
    ASSERT_TRUE(batch.stage(a, "new a"));
    Faults hook([](Step step) { return step == Step::Rename ? ENOSPC : 0; });
    EXPECT_EQ(batch.commit(),
              QStringList{a + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC))});
    EXPECT_EQ(testfiles::read(a), "old a");
    EXPECT_EQ(all(dir.path()), QStringList{"a.htm"});
}

TEST(AtomicWriteBatch, StagedFilesAreNamedOnlyAtTheCommit) {
    QTemporaryDir dir;
    if (!unnamedFiles(dir.path()))
        GTEST_SKIP() << "no unnamed files on this file system";
    QStringList pages;
    for (int i = 0; i < 20; ++i) {
        pages << dir.filePath(QStringLiteral("p%1.htm").arg(i));
        ASSERT_TRUE(testfiles::write(pages.last(), "old"));
    }
    {
        // A kill before the commit leaves nothing: no file has a name yet.
        AtomicWriteBatch batch;
        for (const QString& page : pages)
            ASSERT_TRUE(batch.stage(page, "new"));
        EXPECT_EQ(all(dir.path()).size(), pages.size());
    }
    AtomicWriteBatch batch;
    for (const QString& page : pages)
        ASSERT_TRUE(batch.stage(page, "new"));
    EXPECT_EQ(all(dir.path()).size(), pages.size());
    EXPECT_TRUE(batch.commit().isEmpty());
    EXPECT_EQ(all(dir.path()).size(), pages.size());
    for (const QString& page : pages)
        EXPECT_EQ(testfiles::read(page), "new");

    // A naming step that fails is reported and leaves the page as it was.
    AtomicWriteBatch failing;
    ASSERT_TRUE(failing.stage(pages[0], "newer"));
    Faults hook([](Step step) { return step == Step::Link ? ENOSPC : 0; });
    EXPECT_EQ(failing.commit(),
              QStringList{pages[0] + ": " + QString::fromLocal8Bit(std::strerror(ENOSPC))});
    EXPECT_EQ(testfiles::read(pages[0]), "new");
    EXPECT_EQ(all(dir.path()).size(), pages.size());
}

TEST(AtomicWriteBatch, ACommitOverManyFoldersRenamesEachFileAndNamesOnlyTheFailures) {
    // Enough files in enough folders for the renames to run side by side.
    QTemporaryDir dir;
    QStringList pages;
    for (int f = 0; f < 12; ++f) {
        const QString folder = f == 0 ? dir.path() : dir.filePath(QStringLiteral("part%1").arg(f));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < 40; ++i) {
            pages << folder + QStringLiteral("/p%1.htm").arg(i);
            ASSERT_TRUE(testfiles::write(pages.last(), "old"));
        }
    }
    // Pages are staged one folder after another but interleaved here, so a
    // folder's files are spread through the batch.
    QStringList order;
    for (int i = 0; i < 40; ++i)
        for (int f = 0; f < 12; ++f)
            order << pages[f * 40 + i];
    AtomicWriteBatch batch;
    for (const QString& page : order)
        ASSERT_TRUE(batch.stage(page, "new " + page.toUtf8()));
    int renames = 0;
    Faults hook([&renames](Step step) {
        return step == Step::Rename && renames++ % 7 == 3 ? EACCES : 0;
    });
    QStringList expectedFailures;
    for (int i = 3; i < order.size(); i += 7)
        expectedFailures << order[i] + ": " + QString::fromLocal8Bit(std::strerror(EACCES));
    EXPECT_EQ(batch.commit(), expectedFailures);
    for (int i = 0; i < order.size(); ++i) {
        const QByteArray expected = i % 7 == 3 ? "old" : "new " + order[i].toUtf8();
        EXPECT_EQ(testfiles::read(order[i]), expected) << order[i].toStdString();
    }
    for (int f = 0; f < 12; ++f) {
        const QString folder = f == 0 ? dir.path() : dir.filePath(QStringLiteral("part%1").arg(f));
        EXPECT_EQ(all(folder).size(), 40) << folder.toStdString();
    }
}
