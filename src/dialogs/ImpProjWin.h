#pragma once

#include "dialogs/ProjectDialog.h"

// The import-set window: a name, a project location and the folder of the
// existing pages; Create makes the project folder and hands it, with the
// pages' folder and the table-of-contents mode, to the creation routine.
class ImpProjWin : public ProjectDialog {
    Q_OBJECT
public:
    ImpProjWin();

    QLabel* ImpProjImage() const { return m_image; }
    QLabel* LocationLabel = nullptr;
    QFrame* LocationBox = nullptr;
    QLabel* LocationField = nullptr;
    QPushButton* BrowseBtn = nullptr;

    // The source-files folder; empty until one is chosen.
    QString npfolder;
    // The table-of-contents mode handed on: 0 empty, 1 generated.
    int tocgen = 0;

    void QPJBtn_Action();
    void BrowseBtn_Action();
    void CreateBtn_Action();

protected:
    QPushButton* sourceButton() const override { return BrowseBtn; }

private:
    void chooseInto(QString& folder, QLabel* display, const QString& title, const QString& prompt);
};
