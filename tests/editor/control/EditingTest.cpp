/*
 * Types keys into a code edit field and calls its edit methods directly, then checks the text,
 * caret, undo steps and host events that result. A test usually sets a text, places the caret,
 * edits, and undoes to see how much one undo group took. Grouping hangs on the fixture's clock,
 * which stands still until a test moves it, so keys typed in a row share one tick. The host's
 * records add up over a test, so they are emptied or noted down before the step being checked.
 */
#include "FieldTestSupport.h"

#include "core/QPError.h"

using KA = TestField::KeyAction;

class EditingTest : public FieldTest {};

TEST_F(EditingTest, ReturnIndentsLikeTheLineAboveAndOneUndoTakesTheGroup) {
    field->setText(QStringLiteral("\t\tfoo\nbar"));
    field->setSelStart(5);
    field->type(QStringLiteral("x\r"));
    EXPECT_EQ(field->Text(), QStringLiteral("\t\tfoox\n\t\t\nbar"));
    // The caret starts at 5, the end of the first line: x takes it to 6, the line end to 7 and the
    // two copied tabs to 9.
    EXPECT_EQ(field->CaretPos(), 9);
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("\t\tfoo\nbar"));
}

TEST_F(EditingTest, ReturnAfterABlockStartIndentsOneLevelDeeper) {
    field->setSyntaxDefinition(braceDefinition());
    field->setText(QStringLiteral("  a {\nb"));
    field->setSelStart(5);
    field->type(QStringLiteral("\r"));
    EXPECT_EQ(field->Text(), QStringLiteral("  a {\n  \t\nb"));
    // From 5, the line end gives 6, the two copied spaces 8 and the tab for the deeper level 9.
    EXPECT_EQ(field->CaretPos(), 9);
}

TEST_F(EditingTest, ReturnWithoutAutoIndentPutsNothingInFront) {
    field->AutoIndentNewLines = false;
    field->setText(QStringLiteral("\t\tfoo\nbar"));
    field->setSelStart(5);
    field->type(QStringLiteral("\r"));
    EXPECT_EQ(field->Text(), QStringLiteral("\t\tfoo\n\nbar"));
    EXPECT_EQ(field->CaretPos(), 6);
}

TEST_F(EditingTest, AutoClosedBracketIsOneEditWithTheCaretBetween) {
    field->AutoCloseBrackets = true;
    field->setText(QStringLiteral("ab"));
    field->setSelStart(1);
    field->type(QStringLiteral("["));
    EXPECT_EQ(field->Text(), QStringLiteral("a[]b"));
    EXPECT_EQ(field->CaretPos(), 2);
    // A closing bracket typed before the inserted one is a second bracket.
    field->type(QStringLiteral("]"));
    EXPECT_EQ(field->Text(), QStringLiteral("a[]]b"));
    // The pair and the second bracket were typed at one tick, so this undo takes back both edits.
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("ab"));

    // With a selection the typed bracket replaces it and gets no partner, although auto-closing is
    // still on.
    field->changeSelection(0, 2);
    field->type(QStringLiteral("("));
    EXPECT_EQ(field->Text(), QStringLiteral("("));
}

TEST_F(EditingTest, ReturnInsertsTheDocumentsLineEnding) {
    // Both key texts must act as Return: the field swaps them for the line end the text uses, here
    // two units long, so the caret goes from 1 to 3.
    for (const QString& key : {QStringLiteral("\r"), QString(QChar(3))}) {
        field->setText(QStringLiteral("a\r\nb"));
        field->setSelStart(1);
        host.inserted.clear();
        field->type(key);
        EXPECT_EQ(field->Text(), QStringLiteral("a\r\n\r\nb"));
        EXPECT_EQ(field->CaretPos(), 3);
        ASSERT_EQ(host.inserted.size(), 1u);
        EXPECT_EQ(host.inserted[0].second, QStringLiteral("\r\n"));
    }
    // A longer text keeps its own line ends.
    field->setText(QStringLiteral("a\nb"));
    field->Insert(0, QStringLiteral("x\r\ny\r"));
    EXPECT_EQ(field->Text(), QStringLiteral("x\r\ny\ra\nb"));
}

TEST_F(EditingTest, WordDeletion) {
    struct Case {
        QString text;
        int caret;
        bool forward;
        QString expected;
        int caretAfter;
    };
    // A space next to the caret goes together with the word beyond it: Backspace at 4 in "foo bar"
    // removes "foo ". Of two spaces only the nearer one goes, so "a  x" at 3 becomes "a x".
    const Case cases[] = {
        {"foo bar", 7, false, "foo ", 4},
        {"foo bar", 4, false, "bar", 0},
        {"a  x", 3, false, "a x", 2},
        {"foo bar", 0, true, " bar", 0},
        {"foo bar", 3, true, "foo", 3},
    };
    for (const Case& c : cases) {
        field->setText(c.text);
        field->setSelStart(c.caret);
        TestField::KeyMods word;
        word.word = true;
        field->key(c.forward ? KA::Delete : KA::Backspace, word);
        EXPECT_EQ(field->Text(), c.expected) << c.text.toStdString() << " at " << c.caret;
        EXPECT_EQ(field->CaretPos(), c.caretAfter) << c.text.toStdString() << " at " << c.caret;
    }
}

