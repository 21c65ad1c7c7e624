/*
 * Checks the line index kept over a GapBuffer: how text is cut into lines, which messages an edit
 * sends, how folding hides lines and how much memory the lines hold. The recording fixture changes
 * the buffer first and then tells the index of the same edit, so the index works on the new text.
 * Results are compared with expected triples of offset, length and delimiter length, or with an
 * index built afresh from the resulting text. In the message logs an entry is a kind and a value:
 * 1 is the line count, 2 a changed line, 3 the longest line.
 */
#include "ModelTestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace {

// A document whose line index reports to a recorder from the start.
struct Watched {
    // The recorder is registered before the text is set, so it hears that too; replace clears the
    // log to leave only the messages of one edit.
    explicit Watched(const QString& text, int tabWidth = 4) : lines(buffer, tabWidth), log(&lines) {
        buffer.setText(text);
        lines.setText(text);
    }
    void replace(int offset, int length, const QString& text) {
        log.log.clear();
        buffer.replace(offset, length, text);
        lines.replace(offset, length, text);
    }
    // Each entry is offset, length and delimiter length, and the length counts the break: "ab\n"
    // at the start reads 0,3,1.
    QStringList shape() const {
        QStringList list;
        for (int i = 0; i < lines.Count(); ++i) {
            const auto line = lines.getLine(i);
            list << QStringLiteral("%1,%2,%3").arg(line->offset).arg(line->length()).arg(line->delimiterLength);
        }
        return list;
    }
    GapBuffer buffer;
    LineManager lines;
    RecordingReceiver log;
};

TEST(LineManagerTest, EmptyTextHasOneEmptyLine) {
    GapBuffer buffer;
    LineManager lines(buffer, 4);
    RecordingReceiver log(&lines);
    lines.setText(QString());
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.lineEnding, QStringLiteral("\r"));
    // Even no text gives one line to work with. The longest line is then reported as -1, as no
    // line has any length yet.
    EXPECT_EQ(log.log, QStringList({"5:0", "2:0", "1:1", "3:-1"}));
}

TEST(LineManagerTest, SetTextMessagesAndLongestLine) {
    GapBuffer buffer;
    LineManager lines(buffer, 4);
    RecordingReceiver log(&lines);
    const QString text = QStringLiteral("ab\ncde");
    buffer.setText(text);
    lines.setText(text);
    EXPECT_EQ(lines.lineEnding, QStringLiteral("\n"));
    // The break counts towards the length, so "ab\n" and "cde" both have 3 units, and on a tie the
    // earlier line stays the longest.
    EXPECT_EQ(lines.LongestLineIndex(), 0);
    EXPECT_EQ(log.log, QStringList({"5:0", "2:0", "3:0", "2:1", "1:2", "3:0"}));
}

struct ShapeCase {
    const char* text;
    QStringList shape;
    const char* ending;
};

class LineShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LineShapeTest, DelimitersMakeLines) {
    Document doc(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(doc.shape(), GetParam().shape);
    EXPECT_EQ(doc.lines.lineEnding, QString::fromUtf8(GetParam().ending));
}

// A CR followed by LF is one break, an LF followed by CR is two, so "a\n\rb" has a middle line
// holding just the CR. In the mixed cases the ending kept is that of the last break, and text
// without a break gets CR. In "a\rb\nc\r\n" the last break ends at offset 7, where an empty line
// follows.
INSTANTIATE_TEST_SUITE_P(
    Table, LineShapeTest,
    ::testing::Values(ShapeCase{"abc\r\n", {"0,5,2", "5,0,0"}, "\r\n"},
                      ShapeCase{"a\n\rb", {"0,2,1", "2,1,1", "3,1,0"}, "\r"},
                      ShapeCase{"a\rb\nc\r\n", {"0,2,1", "2,2,1", "4,3,2", "7,0,0"}, "\r\n"},
                      ShapeCase{"abc", {"0,3,0"}, "\r"}));

TEST(LineManagerTest, LineForOffset) {
    Document doc(QStringLiteral("ab\ncd\nef"));
    EXPECT_EQ(doc.lines.getLineNumberForOffset(0), 0);
    EXPECT_EQ(doc.lines.getLineNumberForOffset(8), 2);
    EXPECT_EQ(doc.lines.getLineNumberForOffset(6), 2);
    EXPECT_EQ(doc.lines.getLineNumberForOffset(5), 1);
    EXPECT_EQ(doc.lines.getLineNumberForOffset(-3), -1);
    EXPECT_EQ(doc.lines.getLineNumberForOffset(50), 2);
    // One rule for the end: the last line, which never ends with a break.
    Document ending(QStringLiteral("ab\n"));
    EXPECT_EQ(ending.lines.getLineNumberForOffset(3), 1);
    EXPECT_FALSE(ending.lines.getLine(2));
    EXPECT_FALSE(ending.lines.getLine(-1));
}

TEST(LineManagerTest, TypingAndDeletingOneCharacter) {
    Watched w(QStringLiteral("ab\ncde"));
    w.replace(4, 0, QStringLiteral("x"));
    EXPECT_EQ(w.shape(), QStringList({"0,3,1", "3,4,0"}));
    EXPECT_EQ(w.log.log, QStringList({"2:1", "3:1"}));

    Watched join(QStringLiteral("ab\ncde"));
    join.replace(2, 1, QString());
    EXPECT_EQ(join.shape(), QStringList({"0,5,0"}));
    EXPECT_EQ(join.log.log, QStringList({"5:1", "2:0", "3:0", "1:1"}));  // line 1 joins line 0
}

TEST(LineManagerTest, ReturnSplitsALine) {
    Watched w(QStringLiteral("abcdef"));
    w.replace(3, 0, QStringLiteral("\r"));
    EXPECT_EQ(w.shape(), QStringList({"0,4,1", "4,3,0"}));
    EXPECT_EQ(w.log.log, QStringList({"5:1", "2:0", "2:1", "3:0", "1:2"}));
}

TEST(LineManagerTest, RemovingAcrossLinesKeepsTheLastContext) {
    Watched w(QStringLiteral("a\nb\nc\nd"));
    const auto html = htmlDefinition();
    w.lines.getLine(2)->Context = html->Contexts()[0];
    w.replace(1, 4, QString());
    EXPECT_EQ(w.shape(), QStringList({"0,2,1", "2,1,0"}));
    EXPECT_EQ(w.lines.getLine(0)->Context, html->Contexts()[0]);
    EXPECT_TRUE(w.log.log.contains(QStringLiteral("1:2")));
    EXPECT_EQ(w.buffer.getText(0, 3), QStringLiteral("a\nd"));
}

TEST(LineManagerTest, PastingChangesTheLineEnding) {
    Document doc(QStringLiteral("one\rtwo"));
    EXPECT_EQ(doc.lines.lineEnding, QStringLiteral("\r"));
    doc.replace(7, 0, QStringLiteral("x\ny"));
    EXPECT_EQ(doc.lines.lineEnding, QStringLiteral("\n"));
    EXPECT_EQ(doc.shape(), QStringList({"0,4,1", "4,5,1", "9,1,0"}));
}

// Every edit leaves the same lines as building them afresh from the text.
struct EditCase {
    const char* text;
    int offset, length;
    const char* inserted;
};

class EditConsistencyTest : public ::testing::TestWithParam<EditCase> {};

// Breaks may pair up or come apart at the seam of an edit, changing lines outside the edited
// range. An LF put at offset 3 of "ab\rcd" joins the CR before it: still two lines, but the first
// is now 0,4,2 instead of 0,3,1. Removing "\n\r" from "x\r\n\r\ny" leaves one CR LF out of two.
TEST_P(EditConsistencyTest, MatchesAFreshIndex) {
    const EditCase& c = GetParam();
    Document doc(QString::fromUtf8(c.text));
    doc.replace(c.offset, c.length, QString::fromUtf8(c.inserted));
    const QString now = doc.buffer.getText(0, doc.buffer.Length());
    Document fresh(now);
    EXPECT_EQ(doc.shape(), fresh.shape()) << c.text << " -> " << now.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditConsistencyTest,
    ::testing::Values(EditCase{"ab\rcd", 3, 0, "\n"},        // an LF in a CR document
                      EditCase{"ab\ncd", 1, 0, "\r"},        // a lone CR typed into a line
                      EditCase{"ab\r\ncd", 3, 0, "x"},       // typed between CR and LF
                      EditCase{"ab\rX\ncd", 3, 1, ""},       // deleting joins CR and LF
                      EditCase{"ab\r\ncd", 3, 1, ""},        // deleting the LF of CR LF
                      EditCase{"ab\r\ncd", 2, 1, ""},        // deleting the CR of CR LF
                      EditCase{"ab\rcd", 3, 2, ""},          // a line emptied after a lone CR
                      EditCase{"ab\r\ncd\r\n", 8, 0, "x"},   // typing into the empty last line
                      EditCase{"a\nb\nc\nd", 1, 3, ""},
                      EditCase{"abc", 3, 0, "\r\n"},
                      EditCase{"one\ntwo\nthree", 2, 7, "X\nY"},
                      EditCase{"x\r\n\r\ny", 2, 2, ""},
                      EditCase{"a\n\nb", 1, 2, "\r"}));

// Edits that shift the lines after them, made down, up and all over the
// document (a Replace All, its undo, editing by hand): after each one every
// line is found at its start, without the index being brought up to date.
TEST(LineManagerTest, EditsInAnyOrderKeepEveryLineFoundAtItsStart) {
    const int count = 300;
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QStringLiteral("line %1 of the page").arg(i);
    const QString original = rows.join(QLatin1Char('\n'));
    // Finds the starts from the text alone, so the check does not lean on the index it tests. The
    // ++at both steps past the LF to the next line's start and moves the search on.
    const auto lineStarts = [](const QString& text) {
        std::vector<int> starts{0};
        for (int at = 0; (at = int(text.indexOf(QLatin1Char('\n'), at))) >= 0;)
            starts.push_back(++at);
        return starts;
    };
    struct Order {
        const char* name;
        std::function<int(int)> line;  // the line of the step-th edit
    };
    QRandomGenerator random(17);
    const Order orders[] = {
        {"down", [](int step) { return step; }},
        {"up", [count](int step) { return count - 1 - step; }},
        {"scattered", [&random, count](int) { return int(random.bounded(count)); }},
    };
    for (const Order& order : orders) {
        Document doc(original);
        // Two steps in three insert 1 to 7 units, the third swaps 4 units for 1, so the shift owed
        // to later lines keeps changing in size and sign. Step 0 adds 1 unit, step 1 adds 2, step
        // 2 takes away 3.
        for (int step = 0; step < count; ++step) {
            const QString text = doc.buffer.getText(0, doc.buffer.Length());
            const int line = order.line(step);
            const int start = lineStarts(text)[size_t(line)];
            // Longer and shorter by turns.
            if (step % 3 == 2)
                doc.replace(start, 4, QStringLiteral("L"));
            else
                doc.replace(start + 5, 0, QString(step % 7 + 1, QLatin1Char('x')));
            const QString now = doc.buffer.getText(0, doc.buffer.Length());
            const std::vector<int> starts = lineStarts(now);
            ASSERT_EQ(int(starts.size()), doc.lines.Count()) << order.name << " " << step;
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(doc.lines.getLineNumberForOffset(starts[size_t(i)], 0), i)
                    << order.name << " step " << step << " line " << i;
        }
        const QString now = doc.buffer.getText(0, doc.buffer.Length());
        EXPECT_EQ(doc.shape(), Document(now).shape()) << order.name;
    }
}

// The log is not cleared between the edit and the deliveries, so the second check sees the
// immediate entry and the queued one together. Symbols of four removed lines wait and arrive as
// one message; with only two removed lines they are sent during the edit.
TEST(LineManagerTest, SymbolsOfRemovedLinesAtOnceOrQueued) {
    Watched w(QStringLiteral("a\nb\nc\nd\ne\nf"));
    for (int i = 0; i < 6; ++i)
        w.lines.getLine(i)->LineSymbols.insert(QStringLiteral("s%1").arg(i), DocumentSymbol());
    w.replace(0, 8, QString());  // lines 0..4 join: the four removed are queued
    EXPECT_EQ(w.log.log.filter(QStringLiteral("4:")), QStringList({"4:s0"}));
    EXPECT_GE(MessageCenter::queuedCount(), 1);
    while (MessageCenter::queuedCount() > 0)
        MessageCenter::deliverQueuedTick();
    EXPECT_EQ(w.log.log.filter(QStringLiteral("4:")), QStringList({"4:s0", "4:s1,s2,s3,s4"}));
    EXPECT_EQ(w.shape(), QStringList({"0,2,1", "2,1,0"}));

    Watched near(QStringLiteral("a\nb\nc"));
    near.lines.getLine(1)->LineSymbols.insert(QStringLiteral("x"), DocumentSymbol());
    near.replace(0, 4, QString());
    EXPECT_EQ(near.log.log.filter(QStringLiteral("4:")), QStringList({"4:x"}));
}

TEST(LineManagerTest, TabWidthDirtyMarksAndMarkAll) {
    Watched w(QStringLiteral("\ta\nb"));
    FakeGraphics g;
    EXPECT_EQ(w.lines.getLine(0)->TextWidth(w.buffer, g, false, -1), 5 * 7);
    w.lines.setTabWidth(2);
    EXPECT_EQ(w.lines.getLine(0)->TextWidth(w.buffer, g, false, -1), 3 * 7);
    EXPECT_TRUE(w.lines.getLine(1)->isDirty);
    w.lines.clearDirtyLines();
    EXPECT_FALSE(w.lines.getLine(1)->isDirty);
    w.log.log.clear();
    w.lines.MarkAllLinesAsChanged();
    EXPECT_EQ(w.log.log, QStringList({"2:0", "2:1"}));
}

// --- folding ----------------------------------------------------------------

// Lines "0".."n-1"; starts and ends mark block lines.
struct Folding : Document {
    // Markers are set by hand, so no colouring is needed. With up to ten lines each digit and its
    // LF take 2 units, and line k starts at offset 2k.
    Folding(int n, std::initializer_list<int> starts, std::initializer_list<int> ends)
        : Document(makeText(n)) {
        for (int s : starts)
            lines.getLine(s)->isBlockStart = true;
        for (int e : ends)
            lines.getLine(e)->isBlockEnd = true;
    }
    static QString makeText(int n) {
        QStringList parts;
        for (int i = 0; i < n; ++i)
            parts << QString::number(i);
        return parts.join(QLatin1Char('\n'));
    }
    QString visible() const {
        QString v;
        for (int i = 0; i < lines.Count(); ++i)
            v += lines.getLine(i)->visible ? QLatin1Char('v') : QLatin1Char('.');
        return v;
    }
};

TEST(LineFoldingTest, ToggleFromEitherEnd) {
    Folding f(6, {1}, {4});
    EXPECT_EQ(f.lines.toggleLineFolding(4), 1);
    EXPECT_EQ(f.visible(), QStringLiteral("vv...v"));
    EXPECT_EQ(f.lines.invisibleLines(), 3);
    EXPECT_EQ(f.lines.toggleLineFolding(1), 1);
    EXPECT_EQ(f.visible(), QStringLiteral("vvvvvv"));
    EXPECT_EQ(f.lines.toggleLineFolding(0), -1);
}

TEST(LineFoldingTest, InnerFoldSurvivesOuterFold) {
    Folding f(8, {1, 3}, {5, 6});
    EXPECT_EQ(f.lines.toggleLineFolding(3), 3);
    EXPECT_EQ(f.visible(), QStringLiteral("vvvv..vv"));
    f.lines.toggleLineFolding(1);
    EXPECT_EQ(f.visible(), QStringLiteral("vv.....v"));
    f.lines.toggleLineFolding(1);
    EXPECT_EQ(f.visible(), QStringLiteral("vvvv..vv"));
    EXPECT_TRUE(f.lines.getLine(3)->folded);
}

TEST(LineFoldingTest, BothMarkersAndUnmatchedStart) {
    Folding f(6, {1, 3}, {3, 5});
    EXPECT_EQ(f.lines.nextBlockEndLine(1, false), 3);
    EXPECT_EQ(f.lines.toggleLineFolding(3), 3);  // opens the block up to line 5
    EXPECT_EQ(f.visible(), QStringLiteral("vvvv.."));

    Folding lone(4, {2}, {});
    EXPECT_EQ(lone.lines.toggleLineFolding(2), -1);
    EXPECT_FALSE(lone.lines.getLine(2)->isBlockStart);
    EXPECT_EQ(lone.visible(), QStringLiteral("vvvv"));
}

TEST(LineFoldingTest, RowsAndLinesMapBothWays) {
    Folding f(10, {2}, {5});
    for (int i : {0, 9})
        EXPECT_EQ(f.lines.getNumberOfLinesNeededToView(i), i);
    EXPECT_EQ(f.lines.nextVisibleLine(4), 4);
    f.lines.toggleLineFolding(2);  // hides 3 to 5
    EXPECT_EQ(f.lines.getNumberOfLinesNeededToView(3), 6);
    EXPECT_EQ(f.lines.getNumberOfLinesNeededToView(8), 9);
    EXPECT_EQ(f.lines.getNumberOfVisibleLinesUpToLine(4), 2);
    EXPECT_EQ(f.lines.getNumberOfVisibleLinesUpToLine(6), 3);
    EXPECT_EQ(f.lines.nextVisibleLine(3), 6);
    EXPECT_EQ(f.lines.previousVisibleLine(4), 2);
}

TEST(LineFoldingTest, NextVisibleFallsBackUpwards) {
    Folding f(5, {2}, {4});
    f.lines.toggleLineFolding(2);
    EXPECT_EQ(f.lines.nextVisibleLine(3), 2);
}

TEST(LineFoldingTest, UnfoldAllAnnouncesOnlyAChange) {
    Folding f(5, {1}, {3});
    RecordingReceiver log(&f.lines);
    f.lines.unfoldAll();
    EXPECT_TRUE(log.log.isEmpty());
    f.lines.toggleLineFolding(1);
    log.log.clear();
    f.lines.unfoldAll();
    EXPECT_EQ(log.log, QStringList({"1:5"}));
    EXPECT_EQ(f.visible(), QStringLiteral("vvvvv"));
}

TEST(LineFoldingTest, RevealAndFoldAll) {
    Folding f(8, {1, 2}, {4, 6});
    f.lines.foldAll();
    EXPECT_EQ(f.visible(), QStringLiteral("vv.....v"));
    f.lines.revealLine(3);
    EXPECT_EQ(f.visible(), QStringLiteral("vvvvvvvv"));
    f.lines.toggleLineFolding(2);
    f.lines.revealLine(2);  // a visible collapsed start opens
    EXPECT_FALSE(f.lines.getLine(2)->folded);

    f.lines.foldAll();
    f.lines.toggleLineFolding(1);  // shows only the first level
    EXPECT_EQ(f.visible(), QStringLiteral("vvv..vvv"));
}

TEST(LineFoldingTest, EditAtTheEndOfAFoldedLineOpensIt) {
    Folding f(5, {1}, {3});
    f.lines.toggleLineFolding(1);
    const int end = f.lines.getLine(1)->textEnd();
    f.replace(end, 0, QStringLiteral("yz"));
    EXPECT_EQ(f.visible(), QStringLiteral("vvvvv"));
}

TEST(LineFoldingTest, JoiningAFoldedLineOpensItsBlock) {
    Folding f(6, {2}, {4});
    f.lines.toggleLineFolding(2);
    EXPECT_EQ(f.lines.invisibleLines(), 2);
    f.remove(2, 3);  // "1\n2" goes: lines 1 and 2 become one
    EXPECT_EQ(f.lines.invisibleLines(), 0);
    EXPECT_EQ(f.visible(), QStringLiteral("vvvvv"));
}

}  // namespace

