#pragma once

#include "DataRange.h"
#include "RgbColor.h"

// A coloured character range that the editor paints behind its text, from
// its first line to its last.
class CharSelection : public DataRange {
public:
    using DataRange::DataRange;
    CharSelection(int offset, int length, int startLine, int endLine, RgbColor color);

    // How the other range lies against this one: 0 no overlap (touching
    // included) up to 7 the same range; see the table in the .cpp.
    int OverlapsSelection(const CharSelection& other) const;
    bool IsLineIndexInRange(int line) const;

    int StartLine = 0;
    int EndLine = 0;
    RgbColor SelectionColor = 0;
    bool LosesFocus = false;  // painted dimmed while the field lacks the focus
    bool Rounded = false;
};
