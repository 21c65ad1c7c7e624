/*
 * Checks how selection requests turn into an actual start, length and caret, and which events the
 * host receives. Requests go through changeSelection(), setSelStart() or SelectLine(), and the
 * tests read back the result after clamping, after stepping off the middle of a character pair and
 * after skipping folded lines. Several results depend on where the caret was before, so many tests
 * place it first. Folding, closed fields, undo and the clipboard are covered as well.
 */
#include "FieldTestSupport.h"

#include <QApplication>
#include <QClipboard>

class SelectionTest : public FieldTest {
protected:
    // "a {" / "b" / "c" / "}" / "d" with lines 1 to 3 folded away.
    void foldedText() {
        field->setSyntaxDefinition(braceDefinition());
        field->setText(QStringLiteral("a {\nbb\ncc\n}\ndd"));
        colour();
        field->setEnableLineFoldings(true);
        field->ToggleLineFold(0);
        ASSERT_FALSE(field->lineManager()->getLine(2)->visible);
    }
};

TEST_F(SelectionTest, RequestsAreClampedToTheText) {
    field->setText(QStringLiteral("hello"));
    // Moves the caret away from 0 first, so that the next request is a real change.
    field->changeSelection(2, 1);
    field->changeSelection(-1, 0);
    EXPECT_EQ(field->CaretPos(), 0);
    field->changeSelection(9, 0);
    EXPECT_EQ(field->SelStart(), 5);
    EXPECT_EQ(field->SelLength(), 0);
    // The requested end of 13 is cut to 5, which leaves a length of 2.
    field->changeSelection(3, 10);
    EXPECT_EQ(field->SelStart(), 3);
    EXPECT_EQ(field->SelLength(), 2);
    // Before the start the requested end stays.
    field->changeSelection(-2, 4);
    // The request runs from -2 to 2. Only the start is moved, to 0, so the length shrinks from 4
    // to 2.
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelLength(), 2);
}

TEST_F(SelectionTest, TheSameRequestRaisesNothingTheSameRangeBackwardsDoes) {
    field->setText(QStringLiteral("hello world"));
    field->changeSelection(2, 3);
    const size_t events = host.selChanged.size();
    field->changeSelection(2, 3);
    EXPECT_EQ(host.selChanged.size(), events);
    // Covers 2 to 5 again but from the other end, which counts as a change although start and
    // length stay the same.
    field->changeSelection(5, -3);
    EXPECT_EQ(host.selChanged.size(), events + 1);
    EXPECT_EQ(field->SelStart(), 2);
    EXPECT_EQ(field->SelLength(), 3);
}

TEST_F(SelectionTest, SelChangedReportsLineFromOneAndColumnFromZero) {
    field->setText(QStringLiteral("abc\ndef\n"));
    field->changeSelection(2, 0);
    field->changeSelection(0, 0);
    ASSERT_FALSE(host.selChanged.empty());
    EXPECT_EQ(host.selChanged.back().line, 1);
    EXPECT_EQ(host.selChanged.back().column, 0);
    // SelectLine counts from 0 while the event counts from 1. The reported length of 3 leaves out
    // the line break.
    field->SelectLine(1, false);
    EXPECT_EQ(host.selChanged.back().line, 2);
    EXPECT_EQ(host.selChanged.back().column, 0);
    EXPECT_EQ(host.selChanged.back().length, 3);
}

TEST_F(SelectionTest, NeverBetweenTheTwoCharactersOfCrLf) {
    field->setText(QStringLiteral("ab\r\ncd"));
    field->changeSelection(1, 0);
    // Offset 3 lies between the two characters. Coming from 1 the caret goes on to 4, and coming
    // from 6 it goes back to 2.
    field->changeSelection(3, 0);  // forward
    EXPECT_EQ(field->CaretPos(), 4);
    field->changeSelection(6, 0);
    field->changeSelection(3, 0);  // backward
    EXPECT_EQ(field->CaretPos(), 2);
}

TEST_F(SelectionTest, NeverInsideASurrogatePair) {
    // One character outside the basic plane takes two QChars, here offsets 1 and 2, so offset 2 is
    // its middle.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    field->setText(QStringLiteral("a") + face + QStringLiteral("b"));
    field->changeSelection(2, 0);
    EXPECT_TRUE(field->CaretPos() == 1 || field->CaretPos() == 3);
    // An end at 2 would split the pair, so the selection grows to 3.
    field->changeSelection(0, 2);
    EXPECT_EQ(field->SelLength(), 3);
}

TEST_F(SelectionTest, ShiftExtensionKeepsCaretLineAndScroll) {
    field->setText(numberedLines(100));
    field->setSelStart(field->CharPosAtLineNum(50));
    const int scroll = field->ScrollPosition();
    const int caret = field->CaretPos();
    // With a positive length the caret stays at the start, so nothing has to scroll.
    field->changeSelection(caret, 3);
    EXPECT_EQ(field->CaretPos(), caret);
    EXPECT_EQ(field->CaretLine(), 50);
    EXPECT_EQ(field->ScrollPosition(), scroll);
}

