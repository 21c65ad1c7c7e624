/*
 * Turns printed pages into finished PDF files with qpdf. composePdfPages lays the printed pages of
 * one step over sized pages carrying a header and writes them to a file; assemblePdf then joins
 * such files in order, adds document information and an outline, and writes the result. The
 * outline comes from pdfBookmarks, which pairs the helpbook's page elements with the page list by
 * position, so both must be in the same order. Page numbering runs on between composePdfPages
 * calls through the caller's headercount. Exceptions from qpdf do not leave the functions that
 * read or write PDFs: they become a failed result or a count of 0.
 */
#include "publish/pdf/PdfAssembler.h"

#include "publish/common/OutputWriter.h"
#include "publish/common/StepFailures.h"

#include "core/FileHelpers.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string_view>

// --- Bookmarks ---------------------------------------------------------------------

namespace {

// State shared by all levels of one recursive walk. It holds pointers to the caller's objects, so
// it must not outlast the pdfBookmarks call.
struct BookmarkWalk {
    const std::vector<PDFTempPage>* pages = nullptr;
    // Index of the next unused entry in pages. It runs on through nested chapters and is never
    // reset, which keeps entries and page elements in step.
    int tocpageint = 0;
    QStringList* failed = nullptr;
    // The pointer itself must be set, since addLevel dereferences it unchecked; the function it
    // points to may be empty.
    const std::function<void()>* pageDone = nullptr;
};

// Thrown when the page list has run out. It does not derive from std::exception, so only
// addLevel's own handler catches it.
struct NoTarget {};

// Reads the current entry without using it up; the caller advances tocpageint for pages only.
PdfBookmark bookmarkAt(BookmarkWalk& walk, pugi::xml_node node) {
    if (walk.tocpageint >= int(walk.pages->size()))
        throw NoTarget{};
    PdfBookmark b;
    b.title = QString::fromUtf8(node.attribute("name").value());
    b.page = (*walk.pages)[walk.tocpageint].pagestart;
    return b;
}

// Adds one level in document order. A chapter takes the entry its first page will take: with
// starts 5 and 7, a chapter holding pages A and B gives chapter 5, A 5, B 7. When entries run out,
// the rest of that level is dropped and its routine name recorded, but bookmarks already made stay
// and the level above carries on with its next child.
void addLevel(BookmarkWalk& walk, pugi::xml_node parent, std::vector<PdfBookmark>& into, const char* routine) {
    try {
        for (pugi::xml_node child : parent.children()) {
            const std::string_view name = child.name();
            if (name == "page") {
                into.push_back(bookmarkAt(walk, child));
                ++walk.tocpageint;
                if (*walk.pageDone)
                    (*walk.pageDone)();
            } else if (name == "chapter") {
                into.push_back(bookmarkAt(walk, child));
                // The reference to the new chapter's children stays valid because the recursion
                // adds to that inner list and leaves this level's list alone.
                addLevel(walk, child, into.back().children, "AddBookmarksSub");
            }
        }
    } catch (const NoTarget&) {
        if (walk.failed)
            walk.failed->append(QString::fromLatin1(routine));
    }
}

}  // namespace

// The document title and the contents page come first, and the helpbook's top level follows as
// their siblings. pages needs one entry for each page element in document order, as nothing is
// matched by name.
std::vector<PdfBookmark> pdfBookmarks(pugi::xml_node helpbook, const QString& documentTitle, int titleStart,
                                      const QString& tocTitle, int tocStart, const std::vector<PDFTempPage>& pages,
                                      QStringList* failedRoutines, const std::function<void()>& pageDone) {
    std::vector<PdfBookmark> tree;
    tree.push_back({documentTitle, titleStart, true, {}});
    tree.push_back({tocTitle, tocStart, false, {}});
    // Any other root yields just the two fixed entries, and no failure is recorded.
    if (std::string_view(helpbook.name()) != "helpbook")
        return tree;
    BookmarkWalk walk;
    walk.pages = &pages;
    walk.failed = failedRoutines;
    walk.pageDone = &pageDone;
    addLevel(walk, helpbook, tree, "AddBookmarks");
    return tree;
}

// --- Assembly ----------------------------------------------------------------------

