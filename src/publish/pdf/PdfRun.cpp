#include "publish/pdf/PdfRun.h"

#include "core/QPGlobals.h"
#include "core/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <stdexcept>

namespace {

// A page that never shows a dialog of its own.
class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

const QString kConvertFailed = QStringLiteral("HTML could not be converted to PDF for ");

const char* const kReleaseAfterPrint = "qpReleaseAfterPrint";

// The web engine crashes when a page is stopped while a print is under way. A
// printing page is released when its print returns (a minute at most); the
// profile follows the page.
void releasePage(QWebEnginePage* page, QWebEngineProfile* profile, bool printing) {
    QObject::connect(page, &QObject::destroyed, profile, &QObject::deleteLater);
    if (printing) {
        page->setProperty(kReleaseAfterPrint, true);
        QTimer::singleShot(60000, page, &QObject::deleteLater);
    } else {
        page->triggerAction(QWebEnginePage::Stop);
        page->deleteLater();
    }
}

}  // namespace

PdfRun::PdfRun(PdfJob job, ProgressSink& progress, QObject* parent)
    : QObject(parent), m_job(std::move(job)), m_progress(progress) {}

PdfRun::~PdfRun() {
    ++m_token;
    if (!m_page) {
        delete m_profile;
        return;
    }
    m_page->disconnect(this);
    releasePage(m_page, m_profile, m_printing);
}

QWebEnginePage* PdfRun::page() const {
    return m_page;
}

QString PdfRun::stepFileName(const QString& kind, int pageIndex) {
    if (kind == QLatin1String("qppage"))
        return kind + QString::number(pageIndex) + QStringLiteral(".pdf");
    return kind + QStringLiteral(".pdf");
}

void PdfRun::cancel() {
    if (m_outcome != Outcome::Running)
        return;
    ++m_token;
    // Stopping a page mid-print crashes the web engine; a print runs out.
    if (m_page && m_loadPending && !m_printing)
        m_page->triggerAction(QWebEnginePage::Stop);
    m_loadPending = false;
    m_printPending = false;
    end(Outcome::Cancelled);
}

void PdfRun::end(Outcome outcome) {
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    ++m_token;
    m_loadPending = false;
    m_printPending = false;
    Q_EMIT ended(outcome);
}

void PdfRun::clearProgress() {
    m_progress.setLabel(QString());
    m_progress.setMaximum(100);
    m_progress.setValue(0);
}

void PdfRun::fail(const QString& headline, const QString& detail, bool clear) {
    if (clear)
        clearProgress();
    QPGlobals::AlertWarning(headline, detail);
    end(Outcome::Failed);
}

void PdfRun::failKind(PdfFailureKind kind, const QString& routine) {
    fail(pdfFailureHeadline(kind), pdfFailureDetail(routine), true);
}

void PdfRun::refreshOptions() {
    if (m_job.liveOptions)
        m_job.options = m_job.liveOptions();
}

// --- Preparing the run ---------------------------------------------------------------

void PdfRun::guarded(const QString& routine, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::out_of_range&) {
        failKind(PdfFailureKind::OutOfBounds, routine);
    } catch (const std::exception&) {
        failKind(PdfFailureKind::Unknown, routine);
    }
}

void PdfRun::start() {
    guarded(QStringLiteral("GeneratePages"), [this] { generatePages(); });
}

void PdfRun::generatePages() {
    if (m_outcome != Outcome::Running || m_tempDir)
        return;
    refreshOptions();
    pagepdfs.clear();
    m_pagexnodes.clear();
    headercount = 0;

    m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Quillpath-XXXXXX"));
    m_tempDir->setAutoRemove(false);
    if (!m_tempDir->isValid()) {
        fail(QStringLiteral("Your PDF file could not be published."),
             QStringLiteral("Unable to save temporary work files during the PDF publishing process."), false);
        return;
    }
    m_workFolder = m_tempDir->path();

    // The run keeps its own copy: an edit made meanwhile does not pair rows
    // with other pages' records.
    m_toc = XmlRef::newDocument();
    if (m_job.helpbook)
        m_helpbook = m_toc->append_copy(m_job.helpbook.node());
    if (m_helpbook)
        for (const pugi::xpath_node& found : m_helpbook.select_nodes(".//page"))
            m_pagexnodes.push_back(found.node());
    totalpages = int(m_pagexnodes.size());
    if (totalpages == 0) {
        end(Outcome::NoPages);
        return;
    }
    m_progress.setLabel(QStringLiteral("Compiling Topics..."));
    m_progress.setMaximum(totalpages);
    m_progress.setValue(0);
    for (int i = 0; i < totalpages; ++i) {
        const pugi::xml_node page = m_pagexnodes[size_t(i)];
        if (!QPGlobals::IsSourceLinkValid(QString::fromUtf8(page.attribute("name").value()),
                                          QString::fromUtf8(page.attribute("source").value()),
                                          m_job.sourceFolder)) {
            clearProgress();
            end(Outcome::BadLink);
            return;
        }
        m_progress.setValue(i);
    }
    if (!m_page) {
        m_profile = new QWebEngineProfile;  // off the record: nothing kept on disk
        m_page = new QuietPage(m_profile);
        m_page->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
        m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        connect(m_page, &QWebEnginePage::loadFinished, this,
                [this](bool ok) { guarded(QStringLiteral("HelpViewer"), [&] { onLoadFinished(ok); }); });
    }
    publishTitlePage();
}

