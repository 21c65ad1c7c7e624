// The writers every publisher shares: rows, contents pages, framesets, the
// keyword index, search data, the copy step and the page output.
#include "core/QPGlobals.h"
#include "publish/common/HelpIndex.h"
#include "publish/common/KeywordIndex.h"
#include "publish/common/PageOutput.h"
#include "publish/common/PublishGenerator.h"
#include "publish/common/PublisherAssets.h"
#include "publish/common/PublisherSettings.h"
#include "publish/common/SearchData.h"
#include "publish/common/StaticCopy.h"
#include "publish/common/TocPages.h"
#include "support/NoReadOverride.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

// The caller must keep the returned pointer for as long as it uses nodes of the document, because
// pugixml nodes are mere handles into it.
std::shared_ptr<pugi::xml_document> load(const char* xml) {
    auto doc = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(doc->load_string(xml));
    return doc;
}

class SharedWriters : public ::testing::Test {
protected:
    // The output folder has to exist first, since the tests write pages straight into it.
    void SetUp() override { QDir().mkpath(out()); }
    QString out() const { return tmp.filePath("Help"); }

    // A complete style that tests copy and change. The icons are short markers, so that rows show
    // plainly which icon was used where.
    TocStyle css() const {
        TocStyle s;
        s.charset = "ISO-8859-1";
        s.version = "9.9";
        s.font = "Arial";
        s.fontSize = "11";
        s.titleSize = "18";
        s.closedIcon = "[c]";
        s.openIcon = "[o]";
        s.pageIcon = "[p]";
        return s;
    }

    QTemporaryDir tmp;
    // Shared by the test's writers and starting empty for each test, so a check that nothing
    // failed covers all of them.
    StepFailures failures{"PubTestWin"};
};

// Every row is a table of its own and begins with this text, so the cases below list only what
// follows it.
const char* kRowStart = "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>\n";

}  // namespace

TEST_F(SharedWriters, RowsByKindFlavourAndIndent) {
    PageOutput output(out(), failures);
    // Each case gives the kind of row (true for a chapter), the flavour (true for HTML 3.2), the
    // indent and the expected cells. An indent of -1 leaves out the spacer image, while 16 puts
    // one of that width before the icon.
    const std::tuple<bool, bool, int, QString> cases[] = {
        {true, false, -1,
         "<td align=\"right\" valign=\"top\" width=\"20\" class=\"toccat\"><a href=\"toc3.html\" target=\"qptoc\">[c]</a></td>\n"
         "<td align=\"left\" class=\"toccat\"><a href=\"toc3.html\" target=\"qptoc\">A &amp; B</a></td></tr></table>\n"},
        {false, false, 16,
         "<td align=\"right\" valign=\"top\" width=\"20\" class=\"tocpage\"><img src=\"qpimages/indent.gif\" width=\"16\" "
         "height=\"1\" border=\"0\"><a href=\"my%20page.html\" target=\"qpmain\">[p]</a></td>\n"
         "<td align=\"left\" class=\"tocpage\"><a href=\"my%20page.html\" target=\"qpmain\">A &amp; B</a></td></tr></table>\n"},
        {true, true, -1,
         "<td align=\"right\" valign=\"top\" width=\"20\"><font face=\"Arial\" size=\"2\"><a href=\"toc3.html\" "
         "target=\"qptoc\">[c]</a></font></td>\n"
         "<td align=\"left\"><font face=\"Arial\" size=\"2\"><b><a href=\"toc3.html\" target=\"qptoc\">A &amp; B</a></b>"
         "</font></td></tr></table>\n"},
        {false, true, -1,
         "<td align=\"right\" valign=\"top\" width=\"20\"><font face=\"Arial\" size=\"2\"><a href=\"my%20page.html\" "
         "target=\"qpmain\">[p]</a></font></td>\n"
         "<td align=\"left\"><font face=\"Arial\" size=\"2\"><a href=\"my%20page.html\" target=\"qpmain\">A &amp; B</a>"
         "</font></td></tr></table>\n"},
    };
    for (const auto& [chapter, html32, indent, expected] : cases) {
        // The style is handed over when TocPages is created, so each flavour needs its own object.
        TocStyle style = css();
        style.html32Rows = html32;
        TocPages pages(style, FramesetStyle(), output, failures, ProgressSink::none());
        // Chapter 3 leads to toc3.html. The title and the page address arrive already escaped and
        // must not be escaped a second time: "&amp;" stays as it is.
        const QString row = chapter ? pages.chapterRow(3, "[c]", "A &amp; B", 20, indent)
                                    : pages.pageRow("my%20page.html", "A &amp; B", 20, indent);
        EXPECT_EQ(row.toStdString(), (kRowStart + expected).toStdString()) << chapter << html32;
    }
    // Another extension reaches the chapter links.
    TocStyle htm = css();
    htm.ext = ".htm";
    TocPages pages(htm, FramesetStyle(), output, failures, ProgressSink::none());
    // Chapter number 0 stands for the root contents page, whose file name carries no number:
    // toc.htm.
    EXPECT_TRUE(pages.chapterRow(0, "", "A", 20, -1).contains("<a href=\"toc.htm\" target=\"qptoc\"></a>"));
}

