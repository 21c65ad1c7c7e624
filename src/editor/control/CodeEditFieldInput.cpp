// Keyboard, caret movement, selection, mouse and drag and drop of the field.
#include "CodeEditField.h"

#include "CaretBlinker.h"
#include "EditFieldHooks.h"

#include "core/MenuTarget.h"

#include "editor/model/MessageCenter.h"
#include "editor/model/PainterGraphics.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace {
// No exception leaves an event handler; the editor reports nothing itself.
template <typename F>
void guarded(F&& f) {
    // After a throw the handler simply goes on, so callers set their result to a harmless value
    // beforehand: keyPressEvent keeps consumed at false, mousePressEvent keeps taken at false.
    try {
        f();
    } catch (const std::exception& e) {
        qWarning("Code editor: %s", e.what());
    }
}

// The characters the host's KeyDown sees for keys without text.
QString keyString(int code) {
    // The codes used for Backspace, Delete, the arrows and the page keys are the ones
    // HandleKeyDown turns back into actions, so the two lists must change together.
    return QString(QChar(code));
}
}  // namespace

// ---- Keyboard ----

void CodeEditField::keyPressEvent(QKeyEvent* event) {
    // The key becomes three things: an action for HandleKey, modifiers that widen it, and a string
    // for the host. Ctrl widens Backspace, Delete, Left and Right to a word; Alt widens Up and
    // Down to a screen.
    const Qt::KeyboardModifiers m = event->modifiers();
    const bool ctrl = m & Qt::ControlModifier;
    const bool alt = m & Qt::AltModifier;
    const bool meta = m & Qt::MetaModifier;
    KeyMods mods;
    mods.shift = m & Qt::ShiftModifier;
    KeyAction action = KeyAction::None;
    QString key;
    switch (event->key()) {
    case Qt::Key_Backspace:
        action = KeyAction::Backspace, mods.word = ctrl, key = keyString(8);
        break;
    case Qt::Key_Delete:
        action = KeyAction::Delete, mods.word = ctrl, key = keyString(127);
        break;
    case Qt::Key_Left:
        action = KeyAction::Left, mods.word = ctrl, key = keyString(28);
        break;
    case Qt::Key_Right:
        action = KeyAction::Right, mods.word = ctrl, key = keyString(29);
        break;
    case Qt::Key_Up:
        action = KeyAction::Up, mods.screen = alt, key = keyString(30);
        break;
    case Qt::Key_Down:
        action = KeyAction::Down, mods.screen = alt, key = keyString(31);
        break;
    case Qt::Key_Home:
        // Home and End have no action of their own. Plain Home is Left with mods.line, while
        // Ctrl+Home is Up with mods.document, so the caret methods do the work; End mirrors this
        // with Right and Down.
        action = ctrl ? KeyAction::Up : KeyAction::Left;
        (ctrl ? mods.document : mods.line) = true;
        key = keyString(1);
        break;
    case Qt::Key_End:
        action = ctrl ? KeyAction::Down : KeyAction::Right;
        (ctrl ? mods.document : mods.line) = true;
        key = keyString(4);
        break;
    case Qt::Key_PageUp:
        action = KeyAction::PageUp, key = keyString(11);
        break;
    case Qt::Key_PageDown:
        action = KeyAction::PageDown, key = keyString(12);
        break;
    case Qt::Key_Return:
        action = KeyAction::Text, key = QStringLiteral("\r");
        break;
    case Qt::Key_Enter:
        action = KeyAction::Text, key = QString(QChar(3));
        break;
    case Qt::Key_Tab:
        action = KeyAction::Text, key = QStringLiteral("\t");
        break;
    default:
        // Function keys keep the action None and so go to the base class, even if the platform
        // gives them text.
        if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35)
            break;
        key = event->text();
        // Control characters are not typed. Escape, for one, gives 0x1B, which is below 0x20, so
        // its action stays None and the window can use it.
        if (!key.isEmpty() && key.at(0).unicode() >= 0x20 && key.at(0).unicode() != 0x7F)
            action = KeyAction::Text;
        break;
    }
    // Menu shortcuts, menu mnemonics (Alt) and the window's own keys stay
    // with the window. AltGr comes as its own modifier and types.
    if (action == KeyAction::Text && (ctrl || meta || alt))
        action = KeyAction::None;
    // Ctrl is allowed here because it means a whole word; only Meta leaves the deletion to the
    // window.
    if ((action == KeyAction::Backspace || action == KeyAction::Delete) && meta)
        action = KeyAction::None;
    // Stays false when the action is None or the handler throws; the key then goes on to the base
    // class.
    bool consumed = false;
    if (action != KeyAction::None)
        guarded([&] { consumed = Event_KeyDown(action, mods, key); });
    event->setAccepted(consumed);
    if (!consumed)
        QWidget::keyPressEvent(event);
}

// Only committed text is used; a composition still in progress changes nothing. The string may
// hold several characters, and HandleKey adds a closing bracket only to a key of exactly one.
void CodeEditField::inputMethodEvent(QInputMethodEvent* event) {
    // Text composed by an input method arrives as one typed key.
    const QString text = event->commitString();
    if (!text.isEmpty())
        guarded([&] { Event_KeyDown(KeyAction::Text, KeyMods(), text); });
    event->accept();
}

// The host is asked first. If it returns true the key is spent: the field redraws but neither
// edits nor moves the caret. Otherwise HandleKey decides, and its result tells keyPressEvent
// whether to accept the event.
bool CodeEditField::Event_KeyDown(KeyAction action, const KeyMods& mods, const QString& key) {
    if (host().KeyDown(key)) {
        Redraw(false);
        return true;
    }
    if (caretBlinker)
        caretBlinker->Reset();
    return HandleKey(action, mods, key);
}

