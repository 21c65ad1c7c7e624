#pragma once

// A range of characters: a start offset and a length, in UTF-16 units.
class DataRange {
public:
    DataRange(int offset, int length);
    DataRange();
    virtual ~DataRange() = default;

    int offset = 0;

    int length() const { return mLength; }
    // Stores the value and raises LengthChanged, also when it is unchanged.
    void setLength(int value);
    int EndOffset() const { return offset + mLength; }
    bool inRange(int position) const;

    DataRange(const DataRange&) = default;
    DataRange& operator=(const DataRange&) = default;

protected:
    // Raised by every set of the length; TextLine marks itself dirty here.
    virtual void LengthChanged() {}

private:
    int mLength = 0;
};
