/*
 * Shows the agreement text in a fixed-size modal dialog and turns the user's answer into a dialog
 * result. The constructor lays out the text and the two buttons, and each button ends the dialog
 * through done() with its own result code. The key and close handlers drop Escape and close
 * requests, so neither can produce a result in place of the buttons.
 */
#include "dialogs/AgreeWin.h"

#include "app/ButtonRow.h"
#include "app/Pictures.h"
#include "app/QPApp.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

AgreeWin::AgreeWin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AgreeWin"));
    setWindowTitle(QStringLiteral("License Agreement"));
    // CustomizeWindowHint switches off the default title-bar set, so only the title itself is
    // asked for and no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFixedSize(370, 300);
    setSizeGripEnabled(false);

    LogoHeader = new QLabel(this);
    LogoHeader->setObjectName(QStringLiteral("LogoHeader"));
    LogoHeader->setGeometry(0, 0, 370, 42);
    LogoHeader->setPixmap(Pictures::pixmap(QStringLiteral("quillpathheader")));

    QFont small;
    small.setPixelSize(11);
    LAField = new QPlainTextEdit(this);
    LAField->setObjectName(QStringLiteral("LAField"));
    LAField->setGeometry(12, 50, 346, 200);
    LAField->setFont(small);
    LAField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LAField->setPlainText(agreementText());
    // Read, not edited: the keys scroll it, Tab moves on to the buttons and
    // Return reaches the dialog's default button.
    LAField->setReadOnly(true);
    LAField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LAField->setTabChangesFocus(true);

    QFont font;
    font.setPixelSize(12);
    DisagreeBtn = new QPushButton(QStringLiteral("&Disagree"), this);
    DisagreeBtn->setObjectName(QStringLiteral("DisagreeBtn"));
    DisagreeBtn->setGeometry(69, 264, 110, 24);
    DisagreeBtn->setFont(font);
    AgreeBtn = new QPushButton(QStringLiteral("&Agree"), this);
    AgreeBtn->setObjectName(QStringLiteral("AgreeBtn"));
    AgreeBtn->setGeometry(191, 264, 110, 24);
    AgreeBtn->setFont(font);
    AgreeBtn->setDefault(true);
    auto* row = new ButtonRow(this);
    row->add(DisagreeBtn, QDialogButtonBox::RejectRole);
    row->add(AgreeBtn, QDialogButtonBox::AcceptRole);
    LAField->setFocus(Qt::OtherFocusReason);
    connect(DisagreeBtn, &QPushButton::clicked, this, &AgreeWin::DisagreeBtn_Action);
    connect(AgreeBtn, &QPushButton::clicked, this, &AgreeWin::AgreeBtn_Action);

    // Half the dialog's size, 185 by 150, is taken from the screen's centre because move() places
    // the top left corner.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(370 / 2, 300 / 2));
}

QString AgreeWin::agreementText() {
    QFile file(QDir(QPApp::resourcesFolder()).filePath(QStringLiteral("agreement.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// done() sets the result and ends the modal run. close() could not replace it here, because
// closeEvent ignores such requests.
void AgreeWin::DisagreeBtn_Action() {
    done(QDialog::Rejected);
}

void AgreeWin::AgreeBtn_Action() {
    done(QDialog::Accepted);
}

void AgreeWin::keyPressEvent(QKeyEvent* event) {
    // Escape does not decide for the user.
    if (event->key() == Qt::Key_Escape)
        return;
    // Other keys keep QDialog's handling, which lets Return click the default button, Agree.
    QDialog::keyPressEvent(event);
}

void AgreeWin::closeEvent(QCloseEvent* event) {
    // Only the two buttons end the agreement.
    event->ignore();
}
