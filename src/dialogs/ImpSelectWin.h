#pragma once

#include "dialogs/DialogWindow.h"

class QListWidget;

// The import options window: which kind of page set to import. Select opens
// a fresh import-set window set up for the chosen kind.
class ImpSelectWin : public DialogWindow {
    Q_OBJECT
public:
    ImpSelectWin();

    QLabel* ImpSetImage = nullptr;
    QListWidget* ImportList = nullptr;
    QPushButton* SelectBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void ImportList_Open();
    void SelectBtn_Action();
    void CancelBtn_Action();
};
