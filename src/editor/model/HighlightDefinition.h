#pragma once

#include "DocumentSymbol.h"
#include "HighlightContext.h"
#include "SymbolsDefinition.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Where a block marker matched in a line: the match found at `at` reads no
// text from cut on, nor more than the expression's look-behind before at.
// at is -1 when no such match is known.
struct MarkerProof {
    int at = -1;
    int cut = 0;
    // Kept when the text had no match (none): every search attempt that
    // starts before a cut, other than those at the long starts, neither
    // matched nor read text at or after the cut; the attempts at the long
    // starts failed.
    bool none = false;
    std::vector<int> cuts;
    std::vector<int> longStarts;
    // Kept with none: every attempt that starts at q, other than those at
    // the long starts, reads no text from q + window on; 0 when not known.
    int window = 0;
    // Kept with long starts: for each unit that every match of one of the
    // expression's alternatives holds, an offset at or after the unit's last
    // place in the text (-1: the text has none), exact or only a bound. An
    // alternative whose unit lies wholly before a start cannot match there.
    struct UnitBound {
        char16_t unit;
        int last;
        bool exact;
    };
    std::vector<UnitBound> unitBounds;
};

// A line's text read in pieces, so an edit of a long line is judged by the
// text around it: read(from, to) gives units [from, to) (one more where to
// would cut a pair of units), valid until the next read.
struct LineText {
    int length = 0;
    std::function<QStringView(int from, int to)> read;
};

// An edit that turned the text's [from, oldEnd) into [from, oldEnd + shift).
struct TextEdit {
    int from = 0;
    int oldEnd = 0;
    int shift = 0;
};

// The runs an edit's colouring replaced: removed (copies of the old runs)
// from index first on, now added new ones in their place.
struct RunSplice {
    size_t first = 0;
    std::vector<TextSegment> removed;
    size_t added = 0;
};

// The states the colouring of one line went through, one after each step (a
// context found at the top level and coloured), kept for long lines so an
// edit recolours from a state before it to the first state after it that
// lines up with an old one again.
struct HighlightSteps {
    struct Step {
        int last;   // end of the text coloured so far
        int from;   // where the next search starts; past the end when none
        int reach;  // the outcome of the step ending here depends on no text
                    // from this offset on
        bool open;  // the step's context found no end
        // reach holds only while the units' places do: the search left out
        // contexts that could not match from where it started.
        bool leans = false;
    };
    std::vector<Step> steps;
    quint64 definition = 0;  // Serial() of the definition that coloured
    // For each unit that every match of some context holds, an offset at or
    // after its last place in the line (-1: the line has none), moved with
    // each edit; the steps' searches left out the contexts these show
    // cannot match from where they started. Empty while not known.
    std::vector<std::pair<char16_t, int>> unitPlaces;
    // Where the block markers matched (see MarkerProof).
    MarkerProof blockStart, blockEnd;
    // The block-end outcome of the text after edit (all the edits since the
    // colouring) judged before the colouring, with its proof; valid until
    // the next edit.
    struct Ahead {
        bool valid = false;
        quint64 definition = 0;
        TextEdit edit;
        bool result = false;
        MarkerProof proof;
    } blockEndAhead;
};

// How one language is coloured: contexts, the colour and letter-case rule
// outside them, block-start and block-end markers and symbol rules. Read
// from and written to `highlightDefinition` XML. Filled once, then only
// read.
class HighlightDefinition {
public:
    HighlightDefinition();

    const QString& Name() const { return _name; }
    void setName(const QString& name) { _name = name; }
    RgbColor DefaultColor() const { return _defaultColor; }
    void setDefaultColor(RgbColor color) { _defaultColor = color & 0xFFFFFF; }
    bool CaseSensitive() const { return _caseSensitive; }
    void setCaseSensitive(bool value);

    // Indent levels of block-start markers are held within +/- this.
    static constexpr int kMaxIndentLevel = 64;

    // A context must be complete before it is added.
    void addContext(HighlightContext::Ptr context);
    void addSymbol(std::shared_ptr<SymbolsDefinition> rule);
    void addBlockStartMarker(const QString& regex, int indent);
    void addBlockEndMarker(const QString& regex);