// This goes straight to HandleKey, so the host's KeyDown is not asked about the key. No modifiers
// come with it either: code 8 removes one character, not a word, and code 28 moves without
// selecting.
bool CodeEditField::HandleKeyDown(const QString& key) {
    // A key handed back by the suggestion pop-up, by its character.
    KeyAction action = KeyAction::Text;
    // Longer strings are text as a whole; only a single character can stand for an action.
    if (key.size() == 1) {
        switch (key.at(0).unicode()) {
        case 8: action = KeyAction::Backspace; break;
        case 127: action = KeyAction::Delete; break;
        case 28: action = KeyAction::Left; break;
        case 29: action = KeyAction::Right; break;
        case 30: action = KeyAction::Up; break;
        case 31: action = KeyAction::Down; break;
        case 11: action = KeyAction::PageUp; break;
        case 12: action = KeyAction::PageDown; break;
        default: break;
        }
    }
    return HandleKey(action, KeyMods(), key);
}

// Runs one action with repainting held back and redraws once at the end. Returns false only when
// there is nothing to do or no lines exist yet.
bool CodeEditField::HandleKey(KeyAction action, const KeyMods& mods, const QString& key) {
    if (action == KeyAction::None || !lines)
        return false;
    mIgnorerepaint = true;
    // The caret methods read their modifiers from this member, not from parameters, so it holds
    // good only during this call. Restore resets it on each way out, a throw included, or a later
    // move made by code would still extend the selection.
    keyMods = mods;
    struct Restore {
        CodeEditField* f;
        ~Restore() {
            f->keyMods = KeyMods();
            f->mIgnorerepaint = false;
        }
    } restore{this};
    const qint64 now = EditFieldHooks::ticks();
    switch (action) {
    // CurrentEventID is the tick at which a run of like edits began, and it is not renewed within
    // the run. With id 1000, a key at 1100 keeps it since 1180 < 1100 is false, while one at 1190
    // starts id 1190. Changing from typing to deleting also starts a new run.
    case KeyAction::Backspace:
    case KeyAction::Delete:
        if (typing || CurrentEventID == 0 || CurrentEventID + 180 < now)
            CurrentEventID = int(now);
        typing = false;
        DeleteChars(action == KeyAction::Delete, mods.word);
        updateDesiredColumn(-1);
        break;
    // Moving the caret ends the run: with the id at 0, the next edit takes a new one even within
    // the 180 ticks.
    case KeyAction::Left:
        CurrentEventID = 0;
        moveCaretLeft();
        break;
    case KeyAction::Right:
        CurrentEventID = 0;
        moveCaretRight();
        break;
    case KeyAction::Up:
        CurrentEventID = 0;
        moveCaretUp();
        break;
    case KeyAction::Down:
        CurrentEventID = 0;
        moveCaretDown();
        break;
    case KeyAction::PageUp:
        PageUp();
        break;
    case KeyAction::PageDown:
        PageDown();
        break;
    case KeyAction::Text: {
        // The options are fetched first, for the word as it stands without this key, and the host
        // then judges by the key and whether there were any. If it agrees, the key only triggers
        // the completion and is not inserted.
        if (EnableAutocomplete && host().HandlesShouldTriggerAutocomplete() &&
            host().ShouldTriggerAutocomplete(key, fetchAutocompleteOptions())) {
            AutocompleteManual();
            break;
        }
        if (!typing || CurrentEventID == 0 || CurrentEventID + 180 < now)
            CurrentEventID = int(now);
        typing = true;
        if (SelLength() < 1) {
            QString text = key;
            bool closed = false;
            // The closing bracket shares the index of the opening one: "[" is found at 1, and
            // index 1 of the second string is "]". Both go in with one Insert, and the caret then
            // steps back between them. A bracket typed over a selection gets no partner.
            if (AutoCloseBrackets && key.size() == 1) {
                const int which = int(QStringLiteral("([{").indexOf(key));
                if (which >= 0) {
                    text += QStringLiteral(")]}").at(which);
                    closed = true;
                }
            }
            Insert(SelStart(), text);
            if (closed)
                setCaretPos(CaretPos() - 1);
        } else {
            Replace(SelStart(), SelLength(), key, -1);
        }
        if (AutoIndentNewLines) {
            // Return arrives as CR and the keypad's Enter as character 3; both count as a new line
            // here.
            if (key == QLatin1String("\r") || key == QString(QChar(3))) {
                // The caret is already past the inserted line end, so n is the new line and its
                // contents are read afresh after the edit.
                const int n = lines->getLineNumberForOffset(CaretPos(), 0);
                if (IndentNewLine(n, lines->getLine(n), true) > 0)
                    InvalidateLine(n);
            } else if (lines->getLine(CaretLine()) && IndentBlockEndLine(CaretLine(), true) > 0) {
                // Judged by the line's text: its mark is only set when the
                // line is coloured, after the key that made it a block end.
                InvalidateLine(CaretLine());
            }
        }
        updateDesiredColumn(-1);
        break;
    }
    case KeyAction::None:
        break;
    }
    // Restore would clear this flag only after the return, which is too late for the Redraw below.
    mIgnorerepaint = false;
    Redraw(false);
    return true;
}

namespace {
// CR LF counts as one line end, which is why DeleteChars passes in the whole unit beside the caret
// and not a single code unit.
bool isLineEnd(const QString& text) {
    return text == QLatin1String("\r\n") || text == QLatin1String("\n") || text == QLatin1String("\r");
}
}  // namespace

