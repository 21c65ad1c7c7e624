#include "core/FileHelpers.h"
#include "core/FileStamp.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/TempFiles.h"
#include "support/ImmutableFolder.h"
#include "support/KilledWrite.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <algorithm>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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

QString reason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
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
    QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, "new content");
    ASSERT_TRUE(written) << written.error.toStdString();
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

    written = QPGlobals::writeFileAtomic(dir.filePath("missing/page.htm"), "x");
    EXPECT_FALSE(written);
    EXPECT_EQ(written.error, QString::fromLocal8Bit(std::strerror(ENOENT)));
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
                const QPGlobals::WriteResult result = QPGlobals::writeFileAtomic(page, "new");
                const bool written = result.written();
                const QString& error = result.error;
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
        EXPECT_TRUE(batch.commit().empty());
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
    EXPECT_EQ(batch.commit(), std::vector<WriteFailure>({{a, reason(ENOSPC)}}));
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
    EXPECT_TRUE(batch.commit().empty());
    EXPECT_EQ(all(dir.path()).size(), pages.size());
    for (const QString& page : pages)
        EXPECT_EQ(testfiles::read(page), "new");

    // A naming step that fails is reported and leaves the page as it was.
    AtomicWriteBatch failing;
    ASSERT_TRUE(failing.stage(pages[0], "newer"));
    Faults hook([](Step step) { return step == Step::Link ? ENOSPC : 0; });
    EXPECT_EQ(failing.commit(), std::vector<WriteFailure>({{pages[0], reason(ENOSPC)}}));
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
    std::vector<WriteFailure> expectedFailures;
    for (int i = 3; i < order.size(); i += 7)
        expectedFailures.push_back({order[i], reason(EACCES)});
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

namespace {

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QByteArray attribute(const QString& path, const char* name) {
    QByteArray value(4096, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return n < 0 ? QByteArray() : value.left(n);
}

// An access ACL giving user 4321 read access beside the owner.
QByteArray aclForUser4321() {
    QByteArray acl;
    const auto put32 = [&acl](quint32 v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        put32(id);
    };
    put32(2);  // version
    entry(0x01, 6, 0xFFFFFFFF);  // owner rw
    entry(0x02, 4, 4321);        // user 4321 r
    entry(0x04, 4, 0xFFFFFFFF);  // group r
    entry(0x10, 4, 0xFFFFFFFF);  // mask r
    entry(0x20, 0, 0xFFFFFFFF);  // others none
    return acl;
}

}  // namespace

// What a replaced file keeps: its owner and group, its extended attributes
// with its ACL, its mode; and a file with several links is written in place,
// so every name sees the new bytes.
TEST(AtomicWrite, AReplacedFileKeepsItsOwnerAttributesAndLinks) {
    for (const bool batch : {false, true}) {
        QTemporaryDir dir;
        const QString page = dir.filePath("page.htm");
        const QString shared = dir.filePath("shared.htm");
        const QString second = dir.filePath("second-name.htm");
        ASSERT_TRUE(testfiles::write(page, "old"));
        ASSERT_TRUE(testfiles::write(shared, "old"));
        ASSERT_EQ(::link(QFile::encodeName(shared).constData(), QFile::encodeName(second).constData()), 0);
        const QByteArray file = QFile::encodeName(page);
        ASSERT_EQ(::chmod(file.constData(), 0640), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(file.constData(), 4321, 8765), 0);
        }
        const bool attributes = ::setxattr(file.constData(), "user.note", "kept", 4, 0) == 0;
        const QByteArray acl = aclForUser4321();
        const bool acls = ::setxattr(file.constData(), "system.posix_acl_access", acl.constData(),
                                     size_t(acl.size()), 0) == 0;
        const struct stat before = statOf(page);
        const ino_t sharedInode = statOf(shared).st_ino;

        if (batch) {
            AtomicWriteBatch writes;
            ASSERT_TRUE(writes.stage(page, "new"));
            ASSERT_TRUE(writes.stage(shared, "new shared"));
            EXPECT_TRUE(writes.commit().empty());
        } else {
            const QPGlobals::WriteResult first = QPGlobals::writeFileAtomic(page, "new");
            ASSERT_TRUE(first) << first.error.toStdString();
            const QPGlobals::WriteResult second = QPGlobals::writeFileAtomic(shared, "new shared");
            ASSERT_TRUE(second) << second.error.toStdString();
        }
        const std::string where = batch ? "batch" : "single";
        EXPECT_EQ(testfiles::read(page), "new") << where;
        const struct stat after = statOf(page);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << where;
        EXPECT_EQ(after.st_uid, before.st_uid) << where;
        EXPECT_EQ(after.st_gid, before.st_gid) << where;
        if (attributes) {
            EXPECT_EQ(attribute(page, "user.note"), "kept") << where;
        }
        if (acls) {
            EXPECT_EQ(attribute(page, "system.posix_acl_access"), acl) << where;
        }
        EXPECT_EQ(testfiles::read(second), "new shared") << where;
        EXPECT_EQ(statOf(shared).st_ino, sharedInode) << where;
        EXPECT_EQ(all(dir.path()), QStringList({"page.htm", "second-name.htm", "shared.htm"})) << where;
    }
}

