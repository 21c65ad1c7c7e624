#include "ModelTestSupport.h"

#include "editor/model/EditFieldGlobals.h"

#include <gtest/gtest.h>

namespace {

TEST(TextLineTest, SplitsWordsSpacesTabsAndLineEnd) {
    Document doc(QStringLiteral("a\tb  c\r\nnext"));
    const auto line = doc.lines.getLine(0);
    line->Highlight(nullptr, doc.buffer, nullptr, 0x123);
    EXPECT_EQ(describe(line->Words()), QStringList({"0,1,0,#123", "1,1,2,#123", "2,1,0,#123", "3,1,1,#123",
                                                    "4,1,1,#123", "5,1,0,#123", "6,2,3,#123"}));
    FakeGraphics g;
    EXPECT_EQ(line->TextWidth(doc.buffer, g, false, -1), 9 * 7);  // a, four spaces, b, two spaces, c
    EXPECT_EQ(line->TextWidth(doc.buffer, g, true, -1), 10 * 7);
    EXPECT_FALSE(line->highlighted);
    EXPECT_EQ(describe(doc.lines.getLine(1)->Words()), QStringList());  // not split yet
}

TEST(TextLineTest, LeadingSpacesAndLastLines) {
    Document doc(QStringLiteral("  x\nlast"));
    auto first = doc.lines.getLine(0);
    first->ParseLine(doc.buffer, 0);
    EXPECT_EQ(describe(first->Words()), QStringList({"0,1,1,#0", "1,1,1,#0", "2,1,0,#0", "3,1,3,#0"}));
    auto last = doc.lines.getLine(1);
    last->ParseLine(doc.buffer, 0);
    EXPECT_EQ(describe(last->Words()), QStringList({"0,4,0,#0"}));

    Document empty(QStringLiteral("x\n"));
    auto emptyLine = empty.lines.getLine(1);
    const auto html = htmlDefinition();
    emptyLine->Context = html->Contexts()[0];
    emptyLine->isBlockStart = emptyLine->isBlockEnd = true;
    EXPECT_EQ(emptyLine->Highlight(html.get(), empty.buffer, nullptr, 0), nullptr);
    EXPECT_TRUE(emptyLine->Words().empty());
    // As a fresh empty line: nothing opens, starts or ends a block there.
    EXPECT_EQ(emptyLine->Context, nullptr);
    EXPECT_FALSE(emptyLine->isBlockStart);
    EXPECT_FALSE(emptyLine->isBlockEnd);
}

TEST(TextLineTest, HighlightWithoutDefinitionKeepsFlagsAndClearsSymbols) {
    Document doc(QStringLiteral("abc\n"));
    auto line = doc.lines.getLine(0);
    line->isBlockStart = true;
    line->LineSymbols.insert(QStringLiteral("s"), DocumentSymbol(QStringLiteral("s"), 0, QString()));
    EXPECT_EQ(line->Highlight(nullptr, doc.buffer, nullptr, 0), nullptr);
    EXPECT_TRUE(line->isBlockStart);
    EXPECT_TRUE(line->LineSymbols.isEmpty());
    EXPECT_FALSE(line->highlighted);
}

TEST(TextLineTest, DisplayOfSingleCharactersAndTabWidthZero) {
    Document doc(QStringLiteral("\tx\r\n"), 0);
    auto line = doc.lines.getLine(0);
    EXPECT_EQ(line->CharToDisplayAt(doc.buffer, 0, false), QString());
    EXPECT_EQ(line->CharToDisplayAt(doc.buffer, 1, false), QStringLiteral("x"));
    for (int i : {2, 3}) {
        EXPECT_EQ(line->CharToDisplayAt(doc.buffer, i, true), QStringLiteral("\u00B6"));
        EXPECT_EQ(line->CharToDisplayAt(doc.buffer, i, false), QString());
    }
    FakeGraphics g;
    EXPECT_EQ(line->TextWidth(doc.buffer, g, false, 1), 0);
}

TEST(TextLineTest, WidthsHitTestsAndPartialMeasures) {
    Document doc(QStringLiteral("ab cd\n"));
    auto line = doc.lines.getLine(0);
    FakeGraphics g;
    EXPECT_EQ(line->LocalSegmentForXPos(3), nullptr);
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    EXPECT_EQ(line->TotalWidth(), 35);  // ab, space, cd; the line end is empty
    EXPECT_EQ(line->LocalSegmentForXPos(14)->offset, 0);  // the border gives the left one
    EXPECT_EQ(line->LocalSegmentForXPos(15)->offset, 2);
    EXPECT_EQ(line->LocalSegmentForXPos(500)->Type, TextSegment::LineEnd);
    const int before = g.measured;
    EXPECT_EQ(line->TextWidth(doc.buffer, g, false, -1), 35);  // the last drawing's width
    EXPECT_EQ(line->TextWidth(doc.buffer, g, false, 4), 28);   // "ab c": c measured afresh
    EXPECT_EQ(g.measured, before + 1);
    EXPECT_EQ(line->Words()[2].width, 14);  // its stored width untouched
}

// A width holds for the font and size it was measured with: the line
// keeps them once for all its runs.
TEST(TextLineTest, WidthsAreMeasuredAgainInAnotherFontOrSize) {
    Document doc(QStringLiteral("ab cd\n"));
    auto line = doc.lines.getLine(0);
    FakeGraphics g;
    EXPECT_EQ(line->TextWidth(doc.buffer, g, false, -1), 35);
    int before = g.measured;
    EXPECT_EQ(line->TextWidth(doc.buffer, g, false, -1), 35);
    EXPECT_EQ(g.measured, before);  // same font and size: kept
    struct Case {
        const char* font;
        int size;
        double charWidth;
    };
    for (const Case& c : {Case{"Sans", 12, 8}, Case{"Sans", 14, 9}, Case{"Mono", 12, 7}}) {
        SCOPED_TRACE(c.font + std::to_string(c.size));
        g.font = QString::fromLatin1(c.font);
        g.size = c.size;
        g.charWidth = c.charWidth;
        before = g.measured;
        EXPECT_EQ(line->TextWidth(doc.buffer, g, false, -1), 5 * c.charWidth);
        EXPECT_EQ(g.measured, before + 4);  // every run, the empty line end too
        EXPECT_EQ(line->Words()[2].width, 2 * c.charWidth);
    }
}

TEST(TextLineTest, PaintsWordsAndMarks) {
    Document doc(QStringLiteral("\tword x\r\n"));
    auto line = doc.lines.getLine(0);
    FakeGraphics g;
    line->Paint(doc.buffer, g, 10, 20, 0x0000AA, false, true);
    ASSERT_EQ(g.texts(), QStringList({"word", "x"}));
    EXPECT_EQ(g.drawn[0].x, 10 + 4 * 7);
    EXPECT_EQ(g.drawn[0].color, 0x0000AAu);

    FakeGraphics shown;
    line->Paint(doc.buffer, shown, 10, 20, 0x0000AA, true, true);
    EXPECT_EQ(shown.texts(), QStringList({"\u279D", "word", "\u00B7", "x", "\u00B6"}));
    const RgbColor mark = EditFieldGlobals::DarkerColor(0x3366FF, 50);
    EXPECT_EQ(shown.drawn[0].color, mark);
    EXPECT_EQ(shown.drawn[2].color, mark);
    EXPECT_EQ(shown.drawn[4].color, mark);
    EXPECT_EQ(shown.drawn[1].color, 0x0000AAu);
    EXPECT_GT(shown.measured, 0);  // switching invisibles on measured again
}

TEST(TextLineTest, LeadingWhitespaceCanBeLeftOut) {
    Document doc(QStringLiteral("\t\tend\n   \n"));
    auto line = doc.lines.getLine(0);
    FakeGraphics g;
    line->Paint(doc.buffer, g, 5, 20, 0, true, false);
    ASSERT_FALSE(g.drawn.empty());
    EXPECT_EQ(g.drawn[0].text, QStringLiteral("end"));
    EXPECT_EQ(g.drawn[0].x, 5);
    EXPECT_EQ(line->TotalWidth(), 3 * 7 + 7);  // the word and the pilcrow

    auto blank = doc.lines.getLine(1);
    FakeGraphics g2;
    blank->Paint(doc.buffer, g2, 5, 20, 0, false, false);
    EXPECT_TRUE(g2.drawn.empty());
    EXPECT_EQ(blank->TotalWidth(), 0);
}

TEST(TextLineTest, OutsideTheSurfaceIsMeasuredNotDrawn) {
    Document doc(QStringLiteral("abc def"));
    auto line = doc.lines.getLine(0);
    for (double y : {-1.0, 600.0 + 12 + 1}) {
        FakeGraphics g;
        line->Paint(doc.buffer, g, 0, y, 0, false, true);
        EXPECT_TRUE(g.drawn.empty());
        EXPECT_EQ(line->TotalWidth(), 49);
    }
}

TEST(TextLineTest, FoldedLineDrawsTheTrailBehindItsText) {
    EditFieldGlobals::setBlockFoldedTrailImageProvider([] { return QImage(9, 9, QImage::Format_ARGB32); });
    Document doc(QStringLiteral("<div>\n"));
    auto line = doc.lines.getLine(0);
    line->folded = true;
    FakeGraphics g;
    line->Paint(doc.buffer, g, 0, 20, 0, true, true);
    ASSERT_EQ(g.pictures.size(), 1u);
    EXPECT_EQ(g.texts().last(), QStringLiteral("\u00B6"));
    EXPECT_EQ(g.pictures[0].x, 6 * 7 + 3);
    EXPECT_EQ(g.pictures[0].y, int((20 - 9) + (12 - 9) / 2.0 + 1));
    EditFieldGlobals::setBlockFoldedTrailImageProvider(nullptr);
}

TEST(TextLineTest, BackgroundSegmentsBecomeSelections) {
    HighlightDefinition d;
    auto marked = std::make_shared<HighlightContext>(false, true);
    marked->setEntryRegEx(QStringLiteral("(mark)"));
    marked->setBackgroundColor(0xFFFF00);
    d.addContext(marked);
    Document doc(QStringLiteral("x\nsome mark\n"));
    auto line = doc.lines.getLine(1);
    line->Highlight(&d, doc.buffer, nullptr, 0);
    std::vector<std::shared_ptr<CharSelection>> selections;
    line->AppendHighlightedWords(selections, 1);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0]->offset, 2 + 5);
    EXPECT_EQ(selections[0]->length(), 4);
    EXPECT_EQ(selections[0]->StartLine, 1);
    EXPECT_EQ(selections[0]->SelectionColor, 0xFFFF00u);
    EXPECT_TRUE(selections[0]->LosesFocus);

    FakeGraphics g;
    EXPECT_EQ(line->PrinterPaint(doc.buffer, g, 0, 20, 500, 0, false, true), 1);
    ASSERT_EQ(g.filled.size(), 1u);  // the background, one pixel taller than the text
    EXPECT_EQ(g.filled[0].h, 13);
    EXPECT_EQ(g.filled[0].x, 35);
    EXPECT_EQ(g.filled[0].color, 0xFFFF00u);
}

