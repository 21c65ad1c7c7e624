/*
 * Runs the form that creates or edits a page entry. Populate sets the mode and loads the fields,
 * the Select button turns a chosen file into source text, and save() picks the add or update path.
 * Both paths take one snapshot of the fields, check it and pass it to TocEntryOps inside the
 * callback given to saveChecked.
 */
#include "items/TPageWin.h"

#include "app/FileTypes.h"
#include "core/Prompts.h"
#include "core/SourcePaths.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

TPageWin::TPageWin(QWidget* parent)
    : TocItemEditor(parent, QStringLiteral("TPageWin"), QSize(400, 322), 286, 298) {
    setWindowTitle(QStringLiteral("Page Topic"));
    addLabel(QStringLiteral("TitleLabel"), QStringLiteral("Page Title"), {12, 14, 376, 16});
    TitleField = addField(QStringLiteral("TitleField"), {12, 34, 376, 22}, QStringLiteral("Page Title"));
    addLabel(QStringLiteral("SourceLabel"), QStringLiteral("Source File (Relative Path to HTML Page)"),
             {12, 68, 376, 16});
    SourceField = addField(QStringLiteral("SourceField"), {12, 88, 272, 22}, QStringLiteral("Source File"));
    SelectBtn = new QPushButton(QStringLiteral("Select"), content());
    SelectBtn->setObjectName(QStringLiteral("SelectBtn"));
    SelectBtn->setGeometry(296, 89, 90, 20);
    SelectBtn->setFont(TitleField->font());
    connect(SelectBtn, &QPushButton::clicked, this, &TPageWin::SelectBtn_Action);
    addLabel(QStringLiteral("KeyLabel"), QStringLiteral("Keywords (Separate by Commas)"),
             {12, 122, 376, 16});
    KeyField = addField(QStringLiteral("KeyField"), {12, 142, 376, 22}, QStringLiteral("Keywords"));
    addLabel(QStringLiteral("DescLabel"), QStringLiteral("Description (Short Phrase)"),
             {12, 176, 376, 16});
    DescField = addField(QStringLiteral("DescField"), {12, 196, 376, 22});
    addLabel(QStringLiteral("LocLabel"), QStringLiteral("Located in"), {12, 230, 376, 16});
    LocMenu = addPopup(QStringLiteral("LocMenu"), {12, 251, 376, 20});

    setFieldOrder({TitleField, SourceField, SelectBtn, KeyField, DescField, LocMenu});
    Event_Open();
}

void TPageWin::Populate(const XmlRef& root, const XmlRef& entry) {
    try {
        pagenode = entry;
        if (!entry.isNull() && entry.name().compare(QLatin1String("page"), Qt::CaseInsensitive) == 0) {
            brandnew = false;
            // The menu is filled with the page's parent preselected, so an untouched menu means an
            // update in place and not a move.
            PopLocMenu(root, entry.at(entry->parent()));
            const TocEntryOps::PageFields f = TocEntryOps::readPage(entry.node());
            TitleField->setText(f.title);
            SourceField->setText(f.source);
            KeyField->setText(f.keywords);
            DescField->setText(f.description);
        } else {
            // Anything that is not a page element, including a null entry, ends here. The text
            // fields are left as they are and the root row is preselected.
            brandnew = true;
            PopLocMenu(root, root);
        }
    } catch (const std::exception&) {
        reportDatabaseError(QStringLiteral("Populate"));
    }
}

void TPageWin::FillSourceField(const QString& file) {
    // An empty name leaves the text already in the field untouched.
    if (file.isEmpty())
        return;
    // The file is encoded relative to sourcewell, so the owner of the window has to set that
    // folder before calling this.
    SourceField->setText(QPGlobals::EncodeSourcePath(file, sourcewell));
}

void TPageWin::SelectBtn_Action() {
    // Without a source folder there is nothing to start the dialog in or to encode the choice
    // against, so the button does nothing.
    if (sourcewell.isEmpty())
        return;
    Prompts::FileDialog dialog;
    dialog.parent = this;
    dialog.title = QStringLiteral("Select Source File");
    dialog.prompt = QStringLiteral("Choose a file (HTML, etc.) within your source help folder.");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = sourcewell;
    dialog.filter = FileTypes::TextHtml().dialogFilter();
    const QString chosen = Prompts::current().openFile(dialog);
    if (!chosen.isEmpty())
        FillSourceField(chosen);
}

TocEntryOps::PageFields TPageWin::fields() const {
    // The order must match the members of PageFields: title, source, keywords, description. All
    // four are strings, so a swapped pair would still compile and would end up in the wrong
    // attributes.
    return {TitleField->text(), SourceField->text(), KeyField->text(), DescField->text()};
}

void TPageWin::save() {
    if (brandnew)
        AddNewPage();
    else
        UpdatePage();
}

void TPageWin::AddNewPage() {
    // One snapshot serves both the check and the write. The callback captures it by reference, so
    // the callback must not outlive this method.
    const TocEntryOps::PageFields f = fields();
    saveChecked(TocEntryOps::checkPage(f), QStringLiteral("AddNewPage"), [&] {
        ItemResult result = TocEntryOps::AddNewPage(maintocnode, selectedLocation(), f);
        pagenode = result.node;
        return result;
    });
}

void TPageWin::UpdatePage() {
    const TocEntryOps::PageFields f = fields();
    saveChecked(TocEntryOps::checkPage(f), QStringLiteral("UpdatePage"), [&] {
        return TocEntryOps::UpdatePage(pagenode, selectedLocation(), f);
    });
}