// A folder that takes no new file: the page is written in place.
TEST(AtomicWrite, APageInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    QTemporaryDir dir;
    const QString page = dir.filePath("page.htm");
    ASSERT_TRUE(testfiles::write(page, "old content"));
    const ino_t inode = statOf(page).st_ino;
    Faults hook([](Step step) { return step == Step::CreateUnnamed || step == Step::CreateNamed ? EACCES : 0; });
    const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, "new");
    ASSERT_TRUE(written) << written.error.toStdString();
    EXPECT_EQ(testfiles::read(page), "new");
    EXPECT_EQ(statOf(page).st_ino, inode);
    EXPECT_EQ(all(dir.path()), QStringList{"page.htm"});
}

// A write in place that fails at any step leaves the old bytes and no copy;
// one killed after its backup leaves the backup until the next write.
TEST(AtomicWrite, AWriteInPlaceStoppedAtAnyStepLeavesTheOldBytes) {
    for (const Step at : {Step::Backup, Step::Write, Step::Cut, Step::Sync}) {
        for (const int fault : {ENOSPC, QPGlobals::AtomicWriteKilled}) {
            QTemporaryDir dir;
            const QString page = dir.filePath("page.htm");
            ASSERT_TRUE(testfiles::write(page, "old content"));
            ASSERT_TRUE(QFile::link(page, dir.filePath("alias.htm")));
            ASSERT_EQ(::link(QFile::encodeName(page).constData(),
                             QFile::encodeName(dir.filePath("second.htm")).constData()), 0);
            const std::string where = "step " + std::to_string(int(at)) + " fault " + std::to_string(fault);
            QString error;
            {
                Faults hook([&](Step step) { return step == at ? fault : 0; });
                const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, "new");
                error = written.error;
                EXPECT_FALSE(written) << where;
            }
            // A kill during the rewrite itself is the one moment the page is
            // neither: the backup holds it.
            const QStringList left = all(dir.path());
            if (fault == ENOSPC) {
                EXPECT_EQ(testfiles::read(page), "old content") << where;
                EXPECT_EQ(error, reason(ENOSPC)) << where;
                EXPECT_EQ(left, QStringList({"alias.htm", "page.htm", "second.htm"})) << where;
            } else if (at != Step::Backup) {
                ASSERT_EQ(left.size(), 4) << where;
                const QString backup = dir.filePath(left[0]);
                EXPECT_TRUE(left[0].startsWith(".~qpk")) << where;
                EXPECT_TRUE(testfiles::read(backup).startsWith("old content")) << where;
                // The next write first puts the copy back, so no copy of
                // old bytes outlives a newer write.
                ASSERT_TRUE(QPGlobals::writeFileAtomic(page, "newer")) << where;
                EXPECT_EQ(testfiles::read(page), "newer") << where;
                EXPECT_EQ(all(dir.path()), QStringList({"alias.htm", "page.htm", "second.htm"})) << where;
            }
        }
    }
}

