#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The licence agreement, shown modally on the first start. Agree accepts the
// dialog, Disagree rejects it; there is no other way out.
class AgreeWin : public QDialog {
    Q_OBJECT
public:
    explicit AgreeWin(QWidget* parent = nullptr);

    QLabel* LogoHeader = nullptr;
    QPlainTextEdit* LAField = nullptr;
    QPushButton* DisagreeBtn = nullptr;
    QPushButton* AgreeBtn = nullptr;

    // The agreement text shipped in the resources folder; empty when it
    // cannot be read.
    static QString agreementText();

    void DisagreeBtn_Action();
    void AgreeBtn_Action();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
