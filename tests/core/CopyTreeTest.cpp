/*
 * Runs copyTree and the QPGlobals copy functions on a real folder tree in a temporary directory,
 * then checks the files that arrive against the CopyReport that comes back. The fixture builds the
 * same source tree and an empty destination for each test, so a test may add links or damage files
 * freely. A copied folder lands under its own name, which is why results are looked up below dest
 * + "/site". The QPGlobals functions read their omission settings from global variables that
 * outlive a test, whereas copyTree takes its settings as an argument.
 */
#include "core/CopyTree.h"
#include "core/FileHelpers.h"
#include "core/QPGlobals.h"
#include "support/LinkSwapper.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Every path under a folder (relative, sorted), links shown with "@".
QStringList tree(const QString& folder) {
    QStringList paths;
    // Hidden brings in the dot files, and System brings in links whose target is gone. Without the
    // FollowSymlinks flag the iterator lists a link to a folder but does not enter it, so a loop
    // cannot trap the walk.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // isSymLink has to be asked first because isDir looks through a link: a link to a folder
        // must show as "up@", not "up/". A real folder gets a slash, so a file that took the place
        // of a folder changes the list.
        const QFileInfo info = it.fileInfo();
        paths << QDir(folder).relativeFilePath(info.filePath()) +
                     (info.isSymLink() ? "@" : info.isDir() ? "/" : "");
    }
    // QDirIterator promises no order, so two lists can be compared only after sorting.
    paths.sort();
    return paths;
}

// Gives each test a fresh source folder "site" and destination "out", side by side under one
// temporary root. The root itself therefore serves as a place outside both, where tests put files
// that a copy must not reach.
class CopyTree : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes GoogleTest skip the test body, so no test runs on a
        // half-built tree.
        ASSERT_TRUE(root.isValid());
        src = root.filePath("site");
        dest = root.filePath("out");
        ASSERT_TRUE(QDir().mkpath(dest));
        // The names probe the edges of the omission rules: "cvsroot.txt" and "Cvs-notes.txt" begin
        // with cvs in different case, while "notCVS.txt" only contains it. Each file holds its own
        // relative path as content, so a copy that mixed up two files would show.
        for (const char* f : {"index.html", ".hidden", "_private.html", "CVS/Entries",
                              "cvsroot.txt", "Cvs-notes.txt", "img/.DS_Store", "img/logo.gif",
                              "img/_thumb/a.gif", "img/CVS/Root", "sub/deep/page.html",
                              "notCVS.txt"})
            ASSERT_TRUE(testfiles::write(src + "/" + f, QByteArray("content of ") + f));
    }

    // Deletes everything below it when the fixture is destroyed, including links and files a test
    // added.
    QTemporaryDir root;
    QString src;
    QString dest;
};

}  // namespace

TEST_F(CopyTree, CopiesEverythingByDefault) {
    const CopyReport report = copyTree(src, dest);
    EXPECT_TRUE(report.ok()) << report.message().toStdString();
    // The expected list is the source list with the folder name in front: "img/logo.gif" becomes
    // "site/img/logo.gif". tree() does not list the folder it starts from, so "site/" is added by
    // hand and the list is sorted again.
    QStringList expected;
    for (const QString& p : tree(src))
        expected << "site/" + p;
    expected << "site/";
    expected.sort();
    EXPECT_EQ(tree(dest), expected);
    EXPECT_EQ(testfiles::read(dest + "/site/sub/deep/page.html"), "content of sub/deep/page.html");
}

