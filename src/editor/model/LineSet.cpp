#include "LineSet.h"

#include <algorithm>
#include <bit>

namespace {
constexpr int kBits = 64;
}  // namespace

bool LineSet::insert(int line) {
    if (line < 0)
        return false;
    const std::size_t w = std::size_t(line) / kBits;
    const quint64 bit = quint64(1) << (line % kBits);
    if (w >= words.size())
        words.resize(std::max(w + 1, words.size() * 2), 0);
    if (words[w] & bit)
        return false;
    words[w] |= bit;
    if (held++ == 0) {
        low = w;
        high = w + 1;
    } else {
        low = std::min(low, w);
        high = std::max(high, w + 1);
    }
    return true;
}

std::size_t LineSet::erase(int line) {
    if (!contains(line))
        return 0;
    words[std::size_t(line) / kBits] &= ~(quint64(1) << (line % kBits));
    --held;
    return 1;
}

bool LineSet::contains(int line) const {
    if (line < 0)
        return false;
    const std::size_t w = std::size_t(line) / kBits;
    return w < words.size() && (words[w] >> (line % kBits)) & 1;
}

void LineSet::clear() {
    if (held > 0)
        std::fill(words.begin() + std::ptrdiff_t(low), words.begin() + std::ptrdiff_t(high), 0);
    held = 0;
    low = high = 0;
}

int LineSet::first() const {
    if (held == 0)
        return -1;
    while (words[low] == 0)
        ++low;
    return int(low * kBits) + std::countr_zero(words[low]);
}

int LineSet::takeFirst() {
    const int line = first();
    if (line >= 0)
        erase(line);
    return line;
}
