/*
 * Puts small generated PDFs together into one document and checks its structure, page sizes, info
 * fields and outline. The fixture's assembly() writes the parts, keeps the page records in a
 * member and derives bookmarks from an XML table of contents; assemblePdf then merges the parts
 * along one of two paths, chosen by the plain flag. Damaged parts, refused writes and a low limit
 * on open files are tried too, with checks on what is reported and what is left on disk.
 * composePdfPages, which lays headers over the printed pages of one step, is tested separately.
 */
#include "publish/pdf/PdfAssembler.h"

#include "PdfTestSupport.h"
#include "core/QPGlobals.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

using namespace pdftest;

namespace {

// Holds the shapes the bookmark code must tell apart: nested chapters, an empty chapter with a
// page after it and an empty one at the very end. Its five page elements line up, in document
// order, with the five page records made in assembly().
const char* kToc = R"(<helpbook>
  <page name="Intro"/>
  <chapter name="Guide">
    <chapter name="Basics"><page name="Start"/><page name="Next"/></chapter>
    <page name="More"/>
  </chapter>
  <chapter name="Empty"/>
  <page name="Last &amp; least"/>
  <chapter name="Trailing"/>
</helpbook>)";

// Supplies a temporary folder and the parsed table of contents. assembly() also fills pages and
// failed, so these two carry over between calls within one test.
class PdfAssemblerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(doc.load_string(kToc));
    }

    // title 1 page, contents 1, pages 1, 2, 1, 1, 1 (numbered as a run would).
    PdfAssembly assembly(bool plain) {
        PdfAssembly a;
        // Writes one part to disk and returns its record. The start page has to be passed in,
        // because a part's own file says nothing about its place in the finished document.
        const auto part = [&](const QString& name, int count, double w, double h, int start) {
            const QString file = dir.filePath(name);
            EXPECT_TRUE(writeFile(file, makePdf(count, w, h, name)));
            PDFTempPage p(file, count);
            p.pagestart = start;
            return p;
        };
        a.parts.push_back(part("qptitle.pdf", 1, 612, 792, 1));
        a.parts.push_back(part("qptoc.pdf", 1, 612, 792, 2));
        pages.push_back(part("qppage0.pdf", 1, 612, 792, 3));
        // Each start is the previous start plus the previous page count: this part has two pages
        // from 4, so the next one starts at 6.
        pages.push_back(part("qppage1.pdf", 2, 792, 612, 4));
        pages.push_back(part("qppage2.pdf", 1, 612, 792, 6));
        pages.push_back(part("qppage3.pdf", 1, 300, 400, 7));
        pages.push_back(part("qppage4.pdf", 1, 612, 792, 8));
        // pages holds the body parts alone, as pdfBookmarks needs them, while a.parts has the
        // title and contents in front. Index 3 of a.parts is therefore qppage1.pdf.
        a.parts.insert(a.parts.end(), pages.begin(), pages.end());
        a.title = QStringLiteral("Guide «Ü»");
        a.author = QStringLiteral("Ann");
        a.creator = QStringLiteral("Quillpath - https://www.quillpath.app");
        a.plain = plain;
        a.logFile = dir.filePath("publish.log");
        // The title and contents have no page element in the XML, so their page numbers, 1 and 2,
        // are passed in. A plain assembly gets no bookmarks and leaves failed untouched.
        if (!plain)
            a.bookmarks = pdfBookmarks(doc.child("helpbook"), a.title, 1, QStringLiteral("Contents"), 2, pages, &failed);
        return a;
    }

    QTemporaryDir dir;
    pugi::xml_document doc;
    // Each assembly() call appends five records here, and a.parts takes the whole vector, so
    // repeated calls make longer part lists unless it is cleared in between.
    std::vector<PDFTempPage> pages;
    QStringList failed;
};

}  // namespace