    // Colours one line (its text, line end included) into segments and
    // returns the context still open at its end, or none. previous is the
    // context open at the end of the line before.
    // With steps, the states between the steps are recorded there.
    HighlightContext::Ptr highlight(QStringView text, std::vector<TextSegment>& segments,
                                    const HighlightContext::Ptr& previous,
                                    HighlightSteps* steps = nullptr) const;
    // Colours text again after edits; runs and steps hold the colouring of
    // the text before them (with steps recorded), previous is the context
    // the line before left open. The edits are parts apart from each other,
    // in order along the text, each in the offsets of the text with the
    // parts before it made. Each part resumes at the last recorded state
    // that nothing before read past the part's start (the line's start when
    // none), and keeps the old runs again once a state after the part lines
    // up with an old one (moved by its shift). Parts whose colourings meet
    // are joined in parts. The runs, steps and context (the one open at the
    // end of the old text) are brought up to date in place, part by part;
    // splices tells which runs each part replaced. Returns how many parts
    // (the first ones) were coloured: the runs and steps then hold the text
    // with those made; the parts after them could not be resumed.
    // Only the text from the state resumed from to a little past where the
    // states lined up is read (more only while a step's outcome could
    // depend on the text after what was read).
    size_t highlightEdited(const LineText& text, std::vector<TextSegment>& runs, HighlightSteps& steps,
                           std::vector<TextEdit>& parts, const HighlightContext::Ptr& previous,
                           HighlightContext::Ptr& context, std::vector<RunSplice>& splices) const;
    // Unique to this definition among all made in the process.
    quint64 Serial() const { return serial; }
    // Text units the top-level searches of every line colouring passed over
    // (a seam for counting the colouring's work).
    static inline qint64 unitsScanned = 0;

    // The first start marker's indent when it matches the line; 0 otherwise.
    // With proof, a match is recorded there; with edit too, proof is of the
    // text before the edit, and a match the edit cannot have changed is
    // taken (moved with the text) without searching.
    int isBlockStart(const QString& text, MarkerProof* proof = nullptr,
                     const TextEdit* edit = nullptr) const;
    bool isBlockEnd(const QString& text, MarkerProof* proof = nullptr,
                    const TextEdit* edit = nullptr) const;
    // The same, reading only the text an edit can have changed the outcome
    // by when proof (of the text before edit) allows.
    int isBlockStart(const LineText& text, MarkerProof* proof, const TextEdit* edit) const;
    bool isBlockEnd(const LineText& text, MarkerProof* proof, const TextEdit* edit) const;
    // Units the block markers' searches were given (a seam for counting).
    static inline qint64 markerUnits = 0;
    bool SupportsCodeBlocks() const { return !blockStartDef.empty() && !blockEndDef.isEmpty(); }
    // The symbols found in the line, keyed by trimmed name; empty for none.
    SymbolMap ScanSymbols(const QString& text) const;

    std::vector<HighlightContext::Ptr> Contexts() const;
    QStringList Keywords() const;

    // False when the text is not a definition of version 1.2 or below, or
    // anything fails while it is read; never throws.
    bool loadFromXml(const QString& xml);
    bool loadFromXmlFile(const QString& path);
    // Throws QPError when a start marker has no end marker.
    QString toXml() const;
    bool saveAsXml(const QString& path) const;

    int SubExpressionCount() const { return subExpressionCount; }
    const QString& SearchPattern() const { return searchPattern; }
    const std::vector<int>& SubExpressionIndex() const { return subExpressionIndex; }
    const std::vector<std::pair<QString, int>>& BlockStartMarkers() const { return blockStartDef; }
    const QStringList& BlockEndMarkers() const { return blockEndDef; }
    const std::vector<std::shared_ptr<SymbolsDefinition>>& Symbols() const { return symbols; }
    const QString& SymbolPattern() const { return symbolPattern; }
    const std::vector<int>& SymbolIndex() const { return symbolIndex; }

private:
    // A block marker's expression, and its top-level alternatives each
    // compiled alone with the units every match of it holds (none when the
    // expression cannot be split safely).
    struct BlockMarker {
        LineRegex regex;
        QString pattern;
        struct Alternative {
            int at;  // where it starts in pattern
            LineRegex regex;
            std::vector<char16_t> units;
        };
        std::vector<Alternative> alternatives;
        // The expression with the alternatives in mask (bits by index) left
        // out.
        const LineRegex& without(uint64_t mask) const;
        mutable std::vector<std::pair<uint64_t, LineRegex>> reduced;
    };
    static BlockMarker blockMarker(const QString& pattern);

