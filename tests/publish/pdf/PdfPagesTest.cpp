/*
 * Checks the parts a published PDF is put together from, each on its own and with no publishing
 * run: the HTML of the title and contents pages, the font choice, the page numbers, the header
 * positions and the failure alerts. The contents tests feed a small parsed table of contents and a
 * list of page records to the same call, which returns the HTML and, in its final pass, writes
 * start numbers back into the records. Records pair with page elements by position, so their order
 * must follow the document's.
 */
#include "publish/pdf/PdfPages.h"

#include "core/QPGlobals.h"
#include "support/ScriptedPrompts.h"

#include <QPageSize>
#include <gtest/gtest.h>

namespace {

// A malformed text is recorded as a failure but the document is still returned, because the fatal
// ASSERT form needs a function returning void. Nodes are handles into the document, so callers
// keep the result in a variable for as long as they use its children.
pugi::xml_document parse(const char* xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml));
    return doc;
}

// Makes one record per count, in the order given. The start number is left at its default, which
// the first-pass test relies on being 0.
std::vector<PDFTempPage> records(std::initializer_list<int> counts) {
    std::vector<PDFTempPage> out;
    for (int c : counts) {
        PDFTempPage p;
        p.pagefile = QStringLiteral("x.pdf");
        p.pagecount = c;
        out.push_back(p);
    }
    return out;
}

// One page at each of three depths, in document order One, Two, Setup. They match records 0, 1 and
// 2; the two chapters take no record.
const char* kThreePages = R"(<helpbook>
  <page name="One" source="one.html"/>
  <chapter name="Chapter">
    <page name="Two" source="two.html"/>
    <chapter name="Deeper"><page name="Setup" source="three.html"/></chapter>
  </chapter>
</helpbook>)";

}  // namespace

TEST(PdfTitlePage, GenericPageKeepsTitleAndAuthorAsMarkup) {
    const QString html = pdfTitlePageHtml(QStringLiteral("Times New Roman, Times, serif"), QStringLiteral("A & B<br>C"),
                                          QStringLiteral("Ann"));
    EXPECT_TRUE(html.contains(".tocpage { font-family: Times New Roman, Times, serif; font-size: 12px; font-weight: "
                              "normal; line-height: normal; font-style: normal; }"));
    // Title and author go in as markup, so the break tag and the bare ampersand must come through
    // unchanged, unlike on the contents page, which escapes its texts.
    EXPECT_TRUE(html.contains("class=\"toctitle\">A & B<br>C</td>"));
    EXPECT_TRUE(html.contains("class=\"tocpage\">Ann</td>"));
    EXPECT_TRUE(html.contains(".toctitle { font-family: Times New Roman, Times, serif; font-size: 24px;"));
    // Every line ends with a line break but the last.
    EXPECT_TRUE(html.endsWith("\n</body></html>"));
    // Splitting gives one part more than there are line breaks, so 18 parts mean 17 breaks.
    EXPECT_EQ(html.split('\n').size(), 18);
    EXPECT_EQ(html, pdfTitlePageHtml(QStringLiteral("Times New Roman, Times, serif"), QStringLiteral("A & B<br>C"),
                                     QStringLiteral("Ann")));
}

TEST(PdfTitlePage, FallbackPageSaysTheCustomFileCouldNotBeLoaded) {
    const QString html = pdfFallbackTitlePageHtml(QStringLiteral("serif"));
    EXPECT_TRUE(html.contains("Custom Title Page<br>Could Not Be Loaded"));
    EXPECT_TRUE(html.contains("Make sure the selected tile page file is a valid HTML file"));
    EXPECT_EQ(html.split('\n').size(), 18);
}

TEST(PdfFont, MultiByteEntriesGiveTheGenericFamilies) {
    const QStringList& e = pdfFontEntries();
    // Fatal on a mismatch, since the lines below index up to entry 6.
    ASSERT_EQ(e.size(), 7);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pdfFontFamily(i, e[i]), e[i]);
        EXPECT_FALSE(pdfUsesPlainAssembly(i));
    }
    EXPECT_EQ(pdfFontFamily(5, e[5]), "sans-serif");
    EXPECT_EQ(pdfFontFamily(6, e[6]), "serif");
    EXPECT_TRUE(pdfUsesPlainAssembly(5));
    EXPECT_TRUE(pdfUsesPlainAssembly(6));
    // An index that stands for no entry must not choose the plain assembly.
    EXPECT_FALSE(pdfUsesPlainAssembly(-1));
    const QString toc = pdfTitlePageHtml(pdfFontFamily(6, e[6]), "T", "A");
    EXPECT_EQ(toc.count("font-family: serif;"), 3);
    EXPECT_FALSE(toc.contains("Multi-byte"));
}