TEST_F(SharedWriters, ContentsHeadByParameter) {
    PageOutput output(out(), failures);
    // Starts from the fixture's style each time, so a change made for one head does not leak into
    // the next.
    const auto head = [&](const std::function<void(TocStyle&)>& tweak) {
        TocStyle s = css();
        tweak(s);
        return TocPages(s, FramesetStyle(), output, failures, ProgressSink::none()).buildTocHead();
    };
    const QString plain = head([](TocStyle&) {});
    // The order is part of the check: character set, then generator, then style block.
    EXPECT_TRUE(plain.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\n"
                               "<meta name=\"generator\" content=\"Quillpath 9.9\">\n<style type=\"text/css\">\n"));
    EXPECT_TRUE(plain.contains(".toctitle { font-family: Arial; font-size: 18px; color: #000000;"));
    EXPECT_TRUE(plain.endsWith("</style>\n</head>\n<body bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#000000\" "
                               "vlink=\"#000000\" alink=\"#000000\" leftmargin=\"10\" topmargin=\"10\" "
                               "marginwidth=\"10\" marginheight=\"10\">\n"));
    EXPECT_FALSE(plain.contains("robots"));

    // Without the style block no rules are written at all, whereas an empty title size drops just
    // the title's rule.
    EXPECT_FALSE(head([](TocStyle& s) { s.styleBlock = false; }).contains("<style"));
    EXPECT_FALSE(head([](TocStyle& s) { s.titleSize.clear(); }).contains(".toctitle"));
    // The robots line has its place between the generator and the style block.
    EXPECT_TRUE(head([](TocStyle& s) { s.robotsMeta = true; })
                    .contains("content=\"Quillpath 9.9\">\n<meta name=\"robots\" content=\"noindex\">\n<style"));
    // The logo text is inserted as given, so it has to be escaped by the caller. In this flavour
    // the title class sets its look.
    EXPECT_TRUE(head([](TocStyle& s) {
                    s.logo = TocStyle::Logo::Text;
                    s.logoText = "Help &amp; more";
                }).endsWith("<tr><td class=\"toctitle\">Help &amp; more</td></tr>\n"
                            "<tr><td class=\"tocpage\">&nbsp;</td></tr></table>\n"));
    // HTML 3.2 rows have no classes, so the pixel size is turned into a font size step: 18 pixels
    // become size 4, just as 11 became size 2 in the rows.
    EXPECT_TRUE(head([](TocStyle& s) {
                    s.logo = TocStyle::Logo::Text;
                    s.html32Rows = true;
                    s.logoText = "Help";
                }).contains("<tr><td><font face=\"Arial\" size=\"4\" color=\"#000000\"><b>Help</b></font></td></tr>\n"));
    // The file name is percent-encoded here, but the alternative text comes already escaped, and
    // both measures are written into the tag.
    EXPECT_TRUE(head([](TocStyle& s) {
                    s.logo = TocStyle::Logo::Image;
                    s.logoFile = "my logo.gif";
                    s.logoAlt = "R&amp;D";
                    s.logoWidth = 40;
                    s.logoHeight = 12;
                }).endsWith("<tr><td><a href=\"toc.html\" target=\"qptoc\"><img src=\"my%20logo.gif\" alt=\"R&amp;D\" "
                            "width=\"40\" height=\"12\" border=\"0\"></a></td></tr></table>\n"));
}

