/*
 * Feeds presses, drags, releases and drops straight into the field's event methods and checks
 * selection, caret, scrolling and text. A press decides what follows: a spot in the gutter selects
 * or folds lines, one in the selected text prepares a text drag, and other text places the caret.
 * Time comes from the fixture's tick counter, which the tests advance by hand to make clicks pair
 * up or scrolling wait. Text drags go through a hook that plays the enter, over and drop steps
 * while the drag is still running. Pixel positions are computed from the field's own layout, since
 * font widths differ.
 */
#include "FieldTestSupport.h"

#include <QDrag>
#include <QMimeData>

class MouseTest : public FieldTest {
protected:
    // Field x of an offset on the first row.
    int xOf(int offset) {
        int x = 0, y = 0;
        field->XYAtCharPos(offset, x, y);
        return x;
    }
    int rowY(int line) { return line * field->TextHeight() + 2; }
    void click(int x, int y) {
        field->Event_MouseDown(x, y, false, false);
        field->Event_MouseUp(x, y);
    }
};

TEST_F(MouseTest, DoubleClicksSelectWordsSpacesAndBracketedText) {
    struct Case {
        QString text;
        int caret;
        int start, length;
    };
    // Letters, digits and underscores form a word, while spaces and punctuation form runs of their
    // own. Next to a bracket the text up to its partner is taken without the brackets: "((a)b)" at
    // 0 gives start 1 and length 4, "(a)b". An empty pair gives an empty selection between the
    // brackets.
    const Case cases[] = {
        {"foo_bar1 x", 3, 0, 8},
        {"(abc)", 0, 1, 3},
        {"(abc)", 4, 1, 3},
        {"()", 0, 1, 0},
        {"((a)b)", 0, 1, 4},
        {"a   b", 2, 1, 3},
        {"a.,b", 2, 1, 2},
        {"ab", 2, 0, 2},    // at the end of the text: the last word
        {"x(ab", 1, 1, 0},  // a bracket without partner: nothing
        // The word that holds the character clicked on, never the next or
        // the one before as well.
        {"ab cd", 2, 0, 2},  // the right half of a word's last letter
        {"ab cd", 3, 3, 2},  // the left half of a word's first letter
        {"ab c d", 4, 3, 1},  // a one-letter word
        {"(abc) x", 5, 1, 3},  // after a closing bracket: the text inside
    };
    for (const Case& c : cases) {
        field->setText(c.text);
        // Puts the caret where a first click would leave it and calls the handler directly, so
        // click timing and distance play no part here.
        field->setSelStart(c.caret);
        field->handleDoubleClick();
        EXPECT_EQ(field->SelStart(), c.start) << c.text.toStdString() << " at " << c.caret;
        EXPECT_EQ(field->SelLength(), c.length) << c.text.toStdString() << " at " << c.caret;
    }
}

