#pragma once

#include "CharSelection.h"
#include "DataRange.h"
#include "DocumentSymbol.h"
#include "HighlightContext.h"
#include "HighlightDefinition.h"
#include "TextSegment.h"

#include <QImage>
#include <QMetaType>
#include <array>
#include <memory>
#include <vector>

class GapBuffer;
class LineGraphics;

// One line of the editor's document: a range of the text buffer that
// includes the line's delimiter, split into styled segments, with the
// highlight context open at its end, its block and fold flags and symbols.
// A page holds millions of lines: the fields are packed and what few lines
// use is kept out of line.
class TextLine : public DataRange {
public:
    using enum TextSegment::SegmentType;

    TextLine(int offset, int length, int delimiterLength, int tabWidth);

    // Rebuilds the segments without a definition, all in one colour.
    void ParseLine(const GapBuffer& buffer, RgbColor color);
    // Rebuilds the segments (through the definition when given) and returns
    // the context open at the line's end, or none. A long line typed into
    // since it was coloured from the same context is coloured again only
    // around the edits.
    HighlightContext::Ptr Highlight(const HighlightDefinition* definition, const GapBuffer& buffer,
                                    const HighlightContext::Ptr& previousContext,
                                    RgbColor defaultColor);

    // Whether the line's text as it is now is a block end by the definition
    // (its mark is set only when it is coloured): a match of the last
    // colouring that the typing since cannot have touched is taken as is.
    bool textIsBlockEnd(const HighlightDefinition& definition, const GapBuffer& buffer) const;

    // Changes the line's text length by an edit at a line offset; runs away
    // from the edits keep their widths when the line is split again.
    void editText(int at, int removed, int inserted);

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
    // Runs visited by the width walks and sums (a count for tests).
    static inline qint64 runsVisited = 0;
    // The width of the line as last drawn.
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

    // The gutter picture of the line; none by default.
    const QImage& icon() const;
    void setIcon(const QImage& picture);

    // The bytes the line holds (itself, its runs and what it keeps out of
    // line, with the allocator's rounding), for the document's accounting.
    size_t heldBytes() const;

    // The small fields come first, packed together.
    int delimiterLength = 0;
    bool isBlockStart : 1 = false;
    bool isBlockEnd : 1 = false;
    bool folded : 1 = false;
    bool visible : 1 = true;
    bool isDirty : 1 = false;
    bool highlighted : 1 = false;
    // Line-wide styles added to the runs' own when drawn.
    bool bold : 1 = false;
    bool italic : 1 = false;
    bool underline : 1 = false;

private:
    bool widthInvisible : 1 = false;
    // No run has a carried width: every one is measured on demand.
    bool allUnmeasured : 1 = true;
    // The length changed other than through editText: nothing carries.
    bool editUnknown : 1 = true;
    // Some run may have a background colour (false: none has).
    bool backgroundRuns : 1 = false;
    bool noting : 1 = false;
    MeasureFont widthFont;
    qint16 widthSize = 0;
    // Units of a tab; its display text is shared by every line.
    qint16 tabWidth = 0;

public:
    // The width of the line as last drawn (in double: a float drifts on
    // long lines).
    double lineWidth = 0;
    HighlightContext::Ptr Context;
    // The context the line was last coloured from (the one open at the end
    // of the line above then).
    HighlightContext::Ptr startContext;
    SymbolMap LineSymbols;

protected:
    void LengthChanged() override;

private:
    // Where the run's text starts in the buffer (the runs are laid out).
    int textStart(const TextSegment& s) const { return offset + s.offset; }
    // Lays the runs out on the text as it is now: after edits not yet
    // coloured, the runs they touched are split again from the current
    // text (styled as the text around them was) and those after them move,
    // so what is drawn, measured and hit follows the text at every moment.
    // The colouring's own runs are kept aside and put back (unlay) before
    // the line is coloured or edited again.
    void layOut(const GapBuffer& buffer);
    void unlay();
    // Forgets every width the runs hold, those kept aside included.
    void forgetWidths();
    // The line's text read in pieces from the buffer; withEnd appends a CR.
    LineText lineText(const GapBuffer& buffer, bool withEnd) const;
    QString segmentDisplay(const GapBuffer& buffer, const TextSegment& s, bool showInvisible) const;
    void addWord(int offset, int length, int type, RgbColor color);
    void ensureWords(const GapBuffer& buffer, RgbColor color);
    // Forgets every stored width when they were measured with another font
    // or display of invisibles than g's.
    void holdWidthsFor(LineGraphics& g, bool showInvisible);
    // Width of the whole line: only the runs whose width is unknown are
    // measured.
    double wholeWidth(const GapBuffer& buffer, LineGraphics& g, bool showInvisible);
    // Sets the surface's colour and style for drawing the segment.
    void styleForDrawing(LineGraphics& g, const TextSegment& s, RgbColor textColor,
                         RgbColor markColor) const;
    void drawSegment(const GapBuffer& buffer, LineGraphics& g, const TextSegment& s, double x,
                     double y);
    // Prints the word run s from cx on, cut into rows of wrapWidth.
    bool printLongWord(const GapBuffer& buffer, LineGraphics& g, const TextSegment& s, int left,
                       int wrapWidth, bool wrap, double& cx, double& y, int& rows);

