#pragma once

#include "dialogs/ProjectDialog.h"

// The New Project window: a name and a location; Create makes the project
// folder with an empty "Source" folder and hands them to the creation
// routine.
class NewProjWin : public ProjectDialog {
    Q_OBJECT
public:
    NewProjWin();

    QLabel* NewProjImage() const { return m_image; }

    void QPJBtn_Action();
    void CreateBtn_Action();
};
