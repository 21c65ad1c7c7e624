/*
 * Gives item editors a common dialog frame and a common path from the Save button to a closed
 * window. SaveBtn_Action calls the subclass's save(), which can hand its check and its write to
 * saveChecked; a successful write ends in finishSave, which broadcasts the result and accepts the
 * dialog. A refusal or a failed write shows an alert and leaves the editor open for another try.
 * Fields registered under an alert name let a refusal put the focus where the correction is
 * needed.
 */
#include "items/ItemEditor.h"

#include "app/ButtonRow.h"
#include "app/MenuBars.h"
#include "core/CloseKey.h"
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "project/ProjectDocument.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QFont controlFont() {
    QFont font;
    font.setPixelSize(12);
    return font;
}
}  // namespace

ItemEditor::ItemEditor(QWidget* parent, const QString& className, const QSize& size, int buttonsTop,
                       int saveLeft)
    : QDialog(parent), m_className(className) {
    setObjectName(className);
    // Blocks the parent window only, so other project windows stay usable.
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setFixedSize(size);
    layout->addWidget(m_content);
    MenuBasic().installActionsOn(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SaveBtn = new QPushButton(QStringLiteral("&Save"), m_content);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setGeometry(saveLeft, buttonsTop, 90, 20);
    SaveBtn->setFont(controlFont());
    SaveBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), m_content);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Cancel starts one button width and a 12-pixel gap left of Save: with saveLeft 306 it starts
    // at 204.
    CancelBtn->setGeometry(saveLeft - 12 - 90, buttonsTop, 90, 20);
    CancelBtn->setFont(controlFont());
    auto* row = new ButtonRow(m_content);
    row->add(CancelBtn, QDialogButtonBox::RejectRole);
    row->add(SaveBtn, QDialogButtonBox::AcceptRole);
    connect(SaveBtn, &QPushButton::clicked, this, &ItemEditor::SaveBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &ItemEditor::CancelBtn_Action);
}

void ItemEditor::SaveBtn_Action() {
    // Each save reports its own failures; nothing may leave the handler.
    try {
        // An exception from save() becomes an alert and the dialog stays open, as accept() was not
        // reached.
        save();
    } catch (const std::exception& e) {
        QPGlobals::AlertWarning(QStringLiteral("Error in ") + m_className + ".SaveBtn_Action",
                                QString::fromUtf8(e.what()));
    }
}

void ItemEditor::CancelBtn_Action() {
    reject();
}

// Not called by the base constructor: a virtual call there would reach the empty applyPresets of
// this class instead of the subclass's.
void ItemEditor::Event_Open() {
    MenuBasic().installActionsOn(this);
    applyPresets();
}

bool ItemEditor::Event_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (isCloseKey(key, modifiers))
        CancelBtn_Action();
    return false;
}

QLabel* ItemEditor::addLabel(const QString& name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, m_content);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFont(controlFont());
    // Without this, QLabel guesses the format and could render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* ItemEditor::addField(const QString& name, const QRect& place, const QString& alertName) {
    auto* field = new QLineEdit(m_content);
    field->setObjectName(name);
    // Alert names must be unique within an editor, since a second field under the same name
    // replaces the first in the hash.
    if (!alertName.isEmpty())
        m_named.insert(alertName, field);
    field->setGeometry(place);
    field->setFont(controlFont());
    return field;
}

// Links neighbours pairwise: {a, b, c} gives a to b, then b to c. The list must hold at least one
// widget, because the first is dereferenced without a test.
void ItemEditor::setFieldOrder(std::initializer_list<QWidget*> fields) {
    QWidget* previous = nullptr;
    for (QWidget* w : fields) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    // Given before the editor is shown, so the field has the focus when the
    // window first becomes active.
    (*fields.begin())->setFocus(Qt::TabFocusReason);
}

QComboBox* ItemEditor::addPopup(const QString& name, const QRect& place) {
    auto* popup = new QComboBox(m_content);
    popup->setObjectName(name);
    popup->setGeometry(place);
    return popup;
}

void ItemEditor::reportDatabaseError(const QString& routine) const {
    showRefusal(databaseError(m_className + QLatin1Char('.') + routine));
}

void ItemEditor::reportRoutineError(const QString& routine) const {
    showRefusal(routineError(m_className + QLatin1Char('.') + routine));
}

void ItemEditor::showRefusal(const Refusal& refusal) const {
    QPGlobals::AlertWarning(refusal.headline, refusal.detail);
    // Runs after the alert has been dismissed. Names without a registered field give null and are
    // passed over, so the first known name gets the focus, with its text selected for overtyping.
    for (const QString& name : refusal.fields)
        if (QLineEdit* field = m_named.value(name)) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
            return;
        }
}

// The write runs only without a refusal. Its exception text is dropped in favour of the general
// database alert, and finishSave stays outside the try so that its errors are not reported as a
// failed write.
void ItemEditor::saveChecked(const std::optional<Refusal>& refusal, const QString& routine,
                             const std::function<ItemResult()>& write) {
    if (refusal) {
        showRefusal(*refusal);
        return;
    }
    ItemResult result;
    try {
        result = write();
    } catch (const std::exception&) {
        reportDatabaseError(routine);
        return;
    }
    finishSave(result);
}

void ItemEditor::finishSave(const ItemResult& result) {
    // The document is already changed at this point, so a failing listener must not keep the
    // editor open. It only counts as unheard, and the modified mark is then set here.
    bool heard = !LKDataCaster::Listeners().isEmpty();
    try {
        LKDataCaster::Send(result.code, result.values);
    } catch (...) {
        heard = false;
    }
    if (!heard) {
        // Without a project the application-wide flag takes the mark, so the change is still noted
        // as unsaved.
        if (project)
            project->NeedSaving(true);
        else
            QPGlobals::needtosave = true;
    }
    // Ends the modal run with QDialog::Accepted.
    accept();
}

bool ItemEditor::event(QEvent* event) {
    // Ctrl+W belongs to the editor even when a menubar item claims it.
    if (claimCloseKey(event))
        return true;
    return QDialog::event(event);
}

void ItemEditor::keyPressEvent(QKeyEvent* event) {
    // The close key stops here; other keys go on to QDialog, which handles Escape and Return.
    if (isCloseKey(event->key(), event->modifiers())) {
        Event_KeyDown(event->key(), event->modifiers());
        return;
    }
    Event_KeyDown(event->key(), event->modifiers());
    QDialog::keyPressEvent(event);
}