    // A word run longer than this is measured, drawn and hit-tested in
    // stretches of about kStretch units, cut between graphemes.
    static constexpr int kLongRun = 4096;
    static constexpr int kStretch = 1024;
    static constexpr size_t kTreeFrom = 64;
    struct Stretches {
        QString font;
        int size = 0;
        std::vector<int> starts;   // run offsets of the stretches
        std::vector<double> ends;  // width from the run's start to each stretch's end
        // Widths of the single stretches; -1: its text changed, measured
        // (and cut again) when next needed. ends hold while none is -1.
        std::vector<double> widths;
        bool stale = false;
        // Moves the stretches by an edit of the run's text [from, oldEnd)
        // (run offsets before it) that changed its length by shift; the
        // stretches it touched become stale.
        void edit(int from, int oldEnd, int shift, int oldLength);
    };
    // The stretches of the long word run at words[index], measured with the
    // surface's font and the run's style.
    const Stretches& stretchesOf(const GapBuffer& buffer, LineGraphics& g, size_t index);
    // Measures the stale stretches of r, the stretches of the run s.
    void measureStale(const GapBuffer& buffer, LineGraphics& g, const TextSegment& s, Stretches& r);
    // Width of the first n units of words[index] (its style set on g).
    double runPrefixWidth(const GapBuffer& buffer, LineGraphics& g, size_t index, int n,
                          bool showInvisible);
    // Width of words[index], measured once (holdWidthsFor first).
    double runWidth(const GapBuffer& buffer, LineGraphics& g, size_t index, bool showInvisible);
    using StretchList = std::vector<std::pair<size_t, Stretches>>;
    // Keeps the stretches of the runs before i0, moves those of the runs
    // from i1 on by moved, and hands those of [i0, i1) to taken (or drops
    // them).
    void spliceStretches(size_t i0, size_t i1, std::ptrdiff_t moved, StretchList* taken);
    // Gives the new runs the widths (and stretches) of the old runs whose
    // text the edits since did not touch; the others are measured when
    // needed.
    void carryWidths(const std::vector<TextSegment>& old, std::unique_ptr<StretchList> oldStretches);
    // The same after a colouring that replaced only the runs splice names.
    void spliceWidths(const RunSplice& splice, const TextEdit& edit);
    // Takes the runs past n (made for the appended CR) off the end.
    void trimRuns(int n);
    void setStyle(LineGraphics& g, const TextSegment& s) const;
    // Width sums of a line with many runs, in a Fenwick tree (node p holds
    // the runs (p - lowbit(p), p]), so the x of an offset and the run under
    // an x cost log(runs). Built when first needed; unmeasured runs count 0.
    bool usesTree() const { return words.size() >= kTreeFrom; }
    void treeInvalidate() { widthTree.clear(); }
    bool treeValid() const { return !widthTree.empty() && widthTree.size() == words.size() + 1; }
    void treeBuild();
    // Brings the sums up to date after the runs [first, first + removed)
    // were replaced by added runs (wasValid: the sums held the old runs).
    void treeSpliced(bool wasValid, size_t first, const std::vector<TextSegment>& removed, size_t added);
    void treeAdd(size_t index, double delta);
    // Appends the runs from words[from] on to a tree that holds the runs
    // before them.
    void treeAppend(size_t from);
    // Sum of the widths of the first n runs.
    double widthBefore(size_t n) const;
    // The run whose span holds x (sum before it <= x < sum to its end);
    // words.size() past the end.
    size_t runAtX(double x) const;
    // Measures what is unknown and brings the sums up to date.
    void ensureTree(const GapBuffer& buffer, LineGraphics& g, bool showInvisible);
    void paintLongRun(const GapBuffer& buffer, LineGraphics& g, size_t index, double cx, double y);

    // A line at least this long keeps its colouring's steps.
    static constexpr int kStepsFrom = 2048;

    std::vector<TextSegment> words;
    // The steps of the last colouring of a long line; none otherwise.
    std::unique_ptr<HighlightSteps> colourSteps;
    // Keyed by segment index; none while the line has no long run measured.
    std::unique_ptr<StretchList> stretches;
    // Sum of the runs' known widths.
    double knownWidth = 0;
    // The edits since the runs were made, and the runs still unmeasured
    // after carrying widths over; none for a line not edited that way.
    struct Pending {
        bool edited = false;
        int from = 0;    // first changed offset
        int oldEnd = 0;  // end of the changed text, in the runs' offsets
        int shift = 0;   // length change
        // The same edits as stretches apart from each other, in order, in
        // the offsets of the text now: [from, newEnd) replaced text that
        // was shift units shorter. Stretches nearer than kPartGap join, and
        // the nearest join past kParts of them.
        struct Part {
            int from, newEnd, shift;
        };
        static constexpr int kParts = 4;
        static constexpr int kPartGap = 64;
        std::array<Part, kParts> parts{};
        int partCount = 0;
        std::vector<int> unmeasured;
        // While laid out (see layOut): the colouring's runs from index
        // laidFirst on that the edits touched, replaced by laidMade runs of
        // the current text; their stretches and the unmeasured list of the
        // colouring's runs.
        bool laid = false;
        size_t laidFirst = 0;
        size_t laidMade = 0;
        std::vector<TextSegment> laidRemoved;
        StretchList laidStretches;
        std::vector<int> laidUnmeasured;
    };
    std::unique_ptr<Pending> pending;
    // See usesTree; empty when not built.
    std::vector<double> widthTree;
    std::unique_ptr<QImage> iconPicture;
    // The display text of one tab.
    QString tabText() const;
};

// Messages of the line index carry the live line, inside the value itself
// (a shared pointer moves as its bytes): one a line changed, no block each.
Q_DECLARE_TYPEINFO(std::shared_ptr<TextLine>, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(std::shared_ptr<TextLine>)
