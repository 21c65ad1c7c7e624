/*
 * Builds a small help folder on disk, surrounded by look-alikes and links, and asks
 * LocalFileGuard::allows which URLs it lets through for that folder. The fixture lays out the tree
 * afresh before each test, and the tests then only query it, so the expected answers depend on
 * where links and ".." really lead and not just on the spelling of a path. File URLs are judged by
 * the folder, while other schemes pass whatever the folder is.
 */
#include "publish/common/LocalFileGuard.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class LocalFileGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The canonical path is taken first so that a link in the temporary directory's own path
        // cannot mix with the links made below.
        base = QFileInfo(tmp.path()).canonicalFilePath();
        help = base + "/Help";
        testfiles::write(help + "/index.htm", "<p>index</p>");
        testfiles::write(help + "/my page.htm", "<p>blank</p>");
        testfiles::write(help + "/pics/logo.png", "png");
        testfiles::write(base + "/outside.txt", "secret");
        // "Help2" begins with "Help", so a plain comparison of leading text would wrongly count
        // this page as inside the folder.
        testfiles::write(base + "/Help2/page.htm", "neighbour");
        testfiles::write(base + "/Elsewhere/secret.txt", "secret");
        // Two of these links lead out of the folder, "pictures" stays inside it, and HelpLink
        // reaches it from outside.
        QFile::link(base + "/Elsewhere", help + "/away");
        QFile::link(base + "/outside.txt", help + "/outside-link.txt");
        QFile::link(help + "/pics", help + "/pictures");
        QFile::link(help, base + "/HelpLink");
    }

    // Takes the text as a plain path and encodes it, whereas raw() parses URL text, so that "%2e",
    // "..", a host or a query can be put to the guard as written.
    QUrl file(const QString& path) const { return QUrl::fromLocalFile(path); }
    QUrl raw(const QString& text) const { return QUrl(text); }

    QTemporaryDir tmp;
    QString base, help;
};

TEST_F(LocalFileGuardTest, FileUrlsPassOnlyInsideTheFolder) {
    struct Case {
        const char* what;
        QUrl url;
        bool allowed;
    };
    const QString h = "file://" + help;
    // Dots are followed to their end: "/pics/../index.htm" comes back to the folder and passes,
    // while "/pics/../../outside.txt" climbs one level above it and fails.
    const Case cases[] = {
        {"the folder itself", file(help), true},
        {"a page", file(help + "/index.htm"), true},
        {"a picture in a sub-folder", file(help + "/pics/logo.png"), true},
        {"a page not written yet", file(help + "/later/new.htm"), true},
        {"query and fragment", raw(h + "/index.htm?q=1#top"), true},
        {"a name with a blank, encoded", raw(h + "/my%20page.htm"), true},
        {"a link to a folder inside", file(help + "/pictures/logo.png"), true},
        {"a file outside", file(base + "/outside.txt"), false},
        {"a system file", raw("file:///etc/hostname"), false},
        {"the root of the file system", raw("file:///"), false},
        {"a neighbour whose name begins alike", file(base + "/Help2/page.htm"), false},
        {"up and back in", raw(h + "/pics/../index.htm"), true},
        {"up and out", raw(h + "/pics/../../outside.txt"), false},
        {"up and out through a missing folder", raw(h + "/none/../../outside.txt"), false},
        {"encoded dots", raw(h + "/%2e%2e/outside.txt"), false},
        {"encoded dots and slash", raw(h + "/pics%2F..%2F..%2Foutside.txt"), false},
        {"an encoded NUL", raw(h + "/index.htm%00.png"), false},
        {"a link to a folder outside", file(help + "/away/secret.txt"), false},
        {"a link to a file outside", file(help + "/outside-link.txt"), false},
        {"another host", raw("file://server" + help + "/index.htm"), false},
        {"localhost", raw("file://localhost" + help + "/index.htm"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalFileGuard::allows(help, c.url), c.allowed)
            << c.what << ": " << c.url.toString().toStdString();
}

TEST_F(LocalFileGuardTest, OtherSchemesAreLeftToTheEngine) {
    // These pass even though none of them has anything to do with the folder.
    for (const char* url : {"http://example.com/x.js", "https://example.com/", "data:text/plain,hi",
                            "about:blank", "qrc:/x.png", "mailto:a@b.c", "javascript:void(0)"})
        EXPECT_TRUE(LocalFileGuard::allows(help, QUrl(url))) << url;
}

TEST_F(LocalFileGuardTest, TheFolderIsComparedByItsCanonicalPath) {
    // Given through a link, with a trailing slash, or with "..": same folder.
    for (const QString& root : {base + "/HelpLink", help + "/", help + "/pics/.."}) {
        EXPECT_TRUE(LocalFileGuard::allows(root, QUrl::fromLocalFile(help + "/index.htm")))
            << root.toStdString();
        EXPECT_FALSE(LocalFileGuard::allows(root, QUrl::fromLocalFile(base + "/outside.txt")))
            << root.toStdString();
    }
    // The URL may take the link as well: HelpLink/index.htm resolves to the page inside.
    EXPECT_TRUE(LocalFileGuard::allows(help, QUrl::fromLocalFile(base + "/HelpLink/index.htm")));
}

TEST_F(LocalFileGuardTest, NoFolderAllowsNoFile) {
    // The last root is an existing file, and it is refused even though the URL names that very
    // file.
    for (const QString& root : {QString(), base + "/missing", help + "/index.htm"}) {
        EXPECT_FALSE(LocalFileGuard::allows(root, QUrl::fromLocalFile(help + "/index.htm")))
            << root.toStdString();
        // A root that is no folder stops file URLs only.
        EXPECT_TRUE(LocalFileGuard::allows(root, QUrl("https://example.com/")));
    }
}

}  // namespace
