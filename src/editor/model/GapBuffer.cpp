#include "GapBuffer.h"

#include "core/QPError.h"

#include <algorithm>
#include <cstring>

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
        gapStart -= k;
        mgapEnd -= k;
    } else {
        const int k = offset - gapStart;
        if (k == 0)
            return;
        buffer->Copy(*buffer, mgapEnd, gapStart, k);
        gapStart += k;
        mgapEnd += k;
    }
}

void GapBuffer::ensureBufferSize(int n) {
    const int gap = GapLength();
    int delta;
    if (gap < n || gap < 32)
        delta = std::max(n, 256) - gap;
    else if (gap > 256)
        delta = std::max(n, 32) - gap;
    else
        return;
    // In place: only the text after the gap moves, and the storage keeps
    // its room, so a long run of edits does not allocate and clear a new
    // copy of the whole text every few hundred characters.
    const int oldSize = buffer->Size();
    const int tail = oldSize - mgapEnd;
    if (delta > 0) {
        buffer->setSize(oldSize + delta);
        buffer->Copy(*buffer, mgapEnd, mgapEnd + delta, tail);
    } else {
        buffer->Copy(*buffer, mgapEnd, mgapEnd + delta, tail);
        buffer->setSize(oldSize + delta);
    }
    mgapEnd += delta;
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
    if (offset + length <= gapStart)
        return buffer->StringValue(offset, length);
    if (offset >= gapStart)
        return buffer->StringValue(offset + GapLength(), length);
    QString text = buffer->StringValue(offset, gapStart - offset);
    text += buffer->StringValue(mgapEnd, offset + length - gapStart);
    return text;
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