TEST_F(SharedWriters, FramesetByLayout) {
    // The source is already percent-encoded, and the name holds a letter outside ASCII as well as
    // an ampersand; together they show what the frameset encodes and what it leaves alone.
    auto doc = load("<helpbook><page name=\"Caf\xc3\xa9 &amp; Co\" source=\"a/My%20Page.html\" key=\"k\"/></helpbook>");
    const pugi::xml_node page = doc->child("helpbook").child("page");
    PageOutput output(out(), failures);
    // Holds what the cases have in common; each case copies it and changes only its layout.
    FramesetStyle base;
    base.charset = "UTF-8";
    base.version = "9.9";
    base.mainName = "index.html";
    base.mainTitle = "Main";
    base.toolbarSource = "bar.html";
    // The expected pages are put together from these pieces, so a case shows its layout by their
    // order alone.
    const QString top = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                        "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html><head><title>Caf&eacute; &amp; Co</title>\n";
    const QString toc = "<frame name=\"qptoc\" src=\"toc2.html\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">\n";
    const QString topic =
        "<frame name=\"qpmain\" src=\"a/My%20Page.html\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">\n";
    const QString bar = "<frame name=\"qptoolbar\" src=\"bar.html\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\" noresize>\n";
    const QString end = "<noframes><body bgcolor=\"#FFFFFF\" text=\"#666666\">\n<p>This page utilizes frames, but your "
                        "browser does not support frames. To view this page, please use a web browser that supports "
                        "frames, such as Internet Explorer, Netscape, Safari, etc.</p>\n</body></noframes></frameset></html>";
    const QString meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";
    const QString gen = "<meta name=\"generator\" content=\"Quillpath 9.9\">";
    const QString rows = "<frameset rows=\"30,*\" frameborder=\"0\" framespacing=\"0\" border=\"0\">\n";
    const QString cols0 = "<frameset cols=\"220,*\" frameborder=\"0\" framespacing=\"0\" border=\"0\">\n";
    const QString cols1 = "<frameset cols=\"150,*\" frameborder=\"1\" framespacing=\"1\" border=\"1\">\n";
    // Above, the toolbar's row encloses the columns and spans the whole width. In the left column,
    // the rows are nested inside the first column, so the topic frame keeps the full height. The
    // width and border of the second case change the column frameset only; the rows keep border 0.
    const std::pair<std::function<void(FramesetStyle&)>, QString> cases[] = {
        {[](FramesetStyle& s) {
             s.headEnd = FramesetStyle::HeadEnd::AfterCharset;
             s.toolbar = FramesetStyle::Toolbar::Above;
         },
         top + meta + "</head>\n" + gen + "\n" + rows + bar + cols0 + toc + topic + "</frameset>\n" + end},
        {[](FramesetStyle& s) {
             s.headEnd = FramesetStyle::HeadEnd::AfterGenerator;
             s.toolbar = FramesetStyle::Toolbar::LeftColumn;
             s.tocWidth = "150";
             s.border = "1";
         },
         top + meta + "\n" + gen + "</head>\n" + cols1 + rows + bar + toc + "</frameset>\n" + topic + end},
        {[](FramesetStyle& s) {
             // The callback gets the page's node and whether the main page is being written. Each
             // string it returns becomes a line of its own before the head ends.
             s.extraMeta = [](pugi::xml_node p, bool main) {
                 return QStringList{QString("<meta name=\"keywords\" content=\"%1\">").arg(p.attribute("key").value()),
                                    main ? "main" : "page"};
             };
         },
         top + meta + "\n" + gen + "\n<meta name=\"keywords\" content=\"k\">\npage\n</head>\n" + cols0 + toc + topic + end},
    };
    for (const auto& [tweak, expected] : cases) {
        FramesetStyle s = base;
        tweak(s);
        TocPages pages(TocStyle(), s, output, failures, ProgressSink::none());
        // The 2 selects toc2.html for the contents frame, and false marks a page that is not the
        // main one, so its title comes from the page's name.
        EXPECT_EQ(pages.framesetText(2, false, page).toStdString(), expected.toStdString());
    }
    TocPages pages(TocStyle(), base, output, failures, ProgressSink::none());
    // The main page takes its title from the style, even though a named page is shown in it.
    EXPECT_TRUE(pages.framesetText(0, true, page).contains("<title>Main</title>"));
}

