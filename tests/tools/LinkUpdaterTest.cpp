#include "tools/LinkUpdater.h"
#include "tools/ToolTestSupport.h"

#include "core/FileHelpers.h"
#include "core/PageBackup.h"
#include "core/PageSplice.h"
#include "core/TempFiles.h"
#include "core/TextEncoding.h"
#include "support/HandMadePages.h"
#include "support/KilledWrite.h"
#include "support/OutsideEdit.h"
#include "support/SourceNames.h"
#include "support/TornPages.h"

#include "support/EventLoops.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <QWebEnginePage>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testfiles::read;
using testfiles::write;

namespace {

// The value of a script run in a browser engine on a page file; an invalid
// value when the page does not load.
QVariant evaluatedInABrowser(const QString& file, const char* script) {
    QWebEnginePage page;
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(QUrl::fromLocalFile(file));
    pumpUntil([&] { return loaded; }, 60000);
    if (!loaded)
        return {};
    QVariant result;
    bool answered = false;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
    });
    pumpUntil([&] { return answered; }, 30000);
    return result;
}

const char* kToc = R"(<helpbook name="Book">
  <page name="Intro" source="intro.htm"/>
  <chapter name="More">
    <page name="Intro top" source="intro.htm#top"/>
    <page name="Intro query" source="intro.htm?x"/>
    <page name="Mine" source="myintro.htm"/>
    <page name="Guide intro" source="guide/intro.htm"/>
    <page name="Longer" source="intro.html"/>
    <page name="Capital" source="Intro.htm"/>
    <page name="Moved" source="guide/g.htm"/>
  </chapter>
</helpbook>)";

const QByteArray kIndex =
    "<a href=\"intro.htm\">a</a> <a href=\"intro.htm#top\">b</a> <a href=\"intro.htm?x\">c</a>\n"
    "<a href=\"myintro.htm\">d</a> <a href=\"guide/intro.htm\">e</a> <a href=\"intro.html\">f</a>\n"
    "<a href=\"Intro.htm\">g</a> <a href=\"guide/g.htm\">h</a> (see my intro.htm) (intro.htm)\n";
const QByteArray kGuidePage =
    "<a href=\"../intro.htm\">up</a> <a href=\"intro.htm\">here</a> <a href=\"g.htm#p\">g</a>\n";
const QByteArray kMovedOut =
    "<a href=\"page.htm\">p</a> <a href=\"../index.htm\">i</a> <a href=\"https://x.org/a.htm\">w</a>\n";

class LinkUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        src = dir.path() + "/Source";
        write(src + "/index.htm", kIndex);
        write(src + "/intro.htm", "<p>intro</p>");
        write(src + "/guide/page.htm", kGuidePage);
        write(src + "/guide/intro.htm", "<p>other intro</p>");
        write(src + "/guide/g.htm", kMovedOut);
        QDir().mkpath(src + "/ref");
        toc = tocOf(kToc);
    }

    // Runs both passes for a change of `from` to `to` (relative to the
    // source folder; "#" deletes), doing the change on disk first.
    void change(int kind, const QString& from, const QString& to) {
        const QString oldAbs = src + "/" + from;
        const QString newAbs = to == "#" ? QString("#") : src + "/" + to;
        if (kind == LinkUpdater::LinkChangeDelete)
            QFile::remove(oldAbs);
        else
            QDir().rename(oldAbs, newAbs);
        up.origsource = oldAbs;
        up.newsource = newAbs;
        up.thischange = kind;
        up.sourcewell = src;
        up.seldoc = kind == LinkUpdater::LinkChangeDelete ? src : newAbs;
        up.maintocnode = toc;
        up.clearLog = [this] { log.clear(); };
        up.logLine = [this](const QString& line) { log << line; };
        checkLog = QStringList();
        up.check();
        checkLog = log;
        if (betweenPasses)
            betweenPasses();
        up.update();
    }

    QTemporaryDir dir;
    QString src;
    XmlRef toc;
    LinkUpdater up;
    QStringList log, checkLog;
    std::function<void()> betweenPasses;
};

// Waits until the files written so far count as settled: the check pass's
// reading of them then stands for the update pass while they are unchanged.
void settle() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(ToolFiles::SettledAfterNs) +
                                std::chrono::milliseconds(20));
}

// What the tools read and decode and what the splice looks at, while it lives.
struct PageWork {
    PageWork() {
        ToolFiles::BytesRead = [this](const QString& path, qint64 n) {
            ++reads[path];
            readBytes += n;
        };
        ToolFiles::BytesDecoded = [this](qint64 n) { decoded += n; };
        PageSplice::Scanned = [this](qint64 n) { spliced += n; };
    }
    ~PageWork() {
        ToolFiles::BytesRead = nullptr;
        ToolFiles::BytesDecoded = nullptr;
        PageSplice::Scanned = nullptr;
    }
    QHash<QString, int> reads;
    qint64 readBytes = 0, decoded = 0, spliced = 0;
};

TEST_F(LinkUpdaterTest, RenameRewritesWholePathsOnlyKeepingTheirSuffix) {
    Broadcasts heard;
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");

    EXPECT_EQ(attrOf(toc, "Intro", "source"), "start.htm");
    EXPECT_EQ(attrOf(toc, "Intro top", "source"), "start.htm#top");
    EXPECT_EQ(attrOf(toc, "Intro query", "source"), "start.htm?x");
    for (const char* untouched : {"Mine", "Guide intro", "Longer", "Capital"})
        EXPECT_EQ(attrOf(toc, untouched, "source"),
                  QString::fromUtf8(tocOf(kToc).node().select_node(
                      (std::string(".//page[@name='") + untouched + "']").c_str())
                                        .node().attribute("source").value()))
            << untouched;

    QByteArray index = kIndex;
    index.replace("\"intro.htm\"", "\"start.htm\"").replace("\"intro.htm#", "\"start.htm#")
        .replace("\"intro.htm?", "\"start.htm?").replace("(intro.htm)", "(start.htm)");
    EXPECT_EQ(read(src + "/index.htm"), index);
    EXPECT_EQ(read(src + "/guide/page.htm"),
              QByteArray(kGuidePage).replace("../intro.htm", "../start.htm"));
    EXPECT_EQ(read(src + "/guide/g.htm"), kMovedOut);

    const QStringList expected{"TABLE OF CONTENTS:", "...Intro", "...Intro top", "...Intro query",
                               "", "SOURCE FILES:", "...page.htm",
                               "    line 1: \"../intro.htm\" -> \"../start.htm\"",
                               "...index.htm",
                               "    line 1: \"intro.htm\" -> \"start.htm\"",
                               "    line 1: \"intro.htm#top\" -> \"start.htm#top\"",
                               "    line 1: \"intro.htm?x\" -> \"start.htm?x\"",
                               "    line 3: \"intro.htm\" -> \"start.htm\""};
    EXPECT_EQ(checkLog, expected);
    EXPECT_EQ(log, expected);
    ASSERT_EQ(heard.sent.size(), 3u);
    for (const auto& [code, values] : heard.sent) {
        EXPECT_EQ(code, LKDataCaster::MsgLinksUpdated);
        EXPECT_EQ(values, QStringList({"intro.htm", "start.htm"}));
    }
    EXPECT_TRUE(up.checkdone);
    EXPECT_TRUE(up.updatedone);
    EXPECT_FALSE(up.errorLogged);
}

TEST_F(LinkUpdaterTest, TheUpdatePassRunsOnceAndOnlyAfterTheCheck) {
    up.origsource = src + "/intro.htm";
    up.newsource = src + "/start.htm";
    up.thischange = LinkUpdater::LinkChangeRename;
    up.sourcewell = src;
    up.maintocnode = toc;
    up.update();
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "intro.htm");
    EXPECT_TRUE(up.check());
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "intro.htm");  // the check changes nothing
    EXPECT_EQ(read(src + "/index.htm"), kIndex);
    up.update();
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "start.htm");
    attrOf(toc, "Intro", "source");
    toc.node().select_node(".//page[@name='Intro']").node().attribute("source").set_value("intro.htm");
    up.update();
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "intro.htm");
}

TEST_F(LinkUpdaterTest, MoveIntoASubFolderRebasesReferencesAndTheMovedPage) {
    write(src + "/intro.htm",
          "<a href=\"index.htm\">i</a> <A HREF=\"guide/page.htm#x\">p</A> <a href=\"#top\">t</a> "
          "<a href='index.htm'>q</a> <img src=\"pic.gif\">");
    change(LinkUpdater::LinkChangeMove, "intro.htm", "ref/intro.htm");

    EXPECT_EQ(attrOf(toc, "Intro", "source"), "ref/intro.htm");
    EXPECT_EQ(attrOf(toc, "Intro top", "source"), "ref/intro.htm#top");
    EXPECT_EQ(read(src + "/guide/page.htm"),
              QByteArray(kGuidePage).replace("../intro.htm", "../ref/intro.htm"));
    EXPECT_EQ(read(src + "/ref/intro.htm"),
              "<a href=\"../index.htm\">i</a> <A HREF=\"../guide/page.htm#x\">p</A> "
              "<a href=\"#top\">t</a> <a href='../index.htm'>q</a> <img src=\"../pic.gif\">");
    EXPECT_EQ(log.mid(log.indexOf("...intro.htm")),
              QStringList({"...intro.htm", "    line 1: \"index.htm\" -> \"../index.htm\"",
                           "    line 1: \"guide/page.htm#x\" -> \"../guide/page.htm#x\"",
                           "    line 1: \"index.htm\" -> \"../index.htm\"",
                           "    line 1: \"pic.gif\" -> \"../pic.gif\""}));
}

TEST_F(LinkUpdaterTest, MoveOutOfASubFolder) {
    change(LinkUpdater::LinkChangeMove, "guide/g.htm", "g.htm");
    EXPECT_EQ(attrOf(toc, "Moved", "source"), "g.htm");
    EXPECT_EQ(read(src + "/index.htm"), QByteArray(kIndex).replace("guide/g.htm", "g.htm"));
    EXPECT_EQ(read(src + "/guide/page.htm"), QByteArray(kGuidePage).replace("g.htm#p", "../g.htm#p"));
    EXPECT_EQ(read(src + "/g.htm"),
              "<a href=\"guide/page.htm\">p</a> <a href=\"index.htm\">i</a> "
              "<a href=\"https://x.org/a.htm\">w</a>\n");
    EXPECT_EQ(log, QStringList({"TABLE OF CONTENTS:", "...Moved", "", "SOURCE FILES:",
                                "...page.htm", "    line 1: \"g.htm#p\" -> \"../g.htm#p\"",
                                "...index.htm", "    line 3: \"guide/g.htm\" -> \"g.htm\"",
                                "...g.htm", "    line 1: \"page.htm\" -> \"guide/page.htm\"",
                                "    line 1: \"../index.htm\" -> \"index.htm\""}));
}

TEST_F(LinkUpdaterTest, DeletionTurnsEveryReferenceWithItsSuffixIntoAHash) {
    Broadcasts heard;
    change(LinkUpdater::LinkChangeDelete, "intro.htm", "#");
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "#");
    EXPECT_EQ(attrOf(toc, "Intro top", "source"), "#");
    EXPECT_EQ(attrOf(toc, "Intro query", "source"), "#");
    EXPECT_EQ(attrOf(toc, "Mine", "source"), "myintro.htm");
    QByteArray index = kIndex;
    index.replace("\"intro.htm#top\"", "\"#\"").replace("\"intro.htm?x\"", "\"#\"")
        .replace("\"intro.htm\"", "\"#\"").replace("(intro.htm)", "(#)");
    EXPECT_EQ(read(src + "/index.htm"), index);
    EXPECT_EQ(read(src + "/guide/page.htm"), QByteArray(kGuidePage).replace("../intro.htm", "#"));
    ASSERT_EQ(heard.sent.size(), 3u);
    EXPECT_EQ(heard.sent[0].second, QStringList({"intro.htm", "#"}));
}

