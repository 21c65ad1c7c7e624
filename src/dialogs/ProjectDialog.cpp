/*
 * Builds the controls common to the project dialogs and handles their folder choice, refusals and
 * Cancel. A derived window has to connect QPJBtn and CreateBtn itself, as only Cancel is connected
 * here. Its Create handler passes the result of ProjectChecks to refuse() and goes on to close
 * only when that returns false.
 */
#include "dialogs/ProjectDialog.h"

#include "app/Pictures.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ProjectDialog::ProjectDialog(const Options& options, const QString& picture, int buttonsTop)
    : DialogWindow(options) {
    m_image = new QLabel(content());
    m_image->setGeometry(12, 12, 90, 100);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setPixmap(Pictures::pixmap(picture));

    // The "&" marks N as the mnemonic; it works because setBuddy below names the field that gets
    // the focus.
    NameLabel = addLabel(QStringLiteral("NameLabel"), QStringLiteral("&Name of New Project"),
                         {114, 10, 374, 18});
    NameField = new QLineEdit(content());
    NameField->setObjectName(QStringLiteral("NameField"));
    NameField->setGeometry(114, 30, 374, 22);
    NameField->setFont(controlFont());
    NameLabel->setBuddy(NameField);

    QPJLabel = addLabel(QStringLiteral("QPJLabel"), QStringLiteral("Location of New &Project"),
                        {114, 60, 374, 18});
    QPJField = addPathDisplay(QStringLiteral("QPJBox"), QStringLiteral("QPJField"),
                              {114, 80, 272, 22}, &QPJBox);
    QPJLabel->setBuddy(QPJField);
    QPJBtn = addButton(QStringLiteral("QPJBtn"), QStringLiteral("Select"), {398, 80, 90, 22});

    // Only the height of this row is left to the derived window. With 130 in a window 164 high,
    // the buttons end at 152 and leave 12 below.
    CancelBtn = addButton(QStringLiteral("CancelBtn"), QStringLiteral("Cancel"),
                          {296, buttonsTop, 90, 22}, QDialogButtonBox::RejectRole);
    CreateBtn = addButton(QStringLiteral("CreateBtn"), QStringLiteral("Create"),
                          {398, buttonsTop, 90, 22}, QDialogButtonBox::AcceptRole);
    CreateBtn->setDefault(true);
    setDefaultButton(CreateBtn);
    setCancelButton(CancelBtn);
    connect(CancelBtn, &QPushButton::clicked, this, &ProjectDialog::CancelBtn_Action);
}

// box must not be null: it receives the frame, while the text label inside is returned. Both
// widgets are owned through their parents.
QLabel* ProjectDialog::addPathDisplay(const QString& boxName, const QString& fieldName,
                                      const QRect& place, QFrame** box) {
    auto* frame = new QFrame(content());
    frame->setObjectName(boxName);
    frame->setGeometry(place);
    // The label inside is a QFrame too, so the rule is bound to the box's name; a rule without a
    // selector would draw the border around the text as well.
    frame->setStyleSheet(QStringLiteral("#%1 { background: #EFEFEF; border: 1px solid #999999; }")
                             .arg(boxName));
    auto* field = new QLabel(frame);
    field->setObjectName(fieldName);
    field->setGeometry(6, 1, place.width() - 12, place.height() - 2);
    field->setFont(controlFont());
    field->setStyleSheet(QStringLiteral("color: #656565; background: transparent;"));
    // The label's mnemonic may give it the focus; the Tab key passes it by.
    field->setFocusPolicy(Qt::ClickFocus);
    *box = frame;
    return field;
}

// Begins in mostrecentdir but stores nothing; the caller updates that and its own folder after
// checking for an empty result.
QString ProjectDialog::chooseFolder(const QString& title, const QString& prompt) {
    Prompts::FileDialog dialog;
    dialog.parent = this;
    dialog.title = title;
    dialog.prompt = prompt;
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = QPGlobals::mostrecentdir;
    return Prompts::current().chooseFolder(dialog);
}

bool ProjectDialog::refuse(const std::optional<ProjectChecks::Refusal>& refusal) {
    if (!refusal)
        return false;
    QPGlobals::AlertWarning(refusal->message, refusal->explanation);
    switch (refusal->focus) {
    case ProjectChecks::Refusal::Focus::Name:
        NameField->setFocus(Qt::OtherFocusReason);
        NameField->selectAll();
        break;
    case ProjectChecks::Refusal::Focus::Location:
        QPJBtn->setFocus(Qt::OtherFocusReason);
        break;
    case ProjectChecks::Refusal::Focus::Source:
        // sourceButton() is null in a window without a source row, and the focus then stays where
        // it is.
        if (QPushButton* source = sourceButton())
            source->setFocus(Qt::OtherFocusReason);
        break;
    case ProjectChecks::Refusal::Focus::Keep:
        break;
    }
    return true;
}

void ProjectDialog::CancelBtn_Action() {
    showWelcomeUnlessOpen();
    close();
}
