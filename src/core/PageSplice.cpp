#include "core/PageSplice.h"

#include "core/LargePages.h"
#include "core/TextEncoding.h"

#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The end of the escape sequence that starts at `at` (ESC, intermediate
// bytes, a final byte), or -1 when none starts there.
qsizetype escapeEnd(const QByteArray& bytes, qsizetype at) {
    if (at >= bytes.size() || bytes[at] != '\x1b')
        return -1;
    qsizetype j = at + 1;
    while (j < bytes.size() && uchar(bytes[j]) >= 0x20 && uchar(bytes[j]) <= 0x2f)
        ++j;
    if (j >= bytes.size() || uchar(bytes[j]) < 0x30 || uchar(bytes[j]) > 0x7e)
        return -1;
    return j + 1;
}

// The G0 set an escape sequence designates (ISO-2022-JP): the sequence,
// empty for ASCII; nothing for other sequences, which the decoder reads as
// a flaw that leaves the set as it was.
std::optional<QByteArray> designation(const QByteArray& bytes, qsizetype at, qsizetype end) {
    const QByteArrayView sequence(bytes.constData() + at, end - at);
    static constexpr const char* kKnown[] = {"\x1b(B", "\x1b(J", "\x1b(I", "\x1b$@", "\x1b$B"};
    if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return sequence == k; }))
        return std::nullopt;
    return sequence == "\x1b(B" ? QByteArray() : sequence.toByteArray();
}

// The designations in force along the bytes, read forward once: each call
// asks at an offset no smaller than the one before.
class Designations {
public:
    Designations(const QByteArray& bytes, qint64& scanned) : m_bytes(bytes), m_scanned(scanned) {}

    // The set in force at `to` (made by escapes that end at or before it).
    const QByteArray& at(qsizetype to) {
        while (m_at < to) {
            const void* found = std::memchr(m_bytes.constData() + m_at, '\x1b', size_t(to - m_at));
            if (!found) {
                m_scanned += to - m_at;
                m_at = to;
                break;
            }
            const qsizetype esc = static_cast<const char*>(found) - m_bytes.constData();
            const qsizetype end = escapeEnd(m_bytes, esc);
            if (end < 0 || end > to) {
                m_scanned += esc + 1 - m_at;
                m_at = end < 0 ? esc + 1 : esc;
                if (end > to)
                    break;
                continue;
            }
            if (auto set = designation(m_bytes, esc, end))
                m_state = *set;
            m_scanned += end - m_at;
            m_at = end;
        }
        return m_state;
    }

private:
    const QByteArray& m_bytes;
    qint64& m_scanned;
    qsizetype m_at = 0;
    QByteArray m_state;
};

// The start of the designations that end right at `at` (not before
// `floor`): a cut there drops the designations of the character at `at`
// with it, so no sequence is written right before another. An unknown
// sequence is text (a flaw and the characters after it) and stays.
qsizetype escapesStart(const QByteArray& bytes, qsizetype at, qsizetype floor) {
    for (bool moved = true; moved;) {
        moved = false;
        for (qsizetype e = at - 1; e >= qMax(floor, at - 6); --e)
            if (bytes[e] == '\x1b') {
                if (escapeEnd(bytes, e) == at && designation(bytes, e, at)) {
                    at = e;
                    moved = true;
                }
                break;
            }
    }
    return at;
}

// The set in force at the end of some bytes (ISO-2022-JP).
QByteArray designationAtEnd(const QByteArray& bytes, qint64& scanned) {
    return Designations(bytes, scanned).at(bytes.size());
}

// A flaw cut short at the very end of a 16- or 32-bit page leaves the bytes
// out of step with the units after it: what follows it is written after
// bytes that make its unit whole and keep it a flaw (a lone surrogate, a
// code past U+10FFFF), so the flaw's own bytes stay as they are. Where no
// such bytes exist the check of the result has the text encoded whole.
void completeCutUnit(const QPGlobals::TextCodec& codec, QByteArray& out) {
    const int width = codec.unitBytes();
    const bool big = codec.bigEndian();
    if (width == 0)
        return;
    const qsizetype cut = out.size() % width;
    if (cut == 0)
        return;
    if (width == 2)
        out += big ? '\0' : '\xDC';
    else if (!big)
        out += QByteArray(4 - cut, '\xFF');
    else if (cut == 2 && out.endsWith(QByteArrayView("\0\0", 2)))
        out += QByteArrayView("\xD8\0", 2);
    else
        out += QByteArray(4 - cut, '\xFF');
}

