/*
 * Lets the user set up and publish a PDF from a modeless window. create() builds the window and
 * PrepareHelp fills it from the stored settings; after that the controls, customtpage, the
 * printer's layout and m_pageConfigured hold the state, which settings() and setSettings() convert
 * to and from a PdfSettings value. Publishing checks the input and starts a PdfRun in m_run, whose
 * ended signal leads through runEnded to saving, the closing message and the closing of the
 * window. A new publish, a close and destruction all let go of the run through endRun.
 */
#include "publish/pdf/PubPDFWin.h"

#include "app/MenuGlobals.h"
#include "core/IncompleteFields.h"
#include "core/LKDataCaster.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "publish/common/FinishedWin.h"
#include "publish/common/PublisherSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

const QString PubPDFWin::kPageNotConfigured = QStringLiteral("Configure Page Attributes Before Publishing");
const QString PubPDFWin::kPageSaved = QStringLiteral("Saved Page Attributes are Configured");
const QString PubPDFWin::kPageConfigured = QStringLiteral("Page Attributes are Configured");

PubPDFWin::PubPDFWin(QWidget* parent)
    : PublisherWindow(parent, QStringLiteral("PubPDFWin"), QStringLiteral("Publish: PDF"), QSize(778, 348)) {
    // A modeless document window with no close box.
    setWindowModality(Qt::NonModal);
    setModal(false);
    // CustomizeWindowHint turns off the default title bar buttons, so the window gets just the
    // hints named here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    // Qt deletes the window once it is closed, so a pointer obtained from create() must not be
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    // The rectangles of a group's controls use the same origin as the group's own. The label's x
    // of 360 is 16 to the right of the group's 344; counted from inside the group, 360 + 220 = 580
    // would overrun its width of 422.
    TOCGroup = addGroup(QStringLiteral("TOCGroup"), QStringLiteral("TOC Options"), {344, 203, 422, 82});
    TOCFontLabel = addLabel(TOCGroup, QStringLiteral("TOCFontLabel"), QStringLiteral("Font Face"), {360, 231, 220, 16});
    TOCFontPopup = addPopup(TOCGroup, QStringLiteral("TOCFontPopup"), pdfFontEntries(), {360, 249, 220, 20});
    TOCTitleLabel = addLabel(TOCGroup, QStringLiteral("TOCTitleLabel"), QStringLiteral("TOC Title"), {592, 231, 158, 16});
    TOCTitleField = addField(TOCGroup, QStringLiteral("TOCTitleField"), {592, 249, 158, 20});

    buildHeader(QStringLiteral("PDF"),
                QStringLiteral("Publish your help pages as a single PDF file, complete with a custom title page, "
                               "table of contents, PDF bookmarks, page numbering and formatting. You have the option "
                               "to use your own custom HTML title page or have Quillpath generate a generic title "
                               "page. See the Quillpath User Guide for details."),
                {12, 38, 754, 56}, {574, 12, 192, 20});

    FormatGroup = addGroup(QStringLiteral("FormatGroup"), QStringLiteral("PDF Options"), {12, 97, 320, 188});
    TitleLabel = addLabel(FormatGroup, QStringLiteral("TitleLabel"), QStringLiteral("Document Title"), {28, 125, 287, 16});
    DocumentTitleField = addField(FormatGroup, QStringLiteral("DocumentTitleField"), {28, 143, 287, 20});
    AuthorLabel = addLabel(FormatGroup, QStringLiteral("AuthorLabel"), QStringLiteral("Document Author"), {28, 175, 287, 16});
    AuthorField = addField(FormatGroup, QStringLiteral("AuthorField"), {28, 193, 287, 20});
    SetPageLabel = addLabel(FormatGroup, QStringLiteral("SetPageLabel"), kPageNotConfigured, {28, 231, 287, 16});
    // Button text takes a single "&" as a shortcut mark, so "&&" is needed to show one.
    SetPageBtn = addButton(FormatGroup, QStringLiteral("SetPageBtn"), QStringLiteral("Set Page Size && Page Margins"),
                           {28, 249, 287, 20});

    TitleGroup = addGroup(QStringLiteral("TitleGroup"), QStringLiteral("Title Page Options"), {344, 97, 422, 94});
    TitleGenRadio = addRadio(TitleGroup, QStringLiteral("TitleGenRadio"), QStringLiteral("Generic"), {360, 125, 90, 20});
    TitleGenLabel = addLabel(TitleGroup, QStringLiteral("TitleGenLabel"),
                             QStringLiteral("(Displays Title & Author with TOC Font)"), {452, 125, 298, 20});
    TitleCustRadio = addRadio(TitleGroup, QStringLiteral("TitleCustRadio"), QStringLiteral("Custom"), {360, 155, 90, 20});
    TitleCustBtn = addButton(TitleGroup, QStringLiteral("TitleCustBtn"), QStringLiteral("Select HTML File"),
                             {452, 155, 160, 20});
    TitleCustFile = addLabel(TitleGroup, QStringLiteral("TitleCustFile"), QString(), {622, 155, 130, 20}, 9);
    // Neither mode is on until one is chosen or loaded.
    TitleGenRadio->setAutoExclusive(false);
    // In an exclusive group Qt does not let the checked radio be switched off by code, and
    // setTitleMode has to be able to clear both. The price is that nothing but setTitleMode keeps
    // the two from being on together.
    TitleCustRadio->setAutoExclusive(false);

    // The buttons' places given to the base, which orders them by the desktop.
    buildBottom({12, 297, 550, 16}, {12, 318, 550, 12}, {574, 312, 90, 20}, {676, 312, 90, 20});
    SaveBtn->setEnabled(true);
    SaveBtn->setDefault(true);

    connect(SetPageBtn, &QPushButton::clicked, this, [this] { SetPageBtn_Action(); });
    connect(TitleGenRadio, &QRadioButton::clicked, this, [this] { TitleGenRadio_Action(); });
    connect(TitleCustRadio, &QRadioButton::clicked, this, [this] { TitleCustRadio_Action(); });
    connect(TitleCustBtn, &QPushButton::clicked, this, [this] { TitleCustBtn_Action(); });

    // The printer serves as the holder of the page layout. It has to exist before settings are
    // read or applied, as pageLayout(), setSettings() and the page-setup dialog use it without a
    // null check.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    Event_Open();
}

