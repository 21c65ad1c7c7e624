/*
 * Drives the field with long runs of random typing, deletion, caret moves, clicks, undo, redo,
 * reindenting and selection requests. After each step checkInvariants() compares the selection,
 * the caret and the line table with the text. At the end of a run everything is undone, and the
 * original text must come back. The seeds are fixed, so a failing seed and step can be repeated.
 */
#include "FieldTestSupport.h"

#include <QRandomGenerator>

using KA = TestField::KeyAction;

class RandomEditTest : public FieldTest {
protected:
    // The selection lies in the text, the caret at or inside it, and the
    // lines cover the text without gaps.
    void checkInvariants(int step) {
        // The ASSERT macros leave only this function, so the caller has to test HasFatalFailure()
        // itself.
        const int total = field->TextLength();
        ASSERT_GE(field->SelStart(), 0) << step;
        ASSERT_GE(field->SelLength(), 0) << step;
        ASSERT_LE(field->SelStart() + field->SelLength(), total) << step;
        ASSERT_GE(field->CaretPos(), field->SelStart()) << step;
        ASSERT_LE(field->CaretPos(), field->SelStart() + field->SelLength()) << step;
        ASSERT_EQ(field->CaretLine(), field->LineNumAtCharPos(field->CaretPos())) << step;
        LineManager& lines = *field->lineManager();
        // Each line must start where the lengths before it add up to, line breaks included. For
        // "ab\ncde" the lengths are 3 and 3, the offsets 0 and 3, and the sum 6 equals the text
        // length.
        int offset = 0;
        for (int i = 0; i < lines.Count(); ++i) {
            ASSERT_EQ(lines.getLine(i)->offset, offset) << step << " line " << i;
            offset += lines.getLine(i)->length();
        }
        ASSERT_EQ(offset, total) << step;
    }
};

TEST_F(RandomEditTest, KeysClicksAndUndoKeepTheFieldConsistent) {
    field->setSyntaxDefinition(braceDefinition());
    field->AutoCloseBrackets = true;
    // Holds both kinds of line break, a tab, an empty line and nested brackets, so edits meet each
    // of them.
    const QString original = QStringLiteral("int main() {\n\treturn 0;\r\n}\n\nfoo(bar[1], {x});");
    for (quint32 seed : {1u, 2u, 20261217u}) {
        field->setText(original);
        field->Event_GotFocus();
        QRandomGenerator random(seed);
        const QString typed = QStringLiteral("ab ({[)]}\r\t;x");
        for (int step = 0; step < 3000; ++step) {
            // The upper bound is exclusive, so ticks grows by 0 to 299 a step.
            ticks += random.bounded(0, 300);
            TestField::KeyMods mods;
            mods.shift = random.bounded(3) == 0;
            mods.word = random.bounded(4) == 0;
            switch (random.bounded(12)) {
                case 0:
                case 1:
                case 2:
                    // Three of the twelve cases type, so about a quarter of the steps insert one
                    // character from the list.
                    field->key(KA::Text, TestField::KeyMods(),
                               QString(typed[random.bounded(int(typed.size()))]));
                    break;
                case 3:
                    field->key(KA::Backspace, mods);
                    break;
                case 4:
                    field->key(KA::Delete, mods);
                    break;
                case 5:
                    field->key(random.bounded(2) ? KA::Left : KA::Right, mods);
                    break;
                case 6:
                    field->key(random.bounded(2) ? KA::Up : KA::Down, mods);
                    break;
                case 7:
                    // Presses may land up to 20 pixels left of or above the field's origin, so
                    // positions outside the text are covered too.
                    field->Event_MouseDown(random.bounded(-20, 420), random.bounded(-20, 320),
                                           mods.shift, false);
                    field->Event_MouseUp(random.bounded(0, 400), random.bounded(0, 300));
                    break;
                case 8:
                    field->Undo();
                    break;
                case 9:
                    field->Redo();
                    break;
                case 10:
                    colour();
                    field->ReindentText();
                    break;
                default:
                    // Starts before 0 or past the end and negative lengths are deliberate; the
                    // field has to bring them into range.
                    field->changeSelection(random.bounded(-5, field->TextLength() + 5),
                                           random.bounded(-10, 10));
                    break;
            }
            checkInvariants(step);
            if (HasFatalFailure())
                return;
        }
        // The comparison holds only if setText begins with an empty undo history. Otherwise the
        // loop would go back beyond the original text.
        while (field->CanUndo())
            field->Undo();
        EXPECT_EQ(field->Text(), original) << "seed " << seed;
    }
}