namespace {

std::string utf8(const QString& text) {
    return text.toStdString();
}

// The outline items of one level; returns how many items of the level and
// below are visible while their parent is open.
int writeOutlineLevel(QPDF& pdf, QPDFObjectHandle parent, const std::vector<PdfBookmark>& items,
                      const std::vector<QPDFPageObjectHelper>& pages) {
    // Items are collected first and linked in a second pass, because an item's /Next does not
    // exist yet while the item is being made.
    std::vector<QPDFObjectHandle> made;
    int visible = 0;
    for (const PdfBookmark& b : items) {
        // Items must be indirect objects: parent, siblings and children refer to one another, and
        // direct objects cannot form such cycles.
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(utf8(b.title)));
        item.replaceKey("/Parent", parent);
        // Bookmark pages count from 1 and the vector from 0, so in a ten-page document page 10
        // uses pages[9]. Page 0 or 11 still gives a titled item, but one without a destination.
        if (b.page >= 1 && b.page <= int(pages.size())) {
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            dest.appendItem(pages[b.page - 1].getObjectHandle());
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            item.replaceKey("/Dest", dest);
        }
        if (!b.children.empty()) {
            const int below = writeOutlineLevel(pdf, item, b.children, pages);
            // The sign tells the viewer whether the item starts open. A chapter with three plain
            // pages gets 3 if open and adds 4 to this level's total; closed, it gets -3 and adds
            // only 1 for itself.
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(b.open ? below : -below));
            if (b.open)
                visible += below;
        }
        ++visible;
        made.push_back(item);
    }
    for (size_t i = 0; i < made.size(); ++i) {
        if (i > 0)
            made[i].replaceKey("/Prev", made[i - 1]);
        if (i + 1 < made.size())
            made[i].replaceKey("/Next", made[i + 1]);
    }
    // A level without items leaves the parent without /First and /Last, so no link points to
    // nothing.
    if (!made.empty()) {
        parent.replaceKey("/First", made.front());
        parent.replaceKey("/Last", made.back());
    }
    return visible;
}

// The documents suppress qpdf's own printing of warnings, so this is where they are picked up.
// getWarnings also empties the list, so a second call reports only newer ones.
void logWarnings(QPDF& pdf, const QString& source, QStringList& log) {
    for (const QPDFExc& w : pdf.getWarnings())
        log.append(source + QStringLiteral(": ") + QString::fromStdString(w.what()));
}

// Logging is best effort: without a file name, without lines, or if the file cannot be opened, it
// returns quietly and the PDF result is not affected.
void appendLog(const QString& file, const QStringList& lines) {
    if (file.isEmpty() || lines.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&f);
    for (const QString& line : lines)
        out << line << '\n';
}

PdfAssemblyResult failed(const QString& headline, const QString& routine) {
    PdfAssemblyResult r;
    r.headline = headline;
    r.detail = pdfFailureDetail(routine);
    return r;
}

}  // namespace