// A double click selects the word under the pointer whatever follows it,
// in every script, with the marks of its letters.
TEST_F(MouseTest, DoubleClicksSelectTheWordUnderThePointer) {
    struct Case {
        const char* name;
        QString text;
        // Offsets count UTF-16 units, so an e with a combining accent spans two, as in 3 to 5
        // after "caf".
        int from, to;  // the character clicked (units)
        bool rightHalf;
        QString word;
    };
    const QString eAcute = QStringLiteral("e\u0301");
    const Case cases[] = {
        {"before =\"", QStringLiteral("<p class=\"x\">"), 7, 8, true, QStringLiteral("class")},
        {"before a comma", QStringLiteral("Hello, world"), 4, 5, true, QStringLiteral("Hello")},
        {"before </", QStringLiteral("<p>world</p>"), 7, 8, true, QStringLiteral("world")},
        {"at the end of the text", QStringLiteral("the end"), 6, 7, true, QStringLiteral("end")},
        {"a letter outside ASCII", QStringLiteral("la na\u00EFve id"), 5, 6, false, QStringLiteral("na\u00EFve")},
        {"after a letter outside ASCII", QStringLiteral("la na\u00EFve."), 7, 8, true, QStringLiteral("na\u00EFve")},
        {"Cyrillic", QStringLiteral("\u00AB\u041F\u0440\u0438\u0432\u0435\u0442\u00BB, x"), 3, 4, false,
         QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442")},
        {"Han", QStringLiteral("\u300C\u65E5\u672C\u8A9E\u300D"), 2, 3, true, QStringLiteral("\u65E5\u672C\u8A9E")},
        {"e with a combining accent", QStringLiteral("=") + eAcute + QStringLiteral("="), 1, 3, false, eAcute},
        {"e with a combining accent, right half", QStringLiteral("caf") + eAcute + QStringLiteral(" noir"), 3, 5, true,
         QStringLiteral("caf") + eAcute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(c.text);
        const int left = xOf(c.from), right = xOf(c.to);
        // Above 4 pixels, 2 pixels in from an edge stays in the intended half. At a width of 5,
        // left + 2 is left of the middle and right - 2 is right of it.
        ASSERT_GT(right - left, 4);
        // A click on the right half puts the caret after the character. For the "o" of "Hello,"
        // that is offset 5, next to the comma, and the word must still be found.
        const int x = c.rightHalf ? right - 2 : left + 2;
        // A long pause keeps this click from pairing with the last one of the previous case; the
        // single tick further down makes the next two a double click.
        ticks += 1000;
        click(x, rowY(0));
        ticks += 1;
        click(x, rowY(0));
        EXPECT_EQ(field->SelText(), c.word);
    }
}

TEST_F(MouseTest, TwoQuickClicksNearEachOtherSelectTheWord) {
    field->setText(QStringLiteral("hello world"));
    const int x = xOf(2) + 1;
    click(x, rowY(0));
    EXPECT_EQ(host.mouseUps, 1);
    // Exactly the limit still counts as a double click. One tick more, tried further down, does
    // not.
    ticks += EditFieldHooks::doubleClickTicks();
    // Four pixels aside is still near enough, while the five pixels tried at the end are too far.
    click(x + 4, rowY(0) - 1);
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelLength(), 5);
    EXPECT_EQ(host.mouseUps, 1);  // the second release raises no MouseUp
    // A third click lands in the selection: it places the caret.
    ticks += 1;
    click(x, rowY(0));
    EXPECT_EQ(field->SelLength(), 0);
    // Too slow, or too far apart: no double click.
    ticks += 100;
    click(x, rowY(0));
    ticks += EditFieldHooks::doubleClickTicks() + 1;
    click(x, rowY(0));
    EXPECT_EQ(field->SelLength(), 0);
    ticks += 1;
    click(x + 5, rowY(0));
    EXPECT_EQ(field->SelLength(), 0);
}

TEST_F(MouseTest, GutterPressesToggleInTheFoldingColumnAndSelectInTheNumberColumn) {
    field->setSyntaxDefinition(braceDefinition());
    field->setText(QStringLiteral("a {\nb\n}\nc"));
    colour();
    field->setEnableLineFoldings(true);
    field->setDisplayLineNumbers(true);
    ASSERT_EQ(field->FoldingOffset(), 14);
    // The gutter's width depends on the font, so the text size is varied until it is 40 pixels.
    // With a folding column of 14, that column starts at 40 - 14 = 26 and x = 25 is the last pixel
    // of the number column.
    int size = 10;
    for (; size <= 60 && field->LineNumOffset() != 40; ++size)
        field->setLineNumbersTextSize(size);
    ASSERT_EQ(field->LineNumOffset(), 40) << "no line-number size gives a 40-pixel gutter";

    field->Event_MouseDown(26, rowY(0), false, false);
    EXPECT_TRUE(field->lineManager()->getLine(0)->folded);
    // A press in the folding column is not reported to the host as a gutter click.
    EXPECT_TRUE(host.gutterClicks.empty());
    field->Event_MouseDown(26, rowY(0), false, false);
    EXPECT_FALSE(field->lineManager()->getLine(0)->folded);

    field->Event_MouseDown(25, rowY(1), false, false);
    EXPECT_FALSE(field->lineManager()->getLine(0)->folded);
    ASSERT_EQ(host.gutterClicks.size(), 1u);
    EXPECT_EQ(host.gutterClicks[0], 1);
    EXPECT_EQ(field->SelStart(), 4);
    EXPECT_EQ(field->SelLength(), 1);

    // x = 39 is gutter (its folding column), 40 text; a release at 40 does nothing.
    field->Event_MouseDown(39, rowY(3), false, false);
    EXPECT_EQ(host.gutterClicks.size(), 1u);
    EXPECT_EQ(field->SelStart(), 4);
    field->Event_MouseDown(40, rowY(3), false, false);
    EXPECT_EQ(field->CaretPos(), 8);
    EXPECT_EQ(field->SelLength(), 0);
    field->Event_MouseUp(40, rowY(3));
    EXPECT_EQ(host.mouseUps, 0);

    // Shift in the gutter extends from the caret, no line selected.
    field->Event_MouseDown(5, rowY(1), true, false);
    EXPECT_EQ(host.gutterClicks.size(), 1u);
    EXPECT_EQ(field->SelStart(), 4);
    EXPECT_EQ(field->SelLength(), 4);
}

TEST_F(MouseTest, AGutterDragSelectsWholeLinesInEitherDirection) {
    field->setDisplayLineNumbers(true);
    field->setText(numberedLines(10));
    const int expectedStart = field->CharPosAtLineNum(2);
    const int expectedEnd = field->lineManager()->getLine(5)->textEnd();
    field->Event_MouseDown(3, rowY(5), false, false);
    field->Event_MouseDrag(3, rowY(2));
    EXPECT_EQ(field->SelStart(), expectedStart);
    EXPECT_EQ(field->SelStart() + field->SelLength(), expectedEnd);
    field->Event_MouseDown(3, rowY(2), false, false);
    field->Event_MouseDrag(3, rowY(5));
    EXPECT_EQ(field->SelStart(), expectedStart);
    EXPECT_EQ(field->SelStart() + field->SelLength(), expectedEnd);
}

TEST_F(MouseTest, DraggingLessThanFourPixelsDoesNothing) {
    field->setText(QStringLiteral("hello world"));
    field->Event_MouseDown(xOf(1), rowY(0), false, false);
    // Three pixels on each axis stay below the threshold, so the press is not yet a drag.
    field->Event_MouseDrag(xOf(1) + 3, rowY(0) + 3);
    EXPECT_EQ(field->SelLength(), 0);
    field->Event_MouseDrag(xOf(1) + 40, rowY(0));
    EXPECT_GT(field->SelLength(), 0);
    // The selection grows to the right while the reported caret stays at its start, where the
    // press was.
    EXPECT_EQ(field->CaretPos(), 1);
}

TEST_F(MouseTest, DraggingAboveTheFieldScrollsRowsAtMostEverySixTicks) {
    field->setText(numberedLines(200));
    field->setScrollPosition(100);
    const int H = field->TextHeight();
    field->Event_MouseDown(50, rowY(2), false, false);
    // Two and a half rows above the field scroll by the two whole rows, from 100 to 98. The next
    // drag comes 5 ticks later and is ignored; at 6 ticks it scrolls to 96.
    const int above = -int(2.5 * H);
    field->Event_MouseDrag(50, above);
    EXPECT_EQ(field->ScrollPosition(), 98);
    ticks += 5;
    field->Event_MouseDrag(50, above);
    EXPECT_EQ(field->ScrollPosition(), 98);
    ticks += 1;
    field->Event_MouseDrag(50, above);
    EXPECT_EQ(field->ScrollPosition(), 96);
    ticks += 6;
    // Enough ticks have passed, but half a row rounds down to no rows, so the position stays.
    field->Event_MouseDrag(50, -H / 2);
    EXPECT_EQ(field->ScrollPosition(), 96);
}

TEST_F(MouseTest, MovingTextWithinTheFieldIsOneUndoGroup) {
    const QString text = QStringLiteral("0123456789ABCDEFGHIJ0123456789abcdefghij");
    field->setText(text);
    field->changeSelection(10, 5);
    int dragRuns = 0;
    // Stands in for the drag loop. It runs within Event_MouseDrag, so the field is still
    // registered as the source when the drop arrives, which is how a move differs from an
    // insertion.
    EditFieldHooks::RunDrag = [&](QDrag& drag) {
        ++dragRuns;
        EXPECT_EQ(CodeEditField::dragSource(), field.get());
        EXPECT_EQ(drag.mimeData()->text(), QStringLiteral("ABCDE"));
        field->Event_DragEnter();
        field->Event_DragOver(xOf(30) + 1, rowY(0));
        field->Event_DropObject(*drag.mimeData());
    };
    // Offset 12 is inside the selection 10 to 15, so the press prepares a text drag instead of
    // moving the caret.
    field->Event_MouseDown(xOf(12) + 1, rowY(0), false, false);
    EXPECT_TRUE(field->DragTextOnDrag);
    field->Event_MouseDrag(xOf(12) + 20, rowY(0));
    EXPECT_EQ(dragRuns, 1);
    EXPECT_EQ(field->Text(), QStringLiteral("0123456789FGHIJ0123456789ABCDEabcdefghij"));
    // The drop was at 30, but taking out the 5 characters before it shifts the target to 25. The
    // moved text is selected there, with the caret at its end, 30.
    EXPECT_EQ(field->SelStart(), 25);
    EXPECT_EQ(field->SelLength(), 5);
    EXPECT_EQ(field->CaretPos(), 30);
    // The drag state is cleared when the drag returns.
    EXPECT_EQ(CodeEditField::dragSource(), nullptr);
    EXPECT_FALSE(field->DragTextSelection);
    EXPECT_FALSE(field->DragTextOnDrag);
    // A single undo must revert both the removal and the insertion; otherwise the text would be
    // left with the piece missing or doubled.
    field->Undo();
    EXPECT_EQ(field->Text(), text);
}

TEST_F(MouseTest, DropsOnTheDraggedTextOrBeforeIt) {
    const QString text = QStringLiteral("0123456789ABCDEFGHIJ0123456789");
    int dropAt = 0;
    // Reads dropAt by reference, so each case sets it before its drag starts.
    EditFieldHooks::RunDrag = [&](QDrag& drag) {
        field->Event_DragOver(xOf(dropAt) + 1, rowY(0));
        field->Event_DropObject(*drag.mimeData());
    };
    // Offset 3 lies before the dragged text, so the target needs no shift and the selection starts
    // at 3. Offset 12 lies inside it, and dropping text onto itself leaves it unchanged.
    for (int at : {3, 12}) {
        field->setText(text);
        field->changeSelection(10, 5);
        dropAt = at;
        field->Event_MouseDown(xOf(11) + 1, rowY(0), false, false);
        field->Event_MouseDrag(xOf(11) + 30, rowY(0));
        if (at == 3) {
            EXPECT_EQ(field->Text(), QStringLiteral("012ABCDE3456789FGHIJ0123456789"));
            EXPECT_EQ(field->SelStart(), 3);
        } else {
            EXPECT_EQ(field->Text(), text);
        }
    }
}

TEST_F(MouseTest, TextFromElsewhereIsInsertedSelectedAndUndoneAlone) {
    field->setText(QStringLiteral("hello world"));
    // "he" is selected to show that text from outside goes in at the pointer and does not replace
    // the selection.
    field->changeSelection(0, 2);
    QMimeData data;
    data.setText(QStringLiteral("big "));
    field->Event_DragEnter();
    field->Event_DragOver(xOf(6) + 1, rowY(0));
    EXPECT_EQ(field->CaretPos(), 6);  // the caret follows the pointer
    EXPECT_EQ(field->SelLength(), 0);
    field->Event_DropObject(data);
    EXPECT_EQ(field->Text(), QStringLiteral("hello big world"));
    EXPECT_EQ(field->SelStart(), 6);
    EXPECT_EQ(field->SelLength(), 4);
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("hello world"));

    // Carries a format but no text, so the drop must leave the field as it is.
    QMimeData noText;
    noText.setData(QStringLiteral("objectID"), "x");
    field->Event_DropObject(noText);
    EXPECT_EQ(field->Text(), QStringLiteral("hello world"));
}

TEST_F(MouseTest, APressInsideTheSelectionReleasedWithoutDragPlacesTheCaret) {
    field->setText(QStringLiteral("hello world"));
    field->changeSelection(2, 5);
    field->Event_MouseDown(xOf(2), rowY(0), false, false);  // the selection's end counts
    // The press keeps the selection, because a drag could still follow. Only the release collapses
    // it, at offset 4 where the button came up, not at 2 where it went down.
    EXPECT_EQ(field->SelLength(), 5);
    field->Event_MouseUp(xOf(4) + 1, rowY(0));
    EXPECT_EQ(field->SelLength(), 0);
    EXPECT_EQ(field->CaretPos(), 4);
}

TEST_F(MouseTest, AContextualClickMovesNothing) {
    field->setText(QStringLiteral("hello world"));
    field->setSelStart(3);
    field->CurrentEventID = 77;
    // The last argument marks a contextual click. The press is not taken and the caret stays, yet
    // the stored event ID is still reset to 0.
    EXPECT_FALSE(field->Event_MouseDown(xOf(8), rowY(0), false, true));
    EXPECT_EQ(field->CaretPos(), 3);
    EXPECT_EQ(field->CurrentEventID, 0);
}
