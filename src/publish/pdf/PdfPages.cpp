/*
 * Turns a run's settings and table of contents into the HTML of the title and contents pages, and
 * holds the numbering, geometry and alert texts that go with them. Both kinds of page are built as
 * a list of lines that starts with pageHead() and is closed by joinPage(). The contents walk goes
 * down the chapters in document order and carries its running page number and record index in one
 * shared state, so the n-th page row belongs to the n-th topic record. The final pass relies on
 * those records already holding their page counts.
 */
#include "publish/pdf/PdfPages.h"

#include "core/Escape.h"
#include "core/QPGlobals.h"

#include <QFileInfo>
#include <QRectF>
#include <cmath>

// With a missing file the count is dropped too, so isEmpty() alone tells a caller that the record
// holds nothing.
PDFTempPage::PDFTempPage(const QString& file, int count) {
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    pagefile = file;
    pagecount = count;
}

// The order is part of the contract: pdfFontFamily() and pdfUsesPlainAssembly() go by position, so
// an entry inserted before the last two shifts what they test.
const QStringList& pdfFontEntries() {
    static const QStringList entries{
        QStringLiteral("Arial, Helvetica, sans-serif"),
        QStringLiteral("Verdana, Arial, Helvetica, sans-serif"),
        QStringLiteral("Times New Roman, Times, serif"),
        QStringLiteral("Courier, monospace"),
        QStringLiteral("Courier New, Courier, monospace"),
        QStringLiteral("Sans-serif for Multi-byte Languages"),
        QStringLiteral("Serif for Multi-byte Languages"),
    };
    return entries;
}

// Positions 5 and 6 hold labels that are no CSS families, so they are swapped for the generic
// names. With any other index, even one outside the list, the text comes back unchanged.
QString pdfFontFamily(int index, const QString& text) {
    if (index == 5)
        return QStringLiteral("sans-serif");
    if (index == 6)
        return QStringLiteral("serif");
    return text;
}

bool pdfUsesPlainAssembly(int index) {
    return index > 4;
}

namespace {

const QString kTable = QStringLiteral(R"(<table width="100%" border="0" cellspacing="0" cellpadding="2">)");

// Lines 1 to 14 of both generated pages; only the title size differs.
QStringList pageHead(const QString& title, const QString& family, int titleSize) {
    // Shared end of the three class rules below, closing brace included.
    const QString tail = QStringLiteral("line-height: normal; font-style: normal; }");
    // The family goes into the style sheet as it is given. The arg() call binds to its own literal
    // before the pieces are joined, so a percent sign in the family is not taken for a marker.
    return {
        QStringLiteral(R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)"),
        QStringLiteral("<html><head><title>") + title + QStringLiteral("</title>"),
        QStringLiteral(R"(<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">)"),
        QStringLiteral(R"(<style type="text/css">)"),
        QStringLiteral(".toccat { font-family: ") + family + QStringLiteral("; font-size: 14px; font-weight: bold; ") +
            tail,
        QStringLiteral(".tocpage { font-family: ") + family +
            QStringLiteral("; font-size: 12px; font-weight: normal; ") + tail,
        QStringLiteral(".toctitle { font-family: ") + family + QStringLiteral("; font-size: %1px; font-weight: bold; ")
                                                                   .arg(titleSize) +
            tail,
        QStringLiteral("A:link { color: #000000; text-decoration: none; }"),
        QStringLiteral("A:visited { color: #000000; text-decoration: none; }"),
        QStringLiteral("A:active { color: #000000; text-decoration: none; }"),
        QStringLiteral("A:hover { color: #000000; text-decoration: underline; }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral(R"(<body bgcolor="#FFFFFF" text="#000000" link="#000000" vlink="#000000" alink="#000000" )"
                       R"(leftmargin="10" topmargin="10" marginwidth="10" marginheight="10">)"),
    };
}

// Takes the list by value, so the closing line is added to a copy and the caller's lines stay
// open.
QString joinPage(QStringList lines) {
    lines.append(QStringLiteral("</body></html>"));
    return lines.join(QLatin1Char('\n'));
}

// Common start of both title pages; the table of blank lines pushes the title down from the top
// edge.
QStringList titleHead(const QString& family) {
    QStringList lines = pageHead(QStringLiteral("Title Page"), family, 24);
    lines.append(kTable + QStringLiteral(R"(<tr><td align="center" class="tocpage">&nbsp;<br>&nbsp;<br>&nbsp;<br>)"
                                         R"(&nbsp;</td></tr></table>)"));
    return lines;
}

const QString kTitleCellEnd =
    QStringLiteral(R"(</td></tr><tr><td align="center" class="tocpage">&nbsp;<br>&nbsp;</td></tr></table>)");

}  // namespace

