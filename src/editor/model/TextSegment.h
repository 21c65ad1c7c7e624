#pragma once

#include "DataRange.h"
#include "RgbColor.h"

#include <QString>

// A styled run of characters within one line; offsets are relative to the
// line's first character.
class TextSegment : public DataRange {
public:
    enum SegmentType { Word = 0, Space = 1, Tab = 2, LineEnd = 3 };

    TextSegment(int offset, int length, int type, RgbColor textColor,
                RgbColor backgroundColor, bool bold, bool italic, bool underline);
    TextSegment();

    TextSegment Clone() const;
    // Keeps the first n characters and returns the rest (0 < n < length).
    TextSegment SplitAtLength(int n);

    int Type = Word;
    double width = -1;  // measured width in pixels; -1 means not measured
    QString lastFont;   // font and size the width was measured with
    int lastSize = 0;
    RgbColor textColor = 0;
    RgbColor backgroundColor = 0;
    bool hasBackgroundColor = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
