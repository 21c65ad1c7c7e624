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
            EXPECT_EQ(set.insert(line), model.insert(line).second) << round;
            break;
        case 2:
            EXPECT_EQ(set.erase(line), model.erase(line)) << round;
            break;
        case 3:
            EXPECT_EQ(set.takeFirst(), model.empty() ? -1 : *model.begin()) << round;
            if (!model.empty())
                model.erase(model.begin());
            break;
        default:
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