PubPDFWin::~PubPDFWin() {
    // Covers a window that is deleted without being closed first. Left to the unique_ptr, the run
    // would be destroyed at once and without a cancel.
    endRun();
}

PubPDFWin* PubPDFWin::create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                             const XmlRef& helpbook, const QString& projectName) {
    auto* window = new PubPDFWin(parent);
    if (!window->PrepareHelp(settings, sourceFolder, helpbook, projectName)) {
        // PrepareHelp has already shown its alert by the time it returns false, so the window goes
        // away here without another message.
        window->Event_Close();
        delete window;
        return nullptr;
    }
    return window;
}

// --- Settings --------------------------------------------------------------------------

PdfSettings PubPDFWin::settings() const {
    // Reads the controls afresh at each call. SaveSettings and the run's liveOptions both rely on
    // this to get the values as they stand at that moment.
    PdfSettings v;
    v.title = DocumentTitleField->text();
    v.author = AuthorField->text();
    v.fontIndex = TOCFontPopup->currentIndex();
    // With neither radio on the mode is None, which savePdfSettings stores the same way as
    // Generic.
    v.titleMode = TitleCustRadio->isChecked()  ? PdfTitleMode::Custom
                  : TitleGenRadio->isChecked() ? PdfTitleMode::Generic
                                               : PdfTitleMode::None;
    v.tocTitle = TOCTitleField->text();
    v.customTitlePage = customtpage;
    // The printer has a layout even when nobody chose one, so the flag decides whether it counts
    // as configured. Without the flag the default paper would be saved as if it were the user's
    // choice.
    if (m_pageConfigured)
        v.pageSetup = m_printer->pageLayout();
    return v;
}