// A selection is removed as it is, whatever the direction or the word flag. Otherwise one
// character or one word goes, and lengths come from charLengthBefore and charLengthAt because a
// character may take two code units.
void CodeEditField::DeleteChars(bool forward, bool word) {
    if (SelLength() >= 1) {
        Replace(SelStart(), SelLength(), QString(), -1);
        return;
    }
    if (!forward) {
        if (word) {
            // A line end goes alone, as Backspace takes it.
            const int c = CaretPos();
            // At the start of the text c is 0, so n is 0 and nothing before the text is read.
            const int n = std::min(c, charLengthBefore(c));
            int p = isLineEnd(TextStorage.getText(c - n, n)) ? c - n : previousNonAlpha(c);
            if (splitsLineEnd(p))  // CR LF goes whole
                --p;
            // With no selection SelStart() equals c, so the removal starts at p. For a caret at 9
            // and a word start at 5 it removes 4 units from offset 5.
            Remove(SelStart() - (c - p), c - p, true);
        } else {
            const int n = charLengthBefore(SelStart());
            Remove(SelStart() - n, n, true);
        }
    } else if (CaretPos() < TextLength()) {
        // At the end of the text neither branch is reached, so Delete does nothing there.
        if (word) {
            const int n = charLengthAt(CaretPos());
            int e = isLineEnd(TextStorage.getText(CaretPos(), n)) ? CaretPos() + n : nextNonAlpha(CaretPos());
            if (splitsLineEnd(e))
                ++e;
            Remove(SelStart(), e - CaretPos(), false);
        }
        else
            Remove(SelStart(), charLengthAt(SelStart()), false);
    }
}

// ---- Caret movement ----

void CodeEditField::updateDesiredColumn(int position) {
    // A character position is kept, not a pixel column. Moving up and down does not update it, so
    // the caret returns to its old column after crossing a shorter line. Typing, deleting and
    // sideways moves do update it; a negative argument means the caret.
    if (lines && lines->Count() != 0)
        desiredColumnCharPos = position < 0 ? CaretPos() : position;
}

int CodeEditField::caretDesiredColumn() {
    // The text may have become shorter since the position was stored, so it is capped at the
    // text's length before it is measured.
    const int p = desiredColumnCharPos < 0 ? CaretPos() : desiredColumnCharPos;
    int x = 0, y = 0;
    XYAtCharPos(std::min(p, TextLength()), x, y);
    // Turns the x in the field into one within the text, as offsetForXPos is given it. With a
    // gutter of 40, a margin of 5, a horizontal scroll of 30 and x at 115, the column is 100.
    return x - LineNumOffset() - LeftMarginOffset() + ScrollPositionX();
}

namespace {
const QString kClosingBrackets = QStringLiteral(")]}");
}

// With Shift, the caret is the fixed anchor and the selection's other end moves. Caret 5 with 5 to
// 8 selected shrinks to 5 to 7; once nothing is selected, the next step gives 4 to 5 with the
// caret still at 5. This relies on changeSelection leaving a caret alone that lies within the new
// range.
void CodeEditField::moveCaretLeft() {
    const bool shift = keyMods.shift;
    auto bracketCheck = [this](int p) {
        const QString ch = TextStorage.getCharAt(p);
        if (IsBlockChar(ch)) {
            if (kClosingBrackets.contains(ch))
                HighlightOpeningBlock(ch, p);
            else
                HighlightClosingBlock(ch, p);
        }
    };
    auto lineAt = [this](int offset) { return lines->getLine(lines->getLineNumberForOffset(offset, 0)); };
    // A plain Left first collapses the selection to its start and moves no further.
    if (!shift && SelLength() >= 1) {
        changeSelection(SelStart(), 0);
    } else if (!shift) {
        int step = charLengthBefore(SelStart());
        if (keyMods.line) {
            if (const auto l = lineAt(SelStart()))
                step = SelStart() - l->offset;
        } else if (keyMods.word) {
            step = SelStart() - previousNonAlpha(SelStart());
        }
        changeSelection(SelStart() - step, 0);
        ViewToCharPos(CaretLine(), CaretPos());
        // Checked after the move, so the bracket looked at is the one the caret has just stepped
        // over.
        bracketCheck(CaretPos());
    } else if (CaretPos() < SelStart() + SelLength()) {
        const int e = SelStart() + SelLength();
        if (keyMods.line) {
            const int index = lines->getLineNumberForOffset(e, 0);
            const auto l = lines->getLine(index);
            // The length may be negative, when the new end falls left of the anchor, and
            // changeSelection then swaps the ends. With the anchor at 12 and the line starting at
            // 5 this gives 5 to 12; with the line starting at 15, the pair 15 and -3 becomes 12 to
            // 15.
            if (l && l->offset < e)
                changeSelection(l->offset, CaretPos() - l->offset);
            ViewToCharPos(index, SelStart() + SelLength());
        } else if (keyMods.word) {
            const int q = previousNonAlpha(e);
            changeSelection(q, CaretPos() - q);
            ViewToCharPos(q);
        } else {
            changeSelection(SelStart(), SelLength() - charLengthBefore(e));
            ViewToCharPos(SelStart() + SelLength());
        }
    } else {
        if (keyMods.line) {
            const int index = lines->getLineNumberForOffset(SelStart(), 0);
            const auto l = lines->getLine(index);
            if (l && l->offset < SelStart())
                changeSelection(l->offset, CaretPos() - l->offset);
            ViewToCharPos(index, SelStart());
        } else if (keyMods.word) {
            // The free end is now left of the anchor or on it, so moving left lengthens the
            // selection.
            const int q = previousNonAlpha(SelStart());
            changeSelection(q, CaretPos() - q);
            ViewToCharPos(SelStart());
        } else {
            const int n = charLengthBefore(SelStart());
            changeSelection(SelStart() - n, SelLength() + n);
            ViewToCharPos(SelStart());
        }
    }
    updateDesiredColumn(CaretPos());
}

