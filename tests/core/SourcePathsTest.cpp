/*
 * A page's path becomes the source text stored for it, and that text leads back to a file under
 * the source folder. Encoding escapes just spaces and ampersands; resolving undoes that, refuses
 * text that climbs or is absolute, and then checks where links lead, giving Found, Missing,
 * Refused or NoSourceFolder. The link check, the tree walk and the reader are held to the same
 * border, and the reader is compared with the resolver source by source. Tables drive most tests,
 * and those that need real files share a fixture that builds a small folder with links leading in
 * and out.
 */
#include "core/FileHelpers.h"
#include "core/SourcePaths.h"
#include "core/SourceTree.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Status = ResolvedSource::Status;

namespace {

// A source folder with a few pages, a link inside and links pointing out.
class SourceFolder : public ::testing::Test {
protected:
    // The parent folders are not made beforehand, so this relies on testfiles::write() to create
    // them. A failed ASSERT here keeps the test body from running on half a folder.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        src = root.filePath("Source Files");
        outside = root.filePath("outside");
        ASSERT_TRUE(testfiles::write(src + "/index.html", "i"));
        ASSERT_TRUE(testfiles::write(src + "/Getting Started/My Page & Notes.html", "p"));
        ASSERT_TRUE(testfiles::write(src + "/a b/c&d.html", "c"));
        // The name on disk really contains "%20". Decoding a source turns that into a space, so
        // this file cannot be reached through a stored source.
        ASSERT_TRUE(testfiles::write(src + "/100%20.html", "x"));
        ASSERT_TRUE(testfiles::write(outside + "/secret.html", "s"));
        // QFile::link() takes the target first and the name of the new link second. These targets
        // are absolute; tests that need relative ones add their own.
        ASSERT_TRUE(QFile::link(src + "/index.html", src + "/alias.html"));
        ASSERT_TRUE(QFile::link(outside + "/secret.html", src + "/leak.html"));
        ASSERT_TRUE(QFile::link(outside, src + "/outdir"));
        ASSERT_TRUE(QFile::link(src + "/Getting Started", src + "/gs"));
    }

    // Each test gets its own fixture object and so its own folder, removed when the object goes;
    // links added by one test are not seen by another.
    QTemporaryDir root;
    QString src;
    QString outside;
};

}  // namespace