// Where unchanged text starts again after a difference at old[i], new[j]:
// the first run of kRun units of the old text that the new text holds
// within `window` units, as the offsets (a, b) past i and j; (-1, -1) when
// there is none.
constexpr qsizetype kRun = 12;

std::pair<qsizetype, qsizetype> resync(QStringView oldText, qsizetype i, QStringView newText,
                                       qsizetype j, qsizetype window, qint64& scanned) {
    const qsizetype oldLast = qMin(oldText.size() - kRun, i + window);
    const qsizetype newLast = qMin(newText.size() - kRun, j + window);
    if (oldLast < i || newLast < j)
        return {-1, -1};
    constexpr quint64 base = 1000003;
    quint64 top = 1;  // base^(kRun-1)
    for (qsizetype k = 1; k < kRun; ++k)
        top *= base;
    auto hashAt = [&](QStringView text, qsizetype at) {
        quint64 h = 0;
        for (qsizetype k = 0; k < kRun; ++k)
            h = h * base + text[at + k].unicode();
        return h;
    };
    std::unordered_map<quint64, qsizetype> runs;  // hash -> first position in newText
    runs.reserve(size_t(newLast - j + 1));
    quint64 h = hashAt(newText, j);
    scanned += newLast - j + 1 + kRun;
    for (qsizetype at = j;; ++at) {
        runs.emplace(h, at);
        if (at == newLast)
            break;
        h = (h - newText[at].unicode() * top) * base + newText[at + kRun].unicode();
    }
    h = hashAt(oldText, i);
    scanned += kRun;
    for (qsizetype at = i;; ++at) {
        ++scanned;
        const auto found = runs.find(h);
        if (found != runs.end() &&
            oldText.mid(at, kRun) == newText.mid(found->second, kRun))
            return {at - i, found->second - j};
        if (at == oldLast)
            break;
        h = (h - oldText[at].unicode() * top) * base + oldText[at + kRun].unicode();
    }
    return {-1, -1};
}

// The lengths of the common start and the common end of two texts (the
// end not reaching into the start).
std::pair<qsizetype, qsizetype> commonEnds(const QString& oldText, const QString& newText) {
    const qsizetype shorter = qMin(oldText.size(), newText.size());
    qsizetype p = 0;
    while (p < shorter && oldText[p] == newText[p])
        ++p;
    qsizetype s = 0;
    while (s < shorter - p &&
           oldText[oldText.size() - 1 - s] == newText[newText.size() - 1 - s])
        ++s;
    return {p, s};
}

// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate,
// code point above U+10FFFF or cut sequence) that reads as exactly the
// text: one pass, nothing decoded into memory.
bool readsAsUtf8(QByteArrayView bytes, QStringView text) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* const end = p + bytes.size();
    const char16_t* t = text.utf16();
    const char16_t* const tEnd = t + text.size();
    const auto tail = [](uchar c) { return c >= 0x80 && c <= 0xBF; };
    while (p < end) {
        // Eight ASCII bytes at a time.
        for (quint64 word; end - p >= 8 && tEnd - t >= 8; p += 8, t += 8) {
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            bool same = true;
            for (int k = 0; k < 8; ++k)
                same &= t[k] == p[k];
            if (!same)
                return false;
        }
        if (p == end)
            break;
        const uchar c = *p;
        const qsizetype left = end - p;
        char32_t code = c;
        int length = 1;
        if (c < 0x80) {
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !tail(p[1]))
                return false;
            code = char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            const uchar low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
            if (left < 3 || p[1] < low || p[1] > high || !tail(p[2]))
                return false;
            code = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const uchar low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || p[1] < low || p[1] > high || !tail(p[2]) || !tail(p[3]))
                return false;
            code = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                   char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            length = 4;
        } else {
            return false;
        }
        if (code < 0x10000) {
            if (t == tEnd || *t != code)
                return false;
            ++t;
        } else {
            if (tEnd - t < 2 || t[0] != QChar::highSurrogate(code) || t[1] != QChar::lowSurrogate(code))
                return false;
            t += 2;
        }
        p += length;
    }
    return t == tEnd;
}

