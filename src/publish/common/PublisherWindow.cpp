/*
 * Runs the modal dialog that concrete publisher windows derive from. A subclass places its
 * controls with the builders on one fixed-size content widget, and must do so before the handlers
 * run, because these mostly use the control pointers untested. A chosen output location fills
 * pubfolder and enables Publish, whose click goes to the subclass's SaveBtn_Action; endRun then
 * reports saved settings and closes the window. The ways of closing overlap, so m_registered makes
 * removal of the Window-menu entry happen once. Preview changes pass through refreshLayout, where
 * m_applying stops a state that is being shown from starting another.
 */
#include "publish/common/PublisherWindow.h"

#include "app/ButtonRow.h"
#include "app/FileTypes.h"
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "app/SmartColorWell.h"
#include "core/CloseKey.h"
#include "core/LKDataCaster.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "publish/common/OutputLocation.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <exception>

namespace {

// The size is in pixels because the controls have fixed pixel rectangles; a point size would grow
// with the screen's resolution and overflow them. The weight is set even when it is not bold: a
// group box hands its bold font down to its children, and only an attribute set on the child
// itself overrides that.
QFont pixelFont(int pixelSize, bool bold = false) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Window coordinates into the container's own.
QRect placeIn(QWidget* in, QWidget* content, const QRect& place) {
    // The content widget must be an ancestor of the container, as mapTo requires. With a group at
    // (12, 50), a control given as (20, 80, 100, 20) lands at (8, 30, 100, 20) inside the group:
    // the corner moves and the size stays.
    if (in == content)
        return place;
    return QRect(place.topLeft() - in->mapTo(content, QPoint(0, 0)), place.size());
}

}  // namespace

PublisherWindow::PublisherWindow(QWidget* parent, const QString& className, const QString& title, const QSize& size)
    : QDialog(parent), m_className(className), m_title(title) {
    setObjectName(className);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::CustomizeWindowHint);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setFixedSize(size);
    layout->addWidget(m_content);
    MenuBasic().installActionsOn(this);
    // The dialog takes its size from the layout, and so from the fixed content widget; the user
    // cannot resize it, which the absolute control places rely on.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Centres by the content size in the area that task bars and docks leave free. For content of
    // 790 x 600 the corner goes 395 left of and 300 above the centre. Without a primary screen the
    // window system places the window.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

// Covers a window that is deleted without having been closed; after a normal close the call finds
// m_registered false and does nothing.
PublisherWindow::~PublisherWindow() {
    Event_Close();
}

// --- Builders ------------------------------------------------------------------

QLabel* PublisherWindow::addLabel(QWidget* in, const QString& name, const QString& text, const QRect& place,
                                  int pixelSize, bool bold) {
    auto* label = new QLabel(text, in);
    label->setObjectName(name);
    label->setGeometry(placeIn(in, m_content, place));
    label->setFont(pixelFont(pixelSize, bold));
    // Without this QLabel guesses the format, and a folder name or progress text that looks like
    // markup would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QCheckBox* PublisherWindow::addCheck(QWidget* in, const QString& name, const QString& text, const QRect& place) {
    auto* check = new QCheckBox(text, in);
    check->setObjectName(name);
    check->setGeometry(placeIn(in, m_content, place));
    check->setFont(pixelFont(12));
    return check;
}

QRadioButton* PublisherWindow::addRadio(QWidget* in, const QString& name, const QString& text, const QRect& place) {
    auto* radio = new QRadioButton(text, in);
    radio->setObjectName(name);
    radio->setGeometry(placeIn(in, m_content, place));
    radio->setFont(pixelFont(12));
    return radio;
}

QLineEdit* PublisherWindow::addField(QWidget* in, const QString& name, const QRect& place) {
    auto* field = new QLineEdit(in);
    field->setObjectName(name);
    field->setGeometry(placeIn(in, m_content, place));
    field->setFont(pixelFont(12));
    return field;
}

QComboBox* PublisherWindow::addPopup(QWidget* in, const QString& name, const QStringList& items, const QRect& place) {
    auto* popup = new QComboBox(in);
    popup->setObjectName(name);
    popup->setGeometry(placeIn(in, m_content, place));
    popup->setFont(pixelFont(12));
    popup->addItems(items);
    // An empty menu has no entry to select, so its index is -1; otherwise the first entry is
    // current.
    popup->setCurrentIndex(items.isEmpty() ? -1 : 0);
    // Must come after the geometry and the items are set, since the fit compares the item texts
    // with the width of the closed menu.
    fitPopupText(popup);
    return popup;
}

