#include "CharSelection.h"

CharSelection::CharSelection(int offset, int length, int startLine, int endLine, RgbColor color)
    : DataRange(offset, length),
      StartLine(startLine),
      EndLine(endLine),
      SelectionColor(color),
      LosesFocus(true) {}

int CharSelection::OverlapsSelection(const CharSelection& other) const {
    const int a = offset, aEnd = EndOffset();
    const int b = other.offset, bEnd = other.EndOffset();
    const bool aInB = other.inRange(a), aEndInB = other.inRange(aEnd);
    const bool bInA = inRange(b), bEndInA = inRange(bEnd);
    if (a == b && length() == other.length())
        return 7;  // the same range
    if (aInB && aEnd == bEnd)
        return 3;  // starts inside the other, both end together
    if (a == b && aEndInB)
        return 6;  // starts with the other and ends inside it
    if (bInA && !bEndInA)
        return 1;  // the other starts inside and reaches the end or beyond
    if (aInB && !aEndInB)
        return 4;  // starts inside the other and reaches its end or beyond
    if (aInB && aEndInB)
        return 2;  // lies within the other
    if (bInA && bEndInA)
        return 5;  // the other lies within
    return 0;
}

bool CharSelection::IsLineIndexInRange(int line) const {
    return StartLine <= line && line <= EndLine;
}