// A write in place that fails at any step after another program wrote the
// page in place meanwhile (taking no lock) keeps that program's text: the
// write is named as changed, the old bytes stay in the backup it names, and
// the next look at the page puts nothing over that text either.
TEST(AtomicWrite, AFailedWriteInPlaceKeepsWhatAnotherProgramWroteMeanwhile) {
    QByteArray old;
    for (int i = 0; old.size() < (150 << 10); ++i)
        old += "<p>old line " + QByteArray::number(i) + "</p>\n";
    QByteArray fresh;
    for (int i = 0; fresh.size() < (100 << 10); ++i)
        fresh += "<p>the new text, line " + QByteArray::number(i) + "</p>\n";
    QByteArray sameSize = old;
    sameSize.replace(sameSize.size() - 20, 5, "THEIR");
    struct Theirs {
        const char* what;
        QByteArray bytes;
    };
    const Theirs texts[] = {
        {"a shorter text", "THEIR TEXT, written while the save was under way\n"},
        {"a text of the old size", sameSize},
        {"a longer text", old + "THEIR TEXT\n"},
        {"the new text's start", fresh.left(1000) + "THEIR TEXT\n"},
    };
    enum class Entry { Plain, Checked, Batch };
    for (const Entry entry : {Entry::Plain, Entry::Checked, Entry::Batch}) {
        for (const Step at : {Step::Write, Step::Overwrite, Step::Cut, Step::Sync}) {
            for (const Theirs& theirs : texts) {
                const std::string where = "entry " + std::to_string(int(entry)) + ", step " +
                                          std::to_string(int(at)) + ", " + theirs.what;
                QTemporaryDir dir;
                const QString page = dir.filePath("page.htm");
                const QString twin = dir.filePath("twin.htm");
                ASSERT_TRUE(testfiles::write(page, old));
                ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()), 0);
                bool wrote = false;
                Faults hook([&](Step step) {
                    if (step != at || wrote)
                        return 0;
                    // Another program writes the page through its other name.
                    QFile other(twin);
                    wrote = other.open(QIODevice::WriteOnly) && other.write(theirs.bytes) == theirs.bytes.size();
                    return EIO;
                });
                QByteArray bytes;
                FileStamp read;
                ASSERT_TRUE(FileStamps::read(page, &bytes, &read)) << where;
                read = FileStamps::withHash(read, bytes);
                QString error;
                bool changed = false;
                PageBackup::Outcome settled;
                if (entry == Entry::Batch) {
                    AtomicWriteBatch writes;
                    ASSERT_TRUE(writes.stage(page, fresh, read, &error)) << where;
                    const std::vector<WriteFailure> failures = writes.commit();
                    ASSERT_EQ(failures.size(), 1u) << where;
                    error = failures[0].reason;
                    changed = failures[0].changed;
                } else if (entry == Entry::Checked) {
                    const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, fresh, read, {}, &settled);
                    error = written.error;
                    changed = written.changed();
                    EXPECT_FALSE(written) << where;
                } else {
                    // Without a window to ask, kept for the run to report.
                    PageBackup::takeSettled();
                    const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(page, fresh);
                    error = written.error;
                    EXPECT_FALSE(written) << where;
                    settled = PageBackup::takeSettled();
                    changed = true;
                }
                ASSERT_TRUE(wrote) << where;
                EXPECT_TRUE(changed) << where;
                EXPECT_EQ(testfiles::read(page), theirs.bytes) << where;
                EXPECT_EQ(testfiles::read(twin), theirs.bytes) << where;
                const QStringList left = all(dir.path());
                ASSERT_EQ(left.size(), 3) << where;
                ASSERT_TRUE(left[0].startsWith(".~qpk")) << where;
                const QString backup = dir.filePath(left[0]);
                EXPECT_TRUE(testfiles::read(backup).startsWith(old)) << where;
                EXPECT_EQ(error, "was changed by another program while it was being written (" + reason(EIO) +
                                     "), and was left as it is; its text from before this save is kept in " + backup)
                    << where;
                const QString notice = page + " was changed after a save that did not finish; its text from before "
                                              "that save is kept in " + backup + ".";
                if (entry != Entry::Batch) {
                    EXPECT_EQ(settled.notices(), QStringList{notice}) << where;
                }
                // The next look names it again and puts nothing back.
                const PageBackup::Outcome again = PageBackup::settlePage(page);
                EXPECT_EQ(again.notices(), QStringList{notice}) << where;
                EXPECT_EQ(testfiles::read(page), theirs.bytes) << where;
                // Only the user's choice puts the earlier text back, and then nothing is left.
                ASSERT_EQ(again.items.size(), 1) << where;
                QString failure;
                EXPECT_TRUE(PageBackup::putBack(again.items[0], &failure)) << where << failure.toStdString();
                EXPECT_EQ(testfiles::read(page), old) << where;
                EXPECT_EQ(all(dir.path()), QStringList({"page.htm", "twin.htm"})) << where;
            }
        }
    }
}

