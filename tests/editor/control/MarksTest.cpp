/*
 * Checks what a field attaches to its lines: folds, bookmarks, icons and the symbols found by
 * highlighting. The tests set a definition and text, run the colouring, and then act on the field
 * and read the result from its line objects or lookup methods. The marks react differently to
 * edits: bookmarks keep their line number, icons travel with their line, and symbol offsets are
 * read again after another colouring. A test that edits text with symbols must therefore colour
 * and process events before it looks at the table.
 */
#include "FieldTestSupport.h"

#include "editor/model/SymbolsDefinition.h"

#include <QCoreApplication>

class MarksTest : public FieldTest {
protected:
    // Prepares a foldable text. The tests fold by the blocks of the brace definition, so the text
    // is coloured here before any of them toggles a line.
    void folded(const QString& text) {
        field->setSyntaxDefinition(braceDefinition());
        field->setEnableLineFoldings(true);
        field->setText(text);
        colour();
    }
    bool visible(int line) { return field->lineManager()->getLine(line)->visible; }
    bool isFolded(int line) { return field->lineManager()->getLine(line)->folded; }
};

// 0 a {   1 x   2 b {   3 y   4 }   5 }   6 end
const QString kBlocks = QStringLiteral("a {\nx\nb {\ny\n}\n}\nend");

TEST_F(MarksTest, WithFoldingOffNothingFolds) {
    field->setSyntaxDefinition(braceDefinition());
    field->setText(kBlocks);
    colour();
    field->changeSelection(7, 0);
    EXPECT_EQ(field->FoldingOffset(), 0);
    field->ToggleLineFold(0);
    field->FoldBlockAtCaretPos();
    field->FoldAllLines();
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(visible(i));
        EXPECT_FALSE(isFolded(i));
    }
    EXPECT_EQ(field->CaretPos(), 7);
    EXPECT_EQ(field->Text(), kBlocks);
}

TEST_F(MarksTest, FoldingMovesTheCaretOutOfTheHiddenLinesOnly) {
    folded(kBlocks);
    const int y = field->CharPosAtLineNum(3);
    field->changeSelection(y, 0);
    field->ToggleLineFold(4);  // the closing line folds the same block
    EXPECT_TRUE(isFolded(2));
    EXPECT_FALSE(visible(3));
    EXPECT_EQ(field->CaretPos(), field->CharPosAtLineNum(2));
    field->ToggleLineFold(2);
    EXPECT_TRUE(visible(3));

    field->changeSelection(field->CharPosAtLineNum(6), 0);
    field->ToggleLineFold(0);
    EXPECT_FALSE(visible(1));
    EXPECT_EQ(field->CaretPos(), field->CharPosAtLineNum(6));
    field->ToggleLineFold(0);

    field->ToggleLineFold(1);  // neither start nor end
    EXPECT_TRUE(field->invalidLines.count(1));
    EXPECT_FALSE(isFolded(1));
}

TEST_F(MarksTest, FoldBlockAtCaretPosTakesTheInnermostEnclosingBlock) {
    folded(kBlocks);
    field->changeSelection(field->CharPosAtLineNum(3), 0);
    field->FoldBlockAtCaretPos();
    EXPECT_TRUE(isFolded(2));
    EXPECT_FALSE(isFolded(0));
    EXPECT_EQ(field->CaretLine(), 2);
    // On a block's opening line the enclosing block is chosen.
    field->FoldBlockAtCaretPos();
    EXPECT_TRUE(isFolded(0));
    field->UnfoldAllLines();
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(visible(i));
    // Starts from a fully unfolded text, so both flags come from this call: nested blocks are
    // folded too, although the outer fold already hides them.
    field->FoldAllLines();
    EXPECT_TRUE(isFolded(0));
    EXPECT_TRUE(isFolded(2));
    EXPECT_FALSE(visible(1));
}

TEST_F(MarksTest, BookmarksAreLineNumbers) {
    field->setText(numberedLines(20));
    // Added out of order and with 5 twice; the list comes back sorted and without duplicates.
    for (int line : {7, 2, 5, 5})
        field->AddBookmark(line);
    EXPECT_EQ(field->BookmarkList(), (std::vector<int>{2, 5, 7}));
    EXPECT_TRUE(field->LineHasBookmark(5));
    EXPECT_FALSE(field->LineHasBookmark(6));
    field->ClearBookmark(6);
    field->ClearBookmark(5);
    EXPECT_EQ(field->BookmarkList(), (std::vector<int>{2, 7}));
    field->AddBookmark(99);  // beyond the last line: accepted
    EXPECT_TRUE(field->LineHasBookmark(99));

    field->ClearBookmarks();
    field->AddBookmark(10);
    field->Insert(0, QStringLiteral("new\nnew\n"));
    EXPECT_EQ(field->BookmarkList(), std::vector<int>{10});
    EXPECT_EQ(field->GetLine(10).trimmed(), QStringLiteral("line 8"));
}