// Despite their names, the settings leave items out when they are 0 and keep them when they are 1.
// The rows switch them off singly and then together, and look at nested entries as well as
// top-level ones.
TEST_F(CopyTree, OmissionsBySetting) {
    struct Case {
        int dot, us, cvs;
        QStringList absent;   // relative to site/
        QStringList present;
    };
    // The third row expects the folder "img/_thumb" to be missing, so the underscore rule covers
    // folders too, along with "a.gif" inside, whose own name would pass. The fourth shows that the
    // CVS rule matches the start of a name in either case, since "notCVS.txt" stays.
    const Case cases[] = {
        {1, 1, 1, {}, {".hidden", "_private.html", "CVS/Entries", "img/.DS_Store"}},
        {0, 1, 1, {".hidden", "img/.DS_Store"}, {"_private.html", "CVS/Entries", "img/_thumb/a.gif"}},
        {1, 0, 1, {"_private.html", "img/_thumb"}, {".hidden", "CVS/Entries"}},
        {1, 1, 0, {"CVS", "cvsroot.txt", "Cvs-notes.txt", "img/CVS"},
         {".hidden", "_private.html", "notCVS.txt", "img/logo.gif"}},
        {0, 0, 0, {".hidden", "_private.html", "CVS", "img/CVS", "img/_thumb", "img/.DS_Store"},
         {"index.html", "img/logo.gif", "sub/deep/page.html", "notCVS.txt"}},
    };
    for (const Case& c : cases) {
        // A new output folder for each row, because a file left by an earlier row would make the
        // absence checks fail.
        QTemporaryDir out;
        QPGlobals::pubomitdot = c.dot;
        QPGlobals::pubomitus = c.us;
        QPGlobals::pubomitcvs = c.cvs;
        EXPECT_NO_THROW(QPGlobals::CopyPubFileFolder(src, out.path()));
        for (const QString& p : c.absent)
            EXPECT_FALSE(QFileInfo::exists(out.path() + "/site/" + p)) << p.toStdString();
        for (const QString& p : c.present)
            EXPECT_TRUE(QFileInfo::exists(out.path() + "/site/" + p)) << p.toStdString();
    }
}

TEST_F(CopyTree, ItemItselfIsTestedOnlyWhenAFile) {
    // All three omissions are in force here, so whatever still arrives got through the rules
    // themselves.
    QPGlobals::pubomitdot = 0;
    QPGlobals::pubomitus = 0;
    QPGlobals::pubomitcvs = 0;
    // A folder named CVS handed over is copied, its entries filtered.
    QPGlobals::CopyPubFileFolder(src + "/img/CVS", dest);
    EXPECT_TRUE(QFileInfo(dest + "/CVS/Root").isFile());
    // A single file handed over is tested by its own name, so this one is left out without an
    // exception, unlike the CVS folder above.
    ASSERT_TRUE(testfiles::write(src + "/_logo.gif", "L"));
    QPGlobals::CopyPubFileFolder(src + "/_logo.gif", dest);
    EXPECT_FALSE(QFileInfo::exists(dest + "/_logo.gif"));
    QPGlobals::CopyPubFileFolder(src + "/img/logo.gif", dest);
    EXPECT_EQ(testfiles::read(dest + "/logo.gif"), "content of img/logo.gif");
    // The settings are global and would carry over into later tests, so they go back to 1, the
    // value that omits nothing.
    QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
}

// The part after the last slash of "site/" is empty. If that were taken as the folder name, the
// entries would spill straight into the destination, which the check for "index.html" there rules
// out.
TEST_F(CopyTree, FolderGivenWithATrailingSlashKeepsItsName) {
    EXPECT_TRUE(copyTree(src + "/", dest + "/").ok());
    EXPECT_TRUE(QFileInfo(dest + "/site/index.html").isFile());
    EXPECT_FALSE(QFileInfo::exists(dest + "/index.html"));
}

// Copying over an existing folder is a merge: files that exist only in the destination stay, at
// the top and in subfolders, and a file present on both sides takes the source's content.
TEST_F(CopyTree, MergesIntoExistingFolderAndReplacesFiles) {
    ASSERT_TRUE(testfiles::write(dest + "/site/keep.txt", "mine"));
    ASSERT_TRUE(testfiles::write(dest + "/site/index.html", "old"));
    ASSERT_TRUE(testfiles::write(dest + "/site/img/extra.gif", "extra"));
    const CopyReport report = copyTree(src, dest);
    EXPECT_TRUE(report.ok()) << report.message().toStdString();
    EXPECT_EQ(testfiles::read(dest + "/site/keep.txt"), "mine");
    EXPECT_EQ(testfiles::read(dest + "/site/img/extra.gif"), "extra");
    EXPECT_EQ(testfiles::read(dest + "/site/index.html"), "content of index.html");
}