TEST(LinkUpdaterRules, EnteringASubFolderRebasesByComponents) {
    const struct {
        const char* key;
        const char* path;
        const char* inside;
    } rows[] = {
        {"guide", "guide/intro.htm", "intro.htm"},
        {"guide", "Guide/intro.htm", "../Guide/intro.htm"},
        {"ref", "guide/intro.htm", "../guide/intro.htm"},
        {"My%20Docs", "My%20Docs/a.htm", "a.htm"},
        {"faq", "faq.htm", "../faq.htm"},
        {"a", "data/a/x.htm", "../data/a/x.htm"},
        {"api", "api/x.htm", "x.htm"},
        {"img", "../ref/x.htm", "../../ref/x.htm"},
        {"img", "#", "#"},
        {"sub1", "sub1/", ""},
        {"deep", "", "../"},
        {"sub1", "../sub1/", "../../sub1/"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LinkUpdater::enterFolder(row.path, row.key), row.inside) << row.key << " " << row.path;
}

TEST(LinkUpdaterRules, MovedPageLinksAreRebasedAndAbsoluteOnesKept) {
    const struct {
        const char* link;
        const char* rebased;
    } rows[] = {
        {"pic.htm", "../../guide/pic.htm"},
        {"img/a.gif", "../../guide/img/a.gif"},
        {"../index.htm", "../../index.htm"},
        {"../../x.htm", "../../x.htm"},
        {"pic.htm#part2", "../../guide/pic.htm#part2"},
        {"#top", "#top"},
        {"http://x.org/", "http://x.org/"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"JAVASCRIPT:go()", "JAVASCRIPT:go()"},
        {"https://x.org/p.htm", "https://x.org/p.htm"},
        {"//host/p.htm", "//host/p.htm"},
        {"/path/p.htm", "/path/p.htm"},
        {"tel:+123", "tel:+123"},
        {"data:text/plain,hi", "data:text/plain,hi"},
        {"file:///tmp/a.htm", "file:///tmp/a.htm"},
        // Links to the moved page itself stay relative to it.
        {"intro.htm#top", "intro.htm#top"},
        {"intro.htm", "intro.htm"},
        {"../guide/intro.htm?x", "intro.htm?x"},
        {"?q=1", "?q=1"},
    };
    for (const auto& row : rows) {
        QString text = QString("<a href=\"%1\">x</a>").arg(row.link);
        EXPECT_EQ(LinkUpdater::rebaseLinks(text, "guide/intro.htm", "ref/api/intro.htm"), 1);
        EXPECT_EQ(text, QString("<a href=\"%1\">x</a>").arg(row.rebased)) << row.link;
    }
    EXPECT_EQ(LinkUpdater::rebaseLink("pic.htm", "guide/intro.htm", "intro.htm"), "guide/pic.htm");
    EXPECT_EQ(LinkUpdater::rebaseLink("../index.htm", "guide/intro.htm", "intro.htm"), "index.htm");
    // An empty link stays; an unclosed one ends the scan.
    QString text = "<a href=\"\">e</a> <a href=\"pic.htm";
    EXPECT_EQ(LinkUpdater::rebaseLinks(text, "guide/intro.htm", "intro.htm"), 1);
    EXPECT_EQ(text, "<a href=\"\">e</a> <a href=\"pic.htm");
}

// Every link-bearing attribute of a page moved one level deeper, in the
// author's form where it must change.
TEST(LinkUpdaterRules, AMovedPageRebasesEveryLinkBearingAttribute) {
    const struct {
        const char* text;
        const char* rebased;
    } rows[] = {
        {"<img src=\"my%20pic.png\">", "<img src=\"../my%20pic.png\">"},
        {"<img src='my pic.png'>", "<img src='../my pic.png'>"},
        {"<img src=pic.png>", "<img src=../pic.png>"},
        {"<a href=\"./pic.htm\">", "<a href=\"../pic.htm\">"},
        {"<a href=\"./intro.htm#x\">", "<a href=\"./intro.htm#x\">"},
        {"<a href=\".\">", "<a href=\"../\">"},
        {"<object data=\"x.swf\"><form action=\"go.htm?a=1\"><video poster=\"p.png\">",
         "<object data=\"../x.swf\"><form action=\"../go.htm?a=1\"><video poster=\"../p.png\">"},
        {"<img srcset=\"a.png, b.png 2x\">", "<img srcset=\"../a.png, ../b.png 2x\">"},
        {"<div style=\"background:url(&quot;a.png&quot;)\">", "<div style=\"background:url(&quot;../a.png&quot;)\">"},
        {"<p title=\"pic.htm\">pic.htm</p>", "<p title=\"pic.htm\">pic.htm</p>"},
        {"<img src=\"../../x.png\">", "<img src=\"../../x.png\">"},
        {"<img src=\"../img/a.png\">", "<img src=\"../../img/a.png\">"},
    };
    for (const auto& row : rows) {
        QString text = row.text;
        LinkUpdater::rebaseLinks(text, "guide/intro.htm", "guide/deep/intro.htm");
        EXPECT_EQ(text, row.rebased) << row.text;
    }
    // Up to the top: a "./" that still fits stays.
    QString text = "<a href=\"./pic.htm\">";
    LinkUpdater::rebaseLinks(text, "guide/intro.htm", "intro.htm");
    EXPECT_EQ(text, "<a href=\"./guide/pic.htm\">");
}

TEST(LinkUpdaterRules, PageTextMatchesWholePathsOnly) {
    const struct {
        const char* text;
        const char* rewritten;
    } rows[] = {
        {"href=\"intro.htm\"", "href=\"start.htm\""},
        {"href=\"intro.htm#a\"", "href=\"start.htm#a\""},
        {"href=\"intro.htm?q=1\"", "href=\"start.htm?q=1\""},
        {"myintro.htm", "myintro.htm"},
        {"guide/intro.htm", "guide/intro.htm"},
        {"intro.html", "intro.html"},
        {"Intro.htm", "Intro.htm"},
        {"my-intro.htm _intro.htm %intro.htm ~intro.htm", "my-intro.htm _intro.htm %intro.htm ~intro.htm"},
        {"intro.htm.bak intro.htm_", "intro.htm.bak intro.htm_"},
        // a name standing alone, not the end of a name with a blank, ";" or "&"
        {"(intro.htm) intro.htm", "(start.htm) intro.htm"},
        {"Q&amp;intro.htm Q;intro.htm Q&intro.htm", "Q&amp;intro.htm Q;intro.htm Q&intro.htm"},
        {"href=\"./intro.htm\" href=\"././intro.htm#a\"", "href=\"./start.htm\" href=\"././start.htm#a\""},
        {"See intro.htm. Or intro.htm.\n'intro.htm.' <b>intro.htm.</b> intro.htm.",
         "See intro.htm. Or intro.htm.\n'start.htm.' <b>start.htm.</b> intro.htm."},
        {"../intro.htm x/./intro.htm .intro.htm .../intro.htm", "../intro.htm x/./intro.htm .intro.htm .../intro.htm"},
        {"intro.htm.. intro.htm.x intro.htm./", "intro.htm.. intro.htm.x intro.htm./"},
    };
    for (const auto& row : rows) {
        QString text = row.text;
        LinkUpdater::rewriteText(text, "intro.htm", "start.htm", false);
        EXPECT_EQ(text, row.rewritten) << row.text;
    }

    // Paths seen from a sub-folder, and folders (a path ending in "/").
    const struct {
        const char* oldPath;
        const char* newPath;
        const char* text;
        const char* rewritten;
    } paths[] = {
        {"../intro.htm", "../start.htm", "href=\"./../intro.htm\" ../../intro.htm",
         "href=\"./../start.htm\" ../../intro.htm"},
        {"sub1/", "chapter1/", "href=\"sub1/page.htm#a\" src=\"./sub1/img/a.gif\" sub1/",
         "href=\"chapter1/page.htm#a\" src=\"./chapter1/img/a.gif\" sub1/"},
        {"sub1/", "chapter1/", "mysub1/a.htm sub1.htm ../sub1/a.htm sub1 x/sub1/a.htm",
         "mysub1/a.htm sub1.htm ../sub1/a.htm sub1 x/sub1/a.htm"},
        {"../sub1/", "", "href=\"../sub1/a.htm\" (../sub1/b/c.htm)", "href=\"a.htm\" (b/c.htm)"},
        {"sub1/", "ref/sub1/", "<a href=\"sub1/p.htm\">", "<a href=\"ref/sub1/p.htm\">"},
    };
    for (const auto& row : paths) {
        QString text = row.text;
        LinkUpdater::rewriteText(text, row.oldPath, row.newPath, false);
        EXPECT_EQ(text, row.rewritten) << row.oldPath << " " << row.text;
    }
    // A tag's name is not a reference.
    QString deleted = "a=\"intro.htm#top\" (intro.htm?x=1) <intro.htm#b> \"./intro.htm#c\" intro.htm#d.";
    EXPECT_EQ(LinkUpdater::rewriteText(deleted, "intro.htm", "#", true), 3);
    EXPECT_EQ(deleted, "a=\"#\" (#) <intro.htm#b> \"#\" intro.htm#d.");
    deleted = "<a href=\"./sub1/a.htm#x\">see sub1/b.htm, (sub1/c.htm).</a>";
    EXPECT_EQ(LinkUpdater::rewriteText(deleted, "sub1/", "#", true), 2);
    EXPECT_EQ(deleted, "<a href=\"#\">see sub1/b.htm, (#).</a>");
}

// Look-alikes of a renamed or moved item in tags: each reference is the
// whole value as a browser reads it, written back in the author's form.
TEST(LinkUpdaterRules, AttributeValuesAreReferencesAsABrowserReadsThem) {
    const struct {
        const char* oldPath;
        const char* newPath;
        const char* text;
        const char* rewritten;
        std::vector<const char*> log;  // the edits, "line: before -> after"
    } rows[] = {
        // a backslash read as a slash, tabs and line breaks dropped, as
        // written or as references; in a style sheet a backslash escapes
        {"sub/a.htm", "sub/b.htm",
         "<a href=\"sub\\a.htm\">1</a><a href=\"a.\thtm\">2</a><a href=\"a.&#9;htm\">3</a>"
         "<a href=\"sub\\\na.htm\">4</a><a href=\"%5Ca.htm\">5</a>",
         "<a href=\"sub/b.htm\">1</a><a href=\"a.\thtm\">2</a><a href=\"a.&#9;htm\">3</a>"
         "<a href=\"sub/b.htm\">4</a><a href=\"%5Ca.htm\">5</a>",
         {"1: sub\\a.htm -> sub/b.htm", "1: sub\\\na.htm -> sub/b.htm"}},
        {"a.htm", "b.htm", "<a href=\"a.\thtm\">1</a><a href=\"a.&#9;htm\">2</a><a href=\"a\r\n.htm\">3</a>",
         "<a href=\"b.htm\">1</a><a href=\"b.htm\">2</a><a href=\"b.htm\">3</a>",
         {"1: a.\thtm -> b.htm", "1: a.&#9;htm -> b.htm", "1: a\r\n.htm -> b.htm"}},
        {"../a.htm", "../b.htm", "<a href=\"..\\a.htm\">1</a><a href=\"..\\a.\thtm\">2</a>",
         "<a href=\"../b.htm\">1</a><a href=\"../b.htm\">2</a>",
         {"1: ..\\a.htm -> ../b.htm", "1: ..\\a.\thtm -> ../b.htm"}},
        // a blank in front of the name
        {"a.htm", "b.htm", "<a href=\"my a.htm\">x</a>\n<a href=\"a.htm\">y</a>",
         "<a href=\"my a.htm\">x</a>\n<a href=\"b.htm\">y</a>", {"2: a.htm -> b.htm"}},
        // "&amp;" is the "&" of the name, not the end of a path
        {"A.html", "Answers.html", "<a href=\"Q&amp;A.html\">q</a> <a href=\"A.html\">a</a>",
         "<a href=\"Q&amp;A.html\">q</a> <a href=\"Answers.html\">a</a>", {"1: A.html -> Answers.html"}},
        {"Q%26A.html", "Q%26A%202.html", "<a href=\"Q&amp;A.html\">q</a> <a href=\"Q%26A.html\">r</a>",
         "<a href=\"Q&amp;A%202.html\">q</a> <a href=\"Q%26A%202.html\">r</a>",
         {"1: Q&amp;A.html -> Q&amp;A%202.html", "1: Q%26A.html -> Q%26A%202.html"}},
        // a folder name at the end of another
        {"img/", "pictures/", "<img src=\"my img/a.png\"><img src=\"img/a.png\">",
         "<img src=\"my img/a.png\"><img src=\"pictures/a.png\">", {"1: img/a.png -> pictures/a.png"}},
        // "%20", a raw blank, a character reference
        {"my%20docs/my%20page.html", "my%20docs/your%20page.html",
         "<a href=\"my%20docs/my%20page.html\"></a><a href='my docs/my page.html'></a>"
         "<a href=\"my&#32;docs/my&#32;page.html\"></a><a href=\"docs/my%20page.html\"></a>",
         "<a href=\"my%20docs/your%20page.html\"></a><a href='my docs/your page.html'></a>"
         "<a href=\"my&#32;docs/your&#32;page.html\"></a><a href=\"docs/my%20page.html\"></a>",
         {"1: my%20docs/my%20page.html -> my%20docs/your%20page.html",
          "1: my docs/my page.html -> my docs/your page.html",
          "1: my&#32;docs/my&#32;page.html -> my&#32;docs/your&#32;page.html"}},
        // UTF-8 escapes, letters as they are, letters as references
        {"caf\xC3\xA9.htm", "th\xC3\xA9.htm",
         "<a href=\"caf%C3%A9.htm\"></a><a href=\"caf\xC3\xA9.htm\"></a><a href=\"caf&eacute;.htm\"></a>"
         "<a href=\"cafe.htm\"></a>",
         "<a href=\"th%C3%A9.htm\"></a><a href=\"th\xC3\xA9.htm\"></a><a href=\"th&#233;.htm\"></a>"
         "<a href=\"cafe.htm\"></a>",
         {"1: caf%C3%A9.htm -> th%C3%A9.htm", "1: caf\xC3\xA9.htm -> th\xC3\xA9.htm",
          "1: caf&eacute;.htm -> th&#233;.htm"}},
        {"caf\xC3\xA9/", "bistro/", "<img src=\"caf%C3%A9/a%20b.png\">",
         "<img src=\"bistro/a%20b.png\">", {"1: caf%C3%A9/a%20b.png -> bistro/a%20b.png"}},
        // fragment and query kept; a "#" or "?" naming the page is not the page
        {"a.htm", "b.htm",
         "<a href=\"a.htm#top\"></a><a href=\"a.htm?x=a.htm\"></a><a href=\"#a.htm\"></a>"
         "<a href=\"?a.htm\"></a>",
         "<a href=\"b.htm#top\"></a><a href=\"b.htm?x=a.htm\"></a><a href=\"#a.htm\"></a>"
         "<a href=\"?a.htm\"></a>",
         {"1: a.htm#top -> b.htm#top", "1: a.htm?x=a.htm -> b.htm?x=a.htm"}},
        // "./" steps kept, also inside; single quotes and no quotes
        {"a.htm", "b.htm", "<a href=\"./a.htm\"></a><a href='././a.htm#t'></a><a href=a.htm>",
         "<a href=\"./b.htm\"></a><a href='././b.htm#t'></a><a href=b.htm>",
         {"1: ./a.htm -> ./b.htm", "1: ././a.htm#t -> ././b.htm#t", "1: a.htm -> b.htm"}},
        {"../guide/", "../manual/", "<a href=\"./../guide/./x.htm\"></a><a href=\"../guide.htm\"></a>",
         "<a href=\"./../manual/x.htm\"></a><a href=\"../guide.htm\"></a>",
         {"1: ./../guide/./x.htm -> ./../manual/x.htm"}},
        // style url(), srcset items, a refresh; a value that only holds the name
        {"a.png", "b.png",
         "<p style=\"background: url('a.png') , url(a.png)\" title=\"a.png is old\">\n"
         "<img srcset=\"a.png 1x, a.png.bak 2x,a.png 3x\">",
         "<p style=\"background: url('b.png') , url(b.png)\" title=\"a.png is old\">\n"
         "<img srcset=\"b.png 1x, a.png.bak 2x,b.png 3x\">",
         {"1: a.png -> b.png", "1: a.png -> b.png", "2: a.png -> b.png", "2: a.png -> b.png"}},
        {"a.png", "b.png", "<p style=\"background:url(&quot;a.png&quot;)\">",
         "<p style=\"background:url(&quot;b.png&quot;)\">", {"1: a.png -> b.png"}},
        {"a.htm", "b.htm", "<meta http-equiv=\"refresh\" content=\"0; URL=a.htm\">",
         "<meta http-equiv=\"refresh\" content=\"0; URL=b.htm\">", {"1: a.htm -> b.htm"}},
        // outside tags the whole path as written
        {"a.htm", "b.htm", "<p>See a.htm.</p> <!--a.htm-->\n<p>(a.htm)</p>",
         "<p>See a.htm.</p> <!--b.htm-->\n<p>(b.htm)</p>", {"1: a.htm -> b.htm", "2: a.htm -> b.htm"}},
        // a deleted target: the whole value
        {"img/", "#", "<img src=\"./img/a.png?v=2\"><img src=\"imgs/a.png\">",
         "<img src=\"#\"><img src=\"imgs/a.png\">", {"1: ./img/a.png?v=2 -> #"}},
    };
    for (const auto& row : rows) {
        QString text = QString::fromUtf8(row.text);
        std::vector<LinkUpdater::LinkEdit> edits;
        const QString newPath = QString::fromUtf8(row.newPath);
        const int count = LinkUpdater::rewriteText(text, QString::fromUtf8(row.oldPath), newPath,
                                                   newPath == "#", &edits);
        EXPECT_EQ(text, QString::fromUtf8(row.rewritten)) << row.text;
        QStringList log;
        for (const auto& edit : edits)
            log << QString("%1: %2 -> %3").arg(edit.line).arg(edit.before, edit.after);
        QStringList expected;
        for (const char* line : row.log)
            expected << QString::fromUtf8(line);
        EXPECT_EQ(log, expected) << row.text;
        EXPECT_EQ(count, int(row.log.size())) << row.text;
        EXPECT_EQ(LinkUpdater::containsReference(QString::fromUtf8(row.text),
                                                 QString::fromUtf8(row.oldPath)),
                  count > 0) << row.text;
    }
}

// The log names each reference that changed, with its line.
TEST_F(LinkUpdaterTest, TheLogListsEachChangedReference) {
    write(src + "/a.htm", "a");
    write(src + "/my a.htm", "<a href=\"a.htm\">self</a>");
    write(src + "/look.htm", "<p>\n<a href=\"my a.htm\">m</a>\n<a href=\"a.htm#x\">a</a> "
                             "<a href='./a.htm'>b</a>\n");
    change(LinkUpdater::LinkChangeRename, "a.htm", "b.htm");
    EXPECT_EQ(read(src + "/look.htm"), "<p>\n<a href=\"my a.htm\">m</a>\n<a href=\"b.htm#x\">a</a> "
                                       "<a href='./b.htm'>b</a>\n");
    EXPECT_EQ(read(src + "/my a.htm"), "<a href=\"b.htm\">self</a>");
    const QStringList expected{"TABLE OF CONTENTS:", "", "SOURCE FILES:",
                               "...look.htm",
                               "    line 3: \"a.htm#x\" -> \"b.htm#x\"",
                               "    line 3: \"./a.htm\" -> \"./b.htm\"",
                               "...my a.htm",
                               "    line 1: \"a.htm\" -> \"b.htm\""};
    EXPECT_EQ(checkLog, expected);
    EXPECT_EQ(log, expected);
}

TEST(LinkUpdaterRules, TableOfContentsSourcesUnderAFolder) {
    const struct {
        const char* source;
        const char* oldPath;
        const char* newPath;
        const char* rewritten;  // nullptr: not a reference
    } rows[] = {
        {"sub1/a.htm", "sub1/", "chapter1/", "chapter1/a.htm"},
        {"sub1/deep/a.htm#x", "sub1/", "chapter1/", "chapter1/deep/a.htm#x"},
        {"sub1/a.htm", "sub1/", "#", "#"},
        {"sub1.htm", "sub1/", "chapter1/", nullptr},
        {"mysub1/a.htm", "sub1/", "chapter1/", nullptr},
        {"other/sub1/a.htm", "sub1/", "chapter1/", nullptr},
        {"sub1", "sub1/", "chapter1/", nullptr},
        {"intro.htm#top", "intro.htm", "start.htm", "start.htm#top"},
        {"intro.html", "intro.htm", "start.htm", nullptr},
        // A source names the file it decodes to, stored escaped or not.
        {"My Page.htm", "My%20Page.htm", "New%20Page.htm", "New%20Page.htm"},
        {"My Page.htm#x", "My%20Page.htm", "New.htm", "New.htm#x"},
        {"Q&A/My%20Page.htm", "Q%26A/", "FAQ/", "FAQ/My%20Page.htm"},
        {"My Page.html", "My%20Page.htm", "New.htm", nullptr},
        {"a%2541.htm", "a%2541.htm", "b.htm", "b.htm"},
        {"a%41.htm", "a%2541.htm", "b.htm", nullptr},
        {"My%2520Page.htm", "My%20Page.htm", "b.htm", nullptr},
    };
    for (const auto& row : rows) {
        const QString out = LinkUpdater::rewriteSource(row.source, row.oldPath, row.newPath);
        if (row.rewritten)
            EXPECT_EQ(out, row.rewritten) << row.source;
        else
            EXPECT_TRUE(out.isNull()) << row.source;
    }
}

TEST_F(LinkUpdaterTest, ARenamedFolderRewritesEveryPathUnderIt) {
    write(src + "/guide/deep/d.htm", "<a href=\"../../guide/g.htm\">g</a> <a href=\"../g.htm\">h</a>\n");
    write(src + "/ref/r.htm", "<a href=\"../guide/intro.htm\">i</a> <a href=\"./../guide/\">f</a>\n");
    change(LinkUpdater::LinkChangeRename, "guide", "chapter");

    EXPECT_EQ(attrOf(toc, "Guide intro", "source"), "chapter/intro.htm");
    EXPECT_EQ(attrOf(toc, "Moved", "source"), "chapter/g.htm");
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "intro.htm");
    EXPECT_EQ(read(src + "/index.htm"),
              QByteArray(kIndex).replace("guide/intro.htm", "chapter/intro.htm").replace("guide/g.htm", "chapter/g.htm"));
    EXPECT_EQ(read(src + "/ref/r.htm"),
              "<a href=\"../chapter/intro.htm\">i</a> <a href=\"./../chapter/\">f</a>\n");
    // Inside the folder: a path that leaves and enters it again is shortened.
    EXPECT_EQ(read(src + "/chapter/deep/d.htm"), "<a href=\"../g.htm\">g</a> <a href=\"../g.htm\">h</a>\n");
    EXPECT_EQ(read(src + "/chapter/page.htm"), kGuidePage);
    EXPECT_EQ(checkLog,
              QStringList({"TABLE OF CONTENTS:", "...Guide intro", "...Moved", "", "SOURCE FILES:",
                           "...d.htm", "    line 1: \"../../guide/g.htm\" -> \"../g.htm\"",
                           "...index.htm", "    line 2: \"guide/intro.htm\" -> \"chapter/intro.htm\"",
                           "    line 3: \"guide/g.htm\" -> \"chapter/g.htm\"",
                           "...r.htm", "    line 1: \"../guide/intro.htm\" -> \"../chapter/intro.htm\"",
                           "    line 1: \"./../guide/\" -> \"./../chapter/\""}));
    EXPECT_EQ(log, checkLog);
    EXPECT_FALSE(up.errorLogged);
}