TEST_F(EditingTest, DeletionAtTheEndsChangesNothing) {
    field->setText(QStringLiteral("ab"));
    field->setSelStart(0);
    EXPECT_TRUE(field->key(KA::Backspace));
    field->setSelStart(2);
    EXPECT_TRUE(field->key(KA::Delete));
    EXPECT_EQ(field->Text(), QStringLiteral("ab"));
    EXPECT_EQ(field->CaretPos(), 2);
    EXPECT_FALSE(field->CanUndo());
}

TEST_F(EditingTest, PlainDeletionKeysAndSurrogatePairs) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two units
    field->setText(QStringLiteral("a") + face + QStringLiteral("b"));
    // The text is four units long and 3 lies just behind the pair; units 1 and 2 must go together,
    // since one alone would leave half a character.
    field->setSelStart(3);
    field->key(KA::Backspace);
    EXPECT_EQ(field->Text(), QStringLiteral("ab"));
    EXPECT_EQ(field->CaretPos(), 1);
    field->setText(QStringLiteral("a") + face + QStringLiteral("b"));
    field->setSelStart(1);
    field->key(KA::Delete);
    EXPECT_EQ(field->Text(), QStringLiteral("ab"));
    EXPECT_EQ(field->CaretPos(), 1);
}

TEST_F(EditingTest, DeletingASelectionIsAReplacementByNothing) {
    field->setText(QStringLiteral("hello"));
    field->changeSelection(1, 3);
    host.inserted.clear();
    host.removed.clear();
    const int changes = host.textChanged;
    field->key(KA::Backspace);
    EXPECT_EQ(field->Text(), QStringLiteral("ho"));
    EXPECT_EQ(host.textChanged, changes + 1);
    ASSERT_EQ(host.inserted.size(), 1u);
    // The host is told of an empty text inserted at 1, where the selection began, and gets no
    // removal event.
    EXPECT_EQ(host.inserted[0], std::make_pair(1, QString()));
    EXPECT_TRUE(host.removed.empty());
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("hello"));
}

TEST_F(EditingTest, TypingGroupIsCutAtTheFirstKeyMoreThan180TicksAfterItOpened) {
    field->setText(QString());
    const qint64 t = 5000;
    for (int i = 0; i < 5; ++i) {
        // Keys come at 5000, 5060, 5120, 5180 and 5240. The span is measured from the first key,
        // not the previous one: 5180 is exactly 180 later and still joins, 5240 is 240 later and
        // opens a group holding just e.
        ticks = t + 60 * i;
        field->type(QString(QChar('a' + i)));
    }
    EXPECT_EQ(field->Text(), QStringLiteral("abcde"));
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("abcd"));
    field->Undo();
    EXPECT_EQ(field->Text(), QString());
}

TEST_F(EditingTest, GroupsEndAtArrowsAndKindChangesButNotAtPaging) {
    field->setText(QString());
    field->type(QStringLiteral("ab"));
    field->key(KA::PageDown);
    field->type(QStringLiteral("c"));
    // Moves the caret from 3 to 2 and closes the group, so d lands before c and is undone by
    // itself.
    field->key(KA::Left);
    ticks += 1;  // a group's id is the tick it opened at
    field->type(QStringLiteral("d"));
    EXPECT_EQ(field->Text(), QStringLiteral("abdc"));
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("abc"));
    field->Undo();
    EXPECT_EQ(field->Text(), QString());
}

TEST_F(EditingTest, ReplaceOutsideTheTextThrowsAndRecordsNothing) {
    field->setText(QStringLiteral("abc"));
    // The text has three units: 4 is past its end, -1 lies before its start, and two units from 2
    // would end at 4.
    EXPECT_THROW(field->Replace(4, 0, QStringLiteral("x"), -1), QPError);
    EXPECT_THROW(field->Replace(-1, 1, QStringLiteral("x"), -1), QPError);
    EXPECT_THROW(field->Replace(2, 2, QStringLiteral("x"), -1), QPError);
    EXPECT_EQ(field->Text(), QStringLiteral("abc"));
    EXPECT_FALSE(field->CanUndo());
}

TEST_F(EditingTest, UndoAndRedoOnEmptyStacksStillRaiseTheirEvents) {
    field->setText(QStringLiteral("abc"));
    const size_t sels = host.selChanged.size();
    const int changes = host.textChanged;
    field->Undo();
    field->Redo();
    EXPECT_EQ(host.selChanged.size(), sels + 2);
    EXPECT_EQ(host.textChanged, changes + 2);
}

