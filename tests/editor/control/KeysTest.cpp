/*
 * Drives a text field with synthetic key presses and checks what each one leaves behind: the text,
 * the selection, the caret, the scroll position or the open undo group. A test sets the text,
 * places the caret or a selection, then presses keys through the fixture's helper, which also
 * tells whether the field took the key. Offsets count UTF-16 units, so a line end of CR LF or a
 * letter with a combining mark takes two. Since a key acts on the state the last one left, the
 * order of presses within a test matters.
 */
#include "FieldTestSupport.h"

#include <QTest>

// Adds key delivery and a selection check to the shared field fixture. GoogleTest builds a new
// fixture object for each test, so no state carries over from one test to the next, only between
// the presses within one.
class KeysTest : public FieldTest {
protected:
    // Presses the key on the widget; returns whether the field took it.
    bool press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        // The event can live on the stack because sendEvent delivers it before returning and takes
        // no ownership. By the time isAccepted is read, the key has had its whole effect.
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(field.get(), &event);
        // A QKeyEvent starts out accepted, so false means that a handler explicitly ignored it.
        return event.isAccepted();
    }
    // The caret is checked apart from the start because it may stand at either end of a selection:
    // Shift+Left from 3 to 0 gives start 0, length 3 and caret 3.
    void expectSelection(int start, int length, int caret) {
        EXPECT_EQ(field->SelStart(), start);
        EXPECT_EQ(field->SelLength(), length);
        EXPECT_EQ(field->CaretPos(), caret);
    }
};

// In the Shift rows CaretPos stays where the selection began, and only the other end moves.
// Shift+Home from 12 gives start 8, length 4, caret 12; Shift+End from 12 gives start 12, length
// 6, caret 12. Without Shift the length is 0 and the caret equals the start.
TEST_F(KeysTest, EveryRowOfTheKeyTableWithAndWithoutShift) {
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int caret;  // where the caret starts
        // The expected selection start, its length and the value of CaretPos after the key.
        int start, length, caretAfter;
    };
    // "one two\nthree four\nfive": line 1 starts at 8, line 2 at 19.
    const Row rows[] = {
        {"Left", Qt::Key_Left, Qt::NoModifier, 10, 9, 0, 9},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, 10, 9, 1, 10},
        {"Right", Qt::Key_Right, Qt::NoModifier, 10, 11, 0, 11},
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier, 10, 10, 1, 10},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 16, 14, 0, 14},
        {"Shift+Ctrl+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 16, 14, 2, 16},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 9, 13, 0, 13},
        {"Shift+Ctrl+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, 9, 9, 4, 9},
        {"Home", Qt::Key_Home, Qt::NoModifier, 12, 8, 0, 8},
        {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, 12, 8, 4, 12},
        {"End", Qt::Key_End, Qt::NoModifier, 12, 18, 0, 18},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier, 12, 12, 6, 12},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 12, 0, 0, 0},
        {"Shift+Ctrl+Home", Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 12, 0, 12, 12},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 12, 23, 0, 23},
        {"Shift+Ctrl+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 12, 12, 11, 12},
        {"Up", Qt::Key_Up, Qt::NoModifier, 10, 2, 0, 2},
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, 10, 2, 8, 10},
        {"Down", Qt::Key_Down, Qt::NoModifier, 10, 21, 0, 21},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, 10, 10, 11, 10},
    };
    for (const Row& r : rows) {
        field->setText(QStringLiteral("one two\nthree four\nfive"));
        // Up and Down keep the column of the last sideways move.
        field->setSelStart(r.caret - 1);
        press(Qt::Key_Right);
        EXPECT_TRUE(press(r.key, r.mods)) << r.name;
        EXPECT_EQ(field->SelStart(), r.start) << r.name;
        EXPECT_EQ(field->SelLength(), r.length) << r.name;
        EXPECT_EQ(field->CaretPos(), r.caretAfter) << r.name;
    }
}