TEST(PdfTocPage, FirstPassShowsZeroEverywhereAndChangesNoRecord) {
    auto doc = parse(kThreePages);
    auto pages = records({3, 1, 2});
    // The first topic number of 9 is deliberately not 0: were it used in this pass, it would show
    // in the rows or the records.
    const TocPageResult r = pdfTocPageHtml(doc.child("helpbook"), "serif", "Contents", false, pages, 9);
    EXPECT_EQ(r.html.count("width=\"60\">0</td>"), 3);
    for (const PDFTempPage& p : pages)
        EXPECT_EQ(p.pagestart, 0);
    EXPECT_TRUE(r.failedRoutines.isEmpty());
    EXPECT_TRUE(r.html.contains(".toctitle { font-family: serif; font-size: 18px;"));
}

TEST(PdfTocPage, FinalPassNumbersThePagesAfterTitleAndContents) {
    // A one-page title, a two-page contents and pages of 3, 1 and 2 pages.
    const PdfNumbering n = pdfNumbering(1, 2);
    EXPECT_EQ(n.titleStart, 1);
    EXPECT_EQ(n.tocStart, 2);
    EXPECT_EQ(n.firstTopic, 4);
    auto doc = parse(kThreePages);
    auto pages = records({3, 1, 2});
    const TocPageResult r = pdfTocPageHtml(doc.child("helpbook"), "serif", "Contents", true, pages, n.firstTopic);
    // Each start is the one before plus that page's count: 4, then 4 + 3 = 7, then 7 + 1 = 8.
    EXPECT_EQ(pages[0].pagestart, 4);
    EXPECT_EQ(pages[1].pagestart, 7);
    EXPECT_EQ(pages[2].pagestart, 8);
    EXPECT_TRUE(r.html.contains(">One</td><td align=\"right\" valign=\"bottom\" class=\"tocpage\" width=\"60\">4<"));
    EXPECT_TRUE(r.html.contains(">Two</td><td align=\"right\" valign=\"bottom\" class=\"tocpage\" width=\"60\">7<"));
    // The blank cell indents by 20 per enclosing chapter: Setup lies in two and gets 40, Deeper
    // lies in one and gets 20.
    EXPECT_TRUE(r.html.contains(
        "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\" align=\"center\"><tr><td "
        "class=\"tocpage\" width=\"40\">&nbsp;</td><td align=\"left\" valign=\"bottom\" class=\"tocpage\">Setup</td><td "
        "align=\"right\" valign=\"bottom\" class=\"tocpage\" width=\"60\">8</td></tr></table>"));
    EXPECT_TRUE(r.html.contains("<td class=\"tocpage\" width=\"20\">&nbsp;</td><td align=\"left\" valign=\"bottom\" "
                                "class=\"toccat\">Deeper</td>"));
    EXPECT_TRUE(r.html.endsWith("\n</body></html>"));
}

TEST(PdfTocPage, NamesAndTitleAreEscaped) {
    // Parsing turns the entities back into plain characters, so the names reach the call as "R&D
    // <lab>" and "a<b" and have to be escaped again. The empty record list does no harm in a first
    // pass.
    auto doc = parse(R"(<helpbook><chapter name="R&amp;D &lt;lab&gt;"/><page name="a&lt;b"/></helpbook>)");
    std::vector<PDFTempPage> pages;
    const TocPageResult r = pdfTocPageHtml(doc.child("helpbook"), "serif", "Q&A <i>", false, pages, 0);
    EXPECT_TRUE(r.html.contains(">R&amp;D &lt;lab&gt;</td>"));
    EXPECT_TRUE(r.html.contains(">a&lt;b</td>"));
    EXPECT_TRUE(r.html.contains(">Q&amp;A &lt;i&gt;</td>"));
}

TEST(PdfTocPage, AnotherRootGivesNoRows) {
    auto doc = parse(R"(<toc><page name="One"/></toc>)");
    std::vector<PDFTempPage> pages;
    const TocPageResult r = pdfTocPageHtml(doc.child("toc"), "serif", "", false, pages, 0);
    // This cell padding marks a row's table, so its absence shows that the page element under the
    // wrong root was passed over.
    EXPECT_FALSE(r.html.contains("cellpadding=\"3\""));
    EXPECT_TRUE(r.html.contains("class=\"toctitle\"></td>"));
    EXPECT_TRUE(r.html.endsWith("</body></html>"));
}