// Title and author are inserted without htmlText(), unlike the names on the contents page: a
// "<br>" typed into the title breaks the line, and a bare "&" or "<" is read as markup.
QString pdfTitlePageHtml(const QString& family, const QString& title, const QString& author) {
    QStringList lines = titleHead(family);
    lines.append(kTable + QStringLiteral(R"(<tr><td align="center" class="toctitle">)") + title + kTitleCellEnd);
    lines.append(kTable + QStringLiteral(R"(<tr><td align="center" class="tocpage">)") + author +
                 QStringLiteral("</td></tr></table>"));
    return joinPage(lines);
}

QString pdfFallbackTitlePageHtml(const QString& family) {
    QStringList lines = titleHead(family);
    lines.append(kTable +
                 QStringLiteral(R"(<tr><td align="center" class="toctitle">Custom Title Page<br>Could Not Be Loaded)") +
                 kTitleCellEnd);
    lines.append(kTable + QStringLiteral(R"(<tr><td align="center" class="tocpage">Make sure the selected tile page )"
                                         R"(file is a valid HTML file</td></tr></table>)"));
    return joinPage(lines);
}

namespace {

// State of one walk over the table of contents, handed by reference through each level so that
// numbering runs on across chapters. The pointers are borrowed from the arguments of
// pdfTocPageHtml() and hold for that call only.
struct TocWalk {
    // Has to be set before the first row, since pageRow() dereferences it; the function it points
    // at may be empty.
    const std::function<void()>* pageRowDone = nullptr;
    bool final = false;
    std::vector<PDFTempPage>* pages = nullptr;
    // Number the next page row shows.
    int tocpagenum = 0;
    // Index of the record that belongs to the next page row; it moves on in the final pass only.
    int tocpageint = 0;
    QStringList lines;
    QStringList failed;
    // Also counts a row that turned out to have no record, because it goes up before that check.
    int pageRows = 0;
};

const QString kRowStart =
    QStringLiteral(R"(<table width="100%" border="0" cellspacing="0" cellpadding="3" align="center"><tr>)");

// Thrown by pageRow() and caught by the nearest level of the walk, so it does not leave this code.
struct OutOfBounds {};

// Writes one row and, in the final pass, moves the numbering past that topic. With a first number
// of 4 and topics of 2, 3 and 1 pages, the rows show 4, 6 and 9.
void pageRow(TocWalk& walk, pugi::xml_node page, int indent) {
    QString row = kRowStart;
    if (indent > 0)
        row += QStringLiteral(R"(<td class="tocpage" width="%1">&nbsp;</td>)").arg(indent);
    row += QStringLiteral(R"(<td align="left" valign="bottom" class="tocpage">)") +
           htmlText(QString::fromUtf8(page.attribute("name").value())) +
           QStringLiteral(R"(</td><td align="right" valign="bottom" class="tocpage" width="60">)") +
           QString::number(walk.tocpagenum) + QStringLiteral("</td></tr></table>");
    // Added before the record is looked up, so the row that stops a level still stands in the
    // page.
    walk.lines.append(row);
    ++walk.pageRows;
    if (walk.final) {
        // A row without a record stops its level; no other record is touched.
        if (walk.tocpageint >= int(walk.pages->size()))
            throw OutOfBounds{};
        PDFTempPage& record = (*walk.pages)[walk.tocpageint];
        record.pagestart = walk.tocpagenum;
        walk.tocpagenum += record.pagecount;
        ++walk.tocpageint;
    }
    // Not reached for a row without a record, so a progress bar driven by this call stays one
    // short of pageRows there.
    if (*walk.pageRowDone)
        (*walk.pageRowDone)();
}

// A chapter shows no number and uses up no record, so it leaves the numbering as it was.
void chapterRow(TocWalk& walk, pugi::xml_node chapter, int indent) {
    QString row = kRowStart;
    if (indent > 0)
        row += QStringLiteral(R"(<td class="tocpage" width="%1">&nbsp;</td>)").arg(indent);
    row += QStringLiteral(R"(<td align="left" valign="bottom" class="toccat">)") +
           htmlText(QString::fromUtf8(chapter.attribute("name").value())) + QStringLiteral("</td></tr></table>");
    walk.lines.append(row);
}

// Writes the rows below one chapter, going 20 pixels further in per level: 20, 40, 60.
void tocSub(TocWalk& walk, pugi::xml_node chapter, int indent) {
    if (std::string_view(chapter.name()) != "chapter")
        return;
    // Each level catches for itself. When a nested level stops, its parent goes on with the next
    // sibling; as the record index has not moved, a later page row there stops the parent as well,
    // and each stopped level adds its own entry to the failures.
    try {
        for (pugi::xml_node child : chapter.children()) {
            const std::string_view name = child.name();
            if (name == "page") {
                pageRow(walk, child, indent);
            } else if (name == "chapter") {
                chapterRow(walk, child, indent);
                tocSub(walk, child, indent + 20);
            }
        }
    } catch (const OutOfBounds&) {
        walk.failed.append(QStringLiteral("GenerateTOCSub"));
    }
}

}  // namespace

