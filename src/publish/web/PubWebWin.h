#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherWindow.h"
#include "publish/web/WebGenerator.h"
#include "publish/web/WebLayoutPreview.h"
#include "publish/web/WebOptions.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class SmartColorWell;

// A rectangle or oval of the layout preview: a fill and a 1-pixel border
// (top-left and bottom-right colours for a rectangle, one colour for an oval).
class PreviewShapeWidget : public QWidget {
    Q_OBJECT
public:
    PreviewShapeWidget(const PreviewShape& look, QWidget* parent);
    const PreviewShape& look() const { return m_look; }
    void setLook(const PreviewShape& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewShape m_look;
};

// The "Publish: Web-based Help" window: the options of a Web-based help
// output with a live schematic preview of its frames, the output location,
// and Publish, which runs the Web generator. The options live in the
// controls and six colour properties; WebOptions carries them to the
// settings codec and the generator, and webLayoutState() computes the
// preview and the dependent enabled states from them.
class PubWebWin : public PublisherWindow {
    Q_OBJECT
public:
    explicit PubWebWin(QWidget* parent = nullptr);
    ~PubWebWin() override;

    // The project window's publish command: creates the window and fills it
    // (Populate). The caller shows it modally and deletes it.
    static PubWebWin* create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                             const XmlRef& helpbook, const QString& projectFile);
    // The whole command: create, fill, show modally through
    // Prompts::runModal and delete. A finished run leaves the finish state
    // in QPGlobals (pubfintext1/2, pubfinfolder, pubfinsuccess).
    static int run(QWidget* parent, const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                   const QString& projectFile);

    // --- Settings ------------------------------------------------------------
    void Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook);
    void UseDefaults();
    void SaveSettings();

    // The options as the controls and properties hold them.
    WebOptions options() const;
    // Puts options into the controls and properties; the preview follows.
    void setOptions(const WebOptions& options);
    // The preview and dependent states for the current options.
    WebLayoutState layoutState() const;

    // Fields a run takes beyond the options (tests point them at fixed
    // components, version text and extension).
    WebPublishJob jobTemplate;

    // --- Handlers ------------------------------------------------------------
    void LogoTextRadio_Action();
    void LTextColorWell_ColorChange(const QColor& color);
    void LogoImgRadio_Action();
    void LogoImgBtn_Action();
    void RmvLogoCheck_Action();
    void RmvHeadBtnsCheck_Action();
    void RmvHeadCheck_Action();
    void HeadColorWell_ColorChange(const QColor& color);
    void HeadTabWell_ColorChange(const QColor& color);
    void HeadBtnMenu_Change();
    void TabLangPresets_Open();
    void TabLangPresets_Action(const QString& row);
    void TOCColorWell_ColorChange(const QColor& color);
    void TOCTextWell_ColorChange(const QColor& color);
    void TOCLinkWell_ColorChange(const QColor& color);
    void TOCIconMenu_Change();
    void TOCIconCheck_Action();
    void HTMLMenu_Change();
    void ChapIDLabel_MouseEnter();
    void ChapIDLabel_MouseExit();
    void PageIDLabel_MouseEnter();
    void PageIDLabel_MouseExit();

    // --- Run state -----------------------------------------------------------
    QString tocbgcolor;
    QString toctextcolor;
    QString toclinkcolor;
    QString headbgcolor;
    QString headtabcolor;
    QString headtitlecolor;
    QString searchdata;
    int searchnum = 0;
    QStringList indexarray;
    QString logofile;
    int logowidth = 0;
    int logoheight = 0;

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
    QLabel* LogoMarginLabel = nullptr;
    QComboBox* LogoMarginMenu = nullptr;
    QCheckBox* RmvLogoCheck = nullptr;
    QLabel* RmvLogoLabel = nullptr;
    QCheckBox* RmvHeadBtnsCheck = nullptr;
    QCheckBox* RmvHeadCheck = nullptr;

    QWidget* HeadGroup = nullptr;
    QLabel* HeadColorLabel = nullptr;
    SmartColorWell* HeadColorWell = nullptr;
    QLabel* HeadTabLabel = nullptr;
    SmartColorWell* HeadTabWell = nullptr;
    QLabel* HeadBtnLabel = nullptr;
    QComboBox* HeadBtnMenu = nullptr;
    QLabel* TabLangLabel = nullptr;
    QPushButton* TabLangPresets = nullptr;
    QMenu* TabLangPresetsMenu = nullptr;
    QLineEdit* TabLangCField = nullptr;
    QLineEdit* TabLangIField = nullptr;
    QLineEdit* TabLangSField = nullptr;
    QLineEdit* HeadHeightField = nullptr;
    QLabel* HeadHeightLabel = nullptr;

    QWidget* TOCGroup = nullptr;
    QLabel* TOCColorLabel = nullptr;
    SmartColorWell* TOCColorWell = nullptr;
    QLabel* TOCTextLabel = nullptr;
    SmartColorWell* TOCTextWell = nullptr;
    QLabel* TOCLinkLabel = nullptr;
    SmartColorWell* TOCLinkWell = nullptr;
    QLineEdit* TOCWidthField = nullptr;
    QLabel* TOCWidthLabel = nullptr;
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
    QLabel* HelpTitleLabel = nullptr;
    QLineEdit* HelpTitleField = nullptr;
    QLabel* HelpNameLabel = nullptr;

    QCheckBox* AltMainCheck = nullptr;

    // The preview's shapes and labels by name.
    QWidget* previewShape(const QString& name) const { return m_shapes.value(name); }

protected:
    void SaveBtn_Action() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLogoGroup();
    void buildHeadGroup();
    void buildTOCGroup();
    void buildRightColumn();
    void buildPreview();
    SmartColorWell* addWell(QWidget* in, const QString& name, const QRect& place);
    void connectHandlers();
    void refreshLayout();
    void applyLayout(const WebLayoutState& state);

    QHash<QString, QWidget*> m_shapes;
    bool m_logoKindChosen = false;
    bool m_hoverChapter = false;
    bool m_hoverPage = false;
    bool m_applying = false;
};