// A page of well-formed UTF-8 without a mark: the bytes of each cut are
// counted from the previous one, the rest is copied as it is. Nothing when
// the bytes do not read as the old text or a range is out of order.
std::optional<QByteArray> replaceUtf8(const QByteArray& original, const QString& oldText,
                                      const QList<PageSplice::Range>& ranges, qint64& scanned) {
    if (original.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    scanned += original.size();
    if (!readsAsUtf8(original, oldText))
        return std::nullopt;
    const qsizetype n = oldText.size();
    const auto* bytes = reinterpret_cast<const uchar*>(original.constData());
    qsizetype unit = 0, byte = 0;  // a character boundary: the text's unit and its byte
    // The byte where unit `to` starts (a character boundary at or after `unit`).
    const auto advance = [&](qsizetype to) {
        while (unit < to) {
            const uchar lead = bytes[byte];
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            byte += length;
            unit += length == 4 ? 2 : 1;
        }
        return byte;
    };
    QByteArray out;
    out.reserve(original.size() + 64);
    QPGlobals::preferLargePages(out.data(), out.capacity());
    qsizetype kept = 0, keptUnit = 0;
    for (const PageSplice::Range& range : ranges) {
        if (range.start < keptUnit || range.length < 0 || range.start + range.length > n)
            return std::nullopt;
        if (range.length == 0 && range.replacement.isEmpty())
            continue;
        // Whole characters: a cut never splits a surrogate pair.
        qsizetype a = range.start, b = range.start + range.length;
        if (a > 0 && a < n && oldText[a].isLowSurrogate())
            --a;
        if (b > 0 && b < n && oldText[b].isLowSurrogate())
            ++b;
        if (a < keptUnit)
            return std::nullopt;
        const qsizetype from = advance(a);
        const qsizetype to = advance(b);
        out.append(original.constData() + kept, from - kept);
        out += (QStringView(oldText).mid(a, range.start - a).toString() + range.replacement +
                QStringView(oldText).mid(range.start + range.length, b - range.start - range.length).toString())
                   .toUtf8();
        kept = to;
        keptUnit = b;
    }
    out.append(original.constData() + kept, original.size() - kept);
    return out;
}

// What a splice gives: the bytes, or where the first character the set
// cannot hold stands in the new text.
struct Spliced {
    bool ok = true;
    QByteArray bytes;
    qsizetype badOffset = -1;
    bool unchanged = false;  // the bytes are the original ones
    bool joinsFlaw = false;  // refused: the edit would join the bytes of a flaw
};

// The refusal of an edit at `at` of the new text that the cuts cannot place
// beside a flaw: named at the nearest flaw shown (U+FFFD or U+001A).
Spliced refusedAtFlaw(const QString& text, qsizetype at) {
    Spliced refused{false, {}, qBound<qsizetype>(0, at, text.size())};
    refused.joinsFlaw = true;
    const auto isFlaw = [&](qsizetype i) {
        return i >= 0 && i < text.size() && (text[i] == QChar(0xFFFD) || text[i] == QChar(0x1A));
    };
    for (qsizetype d = 0; d <= 8; ++d)
        for (const qsizetype i : {at - 1 - d, at + d})
            if (isFlaw(i)) {
                refused.badOffset = i;
                return refused;
            }
    return refused;
}

Spliced whole(const QPGlobals::TextCodec& codec, bool mark, const QString& text) {
    CharSetText encoded = codec.encode(text, mark);
    if (!encoded.ok)
        return {false, {}, encoded.badOffset};
    return {true, std::move(encoded.bytes)};
}

// The original bytes with the ranges encoded anew, through the one codec;
// the whole new text encoded when the bytes cannot be cut so.
Spliced spliced(const QPGlobals::TextCodec& codec, bool mark, const QByteArray& original,
                const QString& oldText, const QList<PageSplice::Range>& ranges, qint64& scanned) {
    if (!mark && codec.isUtf8()) {
        if (std::optional<QByteArray> out = replaceUtf8(original, oldText, ranges, scanned)) {
            // Both are UTF-8 of their texts: the same bytes, the same text.
            Spliced done{true, std::move(*out)};
            done.unchanged = done.bytes == original;
            if (done.unchanged)
                done.bytes = original;
            return done;
        }
    }
    const QString newText = PageSplice::applied(oldText, ranges);
    const std::optional<QPGlobals::TextCodec::Flawed> decoded = codec.decodeFlawed(original, true);
    scanned += original.size();
    if (!decoded)
        return whole(codec, mark, newText);
    qsizetype first = 0;  // the first unit of the text (after a mark)
    if (mark) {
        if (!decoded->text.startsWith(QChar(0xFEFF)))
            return whole(codec, mark, newText);
        first = 1;
    }
    const QStringView old = QStringView(decoded->text).mid(first);
    if (old != oldText)
        return whole(codec, mark, newText);
    if (newText == oldText) {
        Spliced same{true, original};
        same.unchanged = true;
        return same;
    }
    // A page with flaws is never encoded whole, which would write their
    // substitutes over their bytes: an edit the cuts cannot place is refused.
    qsizetype firstEdit = 0;
    for (const PageSplice::Range& range : ranges)
        if (range.length != 0 || !range.replacement.isEmpty()) {
            firstEdit = range.start;
            break;
        }
    const auto wholeOrRefused = [&]() -> Spliced {
        return decoded->clean ? whole(codec, mark, newText) : refusedAtFlaw(newText, firstEdit);
    };
    using Form = QPGlobals::TextCodec::Form;
    const Form form = codec.form();
    if (form == Form::WholeText ||
        (form == Form::Iso2022Jp && original.contains("\x1b.")))  // G2 sets: not tracked
        return wholeOrRefused();
    const bool jp = form == Form::Iso2022Jp;
    const qsizetype n = old.size();
    auto byteAt = [&](qsizetype i) { return decoded->starts[size_t(first + i)]; };
    // Whether the bytes can be cut before unit i: a character starts there.
    auto boundary = [&](qsizetype i) {
        return i <= 0 || i >= n ||
               (byteAt(i) != byteAt(i - 1) && !old[i].isLowSurrogate());
    };

    // ISO-2022-JP: the set in force at the end of the output, and a
    // designation written only right before bytes that need it, so that
    // no escape sequence follows another (which the set forbids).
    Designations designations(original, scanned);
    QByteArray outState;
    QByteArray out;
    out.reserve(original.size() + 64);
    QPGlobals::preferLargePages(out.data(), out.capacity());
    auto switchTo = [&](const QByteArray& state) {
        if (state == outState)
            return;
        out += state.isEmpty() ? QByteArray("\x1b(B") : state;
        outState = state;
    };
    auto keep = [&](qsizetype from, qsizetype to) {
        if (from >= to)
            return;
        if (jp && original[from] != '\x1b')
            switchTo(designations.at(from));
        out.append(original.constData() + from, to - from);
        if (jp)
            outState = designations.at(to);
    };

    qsizetype kept = 0;      // bytes of the original copied so far
    qsizetype keptUnit = 0;  // units of the old text they hold
    qsizetype shift = 0;     // new-text units minus old-text units so far
    for (const PageSplice::Range& range : ranges) {
        if (range.start < keptUnit || range.length < 0 || range.start + range.length > n)
            return wholeOrRefused();
        if (range.length == 0 && range.replacement.isEmpty())
            continue;
        // Widen the range to whole characters.
        qsizetype a = range.start;
        qsizetype b = range.start + range.length;
        while (!boundary(a))
            --a;
        while (!boundary(b))
            ++b;
        if (a < keptUnit)
            return wholeOrRefused();
        const QString replacement = old.mid(a, range.start - a).toString() + range.replacement +
                                    old.mid(range.start + range.length,
                                            b - range.start - range.length).toString();
        qsizetype from = byteAt(a);
        qsizetype to = b >= n ? original.size() : byteAt(b);
        if (jp) {
            // The designations right before a character go with it: the
            // cut starts before them, and the kept bytes after it start
            // with their own.
            from = escapesStart(original, from, kept);
            if (b < n)
                to = escapesStart(original, to, from);
        }
        const CharSetText piece = codec.encode(replacement);
        if (!piece.ok)
            return {false, {}, a + shift + qMax<qsizetype>(0, piece.badOffset)};
        keep(kept, from);
        if (!piece.bytes.isEmpty()) {
            if (jp) {
                // A piece is encoded from ASCII and goes back to it at its end.
                QByteArray bytes = piece.bytes;
                if (bytes[0] != '\x1b')
                    switchTo({});
                if (bytes.endsWith("\x1b(B"))
                    bytes.chop(3);
                out += bytes;
                outState = designationAtEnd(bytes, scanned);
            } else {
                completeCutUnit(codec, out);
                out += piece.bytes;
            }
        }
        kept = to;
        keptUnit = b;
        shift += replacement.size() - (b - a);
    }
    if (kept < original.size())
        keep(kept, original.size());
    else if (jp)
        switchTo({});  // the page ends in ASCII
    // The result must read as the new text; should a set map in a way the
    // cuts above do not foresee (or new bytes join a flaw's), the whole text
    // is encoded instead, or for a page with flaws the edit refused.
    const std::optional<QPGlobals::TextCodec::Flawed> check = codec.decodeFlawed(out);
    scanned += out.size();
    if (!check || (first == 1 && !check->text.startsWith(QChar(0xFEFF))) ||
        QStringView(check->text).mid(first) != newText)
        return wholeOrRefused();
    return {true, std::move(out)};
}

}  // namespace

