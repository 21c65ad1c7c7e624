/*
 * Builds the dialog for publishing browser-based help and ties its controls to the option set that
 * a run takes. The controls and six colour strings hold the current choices; options() gathers
 * them into a WebOptions value and setOptions() writes one back, so loading, defaults, saving,
 * preview and publishing share one route. Handlers that affect the preview store what the control
 * does not hand to options() itself, then call refreshLayout(). Publishing puts the options into a
 * job, runs a WebGenerator on it and keeps its search and link results. Populate() has to run
 * before settings are saved, because it supplies the node they go to.
 */
#include "publish/web/PubWebWin.h"

#include "app/FileTypes.h"
#include "app/SmartColorWell.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "publish/common/PublisherAssets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <exception>

namespace {

const QString kTitle = QStringLiteral("Publish: Web-based Help");
const QString kInfo = QStringLiteral(
    "Our cross-platform help system for web browsers. The code generated is 100% pure client-side JavaScript, CSS, "
    "and HTML, providing an ideal browser-based help solution for web sites, complete with TOC, alphabetical "
    "keyword index, and JavaScript-powered search engine.");
const QString kAltMainTip = QStringLiteral(
    "If your web site already has an index.html file in the same directory where you want to place your help "
    "files, you can choose indexhelp.html as the alternative main page filename of your help system.");

}  // namespace

// --- Building --------------------------------------------------------------------------

PubWebWin::PubWebWin(QWidget* parent)
    : PublisherWindow(parent, QStringLiteral("PubWebWin"), kTitle, QSize(790, 477)) {
    // Building comes before connectHandlers(), so start states set on the way, such as the checked
    // text radio, reach no handler. That keeps m_logoKindChosen false in a fresh window.
    buildHeader(QStringLiteral("Web-based Help"), kInfo, {12, 38, 580, 46});
    buildLogoGroup();
    buildHeadGroup();
    buildTOCGroup();
    buildRightColumn();
    buildBottom(425);
    buildPreview(webLayoutBuilt());
    AltMainCheck = addCheck(content(), QStringLiteral("AltMainCheck"), QStringLiteral("Use Alt. Main Filename"),
                            {12, 393, 196, 20});
    AltMainCheck->setToolTip(kAltMainTip);
    connectHandlers();
    // connectHandlers() ties no signal to the preset menu being opened, so this call is what gives
    // the menu its rows.
    TabLangPresets_Open();
    applyLayout(webLayoutBuilt());
    Event_Open();
    searchnum = 0;
    searchdata.clear();
}

PubWebWin::~PubWebWin() = default;

