/*
 * Builds the HTML Help publishing window, moves its choices between controls and MSHHOptions, and
 * runs the generator with them. The controls hold the current choices: setOptions writes them and
 * options() reads them back, so loading, defaults, saving and publishing all go through that pair.
 * Populate has to run before UseDefaults, SaveSettings or SaveBtn_Action, because it stores the
 * settings node, source folder and helpbook that those use. Publishing takes a snapshot of the
 * controls, runs the generator to its end and then closes the dialog with the outcome.
 */
#include "publish/htmlhelp/PubMSHHWin.h"

#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "publish/common/PublisherAssets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <exception>

namespace {

const QString kTitle = QStringLiteral("Publish: Microsoft HTML Help");
const QString kInfo = QStringLiteral(
    "The standard HTML help format for Microsoft Windows. After publishing your help system, if you wish to "
    "compile your HTML Help files into a single, compressed CHM help file, you will need to open the "
    "\"qpproject.hhp\" file (located in your published help folder) in Microsoft's free HTML Help Workshop "
    "application. See the Quillpath User Guide for details.");

}  // namespace

PubMSHHWin::PubMSHHWin(QWidget* parent)
    : PublisherWindow(parent, QStringLiteral("PubMSHHWin"), kTitle, QSize(748, 427)) {
    buildHeader(QStringLiteral("Microsoft HTML Help"), kInfo, {12, 38, 724, 46}, {556, 12, 180, 20});

    UncompiledGroup =
        addGroup(QStringLiteral("UncompiledGroup"), QStringLiteral("Uncompiled Help Options"), {12, 87, 724, 82});
    // Controls in a group count from the same origin as the group itself: this group spans y 87 to
    // 169 and its fields 133 to 153. Moving a group therefore means changing the rectangle of each
    // control in it too.
    QWidget* u = UncompiledGroup;
    TabLangLabel = addLabel(u, QStringLiteral("TabLangLabel"), QStringLiteral("Localize Tabs (Contents, Index, Search)"),
                            {28, 115, 340, 16});
    TabLangPresets = addButton(u, QStringLiteral("TabLangPresets"), QStringLiteral("Presets"), {28, 133, 76, 20});
    // The button is the menu's parent and so deletes it; setMenu alone does not take ownership.
    TabLangPresetsMenu = new QMenu(TabLangPresets);
    TabLangPresetsMenu->setObjectName(QStringLiteral("TabLangPresetsMenu"));
    TabLangPresets->setMenu(TabLangPresetsMenu);
    TabLangCField = addField(u, QStringLiteral("TabLangCField"), {116, 133, 76, 20});
    TabLangIField = addField(u, QStringLiteral("TabLangIField"), {204, 133, 76, 20});
    TabLangSField = addField(u, QStringLiteral("TabLangSField"), {292, 133, 76, 20});
    HTMLLabel = addLabel(u, QStringLiteral("HTMLLabel"), QStringLiteral("TOC Compatibility"), {380, 115, 164, 16});
    HTMLMenu = addPopup(u, QStringLiteral("HTMLMenu"), MSHHOptions::htmlMenu(), {380, 133, 164, 20});
    CharSetLabel = addLabel(u, QStringLiteral("CharSetLabel"), QStringLiteral("TOC Char Set"), {556, 115, 164, 16});
    CharSetBox = addPopup(u, QStringLiteral("CharSetBox"), MSHHOptions::charSetMenu(), {556, 133, 164, 20});

    MicrosoftGroup =
        addGroup(QStringLiteral("MicrosoftGroup"), QStringLiteral("Microsoft Options"), {12, 181, 548, 182});
    QWidget* m = MicrosoftGroup;
    CHMNameLabel = addLabel(m, QStringLiteral("CHMNameLabel"), QStringLiteral("Name for CHM File"), {28, 209, 164, 16});
    CHMNameField = addField(m, QStringLiteral("CHMNameField"), {28, 227, 164, 20});
    CompatLabel = addLabel(m, QStringLiteral("CompatLabel"), QStringLiteral("Compatibility"), {204, 209, 164, 16});
    CompatMenu = addPopup(m, QStringLiteral("CompatMenu"), MSHHOptions::compatMenu(), {204, 227, 164, 20});
    FontCharLabel = addLabel(m, QStringLiteral("FontCharLabel"), QStringLiteral("Char Set"), {380, 209, 164, 16});
    FontCharMenu = addPopup(m, QStringLiteral("FontCharMenu"), MSHHOptions::fontCharMenu(), {380, 227, 164, 20});
    PageIconLabel = addLabel(m, QStringLiteral("PageIconLabel"), QStringLiteral("CHM Topic Icon"), {28, 259, 252, 16});
    PageIconMenu = addPopup(m, QStringLiteral("PageIconMenu"), MSHHOptions::pageIconMenu(), {28, 277, 252, 20});
    MainFontLabel = addLabel(m, QStringLiteral("MainFontLabel"), QStringLiteral("Default Font"), {292, 259, 164, 16});
    MainFontMenu = addPopup(m, QStringLiteral("MainFontMenu"), MSHHOptions::mainFontMenu(), {292, 277, 164, 20});
    FontSizeLabel = addLabel(m, QStringLiteral("FontSizeLabel"), QStringLiteral("Font Size"), {468, 259, 76, 16});
    FontSizeMenu = addPopup(m, QStringLiteral("FontSizeMenu"), MSHHOptions::fontSizeMenu(), {468, 277, 76, 20});
    StartPgLabel = addLabel(m, QStringLiteral("StartPgLabel"), QStringLiteral("Default Topic"), {28, 309, 252, 16});
    // Starts without rows because the topics depend on the project; setOptions fills it from
    // startPages.
    StartPgMenu = addPopup(m, QStringLiteral("StartPgMenu"), QStringList(), {28, 327, 252, 20});
    LanguageLabel = addLabel(m, QStringLiteral("LanguageLabel"), QStringLiteral("Language"), {292, 309, 252, 16});
    LanguageMenu = addPopup(m, QStringLiteral("LanguageMenu"), MSHHOptions::languageMenu(), {292, 327, 252, 20});

    QWidget* c = content();
    HelpTitleLabel =
        addLabel(c, QStringLiteral("HelpTitleLabel"), QStringLiteral("Help Window Title"), {572, 209, 164, 16});
    HelpTitleField = addField(c, QStringLiteral("HelpTitleField"), {572, 227, 164, 20});
    HelpNameLabel =
        addLabel(c, QStringLiteral("HelpNameLabel"), QStringLiteral("Help Folder Name"), {572, 259, 164, 16});
    HelpNameField = addField(c, QStringLiteral("HelpNameField"), {572, 277, 164, 20});
    buildLocation({572, 311, 164, 20}, {572, 336, 164, 16});
    buildBottom(375);

    // One connection on the menu serves whatever actions it holds, so TabLangPresets_Open can
    // rebuild the rows without connecting again. The row's text is what identifies the preset.
    connect(TabLangPresetsMenu, &QMenu::triggered, this,
            [this](QAction* action) { TabLangPresets_Action(action->text()); });
    TabLangPresets_Open();
    Event_Open();
}

