/*
 * Stores a document as one block of UTF-16 units with a movable gap, so that edits close together
 * copy little text. An edit goes through replace: it moves the gap to the offset, lets the gap
 * swallow the replaced units, makes sure of room, then writes the new text at the gap's start.
 * Logical offsets below gapStart are also storage slots; those from gapStart on lie GapLength()
 * slots further. Reads and searches translate offsets this way and copy text only where a range
 * spans the gap. Counters of moved, read and searched units run alongside.
 */
#include "GapBuffer.h"

#include "core/QPError.h"

#include <algorithm>
#include <cstring>
#include <limits>

MemoryBlockStorageWide::MemoryBlockStorageWide(int size)
    : Storage(new char16_t[size_t(std::max(size, 0))]), count(std::max(size, 0)) {}

void MemoryBlockStorageWide::setSize(int n) {
    n = std::max(n, 0);
    if (n == count)
        return;
    // The new block is allocated before the old one is let go, so a failed allocation leaves the
    // storage as it was.
    std::unique_ptr<char16_t[]> resized(new char16_t[size_t(n)]);
    if (std::min(n, count) > 0)
        std::memcpy(resized.get(), Storage.get(), size_t(std::min(n, count)) * sizeof(char16_t));
    Storage = std::move(resized);
    count = n;
}

QString MemoryBlockStorageWide::StringValue(int offset, int length) const {
    if (length <= 0 || offset < 0 || offset >= Size())
        return {};
    const int n = std::min(length, Size() - offset);
    return QString(reinterpret_cast<const QChar*>(Storage.get() + offset), n);
}

void MemoryBlockStorageWide::setStringValue(int offset, int length, const QString& text) {
    if (length <= 0)
        return;
    // Clipped by the range, the text and the storage, so a text shorter than length leaves the
    // remaining slots untouched.
    const int n = std::min({length, int(text.size()), Size() - offset});
    if (n > 0)
        std::memcpy(Storage.get() + offset, text.constData(), size_t(n) * sizeof(char16_t));
}

void MemoryBlockStorageWide::Copy(const IBufferStorage& source, int sourceOffset,
                                  int targetOffset, int length) {
    // An empty source returns before the class check, so only a copy with something to move can
    // throw.
    if (source.Size() == 0 || length == 0)
        return;
    const auto* from = dynamic_cast<const MemoryBlockStorageWide*>(&source);
    if (!from)
        throw QPError("Illegal cast: the storages of a gap buffer must be of one class.");
    const int n = std::min({length, from->Size() - sourceOffset, Size() - targetOffset});
    if (n <= 0)
        return;
    // memmove copes with overlapping ranges in one storage.
    std::memmove(Storage.get() + targetOffset, from->Storage.get() + sourceOffset,
                 size_t(n) * sizeof(char16_t));
}

GapBuffer::GapBuffer() : buffer(getBufferStorage(0)) {}

std::unique_ptr<IBufferStorage> GapBuffer::getBufferStorage(int size) const {
    return std::make_unique<MemoryBlockStorageWide>(size);
}

void GapBuffer::setGapEnd(int value) {
    mgapEnd = std::min(value, buffer->Size());
}

// Sizes the storage to the text exactly, so the gap is empty, and the first insertion has to
// resize. The invalid count is taken afresh over the whole text here; later edits only adjust it.
void GapBuffer::setText(const QString& text) {
    const int n = int(text.size());
    buffer->setSize(n);
    buffer->setStringValue(0, n, text);
    gapStart = n / 2;
    mgapEnd = gapStart;
    invalidUnits = 0;
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (int i = 0; i < n; ++i) {
        const char16_t c = units[i];
        // A proper pair is stepped over as a whole; a surrogate that reaches the next branch has
        // no partner and counts as one.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]))
            ++i;
        else if (QChar::isSurrogate(c))
            ++invalidUnits;
    }
}