void PubWebWin::buildLogoGroup() {
    // Child rectangles use the same coordinates as the group's own, not offsets inside it.
    // LogoMarginMenu ends at 281 + 20 = 301, which is past the group's height of 238 but above its
    // bottom edge at 87 + 238 = 325. Moving the group therefore means moving its children's
    // numbers too.
    LogoGroup = addGroup(QStringLiteral("LogoGroup"), QStringLiteral("Logo Options"), {12, 87, 196, 238});
    QWidget* g = LogoGroup;
    LogoTextRadio = addRadio(g, QStringLiteral("LogoTextRadio"), QStringLiteral("Text Title"), {24, 113, 164, 18});
    LogoTextRadio->setChecked(true);
    LogoTextField = addField(g, QStringLiteral("LogoTextField"), {24, 134, 164, 20});
    LTextColorLabel = addLabel(g, QStringLiteral("LTextColorLabel"), QStringLiteral("Text Color"), {24, 163, 76, 16});
    LTextColorWell = addWell(g, QStringLiteral("LTextColorWell"), {24, 181, 76, 20});
    LTextColorWell->setCaption(LTextColorLabel);
    LTextSizeLabel = addLabel(g, QStringLiteral("LTextSizeLabel"), QStringLiteral("Font Size"), {112, 163, 76, 16});
    LTextSizeMenu = addPopup(g, QStringLiteral("LTextSizeMenu"), WebOptions::logoTextSizeMenu(), {112, 181, 76, 20});
    LogoImgRadio =
        addRadio(g, QStringLiteral("LogoImgRadio"), QStringLiteral("Image (W=400, H=30)"), {24, 211, 176, 18});
    LogoImgBtn = addButton(g, QStringLiteral("LogoImgBtn"), QStringLiteral("Select"), {24, 232, 76, 20});
    // The text title is the start choice, so the image button and the file name begin disabled to
    // match.
    LogoImgBtn->setEnabled(false);
    LogoImgFName = addLabel(g, QStringLiteral("LogoImgFName"), QString(), {106, 232, 94, 20}, 9);
    LogoImgFName->setEnabled(false);
    LogoMarginLabel =
        addLabel(g, QStringLiteral("LogoMarginLabel"), QStringLiteral("Logo Margin"), {24, 263, 84, 16});
    LogoMarginMenu = addPopup(g, QStringLiteral("LogoMarginMenu"), WebOptions::logoMarginMenu(), {24, 281, 76, 20});
    // The check box carries no text of its own; the label beside it holds the caption, because the
    // caption is broken over two lines.
    RmvLogoCheck = addCheck(g, QStringLiteral("RmvLogoCheck"), QString(), {112, 283, 20, 16});
    RmvLogoLabel = addLabel(g, QStringLiteral("RmvLogoLabel"), QStringLiteral("Remove\nLogo"), {134, 276, 66, 32});
    // These two boxes belong to the content area, since they sit below the group's bottom edge at
    // 325. With AltMainCheck from the constructor they form one column at 337, 365 and 393, a step
    // of 28.
    RmvHeadBtnsCheck = addCheck(content(), QStringLiteral("RmvHeadBtnsCheck"),
                                QStringLiteral("Remove Toolbar Buttons"), {12, 337, 196, 20});
    RmvHeadCheck =
        addCheck(content(), QStringLiteral("RmvHeadCheck"), QStringLiteral("Remove Toolbar"), {12, 365, 196, 20});
}

// The controls stand in four columns at 236, 324, 412 and 500: each is 76 wide with a gap of 12,
// so the step is 88. The last column ends at 576, 16 short of the group's right edge at 592.
void PubWebWin::buildHeadGroup() {
    HeadGroup = addGroup(QStringLiteral("HeadGroup"), QStringLiteral("Toolbar Frame"), {220, 87, 372, 132});
    QWidget* g = HeadGroup;
    HeadColorLabel = addLabel(g, QStringLiteral("HeadColorLabel"), QStringLiteral("BGColor"), {236, 113, 76, 16});
    HeadColorWell = addWell(g, QStringLiteral("HeadColorWell"), {236, 131, 76, 20});
    HeadColorWell->setCaption(HeadColorLabel);
    HeadTabLabel = addLabel(g, QStringLiteral("HeadTabLabel"), QStringLiteral("Tab Color"), {324, 113, 76, 16});
    HeadTabWell = addWell(g, QStringLiteral("HeadTabWell"), {324, 131, 76, 20});
    HeadTabWell->setCaption(HeadTabLabel);
    HeadBtnLabel = addLabel(g, QStringLiteral("HeadBtnLabel"), QStringLiteral("Buttons"), {412, 113, 76, 16});
    HeadBtnMenu = addPopup(g, QStringLiteral("HeadBtnMenu"), WebOptions::headButtonMenu(), {412, 131, 76, 20});
    TabLangLabel = addLabel(g, QStringLiteral("TabLangLabel"),
                            QStringLiteral("Localize Tabs (Contents, Index, Search)"), {236, 163, 340, 16});
    TabLangPresets = addButton(g, QStringLiteral("TabLangPresets"), QStringLiteral("Presets"), {236, 181, 76, 20});
    // setMenu() does not take ownership, so the menu is made a child of the button and is deleted
    // with it.
    TabLangPresetsMenu = new QMenu(TabLangPresets);
    TabLangPresetsMenu->setObjectName(QStringLiteral("TabLangPresetsMenu"));
    TabLangPresets->setMenu(TabLangPresetsMenu);
    TabLangCField = addField(g, QStringLiteral("TabLangCField"), {324, 181, 76, 20});
    TabLangIField = addField(g, QStringLiteral("TabLangIField"), {412, 181, 76, 20});
    TabLangSField = addField(g, QStringLiteral("TabLangSField"), {500, 181, 76, 20});
    HeadHeightField = addField(g, QStringLiteral("HeadHeightField"), {500, 131, 76, 20});
    HeadHeightLabel = addLabel(g, QStringLiteral("HeadHeightLabel"), QStringLiteral("Height"), {500, 113, 76, 16});
}

