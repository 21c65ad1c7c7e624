#pragma once

#include "dialogs/DialogWindow.h"

#include <QStringList>

class QLabel;
class QMenu;
class QToolButton;

// The Welcome window: New Project, Open Project, Import Set and the ten most
// recent projects. Its buttons hand over to the shared menu commands, which
// close it.
class IntroWin : public DialogWindow {
    Q_OBJECT
public:
    IntroWin();

    QLabel* LogoHeader = nullptr;
    QToolButton* ProjNewBtn = nullptr;
    QToolButton* ProjOpenBtn = nullptr;
    QToolButton* ProjImpBtn = nullptr;
    QToolButton* RecentBtn = nullptr;
    QMenu* RecentMenu = nullptr;

    // The project files of the recent menu's rows, row by row.
    QStringList FileMenuArray;

    void ProjNewBtn_Action();
    void ProjOpenBtn_Action();
    void ProjImpBtn_Action();
    void RecentBtn_Open();
    void RecentBtn_Action(int row);
};
