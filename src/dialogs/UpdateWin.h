#pragma once

#include "dialogs/DialogWindow.h"

class VersionReporter;

// The Check for Updates window: starts the version check and shows its
// outcome in two lines and the caption of the site button.
class UpdateWin : public DialogWindow {
    Q_OBJECT
public:
    UpdateWin();
    ~UpdateWin() override;

    QLabel* UpdateText1 = nullptr;
    QPushButton* UpdateCheckBtn = nullptr;
    QLabel* UpdateText2 = nullptr;
    QPushButton* UpdateCancel = nullptr;
    QPushButton* UpdateSiteBtn = nullptr;
    VersionReporter* VersionReporter1 = nullptr;

    // The advice line's first text.
    static QString initialAdvice();

    void UpdateCheckBtn_Action();
    void UpdateCancel_Action();
    void UpdateSiteBtn_Action();
    void VersionReporter1_Error(const QString& message, const QString& explanation);
    void VersionReporter1_PageReceived(bool newer);

protected:
    void closeEvent(QCloseEvent* event) override;
};