TEST(TextLineTest, DirtyFromCreationAndOnEveryLengthSet) {
    TextLine line(0, 3, 0, 4);
    EXPECT_TRUE(line.isDirty);
    line.isDirty = false;
    line.setLength(3);
    EXPECT_TRUE(line.isDirty);
}

// --- widths kept across edits --------------------------------------------------

// A line of many words, typed on the way the editor does (the buffer, then
// the index) and split again: only the runs the edits touched are
// measured, its width stays exact, and painting measures and draws only
// what shows.
TEST(TextLineTest, EditsRemeasureOnlyTheRunsTheyTouch) {
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("w%1 ").arg(i % 10);
    struct Edit {
        const char* name;
        int at, removed;
        QString inserted;
        int maxMeasured;
    };
    const std::vector<Edit> edits = {
        {"a letter inside a word", 30001, 0, QStringLiteral("x"), 1},
        {"a space splitting a word", 30004, 0, QStringLiteral(" "), 3},
        {"a space deleted, two words joined", 30002, 1, QString(), 1},
        {"a letter at the start", 0, 0, QStringLiteral("x"), 1},
        {"a letter at the end", int(text.size()), 0, QStringLiteral("x"), 1},
        {"the last character deleted", int(text.size()) - 1, 1, QString(), 1},
    };
    const auto html = htmlDefinition();
    const std::vector<const HighlightDefinition*> definitions{nullptr, html.get()};
    for (const HighlightDefinition* definition : definitions) {
        for (const Edit& e : edits) {
            SCOPED_TRACE(e.name);
            Document doc(text);
            auto line = doc.lines.getLine(0);
            FakeGraphics g;
            line->Highlight(definition, doc.buffer, nullptr, 0);
            line->Paint(doc.buffer, g, 0, 20, 0, false, true);
            ASSERT_EQ(g.measured, line->Words().size() > 0 ? int(line->Words().size()) : 0);
            g.measured = 0;
            g.drawn.clear();
            doc.replace(e.at, e.removed, e.inserted);
            ASSERT_EQ(doc.lines.getLine(0), line);  // the same line, edited
            line->Highlight(definition, doc.buffer, nullptr, 0);
            line->Paint(doc.buffer, g, 0, 20, 0, false, true);
            EXPECT_LE(g.measured, e.maxMeasured);
            EXPECT_EQ(line->TotalWidth(), 7 * (text.size() - e.removed + e.inserted.size()));
            EXPECT_LE(g.drawn.size(), 800u / 7 + 1);  // only what shows
        }
    }
}

