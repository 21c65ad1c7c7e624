#pragma once

#include "CharSelection.h"
#include "DocumentSymbol.h"
#include "HighlightContext.h"
#include "TextSegment.h"

#include <QImage>
#include <QMetaType>
#include <memory>
#include <vector>

class GapBuffer;
class HighlightDefinition;
class LineGraphics;

// One line of the editor's document: a range of the text buffer that
// includes the line's delimiter, split into styled segments, with the
// highlight context open at its end, its block and fold flags and symbols.
class TextLine : public TextSegment {
public:
    TextLine(int offset, int length, int delimiterLength, int tabWidth);

    // Rebuilds the segments without a definition, all in one colour.
    void ParseLine(const GapBuffer& buffer, RgbColor color);
    // Rebuilds the segments (through the definition when given) and returns
    // the context open at the line's end, or none.
    HighlightContext::Ptr Highlight(const HighlightDefinition* definition, const GapBuffer& buffer,
                                    const HighlightContext::Ptr& previousContext,
                                    RgbColor defaultColor);

    void setTabWidth(int tabWidth);
    QString CharToDisplayAt(const GapBuffer& buffer, int index, bool showInvisible) const;
    // Width of the display of the first count characters; count < 0 means
    // the whole line.
    float TextWidth(const GapBuffer& buffer, LineGraphics& g, bool showInvisible, int count);
    int TotalWidth() const { return int(width); }
    int ScreenWidth() const { return TotalWidth(); }
    // The segment under x (pixels from the line's left edge), by the widths
    // of the last drawing; the last segment past the end; none without
    // segments.
    const TextSegment* LocalSegmentForXPos(int x) const;
    void AppendHighlightedWords(std::vector<std::shared_ptr<CharSelection>>& selections,
                                int lineIndex) const;

    void Paint(const GapBuffer& buffer, LineGraphics& g, double x, double y, RgbColor textColor,
               bool showInvisible, bool drawLeadingWhitespace);
    // Prints the line wrapped (or cut) at wrapWidth; returns the rows used,
    // at least 1.
    int PrinterPaint(const GapBuffer& buffer, LineGraphics& g, double x, double y, int wrapWidth,
                     RgbColor textColor, bool showInvisible, bool wrap);

    // The end of the line's text, before its delimiter.
    int textEnd() const { return offset + length() - delimiterLength; }
    const std::vector<TextSegment>& Words() const { return words; }

    int delimiterLength = 0;
    HighlightContext::Ptr Context;
    // The context the line was last coloured from (the one open at the end
    // of the line above then).
    HighlightContext::Ptr startContext;
    QImage icon;
    bool isBlockStart = false;
    bool isBlockEnd = false;
    bool folded = false;
    bool visible = true;
    SymbolMap LineSymbols;
    bool isDirty = false;
    bool highlighted = false;

protected:
    void LengthChanged() override { isDirty = true; }

private:
    QString TextToDisplay(const GapBuffer& buffer, bool showInvisible, int count);
    QString segmentDisplay(const GapBuffer& buffer, const TextSegment& s, bool showInvisible) const;
    void addWord(int offset, int length, int type, RgbColor color);
    void ensureWords(const GapBuffer& buffer, RgbColor color);
    // Sets the surface's colour and style for the segment and measures it
    // when its stored width no longer holds.
    void measureSegment(LineGraphics& g, TextSegment& s, RgbColor textColor, RgbColor markColor,
                        bool showInvisible, const QString& text);
    // Draws the segment at cx when it shows on the surface, and moves on.
    void placeSegment(const GapBuffer& buffer, LineGraphics& g, TextSegment& s, double& cx,
                      double y, bool showInvisible, bool printing);

    std::vector<TextSegment> words;
    bool showInvisible = false;
    QString TABCHAR;
};

// Messages of the line index carry the live line.
Q_DECLARE_METATYPE(std::shared_ptr<TextLine>)
