/*
 * Checks the offset ranges that the editor model builds on, from the plain range through styled
 * text segments to coloured selections. Ranges are half-open throughout: the end offset is the
 * first one outside. The table-driven part feeds selections to a manager one by one and compares
 * the resulting list, including its order.
 */
#include "editor/model/CharSelectionManager.h"
#include "editor/model/DataRange.h"
#include "editor/model/EditFieldGlobals.h"
#include "editor/model/TextSegment.h"

#include <gtest/gtest.h>

namespace {

// Makes the protected hook visible by counting its calls.
class CountingRange : public DataRange {
public:
    using DataRange::DataRange;
    int changes = 0;

protected:
    void LengthChanged() override { ++changes; }
};

TEST(DataRangeTest, RangeMembershipAndEnd) {
    const DataRange r(5, 3);
    EXPECT_EQ(r.EndOffset(), 8);
    for (int p : {5, 6, 7})
        EXPECT_TRUE(r.inRange(p)) << p;
    for (int p : {4, 8})
        EXPECT_FALSE(r.inRange(p)) << p;
    // An empty range does not even contain its own offset.
    const DataRange empty(5, 0);
    EXPECT_FALSE(empty.inRange(5));
}

TEST(DataRangeTest, EverySetOfTheLengthRaisesLengthChanged) {
    CountingRange r(0, 0);
    r.setLength(4);
    // Setting the same length again still raises the hook, hence two changes.
    r.setLength(4);
    EXPECT_EQ(r.changes, 2);
}

TEST(TextSegmentTest, BackgroundOnlyWhenNotBlack) {
    // A background of 0 means none, so pure black cannot be asked for; 0x010101 already counts as
    // a colour.
    EXPECT_FALSE(TextSegment(0, 1, 0, 0xFF, 0, false, false, false).hasBackgroundColor);
    EXPECT_TRUE(TextSegment(0, 1, 0, 0xFF, 0x010101, false, false, false).hasBackgroundColor);
    const TextSegment plain;
    EXPECT_EQ(plain.width, -1);
    EXPECT_EQ(plain.length(), 0);
}

TEST(TextSegmentTest, CloneKeepsMeasureAndSplitDiscardsIt) {
    TextSegment s(10, 6, 0, 0x112233, 0x445566, true, false, true);
    s.width = 42;
    const TextSegment copy = s.Clone();
    EXPECT_EQ(copy.width, 42);
    EXPECT_EQ(copy.offset, 10);
    EXPECT_EQ(copy.length(), 6);

    // The split cuts 10 to 16 at 14: s keeps four units and the tail gets two. Colours and styles
    // carry over, but the width of 42 fits neither part, so both go back to -1, not measured.
    const TextSegment tail = s.SplitAtLength(4);
    EXPECT_EQ(s.offset, 10);
    EXPECT_EQ(s.length(), 4);
    EXPECT_EQ(tail.offset, 14);
    EXPECT_EQ(tail.length(), 2);
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(tail.width, -1);
    EXPECT_EQ(tail.textColor, 0x112233u);
    EXPECT_EQ(tail.backgroundColor, 0x445566u);
    EXPECT_TRUE(tail.bold);
    EXPECT_TRUE(tail.underline);
    EXPECT_FALSE(tail.italic);
}

TEST(EditFieldGlobalsTest, ShadesEachComponentWithinRange) {
    // Each component moves by the amount and stops at 0 or 255. Darker by 20: 10 stops at 0, 100
    // becomes 80, 255 becomes 235. Lighter by 10: 250 stops at 255.
    EXPECT_EQ(EditFieldGlobals::DarkerColor(0x0A64FF, 20), 0x0050EBu);
    EXPECT_EQ(EditFieldGlobals::LighterColor(0x0A64FA, 10), 0x146EFFu);
    EXPECT_EQ(EditFieldGlobals::DarkerColor(0, 50), 0u);
}

TEST(CharSelectionTest, ConstructorLosesFocusAndLineRange) {
    const CharSelection s(3, 4, 1, 2, 0xFF0000);
    EXPECT_TRUE(s.LosesFocus);
    EXPECT_FALSE(s.Rounded);
    // The line range includes both its first and its last line.
    EXPECT_TRUE(s.IsLineIndexInRange(1));
    EXPECT_TRUE(s.IsLineIndexInRange(2));
    EXPECT_FALSE(s.IsLineIndexInRange(3));
}

// Adding ranges: red is 1, blue 2; each row starts from its list and adds one.
struct AddCase {
    // Each tuple is start, end and colour, with the end exclusive.
    std::vector<std::tuple<int, int, int>> before;
    std::tuple<int, int, int> added;
    std::vector<std::tuple<int, int, int>> after;
};

class CharSelectionManagerTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(CharSelectionManagerTest, MergesAndCutsRanges) {
    const AddCase& c = GetParam();
    CharSelectionManager manager;
    auto make = [](const std::tuple<int, int, int>& t) {
        const auto [start, end, color] = t;
        return std::make_shared<CharSelection>(start, end - start, 0, 0, RgbColor(color));
    };
    // The starting list goes through AddSelection too, so its ranges must not overlap one another,
    // or they would be merged or cut before the case begins.
    for (const auto& t : c.before)
        manager.AddSelection(make(t));
    manager.AddSelection(make(c.added));
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& s : manager.Selections())
        got.emplace_back(s->offset, s->EndOffset(), int(s->SelectionColor));
    EXPECT_EQ(got, c.after);
    EXPECT_EQ(manager.SelectionCount(), int(c.after.size()));
}

// Another colour cuts what it overlaps: 14 to 16 inside 10 to 20 leaves 10 to 14 and 16 to 20,
// with the new range last. The same colour merges, so 18 to 27 joins 10 to 20 and 25 to 30 into 10
// to 30. Ranges that merely touch, as at 20, stay apart.
INSTANTIATE_TEST_SUITE_P(
    Table, CharSelectionManagerTest,
    ::testing::Values(
        AddCase{{{10, 20, 1}}, {14, 16, 2}, {{10, 14, 1}, {16, 20, 1}, {14, 16, 2}}},
        AddCase{{{10, 20, 1}}, {15, 25, 2}, {{10, 15, 1}, {15, 25, 2}}},
        AddCase{{{10, 20, 1}}, {5, 15, 2}, {{15, 20, 1}, {5, 15, 2}}},
        AddCase{{{10, 20, 1}}, {5, 25, 2}, {{5, 25, 2}}},
        AddCase{{{10, 20, 1}}, {10, 20, 2}, {{10, 20, 2}}},
        AddCase{{{10, 20, 1}}, {15, 30, 1}, {{10, 30, 1}}},
        AddCase{{{10, 20, 1}, {25, 30, 1}}, {18, 27, 1}, {{10, 30, 1}}},
        AddCase{{{10, 20, 1}}, {20, 30, 1}, {{10, 20, 1}, {20, 30, 1}}}));

TEST(CharSelectionManagerEmptyTest, EmptyRangeIsNotAdded) {
    CharSelectionManager manager;
    manager.AddSelection(std::make_shared<CharSelection>(1, 2, 0, 0, 1));
    // A length of 0 is turned down with a null result, and the list keeps its one entry.
    EXPECT_EQ(manager.AddSelection(std::make_shared<CharSelection>(5, 0, 0, 0, 1)), nullptr);
    EXPECT_EQ(manager.SelectionCount(), 1);
    manager.Clear();
    EXPECT_EQ(manager.SelectionCount(), 0);
}

}  // namespace
