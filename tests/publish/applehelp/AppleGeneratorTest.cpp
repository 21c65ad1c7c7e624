/*
 * Runs the Apple Help generator on whole projects in a temporary folder and checks the book left
 * on disk, the failed steps, the progress labels and the finish texts in QPGlobals. The fixture
 * sets the shared publishing flags and builds a job either from the stored web project or from a
 * few lines of XML whose page sources it writes itself. A test queues the prompt answers, runs the
 * generator and only then reads its results. Much of the expected HTML is spelled out by hand, so
 * a change to the markup has to be made here as well. Two helpers near the end scan pages for
 * syntax faults and for the paths their links lead to.
 */
#include "core/QPGlobals.h"
#include "publish/applehelp/AppleGenerator.h"
#include "publish/common/PublishProject.h"
#include "support/Golden.h"
#include "support/LinksOut.h"
#include "support/ScriptedPrompts.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QUrl>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>

namespace {

// Ends up in the generator line of the pages, so a fixed value keeps the expected text independent
// of the real version.
const QString kVersion = QStringLiteral("9.9");
// A fixed list, so the options do not depend on the fonts installed on the machine.
const QStringList kFonts{"Alpha Sans", "Beta Serif"};

class AppleGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These flags are global, so each test sets them anew and does not inherit what an earlier
        // one left.
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::defhfext = ".html";
        // Cleared first, so a true value after a run can only come from that run.
        QPGlobals::pubfinsuccess = false;
        out = tmp.filePath("Help");
        QDir().mkpath(out);
        // Read again for each test, because a run that saves its settings writes them into the
        // project's nodes.
        project = PublishProject::read(testfiles::fixture("publish/webproject/Fixture.qpj"));
    }

    // The fixture's own settings, tweaked.
    ApplePublishJob fixtureJob(const std::function<void(AppleOptions&)>& tweak = {}) {
        ApplePublishJob job;
        job.options = AppleOptions::load(project.settings("AppleHelp"), kFonts);
        // Whatever the stored settings say, a run does not save unless the test asks for it. The
        // tweak comes afterwards so that it can switch saving on again.
        job.options.saveSettings = false;
        if (tweak)
            tweak(job.options);
        job.helpbook = project.helpbook;
        job.sourceFolder = project.sourceFolder;
        job.outputFolder = out;
        // The node a saving run writes the options to. A tweak changes only the options above, so
        // the node keeps the stored values until then.
        job.settings = project.settings("AppleHelp");
        job.version = kVersion;
        return job;
    }

    // A table of contents of its own over an empty source folder that holds
    // every page's source.
    ApplePublishJob tocJob(const char* xml, const std::function<void(AppleOptions&)>& tweak = {}) {
        auto doc = XmlRef::newDocument();
        EXPECT_TRUE(doc->load_string(xml));
        ApplePublishJob job;
        job.options = AppleOptions::defaults(kFonts);
        // Gives the contents pages a text title. It is set before the tweak, so a test can still
        // replace it.
        job.options.logoText = "Help";
        if (tweak)
            tweak(job.options);
        // The reference is made with the shared document and not the node alone, because the local
        // handle ends with this function while the job goes on using the tree.
        job.helpbook = XmlRef(doc, doc->child("helpbook"));
        job.sourceFolder = tmp.filePath("Source");
        QDir().mkpath(job.sourceFolder);
        // Finds pages at any depth, but XPath names are case-sensitive, so a "PAGE" element gets
        // no source file.
        for (pugi::xpath_node p : doc->select_nodes("//page")) {
            const QString source = QString::fromUtf8(p.node().attribute("source").value());
            // The stored path is decoded before it is used on disk: "Guide/My Page%20One.html" is
            // written as "Guide/My Page One.html". A page without a source is left out.
            if (!source.isEmpty())
                testfiles::write(job.sourceFolder + "/" + QPGlobals::DecodeSourcePath(source), "page");
        }
        job.outputFolder = out;
        job.version = kVersion;
        return job;
    }

    // Latin-1 maps each byte to one character, so reading a page cannot fail on its bytes. Text in
    // another character set would come out changed.
    QString page(const QString& name) const { return QString::fromLatin1(testfiles::read(out + "/" + name)); }

    QTemporaryDir tmp;
    // The jobs take a copy of this path, so a test that wants another folder has to assign it
    // before it builds the job.
    QString out;
    PublishProject project;
};

}  // namespace

TEST_F(AppleGeneratorTest, GoldenBooks) {
    // The name of a variant also selects its golden set. The last one changes several options at
    // once, among them a contents width that is only a blank.
    const std::pair<const char*, std::function<void(AppleOptions&)>> variants[] = {
        {"apple-css-latin1", {}},
        {"apple-html32-latin1", [](AppleOptions& o) { o.htmlFlavour = 1; }},
        {"apple-css-macroman", [](AppleOptions& o) { o.charSet = 7; }},
        {"apple-html32-macroman",
         [](AppleOptions& o) {
             o.htmlFlavour = 1;
             o.charSet = 7;
             o.tocIcon = 4;
             o.frameBorder = true;
             o.tocWidth = " ";
         }},
    };
    for (const auto& [name, tweak] : variants) {
        SCOPED_TRACE(name);
        // Emptied for each variant, so files of the one before cannot end up in the comparison.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScriptedPrompts prompts;
        AppleGenerator generator(fixtureJob(tweak));
        // Ends the test if the run fails, since comparing a half-written book would only add
        // noise.
        ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
        EXPECT_FALSE(generator.failures().any()) << generator.failures().failed().join(", ").toStdString();
        EXPECT_TRUE(prompts.alerts().empty());
        golden::expectGolden(out, project.sourceFolder, name);
    }
}