TEST_F(KeysTest, CtrlHomeAndEndReachTheEndsWhenTheCaretLineIsOffScreen) {
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    field->setText(text);
    // Three characters into the line, so that a key which reached only the line's own start or end
    // would not pass for one that reached the end of the text.
    field->setSelStart(field->CharPosAtLineNum(100) + 3);
    field->setScrollPosition(0);  // the caret's line lies below the view
    EXPECT_TRUE(press(Qt::Key_End, Qt::ControlModifier));
    EXPECT_EQ(field->CaretPos(), field->TextLength());
    field->setSelStart(field->CharPosAtLineNum(100) + 3);
    field->setScrollPosition(190);
    EXPECT_TRUE(press(Qt::Key_Home, Qt::ControlModifier));
    EXPECT_EQ(field->CaretPos(), 0);
    // The view has to follow the caret to the top, not just the caret move there.
    EXPECT_EQ(field->ScrollPosition(), 0);
}

TEST_F(KeysTest, AltUpAndDownMoveAScreenLessOneLine) {
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("line\n");
    field->setText(text);
    // One line less than the view holds. The checks below need the field to be low enough that
    // twice this number stays within the 100 lines and that 50 less this number is not negative.
    const int screen = field->MaxVisibleLines() - 1;
    field->setSelStart(0);
    EXPECT_TRUE(press(Qt::Key_Down, Qt::AltModifier));
    EXPECT_EQ(field->CaretLine(), screen);
    EXPECT_TRUE(press(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier));

    // With Shift the caret position stays at the line the first press reached, and the selection's
    // far end moves on by the same distance. If screen were 10, at five characters a line the
    // selection would run from offset 50 to 100.
    EXPECT_EQ(field->CaretPos(), field->CharPosAtLineNum(screen));
    EXPECT_EQ(field->SelStart() + field->SelLength(), field->CharPosAtLineNum(2 * screen));
    field->setSelStart(field->CharPosAtLineNum(50));
    EXPECT_TRUE(press(Qt::Key_Up, Qt::AltModifier));
    EXPECT_EQ(field->CaretLine(), 50 - screen);
}

TEST_F(KeysTest, PageKeysMoveTheViewOnlyWithOrWithoutShift) {
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("line\n");
    field->setText(text);
    // Selects "ine" on the second line. A selection with a length shows a page key that moves the
    // caret, drops the selection or, with Shift, extends it.
    field->changeSelection(6, 3);
    // Paging scrolls by the full number of visible lines, unlike the Alt moves, which go one line
    // less.
    const int page = field->MaxVisibleLines();
    EXPECT_TRUE(press(Qt::Key_PageDown));
    EXPECT_EQ(field->ScrollPosition(), page);
    EXPECT_TRUE(press(Qt::Key_PageDown, Qt::ShiftModifier));
    EXPECT_EQ(field->ScrollPosition(), 2 * page);
    EXPECT_TRUE(press(Qt::Key_PageUp, Qt::ShiftModifier));
    EXPECT_TRUE(press(Qt::Key_PageUp));
    EXPECT_EQ(field->ScrollPosition(), 0);
    expectSelection(6, 3, 6);
}