// Edits made before the line is split again add up (the runs between them
// are measured again, the rest keep their widths); an edit the line is not
// told about (a replacement through the index's general path) measures the
// line afresh.
TEST(TextLineTest, SeveralEditsBeforeSplittingKeepTheWidthExact) {
    Document doc(QStringLiteral("aa bb cc dd ee ff gg hh") + QStringLiteral(" word").repeated(200));
    auto line = doc.lines.getLine(0);
    FakeGraphics g;
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    doc.replace(4, 0, QStringLiteral("x"));   // "aa bxb cc ..."
    doc.remove(0, 1);                         // "a bxb cc ..."
    doc.replace(20, 0, QStringLiteral("y"));  // "... ggy hh"
    g.measured = 0;
    g.drawn.clear();
    line->ParseLine(doc.buffer, 0);
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    EXPECT_LE(g.measured, 14);  // the runs from "a" to "ggy"
    EXPECT_EQ(line->TotalWidth(), 7 * doc.buffer.Length());
    EXPECT_EQ(g.texts().mid(0, 9).join(QLatin1Char(' ')), QStringLiteral("a bxb cc dd ee ff ggy hh word"));
    // Same length, other text: the line is made anew and measured whole.
    doc.replace(0, 3, QStringLiteral("zzz"));
    line = doc.lines.getLine(0);
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    EXPECT_EQ(line->TotalWidth(), 7 * doc.buffer.Length());
}

