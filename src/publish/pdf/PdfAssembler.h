#pragma once

#include "publish/pdf/PdfPages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>
#include <functional>
#include <vector>

// One bookmark of the final document: its title (plain text), the page it
// points at (from 1) and whether it starts expanded.
struct PdfBookmark {
    QString title;
    int page = 0;
    bool open = false;
    std::vector<PdfBookmark> children;
};

// The bookmark tree of a run: the title page (expanded), the contents
// (collapsed), then the table of contents' chapters and pages. A chapter
// points at the first page of the next `page` in document order. A chapter
// with no page after it has no target: its level stops there and the routine
// of that level ("AddBookmarks" or "AddBookmarksSub") is named in
// `failedRoutines`. `pageDone` is called after each page's bookmark.
std::vector<PdfBookmark> pdfBookmarks(pugi::xml_node helpbook, const QString& documentTitle, int titleStart,
                                      const QString& tocTitle, int tocStart, const std::vector<PDFTempPage>& pages,
                                      QStringList* failedRoutines = nullptr,
                                      const std::function<void()>& pageDone = {});

// What goes into the final document.
struct PdfAssembly {
    std::vector<PDFTempPage> parts;  // title page, contents, topic pages, in order
    QString title;
    QString author;
    QString creator;  // also the producer, on the bookmarked path
    // The path without bookmarks: no outline, no producer, every page sized
    // by its art box.
    bool plain = false;
    std::vector<PdfBookmark> bookmarks;
    QString logFile;  // where qpdf's warnings go (appended); empty: dropped
};

// How an assembly ended. On failure nothing was written and the alert's
// texts are given.
struct PdfAssemblyResult {
    bool ok = false;
    QString headline;
    QString detail;
    int pageCount = 0;
};

// Writes the document to `output` under a temporary name beside it, renamed
// into place when complete; a failure leaves an existing file untouched.
PdfAssemblyResult assemblePdf(const PdfAssembly& assembly, const QString& output);

// How a rendered step is headed: title pages bear no header, contents pages
// the title and the rule, topic pages the page number too.
enum class PdfHeader { None, Title, TitleAndNumber };

// Places every page of `printed` (a PDF of render-box pages) unscaled on a
// W × H page at the geometry's placement, draws the header over it and
// writes the result to `file`. `headercount` advances once per page.
// Returns the number of pages written, 0 when nothing usable was written;
// `refusal`, when given, gets the system's reason where it refused the write.
int composePdfPages(const QByteArray& printed, const PdfGeometry& geometry, PdfHeader header, const QString& title,
                    int& headercount, const QString& file,
                    QString* refusal = nullptr);

// The number of pages of a PDF file, 0 when it is missing or does not open.
int pdfPageCount(const QString& file);