TEST_F(LinkUpdaterTest, AMovedFolderKeepsItsInnerLinksAndRebasesTheOthers) {
    QDir().mkpath(src + "/ref");
    change(LinkUpdater::LinkChangeMove, "guide", "ref/guide");

    EXPECT_EQ(attrOf(toc, "Guide intro", "source"), "ref/guide/intro.htm");
    EXPECT_EQ(read(src + "/index.htm"),
              QByteArray(kIndex).replace("guide/intro.htm", "ref/guide/intro.htm").replace("guide/g.htm", "ref/guide/g.htm"));
    EXPECT_EQ(read(src + "/ref/guide/page.htm"),
              QByteArray(kGuidePage).replace("../intro.htm", "../../intro.htm"));
    EXPECT_EQ(read(src + "/ref/guide/g.htm"),
              QByteArray(kMovedOut).replace("../index.htm", "../../index.htm"));
    EXPECT_FALSE(up.errorLogged);
}

TEST_F(LinkUpdaterTest, AMovedPageKeepsItsLinksToItself) {
    write(src + "/guide/intro.htm",
          "<a name=\"top\"></a><a href=\"intro.htm#top\">t</a> <a href=\"page.htm\">p</a> "
          "<a href=\"../guide/intro.htm\">s</a> (../guide/intro.htm)");
    change(LinkUpdater::LinkChangeMove, "guide/intro.htm", "ref/intro.htm");
    // Both the source-file search and the re-basing change the page.
    EXPECT_EQ(read(src + "/ref/intro.htm"),
              "<a name=\"top\"></a><a href=\"intro.htm#top\">t</a> <a href=\"../guide/page.htm\">p</a> "
              "<a href=\"intro.htm\">s</a> (intro.htm)");
    EXPECT_EQ(attrOf(toc, "Guide intro", "source"), "ref/intro.htm");
}