TEST_F(SelectionTest, FoldedLinesAreSkippedInTheDirectionOfTheMove) {
    foldedText();
    field->changeSelection(0, 0);
    field->changeSelection(5, 0);  // on a hidden line, moving forward
    EXPECT_EQ(field->CaretLine(), 4);
    field->changeSelection(5, 0);  // backward
    EXPECT_EQ(field->CaretLine(), 0);
}

TEST_F(SelectionTest, FoldingNeverLeavesANegativeLength) {
    foldedText();
    field->changeSelection(0, 1);
    // The request ends at 7 while its start is pushed to 12, so a plain subtraction would give -5.
    field->changeSelection(5, 2);  // the start moves past the current end
    EXPECT_GE(field->SelLength(), 0);
    EXPECT_LE(field->SelStart() + field->SelLength(), field->TextLength());
}

TEST_F(SelectionTest, FoldingAroundTheCaretMovesItToTheOpeningLine) {
    field->setSyntaxDefinition(braceDefinition());
    field->setText(QStringLiteral("a {\nbb\ncc\n}\ndd"));
    colour();
    field->setEnableLineFoldings(true);
    field->setSelStart(8);
    field->ToggleLineFold(3);  // the closing line folds the same block
    EXPECT_EQ(field->CaretPos(), 0);
    EXPECT_TRUE(field->lineManager()->getLine(0)->folded);
    field->ToggleLineFold(0);
    // Offset 13 is on the line after the block, so this fold must not move the caret.
    field->setSelStart(13);
    field->ToggleLineFold(0);
    EXPECT_EQ(field->CaretPos(), 13);
    // The block is still folded here. Once folding is switched off, a further toggle must not
    // leave its lines hidden.
    field->setEnableLineFoldings(false);
    field->ToggleLineFold(0);
    EXPECT_TRUE(field->lineManager()->getLine(2)->visible);
}

TEST_F(SelectionTest, SelectLineAndCharPosAtLineNum) {
    field->setText(QStringLiteral("ab\ncde"));
    field->SelectLine(2, true);
    EXPECT_EQ(beeps, 1);
    field->SelectLine(1, true);
    EXPECT_EQ(field->SelStart(), 3);
    EXPECT_EQ(field->SelLength(), 3);
    EXPECT_EQ(field->CharPosAtLineNum(0), 0);
    EXPECT_EQ(field->CharPosAtLineNum(-1), -1);
    EXPECT_EQ(field->CharPosAtLineNum(2), -1);
}

TEST_F(SelectionTest, SelectingAHiddenLineUnfoldsItFirst) {
    foldedText();
    field->SelectLine(2, false);
    EXPECT_TRUE(field->lineManager()->getLine(2)->visible);
    EXPECT_EQ(field->SelStart(), 7);
    EXPECT_EQ(field->SelLength(), 2);
}

TEST_F(SelectionTest, AClosedFieldIgnoresSelectionRequests) {
    field->setText(QStringLiteral("abc"));
    field->Close();
    field->setSelStart(2);
    field->setSelLength(1);
    // A closed field has no position to give, so the answer is -1.
    EXPECT_EQ(field->CharPosAtXY(10, 10), -1);
    // Nothing that reaches a closed field fails.
    field->Undo();
    field->type(QStringLiteral("x"));
    field->Event_MouseDown(5, 5, false, false);
    field->Event_MouseDrag(50, 50);
    field->Event_MouseUp(50, 50);
    EXPECT_EQ(field->Text(), QStringLiteral("abc"));
}

TEST_F(SelectionTest, NoSelChangedDuringUndo) {
    field->setText(QString());
    field->type(QStringLiteral("abc"));
    const size_t events = host.selChanged.size();
    field->Undo();
    // One event for the whole undo, not one for each change inside it.
    EXPECT_EQ(host.selChanged.size(), events + 1);  // Undo's own
}

TEST_F(SelectionTest, CopyAndPasteGoThroughTheClipboard) {
    field->setText(QStringLiteral("hello world"));
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // Nothing is selected, so the clipboard keeps what it held.
    field->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    field->changeSelection(0, 5);
    field->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    field->setSelStart(11);
    field->type(QStringLiteral("!"));
    // Pasting directly after typing must not join the typing's undo group, or the undo below would
    // also remove the "!".
    field->Paste();
    EXPECT_EQ(field->Text(), QStringLiteral("hello world!hello"));
    field->Undo();  // the paste is a group of its own
    EXPECT_EQ(field->Text(), QStringLiteral("hello world!"));
    field->SelectAll();
    EXPECT_EQ(field->SelLength(), 12);
}
