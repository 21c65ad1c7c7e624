/*
 * Drives find and replace in the current focused CodeEditField from one small window. Terms,
 * options and position are static, so they outlive the window: its handlers store each edit as it
 * is made, and the next constructor puts the values back. The actions are static as well and work
 * from the stored values when no window is open. CurrentCEFindWin is the window in use, or null,
 * which is why the actions test it before they touch a widget.
 */
#include "CEFindWin.h"

#include "CodeEditField.h"
#include "EditFieldHooks.h"
#include "EditRun.h"

#include "core/CloseKey.h"
#include "core/MenuTarget.h"
#include "core/Mnemonics.h"
#include "core/WindowFocus.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QStringList CEFindWin::findTerms;
QStringList CEFindWin::replaceTerms;
QString CEFindWin::lastSearchTerm;
QString CEFindWin::lastReplaceTerm;
bool CEFindWin::lastIgnoreCaseValue = true;
bool CEFindWin::lastWrapAroundValue = true;
// A negative value means there is nothing to restore; the constructor tests each coordinate by
// itself.
int CEFindWin::lastLeft = -1;
int CEFindWin::lastTop = -1;
QPointer<CEFindWin> CEFindWin::CurrentCEFindWin;

namespace {

// Hands the widget to the parent, which then owns it, and returns it with its own type so that
// calls can be nested.
template <class W>
W* place(W* w, QWidget* parent, int left, int top, int width, int height) {
    w->setParent(parent);
    w->setGeometry(left, top, width, height);
    return w;
}

QComboBox* historyBox(QWidget* parent, const char* name, int top) {
    auto* box = place(new QComboBox, parent, 123, top, 384, 20);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    // Without a completer the box holds just what was typed. A completed term would pass through
    // editTextChanged into the stored one and change the search.
    box->setCompleter(nullptr);
    // Return adds no row by itself. Rows come from addFindTerm and addReplaceTerm, which keep the
    // box in step with the static list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left,
                    int width, const QString& tip) {
    auto* b = place(new QPushButton(caption), parent, left, 114, width, 20);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    return b;
}

}  // namespace