TEST_F(CopyTree, RefusesToCopyIntoItself) {
    // Snapshot of the source, compared after the folder copies, to prove that a refused copy left
    // nothing behind.
    const QStringList before = tree(src);
    // Copying a folder into itself or below itself would keep producing new entries for the walk
    // to find. The refusal has to come before the first file, hence a single issue naming the
    // source and a count of zero.
    for (const QString& into : {src, src + "/sub", src + "/sub/deep"}) {
        const CopyReport report = copyTree(src, into);
        ASSERT_EQ(report.issues.size(), 1u) << into.toStdString();
        EXPECT_EQ(report.issues[0].path, src);
        EXPECT_EQ(report.copiedFiles, 0);
    }
    // Onto itself: the folder's own parent as the destination.
    const CopyReport onto = copyTree(src, root.path());
    EXPECT_EQ(onto.issues.size(), 1u);
    // And through a link to a folder inside it.
    ASSERT_TRUE(QFile::link(src + "/sub", root.filePath("sublink")));
    // The path "sublink" lies beside the source as text, so comparing path strings would miss this
    // case. The link has to be resolved before source and destination are compared.
    EXPECT_EQ(copyTree(src, root.filePath("sublink")).issues.size(), 1u);
    EXPECT_EQ(tree(src), before);
    // A file onto itself is reported and stays.
    const CopyReport fileOnto = copyTree(src + "/index.html", src);
    EXPECT_EQ(fileOnto.issues.size(), 1u);
    EXPECT_EQ(testfiles::read(src + "/index.html"), "content of index.html");
    // CopyFileFolder returns no report to inspect; it raises the refusal as a CopyError instead.
    EXPECT_THROW(QPGlobals::CopyFileFolder(src, src + "/sub"), CopyError);
}

// Covers four links: one back to the source folder, one to its parent, one to a file inside and
// one to nothing. Only the link to the file yields a copy; the others are each reported once and
// the walk carries on.
TEST_F(CopyTree, LinksToFoldersAreSkippedAndReported) {
    ASSERT_TRUE(QFile::link(src, src + "/sub/loop"));           // a loop
    ASSERT_TRUE(QFile::link(root.path(), src + "/up"));         // leads outside
    ASSERT_TRUE(QFile::link(src + "/index.html", src + "/alias.html"));
    // A link can be created without its target existing, which gives a dangling link here.
    ASSERT_TRUE(QFile::link(src + "/gone.html", src + "/dangling.html"));
    const CopyReport report = copyTree(src, dest);
    QStringList reported;
    for (const CopyIssue& i : report.issues)
        reported << QDir(src).relativeFilePath(i.path);
    // Sorted because issues come in the order of the walk, which the test does not rely on.
    // "alias.html" must not be in the list, since it was copied.
    reported.sort();
    EXPECT_EQ(reported, (QStringList{"dangling.html", "sub/loop", "up"}));
    EXPECT_FALSE(QFileInfo::exists(dest + "/site/sub/loop"));
    EXPECT_FALSE(QFileInfo::exists(dest + "/site/up"));
    // A link to a file: the target's content under the link's own name.
    const QFileInfo alias(dest + "/site/alias.html");
    EXPECT_TRUE(alias.isFile());
    // The copy must be a file of its own. A copied link would still point back into the source and
    // break once the source moved.
    EXPECT_FALSE(alias.isSymLink());
    EXPECT_EQ(testfiles::read(alias.filePath()), "content of index.html");
    // Everything else still copied.
    EXPECT_TRUE(QFileInfo(dest + "/site/sub/deep/page.html").isFile());

    // Written as try and catch because EXPECT_THROW would not give access to the report inside the
    // exception. The same three links are expected again, although the destination now holds the
    // first copy.
    try {
        QPGlobals::CopyFileFolder(src, dest);
        FAIL() << "expected CopyError";
    } catch (const CopyError& e) {
        EXPECT_EQ(e.report().issues.size(), 3u);
        EXPECT_TRUE(e.message().contains(src + "/up"));
    }
}