TEST_F(AppleGeneratorTest, FinishStateAndProgressOfACompleteRun) {
    ScriptedPrompts prompts;
    RecordingProgress progress;
    AppleGenerator generator(fixtureJob(), progress);
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_EQ(QPGlobals::pubfinfolder, out);
    EXPECT_EQ(QPGlobals::pubfintext1, "Publication is complete! Your new Apple Help Book is now ready.");
    EXPECT_EQ(QPGlobals::pubfintext2, "See the Quillpath User Guide and the Apple Help Documentation for details on "
                                      "how to index and use your new Apple Help Book.");
    // The labels are kept in the order they were set, repeats included. The empty one at the end
    // and the value of 0 below show that the display is reset once the run is over.
    EXPECT_EQ(progress.labels, QStringList({"Validating Source Path Links in TOC...",
                                            "Validating Source Path Links in TOC...", "Publishing Source Files...",
                                            "Publishing Apple Help Book Files...",
                                            "Publishing Apple Help Book Files...", "Finishing...", ""}));
    EXPECT_EQ(progress.maximum, 100);
    EXPECT_EQ(progress.value, 0);
    EXPECT_FALSE(generator.broadcast());  // not asked to save
}

// The rows of the chapter pages of chapter A holding page P1 and chapter A1,
// A1 holding page P2, written out by hand.
// A source page torn by a save killed inside its write in place, whatever
// its path holds, is put back by the run's walk, published whole and named.
TEST_F(AppleGeneratorTest, TornPagesAtAnyNameArePutBackPublishedWholeAndNamed) {
    ScriptedPrompts prompts;
    const ApplePublishJob job = tocJob(sourcenames::helpbook().toUtf8().constData());
    sourcenames::TornPages torn;
    // Planted after tocJob has written its plain pages and before the run, whose walk has to come
    // across them.
    ASSERT_TRUE(torn.plant(job.sourceFolder, tmp.filePath("twins")));
    AppleGenerator generator(job);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    // The finish text is handed over too, because that is where the restored pages are to be
    // named.
    sourcenames::expectPutBackAndCopied(torn, out, QPGlobals::pubfintext2);
}

TEST_F(AppleGeneratorTest, HandWrittenNestedRows) {
    ScriptedPrompts prompts;
    // Chapters are numbered in document order, a chapter before the ones inside it: A is 1 and A1
    // is 2. Their pages are toc1.html and toc2.html, while toc.html shows the book with no chapter
    // open.
    AppleGenerator generator(tocJob("<helpbook><chapter name=\"A\"><page name=\"P1\" source=\"p1.html\"/>"
                                    "<chapter name=\"A1\"><page name=\"P2\" source=\"d/p2.html\"/></chapter>"
                                    "</chapter></helpbook>"));
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    const QString table = "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>\n";
    // The spacer grows by 16 pixels for each level, and the icon cell grows with it from 20 to 36
    // to 52.
    const QString spacer16 = "<img src=\"qpimages/indent.gif\" width=\"16\" height=\"1\" border=\"0\">";
    const QString spacer32 = "<img src=\"qpimages/indent.gif\" width=\"32\" height=\"1\" border=\"0\">";
    const QString open = "<img src=\"qpimages/bookblueopen.gif\" width=\"16\" height=\"16\" border=\"0\" "
                         "alt=\"Selected Chapter\">";
    const QString closed = "<img src=\"qpimages/bookblue.gif\" width=\"16\" height=\"16\" border=\"0\" alt=\"Chapter\">";
    const QString doc = "<img src=\"qpimages/docwhite.gif\" width=\"16\" height=\"15\" border=\"0\" alt=\"Page\">";
    // An open chapter links to the page one level up, which closes it again. For A that is
    // toc.html.
    const QString rowA =
        table + "<td align=\"right\" valign=\"top\" width=\"20\" class=\"toccat\"><a href=\"toc.html\" "
                "target=\"qptoc\">" + open + "</a></td>\n<td align=\"left\" class=\"toccat\"><a href=\"toc.html\" "
                "target=\"qptoc\">A</a></td></tr></table>\n";
    // One level down: a 16-pixel spacer and a cell of 20 + 16 = 36.
    const QString rowP1 =
        table + "<td align=\"right\" valign=\"top\" width=\"36\" class=\"tocpage\">" + spacer16 +
        "<a href=\"p1.html\" target=\"qpmain\">" + doc + "</a></td>\n<td align=\"left\" class=\"tocpage\"><a "
        "href=\"p1.html\" target=\"qpmain\">P1</a></td></tr></table>\n";
    // A closed chapter links to its own page, so a click on A1 leads to toc2.html.
    const QString closedA1 =
        table + "<td align=\"right\" valign=\"top\" width=\"36\" class=\"toccat\">" + spacer16 +
        "<a href=\"toc2.html\" target=\"qptoc\">" + closed + "</a></td>\n<td align=\"left\" class=\"toccat\"><a "
        "href=\"toc2.html\" target=\"qptoc\">A1</a></td></tr></table>\n";
    // The same row once A1 is open: only the icon and the target change, and the link now goes
    // back to toc1.html, the page of A.
    const QString openA1 =
        table + "<td align=\"right\" valign=\"top\" width=\"36\" class=\"toccat\">" + spacer16 +
        "<a href=\"toc1.html\" target=\"qptoc\">" + open + "</a></td>\n<td align=\"left\" class=\"toccat\"><a "
        "href=\"toc1.html\" target=\"qptoc\">A1</a></td></tr></table>\n";
    // Two levels down the cell is 20 + 2 * 16 = 52 wide. The link keeps the folder "d/" of the
    // source, as the copied pages keep their relative paths.
    const QString rowP2 =
        table + "<td align=\"right\" valign=\"top\" width=\"52\" class=\"tocpage\">" + spacer32 +
        "<a href=\"d/p2.html\" target=\"qpmain\">" + doc + "</a></td>\n<td align=\"left\" class=\"tocpage\"><a "
        "href=\"d/p2.html\" target=\"qpmain\">P2</a></td></tr></table>\n";
    // Cuts away all that stands before the first row, so the head of the page and the title area
    // play no part in the comparison.
    const auto rows = [](const QString& page) {
        return page.mid(page.indexOf("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>"));
    };
    EXPECT_EQ(rows(page("toc1.html")), rowA + rowP1 + closedA1 + "</body></html>");
    EXPECT_EQ(rows(page("toc2.html")), rowA + rowP1 + openA1 + rowP2 + "</body></html>");
    // P1's frameset shows chapter 1's page, P2's chapter 2's; no main frameset.
    EXPECT_TRUE(page("index_p1.html").contains("<frame name=\"qptoc\" src=\"toc1.html\""));
    EXPECT_TRUE(page("index_p2.html").contains("<frame name=\"qptoc\" src=\"toc2.html\""));
    // The main frameset belongs to the first page at the top level, and here both pages lie inside
    // chapters.
    EXPECT_FALSE(QFileInfo::exists(out + "/index.html"));
    EXPECT_EQ(generator.cslinks(), "index_p1.html = P1\nindex_p2.html = P2\n");
}

