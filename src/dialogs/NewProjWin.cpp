/*
 * Lets the user pick a location and type a name, then passes both to
 * ProjectChecks::createNewProject, which does the checking and making; Create closes the window
 * only when that call reports no refusal.
 */
#include "dialogs/NewProjWin.h"

#include "core/QPGlobals.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

NewProjWin::NewProjWin()
    : ProjectDialog({QStringLiteral("NewProjWin"), QStringLiteral("New Project"), {500, 164}},
                    QStringLiteral("picprojnew"), 130) {
    setTabOrder(NameField, QPJBtn);
    setTabOrder(QPJBtn, CreateBtn);
    setTabOrder(CreateBtn, CancelBtn);
    connect(QPJBtn, &QPushButton::clicked, this, &NewProjWin::QPJBtn_Action);
    connect(CreateBtn, &QPushButton::clicked, this, &NewProjWin::CreateBtn_Action);
    NameField->setFocus(Qt::OtherFocusReason);
}

void NewProjWin::QPJBtn_Action() {
    const QString chosen = chooseFolder(QStringLiteral("Select Location for Project"),
                                        QStringLiteral("Where do you want to save the project?"));
    // A cancelled dialog keeps the earlier choice and its display.
    if (chosen.isEmpty())
        return;
    // qpjfolder keeps the full path that Create uses, while QPJField shows just its shortened
    // form; mostrecentdir makes the next folder dialog start here.
    qpjfolder = chosen;
    QPGlobals::mostrecentdir = chosen;
    QPJField->setText(ProjectChecks::folderDisplay(chosen));
}

void NewProjWin::CreateBtn_Action() {
    if (refuse(ProjectChecks::createNewProject(NameField->text(), qpjfolder)))
        return;
    close();
}
