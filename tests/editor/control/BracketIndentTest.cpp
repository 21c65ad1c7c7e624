/*
 * Checks bracket matching, automatic indentation and the searches for word and white space
 * boundaries in the edit field. The tests set a text, call one of the field's methods or send
 * keys, and compare the resulting text, caret and returned offsets. Block indentation depends on
 * flags that colouring sets on the lines, so those tests install a syntax definition and colour
 * the text before they reindent.
 */
#include "FieldTestSupport.h"

#include <QFile>

using KA = TestField::KeyAction;

class BracketTest : public FieldTest {};

TEST_F(BracketTest, PartnersAreFoundByNestingOfTheirOwnKind) {
    struct Case {
        QString text;
        QString bracket;
        int at;
        int partner;
    };
    // This character takes two UTF-16 units, so in the last two cases the brackets stand at 2 and
    // 5. Offsets count units, not visible characters.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Partners are found by counting depth for one kind of bracket, and quotes do not hide a
    // bracket: in "f('(')" the quoted "(" uses up the only ")", which leaves the one at 1 without
    // a partner.
    const Case cases[] = {
        {"a(b[c]d)e", ")", 7, 1},
        {"a(b[c]d)e", "(", 1, 7},
        {"a(b[c]d)e", "[", 3, 5},
        {"(a))", ")", 3, -1},
        {"f('(')", "(", 1, -1},
        {")", ")", 0, -1},
        {"{x{y}z}", "}", 6, 0},
        {face + "(" + face + ")", "(", 2, 5},
        {face + "(" + face + ")", ")", 5, 2},
    };
    for (const Case& c : cases) {
        field->setText(c.text);
        // Opening brackets search forwards, closing ones backwards.
        const int found = c.bracket == QLatin1String("(") || c.bracket == QLatin1String("[") ||
                                  c.bracket == QLatin1String("{")
                              ? field->NextBlockChar(c.bracket, c.at)
                              : field->PreviousBlockChar(c.bracket, c.at);
        EXPECT_EQ(found, c.partner) << c.text.toStdString() << " " << c.bracket.toStdString();
    }
    EXPECT_TRUE(field->IsBlockChar(QStringLiteral("}")));
    EXPECT_FALSE(field->IsBlockChar(QStringLiteral("<")));
    EXPECT_EQ(field->NextBlockChar(QStringLiteral("x"), 0), -1);
}

TEST_F(BracketTest, PassingAnUnmatchedClosingBracketBeepsWhateverTheSetting) {
    field->HighlightMatchingBrackets = false;
    field->setText(QStringLiteral("(a))"));
    // The caret stands before the second ")", which has no partner. Moving over it beeps in both
    // directions, hence the count of 2 after Right and Left.
    field->setSelStart(3);
    field->key(KA::Right);
    EXPECT_EQ(beeps, 1);
    field->key(KA::Left);
    EXPECT_EQ(beeps, 2);
    // A matched one: the circle is placed but not drawn.
    field->setSelStart(2);
    field->key(KA::Right);
    EXPECT_EQ(beeps, 2);
    EXPECT_GE(field->blockBeginPosX, 0);  // placed; drawn only while matching is on
}

TEST_F(BracketTest, TheCircleIsPendingUntilThePaint) {
    field->setText(QStringLiteral("(ab)"));
    // Holding back painting keeps the position readable, since a paint resets it to -1. The
    // partner of the "(" at 0 is the ")" at 3, so the circle belongs at the x and y of offset 3.
    field->setIgnoreRepaint(true);
    field->HighlightClosingBlock(QStringLiteral("("), 0);
    int x = 0, y = 0;
    field->XYAtCharPos(3, x, y);
    EXPECT_EQ(field->blockBeginPosX, x);
    EXPECT_EQ(field->blockBeginPosY, y);
    field->setIgnoreRepaint(false);
    field->grab();  // a paint of the widget draws it once
    EXPECT_EQ(field->blockBeginPosX, -1);
}

class IndentTest : public FieldTest {
protected:
    std::shared_ptr<HighlightDefinition> html() {
        auto def = std::make_shared<HighlightDefinition>();
        EXPECT_TRUE(def->loadFromXmlFile(QStringLiteral(QP_FIXTURES_DIR "/editor/model/html-definition.xml")));
        return def;
    }
};

TEST_F(IndentTest, ReturnAfterAnOpeningDivAddsOneTab) {
    field->setSyntaxDefinition(html());
    field->setText(QStringLiteral("  <div>\n</body>"));
    // Offset 7 is the end of "  <div>". The new line starts at 8 and receives the two copied
    // spaces and one tab, which puts the caret at 11.
    field->setSelStart(7);
    field->type(QStringLiteral("\r"));
    EXPECT_EQ(field->GetLine(1), QStringLiteral("  \t\n"));
    EXPECT_EQ(field->CaretPos(), 11);
}

TEST_F(IndentTest, NewLineIndentation) {
    struct Case {
        QString above;
        int level;
        QString indent;
    };
    // The indentation is the white space of the line above plus one tab for each level of a block
    // start. A negative level takes tabs away but stops at none: one tab with level -2 gives an
    // empty indentation.
    const Case cases[] = {
        {"\t\tx", 0, "\t\t"},
        {"  \t ", 0, "  \t "},  // a line of white space only is copied whole
        {"\tx {", 1, "\t\t"},
        {"\tx {", -2, ""},
        {"x", 0, ""},
    };
    for (const Case& c : cases) {
        field->setSyntaxDefinition(c.level != 0 ? braceDefinition(c.level) : nullptr);
        field->setText(c.above + QStringLiteral("\nrest"));
        const int line = 1;
        const int result = field->IndentNewLine(line, field->lineManager()->getLine(line), true);
        EXPECT_EQ(result, int(c.indent.size())) << c.above.toStdString();
        EXPECT_EQ(field->GetLine(1), c.indent + QStringLiteral("rest")) << c.above.toStdString();
    }
    // The first line has no line above to copy from, so nothing is inserted.
    EXPECT_EQ(field->IndentNewLine(0, field->lineManager()->getLine(0), true), 0);
}