// The top-level rows for chapter A holding chapter A1, chapter B and page P,
// on the page of A1, written out by hand (HTML 3.2).
TEST_F(AppleGeneratorTest, HandWrittenTopLevelRows) {
    ScriptedPrompts prompts;
    // A is chapter 1, A1 is 2 and B is 3, so the page under test is toc2.html.
    AppleGenerator generator(tocJob("<helpbook><chapter name=\"A\"><chapter name=\"A1\"/></chapter>"
                                    "<chapter name=\"B\"/><page name=\"P &amp; Q\" source=\"p.html\"/></helpbook>",
                                    [](AppleOptions& o) { o.htmlFlavour = 1; }));
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    const QString table = "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>\n";
    const QString font = "<font face=\"Arial, Helvetica, sans-serif\" size=\"2\">";
    const QString open = "<img src=\"qpimages/bookblueopen.gif\" width=\"16\" height=\"16\" border=\"0\" "
                         "alt=\"Selected Chapter\">";
    const QString closed = "<img src=\"qpimages/bookblue.gif\" width=\"16\" height=\"16\" border=\"0\" alt=\"Chapter\">";
    const QString doc = "<img src=\"qpimages/docwhite.gif\" width=\"16\" height=\"15\" border=\"0\" alt=\"Page\">";
    // On the page of A1 both A and A1 are open and link one level up, to toc.html and toc1.html,
    // while the closed B links to its own toc3.html. This flavour uses font tags where the other
    // has classes, and sets chapter names in bold but not page names.
    const QString expected =
        table + "<td align=\"right\" valign=\"top\" width=\"20\">" + font + "<a href=\"toc.html\" target=\"qptoc\">" +
        open + "</a></font></td>\n<td align=\"left\">" + font +
        "<b><a href=\"toc.html\" target=\"qptoc\">A</a></b></font></td></tr></table>\n" +
        table + "<td align=\"right\" valign=\"top\" width=\"36\">" + font +
        "<img src=\"qpimages/indent.gif\" width=\"16\" height=\"1\" border=\"0\"><a href=\"toc1.html\" "
        "target=\"qptoc\">" + open + "</a></font></td>\n<td align=\"left\">" + font +
        "<b><a href=\"toc1.html\" target=\"qptoc\">A1</a></b></font></td></tr></table>\n" +
        table + "<td align=\"right\" valign=\"top\" width=\"20\">" + font + "<a href=\"toc3.html\" target=\"qptoc\">" +
        closed + "</a></font></td>\n<td align=\"left\">" + font +
        "<b><a href=\"toc3.html\" target=\"qptoc\">B</a></b></font></td></tr></table>\n" +
        table + "<td align=\"right\" valign=\"top\" width=\"20\">" + font + "<a href=\"p.html\" target=\"qpmain\">" +
        doc + "</a></font></td>\n<td align=\"left\">" + font +
        "<a href=\"p.html\" target=\"qpmain\">P &amp; Q</a></font></td></tr></table>\n</body></html>";
    const QString toc2 = page("toc2.html");
    EXPECT_EQ(toc2.mid(toc2.indexOf(table)), expected);
    // P is the main page: its frameset is "index" with the Apple meta lines, written once.
    EXPECT_EQ(generator.cslinks(), "index.html = P &amp; Q\n");
    // No help title was set, yet the line is written, with empty content.
    EXPECT_TRUE(page("index.html").contains("<meta name=\"AppleTitle\" content=\"\">"));
    // The text title, the robots line, no style block.
    EXPECT_TRUE(toc2.contains("<meta name=\"robots\" content=\"noindex\">\n</head>\n"));
    EXPECT_TRUE(toc2.contains("<tr><td><font face=\"Arial, Helvetica, sans-serif\" size=\"4\" color=\"#000000\"><b>Help"
                              "</b></font></td></tr>"));
}

