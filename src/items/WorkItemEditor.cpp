/*
 * Holds the parts that the document and link editors have in common, mainly the category popup,
 * whose rows carry their XML element as item data. PopCatMenu fills it and selectedCategory reads
 * the element back at save time, so no lookup by name is needed. The add methods create widgets
 * and must run before anything that uses the pointers they set.
 */
#include "items/WorkItemEditor.h"

#include "core/QPError.h"
#include "core/SystemHelpers.h"
#include "items/WorkshopOps.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

void WorkItemEditor::PopCatMenu(const XmlRef& workshop, const XmlRef& category) {
    try {
        // Cleared before the null check, so without a workshop the popup stays empty and
        // selectedCategory returns null.
        ParentPMenu->clear();
        mainworknode = workshop;
        if (workshop.isNull())
            throw QPError("No workshop.");
        const WorkshopOps::CategoryMenu menu =
            WorkshopOps::buildCategoryMenu(workshop, category.node());
        for (const WorkshopOps::CategoryRow& row : menu.rows)
            ParentPMenu->addItem(row.name, QVariant::fromValue(row.node));
        // With no categories selected is -1, which leaves the popup without a current row.
        ParentPMenu->setCurrentIndex(menu.selected);
    } catch (const std::exception&) {
        reportRoutineError(QStringLiteral("PopCatMenu"));
    }
}

XmlRef WorkItemEditor::selectedCategory() const {
    if (ParentPMenu->currentIndex() < 0)
        return {};
    return ParentPMenu->currentData().value<XmlRef>();
}

QComboBox* WorkItemEditor::addPriorityPopup(const QRect& place) {
    StatusPMenu = addPopup(QStringLiteral("StatusPMenu"), place);
    StatusPMenu->addItems(WorkshopOps::kPriorities);
    return StatusPMenu;
}

QPlainTextEdit* WorkItemEditor::addDetails(const QRect& place) {
    DetailsField = new QPlainTextEdit(content());
    DetailsField->setObjectName(QStringLiteral("DetailsField"));
    DetailsField->setGeometry(place);
    QFont font;
    font.setPixelSize(12);
    DetailsField->setFont(font);
    DetailsField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the notes for the next field instead of inserting a tab character.
    DetailsField->setTabChangesFocus(true);
    return DetailsField;
}

QToolButton* WorkItemEditor::addPictureButton(const QString& name, const QString& picture,
                                              const QRect& place) {
    auto* button = new QToolButton(content());
    button->setObjectName(name);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(false);
    // The picture hook may be unset; the button then has no icon but still works.
    if (QPGlobals::NamedPicture)
        button->setIcon(QPGlobals::NamedPicture(picture));
    button->setIconSize(QSize(16, 16));
    return button;
}

void WorkItemEditor::applyPresets() {
    // Row 2 of kPriorities, the same value statusIndex falls back to.
    StatusPMenu->setCurrentIndex(2);
}

void WorkItemEditor::showModified(const QString& date) {
    ModifyLabel->setText(QStringLiteral("Last Modified: ") + date);
}
