/*
 * Checks LineSet against a std::set given the same operations, so that each return value, the size
 * and the lowest line can be compared after every step. Seeded generators drive the two random
 * tests, which makes a failing round repeatable; short fixed cases cover a removal at the top and
 * negative indexes.
 */
#include "editor/model/LineHighlighter.h"

#include <random>
#include <set>

#include <gtest/gtest.h>

namespace {

// The set holds what a std::set would, and hands the lines out lowest
// first, through random additions and removals.
TEST(LineSetTest, HoldsAndOrdersLinesAsAnOrderedSetDoes) {
    std::mt19937 random(48);
    LineSet set;
    std::set<int> model;
    for (int round = 0; round < 20000; ++round) {
        const int line = int(random() % 5000);
        switch (random() % 5) {
        case 0:
        case 1:
            // Both report whether the line was new, so a duplicate insert must give false.
            EXPECT_EQ(set.insert(line), model.insert(line).second) << round;
            break;
        case 2:
            EXPECT_EQ(set.erase(line), model.erase(line)) << round;
            break;
        case 3:
            EXPECT_EQ(set.takeFirst(), model.empty() ? -1 : *model.begin()) << round;
            // Erasing begin() of an empty std::set is undefined, while takeFirst() on an empty set
            // gives -1.
            if (!model.empty())
                model.erase(model.begin());
            break;
        default:
            // About one round in 500 clears, which leaves the set time to fill between clears.
            if (random() % 100 == 0) {
                set.clear();
                model.clear();
            }
            break;
        }
        ASSERT_EQ(set.size(), model.size()) << round;
        ASSERT_EQ(set.first(), model.empty() ? -1 : *model.begin()) << round;
        ASSERT_EQ(set.contains(line), model.count(line) > 0) << round;
    }
}

// Lines added or removed above held lines move them, and removed lines
// leave the set, as the same moves on a std::set do: across word edges,
// by more than a word, and at the set's first and last line.
TEST(LineSetTest, HeldLinesMoveWithLinesAddedAndRemovedAboveThem) {
    std::mt19937 random(55);
    LineSet set;
    std::set<int> model;
    for (int round = 0; round < 20000; ++round) {
        const int line = int(random() % 700);
        if (random() % 3 != 0) {
            EXPECT_EQ(set.insert(line), model.insert(line).second) << round;
        } else {
            // The cast comes before the subtraction, so at runs from -10 to 709 without unsigned
            // wraparound.
            const int at = int(random() % 720) - 10;
            const int delta = int(random() % 3 == 0 ? random() % 200 : random() % 9) - (random() % 2 ? 0 : 100);
            std::set<int> moved;
            for (const int held : model) {
                if (held < std::max(at, 0))
                    moved.insert(held);
                else if (delta > 0 || held >= std::max(at, 0) - delta)
                    moved.insert(held + delta);
            }
            // The moves are built in a second set because shifting keys in place could collide
            // with lines not yet visited.
            model.swap(moved);
            set.moveLines(at, delta);
        }
        if (random() % 50 == 0) {
            EXPECT_EQ(set.takeFirst(), model.empty() ? -1 : *model.begin()) << round;
            if (!model.empty())
                model.erase(model.begin());
        }
        ASSERT_EQ(set.size(), model.size()) << round;
        ASSERT_EQ(set.first(), model.empty() ? -1 : *model.begin()) << round;
        if (round % 97 == 0) {
            for (int i = -1; i < 1200; ++i)
                ASSERT_EQ(set.contains(i), model.count(i) > 0) << round << " line " << i;
        }
    }
    set.clear();
    set.insert(5);
    set.insert(64);
    set.moveLines(0, -10);
    EXPECT_EQ(set.takeFirst(), 54);
    EXPECT_TRUE(set.empty());
}

TEST(LineSetTest, NegativeIndexesNameNoLine) {
    LineSet set;
    EXPECT_FALSE(set.insert(-1));
    EXPECT_EQ(set.erase(-1), 0u);
    EXPECT_FALSE(set.contains(-5));
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.first(), -1);
    EXPECT_EQ(set.takeFirst(), -1);
    EXPECT_TRUE(set.insert(0));
    EXPECT_TRUE(set.insert(130));
    EXPECT_EQ(set.takeFirst(), 0);
    EXPECT_EQ(set.takeFirst(), 130);
    EXPECT_TRUE(set.empty());
}

}  // namespace