// A run of edits (Replace All, an undo or redo group) tells the host of the
// changed text and selection once, as it ends, with the selection it ends
// on; the window behind it retitles and re-reads its status per call.
TEST_F(EditingTest, ARunOfEditsTellsTheHostOnce) {
    field->setText(QStringLiteral("ab x\nab x\nab"));
    field->setSelStart(0);
    struct Step {
        const char* name;
        std::function<void()> run;
        int textChanges;
        RecordingHost::Sel sel;  // line from 1
    };
    // The steps build on each other, so their order matters. Replace All leaves "c x\nc x\nc" with
    // the caret at its end, which is the third line, column 1.
    const std::vector<Step> steps = {
        {"replace all", [&] { field->ReplaceAll("ab", "c", false, 5, {}); }, 1, {3, 1, 0}},
        {"undo", [&] { field->Undo(); }, 1, {1, 0, 0}},
        {"redo", [&] { field->Redo(); }, 1, {3, 1, 0}},
        {"no match", [&] { field->ReplaceAll("zz", "c", false, 6, {}); }, 0, {}},
        {"deletions", [&] {
             // One event id for all four removals puts them in one undo group, which the last two
             // steps rely on.
             field->CurrentEventID = 77;
             // Removes backwards from the end at 9: c, the line end, x and the space, leaving "c
             // x\nc". Each removal raises its own event.
             for (int i = 0; i < 4; ++i)
                 field->Remove(field->CaretPos() - 1, 1, true);
         }, 4, {}},
        {"undo of deletions", [&] { field->Undo(); }, 1, {3, 1, 0}},
        {"redo of deletions", [&] { field->Redo(); }, 1, {2, 1, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int changes = host.textChanged;
        const size_t sels = host.selChanged.size();
        step.run();
        EXPECT_EQ(host.textChanged - changes, step.textChanges);
        // Steps with no or several text events carry an empty selection as a filler, so it must
        // not be compared.
        if (step.textChanges != 1)
            continue;
        ASSERT_EQ(host.selChanged.size(), sels + 1);
        EXPECT_EQ(host.selChanged.back().line, step.sel.line);
        EXPECT_EQ(host.selChanged.back().column, step.sel.column);
        EXPECT_EQ(host.selChanged.back().length, step.sel.length);
    }
    EXPECT_EQ(field->Text(), QStringLiteral("c x\nc"));
}

TEST_F(EditingTest, SavedStateFollowsUndoAndRedo) {
    field->setText(QString());
    field->type(QStringLiteral("abc"));
    field->ResetUndoDirtyFlag();
    // Ends the typing group. If d joined "abc", the undo below would go back past the saved state
    // and the field would stay dirty.
    field->key(KA::Left);
    ticks += 1;
    field->type(QStringLiteral("d"));
    EXPECT_TRUE(field->IsDirty());
    field->Undo();
    EXPECT_FALSE(field->IsDirty());
    EXPECT_FALSE(field->lineManager()->getLine(0)->isDirty);
    field->Redo();
    EXPECT_TRUE(field->IsDirty());
    EXPECT_TRUE(field->lineManager()->getLine(0)->isDirty);
}

TEST_F(EditingTest, TypedBracketsMarkTheirPartner) {
    field->setText(QStringLiteral("a)"));
    field->setSelStart(0);
    field->type(QStringLiteral("("));
    EXPECT_GE(field->blockBeginPosX, 0);
    field->blockBeginPosX = field->blockBeginPosY = -1;
    field->setText(QStringLiteral("a"));
    field->setSelStart(1);
    field->type(QStringLiteral(")"));
    // No opening bracket stands before this one, and the failed match beeps once.
    EXPECT_EQ(beeps, 1);
    // An undo puts text back without matching anything.
    field->Undo();
    field->Redo();
    EXPECT_EQ(beeps, 1);
    field->HighlightMatchingBrackets = false;
    field->type(QStringLiteral(")"));
    EXPECT_EQ(beeps, 1);
}

TEST_F(EditingTest, SelTextIsAGroupOfItsOwn) {
    field->setText(QString());
    field->type(QStringLiteral("ab"));
    // Nothing is selected, so XY goes in at the caret. The tick is still that of the typing, yet
    // the undo removes XY alone.
    field->setSelText(QStringLiteral("XY"));
    EXPECT_EQ(field->Text(), QStringLiteral("abXY"));
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("ab"));
}

TEST_F(EditingTest, RemoveMovesTheCaretBackOnlyWhenAsked) {
    field->setText(QStringLiteral("0123456789abc"));
    field->setSelStart(10);
    field->Remove(9, 1, true);
    EXPECT_EQ(field->CaretPos(), 9);
    field->setSelStart(10);
    field->Remove(10, 1, false);
    EXPECT_EQ(field->CaretPos(), 10);
    const int changes = host.textChanged;
    field->Remove(5, 0, true);
    EXPECT_EQ(host.textChanged, changes);
}

TEST_F(EditingTest, UndoPutsBackALoneCarriageReturnAsItWas) {
    field->setText(QStringLiteral("a\rb\nc"));  // the last line end read is LF
    field->setSelStart(1);
    field->key(KA::Delete);
    EXPECT_EQ(field->Text(), QStringLiteral("ab\nc"));
    // A lone CR typed as a key becomes the text's line end, LF here; undo has to restore the exact
    // unit that was taken out.
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("a\rb\nc"));
    field->Redo();
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("a\rb\nc"));
}
