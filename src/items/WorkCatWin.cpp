/*
 * Runs the form that creates or edits a workshop category. Populate chooses the mode and loads the
 * name and icon, and SetIconBtn keeps the chosen number and its display in step. On save, the name
 * field and currenticon go through the name check and then to WorkshopOps, inside the callback
 * given to saveChecked.
 */
#include "items/WorkCatWin.h"

#include "core/SystemHelpers.h"
#include "items/WorkshopOps.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <cstring>

WorkCatWin::WorkCatWin(QWidget* parent)
    : ItemEditor(parent, QStringLiteral("WorkCatWin"), QSize(300, 166), 128, 198) {
    addLabel(QStringLiteral("TitleLabel"), QStringLiteral("Category"), {12, 14, 276, 16});
    TitleField = addField(QStringLiteral("TitleField"), {12, 34, 276, 22}, QStringLiteral("Category"));
    addLabel(QStringLiteral("IconLabel"), QStringLiteral("Icon"), {12, 68, 276, 16});
    IconBtn = new QPushButton(content());
    IconBtn->setObjectName(QStringLiteral("IconBtn"));
    IconBtn->setGeometry(12, 88, 276, 22);
    // The button takes no keyboard focus, which fits the field order below, where the title stands
    // alone.
    IconBtn->setFocusPolicy(Qt::NoFocus);
    IconBtn->setIconSize(QSize(16, 16));
    // Picture at the left, caption beside it.
    IconBtn->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 6px; }"));
    QFont font;
    font.setPixelSize(12);
    IconBtn->setFont(font);
    auto* menu = new QMenu(IconBtn);
    menu->setObjectName(QStringLiteral("IconMenu"));
    const QStringList& captions = WorkshopOps::iconCaptions();
    // The row index doubles as the icon number, so the captions must stay in icon order. The index
    // is captured by value because the loop variable is gone by the time a row is chosen.
    for (int i = 0; i < captions.size(); ++i) {
        QAction* row = menu->addAction(captions.at(i));
        connect(row, &QAction::triggered, this, [this, i] { IconBtn_Action(i); });
    }
    IconBtn->setMenu(menu);
    setFieldOrder({TitleField});
    Event_Open();
}

void WorkCatWin::applyPresets() {
    SetIconBtn(0);
}

void WorkCatWin::SetIconBtn(int icon) {
    // The number is kept as given, even when the button shows it as icon 0. A category stored with
    // 12 therefore passes 12 on to the update unless the user picks another row.
    currenticon = icon;
    IconBtn->setText(WorkshopOps::iconCaption(icon));
    // The picture source is an optional hook; while it is unset the button shows its caption with
    // no picture.
    IconBtn->setIcon(QPGlobals::NamedPicture ? QPGlobals::NamedPicture(QPGlobals::GetIconName(icon))
                                             : QIcon());
}

void WorkCatWin::IconBtn_Action(int row) {
    SetIconBtn(row);
}

void WorkCatWin::Populate(const XmlRef& workshop, const XmlRef& entry) {
    try {
        mainworknode = workshop;
        catnode = entry;
        // The name must match exactly, including letter case; any other element switches the form
        // to adding.
        if (!entry.isNull() && std::strcmp(entry->name(), "Category") == 0) {
            newcatrec = false;
            TitleField->setText(attrText(entry.node(), "name"));
            // An icon attribute that is missing or does not start with a number loads as icon 0.
            SetIconBtn(leadingNumber(attrText(entry.node(), "icon")));
            setWindowTitle(QStringLiteral("Edit Category"));
        } else {
            newcatrec = true;
        }
    } catch (const std::exception&) {
        reportDatabaseError(QStringLiteral("Populate"));
    }
}

void WorkCatWin::save() {
    if (newcatrec)
        AddNewCat();
    else
        UpdateCat();
}

void WorkCatWin::AddNewCat() {
    const QString name = TitleField->text();
    saveChecked(WorkshopOps::checkCategory(name), QStringLiteral("AddNewCat"), [&] {
        ItemResult result = WorkshopOps::AddNewCat(mainworknode, name, currenticon);
        // From here on catnode refers to the category just added, not to the entry Populate was
        // given.
        catnode = result.node;
        return result;
    });
}

void WorkCatWin::UpdateCat() {
    const QString name = TitleField->text();
    saveChecked(WorkshopOps::checkCategory(name), QStringLiteral("UpdateCat"), [&] {
        return WorkshopOps::UpdateCat(catnode, name, currenticon);
    });
}