// The mirror of moveCaretLeft: without Shift a selection collapses to its end, and with Shift the
// end away from the caret moves right while the caret stays as the anchor.
void CodeEditField::moveCaretRight() {
    const bool shift = keyMods.shift;
    auto lineAt = [this](int offset) { return lines->getLine(lines->getLineNumberForOffset(offset, 0)); };
    if (!shift && SelLength() >= 1) {
        changeSelection(SelStart() + SelLength(), 0);
    } else if (!shift) {
        int step = charLengthAt(SelStart());
        if (keyMods.line) {
            // End stops before the line's delimiter, so the caret stays on its own line.
            if (const auto l = lineAt(SelStart()))
                step = l->textEnd() - SelStart();
        } else if (keyMods.word) {
            step = nextNonAlpha(SelStart()) - SelStart();
        }
        // Read before the move, since the character about to be passed stands at the old position.
        const QString ch = TextStorage.getCharAt(CaretPos());
        if (IsBlockChar(ch)) {
            if (kClosingBrackets.contains(ch))
                HighlightOpeningBlock(ch, CaretPos());
            else
                HighlightClosingBlock(ch, CaretPos());
        }
        changeSelection(SelStart() + step, 0);
        ViewToCharPos(CaretLine(), CaretPos());
    } else if (SelStart() < CaretPos()) {
        if (keyMods.line) {
            const int index = lines->getLineNumberForOffset(SelStart(), 0);
            const auto l = lines->getLine(index);
            // The free end may jump over the anchor. With 5 to 8 selected, the caret at 8 and the
            // text ending at 12, the call gets 12 and -4, which selects 8 to 12.
            if (l && SelStart() < l->offset + l->length()) {
                const int t = l->textEnd();
                changeSelection(t, CaretPos() - t);
            }
            ViewToCharPos(index, SelStart());
        } else if (keyMods.word) {
            const int q = nextNonAlpha(SelStart());
            changeSelection(q, CaretPos() - q);
            ViewToCharPos(q);
        } else {
            const int n = charLengthAt(SelStart());
            changeSelection(SelStart() + n, SelLength() - n);
            ViewToCharPos(SelStart());
        }
    } else {
        // The anchor is at the selection's start here, or nothing is selected, so the right end
        // moves and the selection grows.
        const int e = SelStart() + SelLength();
        if (keyMods.line) {
            const int index = lines->getLineNumberForOffset(e, 0);
            const auto l = lines->getLine(index);
            if (l && e < l->offset + l->length())
                changeSelection(SelStart(), l->textEnd() - SelStart());
            ViewToCharPos(index, SelStart() + SelLength());
        } else if (keyMods.word) {
            const int q = nextNonAlpha(e);
            changeSelection(q, CaretPos() - q);
            ViewToCharPos(q);
        } else {
            changeSelection(SelStart(), SelLength() + charLengthAt(e));
            ViewToCharPos(SelStart() + SelLength());
        }
    }
    updateDesiredColumn(CaretPos());
}

// Moves by lines, not by rows on the screen. Without Shift a selection only collapses to its
// start; with Shift the caret is the anchor and the range from it to the new offset is selected.
void CodeEditField::moveCaretUp() {
    if (!keyMods.shift && SelLength() > 0) {
        changeSelection(SelStart(), 0);
        return;
    }
    // The moving end is the one away from the caret; with no selection both are the same offset.
    const int freeEnd = SelStart() < CaretPos() ? SelStart() : SelStart() + SelLength();
    const int from = lines->getLineNumberForOffset(freeEnd, 0);
    int step = 1;
    // One line less than a screen, so that a line of the old view remains as a guide.
    if (keyMods.screen)
        step = MaxVisibleLines() - 1;
    if (keyMods.document)
        step = from + 1;  // past the first line: offset 0
    int target = from - step;
    int n = 0;
    // Above the first line n keeps its 0, so Up on the first line goes to the start of the text.
    if (target < 0) {
        target = 0;
    } else if (const auto line = lines->getLine(target)) {
        n = offsetForXPos(*line, caretDesiredColumn());
    }
    if (keyMods.shift)
        changeSelection(std::min(CaretPos(), n), std::abs(n - CaretPos()));
    else
        changeSelection(n, 0);
    // The scroll position counts rows, and folded lines take none, so the line index must be
    // converted before the two are compared.
    const int row = mEnablelinefoldings ? rowOfLine(target) : target;
    if (row < ScrollPosition())
        changeScrollValues(ScrollPositionX(), row);
}

// The mirror of moveCaretUp: a plain Down collapses a selection to its end, and a step beyond the
// last line goes to the end of that line's text.
void CodeEditField::moveCaretDown() {
    if (!keyMods.shift && SelLength() > 0) {
        changeSelection(SelStart() + SelLength(), 0);
        return;
    }
    const int freeEnd = SelStart() < CaretPos() ? SelStart() : SelStart() + SelLength();
    const int from = lines->getLineNumberForOffset(freeEnd, 0);
    const int count = lines->Count();
    int step = 1;
    if (keyMods.screen)
        step = MaxVisibleLines() - 1;
    if (keyMods.document)
        step = count - from;  // past the last line: the end of the text
    int target = from + step;
    int n = 0;
    if (target < count) {
        if (const auto line = lines->getLine(target))
            n = offsetForXPos(*line, caretDesiredColumn());
    } else {
        target = count - 1;
        if (const auto line = lines->getLine(target))
            n = line->textEnd();
    }
    if (keyMods.shift)
        changeSelection(std::min(CaretPos(), n), std::abs(n - CaretPos()));
    else
        changeSelection(n, 0);
    const int row = mEnablelinefoldings ? rowOfLine(target) : target;
    const int visible = MaxVisibleLines();
    // Scrolls just far enough to make the target the last visible row. With 20 visible rows and
    // row 30, the first row becomes 11, so rows 11 to 30 show.
    if (row > ScrollPosition() + visible - 1)
        changeScrollValues(ScrollPositionX(), row - visible + 1);
}

// ---- Selection ----