TEST_F(SharedWriters, PagesWithCrlfAndAnotherCharacterSet) {
    // Names are written with references; text passed as it is (the logo's
    // alternative text) is encoded, and "€", which Shift_JIS lacks, becomes a
    // reference. Every line ends with CR LF.
    auto doc = load("<helpbook><page name=\"Top\" source=\"top.html\"/><chapter name=\"\xe6\x97\xa5\xe6\x9c\xac\">"
                    "<page name=\"x\xe2\x82\xac\" source=\"c/x.html\"/></chapter></helpbook>");
    // The line end set here applies to each file of this output unless a single write asks for
    // another.
    PageOutput output(out(), failures, "\r\n");
    TocStyle toc = css();
    toc.charset = "Shift_JIS";
    toc.html32Rows = true;
    toc.styleBlock = false;
    toc.logo = TocStyle::Logo::Image;
    toc.logoFile = "l.gif";
    // Unlike the chapter names, this text reaches the page as raw characters, so it has to go
    // through the character set when the page is written.
    toc.logoAlt = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe2\x82\xac");
    FramesetStyle frames;
    frames.charset = "Shift_JIS";
    frames.mainName = "index.html";
    frames.mainTitle = "T";
    frames.listTitleHtml = true;
    ScriptedPrompts prompts;
    TocPages pages(toc, frames, output, failures, ProgressSink::none());
    // Writes the contents pages and framesets in one go. The test then reads the bytes back from
    // disk, because the encoding and the line ends do not show in the text held in memory.
    pages.MakeTOCFiles(doc->child("helpbook"));
    EXPECT_FALSE(failures.any());
    const QByteArray root = testfiles::read(out() + "/toc.html");
    EXPECT_TRUE(root.contains("charset=Shift_JIS\">\r\n"));
    // The four bytes are the two characters in Shift_JIS, which the set can hold, while the euro
    // sign after them is written as a number.
    EXPECT_TRUE(root.contains("alt=\"\x93\xfa\x96\x7b&#8364;\"")) << root.toStdString();
    // The chapter's name has the same two characters, but as numeric references: 26085 and 26412
    // are their Unicode values.
    EXPECT_TRUE(root.contains(">&#26085;&#26412;</a></b>"));
    EXPECT_FALSE(root.contains("\r\r"));
    // Equal counts mean that no line feed stands without its carriage return; the check before
    // shows that none was converted twice.
    EXPECT_EQ(root.count("\n"), root.count("\r\n"));
    const QByteArray chapter = testfiles::read(out() + "/toc1.html");
    EXPECT_TRUE(chapter.contains(">x&euro;</a>")) << chapter.toStdString();
    // The first page belongs to index.html, while later ones get a frameset named after their
    // source file.
    EXPECT_TRUE(QFileInfo::exists(out() + "/index_x.html"));
    // The list pairs each frameset with its page's title, and the title is in HTML form because
    // listTitleHtml is set.
    EXPECT_EQ(pages.cslinks(), "index.html = Top\nindex_x.html = x&euro;\n");

    // A reference for a character the set cannot hold; plain text refuses it.
    output.writePage("a.html", QString::fromUtf8("\xc3\xa9 \xe2\x82\xac\nb"), "Shift_JIS");
    // The accented letter is missing from Shift_JIS as well, so both characters become references,
    // and the line feed turns into CR LF.
    EXPECT_EQ(testfiles::read(out() + "/a.html"), "&#233; &#8364;\r\nb");
    // A file of its own line end in the same output.
    output.writePage("b.txt", "x\ny\n", "UTF-8", PageOutput::Kind::PlainText, QString(), "\n");
    EXPECT_EQ(testfiles::read(out() + "/b.txt"), "x\ny\n");
    // In plain text a reference would be read as literal characters, so a character the set lacks
    // has to end in an error.
    EXPECT_THROW(output.writePage("a.txt", QString::fromUtf8("\xe2\x82\xac"), "ISO-8859-1", PageOutput::Kind::PlainText),
                 QPError);
    // The refusal must come before anything is left on disk.
    EXPECT_FALSE(QFileInfo::exists(out() + "/a.txt"));
}

