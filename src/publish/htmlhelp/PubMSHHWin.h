#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherWindow.h"
#include "publish/htmlhelp/MSHHGenerator.h"
#include "publish/htmlhelp/MSHHOptions.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The "Publish: Microsoft HTML Help" window: the options of the frames
// version and of the HTML Help Workshop project, the output location, and
// Publish, which runs the HTML Help generator. The options live in the
// controls; MSHHOptions carries them to the settings codec and the generator.
class PubMSHHWin : public PublisherWindow {
    Q_OBJECT
public:
    explicit PubMSHHWin(QWidget* parent = nullptr);
    ~PubMSHHWin() override;

    // The project window's publish command: creates the window and fills it
    // (Populate). The caller shows it modally and deletes it.
    static PubMSHHWin* create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                              const XmlRef& helpbook, const QString& projectFile);
    // The whole command: create, fill, show modally through
    // Prompts::runModal and delete.
    static int run(QWidget* parent, const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                   const QString& projectFile);

    // --- Settings ------------------------------------------------------------
    void Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook);
    void UseDefaults();
    void SaveSettings();

    MSHHOptions options() const;
    void setOptions(const MSHHOptions& options);

    // Fields a run takes beyond the options (tests point them at fixed
    // components, version text and extension).
    MSHHPublishJob jobTemplate;

    // --- Handlers ------------------------------------------------------------
    void TabLangPresets_Open();
    void TabLangPresets_Action(const QString& row);

    // --- Run state -----------------------------------------------------------
    QString webfontface = QStringLiteral("Arial, Helvetica, sans-serif");
    QString webfontsize = QStringLiteral("11");

    // --- Controls --------------------------------------------------------------
    QWidget* UncompiledGroup = nullptr;
    QLabel* TabLangLabel = nullptr;
    QPushButton* TabLangPresets = nullptr;
    QMenu* TabLangPresetsMenu = nullptr;
    QLineEdit* TabLangCField = nullptr;
    QLineEdit* TabLangIField = nullptr;
    QLineEdit* TabLangSField = nullptr;
    QLabel* HTMLLabel = nullptr;
    QComboBox* HTMLMenu = nullptr;
    QLabel* CharSetLabel = nullptr;
    QComboBox* CharSetBox = nullptr;

    QWidget* MicrosoftGroup = nullptr;
    QLabel* CHMNameLabel = nullptr;
    QLineEdit* CHMNameField = nullptr;
    QLabel* CompatLabel = nullptr;
    QComboBox* CompatMenu = nullptr;
    QLabel* FontCharLabel = nullptr;
    QComboBox* FontCharMenu = nullptr;
    QLabel* PageIconLabel = nullptr;
    QComboBox* PageIconMenu = nullptr;
    QLabel* MainFontLabel = nullptr;
    QComboBox* MainFontMenu = nullptr;
    QLabel* FontSizeLabel = nullptr;
    QComboBox* FontSizeMenu = nullptr;
    QLabel* StartPgLabel = nullptr;
    QComboBox* StartPgMenu = nullptr;
    QLabel* LanguageLabel = nullptr;
    QComboBox* LanguageMenu = nullptr;

    QLabel* HelpTitleLabel = nullptr;
    QLineEdit* HelpTitleField = nullptr;
    QLabel* HelpNameLabel = nullptr;

protected:
    void SaveBtn_Action() override;
};