TEST_F(AppleGeneratorTest, TheMainFramesetCarriesTheAppleMetaLines) {
    // Lies outside both the source and the output folder, so an icon found in the book can only
    // have been put there by the run.
    QTemporaryDir icons;
    const QString icon = icons.filePath("my icon.gif");
    ASSERT_TRUE(testfiles::write(icon, testfiles::read(QStringLiteral(QP_SOURCE_DIR) +
                                                       "/resources/Components/qpimages/bookred.gif")));
    // Set before tocJob is called, because the job copies the path. The blank in the name has to
    // appear as "%20" in the icon line.
    out = tmp.filePath("My Help");
    QDir().mkpath(out);
    ScriptedPrompts prompts;
    AppleGenerator generator(tocJob(
        "<helpbook><chapter name=\"C\"><page name=\"In\" source=\"in.html\" key=\"k\"/></chapter>"
        "<page name=\"Main\" source=\"main.html\" key=\"a, &quot;b&quot;\" desc=\"x &lt; y\"/></helpbook>",
        [&](AppleOptions& o) {
            // Options hold plain text. The generator does the escaping, so the "&" is expected as
            // "&amp;" in the page.
            o.helpTitle = "R&D Help";
            o.iconFile = icon;
            o.useAppleFont = true;
            o.appleFont = "Osaka";
            o.useSearchFont = true;
            o.searchFont = "Hira & Co";
            // The width is not a number and is expected in the frameset as typed, giving
            // cols="abc,*".
            o.tocWidth = "abc";
            o.frameBorder = true;
        }));
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    const QString main = page("index.html");
    // The whole page is compared, so the order of the lines and each line break count. The icon
    // path starts with the name of the book's folder, not at the page.
    EXPECT_EQ(main,
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
              "\"http://www.w3.org/TR/html4/loose.dtd\">\n"
              "<html><head><title>R&amp;D Help</title>\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\n"
              "<meta name=\"generator\" content=\"Quillpath 9.9\">\n"
              "<meta name=\"AppleTitle\" content=\"R&amp;D Help\">\n"
              "<meta name=\"AppleIcon\" content=\"My%20Help/my%20icon.gif\">\n"
              "<meta name=\"AppleFont\" content=\"Osaka\">\n"
              "<meta name=\"AppleSearchResultsFont\" content=\"Hira &amp; Co\">\n"
              "<meta name=\"keywords\" content=\"a, &quot;b&quot;\">\n"
              "<meta name=\"description\" content=\"x &lt; y\">\n"
              "</head>\n"
              "<frameset cols=\"abc,*\" frameborder=\"1\" framespacing=\"1\" border=\"1\">\n"
              "<frame name=\"qptoc\" src=\"toc.html\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">\n"
              "<frame name=\"qpmain\" src=\"main.html\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">\n"
              "<noframes><body bgcolor=\"#FFFFFF\" text=\"#666666\">\n"
              "<p>This page utilizes frames, but your browser does not support frames. To view this page, please use "
              "a web browser that supports frames, such as Internet Explorer, Netscape, Safari, etc.</p>\n"
              "</body></noframes></frameset></html>\n");
    // A page frameset has no Apple lines but its own keywords and description.
    const QString in = page("index_in.html");
    // The search is case-sensitive and covers the Apple title, icon and font lines at once.
    EXPECT_FALSE(in.contains("Apple"));
    // The page has a key but no description, and the description line is written all the same,
    // with empty content.
    EXPECT_TRUE(in.contains("<meta name=\"keywords\" content=\"k\">\n<meta name=\"description\" content=\"\">\n"));
    // The page lies in chapter C, so its frameset opens that chapter's contents page and not
    // toc.html.
    EXPECT_TRUE(in.contains("src=\"toc1.html\""));
    // The icon lies in the book under its own name.
    EXPECT_EQ(testfiles::read(out + "/my icon.gif"), testfiles::read(icon));
}

