/*
 * Lays out the options of an Apple Help book as controls, keeps a mock-up in step with them, and
 * starts the generator. The chosen values live in the controls, in four colour strings and in the
 * picture members; options() gathers them into one struct and setOptions() spreads such a struct
 * back. A change to the look runs through a handler into refreshLayout(), and layoutState()
 * computes the mock-up from a fresh options() snapshot. The constructor builds a window without
 * settings, so Populate() has to follow before SaveSettings() has an element to write to.
 */
#include "publish/applehelp/PubAppleWin.h"

#include "app/FileTypes.h"
#include "app/Pictures.h"
#include "app/SmartColorWell.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "publish/common/PublisherAssets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <exception>

namespace {

const QString kTitle = QStringLiteral("Publish: Apple Help");
const QString kInfo = QStringLiteral(
    "The standard Mac OS help format. After publishing your help book, you can make it searchable from within "
    "Apple Help Viewer by dropping your help book folder on the Apple Help Indexing Tool or the latest Help "
    "Indexer (included with Apple's Developer Tools) to generate the appropriate .idx or .helpindex files.");

}  // namespace

// --- Building --------------------------------------------------------------------------

PubAppleWin::PubAppleWin(QWidget* parent)
    : PublisherWindow(parent, QStringLiteral("PubAppleWin"), kTitle, QSize(790, 478)) {
    // The builders come before connectHandlers, which needs the control pointers they fill. The
    // order also keeps changes made while building, such as checking LogoTextRadio, from reaching
    // the handlers before the mock-up exists.
    buildHeader(QStringLiteral("Apple Help"), kInfo, {12, 38, 766, 46});
    buildLogoGroup();
    buildTOCGroup();
    buildFontGroup();
    buildBookColumn();
    buildBottom(426);
    buildPreview(appleLayoutBuilt());
    connectHandlers();
    applyLayout(appleLayoutBuilt());
    Event_Open();
}

PubAppleWin::~PubAppleWin() = default;

// Rectangles are given in the coordinates of the window's content, also for controls inside a
// group. The group starts at x 12, y 87, so the first radio button at x 28, y 115 sits 16 in and
// 28 down from its corner.
void PubAppleWin::buildLogoGroup() {
    LogoGroup = addGroup(QStringLiteral("LogoGroup"), QStringLiteral("Logo Options"), {12, 87, 196, 233});
    QWidget* g = LogoGroup;
    LogoTextRadio = addRadio(g, QStringLiteral("LogoTextRadio"), QStringLiteral("Text Title"), {28, 115, 164, 16});
    LogoTextRadio->setChecked(true);
    LogoTextField = addField(g, QStringLiteral("LogoTextField"), {28, 134, 164, 20});
    LTextColorLabel = addLabel(g, QStringLiteral("LTextColorLabel"), QStringLiteral("Text Color"), {28, 165, 76, 16});
    LTextColorWell = addWell(g, QStringLiteral("LTextColorWell"), {28, 183, 76, 20});
    LTextColorWell->setCaption(LTextColorLabel);
    LTextSizeLabel = addLabel(g, QStringLiteral("LTextSizeLabel"), QStringLiteral("Font Size"), {116, 165, 76, 16});
    LTextSizeMenu =
        addPopup(g, QStringLiteral("LTextSizeMenu"), AppleOptions::logoTextSizeMenu(), {116, 183, 76, 20});
    LogoImgRadio = addRadio(g, QStringLiteral("LogoImgRadio"), QStringLiteral("Image (W=150)"), {28, 223, 164, 16});
    LogoImgBtn = addButton(g, QStringLiteral("LogoImgBtn"), QStringLiteral("Select"), {28, 243, 76, 20});
    LogoImgFName = addLabel(g, QStringLiteral("LogoImgFName"), QString(), {112, 243, 84, 20}, 9);
    RmvLogoCheck = addCheck(g, QStringLiteral("RmvLogoCheck"), QStringLiteral("Remove Logo"), {28, 283, 164, 20});
    // The parent is the content and not the group: the group ends at y 320, and this box sits at y
    // 340, below it.
    FrmBorderCheck =
        addCheck(content(), QStringLiteral("FrmBorderCheck"), QStringLiteral("Add Frame Border"), {12, 340, 196, 20});
}