// A page moved one level deeper keeps every picture and link, as a browser
// engine finds them.
TEST_F(LinkUpdaterTest, APageMovedDeeperKeepsItsPicturesAndLinksInABrowser) {
    for (const char* name : {"img/logo.png", "img/big.png"}) {
        QDir().mkpath(src + "/img");
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(src + "/" + name));
    }
    write(src + "/guide/intro.htm",
          "<html><body>\n"
          "<img id=\"logo\" src=\"../img/logo.png\">\n"
          "<img id=\"set\" srcset=\"../img/logo.png 1x, ../img/big.png 2x\" src='../img/big.png'>\n"
          "<div id=\"bg\" style=\"width:4px;height:4px;background-image:url('../img/logo.png')\"></div>\n"
          "<a id=\"self\" href=\"./intro.htm#top\">t</a> <a href=\"page.htm\">p</a> "
          "<a href=\"../index.htm\">i</a>\n</body></html>\n");
    QDir().mkpath(src + "/guide/deep");
    change(LinkUpdater::LinkChangeMove, "guide/intro.htm", "guide/deep/intro.htm");

    const QString moved = src + "/guide/deep/intro.htm";
    EXPECT_EQ(read(moved),
              "<html><body>\n"
              "<img id=\"logo\" src=\"../../img/logo.png\">\n"
              "<img id=\"set\" srcset=\"../../img/logo.png 1x, ../../img/big.png 2x\" src='../../img/big.png'>\n"
              "<div id=\"bg\" style=\"width:4px;height:4px;background-image:url('../../img/logo.png')\"></div>\n"
              "<a id=\"self\" href=\"./intro.htm#top\">t</a> <a href=\"../page.htm\">p</a> "
              "<a href=\"../../index.htm\">i</a>\n</body></html>\n");
    EXPECT_EQ(attrOf(toc, "Guide intro", "source"), "guide/deep/intro.htm");

    const QVariant result = evaluatedInABrowser(
        moved,
        "(function() {"
        " const out = [];"
        " for (const img of document.images) {"
        "   out.push(img.currentSrc); out.push(img.complete && img.naturalWidth > 0 ? 'shown' : 'broken'); }"
        " const bg = getComputedStyle(document.getElementById('bg')).backgroundImage;"
        " out.push(bg.replace(/^url\\(\"?|\"?\\)$/g, ''));"
        " for (const a of document.links) out.push(a.href.replace(/#.*$/, ''));"
        " return out; })()");
    ASSERT_TRUE(result.isValid()) << "the moved page did not load";
    const QStringList found = result.toStringList();
    ASSERT_EQ(found.size(), 8) << found.join(' ').toStdString();
    EXPECT_EQ(found[1], "shown");
    EXPECT_EQ(found[3], "shown");
    for (int i : {0, 2, 4, 5, 6, 7}) {
        const QString file = QUrl(found[i]).toLocalFile();
        EXPECT_TRUE(QFileInfo(file).isFile()) << found[i].toStdString();
    }
    EXPECT_EQ(QUrl(found[5]).toLocalFile(), moved);
}

// Every rewritten page reaches the disk before any page is renamed.
TEST_F(LinkUpdaterTest, EachPageIsSyncedBeforeAnyRename) {
    std::mutex lock;
    std::vector<QPGlobals::AtomicWriteStep> steps;
    QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep step) {
        std::lock_guard hold(lock);
        steps.push_back(step);
        return 0;
    };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    QPGlobals::AtomicWriteFault = nullptr;
    const auto firstRename = std::find(steps.begin(), steps.end(), QPGlobals::AtomicWriteStep::Rename);
    EXPECT_EQ(std::count(steps.begin(), firstRename, QPGlobals::AtomicWriteStep::Sync), 2);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), QPGlobals::AtomicWriteStep::Rename), 2);
    EXPECT_NE(read(src + "/index.htm"), kIndex);
    EXPECT_NE(read(src + "/guide/page.htm"), kGuidePage);
}

// A page that cannot be staged or put in place is its folder's error, named
// with the system's reason; nothing of it remains.
class LinkUpdaterFaultTest : public LinkUpdaterTest,
                             public ::testing::WithParamInterface<QPGlobals::AtomicWriteStep> {};

TEST_P(LinkUpdaterFaultTest, APageThatCannotBeWrittenIsItsFoldersErrorWithTheReason) {
    const QPGlobals::AtomicWriteStep failing = GetParam();
    QPGlobals::AtomicWriteFault = [failing](QPGlobals::AtomicWriteStep step) {
        return step == failing ? EIO : 0;
    };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    QPGlobals::AtomicWriteFault = nullptr;
    EXPECT_EQ(read(src + "/index.htm"), kIndex);
    EXPECT_EQ(read(src + "/guide/page.htm"), kGuidePage);
    const QString why = QString::fromLocal8Bit(std::strerror(EIO));
    EXPECT_TRUE(log.contains(">> Error: Source: index.htm: " + why)) << log.join("\n").toStdString();
    EXPECT_TRUE(log.contains(">> Error: guide: page.htm: " + why));
    EXPECT_TRUE(up.errorLogged);
    for (const QString& folder : {src, src + "/guide"})
        EXPECT_EQ(QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\.")),
                  QStringList()) << folder.toStdString();
}

// Write fails while the page is staged, Rename as the pass ends.
INSTANTIATE_TEST_SUITE_P(Steps, LinkUpdaterFaultTest,
                         ::testing::Values(QPGlobals::AtomicWriteStep::Write,
                                           QPGlobals::AtomicWriteStep::Rename),
                         [](const auto& info) {
                             return info.param == QPGlobals::AtomicWriteStep::Write ? "Write" : "Rename";
                         });

// An update pass clears every folder it walks of what a killed pass left,
// even where it rewrites nothing; a running writer's files stay.
TEST_F(LinkUpdaterTest, AnUpdatePassClearsTheLeftoversOfAKilledPass) {
    const QByteArray tag = QByteArray::number(::getppid()) + '-';
    const QByteArray line = read(QStringLiteral("/proc/%1/stat").arg(::getppid()));
    const QString running = ".~qp" + tag + line.mid(line.lastIndexOf(')') + 2).split(' ').value(19) + "-abcdef~a.htm";
    const QString gone = ".~qp" + QByteArray::number(::getppid()) + "-1-abcdef~b.htm";
    write(src + "/untouched/" + gone, "x");
    write(src + "/untouched/" + running, "x");
    write(src + "/untouched/plain.htm", "no links");
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_EQ(QDir(src + "/untouched").entryList(QDir::Files | QDir::Hidden),
              QStringList({running, "plain.htm"}));
}

// A page torn by a writer killed inside its write in place is put back
// by the next pass before it is read, and the pass names its return.
TEST_F(LinkUpdaterTest, APageTornByAKilledWriteIsPutBackByTheNextPassAndNamed) {
    const QString index = src + "/index.htm";
    const QString twin = dir.path() + "/twin.htm";  // a second link: the page is written in place
    ASSERT_EQ(::link(QFile::encodeName(index).constData(), QFile::encodeName(twin).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(index, "torn"));
    ASSERT_TRUE(read(index).startsWith("torn"));
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_TRUE(checkLog.contains(">> " + index + " was put back as it was before a save that did not finish."))
        << checkLog.join("\n").toStdString();
    QByteArray expected = kIndex;
    expected.replace("\"intro.htm\"", "\"start.htm\"").replace("\"intro.htm#", "\"start.htm#")
        .replace("\"intro.htm?", "\"start.htm?").replace("(intro.htm)", "(start.htm)");
    EXPECT_EQ(read(index), expected);
    EXPECT_EQ(read(twin), expected);
    EXPECT_EQ(QDir(src).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")), QStringList());
}

// The same whatever the page's path holds (blanks, "&", "%", "#", non-ASCII
// letters, an escape's text).
TEST_F(LinkUpdaterTest, TornPagesAtAnyNameArePutBackByTheNextPassAndNamed) {
    sourcenames::TornPages torn;
    ASSERT_TRUE(torn.plant(src, dir.path() + "/twins"));
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    for (const auto& [page, old] : torn.old) {
        EXPECT_EQ(read(page).toStdString(), old.toStdString()) << page.toStdString();
        EXPECT_TRUE(checkLog.contains(">> " + page + " was put back as it was before a save that did not finish."))
            << page.toStdString() << '\n' << checkLog.join("\n").toStdString();
        EXPECT_EQ(QDir(QFileInfo(page).absolutePath()).entryList(QDir::Files | QDir::Hidden).join(", "),
                  QFileInfo(page).fileName());
    }
}

// A page renamed at a path that holds any of those: its row in the table of
// contents takes the new name, in the stored form, and no other row changes.
TEST(LinkUpdaterNames, ContentsRowsAtAnyNameFollowTheirPage) {
    for (const sourcenames::Row& row : sourcenames::rows()) {
        SCOPED_TRACE(row.label);
        QTemporaryDir dir;
        const QString src = dir.path() + "/Source";
        for (const sourcenames::Row& other : sourcenames::rows())
            ASSERT_TRUE(write(src + '/' + other.path, "<p>page</p>"));
        const QString moved = QFileInfo(row.path).path() + "/Moved " + QFileInfo(row.path).fileName();
        ASSERT_TRUE(QDir().rename(src + '/' + row.path, src + '/' + moved));
        LinkUpdater up;
        up.origsource = src + '/' + row.path;
        up.newsource = src + '/' + moved;
        up.thischange = LinkUpdater::LinkChangeRename;
        up.sourcewell = src;
        up.seldoc = up.newsource;
        const XmlRef toc = tocOf(sourcenames::helpbook().toUtf8().constData());
        up.maintocnode = toc;
        up.check();
        up.update();
        for (const sourcenames::Row& other : sourcenames::rows())
            EXPECT_EQ(attrOf(toc, other.label, "source"),
                      QPGlobals::EncodeSourcePath(other.path == row.path ? moved : other.path))
                << other.label;
    }
}

// A real kill at each step of a write in place, then each thing another
// program can do to the page, then a link update over its folder: the torn
// page is put back in every row the writer could have left it, the user's
// bytes are kept and named in every other row.
TEST(LinkUpdaterKills, AKillAtEachStepThenEachOutsideChangeThenALinkUpdateKeepsExactlyTheUsersBytes) {
    using namespace tornpages;
    for (const Kill& kill : kills()) {
        for (const Then then : thens()) {
            const std::string where = std::string(kill.what) + " / " + nameOf(then);
            tornpages::Scene s;
            // Made first, so that it never takes the number of a page deleted since.
            ASSERT_TRUE(write(s.folder + "/intro.htm", "<p>intro</p>"));
            std::string why;
            ASSERT_TRUE(s.setUp(kill, then, &why)) << where << ": " << why;
            ASSERT_TRUE(QDir().rename(s.folder + "/intro.htm", s.folder + "/start.htm"));
            PageBackup::takeRestored();
            LinkUpdater up;
            QStringList log;
            up.origsource = s.folder + "/intro.htm";
            up.newsource = s.folder + "/start.htm";
            up.thischange = LinkUpdater::LinkChangeRename;
            up.sourcewell = s.folder;
            up.seldoc = up.newsource;
            up.maintocnode = tocOf(R"(<helpbook name="Book"><page name="Intro" source="intro.htm"/></helpbook>)");
            up.logLine = [&](const QString& line) { log << line; };
            up.check();
            up.update();
            const std::optional<QByteArray> page = s.pageAfter(then);
            EXPECT_EQ(QFileInfo::exists(s.page), page.has_value()) << where;
            EXPECT_TRUE(read(s.page) == page.value_or(QByteArray())) << where;
            EXPECT_TRUE(read(s.twin) == s.twinAfter(then).value_or(QByteArray())) << where;
            EXPECT_EQ(s.backupsBeside(), s.backupKept(then) ? 1 : 0) << where;
            const QStringList named = log.filter(QRegularExpression("a save (that did not finish|of .* was writing)"));
            if (s.heard(then) == Heard::Nothing) {
                EXPECT_EQ(named, QStringList()) << where;
                continue;
            }
            ASSERT_FALSE(named.isEmpty()) << where << ": " << log.join('|').toStdString();
            for (const QString& line : named)
                EXPECT_TRUE(line.contains(s.noticeStart(then))) << where << ": " << line.toStdString();
        }
    }
}

// A link update while another process is stopped inside its write in place
// of a page the update rewrites: the update leaves the page and names it,
// and once the other process goes on the page is its whole version.
TEST_F(LinkUpdaterTest, APageAnotherProcessIsWritingIsLeftAndNamed) {
    const QString index = src + "/index.htm";
    const QString twin = dir.path() + "/twin.htm";  // a second link: the page is written in place
    ASSERT_EQ(::link(QFile::encodeName(index).constData(), QFile::encodeName(twin).constData()), 0);
    QByteArray other = kIndex;
    for (int i = 0; other.size() < (100 << 10); ++i)
        other += "<p>the other process's line " + QByteArray::number(i) + "</p>\n";
    for (const QPGlobals::AtomicWriteStep step : {QPGlobals::AtomicWriteStep::Write, QPGlobals::AtomicWriteStep::Cut}) {
        SCOPED_TRACE(int(step));
        SetUp();
        ASSERT_TRUE(write(index, kIndex));
        const pid_t writer = testfiles::stopInsideWriteInPlace(index, other, step);
        ASSERT_GT(writer, 0);
        change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
        EXPECT_EQ(log.filter(PageBackup::busyReason()),
                  QStringList{">> Error: Source: index.htm: " + PageBackup::busyReason()})
            << log.join("\n").toStdString();
        ASSERT_TRUE(testfiles::resumeStopped(writer));
        EXPECT_EQ(read(index), other);
        EXPECT_EQ(read(twin), other);
        ASSERT_TRUE(QDir().rename(src + "/start.htm", src + "/intro.htm"));
    }
}

// A backup kept for a page changed since a killed write is named once by
// each pass, however many times the pass looks at the page and its folder
// (the listing, the sweep, the write).
TEST_F(LinkUpdaterTest, ABackupKeptForAPageChangedSinceIsNamedOncePerPass) {
    const QString index = src + "/index.htm";
    const QString twin = dir.path() + "/twin.htm";  // a second link: the page is written in place
    ASSERT_EQ(::link(QFile::encodeName(index).constData(), QFile::encodeName(twin).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(index, "torn"));
    write(twin, "<a href=\"intro.htm\">written since</a>\n");
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    const QString named = ">> " + index + " was changed after a save that did not finish; its text from before that "
                          "save is kept in " + src + "/.~qpk";
    for (const QStringList* pass : {&checkLog, &log}) {
        EXPECT_EQ(pass->filter(named).size(), 1) << pass->join("\n").toStdString();
        EXPECT_EQ(pass->filter("save that did not finish").size(), 1) << pass->join("\n").toStdString();
    }
    EXPECT_EQ(read(index), "<a href=\"start.htm\">written since</a>\n");
}

// While the pass's pages are put in place the program gets its turns and
// the progress bar counts them.
TEST_F(LinkUpdaterTest, PuttingThePagesInPlaceGivesTheProgramTurnsAndShowsProgress) {
    std::atomic<bool> committing{false};
    std::atomic<int> turns{0};
    std::vector<std::pair<int, int>> shown;
    QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep step) {
        // The commit waits until the program has had a turn (5 s at most).
        if (step == QPGlobals::AtomicWriteStep::Sync && !committing.exchange(true)) {
            for (int i = 0; i < 500 && turns == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    };
    up.yield = [&] {
        if (committing)
            ++turns;
        return true;
    };
    up.progress = [&](int value, int maximum) {
        if (committing)
            shown.emplace_back(value, maximum);
    };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    QPGlobals::AtomicWriteFault = nullptr;
    EXPECT_GT(turns, 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().second, 2);
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), std::make_pair(2, 2)) != shown.end());
    EXPECT_NE(read(src + "/index.htm"), kIndex);
}

TEST_F(LinkUpdaterTest, AMissingSourceFolderIsLogged) {
    write(dir.path() + "/plain", "x");
    src = dir.path() + "/plain/Source";
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_TRUE(log.contains(">> Error: Source"));
    EXPECT_TRUE(up.errorLogged);
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "start.htm");
}

