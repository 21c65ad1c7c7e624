#include "core/FolderListing.h"
#include "support/TestFiles.h"

#include <QStandardPaths>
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
