/*
 * Collects a name and two folders for an import and passes them to
 * ProjectChecks::createImportedProject. Both folder buttons go through chooseInto, which stores
 * the choice and checks the two folders against each other. The window closes only when creation
 * is not refused.
 */
#include "dialogs/ImpProjWin.h"

#include "core/QPGlobals.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ImpProjWin::ImpProjWin()
    : ProjectDialog({QStringLiteral("ImpProjWin"), QStringLiteral("Import Set"), {500, 218}},
                    QStringLiteral("picprojimp"), 184) {
    LocationLabel = addLabel(QStringLiteral("LocationLabel"),
                             QStringLiteral("&Location of Source Files (HTML Pages, Graphics, etc.)"),
                             {114, 112, 374, 18});
    LocationField = addPathDisplay(QStringLiteral("LocationBox"), QStringLiteral("LocationField"),
                                   {114, 132, 272, 22}, &LocationBox);
    LocationLabel->setBuddy(LocationField);
    BrowseBtn = addButton(QStringLiteral("BrowseBtn"), QStringLiteral("Select"), {398, 132, 90, 22});

    // Each call puts the second widget right after the first, so the chain must be built in this
    // order to give name, source, project location, Create, Cancel.
    setTabOrder(NameField, BrowseBtn);
    setTabOrder(BrowseBtn, QPJBtn);
    setTabOrder(QPJBtn, CreateBtn);
    setTabOrder(CreateBtn, CancelBtn);
    connect(QPJBtn, &QPushButton::clicked, this, &ImpProjWin::QPJBtn_Action);
    connect(BrowseBtn, &QPushButton::clicked, this, &ImpProjWin::BrowseBtn_Action);
    connect(CreateBtn, &QPushButton::clicked, this, &ImpProjWin::CreateBtn_Action);
    NameField->setFocus(Qt::OtherFocusReason);
    tocgen = 0;
}

// folder refers to qpjfolder or npfolder itself, so storing the choice there lets the check below
// see the new pair, whichever button was used.
void ImpProjWin::chooseInto(QString& folder, QLabel* display, const QString& title,
                            const QString& prompt) {
    const QString chosen = chooseFolder(title, prompt);
    // A cancelled dialog keeps the earlier choice and its display.
    if (chosen.isEmpty())
        return;
    folder = chosen;
    // The pair can be compared only once both are set. A refusal clears both folders and both
    // displays, not just the latest choice, and leaves mostrecentdir as it was.
    if (!qpjfolder.isEmpty() && !npfolder.isEmpty() &&
        ProjectChecks::isSameOrInside(qpjfolder, npfolder)) {
        refuse(ProjectChecks::insideRefusal());
        QPJField->clear();
        LocationField->clear();
        qpjfolder.clear();
        npfolder.clear();
        return;
    }
    QPGlobals::mostrecentdir = chosen;
    display->setText(ProjectChecks::folderDisplay(chosen));
}

void ImpProjWin::QPJBtn_Action() {
    chooseInto(qpjfolder, QPJField, QStringLiteral("Select Location for Project"),
               QStringLiteral("Where do you want to save the project?"));
}

void ImpProjWin::BrowseBtn_Action() {
    chooseInto(npfolder, LocationField, QStringLiteral("Select Location of Source Files"),
               QStringLiteral("Choose the existing location of your source files."));
}

void ImpProjWin::CreateBtn_Action() {
    // When refuse() returns true the window stays open, so the user can correct the entries.
    if (refuse(ProjectChecks::createImportedProject(NameField->text(), npfolder, qpjfolder, tocgen)))
        return;
    close();
}
