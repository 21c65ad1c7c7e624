#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherWindow.h"
#include "publish/pdf/PdfRun.h"
#include "publish/pdf/PdfSettings.h"

#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

// The "Publish: PDF" window: title, author, page setup, title page and
// contents options, and Publish, which runs the PDF chain (PdfRun) while
// the window stays modeless and live. Closing the window in any way ends a
// run under way.
class PubPDFWin : public PublisherWindow {
    Q_OBJECT
public:
    explicit PubPDFWin(QWidget* parent = nullptr);
    ~PubPDFWin() override;

    // The project window's PDF command: creates and prepares the window;
    // nullptr (the window deleted) when PrepareHelp refused.
    static PubPDFWin* create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                             const XmlRef& helpbook, const QString& projectName);

    bool PrepareHelp(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                     const QString& projectName);
    void SaveSettings();

    // The settings as the controls hold them, and back.
    PdfSettings settings() const;
    void setSettings(const PdfSettings& values);
    // The page setup a run uses: the configured one or the default paper.
    QPageLayout pageLayout() const;
    // The page setup's text, empty while it was never configured.
    QString setupString() const;

    // Handlers.
    void SetPageBtn_Action();
    void TitleGenRadio_Action();
    void TitleCustRadio_Action();
    void TitleCustBtn_Action();
    void SaveBtn_Action() override;
    void PublishEnd();

    // The run under way (or the last one), null before the first Publish.
    PdfRun* run() const { return m_run.get(); }
    // Ends a run under way; its late completions do nothing.
    void endRun();

    // The page setup object edited in the page-setup dialog.
    QPrinter* printer() const { return m_printer.get(); }

    // Properties.
    QString HelpFolder;
    QString HelpTitle;
    QString customtpage;
    QString finalpdf;

    // Controls.
    QWidget* TOCGroup = nullptr;
    QLabel* TOCFontLabel = nullptr;
    QComboBox* TOCFontPopup = nullptr;
    QLabel* TOCTitleLabel = nullptr;
    QLineEdit* TOCTitleField = nullptr;
    QWidget* FormatGroup = nullptr;
    QLabel* TitleLabel = nullptr;
    QLineEdit* DocumentTitleField = nullptr;
    QLabel* AuthorLabel = nullptr;
    QLineEdit* AuthorField = nullptr;
    QLabel* SetPageLabel = nullptr;
    QPushButton* SetPageBtn = nullptr;
    QWidget* TitleGroup = nullptr;
    QRadioButton* TitleGenRadio = nullptr;
    QLabel* TitleGenLabel = nullptr;
    QRadioButton* TitleCustRadio = nullptr;
    QPushButton* TitleCustBtn = nullptr;
    QLabel* TitleCustFile = nullptr;

    static const QString kPageNotConfigured;
    static const QString kPageSaved;
    static const QString kPageConfigured;

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void runEnded(PdfRun::Outcome outcome);
    void PubFinishedPDF();
    void setTitleMode(PdfTitleMode mode);

    std::unique_ptr<QPrinter> m_printer;
    bool m_pageConfigured = false;
    std::unique_ptr<PdfRun> m_run;
};