TEST_F(LinkUpdaterTest, PagesAreRewrittenInTheirCharacterSet) {
    const QString sjisText = QString::fromUtf8(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
        "<p>日本語ソフト</p><a href=\"intro.htm\">x</a>");
    const QByteArray sjis = QPGlobals::EncodeIcuText("Shift_JIS", sjisText).bytes;
    ASSERT_FALSE(sjis.isEmpty());
    write(src + "/sjis.htm", sjis);
    const QString wideText = QString::fromUtf8("<p>ü</p><a href=\"intro.htm\">x</a>");
    write(src + "/wide.htm", QPGlobals::EncodeIcuText("UTF-16LE", wideText, true).bytes);
    const QByteArray latin = "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                             "charset=ISO-8859-1\"><p>caf\xE9</p><a href=\"intro.htm\">x</a>";
    write(src + "/latin.htm", latin);

    change(LinkUpdater::LinkChangeRename, "intro.htm", QString::fromUtf8("старт.htm"));

    QString newSjis = sjisText;
    newSjis.replace("intro.htm", QString::fromUtf8("старт.htm"));
    EXPECT_EQ(read(src + "/sjis.htm"), QPGlobals::EncodeIcuText("Shift_JIS", newSjis).bytes);
    QString newWide = wideText;
    newWide.replace("intro.htm", QString::fromUtf8("старт.htm"));
    EXPECT_EQ(read(src + "/wide.htm"), QPGlobals::EncodeIcuText("UTF-16LE", newWide, true).bytes);
    // A name the page's set cannot hold is written with UTF-8 escapes.
    EXPECT_EQ(read(src + "/latin.htm"),
              QByteArray(latin).replace("intro.htm", "%D1%81%D1%82%D0%B0%D1%80%D1%82.htm"));
    EXPECT_TRUE(log.contains("...latin.htm"));
    EXPECT_FALSE(up.errorLogged);
}

// A page in ISO-8859-16 takes a new name in its own bytes where its set
// holds the name (a Western reading would write escapes), every other byte
// kept.
TEST_F(LinkUpdaterTest, AnIso885916PageTakesANameInItsOwnBytes) {
    const QByteArray page = "<meta charset=\"iso-8859-16\"><p>\xBA\xA4\x80</p><a href=\"intro.htm\">x</a>";
    write(src + "/ro.htm", page);
    change(LinkUpdater::LinkChangeRename, "intro.htm", QString::fromUtf8("\xC8\x9B" "a.htm"));
    EXPECT_EQ(read(src + "/ro.htm"), QByteArray(page).replace("intro.htm", "\xFE" "a.htm"));
    EXPECT_TRUE(log.contains("...ro.htm"));
    EXPECT_FALSE(up.errorLogged);
}

// A page with NUL bytes in no 16- or 32-bit form is left as it is and
// named with why; the pass goes on. A flawed UTF-32 page with its mark is
// updated, its flaw kept.
TEST_F(LinkUpdaterTest, PagesWithNulBytesAreLeftAsTheyAreAndThePassGoesOn) {
    const QByteArray nul("<a href=\"intro.htm\">x</a>\0", 26);
    write(src + "/0.htm", nul);
    const auto utf32 = [](const char* text, bool mark) {
        return QPGlobals::EncodeIcuText("UTF-32LE", text, mark).bytes;
    };
    const QByteArray flaw("\x00\xD8\x00\x00", 4);
    write(src + "/wide.htm", utf32("<p>", true) + flaw + utf32("<a href=\"intro.htm\">x</a>", false));
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_EQ(read(src + "/0.htm"), nul);
    EXPECT_TRUE(log.contains(">> Error: 0.htm: holds NUL bytes and was left as it is")) << log.join('\n').toStdString();
    EXPECT_EQ(read(src + "/index.htm"), QByteArray(kIndex)
                                            .replace("\"intro.htm\"", "\"start.htm\"")
                                            .replace("\"intro.htm#", "\"start.htm#")
                                            .replace("\"intro.htm?", "\"start.htm?")
                                            .replace("(intro.htm)", "(start.htm)"));
    EXPECT_EQ(read(src + "/wide.htm"),
              utf32("<p>", true) + flaw + utf32("<a href=\"start.htm\">x</a>", false));
}

TEST_F(LinkUpdaterTest, OpenPagesWithUnsavedChangesAreLeftAlone) {
    QStringList reloaded;
    QByteArray reloadedBytes;
    up.pages.state = [this](const QString& path) {
        if (path == src + "/index.htm")
            return OpenPages::State::Unsaved;
        if (path == src + "/guide/page.htm")
            return OpenPages::State::Saved;
        return OpenPages::State::NotOpen;
    };
    up.pages.reload = [&](const QString& path, const QByteArray& bytes) {
        reloaded << path;
        reloadedBytes = bytes;
    };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_EQ(read(src + "/index.htm"), kIndex);
    EXPECT_TRUE(log.contains(">> Error: index.htm is open with unsaved changes"));
    EXPECT_EQ(reloaded, QStringList({src + "/guide/page.htm"}));
    EXPECT_EQ(reloadedBytes, read(src + "/guide/page.htm"));
    EXPECT_NE(reloadedBytes, kGuidePage);
}