void CodeEditField::changeSelection(int start, int length) {
    // Every change of the selection or the caret in this file ends up here, and this method keeps
    // the pair within the text, off folded lines and outside split characters before it stores
    // them. Asking for the current selection again does nothing: the host is not told and the
    // suggestion is not recomputed.
    if (start == SelStart() && length == SelLength())
        return;
    if (!lines || lines->Count() == 0)
        return;
    // Callers may give a range backwards from its end: 12 with length -3 becomes 9 with length 3.
    if (length < 0) {
        start += length;
        length = -length;
    }
    const int total = TextLength();
    // A request starting before the text keeps its requested end.
    if (start < 0) {
        // For start -3 and length 10 the requested end is 7, so the length becomes 7 and the start
        // 0.
        length = std::max(0, length + start);
        start = 0;
    }
    start = std::min(start, total);
    // Subtracting from the total caps the length without adding start and length, a sum that a
    // very large request could overflow.
    length = std::min(length, total - start);

    int lineIndex = lines->getLineNumberForOffset(start, 0);
    auto line = lines->getLine(lineIndex);
    if (mEnablelinefoldings) {
        bool moved = false;
        // A start that lands in a folded line goes on to the nearest visible one in the direction
        // of travel, at the desired column, so the caret jumps over the fold. The former end of
        // the selection is kept.
        if (start != SelStart() && lineIndex != CaretLine() && line && !line->visible) {
            moved = true;
            const int target = start > SelStart() ? lines->nextVisibleLine(lineIndex)
                                                  : lines->previousVisibleLine(lineIndex);
            if (const auto t = lines->getLine(target)) {
                start = offsetForXPos(*t, caretDesiredColumn());
                lineIndex = target;
                line = t;
                if (length > 0)
                    length = SelStart() + SelLength() - start;
            }
        }
        // The end gets the same treatment, but only when the start was not moved and the length
        // really changes. A growing selection goes to the next visible line, a shrinking one to
        // the previous.
        if (!moved && length >= 1 && length != SelLength()) {
            const int endIndex = lines->getLineNumberForOffset(start + length, 0);
            const auto endLine = lines->getLine(endIndex);
            if (endLine && !endLine->visible) {
                const int target = length > SelLength() ? lines->nextVisibleLine(endIndex)
                                                        : lines->previousVisibleLine(endIndex);
                if (const auto t = lines->getLine(target))
                    length = offsetForXPos(*t, caretDesiredColumn()) - start;
            }
        }
    }
    if (line && start > line->textEnd()) {
        // Inside a CR LF: the start moves out of it, the end stays.
        const int end = start + length;
        // Again the direction decides. In "ab" plus CR LF at offset 0, a start of 3 becomes 4 when
        // coming from 2, and 2 when coming from 4; a fixed choice would leave the caret stuck on
        // one side.
        start = start > SelStart() ? line->offset + line->length() : line->textEnd();
        length = std::max(0, end - start);
        lineIndex = lines->getLineNumberForOffset(start, 0);
        line = lines->getLine(lineIndex);
    }
    // Both ends inside the text, outside surrogate pairs, in order.
    start = std::clamp(start, 0, total);
    length = std::clamp(length, 0, total - start);
    if (!TextStorage.isCharBoundary(start)) {
        const int end = start + length;
        // A start inside a surrogate pair moves one unit on in the direction of travel, and the
        // end stays where it was.
        start += start > SelStart() ? 1 : -1;
        length = std::max(0, end - start);
    }
    // The end only ever moves outwards, so a pair or a CR LF that is partly selected is selected
    // whole.
    if (length > 0 && (!TextStorage.isCharBoundary(start + length) || splitsLineEnd(start + length)))
        ++length;
    // The start may have moved since the line was last looked up, and the caret line and the
    // host's column depend on it.
    lineIndex = lines->getLineNumberForOffset(start, 0);
    line = lines->getLine(lineIndex);

    mSelStart = start;
    mSelLength = length;
    // A caret that still lies within the new range stays put as the anchor, which is what lets
    // Shift selections grow and shrink from one point. An empty range, or one that excludes the
    // caret, takes it to the start.
    if (length == 0 || CaretPos() < start || CaretPos() > start + length) {
        if (lineIndex != CaretLine()) {
            // Both lines: the gutter marks the caret's line.
            InvalidateLine(CaretLine());
            // Stored between the two calls so that the old line and the new one are both marked
            // for repainting.
            mCaretline = lineIndex;
            InvalidateLine(lineIndex);
        }
        mCaretPos = start;
        if (mQuietSelection > 0)
            mQuietViewPending = true;
        else
            ViewToCharPos(CaretLine(), CaretPos());
    }
    // A run of edits restarts the blinking once, as it ends.
    if (mQuietSelection > 0)
        mBlinkerPending = true;
    else
        enableBlinker(length == 0);
    // The host gets a line counted from 1 but a column counted from 0. It is not told during an
    // undo, and within a quiet run the notice is only marked as pending.
    if (!UndoMgr.isUndoing() && line) {
        if (mQuietSelection > 0)
            mSelChangedPending = true;
        else
            host().SelChanged(lineIndex + 1, start - line->offset, length);
    }
    // Cut and Copy follow the selection at once (their shortcuts too).
    if (mQuietSelection == 0 && MenuHooks::Refresh)
        MenuHooks::Refresh();
    // Any suggestion belongs to the old caret position, so it is cleared first and worked out anew
    // only at the end of a line's text. The line is repainted either way, to wipe off a suggestion
    // that is gone.
    if (length == 0 && EnableAutocomplete) {
        trailingSuggestion.clear();
        if (line && CaretPos() == line->textEnd())
            AutocompleteEOL();
        InvalidateLine(CaretLine());
    }
}

void CodeEditField::setSelStart(int value) {
    // Setting the start drops the selection, so a caller wanting a range sets the start first and
    // the length after it.
    changeSelection(value, 0);
    Redraw(false);
}

void CodeEditField::setSelLength(int value) {
    // A negative value selects to the left: with the start at 10, -4 gives 6 to 10.
    changeSelection(SelStart(), value);
    Redraw(false);
}

void CodeEditField::setCaretPos(int value) {
    // Setting the caret where it already stands keeps the selection; any other position collapses
    // it.
    if (value != mCaretPos)
        changeSelection(value, 0);
}

