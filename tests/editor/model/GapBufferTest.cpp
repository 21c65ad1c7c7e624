#include "editor/model/GapBuffer.h"

#include "core/QPError.h"

#include <gtest/gtest.h>

namespace {

class Probe : public GapBuffer {
public:
    int physical() const { return buffer->Size(); }
    int start() const { return gapStart; }
    using GapBuffer::checkBounds;
    using GapBuffer::ensureBufferSize;
};

TEST(GapBufferTest, NewBufferIsEmpty) {
    Probe b;
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(b.GapLength(), 0);
    EXPECT_EQ(b.physical(), 0);
    EXPECT_EQ(b.getText(0, 5), QString());
    EXPECT_EQ(b.getText(-1, 5), QString());  // empty buffer: no bounds check
    EXPECT_FALSE(b.remove(0, 1));
    EXPECT_FALSE(b.remove(-1, 1));
}

TEST(GapBufferTest, GrowsByTheRuleOfThresholds) {
    Probe b;
    b.insert(0, QStringLiteral("a"));
    EXPECT_EQ(b.physical(), 256);
    EXPECT_EQ(b.Length(), 1);
    EXPECT_EQ(b.GapLength(), 255);
    for (int i = 1; i < 225; ++i)
        b.insert(i, QStringLiteral("a"));
    EXPECT_EQ(b.physical(), 256);
    b.insert(225, QStringLiteral("b"));
    EXPECT_EQ(b.physical(), 481);
    EXPECT_EQ(b.Length(), 226);
    EXPECT_EQ(b.GapLength(), 255);
}

TEST(GapBufferTest, SetTextPutsAnEmptyGapInTheMiddle) {
    Probe b;
    b.setText(QStringLiteral("0123456789"));
    EXPECT_EQ(b.physical(), 10);
    EXPECT_EQ(b.start(), 5);
    EXPECT_EQ(b.GapLength(), 0);
    EXPECT_EQ(b.Stats(), QStringLiteral("buffer physical: 10, logical: 10, gap: 0, lastOp µs: 0"));
    b.setText(QStringLiteral("0123456789A"));
    EXPECT_EQ(b.start(), 5);
}

TEST(GapBufferTest, GapSizesAfterGrowthAndShrink) {
    Probe b;
    b.setText(QString(1000, QLatin1Char('x')));
    b.insert(0, QString(40, QLatin1Char('y')));  // gap 0 -> grows to 256, 216 left
    EXPECT_EQ(b.GapLength(), 216);
    b.remove(0, 1000);
    EXPECT_GT(b.GapLength(), 1000);
    b.replace(0, 0, QString());  // shrinks to 32 first
    EXPECT_EQ(b.GapLength(), 32);
    EXPECT_EQ(b.Length(), 40);
}

TEST(GapBufferTest, GrowsByWhatTheWriteLacks) {
    Probe b;
    b.setText(QStringLiteral("0123456789"));
    b.insert(5, QString(216, QLatin1Char('a')));  // grows to a gap of 256, leaves 40
    ASSERT_EQ(b.GapLength(), 40);
    const int before = b.physical();
    b.insert(221, QString(300, QLatin1Char('b')));
    EXPECT_EQ(b.physical(), before + 260);
    EXPECT_EQ(b.GapLength(), 0);
    EXPECT_EQ(b.getText(0, b.Length()),
              QStringLiteral("01234") + QString(216, QLatin1Char('a')) + QString(300, QLatin1Char('b')) +
                  QStringLiteral("56789"));
}

TEST(GapBufferTest, ExactlyTwoHundredFiftySixIsKept) {
    Probe b;
    b.insert(0, QStringLiteral("a"));      // gap 255
    b.insert(1, QString());                // 255: kept
    EXPECT_EQ(b.GapLength(), 255);
    b.remove(0, 1);                        // gap 256
    EXPECT_EQ(b.GapLength(), 256);
    b.ensureBufferSize(10);
    EXPECT_EQ(b.GapLength(), 256);
    b.setText(QStringLiteral("abc"));
    b.insert(0, QString(300, QLatin1Char('z')));
    b.remove(0, 260);                      // gap 260 - 300 + ... above 256
    b.ensureBufferSize(10);
    EXPECT_EQ(b.GapLength(), 32);
}

TEST(GapBufferTest, BoundsAndEdges) {
    Probe b;
    b.setText(QStringLiteral("hello"));
    b.replace(b.Length(), 0, QStringLiteral("!"));
    EXPECT_EQ(b.getText(0, 6), QStringLiteral("hello!"));
    EXPECT_NO_THROW(b.checkBounds(6));
    try {
        b.checkBounds(7);
        FAIL();
    } catch (const QPError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tried to access the buffer at invalid index.\nLogic length = 6, index = 7"));
    }
    EXPECT_THROW(b.getText(-1, 5), QPError);
    EXPECT_THROW(b.replace(-1, 0, QStringLiteral("x")), QPError);
    EXPECT_EQ(b.getText(0, 6), QStringLiteral("hello!"));  // untouched
    b.replace(4, 10, QString());                            // removes up to the end only
    EXPECT_EQ(b.getText(0, 100), QStringLiteral("hell"));
    EXPECT_TRUE(b.remove(b.Length(), 5));
    EXPECT_EQ(b.Length(), 4);
    EXPECT_EQ(b.getCharAt(b.Length()), QString());
}

TEST(GapBufferTest, ReadsAcrossTheGapAsTwoHalves) {
    Probe b;
    b.setText(QStringLiteral("abcdefghij"));
    b.insert(4, QStringLiteral("XY"));  // gap now after "abcdXY"
    const QString whole = b.getText(0, b.Length());
    EXPECT_EQ(whole, QStringLiteral("abcdXYefghij"));
    for (int start = 0; start < b.Length(); ++start)
        for (int len = 1; start + len <= b.Length(); ++len)
            ASSERT_EQ(b.getText(start, len), whole.mid(start, len)) << start << "," << len;
    for (int i = 0; i < b.Length(); ++i)
        EXPECT_EQ(b.getCharAt(i), whole.mid(i, 1));
}

TEST(GapBufferTest, NonBmpTextKeepsItsPairs) {
    Probe b;
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // U+1D11E, two units
    b.setText(QStringLiteral("a") + clef + QStringLiteral("b"));
    EXPECT_EQ(b.Length(), 4);
    EXPECT_EQ(b.getCharAt(1), clef);
    EXPECT_TRUE(b.isCharBoundary(1));
    EXPECT_FALSE(b.isCharBoundary(2));
    EXPECT_TRUE(b.isCharBoundary(3));
    b.insert(3, clef);
    EXPECT_EQ(b.getText(0, b.Length()), QStringLiteral("a") + clef + clef + QStringLiteral("b"));
}

}  // namespace