TEST_F(SharedWriters, KeywordsSortByCollationThenExactly) {
    std::vector<KeywordEntry> entries;
    // Each source is the entry's position in this list, so the result shows where every entry
    // went. The literals are split after the hex escape because the letters "be" that follow would
    // otherwise be read as part of it.
    for (const char* k : {"Zebra", "\xc3\x9c" "berblick", "apple", "Apple", "apple", "caf\xc3\xa9", "cafe", "", "10", "9"})
        entries.push_back({QString::fromUtf8(k), QString::number(entries.size())});
    sortKeywords(entries);
    QStringList order;
    for (const KeywordEntry& e : entries)
        order.append(e.keyword + "@" + e.source);
    // The empty word comes first, and "10" stands before "9" because digits are compared as text.
    // Lower case precedes upper case, accented letters stay next to their base letter, and equal
    // words keep their order of entry, here 2 before 4.
    EXPECT_EQ(order.join(" ").toStdString(),
              QString::fromUtf8("@7 10@8 9@9 apple@2 apple@4 Apple@3 cafe@6 caf\xc3\xa9@5 \xc3\x9c" "berblick@1 Zebra@0")
                  .toStdString());
    const std::vector<KeywordRow> rows = groupKeywords(entries);
    // Ten entries become eight rows: the three spellings of "apple" share one, while "cafe" and
    // its accented form remain apart.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[3].keyword, "apple");
    // The row takes the spelling of its first entry and lists the sources in sorted order, so
    // grouping depends on the entries having been sorted before.
    EXPECT_EQ(rows[3].sources, (QStringList{"2", "4", "3"}));
}

TEST_F(SharedWriters, IndexPageByFlavourAndCharacterSet) {
    // Keywords and sources are given raw here, since the index page does its own escaping of both.
    const std::vector<KeywordRow> rows{{QString::fromUtf8("Caf\xc3\xa9 <b>"), {"a.html", "b c.html"}}, {"z", {"z.html"}}};
    IndexStyle style;
    style.charset = "UTF-8";
    style.version = "9.9";
    style.font = "Arial";
    style.fontSize = "11";
    RecordingProgress progress;
    const QString css = keywordIndexPage(rows, style, progress);
    // The progress ends at the number of rows, not at the number of links, of which there are
    // three.
    EXPECT_EQ(progress.value, 2);
    EXPECT_TRUE(css.contains("<title>Quillpath Web-based Index</title>\n<meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=UTF-8\">"));
    EXPECT_TRUE(css.contains(".tocpage { font-family: Arial; font-size: 11px;"));
    // The first source is linked by the keyword and each further one by its number, so the second
    // link reads "2".
    EXPECT_TRUE(css.contains("<tr><td class=\"tocpage\">&nbsp;<a href=\"a.html\" target=\"qpmain\">Caf&eacute; &lt;b&gt;</a>, "
                             "<a href=\"b%20c.html\" target=\"qpmain\">2</a></td></tr>\n"
                             "<tr><td class=\"tocpage\">&nbsp;<a href=\"z.html\" target=\"qpmain\">z</a></td></tr>\n"
                             "</table></body></html>"));
    // The same rows are written again with font tags in place of classes; the title is the other
    // value the style can replace.
    style.styleBlock = false;
    style.title = "Index";
    const QString html32 = keywordIndexPage(rows, style, progress);
    EXPECT_FALSE(html32.contains("<style"));
    EXPECT_TRUE(html32.contains("<title>Index</title>"));
    EXPECT_TRUE(html32.contains("<tr><td><font face=\"Arial\" size=\"2\">&nbsp;<a href=\"z.html\" target=\"qpmain\">z</a>"
                                "</font></td></tr>\n"));
}

