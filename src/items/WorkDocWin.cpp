/*
 * Builds the window that edits one workshop document and carries its values between the widgets
 * and the project's XML. Populate picks the mode and keeps the element in docnode; newdocrec then
 * decides in save whether AddNewDoc or UpdateDoc runs. Both take one snapshot through fields(),
 * pass it to WorkshopOps::checkDoc and leave the writing to WorkshopOps, inside a callback given
 * to saveChecked. Populate has to run before a save: until then newdocrec is false and docnode is
 * null, which WorkshopOps::UpdateDoc answers with an exception.
 */
#include "items/WorkDocWin.h"

#include "core/ExternalUrl.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstring>

namespace {
// Turns a popup into one that also takes free text. setEditable comes first because the completer
// belongs to the line edit it creates; without a completer, typed text is not completed to a list
// entry. NoInsert keeps typed text out of the list.
QComboBox* makeCombo(QComboBox* combo, const QStringList& entries) {
    combo->setEditable(true);
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(entries);
    combo->setCurrentIndex(0);
    return combo;
}
}  // namespace

const QStringList& WorkDocWin::platforms() {
    static const QStringList list = {
        QString(), "Linux", "Unix", "Mac OS X 10.5", "Mac OS X 10.4", "Mac OS X 10.3",
        "Mac OS X 10.2", "Mac OS X 10.1", "Mac OS X", "Mac OS 9", "Windows Vista",
        "Windows XP SP2", "Windows XP SP1", "Windows XP", "Windows 2000", "Windows ME",
        "Windows 98", "Windows 95"};
    return list;
}

const QStringList& WorkDocWin::browsers() {
    static const QStringList list = {
        QString(), "PDF", "Apple Help", "Microsoft HTML Help", "Tessera", "Web-based Help",
        "Apple Safari", "Internet Explorer", "Firefox", "Netscape", "Opera", "OmniWeb", "Camino",
        "Avant Browser", "Konqueror"};
    return list;
}

WorkDocWin::WorkDocWin(QWidget* parent)
    : WorkItemEditor(parent, QStringLiteral("WorkDocWin"), QSize(500, 432), 396, 398) {
    addLabel(QStringLiteral("ParentLabel"), QStringLiteral("Category"), {12, 14, 200, 16});
    ParentPMenu = addPopup(QStringLiteral("ParentPMenu"), {12, 35, 200, 20});
    addLabel(QStringLiteral("TitleLabel"), QStringLiteral("Title"), {224, 14, 264, 16});
    TitleField = addField(QStringLiteral("TitleField"), {224, 34, 264, 22}, QStringLiteral("Title"));
    addLabel(QStringLiteral("StatusLabel"), QStringLiteral("Priority"), {12, 68, 200, 16});
    addPriorityPopup({12, 89, 200, 20});
    addLabel(QStringLiteral("DetailsLabel"), QStringLiteral("Details"), {224, 68, 264, 16});
    addDetails({224, 88, 264, 292});
    addLabel(QStringLiteral("PlatformLabel"), QStringLiteral("Platform"), {12, 122, 200, 16});
    PlatformField = makeCombo(addPopup(QStringLiteral("PlatformField"), {12, 142, 200, 22}),
                              platforms());
    addLabel(QStringLiteral("BrowserLabel"), QStringLiteral("Format/Browser"), {12, 176, 200, 16});
    BrowserField = makeCombo(addPopup(QStringLiteral("BrowserField"), {12, 196, 200, 22}),
                             browsers());
    addLabel(QStringLiteral("URLLabel"), QStringLiteral("URL"), {12, 230, 200, 16});
    // Field and button share the 200-wide column: the field ends at 12 + 174 = 186 and the button
    // runs from 190 to 212, where the full-width fields end too.
    URLField = addField(QStringLiteral("URLField"), {12, 250, 174, 22});
    URLBtn = addPictureButton(QStringLiteral("URLBtn"), QStringLiteral("iconurl"), {190, 250, 22, 22});
    addLabel(QStringLiteral("ReporterLabel"), QStringLiteral("Submitted by"), {12, 284, 200, 16});
    ReporterField = addField(QStringLiteral("ReporterField"), {12, 304, 200, 22});
    addLabel(QStringLiteral("EmailLabel"), QStringLiteral("Contact E-mail"), {12, 338, 200, 16});
    EmailField = addField(QStringLiteral("EmailField"), {12, 358, 174, 22});
    EmailBtn = addPictureButton(QStringLiteral("EmailBtn"), QStringLiteral("iconemail"),
                                {190, 358, 22, 22});
    ModifyLabel = addLabel(QStringLiteral("ModifyLabel"), QString(), {12, 398, 200, 16});
    connect(URLBtn, &QToolButton::clicked, this, &WorkDocWin::URLBtn_Action);
    connect(EmailBtn, &QToolButton::clicked, this, &WorkDocWin::EmailBtn_Action);

    // The title first (not the Category pop-up that typing would change),
    // then down the left column and on to the details at its right.
    setFieldOrder({TitleField, ParentPMenu, StatusPMenu, PlatformField, BrowserField, URLField, URLBtn,
                   ReporterField, EmailField, EmailBtn, DetailsField});
    Event_Open();
}

