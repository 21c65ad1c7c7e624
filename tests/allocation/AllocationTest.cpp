// Allocation counts of the editor's work over many lines. This program
// counts every block taken from the C heap (tests/support/AllocationCount),
// Qt's own strings and lists among them.
#include "support/AllocationCount.h"
#include "editor/control/FieldTestSupport.h"

#include "editor/model/LineHighlighter.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The counter sees what it is here for: a string's and a list's blocks,
// operator new and a block grown in place.
TEST(AllocationCountTest, SeesQtsBlocksAndOperatorNew) {
    struct Case {
        const char* name;
        void (*work)();
        long expected;
    };
    const Case cases[] = {
        {"a QString", [] { QString s(100, QLatin1Char('x')); s[0] = QLatin1Char('y'); }, 1},
        {"a QList", [] { QList<int> l(1000, 1); l[0] = 2; }, 1},
        {"operator new", [] { ::operator delete(::operator new(64)); }, 1},
        {"a std::vector", [] { std::vector<int> v(10, 1); v.push_back(2); }, 2},
        {"nothing", [] {}, 0},
    };
    for (const Case& c : cases) {
        long got = 0;
        {
            AllocationCount counted;
            c.work();
            got = counted.count();
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// The lines still to colour after a Replace All over a page of a million
// lines: adding, finding and removing every line allocates a handful of
// times in all, not once per line.
TEST(LineSetAllocationTest, EveryLineOfALargePageCostsNoAllocationPerLine) {
    const int lines = 1000000;
    ChangedLines set;
    std::size_t held = 0, left = 0;
    int found = 0;
    long allocations = 0;
    {
        AllocationCount counted;
        for (int i = 0; i < lines; ++i)
            set.insert(i);
        for (int i = lines - 1; i >= 0; i -= 3)
            set.insert(i);  // already there
        held = set.size();
        for (int i = 0; i < lines; i += 7)
            found += int(set.count(i));
        for (int i = 0; i < lines; i += 2)
            set.erase(i);
        left = set.size();
        set.clear();
        for (int i = 0; i < lines; i += 5)
            set.insert(i);  // the storage is kept
        allocations = counted.count();
    }
    EXPECT_LE(allocations, 64) << "allocations for " << lines << " lines";
    EXPECT_EQ(held, std::size_t(lines));
    EXPECT_EQ(found, (lines + 6) / 7);
    EXPECT_EQ(left, std::size_t(lines / 2));
    EXPECT_EQ(set.size(), std::size_t(lines / 5));
}

class FindAllocationTest : public FieldTest {};

// Replace All over a page with the lines of a large one (every line
// changed), its Undo and its Redo allocate a few blocks per line, the
// same few whatever the page's length.
TEST_F(FindAllocationTest, ReplaceAllUndoAndRedoAllocateLittlePerLine) {
    const int count = 300000;
    QString page;
    page.reserve(count * 12);
    for (int i = 0; i < count; ++i)
        page += QStringLiteral("a Section\n");
    QString expected = page;
    expected.replace(QStringLiteral("Section"), QStringLiteral("Part"));
    field->setText(page);
    field->ResetUndo();
    long replaceAllocations = 0, undoAllocations = 0, redoAllocations = 0;
    {
        AllocationCount allocations;
        ASSERT_EQ(field->ReplaceAll("Section", "Part", false, 9, {}), count);
        replaceAllocations = allocations.count();
    }
    EXPECT_EQ(field->Text(), expected);
    {
        AllocationCount allocations;
        field->Undo();
        undoAllocations = allocations.count();
    }
    EXPECT_EQ(field->Text(), page);
    {
        AllocationCount allocations;
        field->Redo();
        redoAllocations = allocations.count();
    }
    EXPECT_EQ(field->Text(), expected);
    // Per line changed, Replace All takes one record, the line's note of
    // its edit, its text read once to colour it and its runs' room, taken
    // once; the message that the line changed takes none (the line rides
    // inside its value); Undo and Redo add no record. Nothing grows a step
    // at a time.
    EXPECT_LE(replaceAllocations, 4 * qint64(count) + count / 100);
    EXPECT_LE(undoAllocations, 3 * qint64(count) + count / 100);
    EXPECT_LE(redoAllocations, 3 * qint64(count) + count / 100);
}

}  // namespace