TEST_F(AppleGeneratorTest, FramesetNamesNeverReplaceACopiedItemOrAnother) {
    // The sources cover the ways two frameset names can meet: equal file names in different
    // folders, blanks and signs that are dropped, and a name a copied file already has.
    ApplePublishJob job = tocJob(
        "<helpbook><page name=\"Main\" source=\"m.html\"/>"
        "<page name=\"One\" source=\"a/intro.html\"/><page name=\"Two\" source=\"b/intro.html\"/>"
        "<page name=\"Spaced\" source=\"Guide/My Page%20One.html\"/><page name=\"Amp\" source=\"a/Q&amp;A%26more.htm\"/>"
        "<chapter name=\"C\"><page name=\"Three\" source=\"c/intro.html\"/><page name=\"Taken\" source=\"x.html\"/>"
        "</chapter></helpbook>");
    // No page refers to this file. It is copied with the rest of the source folder and so takes
    // the name that the frameset of x.html would get.
    testfiles::write(job.sourceFolder + "/index_x.html", "copied");
    ScriptedPrompts prompts;
    AppleGenerator generator(job);
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    // A frameset is named after the decoded file name without its folder and without blanks or
    // "&", so "a/Q&A%26more.htm" gives index_QAmore.htm. If the name is taken, a number goes in:
    // the second intro.html gives index_1_intro.html and the third index_2_intro.html.
    EXPECT_EQ(generator.cslinks(),
              "index.html = Main\n"
              "index_intro.html = One\n"
              "index_1_intro.html = Two\n"
              "index_MyPageOne.html = Spaced\n"
              "index_QAmore.htm = Amp\n"
              "index_2_intro.html = Three\n"
              "index_1_x.html = Taken\n");
    EXPECT_EQ(testfiles::read(out + "/index_x.html"), "copied");
    EXPECT_TRUE(page("index_1_intro.html").contains("src=\"b/intro.html\""));
    // Only the name of the frameset loses its blanks. The link inside has to lead to the real
    // file, so there they are written as "%20".
    EXPECT_TRUE(page("index_MyPageOne.html").contains("src=\"Guide/My%20Page%20One.html\""));
    EXPECT_FALSE(generator.failures().any());
}

TEST_F(AppleGeneratorTest, FixedNamesTakenByCopiedItemsAreFailedSteps) {
    ApplePublishJob job = tocJob("<helpbook><page name=\"Main\" source=\"m.html\"/>"
                                 "<chapter name=\"C\"><page name=\"P\" source=\"p.html\"/></chapter></helpbook>");
    // The upper-case "INDEX.html" also blocks index.html, so names are compared without regard to
    // case.
    for (const char* f : {"INDEX.html", "toc1.html", "Context-Sensitive Help.txt"})
        testfiles::write(job.sourceFolder + "/" + f, QByteArray("source ") + f);
    ScriptedPrompts prompts;
    // One answer for each of the three steps that cannot write its file.
    prompts.answer(1).answer(1).answer(1);
    AppleGenerator generator(job);
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    for (const char* f : {"INDEX.html", "toc1.html", "Context-Sensitive Help.txt"})
        EXPECT_EQ(testfiles::read(out + "/" + f), QByteArray("source ") + f) << f;
    EXPECT_FALSE(QFileInfo::exists(out + "/index.html"));
    // The steps are listed by name in the order they failed, and a failed step does not keep the
    // later ones from running.
    EXPECT_EQ(generator.failures().failed(), QStringList({"CreateFrameset", "CreateTOC", "SaveCSLinks"}));
    // The flag says that the run came to its end, not that each step worked. The finish texts tell
    // the two apart.
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_EQ(QPGlobals::pubfintext1,
              "Publication has ended, but parts of your Apple Help system could not be published.");
    EXPECT_TRUE(QPGlobals::pubfintext2.startsWith(
        "These steps failed: the frameset pages; the table-of-contents pages; the context-sensitive help list."));
}

TEST_F(AppleGeneratorTest, OnlyElementsNamedExactlyChapterAndPageCount) {
    ScriptedPrompts prompts;
    // The first two elements differ from real ones only by the case of their names. A page inside
    // the ignored chapter is ignored along with it.
    AppleGenerator generator(tocJob("<helpbook><Chapter name=\"Big\"><page name=\"Hidden\" source=\"h.html\"/>"
                                    "</Chapter><PAGE name=\"Upper\" source=\"u.html\"/>"
                                    "<chapter name=\"Real\"><page name=\"In\" source=\"in.html\"/></chapter>"
                                    "<page name=\"Top\" source=\"t.html\"/></helpbook>"));
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    const QString toc = page("toc.html");
    EXPECT_FALSE(toc.contains("Big"));
    EXPECT_FALSE(toc.contains("Upper"));
    EXPECT_TRUE(toc.contains("href=\"toc1.html\" target=\"qptoc\">Real</a>"));
    // The ignored chapter takes no number, so Real is chapter 1 and neither a toc0.html nor a
    // toc2.html is written.
    EXPECT_FALSE(QFileInfo::exists(out + "/toc0.html"));
    EXPECT_FALSE(QFileInfo::exists(out + "/toc2.html"));
    // The main page heads the list although In comes before it in the document.
    EXPECT_EQ(generator.cslinks(), "index.html = Top\nindex_in.html = In\n");
}