// The rows end at x 576, 16 short of the group's edge at 592, so a wider control takes room from
// its neighbour. In the last row, widths of 216 and 112 with a gap of 12 fill the same 340 as the
// four columns of 76 with three gaps above.
void PubAppleWin::buildTOCGroup() {
    TOCGroup = addGroup(QStringLiteral("TOCGroup"), QStringLiteral("TOC Frame"), {220, 87, 372, 233});
    QWidget* g = TOCGroup;
    TOCColorLabel = addLabel(g, QStringLiteral("TOCColorLabel"), QStringLiteral("BGColor"), {236, 115, 76, 16});
    TOCColorWell = addWell(g, QStringLiteral("TOCColorWell"), {236, 133, 76, 20});
    TOCColorWell->setCaption(TOCColorLabel);
    TOCTextLabel = addLabel(g, QStringLiteral("TOCTextLabel"), QStringLiteral("Text Color"), {324, 115, 76, 16});
    TOCTextWell = addWell(g, QStringLiteral("TOCTextWell"), {324, 133, 76, 20});
    TOCTextWell->setCaption(TOCTextLabel);
    TOCLinkLabel = addLabel(g, QStringLiteral("TOCLinkLabel"), QStringLiteral("Link Color"), {412, 115, 76, 16});
    TOCLinkWell = addWell(g, QStringLiteral("TOCLinkWell"), {412, 133, 76, 20});
    TOCLinkWell->setCaption(TOCLinkLabel);
    TOCWidthLabel = addLabel(g, QStringLiteral("TOCWidthLabel"), QStringLiteral("Width"), {500, 115, 76, 16});
    TOCWidthField = addField(g, QStringLiteral("TOCWidthField"), {500, 133, 76, 20});
    TOCFSizeLabel = addLabel(g, QStringLiteral("TOCFSizeLabel"), QStringLiteral("Font Size"), {236, 165, 76, 16});
    TOCFSizeMenu = addPopup(g, QStringLiteral("TOCFSizeMenu"), AppleOptions::tocFontSizeMenu(), {236, 183, 76, 20});
    TOCFontLabel = addLabel(g, QStringLiteral("TOCFontLabel"), QStringLiteral("Font Face"), {324, 165, 252, 16});
    TOCFontMenu = addPopup(g, QStringLiteral("TOCFontMenu"), AppleOptions::tocFontMenu(), {324, 183, 252, 20});
    TOCIconLabel =
        addLabel(g, QStringLiteral("TOCIconLabel"), QStringLiteral("Chapter Icon Color"), {236, 215, 164, 16});
    TOCIconMenu = addPopup(g, QStringLiteral("TOCIconMenu"), AppleOptions::tocIconMenu(), {236, 234, 164, 20});
    TOCIconCheck = addCheck(g, QStringLiteral("TOCIconCheck"), QStringLiteral("Remove Icons"), {412, 234, 164, 20});
    // The flavour's rows need the room; the character sets need less.
    HTMLLabel = addLabel(g, QStringLiteral("HTMLLabel"), QStringLiteral("TOC Compatibility"), {236, 266, 216, 16});
    HTMLMenu = addPopup(g, QStringLiteral("HTMLMenu"), AppleOptions::htmlMenu(), {236, 284, 216, 20});
    CharSetLabel = addLabel(g, QStringLiteral("CharSetLabel"), QStringLiteral("TOC Char Set"), {464, 266, 112, 16});
    CharSetBox = addPopup(g, QStringLiteral("CharSetBox"), AppleOptions::charSetMenu(), {464, 284, 112, 20});
}