TEST_F(SharedWriters, SearchDataAndTemplate) {
    auto doc = load("<helpbook><page name=\"Caf\xc3\xa9\" source=\"a b.html\" key=\"One, Two,x\" desc=\"&quot;d&quot;\"/>"
                    "<chapter><page name=\"P\" source=\"p.html\"/></chapter></helpbook>");
    // The list is flat, so the page inside the chapter is counted like the one beside it.
    const auto pages = ChapterNumbers::allPages(doc->child("helpbook"));
    RecordingProgress progress;
    const SearchData entities = CompileSearch(pages, true, progress);
    EXPECT_EQ(entities.count, 2);
    EXPECT_TRUE(entities.script.startsWith("keys[0]=\"one two x\";\ntitle[0]=\"Caf\\u0026eacute;\";\n"
                                           "descp[0]=\"\\\"d\\\"\";\npath[0]=\"a%20b.html\";\nkeys[1]=\"\";\n"))
        << entities.script.toStdString();
    ASSERT_EQ(entities.keywords.size(), 3u);
    // The keyword rows keep the original case and the unencoded source, unlike the script, because
    // the index page escapes them itself.
    EXPECT_EQ(entities.keywords[1].keyword, "Two");
    EXPECT_EQ(entities.keywords[1].source, "a b.html");
    EXPECT_TRUE(CompileSearch(pages, false, progress).script.contains(QString::fromUtf8("title[0]=\"Caf\xc3\xa9\"")));
    // With the last argument false the pages yield no search data, so the count stays 0.
    const SearchData walked = CompileSearch(pages, true, progress, false);
    EXPECT_EQ(walked.count, 0);
    EXPECT_EQ(progress.value, 1);

    // Replacement is done in a single pass: the "##B##" that came in as the value of A is not
    // replaced again, and a mark without a value stays in the text.
    EXPECT_EQ(fillTemplate("##A## ##B## ##C## ##A##", {{"A", "##B##"}, {"B", "b"}}), "##B## b ##C## ##B##");
}

// The search data's keyword rows and the help index leave out the same blank
// words, so neither writes an index row without a name.
TEST_F(SharedWriters, BlankKeywordsMakeNoIndexRows) {
    // The first page mixes real words with empty and blank ones, the second has none, and in the
    // third a pair of quotation marks is all there is, which leaves no word either.
    auto doc = load("<helpbook><page name=\"A\" source=\"a.html\" key=\"One,, ,Two, \"/>"
                    "<page name=\"B\" source=\"b.html\" key=\"\"/>"
                    "<page name=\"C\" source=\"c.html\" key=\"&quot;&quot;, ,\"/></helpbook>");
    const auto pages = ChapterNumbers::allPages(doc->child("helpbook"));
    RecordingProgress progress;
    QStringList search;
    for (const KeywordEntry& k : CompileSearch(pages, false, progress).keywords)
        search << k.keyword + "@" + k.source;
    // The second list is built in the same form from the function that feeds the help index, so
    // the two can be compared directly.
    QStringList index;
    for (const KeywordEntry& k : pageKeywords(pages, progress))
        index << k.keyword + "@" + k.source;
    EXPECT_EQ(search, (QStringList{"One@a.html", "Two@a.html"}));
    // Comparing with the other result, not with a second literal, ties the two functions together
    // if the rule for blank words changes.
    EXPECT_EQ(index, search);
}

TEST_F(SharedWriters, CopyStepReportsEverythingAtItsEnd) {
    const QString source = tmp.filePath("Source");
    testfiles::write(source + "/a.html", "a");
    testfiles::write(source + "/.svn/x", "x");
    testfiles::write(source + "/sub/b.html", "b");
    // The target does not exist yet when the link is made, but it is created before the copy
    // starts, so the step meets a link to a folder.
    QFile::link(tmp.filePath("Elsewhere"), source + "/link");
    QDir().mkpath(tmp.filePath("Elsewhere"));
    const QString images = tmp.filePath("qpimages");
    testfiles::write(images + "/i.gif", "i");
    const QString logo = tmp.filePath("logo.gif");
    testfiles::write(logo, "l");

    OutputWriter writer;
    // A page queued before the step whose write the system refuses: the
    // step waits for it and keeps it for the run's one alert about such
    // files, under the page's own step.
    writer.write(tmp.filePath("missing/page.html"), "p", "SaveNavBar");
    StaticItems items{source, out(), images, logo, CopyOptions{true, false, false, QString()}, QString()};
    RecordingProgress progress;
    ScriptedPrompts prompts;
    // One answer is enough, since the step collects what it has to tell into a single alert.
    prompts.answer(1);
    // An item left out on purpose does not make the step return false, although the step is listed
    // among the failed ones below.
    EXPECT_TRUE(CopyStaticItems(items, writer, progress, failures));
    for (const char* f : {"a.html", "sub/b.html", "qpimages/i.gif", "logo.gif"})
        EXPECT_TRUE(QFileInfo::exists(out() + "/" + f)) << f;
    EXPECT_FALSE(QFileInfo::exists(out() + "/.svn"));
    // Two source files, one image and the logo make four; the skipped folder and the link are not
    // counted.
    EXPECT_EQ(progress.value, 4);
    // The user's item left out is told as it is.
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "These items were left out:\n" + source + "/link is a link to a folder and was not copied.");
    // The queued page's step comes first because the copy step collects the writer's results
    // before it reports its own trouble.
    EXPECT_EQ(failures.failed(), (QStringList{"SaveNavBar", "CopyStaticItems"}));
    EXPECT_EQ(failures.unwrittenFiles(), QStringList{tmp.filePath("missing/page.html")});
    // The step has already taken the failed write out of the writer, so waiting again finds
    // nothing to report twice.
    EXPECT_TRUE(writer.wait().empty());

    // No source folder: reported, and the images and logo are copied all the same.
    QDir(out()).removeRecursively();
    QDir().mkpath(out());
    items.sourceFolder = tmp.filePath("NoSource");
    items.imagesFolder = tmp.filePath("NoImages");
    ScriptedPrompts second;
    second.answer(1);
    // A missing source folder makes the step return false, unlike a single item left out.
    EXPECT_FALSE(CopyStaticItems(items, writer, progress, failures));
    ASSERT_EQ(second.alerts().size(), 1u);
    EXPECT_TRUE(second.alerts()[0].explanation.contains("The source folder could not be found."));
    EXPECT_TRUE(QFileInfo::exists(out() + "/logo.gif"));
}