// Uses the same four columns as the toolbar group, so the two line up. Wider controls span whole
// columns: the font menu covers three (3 * 76 + 2 * 12 = 252) and the icon menu two (2 * 76 + 12 =
// 164).
void PubWebWin::buildTOCGroup() {
    TOCGroup = addGroup(QStringLiteral("TOCGroup"), QStringLiteral("TOC Frame"), {220, 231, 372, 182});
    QWidget* g = TOCGroup;
    TOCColorLabel = addLabel(g, QStringLiteral("TOCColorLabel"), QStringLiteral("BGColor"), {236, 257, 76, 16});
    TOCColorWell = addWell(g, QStringLiteral("TOCColorWell"), {236, 275, 76, 20});
    TOCColorWell->setCaption(TOCColorLabel);
    TOCTextLabel = addLabel(g, QStringLiteral("TOCTextLabel"), QStringLiteral("Text Color"), {324, 257, 76, 16});
    TOCTextWell = addWell(g, QStringLiteral("TOCTextWell"), {324, 275, 76, 20});
    TOCTextWell->setCaption(TOCTextLabel);
    TOCLinkLabel = addLabel(g, QStringLiteral("TOCLinkLabel"), QStringLiteral("Link Color"), {412, 257, 76, 16});
    TOCLinkWell = addWell(g, QStringLiteral("TOCLinkWell"), {412, 275, 76, 20});
    TOCLinkWell->setCaption(TOCLinkLabel);
    TOCWidthField = addField(g, QStringLiteral("TOCWidthField"), {500, 275, 76, 20});
    TOCWidthLabel = addLabel(g, QStringLiteral("TOCWidthLabel"), QStringLiteral("Width"), {500, 257, 76, 16});
    TOCFSizeLabel = addLabel(g, QStringLiteral("TOCFSizeLabel"), QStringLiteral("Font Size"), {236, 305, 76, 16});
    TOCFSizeMenu = addPopup(g, QStringLiteral("TOCFSizeMenu"), WebOptions::tocFontSizeMenu(), {236, 323, 76, 20});
    TOCFontLabel = addLabel(g, QStringLiteral("TOCFontLabel"), QStringLiteral("Font Face"), {324, 305, 252, 16});
    TOCFontMenu = addPopup(g, QStringLiteral("TOCFontMenu"), WebOptions::tocFontMenu(), {324, 323, 252, 20});
    TOCIconLabel =
        addLabel(g, QStringLiteral("TOCIconLabel"), QStringLiteral("Chapter Icon Color"), {236, 353, 164, 16});
    TOCIconMenu = addPopup(g, QStringLiteral("TOCIconMenu"), WebOptions::tocIconMenu(), {236, 371, 164, 20});
    TOCIconCheck = addCheck(g, QStringLiteral("TOCIconCheck"), QStringLiteral("Remove Icons"), {412, 371, 164, 20});
}

