#include "editor/model/GapBuffer.h"

#include "core/QPError.h"

#include <QRegularExpression>
#include <random>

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

TEST(GapBufferTest, AResizeLeavesAnEighthOfTheTextAgainAsGap) {
    Probe b;
    b.insert(0, QStringLiteral("a"));  // a small text gets 256 free slots
    EXPECT_EQ(b.Length(), 1);
    EXPECT_EQ(b.GapLength(), 256);
    b.setText(QString(100000, QLatin1Char('x')));
    b.insert(0, QStringLiteral("y"));
    EXPECT_EQ(b.GapLength(), 12500);
    EXPECT_EQ(b.physical(), 112501);
    // No resize until the gap is used up.
    for (int i = 1; i <= 12500; ++i)
        b.insert(i, QStringLiteral("y"));
    EXPECT_EQ(b.GapLength(), 0);
    EXPECT_EQ(b.physical(), 112501);
    b.insert(0, QStringLiteral("z"));
    EXPECT_EQ(b.GapLength(), 14062);
    EXPECT_EQ(b.getText(0, 3), QStringLiteral("zyy"));
    EXPECT_EQ(b.Length(), 112502);
}

// The storage of a large page after its first key holds the text and a
// small room, not half the text again.
TEST(GapBufferTest, TheFirstKeyLeavesLittleRoomBesideTheText) {
    for (const int size : {100000, 10 << 20}) {
        SCOPED_TRACE(size);
        Probe b;
        b.setText(QString(size, QLatin1Char('x')));
        EXPECT_EQ(b.heldBytes(), size_t(size) * 2);
        b.insert(size / 3, QStringLiteral("k"));
        EXPECT_LE(b.heldBytes(), size_t(size) * 2 * 9 / 8 + 1024);
        b.remove(size / 2, 1);
        EXPECT_LE(b.heldBytes(), size_t(size) * 2 * 9 / 8 + 1024);
    }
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

TEST(GapBufferTest, GivesRoomBackOnlyWhenTheGapIsFarTooLarge) {
    Probe b;
    b.setText(QString(100000, QLatin1Char('x')));
    b.remove(0, 20000);
    b.replace(0, 0, QString());
    EXPECT_EQ(b.GapLength(), 20000);  // a gap of a quarter of the text is kept
    b.remove(0, 30000);
    b.replace(0, 0, QString());  // as large as the text: given back to an eighth of it
    EXPECT_EQ(b.GapLength(), 6250);
    EXPECT_EQ(b.Length(), 50000);
    b.remove(0, b.Length());
    b.replace(0, 0, QString());
    EXPECT_EQ(b.GapLength(), 256);
    EXPECT_EQ(b.Length(), 0);
}

TEST(GapBufferTest, GrowsByWhatTheWriteLacks) {
    Probe b;
    b.setText(QStringLiteral("0123456789"));
    b.insert(5, QString(300, QLatin1Char('a')));
    EXPECT_EQ(b.GapLength(), 256);
    EXPECT_EQ(b.getText(0, b.Length()),
              QStringLiteral("01234") + QString(300, QLatin1Char('a')) + QStringLiteral("56789"));
}

namespace {
// A page of lines holding "Section" twice, about size units long.
QString sectionPage(int size) {
    QString text;
    text.reserve(size + 80);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("<div class=\"section\"><h2 title=\"Section %1\">Section %1</h2>\n").arg(i);
    return text;
}

// Replaces every term from the start, as Replace All does, and returns
// what its undo records hold: offset in the new text, new and old text.
struct Record {
    int offset;
    QString text, original;
};
std::vector<Record> replaceAll(GapBuffer& b, const QString& page, const QString& term,
                               const QString& replacement) {
    std::vector<Record> records;
    int delta = 0;
    for (qsizetype at = page.indexOf(term); at >= 0; at = page.indexOf(term, at + term.size())) {
        b.replace(int(at) + delta, int(term.size()), replacement);
        records.push_back({int(at) + delta, replacement, term});
        delta += int(replacement.size() - term.size());
    }
    return records;
}
}  // namespace

// Each run of edits moves every unit of the text a few times at most: the
// gap grows and shrinks geometrically. With fixed bounds every crossing
// moved the whole text after the gap.
TEST(GapBufferTest, RunsOfEditsMoveTheTextAFewTimesAtMost) {
    struct Case {
        const char* name;
        QString replacement;
    };
    const std::vector<Case> cases = {
        {"shorter", QStringLiteral("Part")},
        {"same length", QStringLiteral("Chapter")},
        {"longer", QStringLiteral("Subsection")},
        {"nothing", QString()},
    };
    for (const int size : {1 << 20, 10 << 20}) {
        const QString page = sectionPage(size);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
            Probe b;
            b.setText(page);
            qint64 before = b.MovedUnits();
            const auto records = replaceAll(b, page, QStringLiteral("Section"), c.replacement);
            EXPECT_LE(b.MovedUnits() - before, 4 * qint64(page.size()));
            QString expected = page;
            expected.replace(QStringLiteral("Section"), c.replacement);
            ASSERT_EQ(b.getText(0, b.Length()), expected);
            // Its undo: the records reversed, last first.
            before = b.MovedUnits();
            for (auto r = records.rbegin(); r != records.rend(); ++r)
                b.replace(r->offset, int(r->text.size()), r->original);
            EXPECT_LE(b.MovedUnits() - before, 4 * qint64(page.size()));
            ASSERT_EQ(b.getText(0, b.Length()), page);
        }
    }
}