void CodeEditField::SelectLine(int line, bool redraw) {
    const auto l = lines ? lines->getLine(line) : nullptr;
    if (!l) {
        EditFieldHooks::beep();
        return;
    }
    // Must come before the selection is set, because changeSelection would move a start in a
    // folded line to a visible neighbour.
    if (!l->visible)
        lines->revealLine(line);
    // The delimiter is left out, so typing over the selected line does not join it to the next.
    changeSelection(l->offset, l->length() - l->delimiterLength);
    if (redraw)
        Redraw(false);
}

// ---- Mouse ----

void CodeEditField::mousePressEvent(QMouseEvent* event) {
    const bool contextual = event->button() == Qt::RightButton;
    if (event->button() != Qt::LeftButton && !contextual) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    bool taken = false;
    guarded([&] {
        taken = Event_MouseDown(p.x(), p.y(), event->modifiers() & Qt::ShiftModifier, contextual);
    });
    // Only a left press that was taken opens the way for drags and the release; a right press
    // never does, even if the host took it.
    mouseTaken = taken && !contextual;
    event->setAccepted(taken);
}

void CodeEditField::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double clicks are told apart at the release (checkDoubleClick).
    mousePressEvent(event);
}

void CodeEditField::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    guarded([&] {
        // A drag counts only if this field took the press. Moves with no button held go to the
        // hover handling, and other combinations are dropped.
        if (mouseTaken && (event->buttons() & Qt::LeftButton))
            Event_MouseDrag(p.x(), p.y());
        else if (event->buttons() == Qt::NoButton)
            Event_MouseMove(p.x(), p.y());
    });
}

void CodeEditField::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !mouseTaken)
        return;
    // Cleared before the handler runs, so a throw there cannot leave the field in a drag.
    mouseTaken = false;
    const QPoint p = event->position().toPoint();
    guarded([&] { Event_MouseUp(p.x(), p.y()); });
}

void CodeEditField::wheelEvent(QWheelEvent* event) {
    // This local hides the member of the same name: here it is the number of lines per wheel
    // notch.
    const int lines = QApplication::wheelScrollLines();
    wheelRemainderX -= event->angleDelta().x();
    wheelRemainderY -= event->angleDelta().y();
    // A notch is 120 units, and fine wheels and touchpads send less, so the rest is carried over.
    // Three deltas of -50 add up to 150, which gives one step down and leaves 30. The signs are
    // turned round so that positive means down and right.
    const int stepsX = wheelRemainderX / 120, stepsY = wheelRemainderY / 120;
    wheelRemainderX %= 120;
    wheelRemainderY %= 120;
    const QPoint p = event->position().toPoint();
    if (stepsX != 0 || stepsY != 0)
        guarded([&] { Event_MouseWheel(p.x(), p.y(), stepsX * lines, stepsY * lines); });
    event->accept();
}

// The result says whether the press is taken. The host may take it first; a right press it leaves
// is refused without touching the selection, so a context menu can still act on the selected text.
bool CodeEditField::Event_MouseDown(int x, int y, bool shift, bool contextual) {
    if (!lines)
        return false;
    CurrentEventID = 0;
    if (!hasFocus)
        setFocus(Qt::MouseFocusReason);
    DragTextOnDrag = false;
    if (host().MouseDown(x, y))
        return true;
    if (contextual)
        return false;
    mIgnorerepaint = true;
    const int pos = CharPosAtXY(x, y);
    const int L = LineNumOffset();
    if (shift) {
        changeSelection(std::min(pos, CaretPos()), std::abs(pos - CaretPos()));
    } else if (x < L) {
        selectedLine = lines->getLineNumberForOffset(pos, 0);
        // The strip at the gutter's right edge, as wide as the fold marker plus 2 pixels, toggles
        // the fold. With a gutter of 40 and a marker of 10 it starts at x 28; a press further left
        // selects the line.
        if (mEnablelinefoldings && x >= L - BlockStartImage().width() - 2) {
            ToggleLineFold(selectedLine);
        } else {
            SelectLine(selectedLine, false);
            host().GutterClicked(selectedLine, x, y);
        }
    } else if (SelLength() > 0 && SelStart() <= pos && pos <= SelStart() + SelLength()) {
        // The press only arms a drag and keeps the selection, since nothing tells yet whether the
        // pointer will move. Event_MouseUp collapses the selection if it did not.
        DragTextOnDrag = true;
    } else {
        // Marks the press as one in the text, so a drag that strays over the gutter does not start
        // selecting whole lines.
        selectedLine = -1;
        changeSelection(pos, 0);
    }
    updateDesiredColumn(-1);
    lastMouseDownX = x;
    lastMouseDownY = y;
    mIgnorerepaint = false;
    Redraw(false);
    return true;
}

void CodeEditField::Event_MouseDrag(int x, int y) {
    if (!lines)
        return;
    // Until the pointer is 4 pixels from the press on at least one axis, the movement counts as an
    // unsteady click.
    if (std::abs(x - lastMouseDownX) < 4 && std::abs(y - lastMouseDownY) < 4)
        return;
    if (DragTextOnDrag) {
        HandleTextDrag(x, y);
        return;
    }
    mIgnorerepaint = true;
    // The selection follows the pointer first, and the scrolling comes after, so the position is
    // read from the view the user was pointing at.
    HandleDragOnGutter(x, y);
    HandleVerticalMouseDrag(x, y);
    HandleHorizontalMouseDrag(x, y);
    mIgnorerepaint = false;
    Redraw(false);
}