namespace {

// Keeps the line objects the messages carry, as shared pointers, so they can be compared by
// identity with those in the index.
class LineCatcher : public MessageReceiver {
public:
    void receiveMessage(Message& m) override {
        if (m.Info(1).toInt() == LineManager::LineChanged)
            caught.push_back(m.Info(3).value<std::shared_ptr<TextLine>>());
    }
    std::vector<std::shared_ptr<TextLine>> caught;
};

TEST(LineManagerTest, LineChangedCarriesTheLiveLine) {
    GapBuffer buffer;
    LineManager lines(buffer, 4);
    LineCatcher catcher;
    MessageCenter::registerForMessage(&catcher, &lines);
    buffer.setText(QStringLiteral("a\nb"));
    lines.setText(QStringLiteral("a\nb"));
    MessageCenter::unregisterReceiver(&catcher);
    ASSERT_EQ(catcher.caught.size(), 2u);
    EXPECT_EQ(catcher.caught[1], lines.getLine(1));
}

// A coloured page's lines and runs stay small: a 100 MB page holds about
// two million lines and thirty million runs. Counted by the model's own
// accounting of what it holds.
TEST(LineManagerTest, AColouredPageHoldsLittleBesideItsText) {
    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<body>\n");
    for (int n = 1; n <= 2000; ++n)
        page += QStringLiteral(
                    "<div class=\"section\" id=\"s%1\">\n"
                    "  <h2 title=\"Section %1\">Section %1 &amp; more</h2>\n"
                    "  <!-- note %1: lorem ipsum dolor sit -->\n"
                    "  <p class=\"text\">lorem ipsum dolor sit amet <a href=\"page%1.html\">link</a> &lt;tag&gt;</p>\n"
                    "</div>\n")
                    .arg(n);
    page += QStringLiteral("</body>\n</html>");
    const auto html = htmlDefinition();
    ASSERT_TRUE(html);
    Document doc(page);
    // Colours from the top, handing each line the context the one above ended in. It runs again
    // after the one-unit edit, so the limits also cover memory still held from the first
    // colouring.
    auto colourAll = [&] {
        HighlightContext::Ptr context;
        for (int i = 0; i < doc.lines.Count(); ++i)
            context = doc.lines.getLine(i)->Highlight(html.get(), doc.buffer, context, 0);
    };
    colourAll();
    doc.replace(40, 0, QStringLiteral("a"));  // one key
    colourAll();
    size_t runs = 0;
    for (int i = 0; i < doc.lines.Count(); ++i) {
        ASSERT_TRUE(doc.lines.getLine(i)->highlighted) << i;
        runs += doc.lines.getLine(i)->Words().size();
    }
    const size_t lineCount = size_t(doc.lines.Count());
    // Keeps the limits below meaningful: the one for the lines grows with the number of runs, so a
    // page with few would prove little. At 15 runs a line it allows 240 + 15 * 20 = 540 bytes a
    // line.
    ASSERT_GT(runs, 15 * lineCount);  // a realistic page: many runs a line
    // Each line about 200 bytes, each run 20.
    EXPECT_LE(doc.lines.heldBytes(), 240 * lineCount + 20 * runs);
    // The text with a small room for typing.
    EXPECT_LE(doc.buffer.heldBytes(), size_t(doc.buffer.Length()) * 2 * 9 / 8 + 1024);
    // All told (lines of about 46 units here), under 15 bytes a unit.
    EXPECT_LE(doc.lines.heldBytes() + doc.buffer.heldBytes(), 15 * size_t(doc.buffer.Length()));
    std::printf("(%zu lines, %zu runs, %zu bytes held by the lines, %zu by the text of %d units)\n", lineCount,
                runs, doc.lines.heldBytes(), doc.buffer.heldBytes(), doc.buffer.Length());
}

}  // namespace