// Asks the style for the text part of a combo box of this size, so the arrow and frame are already
// taken off and the result follows the style in use.
int PublisherWindow::popupTextRoom(const QComboBox* popup) {
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.rect = popup->rect();
    return popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup).width();
}

// Tries 12, 11, 10 and 9 pixels and stops at the first size where the items all fit. If the
// longest item is 130 wide at 12 and 119 at 11, a room of 120 gives 11. Starting again from 12
// lets the text grow back after long items are removed. When not even 9 fits, 9 stays; an empty
// menu gets 12.
void PublisherWindow::fitPopupText(QComboBox* popup) {
    QFont font = popup->font();
    const int room = popupTextRoom(popup);
    for (int size = 12; size >= 9; --size) {
        font.setPixelSize(size);
        const QFontMetrics fm(font);
        bool fits = true;
        for (int i = 0; i < popup->count() && fits; ++i)
            fits = fm.horizontalAdvance(popup->itemText(i)) <= room;
        if (fits)
            break;
    }
    popup->setFont(font);
}

QPushButton* PublisherWindow::addButton(QWidget* in, const QString& name, const QString& text, const QRect& place) {
    auto* button = new QPushButton(text, in);
    button->setObjectName(name);
    button->setGeometry(placeIn(in, m_content, place));
    button->setFont(pixelFont(12));
    return button;
}

QWidget* PublisherWindow::addGroup(const QString& name, const QString& caption, const QRect& place) {
    auto* group = new QGroupBox(caption, m_content);
    group->setObjectName(name);
    // No conversion is needed here: a group is a direct child of the content widget, so window
    // coordinates are already its own.
    group->setGeometry(place);
    group->setFont(pixelFont(12, true));
    return group;
}

SmartColorWell* PublisherWindow::addWell(QWidget* in, const QString& name, const QRect& place) {
    auto* well = new SmartColorWell(in);
    well->setObjectName(name);
    well->Margin = 0;
    well->AlsoDimColor = false;
    well->EnableColorDrag = false;
    well->setGeometry(placeIn(in, m_content, place));
    return well;
}

void PublisherWindow::buildHeader(const QString& caption, const QString& info, const QRect& infoPlace,
                                  const QRect& savePlace) {
    PubTitleIcon = addLabel(m_content, QStringLiteral("PubTitleIcon"), QString(), {12, 10, 24, 24});
    const QPixmap icon = Pictures::pixmap(QStringLiteral("defaultbookicon"));
    if (!icon.isNull())
        PubTitleIcon->setPixmap(icon.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    PubTitleLabel = addLabel(m_content, QStringLiteral("PubTitleLabel"), caption, {44, 12, 340, 24}, 16, true);
    PubInfoLabel = addLabel(m_content, QStringLiteral("PubInfoLabel"), info, infoPlace, 11);
    PubInfoLabel->setWordWrap(true);
    PubInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SaveSetCheck = addCheck(m_content, QStringLiteral("SaveSetCheck"), QStringLiteral("Save Current Settings"),
                            savePlace);
}

void PublisherWindow::buildLocation(const QRect& buttonPlace, const QRect& labelPlace) {
    // One letter in all five windows, which no other control of theirs takes.
    LocBtn = addButton(m_content, QStringLiteral("LocBtn"), QStringLiteral("Select &Location"), buttonPlace);
    // Enter first leads to the location choice. chooseLocation moves the default to Publish once
    // there is a folder, and back again when the location is lost.
    LocBtn->setDefault(true);
    LocFName = addLabel(m_content, QStringLiteral("LocFName"), QString(), labelPlace, 9);
    connect(LocBtn, &QPushButton::clicked, this, [this] { LocBtn_Action(); });
}

void PublisherWindow::buildBottom(int top) {
    // Publish and Cancel stand at the right edge, in the desktop's order; the
    // progress fills the rest.
    const int publishLeft = m_content->width() - 12 - 90;
    // Leaves 12 pixels between the two 90-pixel buttons. For a content width of 790, Publish
    // starts at 688, Cancel at 586, and the progress is 562 wide, from 12 to 574, which leaves 12
    // before Cancel.
    const int cancelLeft = publishLeft - 102;
    const int progressWidth = cancelLeft - 24;
    buildBottom({12, top, progressWidth, 16}, {12, top + 22, progressWidth, 12}, {cancelLeft, top + 16, 90, 20},
                {publishLeft, top + 16, 90, 20});
}

void PublisherWindow::buildBottom(const QRect& labelPlace, const QRect& barPlace, const QRect& cancelPlace,
                                  const QRect& savePlace) {
    PubProgLabel = addLabel(m_content, QStringLiteral("PubProgLabel"), QString(), labelPlace);
    PubProgress = new QProgressBar(m_content);
    PubProgress->setObjectName(QStringLiteral("PubProgress"));
    PubProgress->setGeometry(barPlace);
    PubProgress->setRange(0, 100);
    PubProgress->setValue(0);
    PubProgress->setTextVisible(false);
    CancelBtn = addButton(m_content, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), cancelPlace);
    SaveBtn = addButton(m_content, QStringLiteral("SaveBtn"), QStringLiteral("Publish"), savePlace);
    // Publish stays off until chooseLocation has a folder to put into pubfolder.
    SaveBtn->setEnabled(false);
    // The roles tell the row which button rejects and which accepts, so the order of the add calls
    // carries no meaning about them.
    auto* row = new ButtonRow(m_content);
    row->add(CancelBtn, QDialogButtonBox::RejectRole);
    row->add(SaveBtn, QDialogButtonBox::AcceptRole);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtn_Action(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        // An exception must not leave a slot into Qt's event loop, so a failing run ends here as
        // an alert. Nothing in the handler closes the window, so the user can change the options
        // and publish again.
        try {
            SaveBtn_Action();
        } catch (const std::exception& e) {
            QPGlobals::AlertWarning(StepFailures::headline(),
                                    StepFailures::detailOf(e, m_className, QStringLiteral("SaveBtn_Action")));
        }
    });
}