TocPageResult pdfTocPageHtml(pugi::xml_node helpbook, const QString& family, const QString& title, bool final,
                             std::vector<PDFTempPage>& pages, int firstNumber,
                             const std::function<void()>& pageRowDone) {
    TocWalk walk;
    walk.pageRowDone = &pageRowDone;
    walk.final = final;
    walk.pages = &pages;
    // Stays 0 throughout the first pass, because pageRow() advances it in the final pass only.
    walk.tocpagenum = final ? firstNumber : 0;
    walk.lines = pageHead(QStringLiteral("Table of Contents"), family, 18);
    walk.lines.append(QStringLiteral(R"(<table width="100%" border="0" cellspacing="0" cellpadding="2"><tr>)"
                                     R"(<td align="center" class="toctitle">)") +
                      htmlText(title) +
                      QStringLiteral(R"(</td></tr><tr><td align="center" class="tocpage">&nbsp;</td></tr></table>)"));
    bool complete = true;
    // A null node has an empty name in pugixml, so a missing table of contents gives a page with
    // the title and no rows.
    if (std::string_view(helpbook.name()) == "helpbook") {
        try {
            for (pugi::xml_node child : helpbook.children()) {
                const std::string_view name = child.name();
                if (name == "page") {
                    pageRow(walk, child, 0);
                } else if (name == "chapter") {
                    chapterRow(walk, child, 0);
                    tocSub(walk, child, 20);
                }
            }
        } catch (const OutOfBounds&) {
            walk.failed.append(QStringLiteral("GenerateTOC"));
            complete = false;
        }
    }
    TocPageResult result;
    // The closing tags are added only when the top level ran to its end; a stop inside a chapter
    // does not count against that.
    result.html = complete ? joinPage(walk.lines) : walk.lines.join(QLatin1Char('\n'));
    result.failedRoutines = walk.failed;
    result.pageRows = walk.pageRows;
    return result;
}

// With 1 title page and 2 contents pages, the contents start at 2 and the first topic at 4.
PdfNumbering pdfNumbering(int titlePages, int tocPages) {
    PdfNumbering n;
    n.titleStart = 1;
    n.tocStart = titlePages + 1;
    n.firstTopic = titlePages + tocPages + 1;
    return n;
}