// A step that meets a reason on disk (the user's item in the way, a file
// that cannot be read, a folder gone) tells it as it is: one alert that
// names the item once and the reason, with no request for a report, and
// the step failed.
TEST_F(SharedWriters, StepsThatMeetAReasonOnDiskTellItWithoutAskingForAReport) {
    const QString source = tmp.filePath("Source");
    const QString images = tmp.filePath("Components/qpimages");
    const QString form = tmp.filePath("Components/qpsearchform_css.html");
    testfiles::write(source + "/a.html", "a");
    testfiles::write(images + "/i.gif", "i");
    testfiles::write(form, "<form>##SEARCHDATA##</form>");
    // Takes its own failure list, which hides the fixture's, so that each situation is judged
    // alone. The copy step reports to that list by itself.
    const auto copy = [&](StepFailures& failures) {
        OutputWriter writer;
        RecordingProgress progress;
        CopyStaticItems(StaticItems{source, out(), images, QString(), CopyOptions{}, QString()}, writer, progress,
                        failures);
    };
    // The search pages tell of trouble by throwing, so the report that a publisher's step would
    // make is made here.
    const auto search = [&](StepFailures& failures) {
        PageOutput output(out(), failures);
        SearchPagesStyle style;
        style.componentsFolder = tmp.filePath("Components");
        try {
            writeSearchPages(output, SearchData{}, style);
        } catch (const std::exception& e) {
            failures.report("SaveSearch", e);
        }
    };
    // make sets up the situation and step runs the code under test; step_ is the name under which
    // the failure must be recorded. An empty item means that the message names none.
    struct Row {
        const char* what;
        std::function<void()> make;  // the situation
        std::function<void(StepFailures&)> step;
        const char* step_;
        QString item;    // named once
        QString reason;  // named after it
    };
    // In the first row a file called "qpimages" is copied from the source into the output, where
    // the images folder of that name should go next. The others take away read permission or
    // remove the whole source folder. The expected reason for an unreadable file comes from the
    // system, so it follows the locale.
    const Row rows[] = {
        {"a source item in the way of the shipped images",
         [&] { testfiles::write(source + "/qpimages", "mine"); }, copy, "CopyStaticItems", images,
         "a file of that name is in the way"},
        {"an unreadable shipped image", [&] { ::chmod(QFile::encodeName(images + "/i.gif").constData(), 0); }, copy,
         "CopyStaticItems", images + "/i.gif", QString::fromLocal8Bit(std::strerror(EACCES))},
        {"the source folder gone", [&] { QDir(source).removeRecursively(); }, copy, "CopyStaticItems", QString(),
         "The source folder could not be found."},
        {"an unreadable search form", [&] { ::chmod(QFile::encodeName(form).constData(), 0); }, search, "SaveSearch",
         form, QString::fromLocal8Bit(std::strerror(EACCES))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An output left over from the row before could hide or cause a conflict, so each row
        // starts with an empty folder.
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        row.make();
        StepFailures failures{"PubTestWin"};
        ScriptedPrompts prompts;
        prompts.answer(1);
        {
            // The override covers the step alone; the files are made readable again and the alerts
            // examined after it has ended.
            NoReadOverride asUser;
            row.step(failures);
        }
        ::chmod(QFile::encodeName(images + "/i.gif").constData(), 0644);
        ::chmod(QFile::encodeName(form).constData(), 0644);
        // Undoes what the row changed. Writing the page again also brings back the source folder
        // that one of the rows removes.
        QFile::remove(source + "/qpimages");
        testfiles::write(source + "/a.html", "a");

        const std::vector<Prompts::Alert> alerts = prompts.alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message.toStdString(), "One or more help files could not be published.");
        const QString detail = alerts[0].explanation;
        EXPECT_FALSE(detail.contains("Please report")) << detail.toStdString();
        if (!row.item.isEmpty()) {
            // The blank after the path keeps a longer path that begins with the same text, such as
            // a file within the images folder, from being counted.
            EXPECT_EQ(detail.count(row.item + " "), 1) << detail.toStdString();
        }
        EXPECT_TRUE(detail.contains(row.reason)) << detail.toStdString();
        // For a row without an item, indexOf gives 0, so the check then asks only that the reason
        // does not open the message.
        EXPECT_GT(detail.indexOf(row.reason), detail.indexOf(row.item)) << detail.toStdString();
        EXPECT_EQ(failures.failed(), QStringList{row.step_});
        // That list is for files the system refused to write; trouble with reading or with an item
        // in the way must not appear in it.
        EXPECT_TRUE(failures.unwrittenFiles().isEmpty());
    }
}