void PubAppleWin::buildFontGroup() {
    NRGroup = addGroup(QStringLiteral("NRGroup"), QStringLiteral("Non-Roman Font Options"), {220, 332, 372, 82});
    QWidget* g = NRGroup;
    AplFontCheck = addCheck(g, QStringLiteral("AplFontCheck"), QStringLiteral("Apple Font"), {236, 360, 164, 16});
    // Both font menus start empty because their rows depend on fonts, which can be replaced after
    // construction; fillFontMenus adds them.
    AplFontMenu = addPopup(g, QStringLiteral("AplFontMenu"), {}, {236, 379, 164, 20});
    SrchFontCheck =
        addCheck(g, QStringLiteral("SrchFontCheck"), QStringLiteral("Search Results Font"), {412, 360, 164, 16});
    SrchFontMenu = addPopup(g, QStringLiteral("SrchFontMenu"), {}, {412, 379, 164, 20});
}

void PubAppleWin::buildBookColumn() {
    QWidget* c = content();
    HelpTitleLabel = addLabel(c, QStringLiteral("HelpTitleLabel"), QStringLiteral("Help Book Title"), {604, 216, 174, 16});
    HelpTitleField = addField(c, QStringLiteral("HelpTitleField"), {604, 234, 174, 20});
    HelpIconLabel =
        addLabel(c, QStringLiteral("HelpIconLabel"), QStringLiteral("Help Book 16x16 Icon"), {604, 266, 174, 16});
    const QColor white(0xFF, 0xFF, 0xFF), frame(0x99, 0x99, 0x99);
    // Created before the icon and the title that lie on it, because Qt stacks later siblings on
    // top; built last, the white box would cover them.
    HelpIconRect = new PreviewShapeWidget(previewRect(QString(), {604, 284, 86, 20}, white, frame, frame), c);
    HelpIconRect->setObjectName(QStringLiteral("HelpIconRect"));
    HelpIconRect->setGeometry(604, 284, 86, 20);
    HelpIconPrev = addLabel(c, QStringLiteral("HelpIconPrev"), QString(), {616, 286, 16, 16});
    HelpIconText = addLabel(c, QStringLiteral("HelpIconText"), QStringLiteral("Title"), {636, 286, 48, 16}, 12, true);
    QPalette palette = HelpIconText->palette();
    palette.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    HelpIconText->setPalette(palette);
    HelpIconBtn = addButton(c, QStringLiteral("HelpIconBtn"), QStringLiteral("Select"), {702, 284, 76, 20});
    HelpNameLabel =
        addLabel(c, QStringLiteral("HelpNameLabel"), QStringLiteral("Help Book Folder Name"), {604, 316, 174, 16});
    HelpNameField = addField(c, QStringLiteral("HelpNameField"), {604, 334, 174, 20});
    buildLocation({604, 368, 174, 20}, {604, 393, 174, 16});
    showIcon();
}

// Connects what changes the mock-up or opens a chooser. The text fields, the size and font menus
// and the charset menu have no connection here; options() reads them when it runs.
void PubAppleWin::connectHandlers() {
    // Switching the logo kind toggles both radio buttons, one off and one on. Acting on the one
    // that turns on gives one refresh for a switch and not two.
    connect(LogoTextRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            LogoTextRadio_Action();
    });
    connect(LogoImgRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            LogoImgRadio_Action();
    });
    connect(LTextColorWell, &SmartColorWell::ColorChange, this, &PubAppleWin::LTextColorWell_ColorChange);
    connect(LogoImgBtn, &QPushButton::clicked, this, &PubAppleWin::LogoImgBtn_Action);
    connect(RmvLogoCheck, &QCheckBox::toggled, this, &PubAppleWin::RmvLogoCheck_Action);
    connect(FrmBorderCheck, &QCheckBox::toggled, this, &PubAppleWin::FrmBorderCheck_Action);
    connect(TOCColorWell, &SmartColorWell::ColorChange, this, &PubAppleWin::TOCColorWell_ColorChange);
    connect(TOCTextWell, &SmartColorWell::ColorChange, this, &PubAppleWin::TOCTextWell_ColorChange);
    connect(TOCLinkWell, &SmartColorWell::ColorChange, this, &PubAppleWin::TOCLinkWell_ColorChange);
    connect(TOCIconMenu, &QComboBox::currentIndexChanged, this, &PubAppleWin::TOCIconMenu_Change);
    connect(TOCIconCheck, &QCheckBox::toggled, this, &PubAppleWin::TOCIconCheck_Action);
    connect(HTMLMenu, &QComboBox::currentIndexChanged, this, &PubAppleWin::HTMLMenu_Change);
    connect(AplFontCheck, &QCheckBox::toggled, this, &PubAppleWin::AplFontCheck_Action);
    connect(SrchFontCheck, &QCheckBox::toggled, this, &PubAppleWin::SrchFontCheck_Action);
    connect(HelpIconBtn, &QPushButton::clicked, this, &PubAppleWin::HelpIconBtn_Action);
}

