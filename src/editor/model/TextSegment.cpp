#include "TextSegment.h"

TextSegment::TextSegment(int offset, int length, int type, RgbColor textColor,
                         RgbColor backgroundColor, bool bold, bool italic, bool underline)
    : DataRange(offset, length),
      Type(type),
      textColor(textColor),
      backgroundColor(backgroundColor),
      hasBackgroundColor(backgroundColor != 0),
      bold(bold),
      italic(italic),
      underline(underline) {}

TextSegment::TextSegment() : TextSegment(0, 0, Word, 0, 0, false, false, false) {}

TextSegment TextSegment::Clone() const {
    TextSegment copy;
    copy.backgroundColor = backgroundColor;
    copy.bold = bold;
    copy.hasBackgroundColor = hasBackgroundColor;
    copy.italic = italic;
    copy.lastFont = lastFont;
    copy.lastSize = lastSize;
    copy.textColor = textColor;
    copy.Type = Type;
    copy.underline = underline;
    copy.width = width;
    copy.offset = offset;
    copy.setLength(length());
    return copy;
}

TextSegment TextSegment::SplitAtLength(int n) {
    TextSegment tail = Clone();
    tail.offset = offset + n;
    tail.setLength(length() - n);
    tail.width = -1;
    setLength(n);
    width = -1;
    return tail;
}