// --- Output location -----------------------------------------------------------

OutputLocationRequest PublisherWindow::locationRequest() const {
    // A window that builds no name field sends an empty name.
    OutputLocationRequest request;
    request.name = HelpNameField ? HelpNameField->text() : QString();
    request.sourceFolder = prjsource;
    request.projectFile = projectFile;
    return request;
}

void PublisherWindow::LocBtn_Action() {
    chooseLocation(locationRequest());
}

// Keeps pubfolder, the location label and the Publish button in step: the folder is set exactly
// where Publish is enabled and cleared where it is disabled. An Unchanged outcome touches nothing,
// so an earlier choice survives. When the choice throws, the alert is shown, the earlier folder
// stays, and the caller gets a default-constructed result.
OutputLocationResult PublisherWindow::chooseLocation(const OutputLocationRequest& request) {
    try {
        const OutputLocationResult result = chooseOutputLocation(request);
        switch (result.outcome) {
        case OutputLocationResult::Outcome::Unchanged:
            break;
        case OutputLocationResult::Outcome::NoLocation:
            pubfolder.clear();
            LocFName->clear();
            SaveBtn->setDefault(false);
            SaveBtn->setEnabled(false);
            LocBtn->setDefault(true);
            // The name is emptied only when the result asks for it, and the focus then goes to the
            // field so that a new name can be typed at once.
            if (result.clearName && HelpNameField) {
                HelpNameField->clear();
                HelpNameField->setFocus();
            }
            break;
        case OutputLocationResult::Outcome::Chosen:
            pubfolder = result.folder;
            LocFName->setText(result.label);
            // Publish is enabled before it becomes the default, so Enter now publishes instead of
            // asking for the location again.
            LocBtn->setDefault(false);
            SaveBtn->setEnabled(true);
            SaveBtn->setDefault(true);
            break;
        }
        return result;
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(QStringLiteral("Your help folder could not be created."),
                                QString::fromUtf8(e.what()));
    }
    return {};
}

void PublisherWindow::CancelBtn_Action() {
    // reject() ends in the virtual done(), which removes the Window-menu entry; Escape takes the
    // same path through QDialog.
    reject();
}

// --- Window events -------------------------------------------------------------

void PublisherWindow::Event_Open() {
    MenuBasic().installActionsOn(this);
    setWindowTitle(m_title);
    // The title is set above because the menu entry is made from windowTitle(). The flag keeps a
    // second call on an open window from adding a second entry.
    if (!m_registered) {
        MenuGlobals::AddWindowMenu(this, windowTitle());
        m_registered = true;
    }
    cslinks.clear();
}