// --- Entry point -----------------------------------------------------------------------

PubAppleWin* PubAppleWin::create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                                 const XmlRef& helpbook, const QString& projectFile) {
    auto* window = new PubAppleWin(parent);
    window->projectFile = projectFile;
    window->Populate(settings, sourceFolder, helpbook);
    return window;
}

// --- Options ---------------------------------------------------------------------------

AppleOptions PubAppleWin::options() const {
    AppleOptions o;
    o.helpTitle = HelpTitleField->text();
    o.helpFolderName = HelpNameField->text();
    o.tocWidth = TOCWidthField->text();
    o.logoText = LogoTextField->text();
    // The colours come from the window's strings and not from the wells, so a handler must update
    // its string before it refreshes.
    o.tocbgcolor = tocbgcolor;
    o.toctextcolor = toctextcolor;
    o.toclinkcolor = toclinkcolor;
    o.headtitlecolor = headtitlecolor;
    o.tocIcon = TOCIconMenu->currentIndex();
    o.tocFont = TOCFontMenu->currentIndex();
    o.tocFontSize = TOCFSizeMenu->currentIndex();
    o.logoTextSize = LTextSizeMenu->currentIndex();
    o.charSet = CharSetBox->currentIndex();
    o.htmlFlavour = HTMLMenu->currentIndex();
    // Fonts travel by name because the installed list differs between machines, where the same row
    // number could mean another font. The other menus travel by row number.
    o.appleFont = AplFontMenu->currentText();
    o.searchFont = SrchFontMenu->currentText();
    o.removeIcons = TOCIconCheck->isChecked();
    o.logoImage = LogoImgRadio->isChecked();
    o.removeLogo = RmvLogoCheck->isChecked();
    o.frameBorder = FrmBorderCheck->isChecked();
    o.useAppleFont = AplFontCheck->isChecked();
    o.useSearchFont = SrchFontCheck->isChecked();
    o.saveSettings = SaveSetCheck->isChecked();
    o.saveOffered = SaveSetCheck->isEnabled();
    o.logoFile = logofile;
    o.logoWidth = logowidth;
    o.logoHeight = logoheight;
    o.iconFile = iconfile;
    return o;
}

// Clearing also loses the selected row, so Populate and UseDefaults call setOptions afterwards to
// pick the fonts again. Signals stay blocked for a menu while its rows are replaced, since clear
// and addItems change the current index.
void PubAppleWin::fillFontMenus() {
    for (QComboBox* menu : {AplFontMenu, SrchFontMenu}) {
        const QSignalBlocker blocker(menu);
        menu->clear();
        menu->addItems(fonts);
        fitPopupText(menu);
    }
}