void GapBuffer::checkBounds(int index) const {
    // An index equal to Length() is allowed: it is where text is appended.
    if (index < 0 || index > Length())
        throw QPError(QStringLiteral("Tried to access the buffer at invalid index.\nLogic length = %1, index = %2")
                          .arg(Length())
                          .arg(index));
}

// Makes gapStart equal to offset, which the caller must have checked. Only the units between the
// old and new place move, so the cost is the distance, not the text length.
void GapBuffer::placeGap(int offset) {
    if ((offset == gapStart && GapLength() > 0) || buffer->Size() == 0)
        return;
    // An empty gap stands anywhere without moving a unit.
    if (GapLength() == 0) {
        gapStart = mgapEnd = offset;
        return;
    }
    if (offset < gapStart) {
        // With the gap at slots 6 to 9 (end excluded) and offset 4, the two units at slots 4 and 5
        // go to 7 and 8, and the gap becomes 4 to 7. Source and target may overlap, which Copy
        // allows.
        const int k = gapStart - offset;
        buffer->Copy(*buffer, offset, offset + GapLength(), k);
        movedUnits += k;
        gapStart -= k;
        mgapEnd -= k;
    } else {
        // Going up, the k units just after the gap slide down to its start.
        const int k = offset - gapStart;
        if (k == 0)
            return;
        buffer->Copy(*buffer, mgapEnd, gapStart, k);
        movedUnits += k;
        gapStart += k;
        mgapEnd += k;
    }
}

namespace {
// The gap a resize leaves: room for the write and an eighth of the text
// again. A resize copies the text once, and the next comes only after an
// eighth of the text more was written (amortised constant work per unit
// edited), while the free room stays small beside the text.
constexpr int kMinGap = 256;
constexpr int kGapShare = 8;
int roomyGap(qint64 length, int n) {
    // For 8000 units and a write of 10 the gap is 10 + 1000 = 1010; for 100 units and a write of 1
    // it is 1 + 256 = 257. The upper limit keeps text and gap together within int.
    return int(std::min<qint64>(n + std::max<qint64>(kMinGap, length / kGapShare),
                                std::numeric_limits<int>::max() - length));
}
// A gap is given back only once it is four times what a resize would leave,
// so edits that go back and forth around a bound do not resize each time.
bool oversized(qint64 gap, qint64 length, int n) {
    // For the same 8000 units and a write of 10, the bound is 4 * 1010 + 4096 = 8136 free slots.
    return gap > 4 * qint64(roomyGap(length, n)) + 4096;
}
}  // namespace

// Resizes in both directions: up when the write does not fit, down when the gap is oversized. The
// gap must already stand at the edit, with the replaced units in it, since Length() leaves those
// out.
void GapBuffer::ensureBufferSize(int n) {
    const int gap = GapLength();
    if (gap < n || oversized(gap, Length(), n))
        resizeGap(roomyGap(Length(), n));
}

void GapBuffer::resizeGap(int gap) {
    // A new storage: the text before the gap keeps its place, the text after
    // it goes to the new end.
    const int oldSize = buffer->Size();
    // The units after the gap; together with gapStart they make up the whole text, which is what a
    // resize adds to movedUnits.
    const int tail = oldSize - mgapEnd;
    auto grown = getBufferStorage(gapStart + gap + tail);
    grown->Copy(*buffer, 0, 0, gapStart);
    grown->Copy(*buffer, mgapEnd, gapStart + gap, tail);
    movedUnits += gapStart + tail;
    buffer = std::move(grown);
    mgapEnd = gapStart + gap;
}

// The one path by which edits change the text. A bad offset throws before anything changes, while
// a length that is negative or runs past the end is clamped.
void GapBuffer::replace(int offset, int length, const QString& text) {
    checkBounds(offset);
    length = std::clamp(length, 0, Length() - offset);
    // The count takes in one unit on either side, because an edit can make or break a pair with
    // its neighbours: removing the low half of a pair leaves the high half at offset - 1 alone. It
    // must be read before the gap moves over the old units.
    const qint64 invalidBefore = countInvalid(offset - 1, offset + length + 1);
    placeGap(offset);
    // The replaced units join the gap first, so a replacement no longer
    // than what it replaces never resizes the storage.
    setGapEnd(gapEnd() + length);
    const int n = int(text.size());
    ensureBufferSize(n);
    buffer->setStringValue(gapStart, n, text);
    gapStart += n;
    // The same stretch is counted again with its new length, and the difference keeps the total
    // right without a scan of the text.
    invalidUnits += countInvalid(offset - 1, offset + n + 1) - invalidBefore;
}

