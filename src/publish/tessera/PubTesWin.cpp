/*
 * Shows the options for publishing Tessera help and hands them to a generator. The constructor
 * lays out the controls, and Populate fills them from the stored settings, the pages in the source
 * folder and the installed fonts. options() and setOptions() convert between the controls and a
 * TesseraOptions value, which saving, resetting and publishing all work through. Choosing a
 * location sets the output and whether an existing one may be replaced; switching between folder
 * and volume discards both. Publishing runs the generator to its end and then closes the dialog
 * with the result.
 */
#include "publish/tessera/PubTesWin.h"

#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <exception>

namespace {

const QString kTitle = QStringLiteral("Publish: Tessera 4");

// Refills a popup and selects a row that is certain to exist. With 5 rows a selection of 7 or -1
// falls back to row 0, and with no rows the index is -1.
void fillPopup(QComboBox* popup, const QStringList& rows, int selected) {
    // Clearing and adding rows would emit currentIndexChanged for passing states. The blocker
    // holds the signals back until the function returns, so callers that need a handler to run
    // must call it themselves.
    const QSignalBlocker block(popup);
    popup->clear();
    popup->addItems(rows);
    popup->setCurrentIndex(rows.isEmpty() ? -1 : (selected >= 0 && selected < rows.size() ? selected : 0));
    PublisherWindow::fitPopupText(popup);
}

// Gives back the list a popup was filled with, so that the window needs no copy of its own.
QStringList rowsOf(const QComboBox* popup) {
    QStringList rows;
    for (int i = 0; i < popup->count(); ++i)
        rows.append(popup->itemText(i));
    return rows;
}

}  // namespace

QString PubTesWin::infoText() {
    return QStringLiteral(
        "Tessera is a cross-platform help system for Kiln developers. Publishing generates customized code for the "
        "TesseraEngine constructor along with your help pages, table of contents and index. See the Tessera "
        "documentation for details.");
}