// A single column, 174 wide, from 604 to 778, which leaves 12 to the window's right edge at 790.
// Label and control pairs repeat every 50 pixels: 174, 224, 274 and 324.
void PubWebWin::buildRightColumn() {
    QWidget* c = content();
    HTMLLabel = addLabel(c, QStringLiteral("HTMLLabel"), QStringLiteral("TOC Compatibility"), {604, 174, 174, 16});
    HTMLMenu = addPopup(c, QStringLiteral("HTMLMenu"), WebOptions::htmlMenu(), {604, 192, 174, 20});
    CharSetLabel = addLabel(c, QStringLiteral("CharSetLabel"), QStringLiteral("TOC Char Set"), {604, 224, 174, 16});
    CharSetBox = addPopup(c, QStringLiteral("CharSetBox"), WebOptions::charSetMenu(), {604, 242, 174, 20});
    HelpTitleLabel =
        addLabel(c, QStringLiteral("HelpTitleLabel"), QStringLiteral("Help Window Title"), {604, 274, 174, 16});
    HelpTitleField = addField(c, QStringLiteral("HelpTitleField"), {604, 292, 174, 20});
    HelpNameLabel =
        addLabel(c, QStringLiteral("HelpNameLabel"), QStringLiteral("Help Folder Name"), {604, 324, 174, 16});
    HelpNameField = addField(c, QStringLiteral("HelpNameField"), {604, 342, 174, 20});
    buildLocation({604, 376, 174, 20}, {604, 401, 174, 16});
}

// Covers the controls whose change must reach the preview, plus the image button and the preset
// menu. The text fields and the font, size, margin and character set menus are not connected here;
// their values are picked up when options() next reads them.
void PubWebWin::connectHandlers() {
    // Switching the logo kind toggles both radios, one off and one on. Acting on the one that
    // turned on gives a single handler call per switch.
    connect(LogoTextRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            LogoTextRadio_Action();
    });
    connect(LogoImgRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            LogoImgRadio_Action();
    });
    connect(LTextColorWell, &SmartColorWell::ColorChange, this, &PubWebWin::LTextColorWell_ColorChange);
    connect(LogoImgBtn, &QPushButton::clicked, this, &PubWebWin::LogoImgBtn_Action);
    // The slot takes no argument; Qt lets a slot ignore the signal's trailing parameters. toggled
    // also fires when code changes the box, not just on a click, which is why setOptions() blocks
    // the controls while it fills them.
    connect(RmvLogoCheck, &QCheckBox::toggled, this, &PubWebWin::RmvLogoCheck_Action);
    connect(RmvHeadBtnsCheck, &QCheckBox::toggled, this, &PubWebWin::RmvHeadBtnsCheck_Action);
    connect(RmvHeadCheck, &QCheckBox::toggled, this, &PubWebWin::RmvHeadCheck_Action);
    connect(HeadColorWell, &SmartColorWell::ColorChange, this, &PubWebWin::HeadColorWell_ColorChange);
    connect(HeadTabWell, &SmartColorWell::ColorChange, this, &PubWebWin::HeadTabWell_ColorChange);
    connect(HeadBtnMenu, &QComboBox::currentIndexChanged, this, &PubWebWin::HeadBtnMenu_Change);
    // The menu reports the chosen action, and its text is the language name that
    // TabLangPresets_Open() put there. That text is the key for finding the preset again.
    connect(TabLangPresetsMenu, &QMenu::triggered, this,
            [this](QAction* action) { TabLangPresets_Action(action->text()); });
    connect(TOCColorWell, &SmartColorWell::ColorChange, this, &PubWebWin::TOCColorWell_ColorChange);
    connect(TOCTextWell, &SmartColorWell::ColorChange, this, &PubWebWin::TOCTextWell_ColorChange);
    connect(TOCLinkWell, &SmartColorWell::ColorChange, this, &PubWebWin::TOCLinkWell_ColorChange);
    connect(TOCIconMenu, &QComboBox::currentIndexChanged, this, &PubWebWin::TOCIconMenu_Change);
    connect(TOCIconCheck, &QCheckBox::toggled, this, &PubWebWin::TOCIconCheck_Action);
    connect(HTMLMenu, &QComboBox::currentIndexChanged, this, &PubWebWin::HTMLMenu_Change);
}

// --- Entry points ----------------------------------------------------------------------

PubWebWin* PubWebWin::create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                             const XmlRef& helpbook, const QString& projectFile) {
    // The project file is set before Populate(), so it is already in place while the settings are
    // loaded. The window is a plain heap object and nothing here deletes it.
    auto* window = new PubWebWin(parent);
    window->projectFile = projectFile;
    window->Populate(settings, sourceFolder, helpbook);
    return window;
}