PubMSHHWin::~PubMSHHWin() = default;

PubMSHHWin* PubMSHHWin::create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                               const XmlRef& helpbook, const QString& projectFile) {
    auto* window = new PubMSHHWin(parent);
    window->projectFile = projectFile;
    window->Populate(settings, sourceFolder, helpbook);
    return window;
}

int PubMSHHWin::run(QWidget* parent, const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                    const QString& projectFile) {
    return runAndDelete(create(parent, settings, sourceFolder, helpbook, projectFile));
}

// --- Options ---------------------------------------------------------------------------

MSHHOptions PubMSHHWin::options() const {
    // Popup choices travel as row indexes, with -1 for no selection, so the meaning of a stored
    // choice depends on the row order of the MSHHOptions lists that filled the popups.
    MSHHOptions o;
    o.helpTitle = HelpTitleField->text();
    o.helpFolderName = HelpNameField->text();
    o.chmName = CHMNameField->text();
    o.tabContents = TabLangCField->text();
    o.tabIndex = TabLangIField->text();
    o.tabSearch = TabLangSField->text();
    o.htmlFlavour = HTMLMenu->currentIndex();
    o.charSet = CharSetBox->currentIndex();
    o.compat = CompatMenu->currentIndex();
    o.fontChar = FontCharMenu->currentIndex();
    o.pageIcon = PageIconMenu->currentIndex();
    o.mainFont = MainFontMenu->currentIndex();
    o.fontSize = FontSizeMenu->currentIndex();
    o.language = LanguageMenu->currentIndex();
    // The topic rows go along with the index because setOptions clears this popup and rebuilds it
    // from startPages; a snapshot without them would empty it.
    for (int i = 0; i < StartPgMenu->count(); ++i)
        o.startPages.append(StartPgMenu->itemText(i));
    o.startPage = StartPgMenu->currentIndex();
    o.saveSettings = SaveSetCheck->isChecked();
    // The checkbox's enabled state stands for saveOffered. Qt also reports a widget as disabled
    // when its parent is, so disabling a container would change this value.
    o.saveOffered = SaveSetCheck->isEnabled();
    return o;
}