PubTesWin::PubTesWin(QWidget* parent)
    : PublisherWindow(parent, QStringLiteral("PubTesWin"), kTitle, QSize(600, 440)) {
    // The controls sit directly on the content widget, with no group boxes, so each rectangle is a
    // position in the window.
    QWidget* c = content();
    buildHeader(QStringLiteral("Tessera 4"), infoText(), {12, 38, 576, 56}, {396, 12, 192, 20});
    AutosetLabel = addLabel(c, "AutosetLabel", "AutoSet Window Position", {12, 96, 180, 16});
    AutosetMenu = addPopup(c, "AutosetMenu", TesseraOptions::autosetMenu(), {12, 114, 180, 20});
    CatIconLabel = addLabel(c, "CatIconLabel", "Category Icon", {204, 96, 180, 16});
    CatIconMenu = addPopup(c, "CatIconMenu", TesseraOptions::catIconMenu(), {204, 114, 180, 20});
    StartPgLabel = addLabel(c, "StartPgLabel", "Start Page", {396, 146, 192, 16});
    // The page and font popups start empty; setOptions fills them once the source folder is known.
    StartPgMenu = addPopup(c, "StartPgMenu", {}, {396, 164, 192, 20});
    LeftLabel = addLabel(c, "LeftLabel", "Left", {12, 146, 84, 16});
    LeftField = addField(c, "LeftField", {12, 164, 84, 20});
    TopLabel = addLabel(c, "TopLabel", "Top", {12, 196, 84, 16});
    TopField = addField(c, "TopField", {12, 214, 84, 20});
    HelpTitleLabel = addLabel(c, "HelpTitleLabel", "Help Window Title", {396, 196, 192, 16});
    HelpTitleField = addField(c, "HelpTitleField", {396, 214, 192, 20});
    WidthLabel = addLabel(c, "WidthLabel", "Width", {108, 146, 84, 16});
    WidthField = addField(c, "WidthField", {108, 164, 84, 20});
    HelpNameLabel = addLabel(c, "HelpNameLabel", "Help Folder Name", {396, 246, 192, 16});
    HelpNameField = addField(c, "HelpNameField", {396, 264, 146, 20});
    HeightLabel = addLabel(c, "HeightLabel", "Height", {108, 196, 84, 16});
    HeightField = addField(c, "HeightField", {108, 214, 84, 20});
    buildLocation({396, 298, 192, 20}, {396, 323, 192, 16});
    buildBottom({12, 388, 576, 16}, {12, 410, 576, 12}, {396, 354, 90, 20}, {498, 354, 90, 20});
    VVolCheck = addCheck(c, "VVolCheck", ".vv", {548, 264, 45, 20});
    HomePgLabel = addLabel(c, "HomePgLabel", "Default Home Page", {396, 96, 192, 16});
    HomePgMenu = addPopup(c, "HomePgMenu", {}, {396, 114, 192, 20});
    SearchTextLabel = addLabel(c, "SearchTextLabel", "Full Text Search", {12, 246, 180, 16});
    SearchHighLabel = addLabel(c, "SearchHighLabel", "Highlight Matches", {12, 296, 180, 16});
    SearchTextMenu = addPopup(c, "SearchTextMenu", TesseraOptions::searchTextMenu(), {12, 264, 180, 20});
    SearchHighMenu = addPopup(c, "SearchHighMenu", TesseraOptions::searchHighMenu(), {12, 314, 180, 20});
    PageIconLabel = addLabel(c, "PageIconLabel", "Page Icon", {204, 146, 180, 16});
    PageIconMenu = addPopup(c, "PageIconMenu", TesseraOptions::pageIconMenu(), {204, 164, 180, 20});
    MainFontLabel = addLabel(c, "MainFontLabel", "Primary Font", {204, 196, 180, 16});
    MainFontMenu = addPopup(c, "MainFontMenu", {}, {204, 214, 180, 20});
    AltFontLabel = addLabel(c, "AltFontLabel", "Alternate Font", {204, 246, 180, 16});
    AltFontMenu = addPopup(c, "AltFontMenu", {}, {204, 264, 180, 20});
    FontSizeLabel = addLabel(c, "FontSizeLabel", "Font Size", {204, 296, 84, 16});
    FontSizeMenu = addPopup(c, "FontSizeMenu", TesseraOptions::fontSizeMenu(), {204, 314, 84, 20});
    ShowPrintCheck = addCheck(c, "ShowPrintCheck", "Display Print Button (Enable Printing)", {12, 354, 372, 20});
    // The menu rows show "&&" as one "&".
    SearchTextMenu->setItemText(0, QStringLiteral("True (Full Text & TOC)"));

    // The order in which Tab visits the controls. It is independent of the order in which they are
    // created above and of their places in the window, so a new control has to be added here by
    // hand.
    const QList<QWidget*> focusOrder{SaveSetCheck, AutosetMenu, CatIconMenu, StartPgMenu, LeftField, PageIconMenu, TopField,
                 MainFontMenu, HelpTitleField, WidthField, AltFontMenu, HelpNameField, HeightField, LocBtn, SaveBtn,
                 CancelBtn, VVolCheck, HomePgMenu, SearchTextMenu, SearchHighMenu, FontSizeMenu, ShowPrintCheck};
    // Each call links one neighbouring pair, so the 22 controls take 21 calls. The pairs must be
    // set from first to last for the chain to hold, and each control must exist by now.
    for (qsizetype i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);

    // Connected after the popups have received their rows, so building them does not set off the
    // handlers.
    connect(AutosetMenu, &QComboBox::currentIndexChanged, this, [this] { AutosetMenu_Change(); });
    connect(SearchTextMenu, &QComboBox::currentIndexChanged, this, [this] { SearchTextMenu_Change(); });
    connect(VVolCheck, &QCheckBox::toggled, this, [this] { VVolCheck_Action(); });
    // Called by hand because no change signal has reached the handlers yet; this brings the
    // dependent controls in line with the popups' first rows.
    AutosetMenu_Change();
    SearchTextMenu_Change();
    Event_Open();
}

PubTesWin::~PubTesWin() = default;

PubTesWin* PubTesWin::create(QWidget* parent, const XmlRef& settings, const QString& sourceFolder,
                             const XmlRef& helpbook, const QString& projectFile) {
    auto* window = new PubTesWin(parent);
    // Set apart from Populate, which does not take it; SaveBtn_Action passes it on to the publish
    // job.
    window->projectFile = projectFile;
    window->Populate(settings, sourceFolder, helpbook);
    return window;
}