int PubWebWin::run(QWidget* parent, const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                   const QString& projectFile) {
    // runAndDelete() ends the life of the window that create() made, so no pointer to it may be
    // kept past this call.
    return runAndDelete(create(parent, settings, sourceFolder, helpbook, projectFile));
}

// --- Options ---------------------------------------------------------------------------

WebOptions PubWebWin::options() const {
    // Reads the live state afresh on every call and returns it by value, so a running job is not
    // affected by later changes in the window.
    WebOptions o;
    o.helpTitle = HelpTitleField->text();
    o.helpFolderName = HelpNameField->text();
    o.tocWidth = TOCWidthField->text();
    o.headHeight = HeadHeightField->text();
    o.logoText = LogoTextField->text();
    o.tabContents = TabLangCField->text();
    o.tabIndex = TabLangIField->text();
    o.tabSearch = TabLangSField->text();
    o.tocbgcolor = tocbgcolor;
    o.toctextcolor = toctextcolor;
    o.toclinkcolor = toclinkcolor;
    o.headbgcolor = headbgcolor;
    o.headtabcolor = headtabcolor;
    // The logo text colour goes by the name headtitlecolor; LTextColorWell is the control that
    // sets it.
    o.headtitlecolor = headtitlecolor;
    // Menu choices travel as row numbers, so the order of the rows in the WebOptions menus is part
    // of their meaning. A combo box without a selection gives -1, and readers of these fields have
    // to allow for that.
    o.tocIcon = TOCIconMenu->currentIndex();
    o.headButtons = HeadBtnMenu->currentIndex();
    o.tocFont = TOCFontMenu->currentIndex();
    o.tocFontSize = TOCFSizeMenu->currentIndex();
    o.logoTextSize = LTextSizeMenu->currentIndex();
    o.logoMargin = LogoMarginMenu->currentIndex();
    o.charSet = CharSetBox->currentIndex();
    o.htmlFlavour = HTMLMenu->currentIndex();
    o.removeIcons = TOCIconCheck->isChecked();
    o.logoImage = LogoImgRadio->isChecked();
    o.removeToolbar = RmvHeadCheck->isChecked();
    o.removeToolbarButtons = RmvHeadBtnsCheck->isChecked();
    o.removeLogo = RmvLogoCheck->isChecked();
    o.altMainName = AltMainCheck->isChecked();
    o.saveSettings = SaveSetCheck->isChecked();
    o.saveOffered = SaveSetCheck->isEnabled();
    o.logoFile = logofile;
    o.logoWidth = logowidth;
    o.logoHeight = logoheight;
    return o;
}