// A file system without unnamed files: the hidden file has the page's mode
// from the start, never wider.
TEST(AtomicWrite, AHiddenTemporaryFileHasThePagesModeFromTheStart) {
    QTemporaryDir dir;
    const QString page = dir.filePath("private.htm");
    ASSERT_TRUE(testfiles::write(page, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(page).constData(), 0600), 0);
    std::vector<mode_t> modes;
    Faults hook([&](Step step) {
        if (step == Step::CreateUnnamed)
            return EOPNOTSUPP;
        if (step == Step::Write)
            for (const QString& name : all(dir.path()))
                if (name != "private.htm")
                    modes.push_back(statOf(dir.filePath(name)).st_mode & 07777);
        return 0;
    });
    ASSERT_TRUE(QPGlobals::writeFileAtomic(page, "new"));
    EXPECT_EQ(modes, std::vector<mode_t>{0600});
}

// Each staged page is synced on its own before any rename; a page whose
// bytes did not reach the disk is not renamed and is named with the reason.
TEST(AtomicWriteBatch, APageWhoseSyncFailsIsNotRenamedAndIsNamedWithTheReason) {
    QTemporaryDir dir;
    QStringList pages;
    for (int i = 0; i < 3; ++i) {
        pages << dir.filePath(QStringLiteral("p%1.htm").arg(i));
        ASSERT_TRUE(testfiles::write(pages.last(), "old"));
    }
    std::vector<Step> steps;
    Faults hook([&](Step step) {
        steps.push_back(step);
        return step == Step::Sync && std::count(steps.begin(), steps.end(), Step::Sync) == 2 ? EIO : 0;
    });
    AtomicWriteBatch batch;
    for (const QString& page : pages)
        EXPECT_TRUE(batch.stage(page, "new"));
    EXPECT_EQ(batch.commit(), std::vector<WriteFailure>({{pages[1], reason(EIO)}}));
    EXPECT_EQ(testfiles::read(pages[0]), "new");
    EXPECT_EQ(testfiles::read(pages[1]), "old");
    EXPECT_EQ(testfiles::read(pages[2]), "new");
    EXPECT_EQ(all(dir.path()).size(), 3);
    const auto firstRename = std::find(steps.begin(), steps.end(), Step::Rename);
    EXPECT_EQ(std::count(steps.begin(), firstRename, Step::Sync), 3);
}