TEST_F(KeysTest, CtrlBackspaceAndDeleteDeleteWords) {
    field->setText(QStringLiteral("foo bar baz"));
    field->setSelStart(7);
    // The word before the caret goes and the blanks around it stay: "bar" at 4 to 7 is removed,
    // which leaves two blanks between "foo" and "baz".
    EXPECT_TRUE(press(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(field->Text(), QStringLiteral("foo  baz"));
    field->setSelStart(0);
    // Deleting forward also stops at the word's end, so both blanks remain for the plain Delete
    // below, which takes one of them.
    EXPECT_TRUE(press(Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_EQ(field->Text(), QStringLiteral("  baz"));
    EXPECT_TRUE(press(Qt::Key_Delete));
    EXPECT_EQ(field->Text(), QStringLiteral(" baz"));
    field->setSelStart(4);
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(field->Text(), QStringLiteral(" ba"));
}

// Word moves and deletions take letters of every script, with their marks,
// as word characters.
TEST_F(KeysTest, WordMovesAndDeletionsKnowLettersOfEveryScript) {
    struct Row {
        const char* name;
        QString text;
        Qt::Key key;
        int caret, caretAfter;
    };
    const QString naive = QStringLiteral("na\u00EFve");
    const QString privet = QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442");
    const QString nihongo = QStringLiteral("\u65E5\u672C\u8A9E");
    // The accent is a code unit of its own, so the word is five units long. A word move that took
    // the mark for a separator would stop at 4 instead of 5.
    const QString cafe = QStringLiteral("cafe\u0301");
    const Row rows[] = {
        {"Ctrl+Right over naive", naive + QStringLiteral(" x"), Qt::Key_Right, 0, 5},
        {"Ctrl+Left over naive", QStringLiteral("x ") + naive, Qt::Key_Left, 7, 2},
        {"Ctrl+Right over Cyrillic", privet + QStringLiteral(", x"), Qt::Key_Right, 0, 6},
        {"Ctrl+Left over Cyrillic", QStringLiteral("x ") + privet, Qt::Key_Left, 8, 2},
        {"Ctrl+Right over Han", nihongo + QStringLiteral("\u3002"), Qt::Key_Right, 0, 3},
        {"Ctrl+Right over a combining accent", cafe + QStringLiteral(" x"), Qt::Key_Right, 0, 5},
        {"Ctrl+Left over a combining accent", QStringLiteral("x ") + cafe, Qt::Key_Left, 7, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        field->setText(r.text);
        field->setSelStart(r.caret);
        EXPECT_TRUE(press(r.key, Qt::ControlModifier));
        expectSelection(r.caretAfter, 0, r.caretAfter);
    }
    // Word deletion must use the same boundaries as the word moves above: the six Cyrillic letters
    // from 2 to 8 go at once, and so does the accented word with its mark.
    field->setText(QStringLiteral("x ") + privet);
    field->setSelStart(8);
    EXPECT_TRUE(press(Qt::Key_Backspace, Qt::ControlModifier));
    EXPECT_EQ(field->Text(), QStringLiteral("x "));
    field->setText(cafe + QStringLiteral(" x"));
    field->setSelStart(0);
    EXPECT_TRUE(press(Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_EQ(field->Text(), QStringLiteral(" x"));
}

TEST_F(KeysTest, ShortcutsFunctionKeysAndEscapeAreLeftToTheWindow) {
    field->setText(QStringLiteral("abc"));
    field->setSelStart(1);
    // These presses carry text, some of it printable, so the modifiers and not the text must
    // decide that nothing is typed. An ignored key can go on to the window's own shortcuts.
    EXPECT_FALSE(press(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")));
    EXPECT_FALSE(press(Qt::Key_S, Qt::ControlModifier, QStringLiteral("s")));
    EXPECT_FALSE(press(Qt::Key_X, Qt::MetaModifier, QStringLiteral("x")));
    EXPECT_FALSE(press(Qt::Key_F, Qt::AltModifier, QStringLiteral("f")));
    EXPECT_FALSE(press(Qt::Key_E, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("E")));
    EXPECT_FALSE(press(Qt::Key_Return, Qt::AltModifier, QStringLiteral("\r")));
    EXPECT_EQ(field->Text(), QStringLiteral("abc"));
    // AltGr types the character of its level.
    EXPECT_TRUE(press(Qt::Key_At, Qt::GroupSwitchModifier, QStringLiteral("@")));
    EXPECT_EQ(field->Text(), QStringLiteral("a@bc"));
    field->setText(QStringLiteral("abc"));
    field->setSelStart(1);
    EXPECT_FALSE(press(Qt::Key_F5));
    // Escape carries a control character as its text, which must not be inserted, whereas the tab
    // pressed below is a control character that must be.
    EXPECT_FALSE(press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")));
    EXPECT_EQ(field->Text(), QStringLiteral("abc"));
    EXPECT_TRUE(press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    EXPECT_TRUE(press(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")));
    EXPECT_EQ(field->Text(), QStringLiteral("ax\tbc"));
}

TEST_F(KeysTest, HomeAndEndEndTheUndoGroupPagingDoesNot) {
    field->setText(QString());
    field->type(QStringLiteral("ab"));
    press(Qt::Key_PageDown);
    // The id stays nonzero after paging, so the group begun by typing is still open; zero means
    // that none is.
    EXPECT_NE(field->CurrentEventID, 0);
    press(Qt::Key_Home);
    EXPECT_EQ(field->CurrentEventID, 0);
    // Typing again opens a new group; without it the zero left by Home would satisfy the last
    // check whatever Ctrl+End did.
    field->type(QStringLiteral("c"));
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(field->CurrentEventID, 0);
}

TEST_F(KeysTest, AHostThatTakesTheKeySuppressesEditing) {
    field->setText(QStringLiteral("abc"));
    host.takeKeys = true;
    // The key counts as taken although the text stays the same, because the host has handled it in
    // the field's place.
    EXPECT_TRUE(press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(field->Text(), QStringLiteral("abc"));
}

TEST_F(KeysTest, ShiftLeftAtTheStartLeavesTheSelection) {
    field->setText(QStringLiteral("abcdef"));
    field->setSelStart(3);
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Left, Qt::ShiftModifier);
    expectSelection(0, 3, 3);
    // Counted just before the press, so that the last check sees this press alone: at the start of
    // the text the selection cannot grow, yet the host is still told once.
    const size_t events = host.selChanged.size();
    press(Qt::Key_Left, Qt::ShiftModifier);
    expectSelection(0, 3, 3);
    EXPECT_EQ(host.selChanged.size(), events + 1);
}

// CR LF is one step for every key, as a surrogate pair and a letter with
// its combining marks are: no key leaves half of one behind or selected.
TEST_F(KeysTest, LineEndsAndGraphemesAreOneStepForEveryKey) {
    const QString acute = QStringLiteral("e\u0301");        // e + combining acute
    // Two UTF-16 units, a surrogate pair, so one step over it moves the offset by 2.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // outside the BMP
    struct Case {
        const char* name;
        QString text;
        int caret;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text2;  // the text afterwards
        int start, length;
    };
    // CR is at 2, LF at 3 and "cd" starts at 4, so a step over the line end goes between 2 and 4
    // and never rests on 3. At a line's edge the Ctrl deletions take just the line end and leave
    // the neighbouring word.
    const QString crlf = QStringLiteral("ab\r\ncd");
    const Case cases[] = {
        {"Backspace at a line's start", crlf, 4, Qt::Key_Backspace, {}, "abcd", 2, 0},
        {"Delete at a line's end", crlf, 2, Qt::Key_Delete, {}, "abcd", 2, 0},
        {"Ctrl+Backspace at a line's start", crlf, 4, Qt::Key_Backspace, Qt::ControlModifier, "abcd", 2, 0},
        {"Ctrl+Delete at a line's end", crlf, 2, Qt::Key_Delete, Qt::ControlModifier, "abcd", 2, 0},
        {"Left at a line's start", crlf, 4, Qt::Key_Left, {}, crlf, 2, 0},
        {"Right at a line's end", crlf, 2, Qt::Key_Right, {}, crlf, 4, 0},
        {"Shift+Left at a line's start", crlf, 4, Qt::Key_Left, Qt::ShiftModifier, crlf, 2, 2},
        {"Shift+Right at a line's end", crlf, 2, Qt::Key_Right, Qt::ShiftModifier, crlf, 2, 2},
        {"Right over a letter and its mark", acute + "x", 0, Qt::Key_Right, {}, acute + "x", 2, 0},
        {"Left over a letter and its mark", acute + "x", 2, Qt::Key_Left, {}, acute + "x", 0, 0},
        {"Backspace after a letter and its mark", "a" + acute + "x", 3, Qt::Key_Backspace, {}, "ax", 1, 0},
        {"Delete before a letter and its mark", "a" + acute + "x", 1, Qt::Key_Delete, {}, "ax", 1, 0},
        {"Shift+Right over a pair", clef + "x", 0, Qt::Key_Right, Qt::ShiftModifier, clef + "x", 0, 2},
        {"Backspace after a pair", "a" + clef, 3, Qt::Key_Backspace, {}, "a", 1, 0},
    };
    for (const Case& c : cases) {
        field->setText(c.text);
        field->changeSelection(c.caret, 0);
        EXPECT_TRUE(press(c.key, c.mods)) << c.name;
        EXPECT_EQ(field->Text(), c.text2) << c.name;
        EXPECT_EQ(field->SelStart(), c.start) << c.name;
        EXPECT_EQ(field->SelLength(), c.length) << c.name;
    }
    // A selection typed over after Shift+Left leaves no lone LF.
    field->setText(crlf);
    field->changeSelection(4, 0);
    // Selects CR and LF together, 2 to 4, so the typed letter replaces both and joins the lines as
    // "abxcd".
    press(Qt::Key_Left, Qt::ShiftModifier);
    press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(field->Text(), QStringLiteral("abxcd"));
}