// The counterpart of options(): a field added to one must be added to the other, or it is lost
// when settings are loaded or defaults applied. The inner block exists to end the blockers' life
// before the final refresh.
void PubWebWin::setOptions(const WebOptions& o) {
    {
        // Set everything first, then bring the preview in line once.
        const auto blockers = blockControls();

        HelpTitleField->setText(o.helpTitle);
        HelpNameField->setText(o.helpFolderName);
        TOCWidthField->setText(o.tocWidth);
        HeadHeightField->setText(o.headHeight);
        LogoTextField->setText(o.logoText);
        TabLangCField->setText(o.tabContents);
        TabLangIField->setText(o.tabIndex);
        TabLangSField->setText(o.tabSearch);

        // Each row names a well, the colour to read from the given options and the member that
        // keeps it. The member has to be set here as well as the well, because the colour handlers
        // that normally store it stay silent while the controls are blocked.
        const std::pair<SmartColorWell*, std::pair<const QString*, QString*>> wells[] = {
            {TOCColorWell, {&o.tocbgcolor, &tocbgcolor}},      {TOCTextWell, {&o.toctextcolor, &toctextcolor}},
            {TOCLinkWell, {&o.toclinkcolor, &toclinkcolor}},   {HeadColorWell, {&o.headbgcolor, &headbgcolor}},
            {HeadTabWell, {&o.headtabcolor, &headtabcolor}},   {LTextColorWell, {&o.headtitlecolor, &headtitlecolor}},
        };
        for (const auto& [well, texts] : wells)
            setWell(well, *texts.first, *texts.second);

        selectIndex(TOCIconMenu, o.tocIcon);
        selectIndex(HeadBtnMenu, o.headButtons);
        selectIndex(TOCFontMenu, o.tocFont);
        selectIndex(TOCFSizeMenu, o.tocFontSize);
        selectIndex(LTextSizeMenu, o.logoTextSize);
        selectIndex(LogoMarginMenu, o.logoMargin);
        selectIndex(CharSetBox, o.charSet);
        selectIndex(HTMLMenu, o.htmlFlavour);

        TOCIconCheck->setChecked(o.removeIcons);
        // Must compare before the radio is changed. With text selected, loading an image logo
        // counts as a choice and sets the flag; loading a text logo leaves the flag as it was. The
        // radio handlers, which would set it, are blocked at this point.
        if (o.logoImage != LogoImgRadio->isChecked())
            m_logoKindChosen = true;
        (o.logoImage ? LogoImgRadio : LogoTextRadio)->setChecked(true);
        RmvHeadCheck->setChecked(o.removeToolbar);
        RmvHeadBtnsCheck->setChecked(o.removeToolbarButtons);
        RmvLogoCheck->setChecked(o.removeLogo);
        AltMainCheck->setChecked(o.altMainName);
        // A box that is not offered is also unchecked: saveOffered false with saveSettings true
        // gives a disabled, empty box.
        SaveSetCheck->setEnabled(o.saveOffered);
        SaveSetCheck->setChecked(o.saveOffered && o.saveSettings);

        logofile = o.logoFile;
        logowidth = o.logoWidth;
        logoheight = o.logoHeight;
    }
    // Runs after the blockers are gone and the logo fields are set, so the preview is computed
    // once from the complete set rather than from a half-filled one.
    refreshLayout();
}

WebLayoutState PubWebWin::layoutState() const {
    // Adds to the options what they do not carry: whether a logo kind was chosen and what the
    // pointer is over. The result is returned, not applied.
    WebLayoutInputs in;
    in.options = options();
    in.logoKindChosen = m_logoKindChosen;
    in.hoverChapter = hoverChapter();
    in.hoverPage = hoverPage();
    return webLayoutState(in);
}

// --- Settings ----------------------------------------------------------------------------

void PubWebWin::Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook) {
    // The node is kept, not just read, because SaveSettings() later writes to it.
    mainpubnode = settings;
    prjsource = sourceFolder;
    maintocnode = helpbook;
    // The loader reports its own errors and keeps what it set before one.
    setOptions(WebOptions::load(settings));
}

void PubWebWin::UseDefaults() {
    // Defaults replace the help options but not the save box: its offered and checked states are
    // copied over first, since they belong to this session rather than to the output's look.
    WebOptions d = WebOptions::defaults();
    d.saveOffered = SaveSetCheck->isEnabled();
    d.saveSettings = SaveSetCheck->isChecked();
    setOptions(d);
}

void PubWebWin::SaveSettings() {
    // save() may return nothing, and then no broadcast is sent.
    if (const std::optional<SettingsBroadcast> broadcast = options().save(mainpubnode))
        sendSettingsBroadcast(*broadcast);
}

// --- Publish -----------------------------------------------------------------------------

void PubWebWin::SaveBtn_Action() {
    // Works on a copy, so jobTemplate keeps its values for the next run. The options go in before
    // fillJob(), which receives the job with them already set.
    WebPublishJob job = jobTemplate;
    job.options = options();
    fillJob(job);
    // The job is moved into the generator and must not be used after this line.
    WebGenerator generator(std::move(job), progress());
    const WebGenerator::Outcome outcome = generator.run();
    // Results are taken over whatever the outcome, so a refused or stopped run replaces those of
    // an earlier one. They have to be copied here because the generator ends with this method.
    cslinks = generator.cslinks();
    searchdata = generator.search().script;
    searchnum = generator.search().count;
    indexarray.clear();
    // Each entry joins keyword and source with a marker, for example "printing<<QP>>print.htm".
    // The list is cleared first, so entries do not pile up over several runs. Their order is
    // sorted when the run wrote the index page, as that step sorts the generator's own list.
    for (const KeywordEntry& k : generator.search().keywords)
        indexarray.append(k.keyword + QStringLiteral("<<QP>>") + k.source);
    endRun(generator, outcome);
}

