#pragma once

#include "RgbColor.h"

#include <QString>

// The name of the font a width was measured with, kept as a small number:
// a page has hundreds of thousands of runs and a handful of fonts.
class MeasureFont {
public:
    MeasureFont() = default;
    MeasureFont(const QString& name) : key(keyOf(name)) {}  // NOLINT: converts like the text
    MeasureFont& operator=(const QString& name) {
        key = keyOf(name);
        return *this;
    }
    operator QString() const { return nameOf(key); }
    bool operator==(const MeasureFont& other) const { return key == other.key; }
    bool operator==(const QString& name) const { return nameOf(key) == name; }

private:
    static quint16 keyOf(const QString& name);
    static QString nameOf(quint16 key);
    quint16 key = 0;  // 0: none
};

// A styled run of characters within one line; offsets are relative to the
// line's first character. Kept small (20 bytes, no virtual table): a page
// holds millions. The font its width was measured with is kept once, on
// its line.
class TextSegment {
public:
    enum SegmentType { Word = 0, Space = 1, Tab = 2, LineEnd = 3 };

    TextSegment(int offset, int length, int type, RgbColor textColor,
                RgbColor backgroundColor, bool bold, bool italic, bool underline);
    TextSegment();

    int length() const { return mLength; }
    void setLength(int value) { mLength = value; }
    int EndOffset() const { return offset + mLength; }
    bool inRange(int position) const { return offset <= position && position < offset + mLength; }

    TextSegment Clone() const;
    // Keeps the first n characters and returns the rest (0 < n < length).
    TextSegment SplitAtLength(int n);

    int offset = 0;

private:
    int mLength = 0;

public:
    float width = -1;  // measured width in pixels; -1 means not measured
    RgbColor textColor : 24 = 0;
    unsigned Type : 2 = Word;
    bool bold : 1 = false;
    bool italic : 1 = false;
    bool underline : 1 = false;
    bool hasBackgroundColor : 1 = false;
    RgbColor backgroundColor : 24 = 0;
};