void PubPDFWin::setSettings(const PdfSettings& v) {
    DocumentTitleField->setText(v.title);
    AuthorField->setText(v.author);
    TOCFontPopup->setCurrentIndex(v.fontIndex);
    // Goes through setTitleMode rather than the radios themselves, so that the controls beside
    // them are enabled to match.
    setTitleMode(v.titleMode);
    TOCTitleField->setText(v.tocTitle);
    // The full path lives in customtpage and the label shows the file name alone, so the path
    // cannot be read back from the label.
    customtpage = v.customTitlePage;
    TitleCustFile->setText(customtpage.isEmpty() ? QString() : QFileInfo(customtpage).fileName());
    m_pageConfigured = bool(v.pageSetup);
    if (v.pageSetup) {
        m_printer->setPageLayout(*v.pageSetup);
        // The wording tells a setup restored from the settings apart from one accepted in the
        // dialog during this session, which shows kPageConfigured.
        SetPageLabel->setText(kPageSaved);
    } else {
        SetPageLabel->setText(kPageNotConfigured);
    }
}

QPageLayout PubPDFWin::pageLayout() const {
    return m_printer->pageLayout();
}

QString PubPDFWin::setupString() const {
    return m_pageConfigured ? pdfSetupString(m_printer->pageLayout()) : QString();
}

bool PubPDFWin::PrepareHelp(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                            const QString& projectName) {
    // These are stored before the checks, since SaveSettings, the file dialogs and the run read
    // them later. HelpFolder and prjsource receive the same folder.
    mainpubnode = settings;
    HelpFolder = sourceFolder;
    prjsource = sourceFolder;
    maintocnode = helpbook;
    HelpTitle = projectName;
    try {
        // The thrown value is a plain PdfFailureKind and not a std::exception, so it is caught by
        // the first handler below, which picks the headline by kind.
        if (sourceFolder.isEmpty())
            throw PdfFailureKind::NilObject;
        if (!QFileInfo(sourceFolder).isDir()) {
            QPGlobals::AlertWarning(
                QStringLiteral("There was a problem accessing either your TOC or one of its linked HTML source files."),
                QStringLiteral("ERROR: Your HTML source files could not be located."));
            return false;
        }
        // When nothing is to be loaded the window keeps its opening values and still counts as
        // prepared. The save box is switched off and disabled, so PublishEnd will skip
        // SaveSettings.
        if (!PublisherSettings::shouldLoad(settings, QStringLiteral("PDF"))) {
            SaveSetCheck->setChecked(false);
            SaveSetCheck->setEnabled(false);
            return true;
        }
        SaveSetCheck->setEnabled(true);
        SaveSetCheck->setChecked(true);
        // Starts from what the controls show, so that whatever loadPdfSettings leaves alone keeps
        // its opening value. "this->" is needed because the parameter named settings hides the
        // method.
        PdfSettings values = this->settings();
        loadPdfSettings(PublisherSettings(settings), values);
        setSettings(values);
        return true;
    } catch (PdfFailureKind kind) {
        QPGlobals::AlertWarning(pdfFailureHeadline(kind) + QLatin1Char(' '),
                                pdfFailureDetail(QStringLiteral("PrepareHelp")));
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(pdfFailureHeadline(PdfFailureKind::Unknown) + QLatin1Char(' ') +
                                    QString::fromUtf8(e.what()),
                                pdfFailureDetail(QStringLiteral("PrepareHelp")));
    }
    return false;
}

void PubPDFWin::SaveSettings() {
    try {
        PublisherSettings s(mainpubnode);
        // The values are written before the broadcast goes out, so receivers that look at the
        // settings find the new ones. An exception while writing skips the broadcast.
        savePdfSettings(s, settings());
        const SettingsBroadcast b = PublisherSettings::savedBroadcast();
        LKDataCaster::Send(b.code, b.values);
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(pdfFailureHeadline(PdfFailureKind::Unknown), pdfFailureDetail(QStringLiteral("SaveSettings")));
    }
}

// --- Handlers ----------------------------------------------------------------------------

