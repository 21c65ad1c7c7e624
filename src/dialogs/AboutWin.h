#pragma once

#include "dialogs/DialogWindow.h"

// The About window: the product header, the running version, the notice of
// rights and a link to the product page.
class AboutWin : public DialogWindow {
    Q_OBJECT
public:
    AboutWin();

    QLabel* LogoHeader = nullptr;
    QLabel* AboutVersLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QLabel* LKWebLabel = nullptr;

    void LKWebLabel_MouseEnter();
    void LKWebLabel_MouseExit();
    void LKWebLabel_MouseDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void underline(bool on);
};