void WorkDocWin::Populate(const XmlRef& workshop, const XmlRef& entry) {
    try {
        // Set in both modes; in new mode AddNewDoc replaces it with the element it creates.
        docnode = entry;
        if (!entry.isNull() && std::strcmp(entry->name(), "DocItem") == 0) {
            newdocrec = false;
            TitleField->setText(attrText(entry.node(), "name"));
            // The item's parent is its category, so that row gets selected. PopCatMenu catches its
            // own exceptions, so a failure there does not stop the other fields from being filled.
            PopCatMenu(workshop, entry.at(entry->parent()));
            // The current widget values serve as defaults: a document without a Platform child
            // keeps what PlatformField shows now. The status comes back as 0-2, matching the three
            // priority rows.
            const WorkshopOps::DocFields f = WorkshopOps::readDoc(entry.node(), fields());
            StatusPMenu->setCurrentIndex(f.status);
            setWindowTitle(QStringLiteral("Edit Document"));
            showModified(attrText(entry.node(), "date"));
            URLField->setText(f.url);
            PlatformField->setEditText(f.platform);
            BrowserField->setEditText(f.browser);
            ReporterField->setText(f.reporter);
            EmailField->setText(f.email);
            DetailsField->setPlainText(f.details);
        } else {
            newdocrec = true;
            // The rows are children of the workshop, so passing the workshop itself matches none
            // of them and the first row is selected.
            PopCatMenu(workshop, workshop);
        }
    } catch (const std::exception&) {
        reportDatabaseError(QStringLiteral("Populate"));
    }
}

WorkshopOps::DocFields WorkDocWin::fields() const {
    WorkshopOps::DocFields f;
    f.title = TitleField->text();
    f.status = StatusPMenu->currentIndex();
    f.url = URLField->text();
    // currentText returns what was typed even when no list entry matches it, which an index could
    // not express.
    f.platform = PlatformField->currentText();
    f.browser = BrowserField->currentText();
    f.reporter = ReporterField->text();
    f.email = EmailField->text();
    f.details = DetailsField->toPlainText();
    return f;
}

void WorkDocWin::URLBtn_Action() {
    if (!URLField->text().isEmpty())
        ExternalUrl::open(URLField->text());
}

void WorkDocWin::EmailBtn_Action() {
    if (!EmailField->text().isEmpty())
        ExternalUrl::open(ExternalUrl::mailtoAddress(EmailField->text()));
}

void WorkDocWin::save() {
    if (newdocrec)
        AddNewDoc();
    else
        UpdateDoc();
}

void WorkDocWin::AddNewDoc() {
    const WorkshopOps::DocFields f = fields();
    // The check and the write share the same f, so the values checked are the values stored. The
    // lambda captures by reference and is valid only while this call runs.
    saveChecked(WorkshopOps::checkDoc(f), QStringLiteral("AddNewDoc"), [&] {
        ItemResult result = WorkshopOps::AddNewDoc(selectedCategory(), f, QDate::currentDate());
        // Reached only when the add did not throw, so a failure leaves docnode as it was.
        docnode = result.node;
        return result;
    });
}

void WorkDocWin::UpdateDoc() {
    const WorkshopOps::DocFields f = fields();
    saveChecked(WorkshopOps::checkDoc(f), QStringLiteral("UpdateDoc"), [&] {
        return WorkshopOps::UpdateDoc(docnode, selectedCategory(), f, QDate::currentDate());
    });
}