TEST_F(MarksTest, LineIconsBelongToTheirLines) {
    field->setText(numberedLines(5));
    QImage icon(12, 12, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    field->setLineIcon(2, icon);
    field->setLineIcon(9, icon);  // no such line
    EXPECT_FALSE(field->LineIcon(2).isNull());
    EXPECT_TRUE(field->LineIcon(9).isNull());
    field->Insert(0, QStringLiteral("top\n"));  // the icon moves with its line
    EXPECT_TRUE(field->LineIcon(2).isNull());
    EXPECT_FALSE(field->LineIcon(3).isNull());
    field->ClearLineIcons();
    EXPECT_TRUE(field->LineIcon(3).isNull());
}

// ---- Document symbols ----

class SymbolsTest : public FieldTest {
protected:
    // "fn_" names are symbols; braces open and close blocks.
    void load(const QString& text) {
        auto def = braceDefinition();
        auto rule = std::make_shared<SymbolsDefinition>();
        rule->setType(QStringLiteral("function"));
        rule->setEntryRegex(QStringLiteral("fn_\\w+"));
        // The rule joins the definition before the field receives it, so the colouring below
        // already knows it.
        def->addSymbol(rule);
        field->setSyntaxDefinition(def);
        field->setText(text);
        colour();
        // Delivers events still queued after the colouring, so that the tests read the symbols
        // only once these are handled.
        QCoreApplication::processEvents();
    }
    // Joins name and offset into one string, such as "fn_one@7", so that a single comparison
    // checks both and a failure shows both. A line without a symbol gives "none".
    QString at(int line) {
        const auto s = field->SymbolAtLine(line);
        return s ? QStringLiteral("%1@%2").arg(s->Name).arg(s->Offset) : QStringLiteral("none");
    }
};

TEST_F(SymbolsTest, WithoutSymbolRulesThereAreNone) {
    field->setSyntaxDefinition(braceDefinition());
    // The name would match the rule used by load(), but this definition has no symbol rule, so
    // every lookup must come back empty.
    field->setText(QStringLiteral("fn_a {\n x\n}"));
    colour();
    EXPECT_TRUE(field->DocumentSymbols().isEmpty());
    EXPECT_EQ(field->SymbolCount(), 0);
    EXPECT_FALSE(field->SymbolAtLine(1));
    EXPECT_FALSE(field->CaretSymbol());
}

TEST_F(SymbolsTest, TheBlockNamesItsLines) {
    // 0 "top"  1 "do fn_one {"  2 "x"  3 "{"  4 "y"  5 "}"  6 "}"  7 "fn_two"  8 "{"  9 "z"  10 "}"  11 "end"
    load(QStringLiteral("top\ndo fn_one {\nx\n{\ny\n}\n}\nfn_two\n{\nz\n}\nend"));
    // "top" and its line break take 4 characters and "do " takes 3, so fn_one is at 7. The offset
    // is that of the name, not of its line. fn_two starts its line, at 26.
    const int one = 4 + 3, two = field->CharPosAtLineNum(7);
    EXPECT_EQ(at(1), QStringLiteral("fn_one@%1").arg(one));
    EXPECT_EQ(at(2), QStringLiteral("fn_one@%1").arg(one));
    EXPECT_EQ(at(4), QStringLiteral("fn_one@%1").arg(one));  // nested block without a name
    EXPECT_EQ(at(8), QStringLiteral("fn_two@%1").arg(two));  // name on the line above the opening
    EXPECT_EQ(at(9), QStringLiteral("fn_two@%1").arg(two));
    EXPECT_EQ(at(0), QStringLiteral("none"));
    EXPECT_EQ(at(11), QStringLiteral("none"));
    EXPECT_EQ(at(40), QStringLiteral("none"));
    field->changeSelection(field->CharPosAtLineNum(9), 0);
    ASSERT_TRUE(field->CaretSymbol());
    EXPECT_EQ(field->CaretSymbol()->Name, QStringLiteral("fn_two"));
    EXPECT_EQ(field->SymbolCount(), 2);

    // Four characters go in before both names, so after colouring the offsets must be 11 and 30,
    // not the old 7 and 26.
    field->Insert(0, QStringLiteral("abc\n"));
    colour();
    QCoreApplication::processEvents();
    const SymbolMap table = field->DocumentSymbols();
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table.value("fn_one").Offset, one + 4);
    EXPECT_EQ(table.value("fn_two").Offset, two + 4);
    EXPECT_EQ(table.value("fn_two").Type, QStringLiteral("function"));
}

TEST_F(SymbolsTest, ANameOnTwoLinesCountsOnceAndADeletedLineDropsIt) {
    load(QStringLiteral("fn_a\nfn_b\nfn_a\n"));
    EXPECT_EQ(field->SymbolCount(), 2);
    EXPECT_EQ(field->DocumentSymbols().value("fn_a").Offset, 10);  // highlighted last
    const int b = field->CharPosAtLineNum(1);
    // Removes offsets 5 to 9, "fn_b" with its line break. The two fn_a lines remain and still
    // count as one symbol, because the table is keyed by name.
    field->Replace(b, 5, QString(), -1);
    colour();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->SymbolCount(), 1);
    EXPECT_FALSE(field->DocumentSymbols().contains("fn_b"));
}