TEST(PdfTocPage, FinalPassRowWithoutRecordStopsItsLevel) {
    auto doc = parse(kThreePages);
    auto pages = records({1, 1});  // one record short
    const TocPageResult r = pdfTocPageHtml(doc.child("helpbook"), "serif", "T", true, pages, 3);
    // Two records serve three pages: One starts at 3, Two at 3 + 1 = 4, and Setup finds none. The
    // routine is named once, the numbers already given stay, and the HTML is still closed.
    EXPECT_EQ(r.failedRoutines, QStringList{"GenerateTOCSub"});
    EXPECT_EQ(pages[0].pagestart, 3);
    EXPECT_EQ(pages[1].pagestart, 4);
    EXPECT_TRUE(r.html.endsWith("</body></html>"));
}

TEST(PdfHeader, NumbersArePaddedToThreeCharacters) {
    const struct {
        int n;
        // Three is a least width, not a limit: 1000 keeps all four digits.
        const char* text;
    } cases[] = {{7, "  7"}, {42, " 42"}, {123, "123"}, {1000, "1000"}};
    for (const auto& c : cases)
        EXPECT_EQ(pdfHeaderNumber(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST(PdfGeometry, RenderBoxAndHeaderPositions) {
    const double inch18 = 18.0;
    const struct {
        const char* label;
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
        double W, H, boxW, boxH, numberX, baseline, contentBottomForBox;
    } cases[] = {
        // US Letter with 1/4-inch margins: 574 x 734, number at 572, baseline 774.
        {"letter portrait", QPageSize::Letter, QPageLayout::Portrait, 612, 792, 574, 734, 572, 774, 10},
        // Landscape: W − 2L wide and H − T − 40 high, so nothing falls below the page.
        {"letter landscape", QPageSize::Letter, QPageLayout::Landscape, 792, 612, 756, 554, 752, 594, 10},
    };
    for (const auto& c : cases) {
        // The page size is given upright in both rows; the layout swaps width and height for
        // landscape.
        const QPageLayout layout(QPageSize(c.size), c.orientation, QMarginsF(inch18, inch18, inch18, inch18),
                                 QPageLayout::Point);
        const PdfGeometry g = PdfGeometry::fromLayout(layout);
        EXPECT_EQ(g.W, c.W) << c.label;
        EXPECT_EQ(g.H, c.H) << c.label;
        // In portrait 792 - 18 - 40 = 734 high; in landscape 792 - 2 * 18 = 756 wide.
        EXPECT_EQ(g.renderBox(), QSizeF(c.boxW, c.boxH)) << c.label;
        EXPECT_EQ(g.numberX(), c.numberX) << c.label;
        EXPECT_EQ(g.headerBaseline(), c.baseline) << c.label;
        EXPECT_EQ(g.titleX(), 28) << c.label;
        // Heights count up from the bottom edge. In portrait the rule lies at 774 - 6 = 768 and
        // the box reaches from 10 to 744, which leaves 24 points between the content and the rule;
        // landscape leaves the same.
        EXPECT_EQ(g.ruleY(), c.baseline - 6) << c.label;
        EXPECT_EQ(g.ruleFromX(), 18) << c.label;
        EXPECT_EQ(g.ruleToX(), c.W - 18) << c.label;
        // A page of the box's height lies wholly on the paper.
        EXPECT_EQ(g.placement(c.boxH), QPointF(18, c.contentBottomForBox)) << c.label;
    }
}

TEST(PdfTempPage, RecordOnAMissingFileIsEmpty) {
    // The 4 passed in must not turn up as a page count or a start number when there is no file to
    // read.
    const PDFTempPage p(QStringLiteral("/nonexistent/quillpath.pdf"), 4);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.pagecount, 0);
    EXPECT_EQ(p.pagestart, 0);
}

TEST(PdfFailures, HeadlinesByKindAndDetailNamingTheRoutine) {
    ScriptedPrompts prompts;
    // The answer is set up first, because the report raises an alert.
    prompts.answer(1);
    reportPdfFailure(PdfFailureKind::OutOfBounds, QStringLiteral("AddBookmarks"));
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Out of Bounds Error occurred during PDF publishing.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Please report this PubPDFWin.AddBookmarks error to " + QPGlobals::supportcontact);
    // The other kinds differ in their headline, so they are checked without raising an alert.
    EXPECT_EQ(pdfFailureHeadline(PdfFailureKind::NilObject), "Nil Object Error occurred during PDF publishing.");
    EXPECT_EQ(pdfFailureHeadline(PdfFailureKind::Xml), "XML Error occurred during PDF publishing.");
    EXPECT_EQ(pdfFailureHeadline(PdfFailureKind::Unknown), "Unknown Error occurred during PDF publishing.");
}