    using LineUp = std::function<bool(int last, int from)>;
    // Colours text from the state (last, from), open being the context left
    // open by the line before (only from the start). With steps, records
    // the state after each step; with lineUp, stops after the first step
    // whose state it accepts and sets *linedUp.
    // A search from where a context's every match would need a unit the
    // rest of the line lacks leaves that context out. The units' places are
    // places (offsets in the line, text starting at base in it); with whole
    // (text is all of the line) they are found when places is empty, at once
    // when steps are recorded, else once the line has taken many searches.
    HighlightContext::Ptr walk(QStringView text, int last, int from, HighlightContext::Ptr open,
                               std::vector<TextSegment>& segments,
                               std::vector<HighlightSteps::Step>* steps, const LineUp& lineUp,
                               bool* linedUp, bool whole = false,
                               std::vector<std::pair<char16_t, int>>* places = nullptr, int base = 0) const;
    // One part of highlightEdited, reading no text from limit on and
    // resuming at no state a step before read from before on: 1 done, 0 no
    // state to resume from, -1 the colouring would read from limit on
    // (nothing changed either way but for 1).
    int editedPart(const LineText& text, std::vector<TextSegment>& runs, HighlightSteps& steps,
                   const TextEdit& edit, int limit, int before, const HighlightContext::Ptr& previous,
                   HighlightContext::Ptr& context, RunSplice* splice) const;
    // Moves steps' unit places over the edits (as highlightEdited takes
    // them); returns the offset (in the text before them) from which on a
    // step's search may have left out a context the edits let match again,
    // INT_MAX for none.
    int moveUnitPlaces(const LineText& text, HighlightSteps& steps, const std::vector<TextEdit>& parts) const;
    // The next context the top-level search finds from from (empty matches
    // of contexts without an end are passed over): 1 found, 0 none; with
    // within, -1 when the outcome could change with text after text's end.
    int nextContext(QStringView text, int from, bool within, int& alternative, int& start,
                    int& length, const LineRegex* search = nullptr) const;
    // The units every match of each context holds (none when contexts
    // cannot be left out of a search), and the scanner with the contexts in
    // mask (bits by index) left out.
    const std::vector<std::vector<char16_t>>& contextUnits() const;
    // The unit every match of each context starts with (0 for none), as
    // many as contextUnits.
    const std::vector<char16_t>& contextStartUnits() const;
    const LineRegex& scannerWithout(uint64_t mask) const;
    // An offset from which on no text changes the outcome of the step that
    // searched from searchFrom and coloured context's stretch [start, last).
    // search is the scanner the step searched with; leans is set when only
    // its searches (some contexts left out) tell the offset.
    int stepReach(QStringView text, int searchFrom, bool continuing, const HighlightContext& context,
                  int start, int matchLength, int last, int from, const LineRegex& search, bool& leans) const;
    // The most units a top-level search looks back before where it tries.
    int lookbehindUnits() const;
    // Whether the marker expression matches text, through proof and edit as
    // isBlockStart says.
    static bool proofStands(const LineRegex& marker, MarkerProof& proof, const TextEdit& edit);
    static bool markerMatches(const BlockMarker& marker, QStringView text, MarkerProof* proof,
                              const TextEdit* edit);
    static bool markerMatchesIn(const BlockMarker& marker, const LineText& text, MarkerProof* proof,
                                const TextEdit* edit);
    // Records in proof the cuts and long starts of a text with no match.
    static void proveNoMatch(const BlockMarker& marker, QStringView text, MarkerProof& proof);
    // Whether the text after edit has a match, by proof (of the text before
    // it, without a match): 1 or 0 (proof then holds for the new text), -1
    // when that cannot be told cheaply.
    static int matchAfterEdit(const BlockMarker& marker, const LineText& text, MarkerProof& proof,
                              const TextEdit& edit);
    // The outcome of the attempt at start alone: 1 a match, 0 none; -1 when
    // pieces up to longest units past start do not tell.
    static int attemptAt(const LineRegex& marker, const LineText& text, int start, int behind, bool isLong,
                         qint64 longest = std::numeric_limits<qint64>::max() / 8);
    // The same for an attempt that reads far, in text (which proof's unit
    // bounds describe): an alternative one of whose units lies wholly
    // before start is not tried.
    static int attemptAtLongStart(const BlockMarker& marker, const LineText& text, MarkerProof& proof,
                                  int start, int behind, bool isLong);
    // The look-behind in units a marker's attempts are judged by; -1 when
    // pieces of the text cannot stand for it.
    static int markerBehind(const LineRegex& marker);

    static QString bool2YN(bool value);
    static bool YN2Bool(const QString& value);
    void fixSubExpressionCount(const QString& expression);
    void fixSymbolCount(const QString& expression);
    static LineRegex markerRegex(const QString& pattern);
    void readDocument(const pugi::xml_node& root);

    QString _name;
    std::vector<HighlightContext::Ptr> subContexts;
    LineRegex scanner;
    RgbColor _defaultColor = 0;
    bool _caseSensitive = false;
    int subExpressionCount = 0;
    QString searchPattern;
    std::vector<int> subExpressionIndex;
    std::vector<std::pair<QString, int>> blockStartDef;  // in the order read
    QStringList blockEndDef;
    std::vector<std::shared_ptr<SymbolsDefinition>> symbols;
    int symbolCount = 0;
    std::vector<int> symbolIndex;
    QString symbolPattern;
    BlockMarker blockStartMarker;
    BlockMarker blockEndMarker;
    LineRegex symbolRegex;
    quint64 serial;
    mutable int lookbehind = -1;  // lookbehindUnits, once known
    std::vector<int> scannerStarts;  // where each context starts in searchPattern
    mutable std::optional<std::vector<std::vector<char16_t>>> unitsOfContexts;
    mutable std::vector<char16_t> startUnitsOfContexts;
    mutable std::vector<std::pair<uint64_t, LineRegex>> reducedScanners;
};