TEST_F(PdfAssemblerTest, BookmarkedDocumentHasPagesInfoAndOutline) {
    const QString out = dir.filePath("out/Guide.pdf");
    // The target folder must exist beforehand, since assemblePdf does not create it.
    QDir().mkpath(dir.filePath("out"));
    const PdfAssemblyResult r = assemblePdf(assembly(false), out);
    ASSERT_TRUE(r.ok) << r.headline.toStdString();
    // Title 1, contents 1 and body 1 + 2 + 1 + 1 + 1 make 8.
    EXPECT_EQ(r.pageCount, 8);
    EXPECT_TRUE(qpdfCheck(out));

    const std::vector<QSizeF> sizes = pageSizes(out);
    ASSERT_EQ(sizes.size(), 8u);
    // The list goes by page, not by part. The two landscape pages of qppage1.pdf are pages 4 and
    // 5, so indexes 3 and 4, and the 300 by 400 page is page 7, index 6.
    EXPECT_EQ(sizes[0], QSizeF(612, 792));
    EXPECT_EQ(sizes[3], QSizeF(792, 612));
    EXPECT_EQ(sizes[4], QSizeF(792, 612));
    EXPECT_EQ(sizes[6], QSizeF(300, 400));

    const QMap<QString, QString> info = pdfInfo(out);
    EXPECT_EQ(info.value("Title"), QStringLiteral("Guide «Ü»"));
    EXPECT_EQ(info.value("Author"), "Ann");
    EXPECT_EQ(info.value("Creator"), "Quillpath - https://www.quillpath.app");
    EXPECT_EQ(info.value("Producer"), "Quillpath - https://www.quillpath.app");

    // A chapter points at the next page in document order; the chapter at
    // the end has none and gets no bookmark.
    EXPECT_EQ(outline(out), (QStringList{
                                QStringLiteral("Guide «Ü»>1"),
                                "Contents>2",
                                "Intro>3",
                                "Guide>4",
                                "  Basics>4",
                                "    Start>4",
                                "    Next>6",
                                "  More>7",
                                "Empty>8",
                                "Last & least>8",
                            }));
    // The chapter with no page after it is noted here, while the rest of the outline is still
    // built.
    EXPECT_EQ(failed, QStringList{"AddBookmarks"});
}

TEST_F(PdfAssemblerTest, PlainPathHasNoOutlineNoProducerAndKeepsPageSizes) {
    const QString out = dir.filePath("plain.pdf");
    const PdfAssemblyResult r = assemblePdf(assembly(true), out);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(qpdfCheck(out));
    const std::vector<QSizeF> sizes = pageSizes(out);
    ASSERT_EQ(sizes.size(), 8u);
    EXPECT_EQ(sizes[4], QSizeF(792, 612));
    EXPECT_EQ(sizes[6], QSizeF(300, 400));
    EXPECT_TRUE(outline(out).isEmpty());
    const QMap<QString, QString> info = pdfInfo(out);
    EXPECT_EQ(info.value("Author"), "Ann");
    EXPECT_EQ(info.value("Creator"), "Quillpath - https://www.quillpath.app");
    // The creator is set on both paths but the producer on the bookmarked one alone, so this also
    // shows which path ran.
    EXPECT_FALSE(info.contains("Producer"));
}

TEST_F(PdfAssemblerTest, BrokenTemporaryPdfEndsWithoutOutputAndKeepsAnOldFile) {
    const QString out = dir.filePath("kept.pdf");
    ASSERT_TRUE(testfiles::write(out, "old content"));
    for (bool plain : {false, true}) {
        PdfAssembly a = assembly(plain);
        // Index 3 is qppage1.pdf. The text starts like a PDF but has no objects, so the file opens
        // and fails only when its structure is read.
        ASSERT_TRUE(testfiles::write(a.parts[3].pagefile, "%PDF-1.4 not really"));
        const PdfAssemblyResult r = assemblePdf(a, out);
        EXPECT_FALSE(r.ok);
        // The plain path names the broken part in its headline, while the bookmarked path gives a
        // general message; the detail names a different step for each.
        if (plain) {
            EXPECT_EQ(r.headline, "CGAddPDFItem Error: qppage1.pdf");
            EXPECT_EQ(r.detail, "Please report this PubPDFWin.CGAddPDFItem error to " + QPGlobals::supportcontact);
        } else {
            EXPECT_EQ(r.headline, "Unknown Error occurred during PDF publishing.");
            EXPECT_EQ(r.detail, "Please report this PubPDFWin.CompilePDF error to " + QPGlobals::supportcontact);
        }
        // A failed run must not empty or replace a file already at the target, so the old bytes
        // have to be there still.
        EXPECT_EQ(testfiles::read(out), "old content");
        // Drops this round's records before the next assembly() adds its own.
        pages.clear();
    }
    // The pattern would also match a leftover whose name begins with the target's, so a temporary
    // file of that kind fails the test.
    EXPECT_EQ(QDir(dir.path()).entryList({"kept.pdf*"}, QDir::Files | QDir::Hidden), QStringList{"kept.pdf"});
}

TEST_F(PdfAssemblerTest, RepairableTemporaryPdfIsAWarningInTheLog) {
    PdfAssembly a = assembly(false);
    QByteArray bytes = testfiles::read(a.parts[2].pagefile);
    // Cutting at the last startxref keeps the page objects whole and spoils just the pointer to
    // the cross-reference table. A reader can mend that by scanning the file for its objects.
    const int at = bytes.lastIndexOf("startxref");
    ASSERT_GT(at, 0);
    bytes = bytes.left(at) + "startxref\n999999\n%%EOF\n";  // a wrong cross-reference offset
    ASSERT_TRUE(testfiles::write(a.parts[2].pagefile, bytes));
    const QString out = dir.filePath("repaired.pdf");
    const PdfAssemblyResult r = assemblePdf(a, out);
    ASSERT_TRUE(r.ok) << r.headline.toStdString();
    EXPECT_EQ(pdfPageCount(out), 8);
    // The run itself succeeds, so the warning is looked for in the log, tagged with the name of
    // the damaged part.
    EXPECT_TRUE(QString::fromUtf8(testfiles::read(a.logFile)).contains("qppage0.pdf: "));
}

