/*
 * Runs the modal dialog that gives a new page file its first content. The constructor lays out
 * fixed-position controls and resets them through Event_Open; clicks on the three choices go
 * through setOption, which keeps the enabled fields in step with the checked button. Apply writes
 * defpage through NewPage or PageTemplates, then broadcasts the path, the topic flag and the title
 * before it closes. A refused title, a missing template or a failed write shows a warning and
 * leaves the dialog open for another try. The opener has to set defpage before Apply can be
 * pressed.
 */
#include "authoring/HTMLDefWin.h"
#include "app/WindowFrame.h"

#include "app/ButtonRow.h"
#include "authoring/NewPage.h"
#include "authoring/PageTemplates.h"
#include "core/LKDataCaster.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

HTMLDefWin::HTMLDefWin(QWidget* parent) : CloseKeyDialog(parent) {
    setObjectName(QStringLiteral("HTMLDefWin"));
    setWindowModality(Qt::ApplicationModal);
    WindowFrame::titleOnly(this);
    setFixedSize(362, 288);
    setSizeGripEnabled(false);

    QFont font;
    font.setPixelSize(12);
    QFont bold = font;
    bold.setBold(true);

    // Choices start at x 14 and the labels made by the next helper at x 36, so the fields read as
    // belonging to the choice above them.
    auto radio = [&](const char* name, const QString& text, int top) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(QLatin1String(name));
        r->setGeometry(14, top, 334, 20);
        r->setFont(bold);
        return r;
    };
    auto label = [&](const char* name, const QString& text, int top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(36, top, 70, 24);
        l->setFont(font);
        return l;
    };
    auto menu = [&](const char* name, int top) {
        auto* m = new QComboBox(this);
        m->setObjectName(QLatin1String(name));
        m->setGeometry(110, top, 236, 24);
        m->setFont(font);
        return m;
    };

    RadioGeneric = radio("RadioGeneric", QStringLiteral("Use Generic HTML Shell"), 12);
    CharSetLabel = label("CharSetLabel", QStringLiteral("Char Set"), 38);
    CharSetMenu = menu("CharSetMenu", 38);
    CharSetMenu->addItems(NewPage::charSets());
    TitleLabel = label("TitleLabel", QStringLiteral("Title"), 68);
    TitleField = new QLineEdit(this);
    TitleField->setObjectName(QStringLiteral("TitleField"));
    TitleField->setGeometry(110, 68, 236, 24);
    TitleField->setFont(font);
    RadioTemplate = radio("RadioTemplate", QStringLiteral("Use an HTML Page Template"), 104);
    TemplateLabel = label("TemplateLabel", QStringLiteral("Insert"), 130);
    TemplateMenu = menu("TemplateMenu", 130);
    RadioBlank = radio("RadioBlank", QStringLiteral("Leave Document Blank (Empty)"), 166);
    CharSetLabel->setBuddy(CharSetMenu);
    TitleLabel->setBuddy(TitleField);
    TemplateLabel->setBuddy(TemplateMenu);

    // A button group is exclusive by default: checking one choice unchecks the other two.
    // SaveBtn_Action depends on this when it treats "neither generic nor template" as blank.
    auto* options = new QButtonGroup(this);
    for (QRadioButton* r : {RadioGeneric, RadioTemplate, RadioBlank})
        options->addButton(r);
    // The clicked signal comes from the user's press and not from setChecked, so setOption can
    // check a button without calling these handlers again.
    connect(RadioGeneric, &QRadioButton::clicked, this, &HTMLDefWin::RadioGeneric_Action);
    connect(RadioTemplate, &QRadioButton::clicked, this, &HTMLDefWin::RadioTemplate_Action);
    connect(RadioBlank, &QRadioButton::clicked, this, &HTMLDefWin::RadioBlank_Action);

    TopicSepLine = new QFrame(this);
    TopicSepLine->setObjectName(QStringLiteral("TopicSepLine"));
    TopicSepLine->setFrameShape(QFrame::HLine);
    TopicSepLine->setFrameShadow(QFrame::Sunken);
    TopicSepLine->setGeometry(0, 200, 362, 2);

    AddTopicCheck = new QCheckBox(QStringLiteral("Add New TOC Page, Linked to this Source File"), this);
    AddTopicCheck->setObjectName(QStringLiteral("AddTopicCheck"));
    AddTopicCheck->setGeometry(14, 212, 334, 20);
    AddTopicCheck->setFont(font);

    CloseBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setGeometry(172, 248, 84, 26);
    CloseBtn->setFont(font);
    SaveBtn = new QPushButton(QStringLiteral("Apply"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setGeometry(264, 248, 84, 26);
    SaveBtn->setFont(font);
    SaveBtn->setDefault(true);
    // Fields before buttons; the buttons in the desktop's order.
    auto* row = new ButtonRow(this);
    row->add(CloseBtn, QDialogButtonBox::RejectRole);
    row->add(SaveBtn, QDialogButtonBox::AcceptRole);
    connect(SaveBtn, &QPushButton::clicked, this, &HTMLDefWin::SaveBtn_Action);
    connect(CloseBtn, &QPushButton::clicked, this, &HTMLDefWin::CloseBtn_Action);

    ButtonRow::orderTabsByPlace(this);
    // Comes after the controls are built because it dereferences them. If the templates folder is
    // missing, its warning appears here, before the dialog itself is shown.
    Event_Open();
    TitleField->setFocus();
}

// Puts the dialog in its starting state: generic shell chosen, UTF-8 selected, templates listed.
// The name given to CharSetMenu must match an entry of NewPage::charSets, since setCurrentText
// leaves a non-editable menu unchanged when nothing matches.
void HTMLDefWin::Event_Open() {
    setOption(RadioGeneric);
    // A new page holds any character in UTF-8.
    CharSetMenu->setCurrentText(QStringLiteral("UTF-8"));
    TemplateMenu->clear();
    if (!PageTemplates::folderExists(QPGlobals::templatesdir)) {
        PageTemplates::folderAlert();
        // The template menu stays empty, but the generic and blank choices still work. Choosing
        // the template option makes SaveBtn_Action test the folder again.
        return;
    }
    TemplateMenu->addItems(PageTemplates::names(QPGlobals::templatesdir));
    if (TemplateMenu->count() > 0)
        TemplateMenu->setCurrentIndex(0);
}

// Checks the chosen button and enables just the fields that belong to it. With RadioBlank both
// flags are false, so the character set, title and template controls are all disabled.
void HTMLDefWin::setOption(QRadioButton* chosen) {
    chosen->setChecked(true);
    const bool generic = chosen == RadioGeneric;
    const bool fromTemplate = chosen == RadioTemplate;
    // The casts give the list a single element type, which the braces need because the pointers
    // are to different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(CharSetLabel), static_cast<QWidget*>(CharSetMenu),
                       static_cast<QWidget*>(TitleLabel), static_cast<QWidget*>(TitleField)})
        w->setEnabled(generic);
    TemplateLabel->setEnabled(fromTemplate);
    TemplateMenu->setEnabled(fromTemplate);
}