// The blockers live to the end of the inner block. Within it the handlers stay quiet, so the
// mock-up is not computed from a half-set window, for example new colours with old menu rows; the
// refresh follows once the blockers are gone.
void PubAppleWin::setOptions(const AppleOptions& o) {
    {
        // Set everything first, then bring the mock-up in line once.
        const auto blockers = blockControls();

        HelpTitleField->setText(o.helpTitle);
        HelpNameField->setText(o.helpFolderName);
        TOCWidthField->setText(o.tocWidth);
        LogoTextField->setText(o.logoText);

        // Each row joins a well, the colour to show and the window's own string for it. Both texts
        // are handed on, since the blocked ColorChange handlers that otherwise fill the string do
        // not run here.
        const std::pair<SmartColorWell*, std::pair<const QString*, QString*>> wells[] = {
            {TOCColorWell, {&o.tocbgcolor, &tocbgcolor}},
            {TOCTextWell, {&o.toctextcolor, &toctextcolor}},
            {TOCLinkWell, {&o.toclinkcolor, &toclinkcolor}},
            {LTextColorWell, {&o.headtitlecolor, &headtitlecolor}},
        };
        for (const auto& [well, texts] : wells)
            setWell(well, *texts.first, *texts.second);

        selectIndex(TOCIconMenu, o.tocIcon);
        selectIndex(TOCFontMenu, o.tocFont);
        selectIndex(TOCFSizeMenu, o.tocFontSize);
        selectIndex(LTextSizeMenu, o.logoTextSize);
        selectIndex(CharSetBox, o.charSet);
        selectIndex(HTMLMenu, o.htmlFlavour);
        // Covers a call before Populate: the menus then have 0 rows while fonts may have 40, and
        // the selection below would have no row to select.
        if (AplFontMenu->count() != fonts.size())
            fillFontMenus();
        selectIndex(AplFontMenu, int(fonts.indexOf(o.appleFont)));
        selectIndex(SrchFontMenu, int(fonts.indexOf(o.searchFont)));

        TOCIconCheck->setChecked(o.removeIcons);
        (o.logoImage ? LogoImgRadio : LogoTextRadio)->setChecked(true);
        RmvLogoCheck->setChecked(o.removeLogo);
        FrmBorderCheck->setChecked(o.frameBorder);
        AplFontCheck->setChecked(o.useAppleFont);
        SrchFontCheck->setChecked(o.useSearchFont);
        SaveSetCheck->setEnabled(o.saveOffered);
        // A box that is not offered is also unchecked, whatever saveSettings says: true with
        // saveOffered false gives an unchecked, disabled box.
        SaveSetCheck->setChecked(o.saveOffered && o.saveSettings);

        logofile = o.logoFile;
        logowidth = o.logoWidth;
        logoheight = o.logoHeight;
        iconfile = o.iconFile;
    }
    showIcon();
    refreshLayout();
}

PreviewState PubAppleWin::layoutState() const {
    // The inputs are gathered anew on each call, so no stored copy can fall behind the controls.
    // The hover values come from the base class, since they are no part of the options.
    AppleLayoutInputs in;
    in.options = options();
    in.hoverChapter = hoverChapter();
    in.hoverPage = hoverPage();
    return appleLayoutState(in);
}