// A link is followed only to a file inside the link folder (by default the
// folder copied): a link that leads out, however it is written, is left out
// and named, and nothing of its target is copied.
TEST_F(CopyTree, LinksAreFollowedOnlyToFilesInsideTheLinkFolder) {
    // Lies in the root, beside the source folder, so each route that reaches it has left the
    // source.
    ASSERT_TRUE(testfiles::write(root.filePath("secret.txt"), "secret"));
    ASSERT_TRUE(QFile::link(root.path(), src + "/sub/door"));  // a folder link, reported itself
    struct Case {
        const char* at;      // the link, under the source folder
        QString target;      // as written in the link
        bool copied;         // inside the folder: the target's content under the link's name
    };
    // The targets separate spelling from location. "../../site/index.html" climbs out of the
    // source and comes back, so it counts as inside, while "sub/../../secret.txt" starts with an
    // inside folder and ends outside. "sub/door/secret.txt" has no dots at all, but passes through
    // a folder link that leads out.
    const Case cases[] = {
        {"in-rel.html", "index.html", true},
        {"in-abs.html", src + "/sub/deep/page.html", true},
        {"sub/in-up.html", "../index.html", true},
        {"sub/in-round.html", "../../site/index.html", true},
        {"out-rel.txt", "../secret.txt", false},
        {"out-abs.txt", root.filePath("secret.txt"), false},
        {"sub/deep/out-up.txt", "../../../secret.txt", false},
        {"out-dotted.txt", "sub/../../secret.txt", false},
        {"out-door.txt", "sub/door/secret.txt", false},
        {"out-root.txt", "/etc/passwd", false},
    };
    // symlink stores the target text exactly as given and does not check it, so the relative and
    // dotted spellings reach the copy unchanged.
    for (const Case& c : cases)
        ASSERT_EQ(::symlink(QFile::encodeName(c.target).constData(), QFile::encodeName(src + "/" + c.at).constData()),
                  0)
            << c.at;
    const CopyReport report = copyTree(src, dest);
    // The reason is worded to follow the path, so joining the two gives a full sentence that can
    // be compared as a whole.
    QStringList reported;
    for (const CopyIssue& i : report.issues)
        reported << QDir(src).relativeFilePath(i.path) + " " + i.reason;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const QFileInfo copy(dest + "/site/" + c.at);
        if (c.copied) {
            EXPECT_TRUE(copy.isFile() && !copy.isSymLink());
            // Reading the source path follows the link, so both sides should give the content of
            // the target.
            EXPECT_EQ(testfiles::read(copy.filePath()), testfiles::read(src + "/" + c.at));
        } else {
            // exists() looks through links and is false for a dangling one, so isSymLink is needed
            // to rule out that a broken link was left in the copy.
            EXPECT_FALSE(copy.exists() || copy.isSymLink());
            EXPECT_TRUE(reported.contains(QString(c.at) +
                                          " is a link to a file outside the copied folder and was not copied."))
                << reported.join("\n").toStdString();
        }
    }
    EXPECT_EQ(reported.size(), 7);  // the six links out and the folder link

    // The folder copied is a part of the link folder: a link to a file
    // elsewhere in the link folder is followed, one out of it is not.
    QTemporaryDir second;
    // With linkFolder set to the whole site, only "sub" is copied, yet "../index.html" still
    // counts as inside.
    CopyOptions options;
    options.linkFolder = src;
    const CopyReport part = copyTree(src + "/sub", second.path(), options);
    EXPECT_EQ(testfiles::read(second.path() + "/sub/in-up.html"), "content of index.html");
    EXPECT_FALSE(QFileInfo::exists(second.path() + "/sub/deep/out-up.txt"));
    QStringList partReported;
    for (const CopyIssue& i : part.issues)
        partReported << QDir(src).relativeFilePath(i.path) + " " + i.reason;
    // The reason speaks of the source folder when a link folder is given, and of the copied folder
    // when it is not, as in the first half of the test.
    EXPECT_TRUE(partReported.contains("sub/deep/out-up.txt is a link to a file outside the source folder and was "
                                      "not copied."))
        << partReported.join("\n").toStdString();
    // Without it, the folder given is the link folder.
    QTemporaryDir third;
    copyTree(src + "/sub", third.path());
    EXPECT_FALSE(QFileInfo::exists(third.path() + "/sub/in-up.html"));
}

