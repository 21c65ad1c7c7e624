#include "viewer/PageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    Message->setMaximumWidth(500);
    Message->setText(message.size() > kMaxShown ? message.left(kMaxShown) + QChar(0x2026) : message);
    layout->addWidget(Message);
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
    if (Field)
        Field->setFocus();
    else
        buttons->button(QDialogButtonBox::Ok)->setFocus();
}

bool PageBox::stopsBoxes() const {
    return StopBoxes && StopBoxes->isChecked();
}

QString PageBox::text() const {
    return Field ? Field->text() : QString();
}