int PubTesWin::run(QWidget* parent, const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook,
                   const QString& projectFile) {
    // The window is handed over to runAndDelete, so nothing here keeps a pointer to it.
    return runAndDelete(create(parent, settings, sourceFolder, helpbook, projectFile));
}

// --- Options ---------------------------------------------------------------------------

TesseraOptions PubTesWin::options() const {
    // Takes a snapshot of the controls. The popups are stored as row numbers, with -1 for an empty
    // one, and those numbers have meaning only together with the lists stored beside them.
    TesseraOptions o;
    o.helpTitle = HelpTitleField->text();
    o.helpName = HelpNameField->text();
    o.left = LeftField->text();
    o.top = TopField->text();
    o.width = WidthField->text();
    o.height = HeightField->text();
    // The start page and home page popups are filled from one list, so reading either gives the
    // rows for both. The same goes for the two font popups.
    o.pages = rowsOf(StartPgMenu);
    o.fonts = rowsOf(MainFontMenu);
    o.startPage = StartPgMenu->currentIndex();
    o.homePage = HomePgMenu->currentIndex();
    o.mainFont = MainFontMenu->currentIndex();
    o.altFont = AltFontMenu->currentIndex();
    o.fontSize = FontSizeMenu->currentIndex();
    o.catIcon = CatIconMenu->currentIndex();
    o.pageIcon = PageIconMenu->currentIndex();
    o.autoset = AutosetMenu->currentIndex();
    o.searchText = SearchTextMenu->currentIndex();
    o.searchHigh = SearchHighMenu->currentIndex();
    o.showPrint = ShowPrintCheck->isChecked();
    o.volume = VVolCheck->isChecked();
    o.saveSettings = SaveSetCheck->isChecked();
    // Whether the save box can be used is carried along with its state, so that setOptions can
    // restore both.
    o.saveOffered = SaveSetCheck->isEnabled();
    // The search tags have no control in this window and are just carried from setOptions to here.
    o.searchtags = searchtags;
    return o;
}

void PubTesWin::setOptions(const TesseraOptions& o) {
    HelpTitleField->setText(o.helpTitle);
    HelpNameField->setText(o.helpName);
    LeftField->setText(o.left);
    TopField->setText(o.top);
    WidthField->setText(o.width);
    HeightField->setText(o.height);
    // The rows and the selection are set together, since a row number read against an older list
    // could point to another page or font.
    fillPopup(StartPgMenu, o.pages, o.startPage);
    fillPopup(HomePgMenu, o.pages, o.homePage);
    fillPopup(MainFontMenu, o.fonts, o.mainFont);
    fillPopup(AltFontMenu, o.fonts, o.altFont);
    FontSizeMenu->setCurrentIndex(o.fontSize);
    CatIconMenu->setCurrentIndex(o.catIcon);
    PageIconMenu->setCurrentIndex(o.pageIcon);
    SearchHighMenu->setCurrentIndex(o.searchHigh);
    SearchTextMenu->setCurrentIndex(o.searchText);
    ShowPrintCheck->setChecked(o.showPrint);
    AutosetMenu->setCurrentIndex(o.autoset);
    SaveSetCheck->setEnabled(o.saveOffered);
    SaveSetCheck->setChecked(o.saveSettings);
    searchtags = o.searchtags;
    // setCurrentIndex emits nothing when the index stays the same, so the handlers are called
    // outright to be certain that the dependent controls match.
    AutosetMenu_Change();
    SearchTextMenu_Change();
}

// Has to run before the window is used: UseDefaults, SaveSettings and publishing all read the
// three members set here.
void PubTesWin::Populate(const XmlRef& settings, const QString& sourceFolder, const XmlRef& helpbook) {
    mainpubnode = settings;
    prjsource = sourceFolder;
    maintocnode = helpbook;
    // The lists are gathered before loading, because the loader is given them along with the
    // settings.
    const QStringList pages = TesseraOptions::pageFiles(sourceFolder);
    const QStringList fonts = TesseraOptions::installedFonts();
    // The loader reports its own errors and keeps what it set before one.
    setOptions(TesseraOptions::load(settings, pages, fonts));
}

