#include "GapBuffer.h"

#include "core/QPError.h"

#include <algorithm>
#include <cstring>
#include <limits>

MemoryBlockStorageWide::MemoryBlockStorageWide(int size) : Storage(size_t(std::max(size, 0)), 0) {}

void MemoryBlockStorageWide::setSize(int n) {
    Storage.resize(size_t(std::max(n, 0)), 0);
}

QString MemoryBlockStorageWide::StringValue(int offset, int length) const {
    if (length <= 0 || offset < 0 || offset >= Size())
        return {};
    const int n = std::min(length, Size() - offset);
    return QString(reinterpret_cast<const QChar*>(Storage.data() + offset), n);
}

void MemoryBlockStorageWide::setStringValue(int offset, int length, const QString& text) {
    if (length <= 0)
        return;
    const int n = std::min({length, int(text.size()), Size() - offset});
    if (n > 0)
        std::memcpy(Storage.data() + offset, text.utf16(), size_t(n) * sizeof(char16_t));
}

void MemoryBlockStorageWide::Copy(const IBufferStorage& source, int sourceOffset,
                                  int targetOffset, int length) {
    if (source.Size() == 0 || length == 0)
        return;
    const auto* from = dynamic_cast<const MemoryBlockStorageWide*>(&source);
    if (!from)
        throw QPError("Illegal cast: the storages of a gap buffer must be of one class.");
    const int n = std::min({length, from->Size() - sourceOffset, Size() - targetOffset});
    if (n <= 0)
        return;
    // memmove copes with overlapping ranges in one storage.
    std::memmove(Storage.data() + targetOffset, from->Storage.data() + sourceOffset,
                 size_t(n) * sizeof(char16_t));
}

GapBuffer::GapBuffer() : buffer(getBufferStorage(0)) {}

std::unique_ptr<IBufferStorage> GapBuffer::getBufferStorage(int size) const {
    return std::make_unique<MemoryBlockStorageWide>(size);
}

void GapBuffer::setGapEnd(int value) {
    mgapEnd = std::min(value, buffer->Size());
}

void GapBuffer::setText(const QString& text) {
    const int n = int(text.size());
    buffer->setSize(n);
    buffer->setStringValue(0, n, text);
    gapStart = n / 2;
    mgapEnd = gapStart;
}

void GapBuffer::checkBounds(int index) const {
    if (index < 0 || index > Length())
        throw QPError(QStringLiteral("Tried to access the buffer at invalid index.\nLogic length = %1, index = %2")
                          .arg(Length())
                          .arg(index));
}

void GapBuffer::placeGap(int offset) {
    if ((offset == gapStart && GapLength() > 0) || buffer->Size() == 0)
        return;
    if (offset < gapStart) {
        const int k = gapStart - offset;
        buffer->Copy(*buffer, offset, offset + GapLength(), k);
        movedUnits += k;
        gapStart -= k;
        mgapEnd -= k;
    } else {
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
// The gap a resize leaves: room for the write and half the text again. A
// resize copies the text once, and the next comes only after half the text
// more was written (amortised constant work per unit edited).
constexpr int kMinGap = 256;
int roomyGap(qint64 length, int n) {
    return int(std::min<qint64>(n + std::max<qint64>(kMinGap, length / 2),
                                std::numeric_limits<int>::max() - length));
}
// A gap is given back only once it is four times what a resize would leave,
// so edits that go back and forth around a bound do not resize each time.
bool oversized(qint64 gap, qint64 length, int n) {
    return gap > 4 * qint64(roomyGap(length, n)) + 4096;
}
}  // namespace

void GapBuffer::ensureBufferSize(int n) {
    const int gap = GapLength();
    if (gap < n || oversized(gap, Length(), n))
        resizeGap(roomyGap(Length(), n));
}

void GapBuffer::resizeGap(int gap) {
    // A new storage: the text before the gap keeps its place, the text after
    // it goes to the new end.
    const int oldSize = buffer->Size();
    const int tail = oldSize - mgapEnd;
    auto grown = getBufferStorage(gapStart + gap + tail);
    grown->Copy(*buffer, 0, 0, gapStart);
    grown->Copy(*buffer, mgapEnd, gapStart + gap, tail);
    movedUnits += gapStart + tail;
    buffer = std::move(grown);
    mgapEnd = gapStart + gap;
}

void GapBuffer::replace(int offset, int length, const QString& text) {
    checkBounds(offset);
    placeGap(offset);
    const int n = int(text.size());
    ensureBufferSize(n);
    setGapEnd(gapEnd() + std::max(length, 0));
    buffer->setStringValue(gapStart, n, text);
    gapStart += n;
}

bool GapBuffer::remove(int offset, int length) {
    if (offset < 0 || offset > Length() || Length() == 0)
        return false;
    replace(offset, length, QString());
    return true;
}

QString GapBuffer::getText(int offset, int length) const {
    if (length <= 0 || Length() == 0)
        return {};
    checkBounds(offset);
    length = std::min(length, Length() - offset);
    if (length <= 0)
        return {};
    readUnits += length;
    if (offset + length <= gapStart)
        return buffer->StringValue(offset, length);
    if (offset >= gapStart)
        return buffer->StringValue(offset + GapLength(), length);
    QString text = buffer->StringValue(offset, gapStart - offset);
    text += buffer->StringValue(mgapEnd, offset + length - gapStart);
    return text;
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

QString GapBuffer::getCharAt(int offset) const {
    const QChar c = charAt(offset);
    if (offset < 0 || offset >= Length())
        return {};
    if (c.isHighSurrogate() && charAt(offset + 1).isLowSurrogate())
        return QString(c) + charAt(offset + 1);
    return QString(c);
}

bool GapBuffer::isCharBoundary(int offset) const {
    return !(charAt(offset).isLowSurrogate() && charAt(offset - 1).isHighSurrogate());
}

QString GapBuffer::Stats() const {
    return QStringLiteral("buffer physical: %1, logical: %2, gap: %3, lastOp µs: %4")
        .arg(buffer->Size())
        .arg(Length())
        .arg(GapLength())
        .arg(lastOpMicros);
}