PdfAssemblyResult assemblePdf(const PdfAssembly& a, const QString& output) {
    QStringList log;
    try {
        QPDF out;
        out.setSuppressWarnings(true);
        // Gives the document a catalog and an empty page tree, which must exist before pages can
        // be added.
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        for (const PDFTempPage& part : a.parts) {
            if (part.isEmpty())
                return failed(pdfFailureHeadline(PdfFailureKind::NilObject), QStringLiteral("CompilePDF"));
            // Each source is read, its pages' data copied at once, and closed:
            // a document of any length holds one temporary file open at a time.
            auto in = std::make_shared<QPDF>();
            in->setSuppressWarnings(true);
            // Must be set before any page is copied. Otherwise the copied streams would still
            // depend on this source, which is gone by the time the writer needs their data.
            in->setImmediateCopyFrom(true);
            try {
                in->processFile(QFile::encodeName(part.pagefile).constData());
            } catch (const std::exception&) {
                // A plain job names the file that could not be read; any other job passes the
                // exception to the outer handler, which logs it and returns the general headline.
                if (a.plain)
                    return failed(QStringLiteral("CGAddPDFItem Error: ") + QFileInfo(part.pagefile).fileName(),
                                  QStringLiteral("CGAddPDFItem"));
                throw;
            }
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*in).getAllPages()) {
                // False appends at the end, so the output follows the order of the parts, and the
                // last page of out is the one just added.
                outPages.addPage(page, false);
                if (a.plain) {
                    QPDFPageObjectHelper added(out.getAllPages().back());
                    // Without an art box this falls back to the crop box and then the media box,
                    // so a rectangle is found for ordinary pages. Only its size is used below: 36
                    // to 576 by 36 to 756 becomes a media box of 0 0 540 720.
                    const QPDFObjectHandle::Rectangle art = added.getArtBox(false, true).getArrayAsRectangle();
                    added.getObjectHandle().replaceKey(
                        "/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                         0, 0, art.urx - art.llx, art.ury - art.lly)));
                    // Once removed, these boxes default to the new MediaBox; old values could
                    // still crop the page to its former area.
                    for (const char* box : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"})
                        added.getObjectHandle().removeKey(box);
                }
            }
            logWarnings(*in, QFileInfo(part.pagefile).fileName(), log);
        }

        QPDFObjectHandle info = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(utf8(a.title)));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(utf8(a.author)));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(utf8(a.creator)));
        if (!a.plain)
            info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(utf8(a.creator)));
        out.getTrailer().replaceKey("/Info", info);

        // Fetched after all parts are in, because bookmark page numbers count through the whole
        // joined document.
        const std::vector<QPDFPageObjectHelper> pages = outPages.getAllPages();
        if (!a.plain && !a.bookmarks.empty()) {
            QPDFObjectHandle outlines = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
            outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
            const int visible = writeOutlineLevel(out, outlines, a.bookmarks, pages);
            outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
            out.getRoot().replaceKey("/Outlines", outlines);
        }

        QPDFWriter writer(out);
        // The whole PDF is built in memory first, so an error in qpdf happens before the output
        // file is touched.
        writer.setOutputMemory();
        writer.write();
        // Comes after writing, as the writer can raise further warnings.
        logWarnings(out, QFileInfo(output).fileName(), log);
        // fromRawData below does not copy, so this pointer must keep the bytes alive until the
        // file is written.
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();

        if (const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(
                output, QByteArray::fromRawData(reinterpret_cast<const char*>(buffer->getBuffer()),
                                                qsizetype(buffer->getSize())));
            !written) {
            appendLog(a.logFile, log << QStringLiteral("%1: %2").arg(output, written.error));
            // The system's refusal (a full disk, ...), not a program fault.
            PdfAssemblyResult r;
            r.headline = QStringLiteral("Your PDF file could not be published.");
            r.detail = StepFailures::unwrittenDetail(written.error, {output});
            return r;
        }
        appendLog(a.logFile, log);
        PdfAssemblyResult r;
        r.ok = true;
        r.pageCount = int(pages.size());
        return r;
    } catch (const std::exception& e) {
        log.append(QString::fromUtf8(e.what()));
        appendLog(a.logFile, log);
        if (a.plain)
            return failed(QStringLiteral("CGCompilePDF Error"), QStringLiteral("CGCompilePDF"));
        return failed(pdfFailureHeadline(PdfFailureKind::Unknown), QStringLiteral("CompilePDF"));
    }
}

// --- One rendered step -----------------------------------------------------------------

namespace {

// One W × H page per rendered page, with the header drawn where it belongs.
QByteArray headerPages(int count, const PdfGeometry& g, PdfHeader header, const QString& title, int firstNumber) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit equals one PDF point, so the geometry's values and the
    // 9-pixel font need no scaling.
    writer.setResolution(72);
    // ExactMatch keeps Qt from swapping the size for a similar standard one, and zero margins put
    // the painter's origin at the page corner.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(g.W, g.H), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setCreator(QStringLiteral("Quillpath"));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    painter.setFont(font);
    // Painter coordinates run downwards from the page's top.
    const auto y = [&g](double pdfY) { return g.H - pdfY; };
    for (int i = 0; i < count; ++i) {
        // Starting the painter already opened the first page, so newPage is called from the second
        // on; three pages need two calls.
        if (i > 0)
            writer.newPage();
        // The page still exists, only blank, because composePdfPages needs exactly one header page
        // for each printed page.
        if (header == PdfHeader::None)
            continue;
        // Set again on each page because drawing the rule below changes the pen.
        painter.setPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f));
        painter.drawText(QPointF(g.titleX(), y(g.headerBaseline())), title);
        if (header == PdfHeader::TitleAndNumber)
            painter.drawText(QPointF(g.numberX(), y(g.headerBaseline())), pdfHeaderNumber(firstNumber + i));
        painter.setPen(QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f), 1.0));
        painter.drawLine(QPointF(g.ruleFromX(), y(g.ruleY())), QPointF(g.ruleToX(), y(g.ruleY())));
    }
    // Completes the PDF in bytes, so it has to come before the return.
    painter.end();
    return bytes;
}

}  // namespace