// The item handed over may itself be a link. One to a file is copied as a plain file under the
// link's name, and one to a folder is reported and creates nothing.
TEST_F(CopyTree, TopLevelLinks) {
    ASSERT_TRUE(QFile::link(src + "/index.html", root.filePath("start.html")));
    ASSERT_TRUE(QFile::link(src, root.filePath("sitelink")));
    EXPECT_TRUE(copyTree(root.filePath("start.html"), dest).ok());
    EXPECT_EQ(testfiles::read(dest + "/start.html"), "content of index.html");
    EXPECT_FALSE(QFileInfo(dest + "/start.html").isSymLink());
    const CopyReport report = copyTree(root.filePath("sitelink"), dest);
    EXPECT_EQ(report.issues.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(dest + "/sitelink"));
}

TEST_F(CopyTree, NeverWritesThroughALinkInTheDestination) {
    ASSERT_TRUE(testfiles::write(root.filePath("victim.txt"), "untouched"));
    ASSERT_TRUE(QDir().mkpath(dest + "/site"));
    // Opening this path for writing would follow the link and overwrite the victim, so the link
    // itself must be replaced by a new file.
    ASSERT_TRUE(QFile::link(root.filePath("victim.txt"), dest + "/site/index.html"));
    // Through this link, "img/logo.gif" would land in the root as "logo.gif", which the last check
    // looks for. The link is not replaced as a file link is: the whole folder is given up with one
    // issue.
    ASSERT_TRUE(QFile::link(root.path(), dest + "/site/img"));
    const CopyReport report = copyTree(src, dest);
    EXPECT_EQ(testfiles::read(root.filePath("victim.txt")), "untouched");
    EXPECT_FALSE(QFileInfo(dest + "/site/index.html").isSymLink());
    EXPECT_EQ(testfiles::read(dest + "/site/index.html"), "content of index.html");
    ASSERT_EQ(report.issues.size(), 1u);  // the linked "img" folder is in the way
    EXPECT_EQ(report.issues[0].path, src + "/img");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("logo.gif")));
}

TEST_F(CopyTree, FailuresAreReportedAndTheWalkGoesOn) {
    // Source and destination disagree about what "sub" and "index.html" are. Neither is forced:
    // each gives one issue, the blocked folder counts once whatever it contains, and the siblings
    // are still copied.
    ASSERT_TRUE(testfiles::write(dest + "/site/sub", "a file where a folder goes"));
    ASSERT_TRUE(QDir().mkpath(dest + "/site/index.html"));  // a folder where a file goes
    const CopyReport report = copyTree(src, dest);
    QStringList reported;
    for (const CopyIssue& i : report.issues)
        reported << QDir(src).relativeFilePath(i.path);
    reported.sort();
    EXPECT_EQ(reported, (QStringList{"index.html", "sub"}));
    EXPECT_TRUE(QFileInfo(dest + "/site/img/logo.gif").isFile());
    EXPECT_TRUE(QFileInfo(dest + "/site/notCVS.txt").isFile());

    const CopyReport missing = copyTree(root.filePath("nothing"), dest);
    EXPECT_EQ(missing.issues.size(), 1u);
    // The destination folder must already exist; a missing one is an issue and is not created.
    const CopyReport noDest = copyTree(src, root.filePath("nowhere"));
    EXPECT_EQ(noDest.issues.size(), 1u);
}