CEFindWin::CEFindWin()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find"));
    setObjectName(QStringLiteral("CEFindWin"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to the size of its fixed content, so the absolute positions below always fit
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* content = new QWidget;
    content->setFixedSize(527, 154);
    layout->addWidget(content);

    auto label = [&](const QString& text, int top) {
        auto* l = place(new QLabel(text), content, 18, top, 100, 20);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    label(QStringLiteral("Find:"), 14);
    label(QStringLiteral("Replace With:"), 46);
    txtToFind = historyBox(content, "txtToFind", 15);
    txtToReplace = historyBox(content, "txtToReplace", 47);
    ignoreCase = place(new QCheckBox(QStringLiteral("Ignore Case")), content, 123, 79, 100, 20);
    ignoreCase->setObjectName(QStringLiteral("ignoreCase"));
    wrapAround = place(new QCheckBox(QStringLiteral("Wrap Around")), content, 235, 79, 110, 20);
    wrapAround->setObjectName(QStringLiteral("wrapAround"));
    auto* all = button(content, "btnReplaceAll", QStringLiteral("Replace All"), 100, 93,
                       QStringLiteral("Replace all occurrences of the find text"));
    auto* one = button(content, "btnReplace", QStringLiteral("Replace"), 205, 80,
                       QStringLiteral("Replace selected text with the replacement text"));
    // The doubled ampersand shows as a single one; a lone one would mark a mnemonic.
    auto* both = button(content, "btnReplaceAndFind", QStringLiteral("Replace && Find"), 297, 118,
                        QStringLiteral("Replace selected text and find next occurrence of the find text"));
    auto* next = button(content, "btnNext", QStringLiteral("Next"), 427, 80,
                        QStringLiteral("find next occurrence of the find text"));
    next->setDefault(true);
    markMnemonics({all, one, both, next});
    // Return presses the focused button, as Space does; the focus is drawn
    // from the start.
    pressFocusedOnReturn(this);
    drawFocusFromStart(this);
    results = place(new QLabel, content, 357, 79, 150, 20);
    results->setObjectName(QStringLiteral("results"));
    results->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    results->setStyleSheet(QStringLiteral("color: #888888;"));

    // A tool window shows no menubar; the menu keys work as its actions.
    if (MenuHooks::InstallKeysOn)
        MenuHooks::InstallKeysOn(this);
    // Set in the constructor, so instance() can return the pointer right after it has made the
    // window.
    CurrentCEFindWin = this;
    txtToFind->setEditText(lastSearchTerm);
    txtToReplace->setEditText(lastReplaceTerm);
    wrapAround->setChecked(lastWrapAroundValue);
    ignoreCase->setChecked(lastIgnoreCaseValue);
    if (lastLeft >= 0 || lastTop >= 0) {
        adjustSize();
        move(lastLeft >= 0 ? lastLeft : x(), lastTop >= 0 ? lastTop : y());
    }
    txtToFind->addItems(findTerms);
    txtToReplace->addItems(replaceTerms);
    // Adding rows may put the first row in the box: the stored terms stand.
    txtToFind->setEditText(lastSearchTerm);
    txtToReplace->setEditText(lastReplaceTerm);

    // Connected only after the boxes are filled: the text changes that addItems may cause would
    // otherwise overwrite the stored terms.
    connect(txtToFind, &QComboBox::editTextChanged, this, [](const QString& t) { lastSearchTerm = t; });
    connect(txtToReplace, &QComboBox::editTextChanged, this,
            [](const QString& t) { lastReplaceTerm = t; });
    // clicked answers the user and not setChecked, so restoring a box's state does not count as a
    // change.
    connect(ignoreCase, &QCheckBox::clicked, this, [](bool on) { lastIgnoreCaseValue = on; });
    connect(wrapAround, &QCheckBox::clicked, this, [](bool on) { lastWrapAroundValue = on; });
    connect(next, &QPushButton::clicked, this, [] { findNext(); });
    connect(one, &QPushButton::clicked, this, [] { replace(); });
    connect(both, &QPushButton::clicked, this, [] { replaceAndFind(); });
    connect(all, &QPushButton::clicked, this, [] { replaceAll(); });
    // Return in either box presses the default button.
    for (QComboBox* box : {txtToFind, txtToReplace})
        connect(box->lineEdit(), &QLineEdit::returnPressed, next, &QPushButton::click);
}

CEFindWin::~CEFindWin() {
    // The test matters when a closed window is still waiting to be deleted and instance() has
    // already made a new one: the old window's end must not clear the pointer to the new.
    if (CurrentCEFindWin == this)
        CurrentCEFindWin = nullptr;
}

// The window belongs to itself and is deleted when closed, so callers should ask again instead of
// keeping the pointer.
CEFindWin* CEFindWin::instance() {
    if (!CurrentCEFindWin) {
        auto* window = new CEFindWin;
        window->show();
    }
    return CurrentCEFindWin;
}

bool CEFindWin::event(QEvent* event) {
    // Ctrl+W closes this window even when a menubar item claims it.
    if (claimCloseKey(event))
        return true;
    return QWidget::event(event);
}

void CEFindWin::keyPressEvent(QKeyEvent* event) {
    if (isCloseKey(event->key(), event->modifiers()) ||
        (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CEFindWin::closeEvent(QCloseEvent* event) {
    lastLeft = x();
    lastTop = y();
    // Deletion follows later, from the event loop. Clearing the pointer now keeps the actions off
    // the closing window and lets instance() make a new one meanwhile.
    CurrentCEFindWin = nullptr;
    event->accept();
}

void CEFindWin::resetState() {
    // The local pointer is needed because closeEvent clears CurrentCEFindWin. The deletion that
    // close() asks for is deferred, so the window still exists for the delete below.
    if (CEFindWin* w = CurrentCEFindWin) {
        w->close();
        delete w;
    }
    findTerms.clear();
    replaceTerms.clear();
    lastSearchTerm.clear();
    lastReplaceTerm.clear();
    lastIgnoreCaseValue = true;
    lastWrapAroundValue = true;
    // Must come after the close above, which stores the window's position in these two.
    lastLeft = -1;
    lastTop = -1;
}

QString CEFindWin::resultText() const {
    return results->text();
}

void CEFindWin::setResult(const QString& text) {
    results->setText(text);
}

// Also wipes the result line, so an earlier "Not Found" does not linger over a new action. The
// terms need no reading, since editTextChanged stores them as they are typed.
void CEFindWin::readOptions() {
    setResult(QString());
    lastIgnoreCaseValue = ignoreCase->isChecked();
    lastWrapAroundValue = wrapAround->isChecked();
}

bool CEFindWin::findNext() {
    if (CEFindWin* w = CurrentCEFindWin) {
        w->readOptions();
        // An empty box ends in a beep before any search, and nothing enters the history.
        if (w->txtToFind->currentText().isEmpty()) {
            EditFieldHooks::beep();
            return false;
        }
    }
    return findNext(lastIgnoreCaseValue, lastWrapAroundValue, true, -1);
}

// Works on the stored term with the options it is given, not on the check boxes. The field is
// looked up first, so without one the history stays as it was; a term that is then not found is
// remembered all the same.
bool CEFindWin::findNext(bool ignoreCase, bool wrapAround, bool redraw, int startPos) {
    CodeEditField* field = CodeEditField::CurrentFocusedField();
    if (!field)
        return false;
    addFindTerm();
    // A negative result means no match; zero is a match at the very start of the text.
    if (field->Find(lastSearchTerm, ignoreCase, wrapAround, redraw, startPos) >= 0)
        return true;
    EditFieldHooks::beep();
    if (CurrentCEFindWin)
        CurrentCEFindWin->setResult(QStringLiteral("Not Found"));
    return false;
}

void CEFindWin::replace() {
    if (CurrentCEFindWin)
        CurrentCEFindWin->readOptions();
    CodeEditField* field = CodeEditField::CurrentFocusedField();
    if (!field)
        return;
    addReplaceTerm();
    // Gives the field the replacement for its current selection, without comparing that selection
    // with the find term.
    field->setSelText(lastReplaceTerm);
    field->Redraw(false);
}

void CEFindWin::replaceAndFind() {
    // The order counts: findNext() moves the selection, so the replacement has to go in first.
    replace();
    findNext();
}

void CEFindWin::replaceAll() {
    // Guarded because the field can be destroyed while the run yields to the event loop; a plain
    // pointer would then dangle.
    QPointer<CodeEditField> field = CodeEditField::CurrentFocusedField();
    if (!field)
        return;
    // The run yields to the event loop: a second run may not start inside it.
    EditRun run;
    if (!run.started())
        return;
    // Taken once, so every replacement of this run is passed the same number.
    const int group = int(EditFieldHooks::ticks());
    addFindTerm();
    addReplaceTerm();
    // Holds back painting during the replacements. It is undone after the run, just before the one
    // Redraw that shows the result.
    field->setIgnoreRepaint(true);
    // Each search starts after the text just put in, so a replacement that
    // holds the find term is not found again. Now and then the run shows
    // its count and lets timers and paints through (not user input).
    const int count = field->ReplaceAll(lastSearchTerm, lastReplaceTerm, lastIgnoreCaseValue, group,
                                        [&](int replaced) {
                                            // The window is looked up again at every update,
                                            // because it may have been closed since the last one.
                                            run.step([&] {
                                                if (CurrentCEFindWin)
                                                    CurrentCEFindWin->setResult(
                                                        QStringLiteral("%1 Replaced").arg(replaced));
                                            });
                                            // Tells ReplaceAll whether the field outlived the
                                            // step.
                                            return !field.isNull();
                                        });
    // With the field gone there is nothing to repaint and no count to show.
    if (!field)
        return;
    // The search that ended the run found nothing.
    EditFieldHooks::beep();
    if (CurrentCEFindWin)
        CurrentCEFindWin->setResult(QStringLiteral("Not Found"));
    field->setIgnoreRepaint(false);
    field->Redraw(false);
    // Replaces the "Not Found" set above when something was changed: a count of 3 ends as "3
    // Replaced", while 0 leaves "Not Found" standing.
    if (count > 0 && CurrentCEFindWin)
        CurrentCEFindWin->setResult(QStringLiteral("%1 Replaced").arg(count));
}

// Keeps the static list and the open window's box in the same order and without duplicates. The
// comparison minds case, so "Foo" and "foo" are two entries, even when the search ignores case.
void CEFindWin::addFindTerm() {
    if (findTerms.contains(lastSearchTerm))
        return;
    findTerms << lastSearchTerm;
    // The first row added to an empty box may be put in its edit line, which does no harm to the
    // stored term, as the row is that same term.
    if (CurrentCEFindWin)
        CurrentCEFindWin->txtToFind->addItem(lastSearchTerm);
}

// Follows the same rule as addFindTerm. An empty replacement is a term like the others and is
// entered once.
void CEFindWin::addReplaceTerm() {
    if (replaceTerms.contains(lastReplaceTerm))
        return;
    replaceTerms << lastReplaceTerm;
    if (CurrentCEFindWin)
        CurrentCEFindWin->txtToReplace->addItem(lastReplaceTerm);
}