// Uses the header pages as the base document and places each printed page beneath its header as a
// form. Returns the number of pages written, or 0 for empty input or a failure.
int composePdfPages(const QByteArray& printed, const PdfGeometry& g, PdfHeader header, const QString& title,
                    int& headercount, const QString& file, QString* refusal) {
    if (printed.isEmpty() || file.isEmpty())
        return 0;
    try {
        QPDF src;
        src.setSuppressWarnings(true);
        // qpdf reads from this memory without copying it, so printed must stay unchanged while src
        // is in use; the same holds for headers and out.
        src.processMemoryFile("printed page", printed.constData(), size_t(printed.size()));
        std::vector<QPDFPageObjectHelper> srcPages = QPDFPageDocumentHelper(src).getAllPages();
        const int n = int(srcPages.size());
        if (n == 0)
            return 0;

        // Numbers continue from earlier steps: with headercount at 12, three pages are numbered
        // 13, 14 and 15.
        const QByteArray headers = headerPages(n, g, header, title, headercount + 1);
        QPDF out;
        out.setSuppressWarnings(true);
        out.processMemoryFile("header pages", headers.constData(), size_t(headers.size()));
        std::vector<QPDFPageObjectHelper> outPages = QPDFPageDocumentHelper(out).getAllPages();
        if (int(outPages.size()) != n)
            return 0;
        for (int i = 0; i < n; ++i) {
            // The form belongs to src, and qpdf does not allow an object of one document inside
            // another, so it is copied across first.
            QPDFObjectHandle form = out.copyForeignObject(srcPages[i].getFormXObjectForPage());
            const QPDFObjectHandle::Rectangle box = srcPages[i].getMediaBox().getArrayAsRectangle();
            const double w = box.urx - box.llx;
            const double h = box.ury - box.lly;
            const QPointF at = g.placement(h);
            const std::string name = "/QpPage" + std::to_string(i);
            // True asks for a private copy if the resources are shared or inherited, so that
            // adding a form here does not change other pages.
            QPDFObjectHandle resources = outPages[i].getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                outPages[i].getObjectHandle().replaceKey("/Resources", resources);
            }
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            if (!xobjects.isDictionary()) {
                xobjects = QPDFObjectHandle::newDictionary();
                resources.replaceKey("/XObject", xobjects);
            } else if (xobjects.isIndirect()) {
                // An indirect dictionary may be used by several pages, so this page gets its own
                // copy before the new name goes in.
                xobjects = xobjects.shallowCopy();
                resources.replaceKey("/XObject", xobjects);
            }
            xobjects.replaceKey(name, form);
            // The target rectangle has the printed page's own size, and shrinking and expanding
            // are both off, so the page is moved but not scaled. The q and Q pair keeps its
            // graphics state away from the header drawn after it.
            const std::string draw =
                "q\n" + outPages[i].placeFormXObject(form, name,
                                                     QPDFObjectHandle::Rectangle(at.x(), at.y(), at.x() + w, at.y() + h),
                                                     true, false, false) +
                "Q\n";
            // The page under the header: drawn first.
            outPages[i].addPageContents(QPDFObjectHandle::newStream(&out, draw), true);
            ++headercount;
        }
        // The same printed bytes give the same file: no dates, no random ID.
        out.getTrailer().removeKey("/Info");
        out.getRoot().removeKey("/Metadata");
        QPDFWriter writer(out);
        writer.setOutputMemory();
        writer.setDeterministicID(true);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        // A write the system refuses is told with its reason.
        const QString error = OutputWriter::writeFile(
            file, QByteArray::fromRawData(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize())));
        if (!error.isEmpty()) {
            // Passing null is allowed. The text is set only for a refused write, so 0 with an
            // untouched refusal means another cause.
            if (refusal)
                *refusal = error;
            return 0;
        }
        return n;
    } catch (const std::exception&) {
        return 0;
    }
}

// Returns 0 for an empty name, a missing file and one qpdf cannot read, so callers cannot tell
// these apart from a PDF without pages.
int pdfPageCount(const QString& file) {
    if (file.isEmpty() || !QFileInfo::exists(file))
        return 0;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(file).constData());
        return int(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}