void HTMLDefWin::RadioGeneric_Action() {
    setOption(RadioGeneric);
}

void HTMLDefWin::RadioTemplate_Action() {
    setOption(RadioTemplate);
}

void HTMLDefWin::RadioBlank_Action() {
    setOption(RadioBlank);
}

// Writes the page first and reports it second, so the broadcast goes out only once defpage has its
// content. Each early return leaves the dialog open with the user's input intact.
void HTMLDefWin::SaveBtn_Action() {
    try {
        if (RadioGeneric->isChecked()) {
            const QString charset = CharSetMenu->currentText();
            const QString title = TitleField->text();
            // Refused rather than written with replacement characters.
            if (!NewPage::titleFits(charset, title)) {
                QPGlobals::AlertWarning(
                    QStringLiteral("The page title holds characters that the chosen character set "
                                   "cannot store."),
                    QStringLiteral("Choose another character set or change the title."));
                return;
            }
            NewPage::writeShell(defpage, charset, title);
        } else if (RadioTemplate->isChecked()) {
            const QString folder = QPGlobals::templatesdir;
            // Tested again because the folder can disappear while the dialog is open.
            if (!PageTemplates::folderExists(folder)) {
                PageTemplates::folderAlert();
                return;
            }
            const QString name = TemplateMenu->currentText();
            const QString chosen = QDir(folder).filePath(name);
            // An empty name has to be refused separately: joined to the folder it gives the
            // folder's own path, which exists. A sub-folder passes this test, as the menu lists
            // those too, and is turned down when copyTemplate throws.
            if (name.isEmpty() || !QFileInfo::exists(chosen)) {
                PageTemplates::templateAlert();
                return;
            }
            PageTemplates::copyTemplate(chosen, defpage);
        } else {
            PageTemplates::writeBlank(defpage);
        }
    } catch (const QPError&) {
        // A QPError from any of the three writers ends here, before the broadcast, so receivers do
        // not hear of a page that was not written.
        PageTemplates::templateAlert();
        return;
    }
    // The title typed for the shell goes on to the page entry the flag asks for.
    const QString title = RadioGeneric->isChecked() ? TitleField->text() : QString();
    // Receivers read the values by position: path, flag, title. A generic page titled "Home" with
    // the box checked sends defpage, 1, "Home"; a blank page with it unchecked sends defpage, 0
    // and an empty title.
    const QVariantList values = {defpage, AddTopicCheck->isChecked() ? 1 : 0, title};
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, values);
    accept();
}

void HTMLDefWin::CloseBtn_Action() {
    reject();
}

// Both accept and reject end in this method, so the guard covers each way of closing. Nothing
// resets m_done, so a dialog object serves a single showing.
void HTMLDefWin::done(int result) {
    if (m_done)
        return;
    // Set before the base call, because QDialog::done emits signals whose handlers could close the
    // dialog again.
    m_done = true;
    QDialog::done(result);
}