TEST(SourcePaths, EncodeAndDecodeText) {
    struct Case {
        const char* decoded;
        const char* encoded;
    };
    // Read in both directions. A "%" that starts neither "%20" nor "%26" stays as it is, and so do
    // letters outside ASCII; two spaces in a row give two escapes.
    const Case cases[] = {
        {"index.html", "index.html"},
        {"Getting Started/My Page & Notes.html", "Getting%20Started/My%20Page%20%26%20Notes.html"},
        {"100%.html", "100%.html"},
        {"caf\xc3\xa9.html", "caf\xc3\xa9.html"},
        {"a  b", "a%20%20b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QPGlobals::EncodeSourcePath(QString::fromUtf8(c.decoded)), QString::fromUtf8(c.encoded));
        EXPECT_EQ(QPGlobals::DecodeSourcePath(QString::fromUtf8(c.encoded)), QString::fromUtf8(c.decoded));
    }
    // A name holding "%20" is not escaped on the way in and becomes a space on the way out.
    EXPECT_EQ(QPGlobals::DecodeSourcePath(QPGlobals::EncodeSourcePath("x%20y%26z")), "x y&z");
    EXPECT_EQ(QPGlobals::CPDelimiter(), "/");
}

TEST_F(SourceFolder, EncodeFileUnderFolder) {
    EXPECT_EQ(QPGlobals::EncodeSourcePath(src + "/Getting Started/My Page & Notes.html", src),
              "Getting%20Started/My%20Page%20%26%20Notes.html");
    // The folder may be given with a trailing "/"; the result still starts without one.
    EXPECT_EQ(QPGlobals::EncodeSourcePath(src + "/index.html", src + "/"), "index.html");
    EXPECT_EQ(QPGlobals::EncodeSourcePath(src + "/a b", src), "a%20b");
    // The prefix is removed only when it is the leading folder, ending at "/",
    // and compared exactly.
    EXPECT_EQ(QPGlobals::EncodeSourcePath(src + " 2/index.html", src),
              QPGlobals::EncodeSourcePath(src + " 2/index.html"));
    // The expected value is the one-argument form, which means the path was kept whole and merely
    // escaped.
    EXPECT_EQ(QPGlobals::EncodeSourcePath(src.toUpper() + "/index.html", src),
              QPGlobals::EncodeSourcePath(src.toUpper() + "/index.html"));
    // As src is absolute, this yields a path such as /t/outside/t/Source Files, with the folder's
    // text in the middle. Cutting the text wherever it occurs would join two unrelated parts.
    const QString nested = outside + src;  // the folder's text occurs later in the path
    EXPECT_EQ(QPGlobals::EncodeSourcePath(nested + "/index.html", src),
              QPGlobals::EncodeSourcePath(nested + "/index.html"));
    // Through a link to the folder, the canonical paths decide.
    ASSERT_TRUE(QFile::link(src, root.filePath("srclink")));
    // The text of this path does not begin with src, so comparing text alone would take the page
    // for one outside the folder.
    EXPECT_EQ(QPGlobals::EncodeSourcePath(root.filePath("srclink") + "/a b/c&d.html", src),
              "a%20b/c%26d.html");
    // An item outside keeps its whole absolute path, which never resolves.
    const QString outsideSource = QPGlobals::EncodeSourcePath(outside + "/secret.html", src);
    // The leading "/" is what marks the source as outside, and the resolver refuses it for that.
    EXPECT_TRUE(outsideSource.startsWith("/"));
    EXPECT_EQ(resolveSourcePath(src, outsideSource).status, Status::Refused);
}

TEST_F(SourceFolder, ResolveTable) {
    struct Case {
        const char* source;
        Status status;
        // Null where the source is refused. A missing file still has a path, namely where it would
        // be.
        const char* relative;  // expected path under the folder, when set
    };
    // The border is judged before existence: outdir/nothing.html does not exist, yet it is Refused
    // and not Missing, because outdir already leads out. Likewise
    // "Getting%20Started/../index.html" is refused although it would end at a real page inside,
    // since ".." is not accepted in a source.
    const Case cases[] = {
        {"index.html", Status::Found, "index.html"},
        {"Getting%20Started/My%20Page%20%26%20Notes.html", Status::Found,
         "Getting Started/My Page & Notes.html"},
        {"a%20b/c%26d.html", Status::Found, "a b/c&d.html"},
        {"Getting%20Started", Status::Found, "Getting Started"},   // a folder passes
        {"alias.html", Status::Found, "alias.html"},               // a link inside
        {"gs/My%20Page%20%26%20Notes.html", Status::Found, "gs/My Page & Notes.html"},
        {"100%20.html", Status::Missing, "100 .html"},              // decoded to a space
        {"missing.html", Status::Missing, "missing.html"},
        {"Nope/index.html", Status::Missing, "Nope/index.html"},
        {"", Status::Refused, nullptr},
        {".", Status::Refused, nullptr},
        {"..", Status::Refused, nullptr},
        {"../outside/secret.html", Status::Refused, nullptr},
        {"Getting%20Started/../index.html", Status::Refused, nullptr},
        {"./index.html", Status::Refused, nullptr},
        {"a//b.html", Status::Refused, nullptr},
        {"Getting%20Started/", Status::Refused, nullptr},
        {"/etc/passwd", Status::Refused, nullptr},
        {"leak.html", Status::Refused, nullptr},                    // link pointing outside
        {"outdir/secret.html", Status::Refused, nullptr},           // through a folder link
        {"outdir/nothing.html", Status::Refused, nullptr},
    };
    for (const Case& c : cases) {
        const ResolvedSource r = resolveSourcePath(src, QString::fromUtf8(c.source));
        // Compared as numbers so that a failure prints readable values for the scoped enum.
        EXPECT_EQ(int(r.status), int(c.status)) << c.source;
        if (c.relative)
            EXPECT_EQ(r.path, src + "/" + QString::fromUtf8(c.relative)) << c.source;
        else
            EXPECT_TRUE(r.path.isEmpty()) << c.source;
        // Decoding with a folder is stricter than resolving: it gives a path for Found alone. For
        // missing.html the resolver fills r.path, but this returns an empty string.
        EXPECT_EQ(QPGlobals::DecodeSourcePath(QString::fromUtf8(c.source), src),
                  c.status == Status::Found ? r.path : QString())
            << c.source;
    }
}

// A stored source names the file the resolver joins it to, and no other:
// nothing but "%20" and "%26" is an escape.
TEST(SourcePaths, SourceNamesTheFileItResolvesTo) {
    struct Case {
        const char* source;
        const char* relative;
        bool names;
    };
    // Two things make the answer false. The decoded text may differ, as with "My%20Page.html",
    // which names "My Page.html" and not a file with "%20" in its name. Or the resolver refuses
    // the source, as with "./index.html" and the empty text, which name nothing even though both
    // columns are equal.
    const Case cases[] = {
        {"index.html", "index.html", true},
        {"Getting%20Started/My%20Page%20%26%20Notes.html", "Getting Started/My Page & Notes.html", true},
        {"My Page.html", "My Page.html", true},  // stored unescaped
        {"My%20Page.html", "My%20Page.html", false},
        {"a%2541.htm", "a%2541.htm", true},
        {"a%2541.htm", "a%41.htm", false},
        {"C%23/page.html", "C#/page.html", false},
        {"C#/page%20#1.html", "C#/page #1.html", true},
        {"caf\xc3\xa9.html", "caf\xc3\xa9.html", true},
        {"caf%C3%A9.html", "caf\xc3\xa9.html", false},
        {"./index.html", "./index.html", false},
        {"a/../index.html", "a/../index.html", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceNames(QString::fromUtf8(c.source), QString::fromUtf8(c.relative)), c.names) << c.source;
}

// The URL path of the file a source names: a browser that decodes it
// reaches the resolver's file.
TEST(SourcePaths, SourceUrlPathLeadsToTheFileTheSourceNames) {
    struct Case {
        const char* source;
        const char* url;
    };
    // The source is decoded by its own two escapes and the result is then percent-encoded in full.
    // For "a%2541.htm" there is nothing to decode, so its "%" becomes "%25" and gives
    // "a%252541.htm"; one decoding in the browser returns the stored name. A "#" must become
    // "%23", or the browser would cut the path there and take the rest as a fragment.
    const Case cases[] = {
        {"index.html", "index.html"},
        {"Getting%20Started/My%20Page%20%26%20Notes.html", "Getting%20Started/My%20Page%20%26%20Notes.html"},
        {"My Page.html", "My%20Page.html"},
        {"100%.html", "100%25.html"},
        {"a%2541.htm", "a%252541.htm"},
        {"C#/Page%20#1.html", "C%23/Page%20%231.html"},
        {"caf\xc3\xa9.html", "caf%C3%A9.html"},
    };
    for (const Case& c : cases) {
        const QString url = QPGlobals::SourceUrlPath(QString::fromUtf8(c.source));
        EXPECT_EQ(url, QString::fromUtf8(c.url)) << c.source;
        // Checks the round trip on top of the spelling: one plain URL decoding must give the same
        // text as decoding the source.
        EXPECT_EQ(QUrl::fromPercentEncoding(url.toUtf8()), QPGlobals::DecodeSourcePath(QString::fromUtf8(c.source)))
            << c.source;
    }
}

// The start of a stored source that decodes to a path, as the whole source
// would decode: the rest of the source is what follows it.
TEST(SourcePaths, SourcePrefixLengthMeasuresTheStoredText) {
    struct Case {
        const char* source;
        const char* decoded;
        // Counted in characters of the stored text, not the decoded one; -1 where no start of the
        // source decodes to the wanted text.
        int length;
    };
    // "My Page.htm" has 11 characters, and its space is stored as three, so the length is 13;
    // stored unescaped it stays 11. Decoding goes once from left to right: in "%2620.htm" the
    // "%26" gives "&" and the "20" after it is plain text, so "&20" takes 3 + 2 = 5. In "%%2020"
    // the first "%" stands for itself, "%20" is the space and "20" follows, which makes 1 + 3 + 2
    // = 6.
    const Case cases[] = {
        {"My%20Page.htm#x", "My Page.htm", 13},
        {"My Page.htm#x", "My Page.htm", 11},
        {"Q%26A/a%20b.htm", "Q&A/", 6},
        {"%2620.htm", "&20", 5},
        {"%%2020", "% 20", 6},
        {"a%2541.htm", "a%2541.htm", 10},
        {"a%2541.htm", "a%41.htm", -1},
        {"My%2520Page.htm", "My%20Page", -1},
        {"My.htm", "My.html", -1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const QString source = QString::fromUtf8(c.source);
        EXPECT_EQ(QPGlobals::SourcePrefixLength(source, QString::fromUtf8(c.decoded)), c.length) << c.source;
        if (c.length >= 0) {
            // The measured piece must decode by itself to the wanted text, which shows that the
            // cut does not fall inside an escape.
            EXPECT_EQ(QPGlobals::DecodeSourcePath(source.left(c.length)), QString::fromUtf8(c.decoded)) << c.source;
        }
    }
}

TEST_F(SourceFolder, MissingSourceFolder) {
    EXPECT_EQ(resolveSourcePath(root.filePath("gone"), "index.html").status,
              Status::NoSourceFolder);
    // An empty folder name is not taken for the current directory.
    EXPECT_EQ(resolveSourcePath("", "index.html").status, Status::NoSourceFolder);
    // The path exists but is a file, so it cannot serve as a source folder.
    EXPECT_EQ(resolveSourcePath(src + "/index.html", "x").status, Status::NoSourceFolder);
}

TEST_F(SourceFolder, IsSourceLinkValidWarnsOnce) {
    {
        // Every block has its own prompts object, so the number of alerts starts from zero and a
        // second alert for the same link would be noticed.
        ScriptedPrompts prompts;
        EXPECT_TRUE(QPGlobals::IsSourceLinkValid("Home", "index.html", src));
        // A source that names a folder passes as well, since the resolver finds folders too.
        EXPECT_TRUE(QPGlobals::IsSourceLinkValid("Folder", "Getting%20Started", src));
        EXPECT_TRUE(prompts.asked().empty());
    }
    {
        ScriptedPrompts prompts;
        // The answer has to be queued before the call, because the alert is shown and answered
        // inside it.
        prompts.answer(1);
        EXPECT_FALSE(QPGlobals::IsSourceLinkValid("Home", "index.html", root.filePath("gone")));
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "There was a problem accessing either your TOC or one of its linked HTML "
                  "source files.");
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  "ERROR: Your HTML source files could not be located.");
        EXPECT_EQ(prompts.alerts()[0].icon, Prompts::Alert::Icon::Caution);
    }
    // One source is missing (its ending is .htm, not .html), one climbs out by its text and one
    // leaves through a link. The user gets the same message for all three.
    for (const char* bad : {"a%20b/c%26d.htm", "../outside/secret.html", "leak.html"}) {
        ScriptedPrompts prompts;
        prompts.answer(1);
        EXPECT_FALSE(QPGlobals::IsSourceLinkValid("Topic One", bad, src)) << bad;
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "A TOC Topic's Source Path does not point to a valid HTML file. Please fix "
                  "that link before publishing.");
        // The user sees the decoded path, for example "a b/c&d.htm", and not the stored escapes.
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  "Page Topic: Topic One\nSource Path: " + QPGlobals::DecodeSourcePath(bad));
    }
}

