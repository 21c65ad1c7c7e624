#pragma once

#include "dialogs/DialogWindow.h"
#include "dialogs/ProjectChecks.h"

class QFrame;
class QLineEdit;

// What the New Project and import-set windows share: the side picture, the
// name row, the project-location row, the folder dialogs and their path
// displays, Create's refusals and Cancel.
class ProjectDialog : public DialogWindow {
    Q_OBJECT
public:
    QLabel* NameLabel = nullptr;
    QLineEdit* NameField = nullptr;
    QLabel* QPJLabel = nullptr;
    QFrame* QPJBox = nullptr;
    QLabel* QPJField = nullptr;
    QPushButton* QPJBtn = nullptr;
    QPushButton* CreateBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The project location; empty until one is chosen.
    QString qpjfolder;

    void CancelBtn_Action();

protected:
    ProjectDialog(const Options& options, const QString& picture, int buttonsTop);

    // A path display: the grey box and its text.
    QLabel* addPathDisplay(const QString& boxName, const QString& fieldName, const QRect& place,
                           QFrame** box);
    // Shows the folder dialog; the chosen folder, or empty when cancelled.
    QString chooseFolder(const QString& title, const QString& prompt);
    // Shows a refusal and moves the focus where the user acts on it; true
    // when there was one.
    bool refuse(const std::optional<ProjectChecks::Refusal>& refusal);
    // The button that chooses the source folder, where the window has one.
    virtual QPushButton* sourceButton() const { return nullptr; }

    QLabel* m_image = nullptr;
};