// An output the system refuses to write names the system's reason and the
// file; it is no program fault, so no report is asked for.
TEST_F(PdfAssemblerTest, UnwritableOutputNamesTheSystemsReason) {
    const QString out = dir.filePath("no/such/folder/out.pdf");
    const PdfAssemblyResult r = assemblePdf(assembly(false), out);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.headline, "Your PDF file could not be published.");
    EXPECT_EQ(r.detail, "No such file or directory. This file could not be written:\n" + out);
    // Not even the first of the missing folders may be created.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));

    // A full disk: the same, with its reason.
    const QString full = dir.filePath("full.pdf");
    // The parts are written before the limit is set, because a limit of 0 would refuse them as
    // well. The braces below end the limit before the checks.
    const PdfAssembly parts = assembly(false);
    PdfAssemblyResult refused;
    {
        FileSizeLimit limit(0);
        ASSERT_TRUE(limit.set());
        refused = assemblePdf(parts, full);
    }
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.headline, "Your PDF file could not be published.");
    EXPECT_EQ(refused.detail, "File too large. This file could not be written:\n" + full);
    EXPECT_EQ(QDir(dir.path()).entryList({"full.pdf*"}, QDir::Files | QDir::Hidden), QStringList());

    // A page step's file: nothing usable, and the system's reason.
    const PdfGeometry g = PdfGeometry::fromLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                                              QMarginsF(18, 18, 18, 18), QPageLayout::Point));
    // The printed pages have exactly the size of the render box, since composePdfPages places them
    // unscaled.
    const QByteArray printed = makePdf(1, g.renderBox().width(), g.renderBox().height(), "body");
    const QString step = dir.filePath("fullstep.pdf");
    int headercount = 0;
    QString refusal;
    {
        FileSizeLimit limit(0);
        ASSERT_TRUE(limit.set());
        // A refused write gives 0 pages and puts the system's reason into the last argument, which
        // the other calls in these tests leave out.
        EXPECT_EQ(composePdfPages(printed, g, PdfHeader::Title, "T", headercount, step, &refusal), 0);
    }
    EXPECT_EQ(refusal, "File too large");
    EXPECT_FALSE(QFileInfo::exists(step));
}

TEST_F(PdfAssemblerTest, EmptyRecordIsANilObjectFailure) {
    PdfAssembly a = assembly(false);
    // A default-built record has no file behind it. Placing it after two good parts shows that the
    // check does not stop at the first one.
    a.parts[2] = PDFTempPage();
    const PdfAssemblyResult r = assemblePdf(a, dir.filePath("none.pdf"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.headline, "Nil Object Error occurred during PDF publishing.");
    EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));
}

TEST_F(PdfAssemblerTest, BookmarksOfPagesOnlyAndOfAnotherRoot) {
    pugi::xml_document flat;
    ASSERT_TRUE(flat.load_string(R"(<helpbook><page name=""/><page name="B"/></helpbook>)"));
    std::vector<PDFTempPage> two(2);
    // Only pagestart is filled in, as bookmarks are built from the start numbers and need no
    // files.
    two[0].pagestart = 3;
    two[1].pagestart = 5;
    QStringList fails;
    auto tree = pdfBookmarks(flat.child("helpbook"), "T", 1, "C", 2, two, &fails);
    // The four entries are the title, the contents and the two pages. The page with an empty name
    // still gets its entry, so the second page keeps its own record and start page, 5.
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_TRUE(tree[0].open);
    EXPECT_FALSE(tree[1].open);
    EXPECT_EQ(tree[2].title, "");
    EXPECT_EQ(tree[2].page, 3);
    EXPECT_EQ(tree[3].page, 5);
    EXPECT_TRUE(fails.isEmpty());

    pugi::xml_document other;
    ASSERT_TRUE(other.load_string(R"(<toc><page name="A"/></toc>)"));
    // Under a root other than helpbook the page is passed over, and just the title and contents
    // entries remain.
    EXPECT_EQ(pdfBookmarks(other.child("toc"), "T", 1, "C", 2, two).size(), 2u);
}