TEST_F(SourceFolder, SameOrInside) {
    EXPECT_TRUE(isSameOrInside(src, src));
    // The path need not exist: "a b" does, the rest does not, and it still counts as inside. This
    // lets a folder be judged before it is created.
    EXPECT_TRUE(isSameOrInside(src + "/a b/new/deeper", src));
    EXPECT_TRUE(isSameOrInside(src + "/gs", src));
    // Not existing does not help here: outdir does exist, and its target decides.
    EXPECT_FALSE(isSameOrInside(src + "/outdir/x", src));  // a link leading out
    // The text begins with src but goes on with " 2" where a "/" would have to follow, so it is a
    // neighbour.
    EXPECT_FALSE(isSameOrInside(src + " 2", src));
    EXPECT_FALSE(isSameOrInside(root.path(), src));
    EXPECT_TRUE(isSameOrInside(src + "/../Source Files/index.html", src));
}

// The walks follow a link only to a file that exists inside the folder:
// links out, links to folders, dangling links and loops of links are left
// out.
TEST_F(SourceFolder, LinksAreFollowedOnlyToTargetsInside) {
    // A relative target counts from the folder of the link, so this one points to itself, and ping
    // and pong point to each other. Following them without end must not happen.
    ASSERT_TRUE(QFile::link("loop.html", src + "/loop.html"));
    ASSERT_TRUE(QFile::link("pong.html", src + "/ping.html"));
    ASSERT_TRUE(QFile::link("ping.html", src + "/pong.html"));
    ASSERT_TRUE(QFile::link("nowhere.html", src + "/dangling.html"));
    const SourceTree tree(src);
    // The descriptor has to stay open for as long as entries are opened beneath it, so it is held
    // for the rest of the test. The empty name stands for the top of the tree.
    const OwnedFd top = tree.openFolder(QByteArray());
    ASSERT_TRUE(top.valid());
    using Kind = TreeEntry::Kind;
    // The link gs is left out although its target lies inside, because it is a folder: a walk that
    // followed it would meet the same pages twice. The resolver, in contrast, does go through gs
    // when a source names it.
    const struct {
        const char* name;
        Kind kind;
        bool viaLink;
    } cases[] = {
        {"alias.html", Kind::File, true},        {"gs", Kind::LinkLeftOut, false},
        {"leak.html", Kind::LinkLeftOut, false}, {"outdir", Kind::LinkLeftOut, false},
        {"loop.html", Kind::LinkLeftOut, false}, {"ping.html", Kind::LinkLeftOut, false},
        {"dangling.html", Kind::LinkLeftOut, false}, {"index.html", Kind::File, false},
    };
    for (const auto& c : cases) {
        const TreeEntry entry = tree.open(top.get(), QByteArray(), c.name);
        EXPECT_EQ(int(entry.kind), int(c.kind)) << c.name;
        // The flag is set for a link that was followed to its file; a link left out does not carry
        // it.
        EXPECT_EQ(entry.viaLink, c.viaLink) << c.name;
    }
}

