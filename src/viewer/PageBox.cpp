/*
 * Builds the modal box for a page's script dialog: the text, a field, a check box and the buttons,
 * from top to bottom. The kind decides whether there is a field and a Cancel button. Controls left
 * out stay null, and the getters then answer false or an empty string.
 */
#include "viewer/PageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

PageBox::PageBox(Kind kind, const QString& pageName, const QString& message, const QString& value, bool offerStop,
                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("PageBox"));
    setWindowTitle(QStringLiteral("The page \u201c%1\u201d says").arg(pageName));
    auto* layout = new QVBoxLayout(this);
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("PageBoxMessage"));
    // The page's words, never its markup or links.
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    constexpr int kWidth = 500;
    Message->setMaximumWidth(kWidth);
    // A text of 3,000 characters is shown whole; one of 3,001 is cut to 3,000 and gets an
    // ellipsis.
    Message->setText(message.size() > kMaxShown ? message.left(kMaxShown) + QChar(0x2026) : message);
    // Words taller than two fifths of the screen scroll.
    const int room = screen()->availableGeometry().height() * 2 / 5;
    // The height is measured as the words wrap at the full width. With 1,000 pixels of screen
    // height available, the limit is 400.
    if (Message->heightForWidth(kWidth) > room) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("PageBoxScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(Message);
        // The scroll bar's width is added, so the text keeps its 500 pixels beside it.
        scroll->setMinimumSize(kWidth + scroll->verticalScrollBar()->sizeHint().width(), room);
        layout->addWidget(scroll);
    } else {
        layout->addWidget(Message);
    }
    if (kind == Kind::Prompt) {
        Field = new QLineEdit(value, this);
        Field->setObjectName(QStringLiteral("PageBoxField"));
        layout->addWidget(Field);
    }
    if (offerStop) {
        StopBoxes = new QCheckBox(QStringLiteral("Prevent this page from creating additional dialogs"), this);
        StopBoxes->setObjectName(QStringLiteral("PageBoxStop"));
        layout->addWidget(StopBoxes);
    }
    auto* buttons = new QDialogButtonBox(kind == Kind::Alert ? QDialogButtonBox::Ok
                                                             : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    // A prompt starts in its field, so the user can type at once; Return still presses the default
    // OK button.
    if (Field)
        Field->setFocus();
    else
        buttons->button(QDialogButtonBox::Ok)->setFocus();
}

void PageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The focus is drawn from the start, as in the program's other boxes.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

bool PageBox::stopsBoxes() const {
    return StopBoxes && StopBoxes->isChecked();
}

QString PageBox::text() const {
    return Field ? Field->text() : QString();
}