void CodeEditField::Event_MouseUp(int x, int y) {
    if (!lines || x <= LineNumOffset())
        return;
    // checkDoubleClick: two releases in the text, the first leaving no
    // selection, within the double-click time and 4 pixels.
    if (SelLength() <= 0) {
        // The time and place are stored at each such release, to be compared with the next. A
        // double click ends here and the host gets no MouseUp for it.
        const qint64 now = EditFieldHooks::ticks();
        const bool isDouble = now - lastClickTicks <= EditFieldHooks::doubleClickTicks() &&
                              std::abs(x - lastMouseUpX) <= 4 && std::abs(y - lastMouseUpY) <= 4;
        lastClickTicks = now;
        lastMouseUpX = x;
        lastMouseUpY = y;
        if (isDouble) {
            handleDoubleClick(x);
            return;
        }
    }
    host().MouseUp(x, y);
    if (DragTextOnDrag) {
        DragTextOnDrag = false;
        // With no DragTextSelection the armed drag never began, so this was a plain click into the
        // selection and the caret goes there.
        if (!DragTextSelection)
            changeSelection(CharPosAtXY(x, y), 0);
        DragSource = nullptr;
        DragTextSelection.reset();
        InvalidateAllLines();
        Redraw(false);
    }
}

void CodeEditField::Event_MouseMove(int x, int y) {
    host().MouseMove(x, y);
    if (x > LineNumOffset()) {
        if (!cursorIsIbeam) {
            setCursor(Qt::IBeamCursor);
            cursorIsIbeam = true;
        }
    } else {
        setCursor(Qt::ArrowCursor);
        cursorIsIbeam = false;
    }
}

bool CodeEditField::Event_MouseWheel(int x, int y, int deltaX, int deltaY) {
    (void)x;
    (void)y;
    // Sideways the scroll position is in pixels, so a step is 5 of them; vertically it is in rows.
    changeScrollValues(ScrollPositionX() + 5 * deltaX, ScrollPosition() + deltaY);
    return false;
}

void CodeEditField::handleDoubleClick(std::optional<int> pointerX) {
    const int caret = CaretPos();
    const auto line = lines ? lines->getLine(CaretLine()) : nullptr;
    const int lineStart = line ? line->offset : 0;
    const int lineEnd = line ? line->textEnd() : TextLength();
    // The character under the pointer: the one before the caret when the
    // pointer is left of it (the right half of that character) or right of
    // the line's text. Without a pointer, the one before the caret when
    // the caret stands before whitespace or at the line's end.
    bool before;
    // XYAtCharPos gives the caret's x, so a pointer left of it is over the character before the
    // caret. At the line's end nothing follows the caret, so the one before it is taken as well.
    if (pointerX) {
        int x = 0, y = 0;
        XYAtCharPos(caret, CaretLine(), x, y);
        before = *pointerX < x || caret >= lineEnd;
    } else {
        before = caret >= lineEnd || IsWhitespace(TextStorage.getText(caret, charLengthAt(caret)));
    }
    int at = caret;
    // Never steps back over the start of the line, so a double click does not pick up the line end
    // above.
    if (before && caret > lineStart)
        at = caret - charLengthBefore(caret);
    const QString ch = at < TextLength() ? TextStorage.getText(at, charLengthAt(at)) : QString();
    // Nothing in an empty line at the end of the text.
    if (ch.isEmpty())
        return;
    int start = caret, end = caret;
    // A bracket selects what stands between it and its partner, without the two. In "(abc)",
    // clicking either one selects 1 to 4. With no partner the selection stays as it is.
    if (IsBlockChar(ch)) {
        if (!QStringLiteral("([{").contains(ch)) {
            const int p = PreviousBlockChar(ch, at);
            if (p < 0)
                return;
            start = p + 1;
            end = at;
        } else {
            const int p = NextBlockChar(ch, at);
            if (p < 0)
                return;
            start = at + 1;
            end = p;
        }
    } else if (IsWhitespace(ch)) {
        start = previousNonWhitespace(at + 1);
        end = nextNonWhitespace(at, -1);
    } else if (IsAlpha(ch)) {
        // The scans test from the neighbours of the character clicked on.
        start = previousNonAlpha(at + 1);
        end = nextNonAlpha(at);
    } else {
        start = previousAlpha(at + 1);
        end = nextAlpha(at);
    }
    changeSelection(start, end - start);
    Redraw(false);
}

void CodeEditField::HandleDragOnGutter(int x, int y) {
    const int pos = CharPosAtXY(x, y);
    // While the pointer stays in the gutter, whole lines are selected from the pressed one to the
    // one under it, in either direction. Once it leaves, the selection runs by characters from the
    // caret.
    if (selectedLine >= 0 && x < LineNumOffset()) {
        const int line = lines->getLineNumberForOffset(pos, 0);
        const auto first = lines->getLine(std::min(selectedLine, line));
        const auto last = lines->getLine(std::max(selectedLine, line));
        if (first && last)
            changeSelection(first->offset, last->textEnd() - first->offset);
    } else {
        changeSelection(std::min(pos, CaretPos()), std::abs(pos - CaretPos()));
    }
}

void CodeEditField::HandleVerticalMouseDrag(int x, int y) {
    (void)x;
    if (y >= 0 && y <= height())
        return;
    const int H = TextHeight();
    // Division drops the fraction, so a pointer less than a row outside does not scroll, and one
    // further away scrolls faster. With a row height of 16, y at -40 gives -2 rows.
    const int rows = y < 0 ? y / H : (y - height()) / H;
    const qint64 now = EditFieldHooks::ticks();
    // Limits the scrolling to one step in more than 5 ticks, however quickly the move events
    // arrive.
    if (now > lastDragTicks + 5) {
        changeScrollValues(ScrollPositionX(), ScrollPosition() + rows);
        lastDragTicks = now;
    }
}

void CodeEditField::HandleHorizontalMouseDrag(int x, int y) {
    (void)y;
    const int L = LineNumOffset();
    // Scrolls by as many pixels as the pointer is beyond the edge of the text: with a gutter of 40
    // and x at 30, by 10 to the left for each drag event.
    if (x < L)
        changeScrollValues(ScrollPositionX() + x - L, ScrollPosition());
    else if (x > width())
        changeScrollValues(ScrollPositionX() + x - width(), ScrollPosition());
}

