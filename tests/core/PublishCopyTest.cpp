#include "core/CopyTree.h"
#include "core/QPGlobals.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct OmissionGuard {
    int dot = QPGlobals::pubomitdot, us = QPGlobals::pubomitus, cvs = QPGlobals::pubomitcvs;
    ~OmissionGuard() {
        QPGlobals::pubomitdot = dot;
        QPGlobals::pubomitus = us;
        QPGlobals::pubomitcvs = cvs;
    }
};

}  // namespace

TEST(PublishCopy, CopiesByTheTreeRules) {
    OmissionGuard guard;
    QPGlobals::pubomitdot = 0;
    QPGlobals::pubomitus = 1;
    QPGlobals::pubomitcvs = 0;
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src"), out = tmp.filePath("out");
    testfiles::write(src + "/a.html", "new a");
    testfiles::write(src + "/sub/b.html", "b");
    testfiles::write(src + "/.hidden", "h");
    testfiles::write(src + "/_kept.html", "k");
    testfiles::write(src + "/cvsnotes.html", "c");
    testfiles::write(src + "/MyCVS/x.html", "x");
    testfiles::write(tmp.filePath("elsewhere/target.html"), "through a link");
    QDir().mkpath(tmp.filePath("elsewhere/folder"));
    QFile::link(src + "/sub/b.html", src + "/linked.html");
    QFile::link(tmp.filePath("elsewhere/target.html"), src + "/outside.html");
    QFile::link(tmp.filePath("elsewhere/folder"), src + "/linkedfolder");
    testfiles::write(out + "/src/a.html", "old a");
    testfiles::write(out + "/src/sub/keep.html", "kept");

    const CopyReport report = copyTree(src, out, publishOmissions());
    EXPECT_EQ(testfiles::read(out + "/src/a.html"), "new a");       // a file replaces a file
    EXPECT_EQ(testfiles::read(out + "/src/sub/keep.html"), "kept");  // a folder merges
    EXPECT_EQ(testfiles::read(out + "/src/sub/b.html"), "b");
    EXPECT_EQ(testfiles::read(out + "/src/_kept.html"), "k");
    EXPECT_EQ(testfiles::read(out + "/src/MyCVS/x.html"), "x");
    EXPECT_FALSE(QFileInfo::exists(out + "/src/.hidden"));
    EXPECT_FALSE(QFileInfo::exists(out + "/src/cvsnotes.html"));
    EXPECT_FALSE(QFileInfo(out + "/src/linked.html").isSymLink());
    EXPECT_EQ(testfiles::read(out + "/src/linked.html"), "b");
    EXPECT_FALSE(QFileInfo::exists(out + "/src/outside.html"));
    EXPECT_FALSE(QFileInfo::exists(out + "/src/linkedfolder"));
    ASSERT_EQ(report.issues.size(), 2u);
    EXPECT_TRUE(report.issues[0].path.endsWith("linkedfolder"));
    EXPECT_TRUE(report.issues[1].path.endsWith("outside.html"));
}

TEST(PublishCopy, NeverWritesThroughALinkOrIntoItself) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src"), out = tmp.filePath("out");
    testfiles::write(src + "/page.html", "page");
    testfiles::write(tmp.filePath("victim.html"), "victim");
    QDir().mkpath(out + "/src");
    QFile::link(tmp.filePath("victim.html"), out + "/src/page.html");
    EXPECT_TRUE(copyTree(src, out, publishOmissions()).ok());
    EXPECT_EQ(testfiles::read(tmp.filePath("victim.html")), "victim");
    EXPECT_EQ(testfiles::read(out + "/src/page.html"), "page");

    const CopyReport into = copyTree(tmp.path(), out, publishOmissions());
    ASSERT_EQ(into.issues.size(), 1u);
    EXPECT_TRUE(into.issues[0].reason.contains("into itself"));

    const CopyReport onto = copyTree(src + "/page.html", src, publishOmissions());
    ASSERT_EQ(onto.issues.size(), 1u);
    EXPECT_EQ(testfiles::read(src + "/page.html"), "page");

    const CopyReport missing = copyTree(tmp.filePath("nothing"), out, publishOmissions());
    EXPECT_FALSE(missing.ok());
}
