/*
 * Checks that moving an item to the trash creates the trash folder when needed, and that a refused
 * move leaves the item and the working folder as they were.
 */
#include "core/Trash.h"
#include "support/TestFiles.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(Trash, MovesIntoTheHomeTrashEvenWhenTheDataFolderIsMissing) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Deletes the whole data folder the environment names, so these tests need one of their own.
    QDir(data).removeRecursively();
    QTemporaryDir dir;
    const QString file = dir.filePath("page.html");
    ASSERT_TRUE(testfiles::write(file, "x"));
    QString where;
    ASSERT_TRUE(moveToTrash(file, &where));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(where.startsWith(data + "/Trash/")) << where.toStdString();
    EXPECT_EQ(testfiles::read(where), "x");
}

TEST(Trash, MissingItemIsRefused) {
    QTemporaryDir dir;
    EXPECT_FALSE(moveToTrash(dir.filePath("nothing")));
}

TEST(Trash, ATrashThatCannotBeMadeRefusesTheMoveAndLeavesNothingBehind) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + "/Trash";
    QDir(trash).removeRecursively();
    // A plain file in the folder's place makes the trash impossible to create.
    ASSERT_TRUE(testfiles::write(trash, "not a folder"));
    QTemporaryDir dir;
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    // An empty working folder reveals anything written to a relative path by mistake.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const QString file = dir.filePath("page.html");
    ASSERT_TRUE(testfiles::write(file, "x"));
    EXPECT_FALSE(moveToTrash(file));
    QDir::setCurrent(before);
    // Frees the name for later tests.
    QFile::remove(trash);
    EXPECT_EQ(testfiles::read(file), "x");
    EXPECT_TRUE(QDir(work.path()).isEmpty()) << QDir(work.path()).entryList().join(", ").toStdString();
}