// Can be called any number of times: done(), closeEvent(), runAndDelete() and the destructor may
// all reach it for one window. The flag drops before the removal, so a nested call finds nothing
// left to do.
void PublisherWindow::Event_Close() {
    if (m_registered) {
        m_registered = false;
        MenuGlobals::RemoveWindowMenu(this);
    }
}

// The false result means the key was not consumed, even when it closed the window; keyPressEvent
// therefore tests for the close key itself.
bool PublisherWindow::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (isCloseKey(key, modifiers))
        close();
    return false;
}

// Takes ownership, so the window must be on the heap and the caller must not use it afterwards. A
// null window counts as rejected.
int PublisherWindow::runAndDelete(PublisherWindow* window) {
    if (!window)
        return QDialog::Rejected;
    // The modal loop runs other code that may delete the window, for instance together with its
    // parent. The guarded pointer then turns null and the second delete is skipped.
    const QPointer<PublisherWindow> guard(window);
    const int result = Prompts::current().runModal(window);
    if (guard) {
        guard->Event_Close();
        delete guard.data();
    }
    return result;
}

// The entry goes before QDialog::done hides the window and ends the modal loop, so the code that
// continues after the loop no longer finds it in the Window menu.
void PublisherWindow::done(int result) {
    Event_Close();
    QDialog::done(result);
}

QWidget* PublisherWindow::firstField() const {
    // The focus chain is a ring, so the walk ends when it comes back to the window itself. Check
    // boxes and buttons are passed over.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w);
        // isVisibleTo(this) asks whether the control would show once the window does, so the
        // answer is also right before the window is on screen; isVisible() would be false then.
        if (field && w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

void PublisherWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Not "Save Current Settings", which one Space would untick.
    if (!m_focusPlaced) {
        // Only the first show places the focus; a later show event leaves it where the user put
        // it. The tab order must be set before firstField() walks it. Without a suitable field,
        // Qt's own choice of focus stands.
        m_focusPlaced = true;
        // Tab, and so the first field, follows the window down, not the
        // order the controls were made in.
        ButtonRow::orderTabsByPlace(this);
        if (QWidget* field = firstField())
            field->setFocus(Qt::TabFocusReason);
    }
}

bool PublisherWindow::event(QEvent* event) {
    // Ctrl+W belongs to the window even when a menubar item claims it.
    if (claimCloseKey(event))
        return true;
    return QDialog::event(event);
}

// The close key stops here, because the window is already closing. Other keys go on to QDialog,
// which rejects on Escape and clicks the default button on Enter.
void PublisherWindow::keyPressEvent(QKeyEvent* event) {
    if (isCloseKey(event->key(), event->modifiers())) {
        Event_KeyDown(event->key(), event->modifiers());
        return;
    }
    Event_KeyDown(event->key(), event->modifiers());
    QDialog::keyPressEvent(event);
}

// QDialog::closeEvent may itself call reject() and so done(), which repeats Event_Close without
// effect.
void PublisherWindow::closeEvent(QCloseEvent* event) {
    Event_Close();
    QDialog::closeEvent(event);
}

// --- Preview, settings broadcast, pictures ---------------------------------------------

void PublisherWindow::buildPreview(const PreviewState& built) {
    // m_shapes maps names to widgets and is what eventFilter compares against. A preview without
    // one of the two labels yields null for it, and no filter is installed.
    m_shapes = buildPreviewShapes(built, m_content);
    for (const char* name : {"ChapIDLabel", "PageIDLabel"})
        if (QWidget* label = m_shapes.value(QLatin1String(name)))
            label->installEventFilter(this);
}

// Records the pointer first and then redraws: the subclass's layoutState() can read the flag
// through hoverChapter(). If the redraw is skipped because a state is being shown, the flag still
// holds for the next one.
void PublisherWindow::ChapIDLabel_MouseEnter() {
    m_hoverChapter = true;
    refreshLayout();
}

void PublisherWindow::ChapIDLabel_MouseExit() {
    m_hoverChapter = false;
    refreshLayout();
}

void PublisherWindow::PageIDLabel_MouseEnter() {
    m_hoverPage = true;
    refreshLayout();
}

void PublisherWindow::PageIDLabel_MouseExit() {
    m_hoverPage = false;
    refreshLayout();
}

// Showing a state can set off handlers or enter and leave events that call this again; m_applying
// breaks that loop. A direct call of applyLayout is not held back by the flag.
void PublisherWindow::refreshLayout() {
    if (!m_applying)
        applyLayout(layoutState());
}

void PublisherWindow::applyLayout(const PreviewState& state) {
    m_applying = true;
    applyPreviewState(state, m_shapes, m_content);
    // Captions are matched by object name, labels before buttons, and QAbstractButton covers push
    // buttons, check boxes and radio buttons alike. A name that matches neither is passed over.
    for (auto it = state.captions.constBegin(); it != state.captions.constEnd(); ++it) {
        if (auto* label = m_content->findChild<QLabel*>(it.key()))
            label->setText(it.value());
        else if (auto* button = m_content->findChild<QAbstractButton*>(it.key()))
            button->setText(it.value());
    }
    m_applying = false;
}

// Covers the widgets that exist at the time of the call, at any depth; one created later is not
// blocked. Handlers do not run while the blockers live, so whatever depends on the new values,
// such as the preview, has to be refreshed afterwards.
std::vector<std::unique_ptr<QSignalBlocker>> PublisherWindow::blockControls() {
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* control : findChildren<QWidget*>())
        blockers.push_back(std::make_unique<QSignalBlocker>(control));
    return blockers;
}