// The chosen icon, or the default book while none is chosen.
void PubAppleWin::showIcon() {
    // A path whose file cannot be loaded gives a null pixmap, and the label is then cleared.
    // Scaling keeps the proportions: a 32 x 16 picture becomes 16 x 8.
    const QPixmap picture = iconfile.isEmpty() ? Pictures::pixmap(QStringLiteral("defaultahbi")) : QPixmap(iconfile);
    HelpIconPrev->setPixmap(picture.isNull() ? QPixmap()
                                             : picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// --- Settings ----------------------------------------------------------------------------

void PubAppleWin::Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook) {
    mainpubnode = settings;
    prjsource = sourceFolder;
    maintocnode = helpbook;
    // The rows have to exist before setOptions selects fonts in them. The loader gets the same
    // list, so a name it picks from it is one the menus hold.
    fillFontMenus();
    // The loader reports its own errors and keeps what it set before one.
    setOptions(AppleOptions::load(settings, fonts));
}

void PubAppleWin::UseDefaults() {
    AppleOptions d = AppleOptions::defaults(fonts);
    // defaults() leaves both save flags false, and setOptions would then disable and uncheck the
    // box. Copying its present state keeps the choice about saving apart from the publishing
    // options.
    d.saveOffered = SaveSetCheck->isEnabled();
    d.saveSettings = SaveSetCheck->isChecked();
    fillFontMenus();
    setOptions(d);
}

void PubAppleWin::SaveSettings() {
    // Writes without asking SaveSetCheck. After a failed save the result is empty, the alert has
    // been shown, and no broadcast goes out.
    if (const std::optional<SettingsBroadcast> broadcast = options().save(mainpubnode))
        sendSettingsBroadcast(*broadcast);
}

// --- Publish -----------------------------------------------------------------------------

void PubAppleWin::SaveBtn_Action() {
    // Works on a copy of the template, so what is filled in for one run does not change the start
    // of the next. The current options replace those of the template.
    ApplePublishJob job = jobTemplate;
    job.options = options();
    fillJob(job);
    AppleGenerator generator(std::move(job), progress());
    const AppleGenerator::Outcome outcome = generator.run();
    cslinks = generator.cslinks();
    endRun(generator, outcome);
}

// --- Option handlers ---------------------------------------------------------------------

void PubAppleWin::LogoTextRadio_Action() { refreshLayout(); }
void PubAppleWin::LogoImgRadio_Action() { refreshLayout(); }

// The string is set first because the refresh reads it through options(). The argument goes
// unused: the well itself gives the colour as the HTML text the options carry.
void PubAppleWin::LTextColorWell_ColorChange(const QColor&) {
    headtitlecolor = LTextColorWell->getColorAsHTMLString();
    refreshLayout();
}

void PubAppleWin::LogoImgBtn_Action() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Select Logo Image");
    dialog.prompt = QStringLiteral("JPEG or GIF, Recommended Width: 150px or less");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.filter = FileTypes::Filter(QStringLiteral("image/jpeg;image/gif"));
    // Local until a file is chosen: when the chooser returns no file, the path, width and height
    // of the current logo stay together as they were.
    int width = 0, height = 0;
    const QString file = choosePicture(dialog, LogoKinds::JpegOrGif, width, height);
    if (file.isEmpty())
        return;
    logofile = file;
    logowidth = width;
    logoheight = height;
    refreshLayout();
}

void PubAppleWin::HelpIconBtn_Action() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Select Icon");
    dialog.prompt = QStringLiteral("Apple Help Book Icon must be a 16 x 16 GIF image");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.filter = FileTypes::Filter(QStringLiteral("image/gif"));
    int width = 0, height = 0;
    const QString file = choosePicture(dialog, LogoKinds::GifOnly, width, height);
    if (file.isEmpty())
        return;
    iconfile = file;
    showIcon();
}

// Check boxes and menus hold their new value by the time their signal arrives, so this handler and
// those like it below have nothing to store, unlike the colour handlers.
void PubAppleWin::RmvLogoCheck_Action() { refreshLayout(); }
void PubAppleWin::FrmBorderCheck_Action() { refreshLayout(); }

void PubAppleWin::TOCColorWell_ColorChange(const QColor&) {
    tocbgcolor = TOCColorWell->getColorAsHTMLString();
    refreshLayout();
}

void PubAppleWin::TOCTextWell_ColorChange(const QColor&) {
    toctextcolor = TOCTextWell->getColorAsHTMLString();
    refreshLayout();
}

void PubAppleWin::TOCLinkWell_ColorChange(const QColor&) {
    toclinkcolor = TOCLinkWell->getColorAsHTMLString();
    refreshLayout();
}

void PubAppleWin::TOCIconMenu_Change() { refreshLayout(); }
void PubAppleWin::TOCIconCheck_Action() { refreshLayout(); }
void PubAppleWin::HTMLMenu_Change() { refreshLayout(); }
// toggled fires both ways, so the refresh runs whether the box was checked or cleared.
void PubAppleWin::AplFontCheck_Action() { refreshLayout(); }
void PubAppleWin::SrchFontCheck_Action() { refreshLayout(); }
