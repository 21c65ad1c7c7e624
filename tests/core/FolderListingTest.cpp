#include "core/AtomicWrite.h"
#include "core/FolderListing.h"
#include "support/LinkSwapper.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

TEST(FolderListing, SortsIgnoringCaseWithExactTieBreak) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"b.html", "B.html", "a.css", ".hidden", "Zeta", "_x"})
        ASSERT_TRUE(testfiles::write(dir.filePath(name), "x"));
    QStringList names;
    for (const QFileInfo& info : listFolderSorted(dir.path()))
        names << info.fileName();
    EXPECT_EQ(names, (QStringList{".hidden", "_x", "a.css", "B.html", "b.html", "Zeta"}));
}

TEST(FolderListing, MissingFolderGivesNothing) {
    EXPECT_TRUE(listFolderSorted("/nonexistent/quillpath").isEmpty());
}

TEST(TestHarness, RunsIsolatedAndOffscreen) {
    EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), "offscreen");
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_TRUE(home.startsWith("/tmp/quillpath-test-"));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    .startsWith(home));
    EXPECT_TRUE(QFileInfo(resourcesFolder()).isDir());
}

// The backups a listing settles are those of the folder it listed, even
// while another program keeps swapping that folder's path with another's:
// the torn page of whichever folder was listed is put back.
TEST(FolderListing, SettlesTheFolderItListedWhileItsPathIsSwapped) {
    QTemporaryDir root;
    const QString first = root.filePath("first");
    const QString second = root.filePath("second");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    const QByteArray old = "<p>the page as it was before a save that did not finish</p>\n";
    // A write in place (the page has a second name) stopped before its cut.
    const auto tear = [&](const QString& folder, const QString& name) {
        const QString page = folder + '/' + name;
        if (QFileInfo::exists(page) && testfiles::read(page) == old)
            return true;
        QFile::remove(page);
        QFile::remove(page + ".twin");
        if (!testfiles::write(page, old) ||
            ::link(QFile::encodeName(page).constData(), QFile::encodeName(page + ".twin").constData()) != 0)
            return false;
        QPGlobals::AtomicWriteFault = [](QPGlobals::AtomicWriteStep step) {
            return step == QPGlobals::AtomicWriteStep::Cut ? QPGlobals::AtomicWriteKilled : 0;
        };
        QPGlobals::writeFileAtomic(page, "new");
        QPGlobals::AtomicWriteFault = {};
        return testfiles::read(page) == "new" + old.mid(3);
    };
    const auto cleanUp = qScopeGuard([] { QPGlobals::AtomicWriteFault = {}; });
    int swaps = 0;
    for (int run = 0; run < 200; ++run) {
        ASSERT_TRUE(tear(first, "one.htm")) << run;
        ASSERT_TRUE(tear(second, "two.htm")) << run;
        QFileInfoList listed;
        {
            LinkSwapper swapper({{first, second}});
            // The listing starts with the swaps under way.
            while (swapper.swaps() < 2)
                std::this_thread::yield();
            listed = listFolderSorted(first);
            swaps += swapper.swaps();
        }
        ASSERT_EQ(listed.size(), 2) << run;
        // The folder listed is the one that holds the name listed; every
        // swap is undone by now.
        const QString name = listed[0].fileName();
        ASSERT_TRUE(name == "one.htm" || name == "two.htm") << run;
        const QString folder = name == "one.htm" ? first : second;
        EXPECT_EQ(testfiles::read(folder + '/' + name), old) << run << " " << name.toStdString();
    }
    EXPECT_GT(swaps, 0);
    // No backup outlives the test.
    listFolderSorted(first);
    listFolderSorted(second);
    EXPECT_EQ(testfiles::read(first + "/one.htm"), old);
    EXPECT_EQ(testfiles::read(second + "/two.htm"), old);
}