void PublisherWindow::selectIndex(QComboBox* menu, int index) {
    // In a menu of 5 entries, 7 and -1 both select entry 0. An empty menu stays without a
    // selection.
    menu->setCurrentIndex(index >= 0 && index < menu->count() ? index : 0);
}

// The property is read back from the well rather than copied from the text, so it holds the colour
// in the well's own notation. With an empty text the well keeps its present colour and only the
// property is emptied.
void PublisherWindow::setWell(SmartColorWell* well, const QString& text, QString& property) {
    if (text.isEmpty()) {
        property.clear();
        return;
    }
    well->setColorFromHTMLString(text);
    property = well->getColorAsHTMLString();
}

bool PublisherWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool enter = event->type() == QEvent::Enter;
    const bool leave = event->type() == QEvent::Leave;
    if (enter || leave) {
        if (watched == m_shapes.value(QStringLiteral("ChapIDLabel")))
            enter ? ChapIDLabel_MouseEnter() : ChapIDLabel_MouseExit();
        else if (watched == m_shapes.value(QStringLiteral("PageIDLabel")))
            enter ? PageIDLabel_MouseEnter() : PageIDLabel_MouseExit();
    }
    // The event is passed on in either case, so the labels still handle the pointer themselves.
    return QDialog::eventFilter(watched, event);
}

void PublisherWindow::fillJob(PublishJob& job) const {
    job.helpbook = maintocnode;
    job.sourceFolder = prjsource;
    job.outputFolder = pubfolder;
    job.settings = mainpubnode;
}

// A refused run returns before the broadcast, so the window stays open with its options. Otherwise
// the broadcast goes out before done() ends the modal loop. A run that neither finished nor was
// refused closes as rejected, yet its broadcast is still sent if it has one.
void PublisherWindow::endRun(const PublishGenerator& generator, PublishGenerator::Outcome outcome) {
    if (outcome == PublishGenerator::Outcome::Refused)
        return;
    if (generator.broadcast())
        sendSettingsBroadcast(*generator.broadcast());
    done(outcome == PublishGenerator::Outcome::Finished ? QDialog::Accepted : QDialog::Rejected);
}

void PublisherWindow::sendSettingsBroadcast(const SettingsBroadcast& broadcast) {
    // A failed send turns into an alert instead of an exception, so endRun still goes on to close
    // the window.
    try {
        LKDataCaster::Send(broadcast.code, broadcast.values);
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(QStringLiteral("Your Publisher Settings could not be saved."),
                                QStringLiteral("Please report this ") + m_className +
                                    QStringLiteral(".SaveSettings error to ") + QPGlobals::supportcontact);
    }
}