namespace PageSplice {

QList<Range> changedRanges(const QString& oldText, const QString& newText) {
    qint64 scanned = 0;
    const auto report = qScopeGuard([&] {
        if (Scanned)
            Scanned(scanned);
    });
    const auto [p, s] = commonEnds(oldText, newText);
    scanned += p + s;
    const QStringView oldPart = QStringView(oldText).left(oldText.size() - s);
    const QStringView newPart = QStringView(newText).left(newText.size() - s);
    QList<Range> ranges;
    qsizetype i = p;
    qsizetype j = p;
    while (i < oldPart.size() || j < newPart.size()) {
        const qsizetype walked = i;
        while (i < oldPart.size() && j < newPart.size() && oldPart[i] == newPart[j]) {
            ++i;
            ++j;
        }
        scanned += i - walked;
        if (i >= oldPart.size() && j >= newPart.size())
            break;
        // Small windows first: most changes are short.
        std::pair<qsizetype, qsizetype> next{-1, -1};
        if (i < oldPart.size() && j < newPart.size())
            for (const qsizetype window : {64, 1024, 16384})
                if ((next = resync(oldPart, i, newPart, j, window, scanned)).first >= 0)
                    break;
        if (next.first < 0) {
            ranges.append({i, oldPart.size() - i, newPart.mid(j).toString()});
            break;
        }
        ranges.append({i, next.first, newPart.mid(j, next.second).toString()});
        i += next.first;
        j += next.second;
    }
    return ranges;
}

QString applied(const QString& oldText, const QList<Range>& ranges) {
    QString out;
    qsizetype at = 0;
    for (const Range& r : ranges) {
        out += QStringView(oldText).mid(at, r.start - at);
        out += r.replacement;
        at = r.start + r.length;
    }
    out += QStringView(oldText).mid(at);
    return out;
}

PageEncoded replaceRanges(const QByteArray& original, const PageCharSet& set,
                          const QString& oldText, const QList<Range>& ranges) {
    qint64 scanned = 0;
    const auto report = qScopeGuard([&] {
        if (Scanned)
            Scanned(scanned);
    });
    if (!set.confirmed) {
        PageEncoded refused;
        refused.ok = false;
        refused.unconfirmed = true;
        return refused;
    }
    // The set is opened once; the splice converts only through it.
    const QPGlobals::TextCodec codec(set.icuName);
    Spliced out = spliced(codec, set.byteOrderMark, original, oldText, ranges, scanned);
    if (!out.ok) {
        PageEncoded refused = PageCharSets::unencodableAt(applied(oldText, ranges), out.badOffset);
        refused.joinsFlaw = out.joinsFlaw;
        return refused;
    }
    PageEncoded done{true, std::move(out.bytes)};
    done.unchanged = out.unchanged;
    return done;
}

PageEncoded splice(const QByteArray& original, const PageCharSet& set, const QString& oldText,
                   const QString& newText) {
    const auto [p, s] = commonEnds(oldText, newText);
    QList<Range> ranges;
    if (p != oldText.size() || p != newText.size())
        ranges.append({p, oldText.size() - p - s, newText.mid(p, newText.size() - p - s)});
    return replaceRanges(original, set, oldText, ranges);
}

}  // namespace PageSplice
