#include "core/Trash.h"
#include "support/TestFiles.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(Trash, MovesIntoTheHomeTrashEvenWhenTheDataFolderIsMissing) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
