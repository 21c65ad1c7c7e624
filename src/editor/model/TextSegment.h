#pragma once

#include "DataRange.h"
#include "RgbColor.h"

#include <QString>

// A styled run of characters within one line; offsets are relative to the
// line's first character.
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
// line's first character. Kept small (32 bytes): a page holds many.
class TextSegment : public DataRange {
public:
    enum SegmentType { Word = 0, Space = 1, Tab = 2, LineEnd = 3 };

    TextSegment(int offset, int length, int type, RgbColor textColor,
                RgbColor backgroundColor, bool bold, bool italic, bool underline);
    TextSegment();

    TextSegment Clone() const;
    // Keeps the first n characters and returns the rest (0 < n < length).
    TextSegment SplitAtLength(int n);

    float width = -1;      // measured width in pixels; -1 means not measured
    MeasureFont lastFont;  // font and size the width was measured with
    qint16 lastSize = 0;
    RgbColor textColor : 24 = 0;
    unsigned Type : 8 = Word;
    RgbColor backgroundColor : 24 = 0;
    bool hasBackgroundColor : 1 = false;
    bool bold : 1 = false;
    bool italic : 1 = false;
    bool underline : 1 = false;
};
