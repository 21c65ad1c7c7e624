/*
 * Keeps line n as bit n % 64 of word n / 64. The methods that change the set keep held equal to
 * the number of set bits, while low and high bound the words that may hold any, so clearing and
 * finding the first line stay within that span. Erasing leaves the bounds wide, and first() raises
 * low as it passes empty words. Moving lines copies the tail out, clears it and merges it back
 * shifted.
 */
#include "LineSet.h"

#include <QVarLengthArray>

#include <algorithm>
#include <bit>

namespace {
constexpr int kBits = 64;

// The 64 bits from bit `pos` on (bits before 0 and past the end read 0).
template <typename Words>
quint64 window(const Words& v, long long pos) {
    if (pos <= -kBits)
        return 0;
    if (pos < 0)
        return window(v, 0) << -pos;
    const std::size_t w = std::size_t(pos) / kBits;
    const std::size_t size = std::size_t(v.size());
    const int s = int(pos % kBits);
    const quint64 lo = w < size ? v[w] : 0;
    // Returned early because the shift by kBits - s below would be by 64, which is undefined. For
    // pos 70, s is 6: 58 bits come from word 1 and 6 from word 2.
    if (s == 0)
        return lo;
    const quint64 hi = w + 1 < size ? v[w + 1] : 0;
    return (lo >> s) | (hi << (kBits - s));
}
}  // namespace

bool LineSet::insert(int line) {
    if (line < 0)
        return false;
    const std::size_t w = std::size_t(line) / kBits;
    const quint64 bit = quint64(1) << (line % kBits);
    // At least doubling keeps the cost of adding ever higher lines low on average.
    if (w >= words.size())
        words.resize(std::max(w + 1, words.size() * 2), 0);
    if (words[w] & bit)
        return false;
    words[w] |= bit;
    // The set was empty, so bounds left over from erased lines are replaced rather than widened.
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
    // Ends because held is above 0, so a set bit lies at low or beyond.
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

void LineSet::moveLines(int at, int delta) {
    at = std::max(at, 0);
    if (delta == 0 || held == 0 || std::size_t(at) >= high * kBits)
        return;
    // The bits from `at` on, bit 0 standing for line `at`.
    const std::size_t tailBits = high * kBits - std::size_t(at);
    // On the stack when short: an edit near the last line held (a line
    // split off at the end of those made so far) moves a word or two.
    QVarLengthArray<quint64, 32> tail(qsizetype((tailBits + kBits - 1) / kBits));
    for (std::size_t k = 0; k < std::size_t(tail.size()); ++k)
        tail[k] = window(words, (long long)at + (long long)(k * kBits));
    const std::size_t first = std::size_t(at) / kBits;
    for (std::size_t w = first; w < high; ++w) {
        // Masks the bits below `at` in the first word, which stay in place; later words move
        // whole.
        const quint64 keep = w == first ? (quint64(1) << (at % kBits)) - 1 : 0;
        held -= std::size_t(std::popcount(words[w] & ~keep));
        words[w] &= keep;
    }
    const long long skip = delta < 0 ? -(long long)delta : 0;
    const long long dest = (long long)at + std::max(delta, 0);
    const long long bits = (long long)tailBits - skip;
    std::size_t top = 0;
    if (bits > 0) {
        const std::size_t lastWord = std::size_t((dest + bits - 1) / kBits);
        if (lastWord >= words.size())
            words.resize(std::max(lastWord + 1, words.size() * 2), 0);
        for (std::size_t w = std::size_t(dest / kBits); w <= lastWord; ++w) {
            // Bit 0 of word w is line w * 64, so this is its place in the tail, past the removed
            // lines.
            quint64 moved = window(tail, (long long)(w * kBits) - dest + skip);
            if (w == std::size_t(dest / kBits))
                moved &= ~((quint64(1) << (dest % kBits)) - 1);
            if (moved) {
                words[w] |= moved;
                held += std::size_t(std::popcount(moved));
                top = w + 1;
            }
        }
    }
    if (held == 0) {
        low = high = 0;
        return;
    }
    // Words below `at` kept their bits; the moved ones end at top.
    std::size_t h = std::max(top, first + 1);
    while (h > 0 && words[h - 1] == 0)
        --h;
    high = h;
    // A removal can bring lines below the old low, so it is lowered to the first word written.
    low = std::min(low, std::size_t(dest / kBits));
}