TEST_F(IndentTest, BlockEndLinesTakeTheirOpeningLinesIndentation) {
    struct Case {
        QString text;
        int result;
        QString lastLine;
        int caretShift;
    };
    // A result of 0 does not mean that the line was left alone: in the second case a tab is
    // removed and the caret moves back by one, yet 0 is returned.
    const Case cases[] = {
        {"\tif {\n\tx\n\t}", 0, "\t}", 0},   // already aligned
        {"if {\n\tx\n\t}", 0, "}", -1},      // the opening line has none
        {"\tif {\n\tx\n\t\t}", 1, "\t}", -1}, // one tab too many
    };
    for (const Case& c : cases) {
        field->setSyntaxDefinition(braceDefinition());
        field->setText(c.text);
        colour();
        field->setSelStart(field->TextLength());
        const int caret = field->CaretPos();
        // The opening line is found through the block flags, so the text has to be coloured before
        // this call.
        EXPECT_EQ(field->IndentBlockEndLine(2, true), c.result) << c.text.toStdString();
        EXPECT_EQ(field->GetLine(2), c.lastLine) << c.text.toStdString();
        EXPECT_EQ(field->CaretPos(), caret + c.caretShift) << c.text.toStdString();
    }
    field->AutoIndentNewLines = false;
    field->setText(QStringLiteral("\tif {\n\tx\n\t\t}"));
    colour();
    EXPECT_EQ(field->IndentBlockEndLine(2, true), 0);
}

TEST_F(IndentTest, TheKeyThatMakesABlockEndReindentsAtOnce) {
    field->setSyntaxDefinition(braceDefinition());
    field->setText(QStringLiteral("\tif {\n\t\tx\n\t\t"));
    colour();  // the last line is no block end yet
    field->changeSelection(field->TextLength(), 0);
    field->type(QStringLiteral("}"));
    EXPECT_EQ(field->GetLine(2), QStringLiteral("\t}"));
    EXPECT_EQ(field->CaretPos(), field->TextLength());
    // A single Undo has to restore both tabs and remove the brace.
    field->Undo();  // brace and indent went in as one typing group
    EXPECT_EQ(field->GetLine(2), QStringLiteral("\t\t"));
}

TEST_F(IndentTest, ReindentingThreeLines) {
    field->setSyntaxDefinition(braceDefinition());
    field->setText(QStringLiteral("a {\nb\n}"));
    colour();
    field->setSelStart(2);
    // Without arguments the whole text is reindented here, and the caret before "{" keeps its
    // offset because the changes lie behind it.
    field->ReindentText();
    EXPECT_EQ(field->Text(), QStringLiteral("a {\n\tb\n}"));
    EXPECT_EQ(field->CaretPos(), 2);
    // Off: lines after block starts are indented, block ends not set back.
    field->AutoIndentNewLines = false;
    field->setText(QStringLiteral("a {\nb\n}"));
    colour();
    // The "}" first takes over the tab of the line above; with the setting off nothing sets it
    // back.
    field->ReindentText(0, 2);
    EXPECT_EQ(field->Text(), QStringLiteral("a {\n\tb\n\t}"));
    EXPECT_EQ(field->ReindentLine(0), 0);
}

TEST_F(IndentTest, SmallHelpers) {
    EXPECT_EQ(TestField::indentStr(0), QString());
    EXPECT_EQ(TestField::indentStr(-1), QString());
    EXPECT_EQ(TestField::indentStr(3), QStringLiteral("\t\t\t"));
    field->setText(QStringLiteral("ab\ncd"));
    // A line is returned with its line end, and an index outside the text gives an empty string.
    EXPECT_EQ(field->GetLine(0), QStringLiteral("ab\n"));
    EXPECT_EQ(field->GetLine(-1), QString());
    EXPECT_EQ(field->GetLine(2), QString());
}

class CharClassTest : public FieldTest {};

TEST_F(CharClassTest, BoundariesOfWordsAndWhiteSpace) {
    field->setText(QStringLiteral("ab cd"));
    // A backward search answers with the offset just after the character it stops at, a forward
    // one with the offset of that character: from 5 the space at 2 gives 3, from 0 it gives 2.
    EXPECT_EQ(field->previousNonAlpha(5), 3);
    EXPECT_EQ(field->nextNonAlpha(0), 2);
    EXPECT_EQ(field->previousAlpha(3), 2);
    EXPECT_EQ(field->nextAlpha(2), 3);
    EXPECT_EQ(field->previousNonWhitespace(4), 2);
    // With nothing found the search stops at the text's start or end, and a negative start is
    // taken as 0.
    EXPECT_EQ(field->previousNonAlpha(1), 0);
    EXPECT_EQ(field->nextNonAlpha(4), 5);
    EXPECT_EQ(field->previousNonAlpha(-3), 0);
    field->setText(QStringLiteral("  x"));
    EXPECT_EQ(field->nextNonWhitespace(-1, -1), 2);
    field->setText(QStringLiteral("   "));
    // Only white space is left, so the answer is the text's length.
    EXPECT_EQ(field->nextNonWhitespace(-1, -1), 3);
}