TEST_F(CopyTree, CopiesContentExactlyAndNeverThroughAHardLink) {
    // The 17 extra bytes make the size 3145745, so the last block read is a partial one for any
    // usual buffer size.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    // The byte pattern repeats every 251 positions, a prime, so it does not line up with
    // power-of-two buffers. A block that was dropped, repeated or shifted changes the content.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) % 251);
    ASSERT_TRUE(testfiles::write(src + "/big.bin", big));
    ASSERT_TRUE(testfiles::write(src + "/empty.txt", ""));
    ASSERT_TRUE(testfiles::write(root.filePath("victim.txt"), "untouched"));
    ASSERT_TRUE(QDir().mkpath(dest + "/site"));
    // Both names now refer to one file on disk, and no link is visible to isSymLink. Writing into
    // "index.html" in place would change the victim too, so the copy has to put a new file under
    // that name.
    ASSERT_EQ(::link(QFile::encodeName(root.filePath("victim.txt")).constData(),
                     QFile::encodeName(dest + "/site/index.html").constData()),
              0);
    const CopyReport report = copyTree(src, dest);
    EXPECT_TRUE(report.ok()) << report.message().toStdString();
    EXPECT_EQ(testfiles::read(dest + "/site/big.bin"), big);
    // Checked apart from the content, because reading an empty result does not by itself prove
    // that the file was created.
    EXPECT_TRUE(QFileInfo(dest + "/site/empty.txt").isFile());
    EXPECT_EQ(testfiles::read(dest + "/site/empty.txt"), "");
    EXPECT_EQ(testfiles::read(dest + "/site/index.html"), "content of index.html");
    EXPECT_EQ(testfiles::read(root.filePath("victim.txt")), "untouched");
}

// A file and a folder swapped for links to outside items by a second thread
// while the tree is copied, thousands of times: no copy holds an outside
// byte, and nothing outside is written.
TEST_F(CopyTree, EntriesSwappedForLinksOutDuringTheCopyAreNeverReadThrough) {
    QTemporaryDir outside;
    const QByteArray secret = "OUTSIDE secret";
    ASSERT_TRUE(testfiles::write(outside.path() + "/secret.htm", secret));
    ASSERT_TRUE(testfiles::write(outside.path() + "/dir/page.htm", secret));
    const QString race = root.filePath("race");
    ASSERT_TRUE(testfiles::write(race + "/page.htm", "inside page"));
    ASSERT_TRUE(testfiles::write(race + "/dir/page.htm", "inside folder page"));
    ASSERT_TRUE(testfiles::write(race + "/other.htm", "inside other"));
    // The links wait under dot names, and the swapper trades them with the real entries. With
    // omitDot set the copy ignores whatever sits under the dot names at the moment.
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.htm", race + "/.swap-page"));
    ASSERT_TRUE(QFile::link(outside.path() + "/dir", race + "/.swap-dir"));
    CopyOptions options;
    options.omitDot = true;
    int leaks = 0;
    int copied = 0;
    int swaps = 0;
    {
        // The swapper lives only in this block, so its work is over before the outside files are
        // checked below.
        LinkSwapper swapper({{race + "/page.htm", race + "/.swap-page"}, {race + "/dir", race + "/.swap-dir"}});
        for (int i = 0; i < 2000; ++i) {
            // Eight folder names are used in turn and each is emptied after its run, so run 8
            // starts again with a clean folder "0".
            const QString into = dest + "/" + QString::number(i % 8);
            QDir().mkpath(into);
            const CopyReport report = copyTree(race, into, options);
            copied += report.copiedFiles;
            // Hidden and system entries are included so that a leftover temporary file holding
            // outside bytes would count as a leak too.
            QDirIterator all(into, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (all.hasNext())
                leaks += testfiles::read(all.next()).contains("OUTSIDE") ? 1 : 0;
            QDir(into).removeRecursively();
        }
        swaps = swapper.swaps();
    }
    // Without a single swap the loop would have tested nothing.
    EXPECT_GT(swaps, 0);
    // "other.htm" is never swapped and accounts for one file per run, 2000 in all. A higher count
    // proves that swapped entries were also copied at times, so the zero leaks do not come from
    // skipping them always.
    EXPECT_GT(copied, 2000);
    EXPECT_EQ(leaks, 0);
    EXPECT_EQ(testfiles::read(outside.path() + "/secret.htm"), secret);
    EXPECT_EQ(testfiles::read(outside.path() + "/dir/page.htm"), secret);
    // The outside folder must hold exactly its two original entries, which shows that no file was
    // created there through the swapped folder link.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"dir", "secret.htm"}));
}
