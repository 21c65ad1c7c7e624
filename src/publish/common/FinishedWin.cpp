/*
 * Shows a modal closing dialog that can open a result folder or file. The constructor builds the
 * widgets and enters the dialog in the window menu, but leaves the texts and finfolder empty; they
 * need to be set before showing, because showEvent() measures the texts. Both buttons, and Ctrl+W
 * through reject(), end in done(), which takes the menu entry out again.
 */
#include "publish/common/FinishedWin.h"

#include "app/ButtonRow.h"
#include "app/MenuGlobals.h"
#include "app/Pictures.h"
#include "core/FileHelpers.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

FinishedWin::FinishedWin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FinishedWin"));
    setWindowTitle(QStringLiteral("Finished"));
    setFixedSize(480, 160);
    setModal(true);

    FinPic = new QLabel(this);
    FinPic->setGeometry(14, 14, 90, 100);
    FinPic->setPixmap(Pictures::pixmap(QStringLiteral("picprojopen")));
    FinPic->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    FinTitle = new QLabel(this);
    FinTitle->setGeometry(116, 14, 350, 40);
    FinTitle->setWordWrap(true);
    FinTitle->setTextFormat(Qt::PlainText);
    FinTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont titleFont = FinTitle->font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    FinTitle->setFont(titleFont);

    FinText = new QLabel(this);
    FinText->setGeometry(116, 62, 350, 52);
    FinText->setWordWrap(true);
    FinText->setTextFormat(Qt::PlainText);
    FinText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont textFont = FinText->font();
    textFont.setPixelSize(12);
    FinText->setFont(textFont);

    ShowBtn = new QPushButton(QStringLiteral("Locate Your Published Help Files"), this);
    ShowBtn->setGeometry(14, 124, 350, 22);
    FinBtn = new QPushButton(QStringLiteral("OK"), this);
    FinBtn->setGeometry(376, 124, 90, 22);
    FinBtn->setDefault(true);
    auto* row = new ButtonRow(this);
    row->add(ShowBtn, QDialogButtonBox::ActionRole);
    row->add(FinBtn, QDialogButtonBox::AcceptRole);
    connect(ShowBtn, &QPushButton::clicked, this, &FinishedWin::ShowBtn_Action);
    connect(FinBtn, &QPushButton::clicked, this, &FinishedWin::FinBtn_Action);

    MenuGlobals::AddWindowMenu(this, windowTitle());
    m_listed = true;
}

FinishedWin::~FinishedWin() {
    // Covers a dialog destroyed without done() having run; after done() the entry is already gone.
    if (m_listed)
        MenuGlobals::RemoveWindowMenu(this);
}

void FinishedWin::ShowBtn_Action() {
    // An empty or vanished path opens nothing, yet the dialog still closes as accepted.
    if (!finfolder.isEmpty() && QFileInfo::exists(finfolder)) {
        if (OpenLocal)
            OpenLocal(finfolder);
        else
            QPGlobals::OpenUrlExternally(QUrl::fromLocalFile(finfolder));
    }
    accept();
}

void FinishedWin::FinBtn_Action() {
    accept();
}

void FinishedWin::fitToText() {
    const int width = FinTitle->width();
    // Each label keeps at least its initial height, and whatever it needs beyond that pushes the
    // parts below it down. With 40 and 52 the text starts at 14 + 40 + 8 = 62 and the buttons at
    // 62 + 52 + 10 = 124; a title 60 high moves them to 82 and 144.
    const int titleHeight = qMax(40, FinTitle->heightForWidth(width));
    FinTitle->setGeometry(116, 14, width, titleHeight);
    const int textTop = FinTitle->y() + titleHeight + 8;
    const int textHeight = qMax(52, FinText->heightForWidth(width));
    FinText->setGeometry(116, textTop, width, textHeight);
    const int buttonsTop = textTop + textHeight + 10;
    // The buttons live in the row: the row moves, they keep their places in it.
    auto* row = findChild<ButtonRow*>();
    row->move(row->x(), buttonsTop);
    setFixedSize(480, buttonsTop + row->height() + 14);
}

void FinishedWin::showEvent(QShowEvent* event) {
    fitToText();
    QDialog::showEvent(event);
}

void FinishedWin::keyPressEvent(QKeyEvent* event) {
    // Ctrl+W is consumed here; other keys go on to QDialog, which handles Escape and Enter.
    if (event->key() == Qt::Key_W && (event->modifiers() & Qt::ControlModifier)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FinishedWin::done(int result) {
    // accept() and reject() both arrive here. Clearing the flag keeps a second done() or the
    // destructor from removing the entry again.
    if (m_listed) {
        MenuGlobals::RemoveWindowMenu(this);
        m_listed = false;
    }
    QDialog::done(result);
}