QString PublisherWindow::choosePicture(Prompts::FileDialog dialog, LogoKinds kinds, int& width, int& height) {
    // The dialog description is a copy, so setting its parent and folder here does not change the
    // caller's.
    FileTypes::Declare();
    dialog.parent = this;
    dialog.directory = QPGlobals::mostrecentdir;
    const QString file = Prompts::current().openFile(dialog);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return QString();
    const QFileInfo info(file);
    // The folder is remembered before the picture is checked, so after a refused file the next
    // dialog opens where the user was looking.
    QPGlobals::mostrecentdir = info.absolutePath();
    if (!readLogoSize(info.absoluteFilePath(), width, height, kinds)) {
        // Not a picture the output can show: what was chosen before stays.
        QPGlobals::AlertWarning(QStringLiteral("The selected file could not be modified."),
                                QStringLiteral("The file is either missing, invalid or corrupt. Check to make sure "
                                               "the file is a valid file type and has not been moved or deleted."));
        return QString();
    }
    return info.absoluteFilePath();
}

// --- Progress ----------------------------------------------------------------------

void PublisherWindow::WindowProgress::setLabel(const QString& text) {
    m_w.PubProgLabel->setText(text);
    m_w.PubProgLabel->repaint();
}

// A negative maximum becomes 0, and QProgressBar shows a range of 0 to 0 as a busy indicator. Set
// the maximum before the values: the bar ignores a value outside its range, so 41 after a maximum
// of 40 leaves the old position.
void PublisherWindow::WindowProgress::setMaximum(int maximum) {
    m_w.PubProgress->setRange(0, qMax(0, maximum));
    m_w.PubProgress->repaint();
}

void PublisherWindow::WindowProgress::setValue(int value) {
    m_w.PubProgress->setValue(value);
    m_w.PubProgress->repaint();
}

// --- Caption check -------------------------------------------------------------------

QStringList PublisherWindow::captionsThatDoNotFit(const QWidget* root) {
    QStringList overflows;
    // A caption that needs exactly the size it has passes. One that does not is listed like
    // "SaveBtn (needs 96 x 15, has 90 x 20)", with the object name to find the control by.
    const auto check = [&overflows](const QWidget* w, int needWidth, int needHeight) {
        if (needWidth > w->width() || needHeight > w->height())
            overflows.append(QStringLiteral("%1 (needs %2 x %3, has %4 x %5)")
                                 .arg(w->objectName())
                                 .arg(needWidth)
                                 .arg(needHeight)
                                 .arg(w->width())
                                 .arg(w->height()));
    };
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
        const QFontMetrics fm(w->font());
        QStyle* style = w->style();
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            // Labels that start empty, such as the book icon and the progress text, have no
            // caption to measure.
            if (label->text().isEmpty())
                continue;
            const int margins = 2 * (label->margin() + label->frameWidth());
            if (label->wordWrap()) {
                // The width is limited to the label's own and the height is practically open, so
                // wrapped text shows its overflow as height. A single word wider than the label
                // cannot wrap and shows up as width.
                const QRect r = fm.boundingRect(QRect(0, 0, label->width() - margins, 10000),
                                                Qt::TextWordWrap | int(label->alignment()), label->text());
                check(w, r.width() + margins, r.height() + margins);
            } else {
                const QRect r = fm.boundingRect(QRect(0, 0, 10000, 10000), int(label->alignment()), label->text());
                check(w, r.width() + margins, qMax(r.height(), fm.height()) + margins);
            }
        } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
            // Adds the style's button margin and a frame on both sides to the text, plus the arrow
            // when the button opens a menu. The height test counts the text line alone.
            int width = fm.horizontalAdvance(button->text()) + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
            if (button->menu())
                width += style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, w);
            check(w, width, fm.height());
        } else if (const auto* check_ = qobject_cast<const QCheckBox*>(w)) {
            if (check_->text().isEmpty())
                continue;
            const int ind = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
            const int indH = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
            const int spacing = style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
            // The indicator stands beside the text, so widths add up while the taller of the two
            // decides the height: 16 + 6 + 130 needs 152 pixels and fits a box 174 wide.
            check(w, ind + spacing + fm.horizontalAdvance(check_->text()), qMax(indH, fm.height()));
        } else if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
            const int ind = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w);
            const int indH = style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w);
            const int spacing = style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            check(w, ind + spacing + fm.horizontalAdvance(radio->text()), qMax(indH, fm.height()));
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            // Checks the title alone, with 16 pixels to spare beyond its text; the controls inside
            // the group are visited by the loop on their own.
            check(w, fm.horizontalAdvance(group->title()) + 16, fm.height());
        }
    }
    return overflows;
}
