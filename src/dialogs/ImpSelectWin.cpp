/*
 * Offers the kinds of import as list rows and opens an import window configured for the chosen
 * one. The table kKinds drives both ends: ImportList_Open makes a row from each entry, and
 * SelectBtn_Action finds the entry again by the row's text. A new kind therefore needs only a new
 * table entry.
 */
#include "dialogs/ImpSelectWin.h"

#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "app/WindowList.h"
#include "core/QPGlobals.h"
#include "dialogs/ImpProjWin.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

struct ImportKind {
    const char* row;
    const char* title;
    const char* label;
    int tocgen;
};

// The row text doubles as the lookup key, so it must be unique. It must also stay plain ASCII:
// rows are made with fromUtf8 but compared as Latin-1, and an accented letter would never match.
const ImportKind kKinds[] = {
    {"Import Existing Set of HTML Pages", "Import Set -> HTML -> New Project",
     "&Location of Source Files (HTML Pages, Graphics, etc.)", 0},
    {"Import Tessera 1.x Pages (Generate TOC)", "Import Set -> Tessera 1.x -> New Project",
     "&Location of Tessera Files (HTML Pages, Graphics, etc.)", 1},
};

}  // namespace

// The two false values are windowMenuEntry and closeKey: this window has no Window-menu entry and
// does not react to Ctrl+W.
ImpSelectWin::ImpSelectWin()
    : DialogWindow({QStringLiteral("ImpSelectWin"), QStringLiteral("Import Options"), {500, 164},
                    false, false}) {
    ImpSetImage = new QLabel(content());
    ImpSetImage->setObjectName(QStringLiteral("ImpSetImage"));
    ImpSetImage->setGeometry(12, 12, 90, 100);
    ImpSetImage->setAlignment(Qt::AlignCenter);
    ImpSetImage->setPixmap(Pictures::pixmap(QStringLiteral("picprojimp")));

    ImportList = new QListWidget(content());
    ImportList->setObjectName(QStringLiteral("ImportList"));
    ImportList->setGeometry(114, 12, 374, 100);
    ImportList->setFont(controlFont());
    ImportList->setSelectionMode(QAbstractItemView::SingleSelection);
    ImportList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ImportList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ImportList->setDragEnabled(false);

    CancelBtn = addButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), {296, 130, 90, 22},
                          QDialogButtonBox::RejectRole);
    SelectBtn = addButton(QStringLiteral("SelectBtn"), QStringLiteral("Select"), {398, 130, 90, 22},
                          QDialogButtonBox::AcceptRole);
    SelectBtn->setDefault(true);
    // DialogWindow is not a QDialog, so setDefault alone does not make Return work; this
    // registration does.
    setDefaultButton(SelectBtn);
    setCancelButton(CancelBtn);
    connect(SelectBtn, &QPushButton::clicked, this, &ImpSelectWin::SelectBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &ImpSelectWin::CancelBtn_Action);
    ImportList_Open();
    ImportList->setFocus(Qt::OtherFocusReason);
}

void ImpSelectWin::ImportList_Open() {
    ImportList->clear();
    for (const ImportKind& kind : kKinds) {
        auto* row = new QListWidgetItem(Pictures::icon(QStringLiteral("iconfolder")),
                                        QString::fromUtf8(kind.row), ImportList);
        row->setSizeHint(QSize(0, 20));
    }
    // The first row chosen, so the arrow keys move on from it.
    ImportList->setCurrentRow(0);
}

void ImpSelectWin::SelectBtn_Action() {
    const QList<QListWidgetItem*> selected = ImportList->selectedItems();
    // With single selection this means that no row is selected.
    if (selected.size() != 1) {
        QPGlobals::AlertWarning(QStringLiteral("Please select an Import Option."),
                                QStringLiteral("Select an option from the list before clicking "
                                               "the Select button."));
        return;
    }
    const QString text = selected.first()->text();
    for (const ImportKind& kind : kKinds) {
        if (text != QLatin1String(kind.row))
            continue;
        // Must come before the new window is created, since it closes import windows by class
        // name.
        MenuGlobals::closeWindows(QStringLiteral("ImpProjWin"));
        auto* importer = new ImpProjWin;
        // The constructor has already set its own title, label and a tocgen of 0, so the chosen
        // kind is applied afterwards and before showing. The second row, for example, sets tocgen
        // to 1.
        importer->setWindowTitle(QString::fromUtf8(kind.title));
        importer->LocationLabel->setText(QString::fromUtf8(kind.label));
        importer->tocgen = kind.tocgen;
        WindowList::showAndRaise(importer);
        close();
        return;
    }
}

void ImpSelectWin::CancelBtn_Action() {
    // The check looks only for Welcome and project windows, so it does not matter that this window
    // is still open.
    showWelcomeUnlessOpen();
    close();
}