void PubMSHHWin::setOptions(const MSHHOptions& o) {
    HelpTitleField->setText(o.helpTitle);
    HelpNameField->setText(o.helpFolderName);
    CHMNameField->setText(o.chmName);
    TabLangCField->setText(o.tabContents);
    TabLangIField->setText(o.tabIndex);
    TabLangSField->setText(o.tabSearch);
    selectIndex(HTMLMenu, o.htmlFlavour);
    selectIndex(CharSetBox, o.charSet);
    selectIndex(CompatMenu, o.compat);
    selectIndex(FontCharMenu, o.fontChar);
    selectIndex(PageIconMenu, o.pageIcon);
    selectIndex(MainFontMenu, o.mainFont);
    selectIndex(FontSizeMenu, o.fontSize);
    selectIndex(LanguageMenu, o.language);
    {
        // Keeps the popup from signalling a changed selection while it is empty or half filled;
        // the block ends with this scope.
        const QSignalBlocker block(StartPgMenu);
        StartPgMenu->clear();
        StartPgMenu->addItems(o.startPages);
        // Needed even for no selection, since adding rows to an empty combo box selects the first
        // one. With three topics, 2 picks the last, while 3 or -1 leaves none selected.
        StartPgMenu->setCurrentIndex(o.startPage >= 0 && o.startPage < StartPgMenu->count() ? o.startPage : -1);
    }
    fitPopupText(StartPgMenu);
    SaveSetCheck->setEnabled(o.saveOffered);
    // A choice to save counts only while saving is offered: saveOffered false with saveSettings
    // true leaves the box unchecked, and options() then reads both as false.
    SaveSetCheck->setChecked(o.saveOffered && o.saveSettings);
}

// --- Settings ----------------------------------------------------------------------------

void PubMSHHWin::Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook) {
    // Kept for later calls: UseDefaults reads the source folder, SaveSettings writes to the
    // settings node, and SaveBtn_Action hands all three to the job.
    mainpubnode = settings;
    prjsource = sourceFolder;
    maintocnode = helpbook;
    // The loader reports its own errors and keeps what it set before one.
    setOptions(MSHHOptions::load(settings, sourceFolder));
}

void PubMSHHWin::UseDefaults() {
    // The title now in the field is passed in, so the defaults are worked out from what the user
    // has typed, not from the saved settings.
    MSHHOptions d = MSHHOptions::defaults(prjsource, HelpTitleField->text());
    // setOptions overwrites the save checkbox as well, so its present state is copied into the
    // defaults first and a reset leaves it unchanged.
    d.saveOffered = SaveSetCheck->isEnabled();
    d.saveSettings = SaveSetCheck->isChecked();
    setOptions(d);
}

void PubMSHHWin::SaveSettings() {
    // The controls are written to the settings node given to Populate, and a broadcast goes out
    // only if save() returns one.
    if (const std::optional<SettingsBroadcast> broadcast = options().save(mainpubnode))
        sendSettingsBroadcast(*broadcast);
}

// --- Presets -----------------------------------------------------------------------------

void PubMSHHWin::TabLangPresets_Open() {
    // Emptying the menu first keeps a repeated call from listing each language twice.
    TabLangPresetsMenu->clear();
    for (const TabPreset& preset : tabPresets())
        TabLangPresetsMenu->addAction(preset.language);
}

void PubMSHHWin::TabLangPresets_Action(const QString& row) {
    // The first preset whose language matches, ignoring case, fills all three tab fields. A text
    // that matches none leaves the fields as they are.
    for (const TabPreset& preset : tabPresets()) {
        if (preset.language.compare(row, Qt::CaseInsensitive) == 0) {
            TabLangCField->setText(preset.contents);
            TabLangIField->setText(preset.index);
            TabLangSField->setText(preset.search);
            return;
        }
    }
}

// --- Publish -----------------------------------------------------------------------------

void PubMSHHWin::SaveBtn_Action() {
    // Works on a copy, so jobTemplate stays unchanged for another run. The assignments below
    // replace whatever the template held in those fields; its other fields reach the generator as
    // set.
    MSHHPublishJob job = jobTemplate;
    job.options = options();
    job.helpbook = maintocnode;
    job.sourceFolder = prjsource;
    job.outputFolder = pubfolder;
    job.settings = mainpubnode;
    // The job holds a pointer to the progress object, not a copy, so the generator must not
    // outlive it; here the generator is local to this call.
    job.progress = &progress();
    MSHHGenerator generator(std::move(job));
    const PublishGenerator::Outcome outcome = generator.run();
    // The results are copied out before the local generator is destroyed, and whatever the outcome
    // was.
    webfontface = generator.webfontface;
    webfontsize = generator.webfontsize;
    cslinks = generator.cslinks();
    // Sent before done() closes the dialog, and also when the run did not finish, as long as the
    // generator has a broadcast.
    if (generator.broadcast())
        sendSettingsBroadcast(*generator.broadcast());
    // The dialog closes either way; an outcome other than Finished counts as rejected.
    done(outcome == PublishGenerator::Outcome::Finished ? QDialog::Accepted : QDialog::Rejected);
}