TEST_F(AppleGeneratorTest, TheLinkCheckStopsAtTheFirstBrokenPageBeforeWriting) {
    ApplePublishJob job = tocJob("<helpbook><page name=\"Good\" source=\"g.html\"/>"
                                 "<chapter name=\"C\"><page name=\"First\" source=\"missing/one.html\"/></chapter>"
                                 "<page name=\"Second\" source=\"two.html\"/></helpbook>");
    // tocJob has written a source for each page, so the broken links are made by removing files
    // again.
    QFile::remove(job.sourceFolder + "/two.html");
    QDir(job.sourceFolder + "/missing").removeRecursively();
    job.options.saveSettings = job.options.saveOffered = true;
    ScriptedPrompts prompts;
    // Only one answer although two pages are broken, as the check ends at the first.
    prompts.answer(1);
    RecordingProgress progress;
    AppleGenerator generator(job, progress);
    EXPECT_EQ(generator.run(), AppleGenerator::Outcome::Stopped);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    // First is reported and not Second: the check follows the document order down into chapters
    // and does not take the top level first.
    EXPECT_EQ(prompts.alerts()[0].explanation, "Page Topic: First\nSource Path: missing/one.html");
    // The output folder is still empty, so the check runs before any part of the book is written.
    EXPECT_TRUE(golden::filesBelow(out).isEmpty());
    EXPECT_FALSE(QPGlobals::pubfinsuccess);
    // The label is cleared on this way out too, not only after a complete run.
    EXPECT_EQ(progress.label, "");
    EXPECT_EQ(progress.maximum, 100);
}

TEST_F(AppleGeneratorTest, AnImageLogoWithoutAFileRefusesTheRun) {
    ApplePublishJob job = tocJob("<helpbook><page name=\"P\" source=\"p.html\"/></helpbook>", [](AppleOptions& o) {
        o.logoImage = true;
        o.removeLogo = true;  // tested all the same
    });
    ScriptedPrompts prompts;
    prompts.answer(1);
    AppleGenerator generator(job);
    // Refused stands for options that cannot be used, where a broken link ends a run as Stopped.
    EXPECT_EQ(generator.run(), AppleGenerator::Outcome::Refused);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Logo image has not yet been defined.");
    EXPECT_TRUE(golden::filesBelow(out).isEmpty());

    // A logo that has gone since: the run goes through without a logo area.
    job.options.logoFile = tmp.filePath("gone.gif");
    // Switched off so that only the missing file can account for the absent logo area.
    job.options.removeLogo = false;
    // A path that leads to no file does not refuse the run; only an undefined one does. The
    // changed job needs a new generator.
    AppleGenerator again(job);
    EXPECT_EQ(again.run(), AppleGenerator::Outcome::Finished);
    EXPECT_FALSE(page("toc.html").contains("gone.gif"));
    // With the closing quote and bracket this matches a tag that uses the class, not any other
    // mention of the name.
    EXPECT_FALSE(page("toc.html").contains("toctitle\">"));
}

TEST_F(AppleGeneratorTest, SavingTheSettingsAtTheEnd) {
    ApplePublishJob job = fixtureJob([](AppleOptions& o) {
        // The tweak runs after fixtureJob has switched saving off, so this setting holds.
        o.saveSettings = true;
        o.helpTitle = "Saved";
    });
    ScriptedPrompts prompts;
    RecordingProgress progress;
    AppleGenerator generator(job, progress);
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    // An ASSERT, because the next line reads the broadcast's code and needs it to be there.
    ASSERT_TRUE(generator.broadcast());
    EXPECT_EQ(generator.broadcast()->code, 500);
    // Read from the node the job was given, which shows that the settings are written into the
    // project's own tree.
    EXPECT_STREQ(job.settings.node().child("HelpInfo").attribute("title").value(), "Saved");
    EXPECT_TRUE(progress.labels.contains("Saving Current Publisher Settings..."));
}

