#pragma once

#include <QtGlobal>
#include <cstddef>
#include <vector>

// A set of line indexes (0 and up) kept as a bitmap: adding, removing and
// looking up a line is one bit operation, with no allocation per line; the
// storage grows with the highest line added and is kept when cleared.
// Negative indexes name no line and are never held.
class LineSet {
public:
    // False when the line was there already or is negative.
    bool insert(int line);
    // The number of lines removed (0 or 1).
    std::size_t erase(int line);
    bool contains(int line) const;
    std::size_t count(int line) const { return contains(line) ? 1 : 0; }
    bool empty() const { return held == 0; }
    std::size_t size() const { return held; }
    void clear();
    // The lowest line, or -1 when the set is empty.
    int first() const;
    // Removes the lowest line and returns it; -1 when the set is empty.
    int takeFirst();
    // Lines were added (delta > 0) or removed (delta < 0) at line `at`: the
    // lines held from there on move with them; removed lines go.
    void moveLines(int at, int delta);

private:
    std::vector<quint64> words;
    std::size_t held = 0;
    // No bit is set in the words below low or from high on.
    mutable std::size_t low = 0;
    std::size_t high = 0;
};