TEST_F(SharedWriters, GeneratorShapeAndAssets) {
    StepFailures none("PubTestWin");
    EXPECT_EQ(PublishGenerator::finishHeadline("Apple Help", none),
              "Publication is complete! Your new Apple Help system is now ready to use.");
    // With no failure the guidance text is passed on alone, without a list of steps.
    EXPECT_EQ(PublishGenerator::finishDetail(none, "Guide."), "Guide.");
    StepFailures some("PubTestWin");
    some.record("SaveIndex");
    some.record("WriteHHP");
    // This step and the next share one description, so that the finished text must name the
    // table-of-contents pages only once.
    some.record("CreateTOC");
    some.record("CreateTOCSub");
    EXPECT_EQ(PublishGenerator::finishHeadline("HTML Help", some),
              "Publication has ended, but parts of your HTML Help system could not be published.");
    // The extra pair supplies a description for a step that belongs to one publisher, while the
    // other steps are described without help from the caller. The order is that of recording.
    EXPECT_EQ(PublishGenerator::finishDetail(some, "Guide.", {{"WriteHHP", "the project file"}}),
              "These steps failed: the keyword index; the project file; the table-of-contents pages. The messages "
              "shown during publishing tell why. Guide.");

    const QString jpeg = tmp.filePath("logo.jpg");
    // Width and height differ, so that mixing them up would give 5 in place of the expected 7.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(jpeg, "JPEG"));
    const QString gif = QStringLiteral(QP_SOURCE_DIR) + "/resources/Components/qpimages/indent.gif";
    int w = 0, h = 0;
    EXPECT_TRUE(readLogoSize(jpeg, w, h));
    EXPECT_EQ(w, 7);
    // The same file that was measured above is refused when only GIF is allowed, so the refusal is
    // due to its kind.
    EXPECT_FALSE(readLogoSize(jpeg, w, h, LogoKinds::GifOnly));
    EXPECT_TRUE(readLogoSize(gif, w, h, LogoKinds::GifOnly));
    EXPECT_EQ(tabPresets().size(), 9);
    EXPECT_EQ(tabPresets()[3].contents, "Inhalt");

    const QStringList menu{"a", "b", "c"};
    EXPECT_EQ(PublisherSettings::menuIndex(menu, "2"), 2);
    // Valid positions are 0 to 2; anything beyond either end falls back to the first entry, so the
    // result can be used as an index into this menu.
    EXPECT_EQ(PublisherSettings::menuIndex(menu, "3"), 0);
    EXPECT_EQ(PublisherSettings::menuIndex(menu, "-1"), 0);
    // Entries are matched without regard to case, and a text that matches none gives the fallback
    // passed by the caller, here 2.
    EXPECT_EQ(PublisherSettings::matchMenu(menu, "B"), 1);
    EXPECT_EQ(PublisherSettings::matchMenu(menu, "x", 2), 2);
}
