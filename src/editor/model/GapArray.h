#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

// An array with one gap of free slots at the place of the last insertion or
// removal. A run of insertions or removals down the array (or up it) moves
// each item once in all, not once per edit, as a vector would.
template <typename T>
class GapArray {
public:
    size_t size() const { return items.size() - gapLength; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return items.capacity(); }

    T& operator[](size_t i) { return items[i < gapStart ? i : i + gapLength]; }
    const T& operator[](size_t i) const { return items[i < gapStart ? i : i + gapLength]; }

    template <typename Iterator>
    void insert(size_t at, Iterator first, Iterator last) {
        const size_t count = size_t(std::distance(first, last));
        if (count == 0)
            return;
        moveGap(at);
        reserveGap(count);
        for (; first != last; ++first)
            items[gapStart++] = *first;
        gapLength -= count;
    }
    void insert(size_t at, const T& item) { insert(at, &item, &item + 1); }
    void push_back(const T& item) { insert(size(), item); }

    // Removes [from, to).
    void erase(size_t from, size_t to) {
        if (from >= to)
            return;
        moveGap(from);
        for (size_t i = gapStart + gapLength; i < gapStart + gapLength + (to - from); ++i)
            items[i] = T();
        gapLength += to - from;
    }
    void clear() {
        items.clear();
        gapStart = gapLength = 0;
    }

    // The items moved to make or move the gap since the array was made.
    qint64 movedItems() const { return moved; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator(const GapArray* array, size_t index) : array(array), index(index) {}
        const T& operator*() const { return (*array)[index]; }
        const T* operator->() const { return &(*array)[index]; }
        const_iterator& operator++() {
            ++index;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index == other.index; }
        bool operator!=(const const_iterator& other) const { return index != other.index; }

    private:
        const GapArray* array;
        size_t index;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    void moveGap(size_t at) {
        if (at < gapStart) {
            std::move_backward(items.begin() + ptrdiff_t(at), items.begin() + ptrdiff_t(gapStart),
                               items.begin() + ptrdiff_t(gapStart + gapLength));
            moved += qint64(gapStart - at);
        } else if (at > gapStart) {
            const size_t after = gapStart + gapLength;
            std::move(items.begin() + ptrdiff_t(after), items.begin() + ptrdiff_t(at + gapLength),
                      items.begin() + ptrdiff_t(gapStart));
            moved += qint64(at - gapStart);
        }
        gapStart = at;
    }
    // At least count free slots in the gap; it grows by half the items at
    // least, so growing costs each item a few moves in all.
    void reserveGap(size_t count) {
        if (gapLength >= count)
            return;
        const size_t used = size();
        const size_t gap = std::max(count, used / 2 + 16);
        std::vector<T> grown;
        grown.reserve(used + gap);
        for (size_t i = 0; i < gapStart; ++i)
            grown.push_back(std::move(items[i]));
        grown.resize(gapStart + gap);
        for (size_t i = gapStart + gapLength; i < items.size(); ++i)
            grown.push_back(std::move(items[i]));
        moved += qint64(used);
        items.swap(grown);
        gapLength = gap;
    }

    std::vector<T> items;
    size_t gapStart = 0;
    size_t gapLength = 0;
    qint64 moved = 0;
};