// The full rectangle already takes the orientation into account, so W is the longer side of a
// landscape sheet. The right and bottom margins are not read: the box is worked out from the left
// and top ones.
PdfGeometry PdfGeometry::fromLayout(const QPageLayout& layout) {
    PdfGeometry g;
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
    g.W = std::round(paper.width());
    g.H = std::round(paper.height());
    const QMarginsF m = layout.margins(QPageLayout::Point);
    g.L = m.left();
    g.T = m.top();
    g.landscape = layout.orientation() == QPageLayout::Landscape;
    return g;
}

// Letter paper with 36 point margins gives 612 - 36 - 20 = 556 by 792 - 36 - 40 = 716 in portrait,
// and 792 - 72 = 720 by 612 - 36 - 40 = 536 in landscape. placement() then puts a full portrait
// box 10 points above the bottom edge.
QSizeF PdfGeometry::renderBox() const {
    if (landscape)
        return {W - 2 * L, H - T - 40};
    return {W - L - 20, H - T - 40};
}

// On paper 612 points wide, a left margin of 530 leaves 612 - 530 - 20 = 62 points, below the 72
// required, so a problem is returned.
PdfSetupProblem pdfPageSetupProblem(const QPageLayout& layout) {
    const PdfGeometry g = PdfGeometry::fromLayout(layout);
    const QSizeF box = g.renderBox();
    if (box.width() >= kPdfMinRenderBox && box.height() >= kPdfMinRenderBox)
        return {};
    const auto pt = [](double v) { return QString::number(qRound(v)); };
    const QMarginsF m = layout.margins(QPageLayout::Point);
    const QString paper = layout.pageSize().name().isEmpty() ? QStringLiteral("The paper") : layout.pageSize().name();
    PdfSetupProblem p;
    p.headline = QStringLiteral("The page setup leaves no room to print your pages on.");
    // The paper name is joined on after arg() has filled the literal, so a percent sign in it
    // cannot upset the markers.
    p.detail = paper + QStringLiteral(" (%1 × %2 points) with margins of %3 (left), %4 (top), %5 (right) and %6 "
                                      "(bottom) points leaves a printable area of %7 × %8 points for each page, "
                                      "beneath the header; at least %9 × %9 points are needed. Choose smaller "
                                      "margins or larger paper with \"Set Page Size & Page Margins\".")
                           .arg(pt(g.W), pt(g.H), pt(m.left()), pt(m.top()), pt(m.right()), pt(m.bottom()),
                                pt(box.width()), pt(box.height()), pt(kPdfMinRenderBox));
    return p;
}

// 7 becomes two spaces and "7"; a number of four digits is kept whole, not cut.
QString pdfHeaderNumber(int number) {
    return QString::number(number).rightJustified(3, QLatin1Char(' '));
}

QString pdfFailureHeadline(PdfFailureKind kind) {
    switch (kind) {
    case PdfFailureKind::NilObject:
        return QStringLiteral("Nil Object Error occurred during PDF publishing.");
    case PdfFailureKind::OutOfBounds:
        return QStringLiteral("Out of Bounds Error occurred during PDF publishing.");
    case PdfFailureKind::Xml:
        return QStringLiteral("XML Error occurred during PDF publishing.");
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case PdfFailureKind::Unknown:
        break;
    }
    return QStringLiteral("Unknown Error occurred during PDF publishing.");
}

QString pdfFailureDetail(const QString& routine) {
    return QStringLiteral("Please report this PubPDFWin.") + routine + QStringLiteral(" error to ") +
           QPGlobals::supportcontact;
}

// Shows the alert and nothing more; whoever calls it decides whether the run goes on.
void reportPdfFailure(PdfFailureKind kind, const QString& routine) {
    QPGlobals::AlertWarning(pdfFailureHeadline(kind), pdfFailureDetail(routine));
}