namespace {

// Checks an HTML page's syntax: every "<" opens a tag of a name and quoted
// attributes, every "&" an entity, and no ">" stands in text. Returns the
// first fault or an empty text.
QString syntaxFault(const QString& page) {
    // \G ties the match to the given position. Without it the search could skip a broken tag and
    // find a good one further on. Values may hold neither "<" nor ">", and an HTML comment counts
    // as a broken tag.
    static const QRegularExpression tag(
        QStringLiteral(R"re(\G<(!DOCTYPE [^<>]*|/?[a-zA-Z][a-zA-Z0-9]*(\s+[a-zA-Z-]+="[^"<>]*")*\s*)>)re"));
    // The closing semicolon is required, so "R&amp;D" passes and "R&D" does not. The entity's name
    // is not checked against a list.
    static const QRegularExpression entity(QStringLiteral(R"(\G&(#[0-9]+|[a-zA-Z][a-zA-Z0-9]*);)"));
    for (qsizetype i = 0; i < page.size(); ++i) {
        const QChar c = page[i];
        if (c == '<') {
            const QRegularExpressionMatch m = tag.match(page, i);
            if (!m.hasMatch())
                return "a broken tag at " + page.mid(i, 60);
            // Moves to the ">" of the tag, and the loop's own step then goes past it. What stands
            // inside a tag is therefore judged by the tag pattern alone.
            i = m.capturedEnd() - 1;
        } else if (c == '&') {
            if (!entity.match(page, i).hasMatch())
                return "a bare & at " + page.mid(i, 30);
        } else if (c == '>') {
            // Tags are skipped as a whole, so a ">" met here stands in text. qMax keeps the start
            // of the excerpt from going negative within the first 30 characters.
            return "a bare > at " + page.mid(qMax<qsizetype>(0, i - 30), 60);
        }
    }
    return {};
}

// Every href and src value of a page as the path it leads to.
QStringList linksOf(const QString& page) {
    static const QRegularExpression attr(QStringLiteral(R"re(\s(?:href|src)="([^"]*)")re"));
    QStringList links;
    for (auto it = attr.globalMatch(page); it.hasNext();) {
        QString value = it.next().captured(1);
        // "&amp;" has to come last. Done first, it would turn "&amp;lt;" into "&lt;" and the next
        // step would make a "<" of it, although the value means the text "&lt;".
        value.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        // As a browser reads it: "#" starts a fragment, "?" a query.
        const QUrl url(value, QUrl::StrictMode);
        // A file such as "c#sharp.html" linked without escaping would lead to "c". Links like that
        // get a prefix, so that they match no file and fail the caller's check with a readable
        // text. The others are fully decoded to compare with names on disk.
        links.append(url.isValid() && url.isRelative() && !url.hasFragment() && !url.hasQuery()
                         ? url.path(QUrl::FullyDecoded)
                         : "invalid: " + value);
    }
    return links;
}

}  // namespace

// A project that tries every trick: names with markup and script ends, file
// names with blanks, "#", "%" and accents, items at the top named like the
// generated files, and a link that loops back to its own folder.
TEST_F(AppleGeneratorTest, AHostileProjectGivesASoundBook) {
    // The names serve as page names, chapter names, keywords, help title and logo text, so each
    // place that writes one has to escape it.
    const QStringList names = {"Quote \"it\"", "Back\\slash", "a < b > c", "R&D", "</script><script>x()",
                               QString::fromUtf8("Überblick ☃")};
    const QString source = tmp.filePath("Hostile Source");
    const QStringList files = {"Sub Dir/my page.html", "c#sharp.html", "100%.html",
                               QString::fromUtf8("Sub Dir/Überblick é.html"), "index_x.html", "q&a.html"};
    for (const QString& f : files)
        ASSERT_TRUE(testfiles::write(source + "/" + f, "<p>" + f.toUtf8() + "</p>"));
    // Takes the name of the first chapter's contents page before the generator can write it.
    ASSERT_TRUE(testfiles::write(source + "/toc1.html", "copied toc1"));
    ASSERT_TRUE(testfiles::write(source + "/Context-Sensitive Help.txt", "copied list"));
    // A listed page whose frameset would be called index_x.html, a name that one of the copied
    // files above already has.
    ASSERT_TRUE(testfiles::write(source + "/x.html", "x"));
    // Following this link would lead the copy back into the folder it started from, again and
    // again. It is left out, and that counts as a failure of the copy step.
    ASSERT_TRUE(QFile::link(source, source + "/Sub Dir/loop"));
    // Stored sources: blanks as "%20", "&" as "%26", the rest as typed.
    const QStringList stored = {"Sub%20Dir/my%20page.html", "c#sharp.html", "100%.html",
                                QString::fromUtf8("Sub%20Dir/Überblick%20é.html"), "x.html", "q%26a.html"};
    QString xml = "<helpbook>";
    // Lets pugixml do the escaping of the names, so the project's XML is well formed whatever they
    // contain. Raw format adds no line breaks or indentation.
    auto element = [](const QString& kind, const QString& name, const QString& src) {
        auto doc = XmlRef::newDocument();
        pugi::xml_node n = doc->append_child(kind.toUtf8().constData());
        n.append_attribute("name").set_value(name.toUtf8().constData());
        // A null text, as opposed to an empty one, leaves the attribute off. Chapters are made
        // that way.
        if (!src.isNull())
            n.append_attribute("source").set_value(src.toUtf8().constData());
        // Puts the name into the keywords as well, so that it also passes through an attribute of
        // the framesets.
        n.append_attribute("key").set_value(name.toUtf8().constData());
        std::ostringstream text;
        n.print(text, "", pugi::format_raw);
        return QString::fromStdString(text.str());
    };
    xml += element("page", names[0], stored[0]);
    xml += element("page", names[1], stored[1]);
    // Chapter 1's page is refused (a copied "toc1.html"); chapter 2's lists the rest.
    xml += element("chapter", names[2], QString()).chopped(2) + ">" + element("page", "Q&A", stored[5]) +
           "</chapter>";
    // An element without children is printed as closed in itself. Cutting the last two characters,
    // "/>", and adding ">" opens it for the pages that follow.
    xml += element("chapter", "Second", QString()).chopped(2) + ">" + element("page", names[3], stored[2]) +
           element("page", names[4], stored[3]) + "</chapter>";
    xml += element("page", names[5], stored[4]) + "</helpbook>";
    auto doc = XmlRef::newDocument();
    // On failure the XML is printed, since a mistake in putting the text together would show up
    // here first.
    ASSERT_TRUE(doc->load_string(xml.toUtf8().constData())) << xml.toStdString();

    ApplePublishJob job;
    job.options = AppleOptions::defaults(kFonts);
    job.options.helpTitle = names[4];
    job.options.logoText = names[0];
    job.options.useAppleFont = true;
    // The quote would end the attribute early and the "<" would open a tag if either were written
    // unescaped.
    job.options.appleFont = "</script>\"";
    job.helpbook = XmlRef(doc, doc->child("helpbook"));
    job.sourceFolder = source;
    // The book gets a parent folder to itself, so anything written beside it would show in the
    // listing of "Book" further down.
    out = tmp.filePath("Book/Help");
    QDir().mkpath(out);
    job.outputFolder = out;
    job.version = kVersion;

    ScriptedPrompts prompts;
    // One answer each for the skipped link, the taken toc1.html and the taken help list.
    for (int i = 0; i < 3; ++i)
        prompts.answer(1);
    AppleGenerator generator(job);
    ASSERT_EQ(generator.run(), AppleGenerator::Outcome::Finished);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(generator.failures().failed(), QStringList({"CopyStaticItems", "CreateTOC", "SaveCSLinks"}));
    EXPECT_TRUE(QPGlobals::pubfintext2.contains("copying the source files"));
    EXPECT_TRUE(QPGlobals::pubfintext2.contains("the table-of-contents pages"));
    EXPECT_TRUE(QPGlobals::pubfintext2.contains("the context-sensitive help list"));

    // The copied items named like generated files are kept.
    EXPECT_EQ(testfiles::read(out + "/toc1.html"), "copied toc1");
    EXPECT_EQ(testfiles::read(out + "/Context-Sensitive Help.txt"), "copied list");
    EXPECT_EQ(testfiles::read(out + "/index_x.html"), "<p>index_x.html</p>");
    // Nothing outside the book; the loop is not followed.
    EXPECT_EQ(QDir(tmp.filePath("Book")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"Help"}));
    EXPECT_FALSE(QFileInfo::exists(out + "/Sub Dir/loop"));

    // The canonical path has symbolic links resolved, as have the targets it is compared with
    // below.
    const QString root = QFileInfo(out).canonicalFilePath();
    QStringList pages;
    // Keeps only the pages the generator wrote. Copied files are told by having a namesake in the
    // source folder, and their content need not follow the syntax rules.
    for (const QString& f : golden::filesBelow(out))
        if (!QFileInfo::exists(source + "/" + f) && !f.startsWith("qpimages/") && f.endsWith(".html"))
            pages.append(f);
    EXPECT_EQ(pages.size(), 8);  // six framesets, toc and toc2
    for (const QString& f : pages) {
        SCOPED_TRACE(f.toStdString());
        const QString text = QString::fromLatin1(testfiles::read(out + "/" + f));
        EXPECT_EQ(syntaxFault(text), QString());
        for (const QString& link : linksOf(text)) {
            // The generated pages all lie directly in the output folder, so a relative link can
            // simply be appended to it.
            const QFileInfo target(out + "/" + link);
            EXPECT_TRUE(target.isFile()) << link.toStdString();
            // The slash matters: without it a neighbouring folder whose name merely begins like
            // the book's would pass as well.
            EXPECT_TRUE(target.canonicalFilePath().startsWith(root + "/")) << link.toStdString();
        }
    }
    // Every name reads as typed in the contents pages.
    const QString contents = QTextDocumentFragment::fromHtml(page("toc.html")).toPlainText() +
                             QTextDocumentFragment::fromHtml(page("toc2.html")).toPlainText();
    // Reading the pages through Qt's HTML parser undoes the escaping, so names are compared as a
    // reader sees them. Both pages are needed, because the pages of the second chapter appear only
    // where it is open.
    for (const QString& name : names)
        EXPECT_TRUE(contents.contains(name)) << name.toStdString();
    // The main frameset's title and Apple lines read as typed too.
    const QString main = page("index.html");
    EXPECT_TRUE(main.contains("<title>&lt;/script&gt;&lt;script&gt;x()</title>"));
    EXPECT_TRUE(main.contains("<meta name=\"AppleFont\" content=\"&lt;/script&gt;&quot;\">"));
}

// A link is followed only to a file inside the source folder: a link out,
// relative or absolute, is left out and named, and no report is asked for.
TEST_F(AppleGeneratorTest, LinksAreFollowedOnlyToFilesInsideTheSourceFolder) {
    ApplePublishJob job = tocJob("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>");
    // Planted once tocJob has made the source folder and before the run copies it.
    linksout::plant(job.sourceFolder);
    ScriptedPrompts prompts;
    // One answer for the message about the links left out, and allAnswered below confirms that it
    // was asked for.
    prompts.answer(1);
    AppleGenerator generator(job);
    ASSERT_EQ(generator.run(), PublishGenerator::Outcome::Finished);
    EXPECT_TRUE(prompts.allAnswered());
    // A link left out counts as a failure of the copy step, yet the run still finishes the book.
    EXPECT_EQ(generator.failures().failed(), QStringList{"CopyStaticItems"});
    linksout::expectOnlyInside(linksout::filesBelow(out), prompts.alerts(), job.sourceFolder);
}
