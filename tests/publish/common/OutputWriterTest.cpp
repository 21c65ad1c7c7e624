#include "publish/common/OutputWriter.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

// A write that runs out of room (here: the file-size limit, as on a full
// disk) reports the system's reason and leaves no empty or partial page.
TEST(OutputWriterFile, AFailedWriteLeavesNoPartialFileBehind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath("page.html");
    ASSERT_TRUE(OutputWriter::writeFile(page, QByteArray(100, 'a')).isEmpty());
    EXPECT_EQ(QFileInfo(page).size(), 100);

    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = OutputWriter::writeFile(page, QByteArray(5000, 'b'));
    const QString other = OutputWriter::writeFile(dir.filePath("new.html"), QByteArray(5000, 'c'));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(other.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new.html")));
}
