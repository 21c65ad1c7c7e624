#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>
#include <functional>
#include <vector>

// One temporary PDF of a run: its file, its page count and the number of its
// first page in the final document (0 until the numbering sets it).
struct PDFTempPage {
    QString pagefile;
    int pagecount = 0;
    int pagestart = 0;

    PDFTempPage() = default;
    // Empty (no file, 0, 0) when the file does not exist.
    PDFTempPage(const QString& file, int count);
    bool isEmpty() const { return pagefile.isEmpty(); }
};

// The entries of the contents font pop-up; entries 5 and 6 are labels for the
// generic families and take the assembly without bookmarks.
const QStringList& pdfFontEntries();
// The CSS family list the generated pages use for the pop-up's index and text.
QString pdfFontFamily(int index, const QString& text);
// True for the two multi-byte entries (index above 4).
bool pdfUsesPlainAssembly(int index);

// The generated title page (generic: title and author as markup; fallback:
// the custom file could not be loaded). Lines end with "\n", the last one
// ("</body></html>") with nothing.
QString pdfTitlePageHtml(const QString& family, const QString& title, const QString& author);
QString pdfFallbackTitlePageHtml(const QString& family);

// The contents page. On the final pass (`final` true) every page row shows
// `firstNumber` advanced by the page counts of `pages`, and each record's
// pagestart is set; on the first pass every row shows 0 and nothing changes.
// Names and the title are escaped. A page row without a record stops the
// rows of its level and names the routine in `failedRoutines`
// ("GenerateTOC" or "GenerateTOCSub").
struct TocPageResult {
    QString html;
    QStringList failedRoutines;
    int pageRows = 0;
};
// `pageRowDone` is called after each page row.
TocPageResult pdfTocPageHtml(pugi::xml_node helpbook, const QString& family, const QString& title, bool final,
                             std::vector<PDFTempPage>& pages, int firstNumber,
                             const std::function<void()>& pageRowDone = {});

// The page numbers of a run: the title starts at 1, the contents after the
// title pages, each topic page after everything before it.
struct PdfNumbering {
    int titleStart = 1;
    int tocStart = 0;
    int firstTopic = 0;
};
PdfNumbering pdfNumbering(int titlePages, int tocPages);

// Page geometry in points, origin at the page's bottom left.
struct PdfGeometry {
    double W = 0, H = 0;  // the paper, whole points
    double L = 0, T = 0;  // left and top margins
    bool landscape = false;

    static PdfGeometry fromLayout(const QPageLayout& layout);

    // The box each page is rendered at: W − L − 20 by H − T − 40 in portrait,
    // W − 2L by H − T − 40 in landscape.
    QSizeF renderBox() const;
    // Where a rendered page of height h is placed (its bottom left).
    QPointF placement(double h) const { return {L, H - T - 30 - h}; }
    double headerBaseline() const { return H - T; }
    double titleX() const { return L + 10; }
    double numberX() const { return W - L - 22; }
    double ruleY() const { return H - T - 6; }
    double ruleFromX() const { return L; }
    double ruleToX() const { return W - L; }
};

// The smallest render box, each way, that a page setup may leave (points).
constexpr double kPdfMinRenderBox = 72;

// Why a page setup cannot be printed on: set when its render box is smaller
// than kPdfMinRenderBox either way (margins as large as the paper, which
// the page-setup dialog allows, leave none at all and the engine's print
// never returns).
struct PdfSetupProblem {
    QString headline;  // empty: the setup prints
    QString detail;
    bool empty() const { return headline.isEmpty(); }
};
PdfSetupProblem pdfPageSetupProblem(const QPageLayout& layout);

// The page number of the header: padded on the left with spaces to three
// characters.
QString pdfHeaderNumber(int number);

// The failure alerts of the publisher: the headline by kind and "Please
// report this PubPDFWin.<routine> error to " with the support contact.
enum class PdfFailureKind { NilObject, OutOfBounds, Xml, Unknown };
QString pdfFailureHeadline(PdfFailureKind kind);
QString pdfFailureDetail(const QString& routine);
void reportPdfFailure(PdfFailureKind kind, const QString& routine);