// A link to a page inside the source folder is followed as the code window
// follows it; a link out of the folder (relative or absolute), to a folder
// or to nothing is never read or rewritten and is named in the log; hidden
// items stay untouched.
TEST_F(LinkUpdaterTest, OnlyLinksToPagesInsideTheFolderAreFollowedAndOtherLinksAreNamed) {
    QTemporaryDir outside;
    const QByteArray page = "<a href=\"intro.htm\">x</a>";
    write(outside.path() + "/far.htm", page);
    write(outside.path() + "/rel.htm", page);
    write(outside.path() + "/sub/near.htm", "<a href=\"../intro.htm\">x</a>");
    write(src + "/ref/in.htm", "<a href=\"../intro.htm\">x</a>");
    QFile::link(outside.path() + "/far.htm", src + "/far.htm");
    const QString relTarget = QDir(src).relativeFilePath(outside.path() + "/rel.htm");
    ASSERT_EQ(::symlink(relTarget.toUtf8().constData(), (src + "/rel.htm").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("ref/in.htm", (src + "/in.htm").toUtf8().constData()), 0);
    QFile::link(outside.path() + "/sub", src + "/sub");
    QFile::link(outside.path() + "/gone.htm", src + "/gone.htm");
    write(src + "/.hidden.htm", page);
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_EQ(read(outside.path() + "/far.htm"), page);
    EXPECT_EQ(read(outside.path() + "/rel.htm"), page);
    EXPECT_TRUE(QFileInfo(src + "/far.htm").isSymLink());
    EXPECT_FALSE(log.contains("...far.htm"));
    EXPECT_TRUE(log.contains(">> far.htm is a link to a file outside the source folder, not followed"));
    EXPECT_TRUE(log.contains(">> rel.htm is a link to a file outside the source folder, not followed"));
    EXPECT_EQ(read(src + "/ref/in.htm"), "<a href=\"../start.htm\">x</a>");
    EXPECT_TRUE(QFileInfo(src + "/in.htm").isSymLink());
    EXPECT_EQ(read(outside.path() + "/sub/near.htm"), "<a href=\"../intro.htm\">x</a>");
    EXPECT_TRUE(log.contains(">> sub is a link to a folder, not followed"));
    EXPECT_TRUE(log.contains(">> gone.htm is a link to nothing"));
    EXPECT_EQ(read(src + "/.hidden.htm"), page);
}

// A moved folder's pages are re-based, but never one reached through a link
// that leads out of the source folder.
TEST_F(LinkUpdaterTest, AMovedFolderRebasesNoPageOutsideTheFolder) {
    QTemporaryDir outside;
    const QByteArray page = "<a href=\"../index.htm\">x</a>";
    write(outside.path() + "/far.htm", page);
    QFile::link(outside.path() + "/far.htm", src + "/guide/far.htm");
    change(LinkUpdater::LinkChangeMove, "guide", "ref/guide");
    EXPECT_EQ(read(outside.path() + "/far.htm"), page);
    EXPECT_TRUE(log.contains(">> far.htm is a link to a file outside the source folder, not followed"));
    EXPECT_EQ(read(src + "/ref/guide/page.htm").contains("../../intro.htm"), true);
}

// A page of 40,000 tags with one late reference: each pass looks at each
// character a few times, for a rename and for a move of a page that links
// to itself.
TEST_F(LinkUpdaterTest, APassOverAPageOf40000TagsLooksAtEachCharacterAFewTimes) {
    QByteArray tags;
    for (int i = 0; i < 10000; ++i)  // four tags each
        tags += "<p><a href=\"x" + QByteArray::number(i % 97) + ".htm\">x</a></p>\n";
    const struct {
        int kind;
        const char* from;
        const char* to;
        QByteArray late;      // the reference near the end of the page
        QByteArray written;   // as the update writes it
    } rows[] = {
        {LinkUpdater::LinkChangeRename, "intro.htm", "start.htm", "<a href=\"intro.htm\">i</a> (intro.htm)",
         "<a href=\"start.htm\">i</a> (start.htm)"},
        {LinkUpdater::LinkChangeMove, "big.htm", "ref/big.htm", "<a href=\"big.htm#top\">t</a> (big.htm)",
         "<a href=\"big.htm#top\">t</a> (big.htm)"},
    };
    for (const auto& row : rows) {
        const QByteArray page = "<html><body>\n" + tags + row.late + "\n</body></html>\n";
        write(src + "/big.htm", page);
        QDir().mkpath(src + "/ref");
        up.checkdone = up.updatedone = false;
        const qint64 before = LinkUpdater::charactersScanned();
        change(row.kind, row.from, row.to);
        const qint64 scanned = LinkUpdater::charactersScanned() - before;
        // Two passes over the page and the fixture's few small pages.
        EXPECT_LE(scanned, 2 * 6 * page.size()) << row.from;
        EXPECT_GE(scanned, 2 * page.size()) << row.from;
        const QString after = row.kind == LinkUpdater::LinkChangeMove ? "/ref/big.htm" : "/big.htm";
        QByteArray expected = page;
        expected.replace(row.late, row.written);
        if (row.kind == LinkUpdater::LinkChangeMove)
            expected.replace("href=\"x", "href=\"../x");
        EXPECT_EQ(read(src + after), expected) << row.from;
        QFile::remove(src + after);
    }
}

// Every local address a browser finds in a page (link-bearing attributes
// resolved against the page's base, refresh addresses, background pictures,
// imported style sheets).
QStringList addressesInABrowser(const QString& file) {
    const QVariant result = evaluatedInABrowser(
        file,
        "(function() {"
        " const out = [];"
        " const names = ['href', 'src', 'background', 'longdesc', 'cite', 'formaction', 'action',"
        "                'poster', 'data', 'xlink:href'];"
        " for (const el of document.querySelectorAll('*')) {"
        "   for (const name of names) {"
        "     const v = el.getAttribute(name);"
        "     if (v !== null && el.tagName !== 'BASE') out.push(new URL(v.trim(), document.baseURI).href); }"
        "   for (const m of getComputedStyle(el).backgroundImage.matchAll(/url\\(\"([^\"]*)\"\\)/g))"
        "     out.push(m[1]);"
        "   if (el.tagName === 'META' && /refresh/i.test(el.httpEquiv)) {"
        "     const m = /url=(.*)$/i.exec(el.content);"
        "     if (m) out.push(new URL(m[1].trim(), document.baseURI).href); } }"
        " for (const sheet of document.styleSheets)"
        "   for (const rule of sheet.cssRules) if (rule.styleSheet) out.push(rule.styleSheet.href);"
        " return out; })()");
    if (!result.isValid())
        return {QStringLiteral("not loaded")};
    return result.toStringList();
}

bool isLocalFile(const QString& address) {
    const QUrl url(address);
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    struct stat st;
    return url.scheme() == "file" && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// References written with style blocks, scripts, comments and prose, in
// every link-bearing place, with ".." steps, empty names, a <base href>,
// escapes and character references: each as written, as rewritten, and
// every address in the result leading to a file in a browser.
TEST(LinkUpdaterPages, ReferencesAreFoundAndWrittenAsABrowserReadsThem) {
    const int R = LinkUpdater::LinkChangeRename, M = LinkUpdater::LinkChangeMove;
    const struct {
        std::vector<QByteArray> files;  // in the source folder before the change
        const char* page;
        QByteArray text;
        int kind;
        const char* from;
        const char* to;
        const char* after;  // the page afterwards
        QByteArray expected;
    } rows[] = {
        // style elements: url() and @import, whole links only
        {{"img/a.png", "my img/a.png"}, "p.htm",
         "<style>#a{background:url(\"my img/a.png\")} #b{background:url(img/a.png)}</style>"
         "<div id=a>a</div><div id=b>b</div>",
         R, "img", "pictures", "p.htm",
         "<style>#a{background:url(\"my img/a.png\")} #b{background:url(pictures/a.png)}</style>"
         "<div id=a>a</div><div id=b>b</div>"},
        {{"css/s.css"}, "p.htm", "<style>@import \"css/s.css\"; /* css/s.css */</style>",
         R, "css", "sheets", "p.htm", "<style>@import \"sheets/s.css\"; /* css/s.css */</style>"},
        // scripts, CDATA, comments and prose: a whole name only
        {{"a.htm", "my a.htm"}, "p.htm",
         "<script>var s = \"my a.htm\"; var t = \"a.htm\"; if (1<a.length) {}</script>"
         "<p>See my a.htm for mine.</p><![CDATA[ my a.htm ]]><!-- my a.htm --><a href=\"a.htm\">x</a>",
         R, "a.htm", "b.htm", "p.htm",
         "<script>var s = \"my a.htm\"; var t = \"b.htm\"; if (1<a.length) {}</script>"
         "<p>See my a.htm for mine.</p><![CDATA[ my a.htm ]]><!-- my a.htm --><a href=\"b.htm\">x</a>"},
        {{"A.html", "Q&A.html"}, "p.htm",
         "<p>Read Q&amp;A.html first.</p><a href=\"Q&amp;A.html\">q</a>",
         R, "A.html", "Answers.html", "p.htm",
         "<p>Read Q&amp;A.html first.</p><a href=\"Q&amp;A.html\">q</a>"},
        // a move re-bases every place a rename rewrites
        {{"img/logo.png", "guide/page.htm", "guide/deep/keep"}, "guide/intro.htm",
         "<style>#s{background:url(../img/logo.png)}</style>"
         "<body background=\"../img/logo.png\"><div id=s>s</div>"
         "<table background=\"../img/logo.png\"><tr><td background='../img/logo.png'>c</td></tr></table>"
         "<meta http-equiv=\"refresh\" content=\"300; url=page.htm\">"
         "<form><button formaction=\"page.htm\">b</button></form>"
         "<svg><image xlink:href=\"../img/logo.png\"/></svg>"
         "<img longdesc=\"page.htm\" src=\"../img/logo.png\"><blockquote cite=\"page.htm\">q</blockquote>"
         "<a href=\"page.htm?u=http://x.org/\">q</a>",
         M, "guide/intro.htm", "guide/deep/intro.htm", "guide/deep/intro.htm",
         "<style>#s{background:url(../../img/logo.png)}</style>"
         "<body background=\"../../img/logo.png\"><div id=s>s</div>"
         "<table background=\"../../img/logo.png\"><tr><td background='../../img/logo.png'>c</td></tr></table>"
         "<meta http-equiv=\"refresh\" content=\"300; url=../page.htm\">"
         "<form><button formaction=\"../page.htm\">b</button></form>"
         "<svg><image xlink:href=\"../../img/logo.png\"/></svg>"
         "<img longdesc=\"../page.htm\" src=\"../../img/logo.png\"><blockquote cite=\"../page.htm\">q</blockquote>"
         "<a href=\"../page.htm?u=http://x.org/\">q</a>"},
        // ".." steps and empty names, in the author's form
        {{"a.htm", "sub/x.htm"}, "p.htm", "<a href=\"sub/../a.htm\">1</a><a href=\".//a.htm\">2</a>",
         R, "a.htm", "b.htm", "p.htm", "<a href=\"sub/../b.htm\">1</a><a href=\".//b.htm\">2</a>"},
        {{"a.htm", "sub/s.htm"}, "sub/p.htm",
         "<a href=\"../sub/../a.htm\">1</a><a href=\"../sub/s.htm\">2</a>",
         R, "sub/s.htm", "sub/t.htm", "sub/p.htm",
         "<a href=\"../sub/../a.htm\">1</a><a href=\"../sub/t.htm\">2</a>"},
        {{"a.htm", "sub/s.htm"}, "sub/p.htm", "<a href=\"../sub/../a.htm\">1</a>",
         R, "a.htm", "b.htm", "sub/p.htm", "<a href=\"../sub/../b.htm\">1</a>"},
        {{"sub/s.htm", "other/o.htm"}, "p.htm", "<a href=\"other/../sub/s.htm\">1</a><a href=\"sub//s.htm\">2</a>",
         R, "sub/s.htm", "sub/t.htm", "p.htm",
         "<a href=\"other/../sub/t.htm\">1</a><a href=\"sub//t.htm\">2</a>"},
        {{"img/a.png", "sub/x.htm"}, "p.htm", "<img src=\"sub/../img/a.png\">",
         R, "img", "pictures", "p.htm", "<img src=\"sub/../pictures/a.png\">"},
        {{"guide/pic.htm"}, "guide/x/p.htm", "<a href=\"../../guide/pic.htm\">p</a>",
         R, "guide/pic.htm", "guide/photo.htm", "guide/x/p.htm", "<a href=\"../../guide/photo.htm\">p</a>"},
        {{"sub/s.htm", "other/o.htm"}, "p.htm", "<a href=\"sub/../sub/s.htm#x\">1</a>",
         M, "sub/s.htm", "other/s.htm", "p.htm", "<a href=\"other/s.htm#x\">1</a>"},
        // a <base href> decides which link names the page
        {{"a.htm", "sub/a.htm"}, "p.htm",
         "<base href=\"sub/\"><a href=\"a.htm\">1</a><a href=\"../a.htm\">2</a>",
         R, "a.htm", "b.htm", "p.htm",
         "<base href=\"sub/\"><a href=\"a.htm\">1</a><a href=\"../b.htm\">2</a>"},
        {{"a.htm"}, "p.htm", "<base href=\"http://x.org/\"><a href=\"a.htm\">1</a>",
         R, "a.htm", "b.htm", "p.htm", "<base href=\"http://x.org/\"><a href=\"a.htm\">1</a>"},
        // a moved page's links follow its base: only the base moves
        {{"img/logo.png", "guide/deep/keep"}, "guide/intro.htm",
         "<base href=\"../img/\"><img src=\"logo.png\">",
         M, "guide/intro.htm", "guide/deep/intro.htm", "guide/deep/intro.htm",
         "<base href=\"../../img/\"><img src=\"logo.png\">"},
        // escapes: bytes that are not UTF-8 kept, letters as escapes or
        // references, blanks around a value, a name the page's set lacks
        {{"caf\xE9.htm", "guide/deep/keep"}, "guide/intro.htm", "<a href=\"../caf%E9.htm\">c</a>",
         M, "guide/intro.htm", "guide/deep/intro.htm", "guide/deep/intro.htm",
         "<a href=\"../../caf%E9.htm\">c</a>"},
        {{"a.htm"}, "p.htm",
         "<a href=\"%61.htm\">1</a><a href=\"&#97;.htm\">2</a><a href=\"a&#46;htm\">3</a>"
         "<a href=\"a%2Ehtm\">4</a><a href=\" a.htm \">5</a>",
         R, "a.htm", "b.htm", "p.htm",
         "<a href=\"b.htm\">1</a><a href=\"b.htm\">2</a><a href=\"b.htm\">3</a>"
         "<a href=\"b.htm\">4</a><a href=\" b.htm \">5</a>"},
        {{"a.htm"}, "p.htm", "<a href=\"&#x61;%2ehtm\">1</a>", R, "a.htm", "b.htm", "p.htm",
         "<a href=\"b.htm\">1</a>"},
        {{"a.htm"}, "w.htm",
         "<meta charset=\"windows-1252\"><p>caf\xE9</p><a href=\"a.htm\">x</a>",
         R, "a.htm", "\xE8\xB3\x87\xE6\x96\x99.htm", "w.htm",
         "<meta charset=\"windows-1252\"><p>caf\xE9</p><a href=\"%E8%B3%87%E6%96%99.htm\">x</a>"},
    };
    QTemporaryDir dir;
    int number = 0;
    for (const auto& row : rows) {
        const QString src = dir.path() + QString("/row%1").arg(++number);
        const QByteArray top = QFile::encodeName(src) + "/";
        for (const QByteArray& file : row.files) {
            const QByteArray path = top + file;
            QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            ASSERT_GE(fd, 0) << path.constData();
            ASSERT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        }
        write(src + "/" + row.page, row.text);
        const QString from = src + "/" + QString::fromUtf8(row.from);
        const QString to = src + "/" + QString::fromUtf8(row.to);
        QDir().mkpath(QFileInfo(to).absolutePath());
        ASSERT_TRUE(QDir().rename(from, to)) << row.from;
        LinkUpdater up;
        up.origsource = from;
        up.newsource = to;
        up.thischange = row.kind;
        up.sourcewell = src;
        up.seldoc = to;
        up.check();
        up.update();
        const QString page = src + "/" + row.after;
        EXPECT_EQ(read(page), row.expected) << row.text.constData();
        EXPECT_FALSE(up.errorLogged) << row.text.constData();

        const QStringList found = addressesInABrowser(page);
        EXPECT_FALSE(found.isEmpty()) << row.text.constData();
        for (const QString& address : found) {
            const bool web = QUrl(address).scheme() == "http";
            EXPECT_TRUE(web || isLocalFile(address)) << address.toStdString() << " in " << row.expected.constData();
        }
    }
}

TEST_F(LinkUpdaterTest, AStopAtAYieldEndsThePassKeepingWhatItRewrote) {
    int turns = 0;
    up.yield = [&] { return ++turns < 2; };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_TRUE(up.stopped);
    EXPECT_EQ(attrOf(toc, "Intro", "source"), "start.htm");
    EXPECT_EQ(read(src + "/index.htm"), kIndex);
}

}  // namespace

// A link update changes the bytes of the link and nothing else, whatever
// codes the page's set has for the text around it.
TEST_F(LinkUpdaterTest, AnUpdateKeepsEveryByteOutsideTheLinks) {
    for (const handmade::Page& page : handmade::pages())
        write(src + "/" + page.name + ".htm", page.bytes);

    change(LinkUpdater::LinkChangeRename, "intro.htm", "guide/start.htm");

    for (const handmade::Page& page : handmade::pages()) {
        QByteArray expected = page.bytes;
        expected.replace("\"intro.htm\"", "\"guide/start.htm\"");
        EXPECT_EQ(read(src + "/" + page.name + ".htm"), expected) << page.name;
    }
}

// A rename over a page of 20 MB that names the renamed page near its start,
// unchanged between the passes: the page is read and decoded once, the
// update pass does not search it again, and the splice looks at its bytes
// once (nothing compares its old and new text).
TEST_F(LinkUpdaterTest, AnUnchangedBigPageIsReadDecodedAndSplicedOnce) {
    QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"><title>Big</title></head><body>\n"
                      "<p>Start with the <a href=\"intro.htm\">introduction</a> (intro.htm).</p>\n";
    const QByteArray line = "<p>lorem ipsum dolor sit amet <a href=\"x.html\">more</a> <img src=\"p.png\"></p>\n";
    while (page.size() < 20'000'000)
        page += line;
    page += "</body></html>\n";
    const QString big = src + "/big.htm";
    write(big, page);
    settle();
    const PageWork work;
    qint64 scannedBefore = 0;
    betweenPasses = [&] { scannedBefore = LinkUpdater::charactersScanned(); };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    const qint64 updateScanned = LinkUpdater::charactersScanned() - scannedBefore;

    EXPECT_EQ(read(big), QByteArray(page).replace("intro.htm", "start.htm"));
    EXPECT_TRUE(log.contains("...big.htm"));
    EXPECT_FALSE(up.errorLogged);
    EXPECT_EQ(work.reads.value(big), 1);
    EXPECT_LT(work.decoded, 2 * page.size());
    EXPECT_LT(updateScanned, page.size());
    EXPECT_LT(work.spliced, page.size() + page.size() / 10);
}

// A page changed after the check pass read it is read again by the update
// pass, which rewrites it as it is then: one that kept its size, and one
// that had no reference at the check and has one now.
TEST_F(LinkUpdaterTest, APageChangedBetweenThePassesIsReadAgain) {
    const QByteArray none = "<p>See intro.html or nointro.htm; nothing here names the page.</p>";
    write(src + "/none.htm", none);
    settle();
    QByteArray index = kIndex;
    index.replace(">a</a>", ">z</a>");
    QByteArray named = "<p><a href=\"intro.htm\">intro</a></p>";
    named += QByteArray(none.size() - named.size(), ' ');
    ASSERT_EQ(index.size(), kIndex.size());
    betweenPasses = [&] {
        write(src + "/index.htm", index);
        write(src + "/none.htm", named);
    };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    EXPECT_EQ(read(src + "/index.htm"), QByteArray(index)
                                            .replace("\"intro.htm\"", "\"start.htm\"")
                                            .replace("\"intro.htm#", "\"start.htm#")
                                            .replace("\"intro.htm?", "\"start.htm?")
                                            .replace("(intro.htm)", "(start.htm)"));
    EXPECT_EQ(read(src + "/none.htm"), QByteArray(named).replace("intro.htm", "start.htm"));
    EXPECT_FALSE(checkLog.contains("...none.htm"));
    EXPECT_TRUE(log.contains("...none.htm"));
}

namespace {

struct TreeAfter {
    QHash<QString, QByteArray> files;  // by path in the run's folder
    QStringList log;
    qint64 scanned = 0;  // characters the reference search looked at
};

// Builds a source folder of `pages`, makes the change and runs both passes
// with every page settled or none; the folder and the log afterwards.
TreeAfter changedTree(const std::vector<std::pair<QString, QByteArray>>& pages, int kind, const QString& from,
                      const QString& to, bool settled) {
    QTemporaryDir dir;
    const QString src = dir.path() + "/Source";
    for (const auto& [name, bytes] : pages)
        write(src + "/" + name, bytes);
    const qint64 margin = ToolFiles::SettledAfterNs;
    ToolFiles::SettledAfterNs = settled ? 0 : std::numeric_limits<qint64>::max() / 2;
    const XmlRef toc = tocOf(kToc);
    LinkUpdater up;
    const QString newAbs = to == "#" ? QString("#") : src + "/" + to;
    if (kind == LinkUpdater::LinkChangeDelete)
        QFile::remove(src + "/" + from);
    else
        QDir().rename(src + "/" + from, newAbs);
    up.origsource = src + "/" + from;
    up.newsource = newAbs;
    up.thischange = kind;
    up.sourcewell = src;
    up.seldoc = kind == LinkUpdater::LinkChangeDelete ? src : newAbs;
    up.maintocnode = toc;
    TreeAfter after;
    up.clearLog = [&] { after.log.clear(); };
    up.logLine = [&](const QString& line) { after.log << line; };
    const qint64 before = LinkUpdater::charactersScanned();
    up.check();
    up.update();
    ToolFiles::SettledAfterNs = margin;
    after.scanned = LinkUpdater::charactersScanned() - before;
    for (QDirIterator it(src, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        after.files.insert(path.mid(src.size()), read(path));
    }
    return after;
}

}  // namespace

// The update pass writes the same pages and log whether it takes the check
// pass's reading of each page (pages settled well before the run) or reads
// each one again: in every character set, for a rename, a move of a page
// and of a folder, and a deletion.
TEST(LinkUpdaterPages, SettledPagesAreUpdatedAsPagesReadAgain) {
    const QString sjisText = QString::fromUtf8(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
        "<p>日本語ソフト</p><a href=\"intro.htm\">x</a> <a href=\"guide/g.htm\">g</a>");
    const auto utf32 = [](const char* text, bool mark) {
        return QPGlobals::EncodeIcuText("UTF-32LE", text, mark).bytes;
    };
    std::vector<std::pair<QString, QByteArray>> pages = {
        {"index.htm", kIndex},
        {"intro.htm", "<p>intro</p>"},
        {"guide/page.htm", kGuidePage},
        {"guide/intro.htm", "<p>other intro</p>"},
        {"guide/g.htm", kMovedOut + "<a href=\"../intro.htm\">i</a>"},
        {"ref/keep.htm", "<a href=\"../guide/g.htm\">g</a>"},
        {"sjis.htm", QPGlobals::EncodeIcuText("Shift_JIS", sjisText).bytes},
        {"wide16.htm", QPGlobals::EncodeIcuText(
                           "UTF-16LE", QString::fromUtf8("<p>ü</p><a href=\"intro.htm\">x</a>"), true).bytes},
        {"wide32.htm", utf32("<p>", true) + QByteArray("\x00\xD8\x00\x00", 4) +
                           utf32("<a href=\"intro.htm\">x</a>", false)},
        {"latin.htm", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
                      "<p>caf\xE9</p><a href=\"intro.htm\">x</a>"},
        {"nul.htm", QByteArray("<a href=\"intro.htm\">x</a>\0", 26)},
    };
    for (const handmade::Page& page : handmade::pages())
        pages.emplace_back(QString::fromLatin1(page.name) + ".htm", page.bytes);
    const int R = LinkUpdater::LinkChangeRename, M = LinkUpdater::LinkChangeMove;
    const struct {
        int kind;
        const char* from;
        const char* to;
    } rows[] = {
        {R, "intro.htm", "старт.htm"},
        {M, "guide/g.htm", "ref/g.htm"},
        {M, "guide", "ref/guide"},
        {LinkUpdater::LinkChangeDelete, "intro.htm", "#"},
    };
    for (const auto& row : rows) {
        const QString to = QString::fromUtf8(row.to);
        const TreeAfter again = changedTree(pages, row.kind, row.from, to, false);
        const TreeAfter kept = changedTree(pages, row.kind, row.from, to, true);
        EXPECT_EQ(kept.log, again.log) << row.from;
        EXPECT_EQ(kept.files.keys().size(), again.files.keys().size()) << row.from;
        for (auto it = again.files.cbegin(); it != again.files.cend(); ++it)
            EXPECT_EQ(kept.files.value(it.key()), it.value()) << row.from << " " << it.key().toStdString();
        // The update pass took what the check pass found.
        EXPECT_LT(kept.scanned, again.scanned) << row.from;
        // The pass changed something.
        EXPECT_NE(again.files.value("/index.htm"), kIndex) << row.from;
    }
}

// A page another program changes to the same size while the link updater
// runs, on a fine clock and in whole seconds, small or large enough for the
// check pass to keep it: changed between the passes, the update pass
// rewrites it as it is then (no change found in the old text is put at its
// offsets); changed after the update pass read it, it is left as the other
// program left it and the log names it.
TEST_F(LinkUpdaterTest, APageChangedByAnotherProgramKeepsTheChange) {
    const QByteArray filler(CheckedPages::kKeptPageBytes, 'f');
    for (const bool wholeSeconds : {false, true}) {
        for (const bool large : {false, true}) {
            for (const bool duringUpdate : {false, true}) {
                const std::string where = std::string(wholeSeconds ? "whole seconds" : "fine clock") +
                                          (large ? ", large" : ", small") +
                                          (duringUpdate ? ", during the update" : ", between the passes");
                SetUp();
                up.checkdone = up.updatedone = false;
                log.clear();
                std::optional<outside::WholeSecondClock> clock;
                if (wholeSeconds)
                    clock.emplace();
                const QString page = src + "/edited.htm";
                const QByteArray tail = large ? "<!--" + filler + "-->" : QByteArray();
                const QByteArray before = "<p>one two</p><a href=\"intro.htm\">i</a>" + tail;
                const QByteArray edited = "<a href=\"intro.htm\">i</a><p>ONE TWO</p>" + tail;
                ASSERT_EQ(before.size(), edited.size());
                ASSERT_TRUE(write(page, before));
                settle();
                bool updating = false;
                bool done = false;
                betweenPasses = [&] {
                    updating = true;
                    if (!duringUpdate)
                        done = outside::editInPlace(page, edited);
                };
                up.yield = [&] {
                    if (updating && !done && log.contains("...edited.htm"))
                        done = outside::editInPlace(page, edited);
                    return true;
                };
                change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
                ASSERT_TRUE(done) << where;
                const QString named = ">> Error: Source: edited.htm: " + FileStamps::changedReason();
                if (duringUpdate) {
                    EXPECT_EQ(read(page), edited) << where;
                    EXPECT_TRUE(log.contains(named)) << where << " " << log.join('\n').toStdString();
                } else {
                    EXPECT_EQ(read(page), QByteArray(edited).replace("intro.htm", "start.htm")) << where;
                    EXPECT_FALSE(log.contains(named)) << where;
                }
                // The other pages are updated all the same.
                EXPECT_TRUE(read(src + "/index.htm").contains("\"start.htm\"")) << where;
                QFile::remove(page);
                QFile::remove(src + "/start.htm");
            }
        }
    }
}

// A page reached at two depths and through three links (a relative and an
// absolute link and a second hard name one folder down) is read once per
// pass, updated once as the page at its own place and named at its other
// names; its links then lead where they should in a browser.
TEST_F(LinkUpdaterTest, APageReachedByManyNamesIsUpdatedOnceAtItsOwnPlace) {
    const QByteArray good = "<html><body><a id=\"i\" href=\"intro.htm\">i</a> <a id=\"p\" href=\"guide/page.htm\">p</a>"
                            "</body></html>\n";
    write(src + "/good.htm", good);
    ASSERT_EQ(::symlink("../good.htm", QFile::encodeName(src + "/guide/rel_in.htm").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(src + "/good.htm").constData(),
                        QFile::encodeName(src + "/ref/abs_in.htm").constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(src + "/good.htm").constData(),
                     QFile::encodeName(src + "/ref/twin.htm").constData()),
              0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(src + "/good.htm").constData(), &before), 0);
    PageWork work;
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");

    const QByteArray updated = QByteArray(good).replace("\"intro.htm\"", "\"start.htm\"");
    EXPECT_EQ(read(src + "/good.htm"), updated);
    EXPECT_EQ(read(src + "/ref/twin.htm"), updated);  // still the same file
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(src + "/ref/twin.htm").constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(QFileInfo(src + "/guide/rel_in.htm").isSymLink());
    EXPECT_TRUE(QFileInfo(src + "/ref/abs_in.htm").isSymLink());
    // Read once by each pass at most, whatever the name.
    int reads = 0;
    for (const char* name : {"/good.htm", "/guide/rel_in.htm", "/ref/abs_in.htm", "/ref/twin.htm"})
        reads += work.reads.value(src + name);
    EXPECT_GE(reads, 1);
    EXPECT_LE(reads, 2);
    for (const QStringList* pass : {&checkLog, &log}) {
        EXPECT_EQ(pass->count("...good.htm"), 1) << pass->join("\n").toStdString();
        for (const char* other : {"...rel_in.htm", "...abs_in.htm", "...twin.htm"})
            EXPECT_FALSE(pass->contains(other)) << other;
        EXPECT_TRUE(pass->contains(">> rel_in.htm is a link to good.htm, updated at its own place"))
            << pass->join("\n").toStdString();
        EXPECT_TRUE(pass->contains(">> abs_in.htm is a link to good.htm, updated at its own place"));
        EXPECT_TRUE(pass->contains(">> twin.htm is another name of good.htm, updated once"));
    }

    const QVariant result = evaluatedInABrowser(
        src + "/good.htm", "[document.getElementById('i').href, document.getElementById('p').href]");
    ASSERT_TRUE(result.isValid()) << "the page did not load";
    const QStringList found = result.toStringList();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(QUrl(found[0]).toLocalFile(), src + "/start.htm");
    EXPECT_EQ(QUrl(found[1]).toLocalFile(), src + "/guide/page.htm");
    for (const QString& address : found)
        EXPECT_TRUE(QFileInfo(QUrl(address).toLocalFile()).isFile()) << address.toStdString();
}

// A page with two names that the update cannot write is named once, with
// the reason, and never as updated.
TEST_F(LinkUpdaterTest, APageWithTwoNamesLeftUnwrittenIsNotNamedAsUpdated) {
    const QByteArray top = "<a href=\"intro.htm\">1</a>\n";
    write(src + "/good.htm", top);
    QDir().mkpath(src + "/zzz");
    ASSERT_EQ(::link(QFile::encodeName(src + "/good.htm").constData(),
                     QFile::encodeName(src + "/zzz/hard.htm").constData()),
              0);
    // Another writer holds the page through the update pass.
    int held = -1;
    betweenPasses = [&] {
        held = ::open(QFile::encodeName(src + "/good.htm").constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(PageBackup::lockPage(held));
    };
    change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
    ::close(held);
    const QString updated = ">> hard.htm is another name of good.htm, updated once";
    EXPECT_EQ(checkLog.count(updated), 1) << checkLog.join("\n").toStdString();
    EXPECT_EQ(log.count(updated), 0) << log.join("\n").toStdString();
    EXPECT_EQ(log.filter("good.htm"),
              QStringList({"...good.htm", ">> Error: Source: good.htm: " + PageBackup::busyReason()}))
        << log.join("\n").toStdString();
    EXPECT_EQ(read(src + "/good.htm"), top);
}

// A name of a page with several names that moves between the walk and the
// page's search is named with what became of it; the page is updated
// through the name that still leads to it.
TEST_F(LinkUpdaterTest, ANameThatMovedSinceTheWalkIsNamedWithItsReason) {
    struct Row {
        const char* what;
        std::function<bool(const QString& name)> then;  // done to zzz/hard.htm
        const char* reason;
    };
    const Row rows[] = {
        {"renamed", [](const QString& name) { return QFile::rename(name, name + ".moved"); },
         "is no longer there (moved or deleted since the folder was searched), and was left as it is"},
        {"replaced by another file",
         [](const QString& name) {
             QFile::remove(name);
             return write(name, "<p>another file</p>");
         },
         "now names another file than the page searched (moved or replaced since), and was left as it is"},
        {"its folder renamed",
         [](const QString& name) { return QDir().rename(QFileInfo(name).path(), QFileInfo(name).path() + "2"); },
         "is no longer there (moved or deleted since the folder was searched), and was left as it is"},
    };
    const QByteArray top = "<a href=\"intro.htm\">1</a>\n";
    const QByteArray topAfter = "<a href=\"start.htm\">1</a>\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir fresh;
        src = fresh.path() + "/Source";
        write(src + "/intro.htm", "<p>intro</p>");
        write(src + "/good.htm", top);
        QDir().mkpath(src + "/zzz");
        const QString hard = src + "/zzz/hard.htm";
        ASSERT_EQ(::link(QFile::encodeName(src + "/good.htm").constData(), QFile::encodeName(hard).constData()), 0);
        toc = tocOf(kToc);
        up.checkdone = up.updatedone = false;
        // Once the update pass has walked past the name, it moves.
        write(src + "/zzz/later.htm", "<p>later</p>");
        bool armed = false;
        bool moved = false;
        betweenPasses = [&] { armed = true; };
        ToolFiles::BytesRead = [&](const QString& path, qint64) {
            if (armed && !moved && path.endsWith("/zzz/later.htm"))
                moved = row.then(hard);
        };
        change(LinkUpdater::LinkChangeRename, "intro.htm", "start.htm");
        ToolFiles::BytesRead = nullptr;
        betweenPasses = nullptr;
        ASSERT_TRUE(moved);
        EXPECT_EQ(log.filter(">> Error"), QStringList{">> Error: zzz/hard.htm: " + QString(row.reason)})
            << log.join("\n").toStdString();
        EXPECT_EQ(read(src + "/good.htm"), topAfter);
        EXPECT_EQ(log.count(">> hard.htm is another name of good.htm, updated once"), 0);
    }
}

// A page with names in several folders is read once and searched as a page
// of each folder holding a name of it, whichever folder the walk meets
// first: written once when the readings agree or only one changes it, left
// as it is and named when they disagree. A page reached only through a link
// into a hidden folder is named as not updated.
TEST_F(LinkUpdaterTest, APageWithNamesInSeveralFoldersIsSearchedFromEach) {
    struct Row {
        const char* what;
        const char* page;   // the page's first name
        QByteArray text;
        const char* other;  // its second name: a hard link, or a link when `symbolic`
        bool symbolic;
        QByteArray after;   // the page's bytes after the update
        QStringList logged;  // lines both passes log
        bool error;          // the update pass names an error
    };
    const QByteArray top = "<a href=\"sub/s.htm\">1</a> <a href=\"sub/s.htm#x\">2</a>\n";
    const QByteArray topAfter = "<a href=\"sub/t.htm\">1</a> <a href=\"sub/t.htm#x\">2</a>\n";
    const QByteArray twice = "<a href=\"../sub/s.htm\">1</a>\n";
    const QByteArray disagree = "<a href=\"sub/s.htm\">1</a> <a href=\"s.htm\">2</a>\n";
    const Row rows[] = {
        {"other name walked first", "good.htm", top, "aaa/hard.htm", false, topAfter,
         {"...good.htm", ">> hard.htm is another name of good.htm, updated once"}, false},
        {"other name walked after", "good.htm", top, "zzz/hard.htm", false, topAfter,
         {"...good.htm", ">> hard.htm is another name of good.htm, updated once"}, false},
        {"readings agree", "x/p.htm", twice, "y/p.htm", false, "<a href=\"../sub/t.htm\">1</a>\n",
         {"...p.htm", ">> p.htm is another name of x/p.htm, updated once"}, false},
        {"readings disagree", "good.htm", disagree, "sub/h.htm", false, disagree, {}, true},
        {"link into a hidden folder", ".hidden/p.htm", twice, "lnk.htm", true, twice,
         {">> lnk.htm is a link to .hidden/p.htm, a page in a hidden folder, which is not searched; not updated"},
         false},
        {"link to a page searched", "x/p.htm", twice, "lnk.htm", true, "<a href=\"../sub/t.htm\">1</a>\n",
         {"...p.htm", ">> lnk.htm is a link to x/p.htm, updated at its own place"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir fresh;
        src = fresh.path() + "/Source";
        write(src + "/sub/s.htm", "<p>s</p>");
        write(src + "/" + row.page, row.text);
        const QString other = src + "/" + row.other;
        QDir().mkpath(QFileInfo(other).absolutePath());
        if (row.symbolic)
            ASSERT_EQ(::symlink(QFile::encodeName(row.page).constData(), QFile::encodeName(other).constData()), 0);
        else
            ASSERT_EQ(::link(QFile::encodeName(src + "/" + row.page).constData(), QFile::encodeName(other).constData()),
                      0);
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(src + "/" + row.page).constData(), &before), 0);
        toc = tocOf("<helpbook name=\"Book\"/>");
        up.checkdone = up.updatedone = false;
        PageWork work;
        change(LinkUpdater::LinkChangeRename, "sub/s.htm", "sub/t.htm");

        EXPECT_EQ(read(src + "/" + row.page), row.after);
        EXPECT_EQ(read(other), row.after);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(src + "/" + row.page).constData(), &after), 0);
        if (!row.symbolic) {
            EXPECT_EQ(after.st_ino, before.st_ino);  // still one file under both names
        }
        // Read once by each pass at most, whatever the name.
        EXPECT_LE(work.reads.value(src + "/" + row.page) + work.reads.value(other), 2);
        for (const QStringList* pass : {&checkLog, &log})
            for (const QString& line : row.logged)
                EXPECT_EQ(pass->count(line), 1) << line.toStdString() << "\n" << pass->join("\n").toStdString();
        EXPECT_EQ(up.errorLogged, row.error) << log.join("\n").toStdString();
        if (row.error) {
            EXPECT_EQ(log.filter("good.htm was not updated: its names good.htm, sub/h.htm lie in folders").size(), 1)
                << log.join("\n").toStdString();
        }
        EXPECT_TRUE(log.filter("updated at its own place").size() + log.filter("another name").size() <=
                    row.logged.size());
    }
}