// charAt gives 0 outside the text, so a high surrogate at the very end or a low one at the very
// start counts as invalid.
bool GapBuffer::unitIsInvalid(int offset) const {
    const QChar c = charAt(offset);
    if (c.isHighSurrogate())
        return !charAt(offset + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return !charAt(offset - 1).isHighSurrogate();
    return false;
}

int GapBuffer::countInvalid(int from, int to) const {
    int count = 0;
    for (int i = std::max(from, 0), end = std::min(to, Length()); i < end; ++i)
        count += unitIsInvalid(i);
    return count;
}

QStringView GapBuffer::sideView(int from, int to) const {
    const char16_t* data = static_cast<const MemoryBlockStorageWide&>(*buffer).data();
    // The side is chosen by from alone, so a range that starts at gapStart reads from behind the
    // gap.
    return QStringView(data + (from < gapStart ? from : from + GapLength()), to - from);
}

GapBuffer::Found GapBuffer::matchIn(const LineRegex& pattern, QStringView subject, int base) const {
    Found found;
    if (subject.isEmpty())
        return found;
    searchedUnits += subject.size();
    if (pattern.match(subject, 0)) {
        found.offset = base + pattern.matchStart();
        found.length = pattern.matchEnd() - pattern.matchStart();
    }
    return found;
}

// Searches the text on each side of the gap in place and only a small copied window across it,
// then keeps the leftmost result. Both bounds are clamped first, and before is never less than
// from.
GapBuffer::Found GapBuffer::find(const LineRegex& pattern, int span, int from,
                                 int before) const {
    const int total = Length();
    from = std::clamp(from, 0, total);
    before = std::clamp(before, from, total);
    // No search starts or stops inside a surrogate pair.
    if (!isCharBoundary(before))
        ++before;
    Found none;
    none.next = before;
    if (!pattern.isValid()) {
        // A pattern that did not compile sends the caller straight to the end of the text, so a
        // search in steps stops.
        none.next = total;
        return none;
    }
    if (!isCharBoundary(from))
        ++from;
    if (from >= before)
        return none;
    span = std::max(span, 1);
    // A match may start at before - 1 and still need span - 1 units beyond before: with before 100
    // and span 5 it can end at 104. The sum is made in 64 bits so that a large span cannot
    // overflow.
    int end = int(std::min<qint64>(total, qint64(before) + span - 1));
    if (!isCharBoundary(end))
        ++end;
    // The extra units read past before can also hold a match that starts there; that one is left
    // to the next search.
    const auto within = [&](const Found& f) { return f.offset >= 0 && f.offset < before ? f : none; };
    if (end <= gapStart || from >= gapStart)
        return within(matchIn(pattern, sideView(from, end), from));

    // The gap lies inside the range: the text before it, then the matches
    // that cross it (found in a small copy around it), then the text after.
    int aEnd = gapStart, bStart = gapStart;
    // When the gap splits a surrogate pair, neither side's view takes its half; the pair is seen
    // only in the window.
    if (!isCharBoundary(gapStart)) {
        aEnd = gapStart - 1;
        bStart = gapStart + 1;
    }
    Found best = matchIn(pattern, sideView(from, aEnd), from);
    // A match of at most span units that ends beyond aEnd cannot start earlier: with aEnd 50 and
    // span 4 the first such start is 47. The window's end follows from the same reasoning.
    int ws = std::max(from, aEnd - span + 1);
    if (!isCharBoundary(ws))
        --ws;
    int we = std::min(end, bStart + span - 1);
    if (!isCharBoundary(we))
        ++we;
    QString window = sideView(ws, gapStart).toString();
    window += sideView(gapStart, we);
    searchedUnits += window.size();
    for (qsizetype pos = 0; pos < window.size();) {
        if (!pattern.match(window, pos))
            break;
        const int start = ws + pattern.matchStart();
        const int length = pattern.matchEnd() - pattern.matchStart();
        // From bStart on the match lies wholly behind the gap and is found by the search of that
        // side.
        if (start >= bStart)
            break;
        if (start + length > aEnd) {
            // The front search may already have a match; the crossing one replaces it only if it
            // starts earlier.
            if (best.offset < 0 || start < best.offset)
                best = Found{start, length, 0};
            break;
        }
        // A match that ends before the gap was covered by the front search. The next try starts
        // one character on, not at the match's end, so that an overlapping match that does cross
        // is not missed.
        pos = pattern.matchStart() + 1;
        if (pos < window.size() && window.at(pos).isLowSurrogate() && window.at(pos - 1).isHighSurrogate())
            ++pos;
    }
    if (best.offset < 0)
        best = matchIn(pattern, sideView(bStart, end), bStart);
    return within(best);
}

// A length of zero or less removes nothing and still returns true.
bool GapBuffer::remove(int offset, int length) {
    if (offset < 0 || offset > Length() || Length() == 0)
        return false;
    replace(offset, length, QString());
    return true;
}

QString GapBuffer::getText(int offset, int length) const {
    QString scratch;
    const QStringView text = view(offset, length, scratch);
    // Across the gap the scratch string already holds the text.
    if (!scratch.isEmpty() && text.data() == scratch.constData())
        return scratch;
    return text.toString();
}

QStringView GapBuffer::view(int offset, int length, QString& scratch) const {
    if (length <= 0 || Length() == 0)
        return {};
    checkBounds(offset);
    length = std::min(length, Length() - offset);
    if (length <= 0)
        return {};
    readUnits += length;
    const char16_t* data = static_cast<const MemoryBlockStorageWide&>(*buffer).data();
    if (offset + length <= gapStart)
        return QStringView(data + offset, length);
    if (offset >= gapStart)
        return QStringView(data + offset + GapLength(), length);
    // With the gap at slots 6 to 9, offset 4 and length 5, two units come from slots 4 and 5 and
    // three from slots 9 to 11.
    const int before = gapStart - offset;
    scratch.resize(length);
    char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
    std::copy_n(data + offset, before, out);
    std::copy_n(data + mgapEnd, length - before, out + before);
    return QStringView(scratch.constData(), length);
}

QChar GapBuffer::charAt(int offset) const {
    if (offset < 0 || offset >= Length())
        return QChar(0);
    const int physical = offset < gapStart ? offset : offset + GapLength();
    return QChar(static_cast<const MemoryBlockStorageWide&>(*buffer).data()[physical]);
}

// An offset on the low half of a pair gives that half alone.
QString GapBuffer::getCharAt(int offset) const {
    const QChar c = charAt(offset);
    if (offset < 0 || offset >= Length())
        return {};
    if (c.isHighSurrogate() && charAt(offset + 1).isLowSurrogate())
        return QString(c) + charAt(offset + 1);
    return QString(c);
}

bool GapBuffer::isCharBoundary(int offset) const {
    // Only the middle of a proper pair is no boundary; a lone surrogate can be cut on both sides,
    // and so can the start and the end of the text.
    return !(charAt(offset).isLowSurrogate() && charAt(offset - 1).isHighSurrogate());
}

size_t GapBuffer::heldBytes() const {
    return size_t(buffer->Size()) * sizeof(char16_t);
}

QString GapBuffer::Stats() const {
    return QStringLiteral("buffer physical: %1, logical: %2, gap: %3, lastOp µs: %4")
        .arg(buffer->Size())
        .arg(Length())
        .arg(GapLength())
        .arg(lastOpMicros);
}
