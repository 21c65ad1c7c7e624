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
    // the whole line. Added up in double: a float drifts on long lines.
    double TextWidth(const GapBuffer& buffer, LineGraphics& g, bool showInvisible, int count);
    // The line offset nearest x (pixels from the line's left edge): a
    // boundary is taken once x reaches the middle of the character before
    // it. Characters are whole graphemes (a surrogate pair, CR LF, a letter
    // with its marks). The cost grows with the line's length, not its
    // square: long word runs are measured in stretches, once.
    int OffsetAtX(const GapBuffer& buffer, LineGraphics& g, bool showInvisible, double x);
    int TotalWidth() const { return int(lineWidth); }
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
    // The width of the line as last drawn (in double: a float drifts on
    // long lines).
    double lineWidth = 0;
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

    // A word run longer than this is measured, drawn and hit-tested in
    // stretches of about kStretch units, cut between graphemes.
    static constexpr int kLongRun = 4096;
    static constexpr int kStretch = 1024;
    struct Stretches {
        QString font;
        int size = 0;
        std::vector<int> starts;   // run offsets of the stretches
        std::vector<double> ends;  // width from the run's start to each stretch's end
    };
    // The stretches of the long word run at words[index], measured with the
    // surface's font and the run's style.
    const Stretches& stretchesOf(const GapBuffer& buffer, LineGraphics& g, size_t index);
    // Width of the first n units of words[index] (its style set on g).
    double runPrefixWidth(const GapBuffer& buffer, LineGraphics& g, size_t index, int n,
                          bool showInvisible);
    // Width of words[index], measured when its stored one no longer holds.
    double runWidth(const GapBuffer& buffer, LineGraphics& g, size_t index, bool showInvisible);
    void setStyle(LineGraphics& g, const TextSegment& s) const;
    void paintLongRun(const GapBuffer& buffer, LineGraphics& g, size_t index, double& cx, double y,
                      RgbColor textColor);

    std::vector<TextSegment> words;
    // Keyed by segment index; none while the line has no long run measured.
    std::unique_ptr<std::vector<std::pair<size_t, Stretches>>> stretches;
    bool showInvisible = false;
    QString TABCHAR;
};

// Messages of the line index carry the live line.
Q_DECLARE_METATYPE(std::shared_ptr<TextLine>)