QImage CodeEditField::SelectedTextDragImage() {
    QString text = SelText().left(200) + QLatin1Char(' ');
    if (SelLength() > 200)
        text += QStringLiteral("...");
    const QFont font = PainterGraphics::fontFor(mTextFont, mTextSize);
    const QFontMetricsF metrics(font);
    // The picture is no wider than the field, and at least 1 pixel wide because a QImage of no
    // width is null and cannot be painted on.
    const int w = std::max(1, std::min(int(metrics.horizontalAdvance(text + QLatin1Char(' '))), width()));
    // Measures the wrapped text at that width; the height of 100000 only gives it room, and the
    // picture takes the height really used.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, w, 100000), Qt::TextWrapAnywhere, text);
    QImage picture(w, std::max(1, int(bounds.height())), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, w, picture.height()), Qt::TextWrapAnywhere, text);
    return picture;
}

void CodeEditField::HandleTextDrag(int x, int y) {
    (void)x;
    (void)y;
    // Set before the drag starts, as the drop handlers rely on it: Event_DragOver leaves the
    // selection alone while it is set, and Event_DropObject takes from it the text to remove.
    DragTextSelection = DataRange(SelStart(), SelLength());
    const QImage picture = SelectedTextDragImage();
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(SelText());
    // The drag object owns the data from here on, so it is not deleted separately.
    drag->setMimeData(data);
    QPixmap pixmap = QPixmap::fromImage(picture);
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    DragSource = this;
    EditFieldHooks::runDrag(*drag);
    drag->deleteLater();
    // Qt sends no release after a drag: the release's clean-up runs here.
    mouseTaken = false;
    DragTextOnDrag = false;
    DragSource = nullptr;
    DragTextSelection.reset();
    InvalidateAllLines();
    Redraw(false);
}

// ---- Drag and drop ----

void CodeEditField::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || !(data->hasText() || data->hasFormat(QStringLiteral("objectID")))) {
        event->ignore();
        return;
    }
    guarded([&] { Event_DragEnter(); });
    event->acceptProposedAction();
}

void CodeEditField::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint p = event->position().toPoint();
    guarded([&] { Event_DragOver(p.x(), p.y()); });
    // Within this field the text is moved. Event_DropObject removes the original itself, so the
    // source need not act on the result.
    if (event->source() == this && (event->possibleActions() & Qt::MoveAction)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void CodeEditField::dropEvent(QDropEvent* event) {
    if (event->mimeData())
        guarded([&] { Event_DropObject(*event->mimeData()); });
    // Text from another field is copied: the source keeps it.
    if (event->source() == this && (event->possibleActions() & Qt::MoveAction))
        event->setDropAction(Qt::MoveAction);
    else
        event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool CodeEditField::Event_DragEnter() {
    setFocus(Qt::OtherFocusReason);
    return false;
}

bool CodeEditField::Event_DragOver(int x, int y) {
    // Remembered for Event_DropObject, which inserts here and does not look at the drop's own
    // position.
    DragTextPos = CharPosAtXY(x, y);
    // For text from elsewhere the caret follows the pointer. During a drag of this field's own
    // text the selection must stay, as it shows what is being moved.
    if (!DragTextSelection)
        changeSelection(DragTextPos, 0);
    CaretState = true;
    mCaretShown = true;
    Redraw(false);
    return false;
}

void CodeEditField::Event_DropObject(const QMimeData& item) {
    if (!item.hasText() || !lines)
        return;
    // One new id covers both the removal and the insertion below.
    CurrentEventID = int(EditFieldHooks::ticks());
    mIgnorerepaint = true;
    const bool fromSelf = DragSource == this;
    // Dropping the text onto itself, either edge included, changes nothing.
    if (fromSelf && DragTextSelection && DragTextSelection->offset <= DragTextPos &&
        DragTextPos <= DragTextSelection->EndOffset()) {
        mIgnorerepaint = false;
        return;
    }
    if (fromSelf && DragTextSelection)
        Remove(DragTextSelection->offset, DragTextSelection->length(), false);
    int position = DragTextPos;
    // The removal above has moved all that followed it. With 5 to 10 selected and a drop at 20,
    // the text goes in at 15; a drop before the selection needs no change.
    if (DragTextSelection && DragTextPos > DragTextSelection->EndOffset())
        position = DragTextPos - DragTextSelection->length();
    const QString text = item.text();
    Insert(std::clamp(position, 0, TextLength()), text);
    // The negative length reaches back from the caret after the insertion, so the dropped text
    // ends up selected.
    changeSelection(SelStart(), -int(text.size()));
    mIgnorerepaint = false;
    // For a drag from this field, HandleTextDrag still runs and does this clean-up itself once the
    // drag is over.
    if (!fromSelf) {
        DragTextOnDrag = false;
        DragSource = nullptr;
        DragTextSelection.reset();
        InvalidateAllLines();
    }
    setFocus(Qt::OtherFocusReason);
    Redraw(false);
}

// ---- Focus ----

void CodeEditField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    guarded([&] { Event_GotFocus(); });
}

void CodeEditField::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    guarded([&] { Event_LostFocus(); });
}

bool CodeEditField::focusNextPrevChild(bool next) {
    (void)next;
    return false;  // Tab is typed
}

void CodeEditField::Event_GotFocus() {
    hasFocus = true;
    host().GotFocus();
    // The caret blinks only when nothing is selected, the same rule changeSelection applies.
    enableBlinker(SelLength() == 0);
    Redraw(false);
    mCurrentfocusedfield = this;
}

void CodeEditField::Event_LostFocus() {
    // Ends the run of edits, so typing after a return to the field takes a new id.
    CurrentEventID = 0;
    hasFocus = false;
    host().LostFocus();
    enableBlinker(false);
    Redraw(false);
}

void CodeEditField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A field that is already open is not opened again when it is shown after being hidden.
    if (!opened)
        Open();
}