void PubPDFWin::SetPageBtn_Action() {
    try {
        // The dialog works on m_printer itself, so an accepted layout needs no copying. Leaving
        // the dialog any other way keeps the flag and the label as they were.
        QPageSetupDialog dialog(m_printer.get(), this);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (Prompts::current().runModal(&dialog) == QDialog::Accepted) {
            m_pageConfigured = true;
            SetPageLabel->setText(kPageConfigured);
        }
    } catch (const std::exception&) {
        reportPdfFailure(PdfFailureKind::Unknown, QStringLiteral("SetPageBtn"));
    }
}

// Sets both radios on each call. This also repairs a click on the radio that is already on:
// without auto-exclusion such a click switches it off, and the handler's call here switches it on
// again.
void PubPDFWin::setTitleMode(PdfTitleMode mode) {
    TitleGenRadio->setChecked(mode == PdfTitleMode::Generic);
    TitleCustRadio->setChecked(mode == PdfTitleMode::Custom);
    // None clears the radios but leaves the enabled state of the neighbouring controls as it was.
    if (mode == PdfTitleMode::None)
        return;
    const bool custom = mode == PdfTitleMode::Custom;
    TitleGenLabel->setEnabled(!custom);
    TitleCustBtn->setEnabled(custom);
    TitleCustFile->setEnabled(custom);
}

void PubPDFWin::TitleGenRadio_Action() {
    setTitleMode(PdfTitleMode::Generic);
}

void PubPDFWin::TitleCustRadio_Action() {
    setTitleMode(PdfTitleMode::Custom);
}

void PubPDFWin::TitleCustBtn_Action() {
    try {
        Prompts::FileDialog d;
        d.parent = this;
        d.title = QStringLiteral("Select HTML File");
        d.prompt = QStringLiteral("Choose a custom HTML file as your PDF Title Page.");
        d.acceptLabel = QStringLiteral("Select");
        d.directory = HelpFolder;
        const QString file = Prompts::current().openFile(d);
        // No file chosen keeps the page picked earlier.
        if (file.isEmpty())
            return;
        customtpage = file;
        TitleCustFile->setText(QFileInfo(file).fileName());
    } catch (const std::exception&) {
        reportPdfFailure(PdfFailureKind::Unknown, QStringLiteral("TitleCustBtn"));
    }
}

// --- The run --------------------------------------------------------------------------------

void PubPDFWin::SaveBtn_Action() {
    // Each check below returns before endRun is called, so a publish that is refused or given up
    // at the file dialog leaves an earlier run going. The output file is asked for last, once the
    // input is known to be complete.
    try {
        PubProgLabel->clear();
        QStringList empty;
        // The alert names a field by its label's text: an empty title with a filled author lists
        // just "Document Title".
        if (DocumentTitleField->text().isEmpty())
            empty << TitleLabel->text();
        if (AuthorField->text().isEmpty())
            empty << AuthorLabel->text();
        if (!empty.isEmpty()) {
            QPGlobals::AlertWarning(QStringLiteral("One or more fields are incomplete."), incompleteDetail(empty));
            return;
        }
        if (TitleCustRadio->isChecked() && customtpage.isEmpty()) {
            QPGlobals::AlertNotice(
                QStringLiteral("Custom HTML file has not yet been defined as your title page."),
                QStringLiteral("Either select a custom HTML file as your title page or select the Generic Title "
                               "Page option instead."));
            return;
        }
        // Tests the layout the run will use, be it configured or the printer's default.
        const PdfSetupProblem problem = pdfPageSetupProblem(pageLayout());
        if (!problem.empty()) {
            QPGlobals::AlertWarning(problem.headline, problem.detail);
            return;
        }
        Prompts::FileDialog d;
        d.parent = this;
        d.title = QStringLiteral("Save PDF");
        d.filter = QStringLiteral("PDF (*.pdf)");
        d.suggestedName = HelpTitle + QStringLiteral(".pdf");
        d.directory = QPGlobals::mostrecentdir;
        const QString file = Prompts::current().saveFile(d);
        if (file.isEmpty())
            return;
        finalpdf = file;
        // The folder is remembered as soon as a file is chosen, whatever becomes of the run.
        const QString parent = QFileInfo(file).absolutePath();
        if (!parent.isEmpty())
            QPGlobals::mostrecentdir = parent;

        // A new Publish ends the run under way.
        endRun();
        PdfJob job;
        // The callback reads the controls each time it is called, so the run can pick up changes
        // made after it started. It captures this window, which is one reason a run must be
        // cancelled before the window goes away.
        job.liveOptions = [this] { return PdfRunOptions{settings(), pageLayout()}; };
        job.options = job.liveOptions();
        job.helpbook = maintocnode;
        job.sourceFolder = HelpFolder;
        job.output = finalpdf;
        job.creator = QStringLiteral("Quillpath - ") + MenuGlobals::makersite;
        job.pagesAtOnce = pdfPagesAtOnce();
        m_run = std::make_unique<PdfRun>(std::move(job), progress());
        // Connected before start(), so that an end reported during start() is not missed.
        connect(m_run.get(), &PdfRun::ended, this, &PubPDFWin::runEnded);
        m_run->start();
    } catch (const std::exception&) {
        // Puts the progress display back to its idle state, the same three values that PublishEnd
        // sets.
        progress().setLabel(QString());
        progress().setMaximum(100);
        progress().setValue(0);
        reportPdfFailure(PdfFailureKind::Unknown, QStringLiteral("SaveBtn"));
    }
}