// --- Steps ------------------------------------------------------------------------------

bool PdfRun::loadHtml(const QString& name, const QString& html) {
    const QString file = QDir(m_workFolder).filePath(name);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(html.toUtf8()) != html.toUtf8().size()) {
        fail(QStringLiteral("Your PDF file could not be published."),
             QStringLiteral("Unable to save temporary work files during the PDF publishing process."), true);
        return false;
    }
    f.close();
    loadFile(file);
    return true;
}

void PdfRun::loadFile(const QString& file) {
    m_loadPending = true;
    m_page->load(QUrl::fromLocalFile(file));
}

void PdfRun::publishTitlePage() {
    refreshOptions();
    const PdfSettings& s = m_job.options.settings;
    m_pagekind = QStringLiteral("qptitle");
    m_progress.setLabel(QStringLiteral("Publishing Title Page..."));
    m_progress.setMaximum(0);
    m_progress.setValue(0);
    const QString family = pdfFontFamily(s.fontIndex, s.fontIndex >= 0 && s.fontIndex < pdfFontEntries().size()
                                                          ? pdfFontEntries()[s.fontIndex]
                                                          : QString());
    if (s.titleMode == PdfTitleMode::Generic) {
        loadHtml(QStringLiteral("qptitle.html"), pdfTitlePageHtml(family, s.title, s.author));
    } else if (!s.customTitlePage.isEmpty() && QFileInfo(s.customTitlePage).isFile()) {
        loadFile(s.customTitlePage);
    } else {
        loadHtml(QStringLiteral("qptitle.html"), pdfFallbackTitlePageHtml(family));
    }
}

void PdfRun::publishToc(const QString& kind) {
    refreshOptions();
    const PdfSettings& s = m_job.options.settings;
    m_pagekind = kind;
    const bool final = kind == QLatin1String("qptocnum");
    int first = 0;
    if (final) {
        const PdfNumbering n = pdfNumbering(titlepagepdf.pagecount, tocpdf.pagecount);
        titlepagepdf.pagestart = n.titleStart;
        tocpdf.pagestart = n.tocStart;
        first = n.firstTopic;
    }
    if (m_helpbook) {
        m_progress.setLabel(final ? QStringLiteral("Finishing Table of Contents and Page Numbering...")
                                  : QStringLiteral("Compiling Table of Contents..."));
        m_progress.setMaximum(totalpages);
        m_progress.setValue(0);
    }
    const QString family = pdfFontFamily(s.fontIndex, s.fontIndex >= 0 && s.fontIndex < pdfFontEntries().size()
                                                          ? pdfFontEntries()[s.fontIndex]
                                                          : QString());
    const TocPageResult toc = pdfTocPageHtml(m_helpbook, family, s.tocTitle, final, pagepdfs, first);
    for (const QString& routine : toc.failedRoutines) {
        clearProgress();
        reportPdfFailure(PdfFailureKind::OutOfBounds, routine);
    }
    m_progress.setLabel(final ? QStringLiteral("Finishing Table of Contents and Page Numbering...")
                              : QStringLiteral("Publishing Table of Contents..."));
    m_progress.setMaximum(0);
    m_progress.setValue(0);
    loadHtml(kind + QStringLiteral(".html"), toc.html);
}

void PdfRun::publishPages() {
    m_progress.setLabel(QStringLiteral("Publishing Pages in PDF..."));
    m_progress.setMaximum(totalpages);
    m_progress.setValue(0);
    m_barValue = 0;
    m_pagekind = QStringLiteral("qppage");
    m_pageint = 0;
    renderPage(0, true);
}

void PdfRun::renderPage(int index, bool /*first*/) {
    const pugi::xml_node page = m_pagexnodes[size_t(index)];
    const QString name = QString::fromUtf8(page.attribute("name").value());
    const QString source = QString::fromUtf8(page.attribute("source").value());
    m_progress.setLabel(QStringLiteral("Publishing \"") + name + QStringLiteral("\"..."));
    m_progress.setValue(++m_barValue);
    const ResolvedSource resolved = resolveSourcePath(m_job.sourceFolder, source);
    if (!resolved.found() || !QFileInfo(resolved.path).isFile()) {
        fail(QStringLiteral("A TOC Topic's Source Path does not point to a valid HTML file. Please fix that link "
                            "before publishing."),
             QStringLiteral("Page Topic: ") + name + QStringLiteral("\nSource Path: ") +
                 QPGlobals::DecodeSourcePath(source),
             true);
        return;
    }
    loadFile(resolved.path);
}