// --- printing ---------------------------------------------------------------

TEST(PrinterPaintTest, WrapsCutsAndAlwaysEnds) {
    Document doc(QStringLiteral("aaa bbb ccc\n\n") + QString(30, QLatin1Char('z')) + QStringLiteral("\nx\t\n"));
    FakeGraphics g;
    auto first = doc.lines.getLine(0);
    EXPECT_EQ(first->PrinterPaint(doc.buffer, g, 0, 20, 200, 0, false, true), 1);
    g.drawn.clear();
    EXPECT_EQ(first->PrinterPaint(doc.buffer, g, 0, 20, 30, 0, false, true), 3);  // "aaa " per row
    EXPECT_EQ(g.drawn.back().text, QStringLiteral("ccc"));
    EXPECT_EQ(g.drawn.back().y, 20 + 2 * 12);
    g.drawn.clear();
    EXPECT_EQ(first->PrinterPaint(doc.buffer, g, 0, 20, 30, 0, false, false), 1);
    EXPECT_EQ(g.texts(), QStringList({"aaa"}));

    auto empty = doc.lines.getLine(1);
    g.drawn.clear();
    EXPECT_EQ(empty->PrinterPaint(doc.buffer, g, 0, 20, 30, 0, false, true), 1);
    EXPECT_TRUE(g.drawn.empty());

    auto longWord = doc.lines.getLine(2);  // 30 characters, 4 fit a row of 30 pixels
    g.drawn.clear();
    EXPECT_EQ(longWord->PrinterPaint(doc.buffer, g, 0, 20, 30, 0, false, true), 8);
    EXPECT_EQ(g.drawn.front().text, QStringLiteral("zzzz"));
    EXPECT_EQ(longWord->Words().front().width, -1);  // the screen segments are not touched

    // Narrower than one character: one character a row, and printing ends.
    g.drawn.clear();
    EXPECT_EQ(longWord->PrinterPaint(doc.buffer, g, 0, 20, 3, 0, false, true), 30);
    // A tab wider than the row gets a row of its own.
    auto tab = doc.lines.getLine(3);
    EXPECT_EQ(tab->PrinterPaint(doc.buffer, g, 0, 20, 10, 0, false, true), 2);
}

TEST(PrinterPaintTest, NeverSplitsASurrogatePair) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    Document doc(clef + clef + clef);
    FakeGraphics g;
    g.charWidth = 5;  // a pair measures 10
    EXPECT_EQ(doc.lines.getLine(0)->PrinterPaint(doc.buffer, g, 0, 20, 12, 0, false, true), 3);
    EXPECT_EQ(g.texts(), QStringList({clef, clef, clef}));
}

