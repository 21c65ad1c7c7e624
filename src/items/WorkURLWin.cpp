/*
 * Builds the window that edits one workshop link and saves it through WorkshopOps. Populate sets
 * newurlrec and urlnode, and save uses them to choose between adding a URLItem and rewriting the
 * existing one. Values leave the widgets only through fields(), whose result is both checked and
 * written.
 */
#include "items/WorkURLWin.h"

#include "core/ExternalUrl.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstring>

WorkURLWin::WorkURLWin(QWidget* parent)
    : WorkItemEditor(parent, QStringLiteral("WorkURLWin"), QSize(500, 269), 233, 398) {
    addLabel(QStringLiteral("URLLabel"), QStringLiteral("URL"), {12, 14, 200, 16});
    URLField = addField(QStringLiteral("URLField"), {12, 34, 450, 22}, QStringLiteral("URL"));
    // The button ends at 466 + 22 = 488, in line with the right edge of the notes field below, 254
    // + 234.
    URLBtn = addPictureButton(QStringLiteral("URLBtn"), QStringLiteral("iconurl"), {466, 34, 22, 22});
    addLabel(QStringLiteral("TitleLabel"), QStringLiteral("Title"), {12, 68, 230, 16});
    TitleField = addField(QStringLiteral("TitleField"), {12, 88, 230, 22}, QStringLiteral("Title"));
    addLabel(QStringLiteral("DetailsLabel"), QStringLiteral("Notes"), {254, 68, 234, 16});
    addDetails({254, 88, 234, 129});
    addLabel(QStringLiteral("ParentLabel"), QStringLiteral("Category"), {12, 122, 230, 16});
    ParentPMenu = addPopup(QStringLiteral("ParentPMenu"), {12, 143, 230, 20});
    addLabel(QStringLiteral("StatusLabel"), QStringLiteral("Priority"), {12, 176, 230, 16});
    addPriorityPopup({12, 197, 230, 20});
    ModifyLabel = addLabel(QStringLiteral("ModifyLabel"), QString(), {12, 235, 230, 16});
    connect(URLBtn, &QToolButton::clicked, this, &WorkURLWin::URLBtn_Action);

    // The address row, then down one column and the other.
    setFieldOrder({URLField, URLBtn, TitleField, ParentPMenu, StatusPMenu, DetailsField});
    // Comes after all widgets are created, since applyPresets writes through StatusPMenu and
    // URLField and would fail on null pointers.
    Event_Open();
}

void WorkURLWin::applyPresets() {
    // The base sets the priority; only the address is added here.
    WorkItemEditor::applyPresets();
    URLField->setText(QStringLiteral("http://"));
}

void WorkURLWin::Populate(const XmlRef& workshop, const XmlRef& entry) {
    try {
        urlnode = entry;
        // An entry of another kind, or none, means a new link.
        if (!entry.isNull() && std::strcmp(entry->name(), "URLItem") == 0) {
            newurlrec = false;
            TitleField->setText(attrText(entry.node(), "name"));
            PopCatMenu(workshop, entry.at(entry->parent()));
            // Defaults come from the widgets, so an item without a Url or Notes child leaves that
            // field's present text in place.
            const WorkshopOps::UrlFields f = WorkshopOps::readUrl(entry.node(), fields());
            StatusPMenu->setCurrentIndex(f.status);
            setWindowTitle(QStringLiteral("Edit URL"));
            showModified(attrText(entry.node(), "date"));
            URLField->setText(f.url);
            DetailsField->setPlainText(f.notes);
        } else {
            newurlrec = true;
            // The workshop is not one of its own rows, so the popup falls back to the first
            // category.
            PopCatMenu(workshop, workshop);
        }
    } catch (const std::exception&) {
        reportDatabaseError(QStringLiteral("Populate"));
    }
}

WorkshopOps::UrlFields WorkURLWin::fields() const {
    WorkshopOps::UrlFields f;
    f.url = URLField->text();
    f.title = TitleField->text();
    f.notes = DetailsField->toPlainText();
    f.status = StatusPMenu->currentIndex();
    return f;
}

void WorkURLWin::URLBtn_Action() {
    if (!URLField->text().isEmpty())
        ExternalUrl::open(URLField->text());
}

void WorkURLWin::save() {
    if (newurlrec)
        AddNewURL();
    else
        UpdateURL();
}

void WorkURLWin::AddNewURL() {
    const WorkshopOps::UrlFields f = fields();
    saveChecked(WorkshopOps::checkUrl(f), QStringLiteral("AddNewURL"), [&] {
        ItemResult result = WorkshopOps::AddNewURL(selectedCategory(), f, QDate::currentDate());
        // From here on urlnode refers to the created element; if the add throws, it keeps its
        // earlier value.
        urlnode = result.node;
        return result;
    });
}

void WorkURLWin::UpdateURL() {
    const WorkshopOps::UrlFields f = fields();
    saveChecked(WorkshopOps::checkUrl(f), QStringLiteral("UpdateURL"), [&] {
        // The popup's category goes along with the fields, so choosing another category moves the
        // link as part of the same save.
        return WorkshopOps::UpdateURL(urlnode, selectedCategory(), f, QDate::currentDate());
    });
}