TEST_F(PdfAssemblerTest, ComposedPagesCarryTheHeaderOverTheUnscaledPage) {
    const PdfGeometry g = PdfGeometry::fromLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                                              QMarginsF(18, 18, 18, 18), QPageLayout::Point));
    const QByteArray printed = makePdf(2, g.renderBox().width(), g.renderBox().height(), "body");
    struct Case {
        PdfHeader header;
        bool title, number;
    } cases[] = {{PdfHeader::None, false, false}, {PdfHeader::Title, true, false}, {PdfHeader::TitleAndNumber, true, true}};
    for (const Case& c : cases) {
        // Goes up by one for each page, so two pages carry 6 and 7 and the counter ends at 7. It
        // moves on even when no number is printed, as the first two cases show.
        int headercount = 5;
        const QString file = dir.filePath("step.pdf");
        EXPECT_EQ(composePdfPages(printed, g, c.header, "Doc Title", headercount, file), 2);
        EXPECT_EQ(headercount, 7);
        EXPECT_EQ(pageSizes(file), (std::vector<QSizeF>{{612, 792}, {612, 792}}));
        EXPECT_EQ(pdfPageCount(file), 2);
        const QString text = run("pdftotext", {"-layout", file, "-"});
        EXPECT_TRUE(text.contains("body 1"));
        EXPECT_EQ(text.contains("Doc Title"), c.title);
        // Looks for the bare digits anywhere in the text, so neither the page label nor the title
        // may contain a 6 or a 7.
        EXPECT_EQ(text.contains("6"), c.number) << text.toStdString();
        EXPECT_EQ(text.contains("7"), c.number);
        // The page lies 30 points below the header line: its text's box
        // starts below y = 792 - 774 + 30.
        const QString bbox = run("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
        // In this output the attributes stand before their word, so the search from "body" finds
        // the yMin of the word after it, the page number on the same line of text.
        const int at = bbox.indexOf("yMin=\"", bbox.indexOf(">body<"));
        ASSERT_GT(at, 0);
        // Skips the six characters of yMin=" and reads up to the closing quote. The bound is 792 -
        // 774 + 30 = 48, measured from the top of the page.
        EXPECT_GT(bbox.mid(at + 6, 8).section('"', 0, 0).toDouble(), 48.0);
    }
    int count = 0;
    // 0 is the failure value here, for bytes that are not a PDF as well as for counting the pages
    // of a file that does not exist.
    EXPECT_EQ(composePdfPages(QByteArray("not a pdf"), g, PdfHeader::None, "", count, dir.filePath("bad.pdf")), 0);
    EXPECT_EQ(pdfPageCount(dir.filePath("missing.pdf")), 0);
}

namespace {

// The number of files this process holds open.
int openFiles() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        // The count runs slightly high: "." and ".." are entries too, and so is the descriptor
        // opened for this listing. That merely adds a little room to the limit built from it.
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Lowers the soft limit of open files for its lifetime.
struct FileLimit {
    rlimit saved{};
    explicit FileLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        // The hard limit stays as it is, because an ordinary process may not raise it again and
        // the destructor could then not restore the saved values.
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
};

}  // namespace

// A document of more temporary files than the process may hold open at once.
TEST_F(PdfAssemblerTest, ADocumentOfMoreFilesThanMayBeOpenAtOnce) {
    // Far more than the 64 extra files allowed below, so a run that kept all its parts open would
    // fail.
    const int parts = 600;
    PdfAssembly a;
    const QByteArray one = makePdf(1, 300, 400, "part");
    for (int i = 0; i < parts; ++i) {
        const QString file = dir.filePath(QStringLiteral("qppage%1.pdf").arg(i));
        ASSERT_TRUE(writeFile(file, one));
        PDFTempPage p(file, 1);
        p.pagestart = i + 1;
        a.parts.push_back(p);
    }
    a.title = QStringLiteral("Long");
    a.bookmarks.push_back({QStringLiteral("Long"), 1, true, {}});
    a.bookmarks.push_back({QStringLiteral("Last"), parts, false, {}});
    a.logFile = dir.filePath("publish.log");
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "bookmarked");
        // The bookmarks stay in the record for the plain round too, so the empty outline expected
        // there shows that this path leaves them out by itself.
        a.plain = plain;
        const QString out = dir.filePath(plain ? "plain.pdf" : "long.pdf");
        PdfAssemblyResult r;
        {
            // Covers assemblePdf alone, since programs started for the checks below would inherit
            // the lowered limit. Counting the files already open makes the room left the same
            // however the tests are started.
            const FileLimit limit(rlim_t(openFiles() + 64));
            r = assemblePdf(a, out);
        }
        ASSERT_TRUE(r.ok) << r.headline.toStdString();
        EXPECT_EQ(r.pageCount, parts);
        EXPECT_TRUE(qpdfCheck(out));
        EXPECT_EQ(pdfPageCount(out), parts);
        EXPECT_EQ(outline(out), (plain ? QStringList() : QStringList{"Long>1", "Last>600"}));
    }
}