// Calling this with no run is harmless, which lets done(), closeEvent() and the destructor each
// call it on the way out. Disconnecting keeps signals still to come from reaching a window that
// has moved on, and release() empties m_run at once so that a new run can take its place.
void PubPDFWin::endRun() {
    if (!m_run)
        return;
    m_run->cancel();
    m_run->disconnect(this);
    // It may be the run whose signal is being handled.
    m_run.release()->deleteLater();
}

// Called from the run's own signal, so the run must outlive this call even when close() is reached
// from here; endRun's deleteLater sees to that. Outcomes other than the two named leave the window
// open for another try.
void PubPDFWin::runEnded(PdfRun::Outcome outcome) {
    switch (outcome) {
    case PdfRun::Outcome::Finished:
        PublishEnd();
        return;
    case PdfRun::Outcome::BadLink:
        close();
        return;
    default:
        return;
    }
}

void PubPDFWin::PublishEnd() {
    // Settings are saved here, after a finished run, so a run that fails or is cancelled stores
    // nothing.
    if (SaveSetCheck->isChecked()) {
        progress().setLabel(QStringLiteral("Saving Current Publisher Settings..."));
        progress().setMaximum(0);
        progress().setValue(0);
        SaveSettings();
    }
    progress().setLabel(QString());
    progress().setMaximum(100);
    progress().setValue(0);
    PubFinishedPDF();
}

void PubPDFWin::PubFinishedPDF() {
    auto* dialog = new FinishedWin(this);
    dialog->FinTitle->setText(QStringLiteral("Publication is complete! Your new PDF file is now ready!"));
    QString text = QStringLiteral("Your new PDF file should be viewable in any PDF reader.");
    // The run is still held in m_run at this point, because endRun comes with the close() below.
    // Its notes and work folder have to be read before then.
    if (m_run && m_run->workFolderKept()) {
        text += QStringLiteral("\n\n");
        for (const QString& headline : m_run->settled().headlines())
            text += headline + QLatin1Char(' ');
        text += QStringLiteral("What the run noted is listed in publish.log, kept with the files it names in ") +
                QDir::toNativeSeparators(m_run->workFolder());
    }
    dialog->FinText->setText(text);
    dialog->ShowBtn->setText(QStringLiteral("Open Your Published PDF File"));
    dialog->finfolder = finalpdf;
    QApplication::beep();
    Prompts::current().runModal(dialog);
    // The dialog is a child of this window and is deleted first, as close() sets off the deletion
    // of the window itself.
    delete dialog;
    close();
}

void PubPDFWin::done(int result) {
    // Ends the run before the base class finishes the dialog. closeEvent does the same for a close
    // that does not come through here.
    endRun();
    PublisherWindow::done(result);
}

void PubPDFWin::closeEvent(QCloseEvent* event) {
    endRun();
    PublisherWindow::closeEvent(event);
}
