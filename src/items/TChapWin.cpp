/*
 * Runs the form that creates or renames a chapter. Populate chooses the mode and fills the
 * location menu, and save() follows that mode. Both save paths give saveChecked the outcome of the
 * title check and a callback that does the writing through TocEntryOps.
 */
#include "items/TChapWin.h"

#include "items/TocEntryOps.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

TChapWin::TChapWin(QWidget* parent)
    : TocItemEditor(parent, QStringLiteral("TChapWin"), QSize(400, 160), 124, 298) {
    setWindowTitle(QStringLiteral("Chapter Topic"));
    addLabel(QStringLiteral("TitleLabel"), QStringLiteral("Chapter Title"), {12, 14, 376, 16});
    TitleField = addField(QStringLiteral("TitleField"), {12, 34, 376, 22}, QStringLiteral("Chapter Title"));
    addLabel(QStringLiteral("LocLabel"), QStringLiteral("Located in"), {12, 68, 376, 16});
    LocMenu = addPopup(QStringLiteral("LocMenu"), {12, 89, 376, 20});
    setFieldOrder({TitleField, LocMenu});
    Event_Open();
}

void TChapWin::Populate(const XmlRef& root, const XmlRef& entry) {
    try {
        chapnode = entry;
        if (!entry.isNull() && entry.name().compare(QLatin1String("chapter"), Qt::CaseInsensitive) == 0) {
            brandnew = false;
            // The current parent is preselected, so saving without touching the menu compares
            // equal to the parent and renames the chapter where it stands.
            PopLocMenu(root, entry.at(entry->parent()));
            TitleField->setText(attrText(entry.node(), "name"));
        } else {
            brandnew = true;
            PopLocMenu(root, root);
        }
    } catch (const std::exception&) {
        reportDatabaseError(QStringLiteral("Populate"));
    }
}

void TChapWin::save() {
    if (brandnew)
        AddNewChap();
    else
        UpdateChap();
}

void TChapWin::AddNewChap() {
    const QString title = TitleField->text();
    saveChecked(TocEntryOps::checkChapter(title), QStringLiteral("AddNewChap"), [&] {
        ItemResult result = TocEntryOps::AddNewChap(maintocnode, selectedLocation(), title);
        // Keeps hold of the element just created, replacing the entry given to Populate.
        chapnode = result.node;
        return result;
    });
}

void TChapWin::UpdateChap() {
    const QString title = TitleField->text();
    // The title is read once, so the text that was checked is the text that gets written.
    saveChecked(TocEntryOps::checkChapter(title), QStringLiteral("UpdateChap"), [&] {
        return TocEntryOps::UpdateChap(chapnode, selectedLocation(), title);
    });
}