// --- Option handlers ---------------------------------------------------------------------

void PubWebWin::LogoTextRadio_Action() {
    // The flag goes up before the refresh, because layoutState() passes it on to the layout
    // calculation. It is never lowered again in this class's handlers.
    m_logoKindChosen = true;
    refreshLayout();
}

void PubWebWin::LogoImgRadio_Action() {
    m_logoKindChosen = true;
    refreshLayout();
}

void PubWebWin::LTextColorWell_ColorChange(const QColor&) {
    // The signal's colour argument is ignored; the well is asked for its HTML form instead.
    // options() reads the stored string and not the well, so it must be updated before the
    // refresh.
    headtitlecolor = LTextColorWell->getColorAsHTMLString();
    refreshLayout();
}

void PubWebWin::LogoImgBtn_Action() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Select Logo Image");
    dialog.prompt = QStringLiteral("JPEG or GIF, Recommended Width: 150px or less");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.filter = FileTypes::Filter(QStringLiteral("image/jpeg;image/gif"));
    // The size goes into local variables first, so a cancelled or failed pick leaves the current
    // logo's file, width and height as they were.
    int width = 0, height = 0;
    const QString file = choosePicture(dialog, LogoKinds::JpegOrGif, width, height);
    if (file.isEmpty())
        return;
    // File, width and height change together; the generator writes this size into the image tag
    // without measuring the file again.
    logofile = file;
    logowidth = width;
    logoheight = height;
    refreshLayout();
}

// The check boxes hold their own state and options() reads it from them, so a refresh is enough.
void PubWebWin::RmvLogoCheck_Action() { refreshLayout(); }
void PubWebWin::RmvHeadBtnsCheck_Action() { refreshLayout(); }
void PubWebWin::RmvHeadCheck_Action() { refreshLayout(); }

void PubWebWin::HeadColorWell_ColorChange(const QColor&) {
    headbgcolor = HeadColorWell->getColorAsHTMLString();
    refreshLayout();
}

void PubWebWin::HeadTabWell_ColorChange(const QColor&) {
    headtabcolor = HeadTabWell->getColorAsHTMLString();
    refreshLayout();
}

void PubWebWin::HeadBtnMenu_Change() { refreshLayout(); }

void PubWebWin::TabLangPresets_Open() {
    // Clearing first makes repeated calls harmless; otherwise every language would be listed
    // again.
    TabLangPresetsMenu->clear();
    for (const TabPreset& preset : tabPresets())
        TabLangPresetsMenu->addAction(preset.language);
}

void PubWebWin::TabLangPresets_Action(const QString& row) {
    // Looks for an exact match of the language name and stops at the first. An unknown name leaves
    // the three fields untouched. No refresh follows, just as typing in these fields causes none.
    for (const TabPreset& preset : tabPresets()) {
        if (preset.language == row) {
            TabLangCField->setText(preset.contents);
            TabLangIField->setText(preset.index);
            TabLangSField->setText(preset.search);
            return;
        }
    }
}

void PubWebWin::TOCColorWell_ColorChange(const QColor&) {
    tocbgcolor = TOCColorWell->getColorAsHTMLString();
    refreshLayout();
}

void PubWebWin::TOCTextWell_ColorChange(const QColor&) {
    toctextcolor = TOCTextWell->getColorAsHTMLString();
    refreshLayout();
}

void PubWebWin::TOCLinkWell_ColorChange(const QColor&) {
    toclinkcolor = TOCLinkWell->getColorAsHTMLString();
    refreshLayout();
}

// As with the check boxes, these controls are read directly by options(), so no member has to be
// updated.
void PubWebWin::TOCIconMenu_Change() { refreshLayout(); }
void PubWebWin::TOCIconCheck_Action() { refreshLayout(); }
void PubWebWin::HTMLMenu_Change() { refreshLayout(); }