// Under a small limit of open files the batch keeps only what it may open:
// what is staged is committed in groups, and no page is named early.
TEST(AtomicWriteBatch, APassLargerThanItsDescriptorsCommitsInGroups) {
    QTemporaryDir dir;
    if (!unnamedFiles(dir.path()))
        GTEST_SKIP() << "no unnamed files on this file system";
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 600)
        GTEST_SKIP() << "hard limit below 600";
    QStringList pages;
    for (int i = 0; i < 150; ++i) {
        pages << dir.filePath(QStringLiteral("p%1.htm").arg(i));
        ASSERT_TRUE(testfiles::write(pages.last(), "old"));
    }
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size(); };
    struct rlimit small = saved;
    small.rlim_cur = 600;  // room for 44 staged files
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    const qsizetype base = openFiles();
    qsizetype most = 0;
    {
        AtomicWriteBatch batch;
        for (const QString& page : pages) {
            ASSERT_TRUE(batch.stage(page, "new"));
            most = std::max(most, openFiles() - base);
            ASSERT_EQ(all(dir.path()).size(), pages.size());
        }
        int written = 0;
        for (const QString& page : pages)
            written += testfiles::read(page) == "new";
        EXPECT_GE(written, 150 - 44);
        EXPECT_TRUE(batch.commit().empty());
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_LE(most, 44);
    for (const QString& page : pages)
        EXPECT_EQ(testfiles::read(page), "new");
    EXPECT_EQ(all(dir.path()).size(), pages.size());
}

// A writer killed inside the overwrite of a write in place leaves a torn
// page; the next open, walk or write there puts the old page back, names
// its return and leaves no copy behind.
TEST(AtomicWrite, APageTornByAKilledWriteInPlaceIsPutBackAndNamed) {
    enum class Next { Open, Walk, Write };
    for (const Next next : {Next::Open, Next::Walk, Next::Write}) {
        QTemporaryDir dir;
        const QString page = dir.filePath("page.htm");
        QByteArray old;
        for (int i = 0; old.size() < (256 << 10); ++i)
            old += "<p>old line " + QByteArray::number(i) + "</p>\n";
        const QByteArray fresh = QByteArray(16 << 10, 'n');
        ASSERT_TRUE(testfiles::write(page, old));
        ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(dir.filePath("twin.htm")).constData()),
                  0);
        PageBackup::takeRestored();
        const std::string where = "next " + std::to_string(int(next));

        ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, fresh)) << where;
        const QByteArray torn = testfiles::read(page);
        ASSERT_NE(torn, old) << where;
        ASSERT_NE(torn, fresh) << where;
        ASSERT_EQ(all(dir.path()).size(), 3) << where;  // the page, its twin, the backup

        QStringList notices;
        switch (next) {
        case Next::Open:
            notices = PageBackup::settlePage(dir.filePath("twin.htm")).notices();
            break;
        case Next::Walk:
            EXPECT_EQ(listFolderSorted(dir.path()).size(), 2) << where;
            notices = PageBackup::takeRestored();
            break;
        case Next::Write:
            ASSERT_TRUE(QPGlobals::writeFileAtomic(page, "newer")) << where;
            notices = PageBackup::takeRestored();
            break;
        }
        EXPECT_EQ(testfiles::read(page), next == Next::Write ? QByteArray("newer") : old) << where;
        EXPECT_EQ(testfiles::read(dir.filePath("twin.htm")), testfiles::read(page)) << where;
        EXPECT_EQ(notices, QStringList{page + " was put back as it was before a save that did not finish."})
            << where;
        EXPECT_EQ(all(dir.path()), QStringList({"page.htm", "twin.htm"})) << where;
    }
}