// --- Completions -----------------------------------------------------------------------

void PdfRun::onLoadFinished(bool ok) {
    // One completion per load: a second one of the same load is ignored.
    if (!m_loadPending || m_outcome != Outcome::Running)
        return;
    m_loadPending = false;
    const QString fileName = stepFileName(m_pagekind, m_pageint);
    if (!ok) {
        fail(kConvertFailed + fileName, pdfFailureDetail(QStringLiteral("HelpViewer")), false);
        return;
    }
    refreshOptions();
    const QSizeF box = PdfGeometry::fromLayout(m_job.options.layout).renderBox();
    const QPageLayout printLayout(QPageSize(box, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    m_printPending = true;
    m_printing = true;
    const quint64 token = m_token;
    const QPointer<PdfRun> self(this);
    const QPointer<QWebEnginePage> page(m_page);
    m_page->printToPdf(
        [self, token, page](const QByteArray& data) {
            if (!self) {
                if (page && page->property(kReleaseAfterPrint).toBool())
                    page->deleteLater();
                return;
            }
            self->m_printing = false;
            if (self->m_token != token || !self->m_printPending)
                return;
            self->m_printPending = false;
            self->guarded(QStringLiteral("HelpViewer"), [&] { self->onPrinted(data); });
        },
        printLayout);
}

void PdfRun::onPrinted(const QByteArray& data) {
    const QString fileName = stepFileName(m_pagekind, m_pageint);
    const QString file = QDir(m_workFolder).filePath(fileName);
    const PdfHeader header = m_pagekind == QLatin1String("qptitle")  ? PdfHeader::None
                             : m_pagekind == QLatin1String("qppage") ? PdfHeader::TitleAndNumber
                                                                     : PdfHeader::Title;
    const int count = composePdfPages(data, PdfGeometry::fromLayout(m_job.options.layout), header,
                                      m_job.options.settings.title, headercount, file);
    if (count <= 0) {
        fail(kConvertFailed + fileName, pdfFailureDetail(QStringLiteral("HelpViewer")), false);
        return;
    }
    if (!QFileInfo::exists(file)) {
        fail(fileName + QStringLiteral(" was created, but could not be saved."),
             pdfFailureDetail(QStringLiteral("HelpViewer")), false);
        return;
    }
    if (m_pagekind == QLatin1String("qptitle")) {
        titlepagepdf = PDFTempPage(file, count);
        publishToc(QStringLiteral("qptoc"));
    } else if (m_pagekind == QLatin1String("qptoc")) {
        tocpdf = PDFTempPage(file, count);
        publishPages();
    } else if (m_pagekind == QLatin1String("qppage")) {
        pagepdfs.push_back(PDFTempPage(file, count));
        ++m_pageint;
        if (m_pageint > totalpages - 1)
            publishToc(QStringLiteral("qptocnum"));
        else
            renderPage(m_pageint, false);
    } else {
        // The numbered pass replaces the file; the count stays the first pass's.
        tocpdf.pagefile = file;
        compilePdf();
    }
}

// --- Assembly ------------------------------------------------------------------------------

void PdfRun::compilePdf() {
    refreshOptions();
    const PdfSettings& s = m_job.options.settings;
    m_progress.setLabel(QStringLiteral("Saving PDF File..."));
    m_progress.setMaximum(0);
    m_progress.setValue(0);
    if (m_job.output.isEmpty()) {
        end(Outcome::Finished);
        return;
    }
    PdfAssembly a;
    a.parts.push_back(titlepagepdf);
    a.parts.push_back(tocpdf);
    a.parts.insert(a.parts.end(), pagepdfs.begin(), pagepdfs.end());
    a.title = s.title;
    a.author = s.author;
    a.creator = m_job.creator;
    a.plain = pdfUsesPlainAssembly(s.fontIndex);
    a.logFile = QDir(m_workFolder).filePath(QStringLiteral("publish.log"));
    if (!a.plain) {
        m_progress.setLabel(QStringLiteral("Adding Topic Bookmarks to PDF File..."));
        m_progress.setMaximum(totalpages);
        QStringList failed;
        a.bookmarks = pdfBookmarks(m_helpbook, s.title, titlepagepdf.pagestart, s.tocTitle, tocpdf.pagestart,
                                   pagepdfs, &failed);
        for (const QString& routine : failed) {
            clearProgress();
            reportPdfFailure(PdfFailureKind::OutOfBounds, routine);
        }
    }
    const PdfAssemblyResult result = assemblePdf(a, m_job.output);
    if (!result.ok) {
        fail(result.headline, result.detail, true);
        return;
    }
    end(Outcome::Finished);
}
