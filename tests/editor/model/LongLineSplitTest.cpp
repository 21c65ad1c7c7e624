// A long line split into many lines by a run of edits down it (Replace All
// of a word by a line end), and joined again by the run's undo, costs work
// that grows with the text and the lines made, not with their product; the
// index it leaves is the one a fresh index of the text has.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Work {
    qint64 read = 0;   // units read from the buffer
    qint64 moved = 0;  // lines moved in the index
};

struct Split {
    QString text;             // the text before
    QList<int> matches;       // the offsets of the matches, in the text before
    int matchLength = 0;
};

// count matches of "ab " on one line, with lines before and after it that
// end in LF, CR LF and CR by turns.
Split longLine(int count, int linesAround) {
    Split s;
    const QStringList ends = {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")};
    QString around;
    for (int i = 0; i < linesAround; ++i)
        around += QStringLiteral("line %1").arg(i) + ends[i % 3];
    s.text = around;
    for (int i = 0; i < count; ++i) {
        s.matches << int(s.text.size());
        s.text += QStringLiteral("ab ");
    }
    s.text += QStringLiteral("end\r\n") + around;
    s.matchLength = 3;
    return s;
}

// The run down the text, each match replaced by breaks[i % size]; then its
// undo, up the text; each a batch, as the editor runs them. Returns the
// work of each.
std::pair<Work, Work> splitAndJoin(Document& doc, const Split& s, const QStringList& breaks) {
    Work down, up;
    doc.lines.beginBatch();
    qint64 read = doc.buffer.ReadUnits();
    qint64 moved = doc.lines.movedLines();
    int shift = 0;
    QList<int> at;
    for (int i = 0; i < s.matches.size(); ++i) {
        const QString& put = breaks[i % breaks.size()];
        at << s.matches[i] + shift;
        doc.replace(at.back(), s.matchLength, put);
        shift += int(put.size()) - s.matchLength;
    }
    doc.lines.endBatch();
    down.read = doc.buffer.ReadUnits() - read;
    down.moved = doc.lines.movedLines() - moved;
    read = doc.buffer.ReadUnits();
    moved = doc.lines.movedLines();
    doc.lines.beginBatch();
    for (int i = int(at.size()) - 1; i >= 0; --i)
        doc.replace(at[i], int(breaks[i % breaks.size()].size()), QStringLiteral("ab "));
    doc.lines.endBatch();
    up.read = doc.buffer.ReadUnits() - read;
    up.moved = doc.lines.movedLines() - moved;
    return {down, up};
}

TEST(LongLineSplitTest, WorkGrowsLinearlyWithTheLinesMade) {
    // A line alone, and one with many lines after it (which a vector of
    // lines would move at every line made).
    for (const int around : {0, 20000}) {
        std::vector<std::pair<Work, Work>> work;
        for (const int count : {20000, 40000}) {
            const Split s = longLine(count, around);
            Document doc(s.text);
            work.push_back(splitAndJoin(doc, s, {QStringLiteral("\n")}));
            ASSERT_EQ(doc.buffer.getText(0, doc.buffer.Length()), s.text);
        }
        const auto& [small, large] = std::pair(work[0], work[1]);
        SCOPED_TRACE(around);
        // Twice the matches, at most twice the work and a constant.
        EXPECT_LE(large.first.read, 2 * small.first.read + 64);
        EXPECT_LE(large.second.read, 2 * small.second.read + 64);
        // And a few units a match: the text put in and the line ends.
        EXPECT_LE(large.first.read, 4 * 40000);
        EXPECT_LE(large.second.read, 8 * 40000);
        // Each line is moved a few times in all (the index grows by half
        // its lines at a time), not once for every line made before it.
        for (const int count : {20000, 40000}) {
            const auto& w = count == 20000 ? small : large;
            EXPECT_LE(w.first.moved, 3 * (count + 2 * around) + 64) << count;
            EXPECT_LE(w.second.moved, 3 * (count + 2 * around) + 64) << count;
        }
    }
}

// After the run, and after its undo, every line (start, length, line end)
// is the one a fresh index of the same text has, with line ends mixed.
TEST(LongLineSplitTest, TheIndexAfterASplitAndItsUndoIsAFreshOne) {
    struct Case {
        const char* name;
        int around;
        QStringList breaks;
    };
    const std::vector<Case> cases = {
        {"LF", 0, {"\n"}},
        {"CR", 3, {"\r"}},
        {"CR LF", 3, {"\r\n"}},
        {"mixed", 3, {"\r", "\n", "\r\n", "x\r", "\ny"}},
        // A CR put in before an LF put in next: one CR LF line end.
        {"CR then LF", 2, {"\r", "\n"}},
        {"two breaks a match", 1, {"\n\r\n", "\r\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Split s = longLine(300, c.around);
        Document doc(s.text);
        int shift = 0;
        QList<int> at;
        for (int i = 0; i < s.matches.size(); ++i) {
            const QString& put = c.breaks[i % c.breaks.size()];
            at << s.matches[i] + shift;
            doc.replace(at.back(), s.matchLength, put);
            shift += int(put.size()) - s.matchLength;
        }
        const QString split = doc.buffer.getText(0, doc.buffer.Length());
        Document fresh(split);
        ASSERT_EQ(doc.shape(), fresh.shape());
        for (int i = int(at.size()) - 1; i >= 0; --i)
            doc.replace(at[i], int(c.breaks[i % c.breaks.size()].size()), QStringLiteral("ab "));
        ASSERT_EQ(doc.buffer.getText(0, doc.buffer.Length()), s.text);
        EXPECT_EQ(doc.shape(), Document(s.text).shape());
    }
}

}  // namespace