// In a folder that takes no new file the backup lies in the program's own
// folder; the next walk of the page's folder puts it back from there.
TEST(AtomicWrite, APageTornInAFolderThatTakesNoNewFileIsPutBackFromTheProgramsFolder) {
    QTemporaryDir dir;
    const QString page = dir.filePath("page.htm");
    const QByteArray old = QByteArray(64 << 10, 'o');
    ASSERT_TRUE(testfiles::write(page, old));
    PageBackup::takeRestored();
    const QString own = QFile::decodeName(TempFiles::backupFolder(true));
    const auto backups = [&] { return all(own).filter(QStringLiteral(".~qpk")); };
    const QStringList before = backups();
    {
        testfiles::ImmutableFolder locked(dir.path());
        if (!locked.held)
            GTEST_SKIP() << "folders cannot be made immutable here";
        ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, "new"));
        ASSERT_EQ(testfiles::read(page).left(3), "new");
        ASSERT_EQ(backups().size(), before.size() + 1);
        EXPECT_EQ(listFolderSorted(dir.path()).size(), 1);
    }
    EXPECT_EQ(testfiles::read(page), old);
    EXPECT_EQ(PageBackup::takeRestored(), QStringList{page + " was put back as it was before a save that did not finish."});
    EXPECT_EQ(backups(), before);
    EXPECT_EQ(all(dir.path()), QStringList{"page.htm"});
}