// Typing or deleting one unit at a time at the start of a large text.
TEST(GapBufferTest, KeysAtTheStartOfALargeTextMoveItOnce) {
    const QString page = sectionPage(1 << 20);
    Probe b;
    b.setText(page);
    qint64 before = b.MovedUnits();
    for (int i = 0; i < 20000; ++i)
        b.insert(i, QStringLiteral("k"));
    EXPECT_LE(b.MovedUnits() - before, 2 * qint64(page.size()));
    before = b.MovedUnits();
    for (int i = 0; i < 100000; ++i)
        b.remove(0, 1);
    EXPECT_LE(b.MovedUnits() - before, 2 * qint64(page.size()));
    EXPECT_EQ(b.getText(0, b.Length()), page.mid(80000));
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

// The search in place finds what a search of the whole text finds, with
// the gap anywhere (inside a match, inside a surrogate pair, at the ends),
// for every start and end of the searched stretch.
TEST(GapBufferTest, FindsInPlaceWhatASearchOfTheWholeTextFinds) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    struct Case {
        QString text, term;
        bool ignoreCase;
    };
    const std::vector<Case> cases = {
        {"xxSectionyySECTIONsection", "section", true},
        {"xxSectionyySECTIONsection", "Section", false},
        {"aaaa", "aa", false},
        {clef + "a" + clef + clef + "b" + clef, clef + "b", false},
        {clef + clef + clef, clef, false},
        {QString::fromUtf8("ÄÖ äö x"), QString::fromUtf8("äö"), true},
        {"none here", "zz", true},
    };
    Probe b;
    for (const Case& c : cases) {
        const QRegularExpression whole(QRegularExpression::escape(c.term),
                                       c.ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                                    : QRegularExpression::NoPatternOption);
        const LineRegex pattern(QRegularExpression::escape(c.term), !c.ignoreCase, false);
        const int n = int(c.text.size());
        for (int gap = 0; gap <= n; ++gap) {
            b.setText(c.text);
            b.insert(gap, QString());  // the gap goes there
            b.insert(0, QStringLiteral("#"));
            b.remove(0, 1);
            b.insert(gap, QString());
            ASSERT_EQ(b.start(), gap);
            for (int from = 0; from <= n; ++from) {
                if (c.text.at(std::min(from, n - 1)).isLowSurrogate() && from > 0 && from < n)
                    continue;  // no search starts inside a pair
                const QRegularExpressionMatch m = whole.match(c.text, from);
                for (int before = from; before <= n; ++before) {
                    const GapBuffer::Found f = b.find(pattern, int(c.term.size()), from, before);
                    const std::string where = c.text.toStdString() + " gap " + std::to_string(gap) +
                                              " from " + std::to_string(from) + " before " + std::to_string(before);
                    if (m.hasMatch() && m.capturedStart() < before) {
                        ASSERT_EQ(f.offset, m.capturedStart()) << where;
                        ASSERT_EQ(f.length, m.capturedLength()) << where;
                    } else {
                        ASSERT_EQ(f.offset, -1) << where;
                        ASSERT_GE(f.next, before) << where;
                    }
                }
            }
        }
    }
}

// A text holding a lone surrogate anywhere has no match, as the pattern
// engine refuses it; the buffer knows this after every edit.
TEST(GapBufferTest, KnowsWhetherTheTextIsValidAfterEveryEdit) {
    const QChar high(0xD834), low(0xDD1E);
    const QString pieces[] = {QString(high), QString(low), QString(high) + low, QStringLiteral("ab"), QString()};
    std::mt19937 random(48);
    Probe b;
    QString model;
    for (int round = 0; round < 3000; ++round) {
        const int offset = int(random() % (model.size() + 1));
        const int length = int(random() % 3);
        const QString& piece = pieces[random() % 5];
        b.replace(offset, length, piece);
        model.replace(offset, std::min<qsizetype>(length, model.size() - offset), piece);
        ASSERT_EQ(b.getText(0, b.Length()), model) << round;
        ASSERT_EQ(b.isValidUtf16(), QStringView(model).isValidUtf16()) << round;
        if (round % 500 == 0) {
            b.setText(model);
            ASSERT_EQ(b.isValidUtf16(), QStringView(model).isValidUtf16()) << round;
        }
    }
    b.setText(QStringLiteral("cat") + high + QStringLiteral("cat"));
    const LineRegex pattern(QStringLiteral("cat"), true, false);
    // A lone unit stops no search: the matches around it are found.
    EXPECT_EQ(b.find(pattern, 3, 0, b.Length()).offset, 0);
    EXPECT_EQ(b.find(pattern, 3, 1, b.Length()).offset, 4);
    b.remove(3, 1);
    EXPECT_EQ(b.find(pattern, 3, 1, b.Length()).offset, 3);
}

}  // namespace
