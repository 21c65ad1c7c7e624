/*
 * Shows a modal list of special characters and writes the chosen one into a code editor as an HTML
 * reference. showOver creates a palette, runs it and disposes of it; the constructor fills the
 * list through Populate, symbols first and accents after. Insert, or a double click on a row,
 * reads the selected row, takes the named or numeric column according to CKindMenu, replaces the
 * editor's selection and closes. The rows keep their table order, because the header handlers
 * clear the sort indicator.
 */
#include "authoring/SpCharPal.h"
#include "app/WindowFrame.h"

#include "app/ButtonRow.h"
#include "authoring/SpecialCharacters.h"
#include "codewindow/CodeWin.h"
#include "core/Prompts.h"
#include "editor/control/CodeEditField.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

// The code window is the Qt parent, so destroying it destroys the palette too. CodeParent and
// DocField are guarded pointers that become null if their widget goes first, which
// InsertBtn_Action checks.
SpCharPal::SpCharPal(CodeEditField* field, QWidget* codeWindow)
    : CloseKeyDialog(codeWindow), CodeParent(codeWindow), DocField(field) {
    setObjectName(QStringLiteral("SpCharPal"));
    setWindowTitle(QStringLiteral("Special Characters"));
    setWindowModality(Qt::WindowModal);
    WindowFrame::titleOnly(this);
    setFixedSize(380, 300);
    setSizeGripEnabled(false);

    QFont font;
    font.setPixelSize(12);

    SpecList = new QTreeWidget(this);
    SpecList->setObjectName(QStringLiteral("SpecList"));
    SpecList->setGeometry(12, 13, 356, 240);
    SpecList->setColumnCount(3);
    SpecList->setRootIsDecorated(false);
    SpecList->setItemsExpandable(false);
    SpecList->setUniformRowHeights(true);
    SpecList->setSelectionMode(QAbstractItemView::SingleSelection);
    SpecList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SpecList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SpecList->setDragEnabled(false);
    SpecList->setSortingEnabled(false);
    SpecList->setAttribute(Qt::WA_MacShowFocusRect, false);
    QHeaderView* header = SpecList->header();
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(true);
    // 20%, 40%, 40% of the list's inside width.
    const int width = 356 - 2 * SpecList->frameWidth();
    // With a one-pixel frame the inside width is 354, and integer division gives 70 and 141. The
    // last column has no width of its own: the stretched section takes what remains.
    SpecList->setColumnWidth(0, width * 20 / 100);
    SpecList->setColumnWidth(1, width * 40 / 100);
    connect(header, &QHeaderView::sectionClicked, this, &SpCharPal::SpecList_HeaderPressed);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder) { SpecList_SortColumn(column); });
    connect(SpecList, &QTreeWidget::itemDoubleClicked, this, &SpCharPal::SpecList_DoubleClick);

    CKindMenu = new QComboBox(this);
    CKindMenu->setObjectName(QStringLiteral("CKindMenu"));
    CKindMenu->setGeometry(12, 265, 140, 22);
    CKindMenu->addItems({QStringLiteral("Character"), QStringLiteral("Numerical")});
    CKindMenu->setCurrentIndex(0);

    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(176, 265, 90, 22);
    CancelBtn->setFont(font);
    InsertBtn = new QPushButton(QStringLiteral("Insert"), this);
    InsertBtn->setObjectName(QStringLiteral("InsertBtn"));
    InsertBtn->setGeometry(278, 265, 90, 22);
    InsertBtn->setFont(font);
    InsertBtn->setDefault(true);
    auto* row = new ButtonRow(this);
    row->add(CancelBtn, QDialogButtonBox::RejectRole);
    row->add(InsertBtn, QDialogButtonBox::AcceptRole);
    connect(InsertBtn, &QPushButton::clicked, this, &SpCharPal::InsertBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &SpCharPal::CancelBtn_Action);

    // The list's open event.
    Populate();
    SpecList->setFont(font);
    SpecList->setFocus();
}

// Blocks until the palette closes. The pointer is guarded because the palette can be destroyed
// during the modal loop, for instance along with its window; it is then already null and must not
// be deleted again.
void SpCharPal::showOver(QWidget* codeWindow, CodeEditField* field) {
    QPointer<SpCharPal> palette = new SpCharPal(field, codeWindow);
    Prompts::current().runModal(palette);
    if (palette)
        palette->deleteLater();
}

void SpCharPal::open(CodeWin& window) {
    showOver(&window, window.DocField);
}

// Clears the list first, so a repeated call does not add the rows twice.
void SpCharPal::Populate() {
    SpecList->clear();
    QTreeWidgetItem* heading = SpecList->headerItem();
    const QStringList headings = {QStringLiteral("Char"), QStringLiteral("Character"),
                                  QStringLiteral("Numerical")};
    for (int column = 0; column < 3; ++column) {
        heading->setText(column, headings[column]);
        heading->setTextAlignment(column, Qt::AlignCenter);
    }
    ListSymbols();
    ListAccents();
}

namespace {

void appendRows(QTreeWidget* list, const QList<SpecialCharacter>& rows) {
    for (const SpecialCharacter& c : rows) {
        // Passing the list to the constructor appends the row and makes the list its owner, so
        // clear in Populate deletes it. The column order of shown, named, numeric is what
        // InsertBtn_Action relies on for its indexes 1 and 2.
        auto* row = new QTreeWidgetItem(list, {c.shown, c.named, c.numeric});
        for (int column = 0; column < 3; ++column)
            row->setTextAlignment(column, Qt::AlignCenter);
    }
}

}  // namespace

void SpCharPal::ListSymbols() {
    appendRows(SpecList, SpecialCharacters::symbols());
}

void SpCharPal::ListAccents() {
    appendRows(SpecList, SpecialCharacters::accents());
}

// Closes with an accepted result even if no row is selected or the editor is gone; the editor's
// text is then left alone.
void SpCharPal::InsertBtn_Action() {
    const QList<QTreeWidgetItem*> selected = SpecList->selectedItems();
    if (selected.size() == 1 && DocField) {
        const QTreeWidgetItem* row = selected.first();
        const bool named =
            CKindMenu->currentText().compare(QStringLiteral("Character"), Qt::CaseInsensitive) == 0;
        // For the eacute row, "Character" gives "&eacute;" from column 1 and "Numerical" gives
        // "&#233;" from column 2. If the wanted column is empty, the other one is used.
        QString text = row->text(named ? 1 : 2);
        if (text.isEmpty())
            text = row->text(named ? 2 : 1);
        DocField->setSelText(text);
    }
    accept();
}

// The first press of the double click has already selected the row, so the Insert path finds it
// through the selection.
void SpCharPal::SpecList_DoubleClick() {
    InsertBtn_Action();
}

bool SpCharPal::SpecList_SortColumn(int column) {
    (void)column;
    // Section -1 stands for no column, so no sort arrow is shown and the rows stay in palette
    // order.
    SpecList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    return true;
}

// Header clicks are accepted but have no effect on the order: the indicator is cleared here just
// as in SpecList_SortColumn.
bool SpCharPal::SpecList_HeaderPressed(int column) {
    (void)column;
    SpecList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    return false;
}

void SpCharPal::CancelBtn_Action() {
    reject();
}
