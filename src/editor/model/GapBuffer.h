#pragma once

#include "LineRegex.h"

#include <QString>
#include <memory>
#include <vector>

// Physical character storage of a gap buffer: slots of UTF-16 units.
class IBufferStorage {
public:
    virtual ~IBufferStorage() = default;
    virtual void setSize(int n) = 0;
    virtual int Size() const = 0;
    virtual QString StringValue(int offset, int length) const = 0;
    virtual void setStringValue(int offset, int length, const QString& text) = 0;
    // Copies characters from another storage of the same class.
    virtual void Copy(const IBufferStorage& source, int sourceOffset, int targetOffset,
                      int length) = 0;
};

// Storage in one block of memory, one UTF-16 unit a slot. Slots are not
// cleared: the gap is never read, and a large gap takes no memory until
// it is written.
class MemoryBlockStorageWide : public IBufferStorage {
public:
    explicit MemoryBlockStorageWide(int size);
    void setSize(int n) override;
    int Size() const override { return count; }
    QString StringValue(int offset, int length) const override;
    void setStringValue(int offset, int length, const QString& text) override;
    void Copy(const IBufferStorage& source, int sourceOffset, int targetOffset,
              int length) override;

    const char16_t* data() const { return Storage.get(); }

private:
    std::unique_ptr<char16_t[]> Storage;
    int count = 0;
};

// The text of one editor document with one gap of free slots at the place
// of the last edit. Offsets and lengths count UTF-16 units. The buffer
// stores what it is given; the editor keeps every edit position outside a
// surrogate pair (isCharBoundary).
class GapBuffer {
public:
    GapBuffer();
    virtual ~GapBuffer() = default;

    void setText(const QString& text);
    // The empty text when length <= 0 or the buffer is empty; a bad offset
    // otherwise throws QPError. A range past the end stops at the end.
    QString getText(int offset, int length) const;
    // The same text without a copy when it lies on one side of the gap;
    // else copied into scratch, whose room is used again. Valid until the
    // next edit or use of scratch.
    QStringView view(int offset, int length, QString& scratch) const;
    // The character at offset: both units of a surrogate pair that starts
    // there; the empty text at or past the end. No range check.
    QString getCharAt(int offset) const;
    // One UTF-16 unit; 0 outside the text.
    QChar charAt(int offset) const;
    bool isCharBoundary(int offset) const;

    void replace(int offset, int length, const QString& text);
    void insert(int offset, const QString& text) { replace(offset, 0, text); }
    // False (nothing changes) for an offset outside the text or an empty buffer.
    bool remove(int offset, int length);

    int Length() const { return buffer->Size() - GapLength(); }
    int GapLength() const { return gapEnd() - gapStart; }
    QString Stats() const;
    // The units copied from one place of the storage to another (gap moves
    // and resizes) since the buffer was made: what a run of edits cost.
    qint64 MovedUnits() const { return movedUnits; }
    // The units getText and view returned since the buffer was made.
    qint64 ReadUnits() const { return readUnits; }
    // The bytes of the storage, text and gap.
    size_t heldBytes() const;

    // False while a surrogate stands alone somewhere in the text.
    bool isValidUtf16() const { return invalidUnits == 0; }
    struct Found {
        int offset = -1;  // -1: no match
        int length = 0;
        // Without a match: where the next search goes on (the text ends
        // there when it is Length()).
        int next = 0;
    };
    // The leftmost match of the pattern that starts in [from, before),
    // searched in place in the storage (the text is not copied). The
    // pattern must match at most span units and look at nothing outside
    // its match, as an escaped literal does.
    Found find(const LineRegex& pattern, int span, int from, int before) const;
    // The units the searches looked at since the buffer was made.
    qint64 SearchedUnits() const { return searchedUnits; }

protected:
    void placeGap(int offset);
    void ensureBufferSize(int n);
    void checkBounds(int index) const;
    std::unique_ptr<IBufferStorage> getBufferStorage(int size) const;

    int gapEnd() const { return mgapEnd; }
    void setGapEnd(int value);

    std::unique_ptr<IBufferStorage> buffer;
    int gapStart = 0;
    double lastOpMicros = 0;

private:
    void resizeGap(int gap);
    bool unitIsInvalid(int offset) const;
    int countInvalid(int from, int to) const;
    // The logical range [from, to) as one run of the storage; it must not
    // hold the gap.
    QStringView sideView(int from, int to) const;
    Found matchIn(const LineRegex& pattern, QStringView subject, int base) const;

    int mgapEnd = 0;
    qint64 movedUnits = 0;
    mutable qint64 readUnits = 0;
    mutable qint64 searchedUnits = 0;
    qint64 invalidUnits = 0;
};