// A word far wider than the page (a data URI) costs about its own length
// in measured characters, not a measure of its whole tail per row.
TEST(PrinterPaintTest, ALongWordIsMeasuredAboutOnce) {
    QString word;
    while (word.size() < 200000)
        word += QStringLiteral("abcdefghij");
    Document doc(QStringLiteral("see ") + word + QStringLiteral(" end"));
    auto line = doc.lines.getLine(0);
    FakeGraphics g;
    // 71 characters (497 pixels) fit a row of 500; the word starts a row.
    const int rows = line->PrinterPaint(doc.buffer, g, 0, 20, 500, 0, false, true);
    EXPECT_EQ(rows, 1 + (200000 + 70) / 71);
    EXPECT_LE(g.measuredChars, 4 * 200000);
    ASSERT_GE(g.drawn.size(), 3u);
    EXPECT_EQ(g.drawn[0].text, QStringLiteral("see"));
    EXPECT_EQ(g.drawn[1].text, word.left(71));
    EXPECT_EQ(g.drawn[1].y, 20 + 12);
    EXPECT_EQ(g.drawn[2].text, word.mid(71, 71));
    // Without wrapping the line is cut at the row's end.
    g.drawn.clear();
    EXPECT_EQ(line->PrinterPaint(doc.buffer, g, 0, 20, 500, 0, false, false), 1);
    EXPECT_EQ(g.texts(), QStringList({"see"}));
}

// After edits, before the line is coloured again, what is drawn, the
// caret's x and where a click lands come from the line's current text:
// every word is drawn once where its columns are (tabs take four), and x
// and clicks follow the columns (7 pixels each) at every offset. On short
// lines and on long ones (whose colouring keeps its steps).
TEST(TextLineTest, AnEditedLineIsDrawnMeasuredAndHitFromItsTextBeforeColouring) {
    struct Edit {
        int at, removed;
        const char* inserted;
    };
    struct Row {
        const char* name;
        QString text;
        std::vector<Edit> edits;
    };
    const QString pad = QStringLiteral("<p class=\"c\">lorem ipsum</p> ").repeated(90);
    const QString section = QStringLiteral("Section 299901 <b>text</b> more\n");
    const Row rows[] = {
        {"a word replaced by a shorter one", section, {{0, 7, "Part"}}},
        {"a word replaced by a longer one", section, {{8, 6, "1234567890"}}},
        {"typed at a word's end", section, {{7, 0, "s"}}},
        {"typed at a word's start", section, {{8, 0, "#"}}},
        {"a blank typed inside a word", section, {{3, 0, " "}}},
        {"a tab typed inside a word", section, {{3, 0, "\t"}}},
        {"a deletion over words and blanks", section, {{5, 12, ""}}},
        {"two edits apart", section, {{0, 1, "s"}, {20, 0, "xy z"}}},
        {"a long line typed into at three places", pad + section, {{5, 0, "ab"}, {1500, 3, ""}, {2600, 0, "\tq "}}},
        {"a long line: a word replaced by a shorter one", pad + section, {{int(pad.size()), 7, "Part"}}},
    };
    const auto html = htmlDefinition();
    ASSERT_TRUE(html);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Document doc(r.text);
        const auto line = doc.lines.getLine(0);
        line->Highlight(html.get(), doc.buffer, nullptr, 0);
        FakeGraphics g;
        g.surfaceWidth = 1 << 20;
        line->Paint(doc.buffer, g, 0, 20, 0, false, true);
        for (const Edit& e : r.edits)
            doc.replace(e.at, e.removed, QString::fromUtf8(e.inserted));
        ASSERT_EQ(doc.lines.getLine(0), line);  // edited in place
        const QString text = doc.buffer.getText(line->offset, line->textEnd() - line->offset);
        // The column each offset starts at.
        std::vector<int> column(size_t(text.size()) + 1, 0);
        for (int i = 0; i < text.size(); ++i)
            column[size_t(i) + 1] = column[size_t(i)] + (text[i] == QLatin1Char('\t') ? 4 : 1);
        g.drawn.clear();
        line->Paint(doc.buffer, g, 0, 20, 0, false, true);
        QString words = text;
        words.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        QString drawn;
        for (const FakeGraphics::Drawn& d : g.drawn) {
            const auto at = std::find(column.begin(), column.end(), d.x / 7) - column.begin();
            ASSERT_EQ(d.x % 7, 0);
            ASSERT_LT(size_t(at), column.size()) << d.text.toStdString();
            EXPECT_EQ(d.text, text.mid(at, d.text.size()));
            drawn += d.text;
        }
        EXPECT_EQ(drawn, words);
        EXPECT_EQ(line->TotalWidth(), 7 * column.back());
        for (int at = 0; at <= text.size(); ++at) {
            ASSERT_EQ(line->TextWidth(doc.buffer, g, false, at), 7.0 * column[size_t(at)]) << "offset " << at;
            if (at < text.size() && text[at] != QLatin1Char('\t')) {
                ASSERT_EQ(line->OffsetAtX(doc.buffer, g, false, 7.0 * column[size_t(at)] + 1), at) << "offset " << at;
            }
        }
    }
}

}  // namespace