TEST_F(SourceFolder, ReaderReadsExactlyWhatTheResolverFinds) {
    ASSERT_TRUE(QFile::link("index.html", src + "/rel.html"));                       // relative, inside
    ASSERT_TRUE(QFile::link("../Source Files/index.html", src + "/back.html"));      // leaves and comes back
    ASSERT_TRUE(QFile::link("../outside/secret.html", src + "/relleak.html"));       // relative, outside
    // From the source folder, gs leads into Getting Started, the first ".." back to the source
    // folder and the second to root, so the target is the secret page although the link starts out
    // inside.
    ASSERT_TRUE(QFile::link("gs/../../outside/secret.html", src + "/deepleak.html"));
    // Opening a FIFO for reading normally waits until somebody writes to it. As nobody does here,
    // a reader that did not guard against this would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + "/pipe.html").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(src, root.filePath("srclink")));
    const struct {
        const char* source;
        const char* bytes;  // nullptr: refused
    } cases[] = {
        {"index.html", "i"},
        {"Getting%20Started/My%20Page%20%26%20Notes.html", "p"},
        {"a%20b/c%26d.html", "c"},
        {"alias.html", "i"},  // an absolute link inside
        {"rel.html", "i"},
        {"back.html", "i"},
        {"gs/My%20Page%20%26%20Notes.html", "p"},
        {"Getting%20Started", nullptr},  // a folder
        {"pipe.html", nullptr},          // a FIFO: refused at once
        {"leak.html", nullptr},
        {"relleak.html", nullptr},
        {"deepleak.html", nullptr},
        {"outdir/secret.html", nullptr},
        {"../outside/secret.html", nullptr},
        {"gs/../index.html", nullptr},
        {"/etc/hostname", nullptr},
        {"missing.html", nullptr},
        {"100%20.html", nullptr},
        {"", nullptr},
    };
    // The folder as given, through a link, and with a ".." that the
    // resolver takes by its text (the system would go to `root`).
    for (const QString& folder : {src, root.filePath("srclink"), src + "/outdir/.."}) {
        // One reader serves the whole table, so a refused source must not spoil the reads that
        // come after it.
        const SourceFolderReader reader(folder);
        // Far longer than any page in the table. A read that appended, or overwrote just the
        // beginning, would leave some of the "x" behind, and the one-byte pages would not compare
        // equal.
        QByteArray bytes = QByteArray(100000, 'x');  // a used buffer
        for (const auto& c : cases) {
            const QString source = QString::fromUtf8(c.source);
            const bool read = reader.read(source, &bytes);
            EXPECT_EQ(read, c.bytes != nullptr) << c.source << " in " << folder.toStdString();
            if (read) {
                EXPECT_EQ(bytes, QByteArray(c.bytes)) << c.source;
            }
            const ResolvedSource resolved = resolveSourcePath(folder, source);
            QByteArray expected;
            // The second way to the same answer: resolve first, then read the path. Resolving
            // alone is not enough for it, since "Getting%20Started" is found but is a folder, and
            // a folder cannot be read as a regular file.
            EXPECT_EQ(read, resolved.found() && QPGlobals::readRegularFile(resolved.path, &expected)) << c.source;
        }
    }
    QByteArray bytes;
    // A reader can be made for a folder that is gone, unnamed or really a file; the failure shows
    // as false from read().
    EXPECT_FALSE(SourceFolderReader(root.filePath("gone")).read("index.html", &bytes));
    EXPECT_FALSE(SourceFolderReader("").read("index.html", &bytes));
    EXPECT_FALSE(SourceFolderReader(src + "/index.html").read("x", &bytes));
}