// A folder on a page's path swapped for a link to an outside folder after
// a walk opened it and read the page: every writer commits in the folder
// the walk opened (a new file, a batch, a write in place with its backup),
// never through the link; the outside folder is left as it was.
TEST(AtomicWrite, AWriteFromAWalkGoesThroughTheFolderItOpenedNotAFolderSwappedForALink) {
    struct Row {
        const char* name;
        bool batch;
        bool inPlace;  // the page has a second name
    };
    const Row rows[] = {
        {"a new file", false, false},
        {"a new file in a batch", true, false},
        {"in place", false, true},
        {"in place in a batch", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString src = dir.filePath("Source");
        const QString outside = dir.filePath("outside");
        ASSERT_TRUE(testfiles::write(src + "/sub/page.htm", "inside"));
        ASSERT_TRUE(testfiles::write(outside + "/page.htm", "OUTSIDE"));
        if (row.inPlace) {
            ASSERT_EQ(::link(QFile::encodeName(src + "/sub/page.htm").constData(),
                             QFile::encodeName(src + "/page.2").constData()),
                      0);
        }
        const int folder = ::open(QFile::encodeName(src + "/sub").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        const auto close = qScopeGuard([&] { ::close(folder); });
        QByteArray bytes;
        FileStamp stamp;
        const int page = ::openat(folder, "page.htm", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(FileStamps::readOpen(page, &bytes, &stamp));
        // Another process moves the folder away and leaves a link out in its place.
        ASSERT_TRUE(QDir().rename(src + "/sub", src + "/moved"));
        ASSERT_TRUE(QFile::link(outside, src + "/sub"));

        const QString path = src + "/sub/page.htm";
        const QByteArray fresh = "inside, rewritten";
        QString error;
        if (row.batch) {
            AtomicWriteBatch batch;
            ASSERT_TRUE(batch.stage(path, fresh, FileStamps::withHash(stamp, bytes), &error, WalkFolder{folder}))
                << error.toStdString();
            EXPECT_TRUE(batch.commit().empty());
        } else {
            const QPGlobals::WriteResult written =
                QPGlobals::writeFileAtomic(path, fresh, FileStamps::withHash(stamp, bytes), WalkFolder{folder});
            EXPECT_TRUE(written) << written.error.toStdString();
        }
        EXPECT_EQ(testfiles::read(src + "/moved/page.htm"), fresh);
        if (row.inPlace) {
            EXPECT_EQ(testfiles::read(src + "/page.2"), fresh);
        }
        EXPECT_EQ(testfiles::read(outside + "/page.htm"), "OUTSIDE");
        EXPECT_EQ(all(outside), QStringList{"page.htm"});
        EXPECT_EQ(all(src + "/moved"), QStringList{"page.htm"});
    }
}

// Two processes write one page in place and the first is stopped inside its
// write (as a debugger or a hung file system stops it): the second, a
// single write, a batch or a put-back of earlier text, stands back and says
// so, and once the first goes on the page is one whole version, the first's.
TEST(AtomicWrite, ASecondWriterStandsBackWhileAnotherProcessIsWritingThePage) {
    using QPGlobals::AtomicWriteStep;
    enum class Second { Single, Batch, PutBack };
    struct Stop {
        const char* what;
        AtomicWriteStep step;
    };
    const Stop stops[] = {{"after its backup", AtomicWriteStep::Write},
                          {"inside its overwrite", AtomicWriteStep::Overwrite},
                          {"before its cut", AtomicWriteStep::Cut}};
    QByteArray old;
    for (int i = 0; old.size() < (150 << 10); ++i)
        old += "<p>old line " + QByteArray::number(i) + "</p>\n";
    QByteArray first;
    for (int i = 0; first.size() < (200 << 10); ++i)
        first += "<p>the first writer's line " + QByteArray::number(i) + "</p>\n";
    const QByteArray second = "<p>the second writer's page</p>\n";
    for (const Stop& stop : stops) {
        for (const Second kind : {Second::Single, Second::Batch, Second::PutBack}) {
            const std::string where = std::string(stop.what) + " / second " + std::to_string(int(kind));
            QTemporaryDir dir;
            const QString page = dir.filePath("page.htm");
            const QString twin = dir.filePath("twin.htm");
            ASSERT_TRUE(testfiles::write(page, old));
            ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()), 0);
            PageBackup::Outcome earlier;  // a page changed since a killed save, whose earlier text can go back
            if (kind == Second::PutBack) {
                ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, "<h1>"));
                ASSERT_TRUE(testfiles::write(page, old + "<p>added since</p>\n"));
                earlier = PageBackup::settlePage(page);
                ASSERT_EQ(earlier.items.size(), 1) << where;
            }
            PageBackup::takeRestored();
            QByteArray read;
            FileStamp stamp;
            ASSERT_TRUE(FileStamps::read(page, &read, &stamp));
            const pid_t writer = testfiles::stopInsideWriteInPlace(page, first, stop.step);
            ASSERT_GT(writer, 0) << where;
            const QString busy = PageBackup::busyReason();
            switch (kind) {
            case Second::Single: {
                const QPGlobals::WriteResult written =
                    QPGlobals::writeFileAtomic(page, second, FileStamps::withHash(stamp, read));
                EXPECT_FALSE(written) << where;
                EXPECT_TRUE(written.busy()) << where;
                EXPECT_EQ(written.error, busy) << where;
                break;
            }
            case Second::Batch: {
                AtomicWriteBatch batch;
                ASSERT_TRUE(batch.stage(page, second, FileStamps::withHash(stamp, read))) << where;
                const std::vector<WriteFailure> failures = batch.commit();
                ASSERT_EQ(failures.size(), 1u) << where;
                EXPECT_TRUE(failures[0].busy) << where;
                EXPECT_EQ(failures[0].reason, busy) << where;
                break;
            }
            case Second::PutBack: {
                ScriptedPrompts prompts;
                prompts.answer(3);  // Put Back Earlier Text
                prompts.answer(1);
                PageBackup::present(earlier);
                EXPECT_TRUE(prompts.allAnswered()) << where;
                ASSERT_EQ(prompts.alerts().size(), 2u) << where;
                EXPECT_EQ(prompts.alerts().at(1).message, "The earlier text of " + page + " could not be put back.")
                    << where;
                EXPECT_EQ(prompts.alerts().at(1).explanation, page + " is being written by another program.")
                    << where;
                break;
            }
            }
            ASSERT_TRUE(testfiles::resumeStopped(writer)) << where;
            EXPECT_EQ(testfiles::read(page), first) << where;
            EXPECT_EQ(testfiles::read(twin), first) << where;
            // Nothing of either writer is left beside the page but the earlier text kept.
            EXPECT_EQ(all(dir.path()).size(), kind == Second::PutBack ? 3 : 2) << where;
        }
    }
}