void PubTesWin::UseDefaults() {
    // The pages and fonts are read again, so files added to the source folder since the window
    // opened appear in the popups.
    TesseraOptions d = TesseraOptions::defaults(TesseraOptions::pageFiles(prjsource), TesseraOptions::installedFonts());
    // The values copied from here on survive the reset: the window title, the search tags, the
    // save box and the volume choice. The remaining options, the help name among them, take their
    // defaults.
    d.helpTitle = HelpTitleField->text();
    d.searchtags = searchtags;
    d.saveOffered = SaveSetCheck->isEnabled();
    d.saveSettings = SaveSetCheck->isChecked();
    d.volume = VVolCheck->isChecked();
    setOptions(d);
}

void PubTesWin::SaveSettings() {
    // save() may return nothing, and then no broadcast is sent.
    if (const std::optional<SettingsBroadcast> broadcast = options().save(mainpubnode))
        sendSettingsBroadcast(*broadcast);
}

// --- Handlers ----------------------------------------------------------------------------

void PubTesWin::AutosetMenu_Change() {
    // Row 0 is the custom window, the one case in which the position and size fields count. The
    // fields are disabled and not cleared, so their text is still there when the user switches
    // back.
    const bool custom = AutosetMenu->currentIndex() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{LeftLabel, LeftField, TopLabel, TopField, WidthLabel,
                                                      WidthField, HeightLabel, HeightField})
        w->setEnabled(custom);
}

void PubTesWin::SearchTextMenu_Change() {
    // Highlighting applies to full text search alone, which is row 0. The popup keeps its
    // selection while disabled, and the generated code writes False for it in that state.
    const bool full = SearchTextMenu->currentIndex() == 0;
    SearchHighLabel->setEnabled(full);
    SearchHighMenu->setEnabled(full);
}

void PubTesWin::VVolCheck_Action() {
    HelpNameLabel->setText(VVolCheck->isChecked() ? QStringLiteral("Help Virtual Volume Name")
                                                  : QStringLiteral("Help Folder Name"));
    // A location chosen for a folder does not fit a volume, nor the other way round. Publish is
    // therefore disabled and the location button becomes the default until a new choice is made.
    SaveBtn->setDefault(false);
    SaveBtn->setEnabled(false);
    LocBtn->setDefault(true);
    pubfolder.clear();
    // Permission to replace belongs to the location just discarded and must not carry over to the
    // next one.
    replacevolume = false;
    LocFName->clear();
}

void PubTesWin::LocBtn_Action() {
    OutputLocationRequest request = locationRequest();
    // The request has to say which kind of output is wanted, as the same button serves folders and
    // volumes.
    request.volume = VVolCheck->isChecked();
    request.stampBeforeName = true;
    const OutputLocationResult result = chooseLocation(request);
    // An unchanged outcome keeps the earlier location, so the earlier answer about replacing stays
    // with it. In the other cases the flag is true only if a location was chosen and its
    // replacement was agreed to.
    if (result.outcome != OutputLocationResult::Outcome::Unchanged)
        replacevolume = result.outcome == OutputLocationResult::Outcome::Chosen && result.replaceExisting;
}

// --- Publish -----------------------------------------------------------------------------

void PubTesWin::SaveBtn_Action() {
    // Collects what the generator needs in one job, so the generator does not have to know this
    // window. The job points to this window's progress display, which stays alive because the run
    // completes within this call.
    TesseraPublishJob job;
    job.options = options();
    job.helpbook = maintocnode;
    job.sourceFolder = prjsource;
    job.outputFolder = pubfolder;
    job.replaceExisting = replacevolume;
    job.projectFile = projectFile;
    job.settings = mainpubnode;
    job.progress = &progress();
    // The job is moved into the generator and must not be read after this line.
    TesseraGenerator generator(std::move(job));
    const TesseraGenerator::Outcome outcome = generator.run();
    // The index data is copied out whatever the outcome, because the generator is gone when this
    // method returns.
    indexarray = generator.indexarray;
    indexdata = generator.indexdata;
    // Sent while the window is still open, and only if the generator has a broadcast to pass on.
    if (generator.broadcast())
        sendSettingsBroadcast(*generator.broadcast());
    // Any outcome other than Finished closes the dialog as rejected, so the caller of run() can
    // tell the two apart.
    done(outcome == TesseraGenerator::Outcome::Finished ? QDialog::Accepted : QDialog::Rejected);
}
