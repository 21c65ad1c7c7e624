/*
 * Turns font names into 16-bit keys and builds, copies and splits the styled runs of a line. A
 * name's key is its index in one list shared by all runs, which only grows, so a key once given
 * out keeps its meaning. Splitting relies on cloning, so a field added to the run has to be copied
 * there too.
 */
#include "TextSegment.h"

#include <QHash>
#include <QStringList>

namespace {
// Seeded with the empty name at index 0, so the first real name gets key 1.
QStringList& fontNames() {
    static QStringList names{QString()};
    return names;
}
}  // namespace

quint16 MeasureFont::keyOf(const QString& name) {
    if (name.isEmpty())
        return 0;
    static QHash<QString, quint16> keys;
    const auto it = keys.constFind(name);
    if (it != keys.cend())
        return it.value();
    QStringList& names = fontNames();
    if (names.size() >= 0xFFFF)
        return 0;  // never measured alike: measured again
    const quint16 key = quint16(names.size());
    names << name;
    keys.insert(name, key);
    return key;
}

QString MeasureFont::nameOf(quint16 key) {
    const QStringList& names = fontNames();
    return key < names.size() ? names[key] : QString();
}

// The background flag is taken from the full value before masking: 0 means no background, while
// 0xFF000000 gives a black one.
TextSegment::TextSegment(int offset, int length, int type, RgbColor textColor,
                         RgbColor backgroundColor, bool bold, bool italic, bool underline)
    : offset(offset),
      mLength(length),
      textColor(textColor & 0xFFFFFF),
      Type(unsigned(type)),
      bold(bold),
      italic(italic),
      underline(underline),
      hasBackgroundColor(backgroundColor != 0),
      backgroundColor(backgroundColor & 0xFFFFFF) {}

TextSegment::TextSegment() : TextSegment(0, 0, Word, 0, 0, false, false, false) {}

TextSegment TextSegment::Clone() const {
    TextSegment copy;
    copy.backgroundColor = backgroundColor;
    copy.bold = bold;
    copy.hasBackgroundColor = hasBackgroundColor;
    copy.italic = italic;
    copy.textColor = textColor;
    copy.Type = Type;
    copy.underline = underline;
    copy.width = width;
    copy.offset = offset;
    copy.setLength(length());
    return copy;
}

// Offset 10, length 8, split at 3: this run keeps 10 to 13, the tail starts at 13 with length 5.
// The old width covered both, so neither keeps it.
TextSegment TextSegment::SplitAtLength(int n) {
    TextSegment tail = Clone();
    tail.offset = offset + n;
    tail.setLength(length() - n);
    tail.width = -1;
    setLength(n);
    width = -1;
    return tail;
}

// A page holds millions of runs: each is five words.
static_assert(sizeof(TextSegment) == 20);
