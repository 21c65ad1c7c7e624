#pragma once

#include "core/XmlRef.h"
#include "publish/applehelp/AppleGenerator.h"
#include "publish/applehelp/AppleLayout.h"
#include "publish/applehelp/AppleOptions.h"
#include "publish/common/PublisherWindow.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SmartColorWell;

// The "Publish: Apple Help" window: the options of an Apple Help book with a
// live mock-up of its two frames, the book's title, icon and folder name,
// the output location, and Publish, which runs the Apple Help generator.
// The options live in the controls and four colour properties; AppleOptions
// carries them to the settings codec and the generator, and
// appleLayoutState() computes the mock-up and the dependent enabled states
// from them.
class PubAppleWin : public PublisherWindow {
    Q_OBJECT
public:
    explicit PubAppleWin(QWidget* parent = nullptr);
    ~PubAppleWin() override;

    // The project window's publish command: creates the window and fills it
    // (Populate). The caller shows it modally and deletes it.
    static PubAppleWin* create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                               const XmlRef& helpbook, const QString& projectFile);

    // --- Settings ------------------------------------------------------------
    void Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook);
    void UseDefaults();
    void SaveSettings();

    // The options as the controls and properties hold them.
    AppleOptions options() const;
    // Puts options into the controls and properties; the mock-up follows.
    void setOptions(const AppleOptions& options);
    // The mock-up and dependent states for the current options.
    PreviewState layoutState() const override;

    // Fields a run takes beyond the options (tests point them at fixed
    // components and version text).
    ApplePublishJob jobTemplate;
    // The installed fonts the font menus list (tests fix them).
    QStringList fonts = AppleOptions::installedFonts();

    // --- Handlers ------------------------------------------------------------
    void LogoTextRadio_Action();
    void LTextColorWell_ColorChange(const QColor& color);
    void LogoImgRadio_Action();
    void LogoImgBtn_Action();
    void RmvLogoCheck_Action();
    void FrmBorderCheck_Action();
    void TOCColorWell_ColorChange(const QColor& color);
    void TOCTextWell_ColorChange(const QColor& color);
    void TOCLinkWell_ColorChange(const QColor& color);
    void TOCIconMenu_Change();
    void TOCIconCheck_Action();
    void HTMLMenu_Change();
    void AplFontCheck_Action();
    void SrchFontCheck_Action();
    void HelpIconBtn_Action();

    // --- Run state -----------------------------------------------------------
    QString tocbgcolor;
    QString toctextcolor;
    QString toclinkcolor;
    QString headtitlecolor;
    QString logofile;
    int logowidth = 0;
    int logoheight = 0;
    QString iconfile;

    // --- Controls --------------------------------------------------------------
    QWidget* LogoGroup = nullptr;
    QRadioButton* LogoTextRadio = nullptr;
    QLineEdit* LogoTextField = nullptr;
    QLabel* LTextColorLabel = nullptr;
    SmartColorWell* LTextColorWell = nullptr;
    QLabel* LTextSizeLabel = nullptr;
    QComboBox* LTextSizeMenu = nullptr;
    QRadioButton* LogoImgRadio = nullptr;
    QPushButton* LogoImgBtn = nullptr;
    QLabel* LogoImgFName = nullptr;
    QCheckBox* RmvLogoCheck = nullptr;
    QCheckBox* FrmBorderCheck = nullptr;

    QWidget* TOCGroup = nullptr;
    QLabel* TOCColorLabel = nullptr;
    SmartColorWell* TOCColorWell = nullptr;
    QLabel* TOCTextLabel = nullptr;
    SmartColorWell* TOCTextWell = nullptr;
    QLabel* TOCLinkLabel = nullptr;
    SmartColorWell* TOCLinkWell = nullptr;
    QLabel* TOCWidthLabel = nullptr;
    QLineEdit* TOCWidthField = nullptr;
    QLabel* TOCFSizeLabel = nullptr;
    QComboBox* TOCFSizeMenu = nullptr;
    QLabel* TOCFontLabel = nullptr;
    QComboBox* TOCFontMenu = nullptr;
    QLabel* TOCIconLabel = nullptr;
    QComboBox* TOCIconMenu = nullptr;
    QCheckBox* TOCIconCheck = nullptr;
    QLabel* HTMLLabel = nullptr;
    QComboBox* HTMLMenu = nullptr;
    QLabel* CharSetLabel = nullptr;
    QComboBox* CharSetBox = nullptr;

    QWidget* NRGroup = nullptr;
    QCheckBox* AplFontCheck = nullptr;
    QComboBox* AplFontMenu = nullptr;
    QCheckBox* SrchFontCheck = nullptr;
    QComboBox* SrchFontMenu = nullptr;

    QLabel* HelpTitleLabel = nullptr;
    QLineEdit* HelpTitleField = nullptr;
    QLabel* HelpIconLabel = nullptr;
    QWidget* HelpIconRect = nullptr;
    QLabel* HelpIconPrev = nullptr;
    QLabel* HelpIconText = nullptr;
    QPushButton* HelpIconBtn = nullptr;
    QLabel* HelpNameLabel = nullptr;


protected:
    void SaveBtn_Action() override;

private:
    void buildLogoGroup();
    void buildTOCGroup();
    void buildFontGroup();
    void buildBookColumn();
    void connectHandlers();
    void fillFontMenus();
    void showIcon();

};
