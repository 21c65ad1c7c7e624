#pragma once

#include "GapArray.h"
#include "TextLine.h"

#include <QHash>
#include <QString>
#include <climits>
#include <memory>
#include <vector>

class GapBuffer;

// Divides the text of one editor's gap buffer into lines and keeps the
// division current: the owner changes the buffer first, then calls setText,
// replace or remove here with the same arguments. Changes are announced on
// the message bus with the line index itself as type and sender:
// kind 1 LineCountChanged (2: count), 2 LineChanged (2: index, 3: the
// TextLine), 3 MaxLineLengthChanged (2: index of the longest line, may be
// -1), 4 LineSymbolsRemoved (2: a QVariantMap keyed by symbol name),
// 5 LinesMoved (2: the index where lines were added or removed, 3: how many,
// negative for removed; sent as the lines move, before the lines made there
// are announced), so holders of line indexes move them.
// Every line but the last ends with its delimiter (LF, CR or CR LF); the
// last line never has one. Also folds blocks of lines.
class LineManager {
public:
    using LinePtr = std::shared_ptr<TextLine>;
    enum MessageKind { LineCountChanged = 1, LineChanged = 2, MaxLineLengthChanged = 3,
                       LineSymbolsRemoved = 4, LinesMoved = 5 };

    LineManager(const GapBuffer& buffer, int tabWidth);
    ~LineManager();
    LineManager(const LineManager&) = delete;
    LineManager& operator=(const LineManager&) = delete;

    void setText(const QString& text);
    void clear();
    void replace(int offset, int length, const QString& text);
    void insert(int offset, const QString& text) { replace(offset, 0, text); }
    void remove(int offset, int length) { replace(offset, length, QString()); }

    // None for an index outside the lines. The offsets of the lines after
    // an edit are moved lazily: this brings them up to date up to the line
    // asked for.
    LinePtr getLine(int index) const;
    // Brings the offset of every line up to date, for holders of lines.
    void settleOffsets() const { settle(Count() - 1); }
    int Count() const { return int(lines.size()); }
    // The line that holds the offset: 0 for 0, the last line at the end of
    // the text, -1 for a negative offset.
    int getLineNumberForOffset(int offset, int extraLength = 0) const;
    int LongestLineIndex() const { return longestLineIndex; }
    void MarkAllLinesAsChanged();
    // Between these (they nest), the longest line is looked for again once,
    // at the end, rather than after every edit that shortened it, and a
    // changed line count is announced once, at the end.
    void beginBatch();
    void endBatch();
    void clearDirtyLines();

    // The bytes the index and its lines hold (runs and all), for the
    // document's accounting.
    size_t heldBytes() const;
    // The lines moved in the index to make room or close it since it was
    // made (a count for tests).
    qint64 movedLines() const { return lines.movedItems(); }

    int TabWidth() const { return mTabwidth; }
    void setTabWidth(int width);
    int invisibleLines();

    QString lineEnding;

    // Folding.
    int toggleLineFolding(int line);
    int getNumberOfLinesNeededToView(int row);
    int getNumberOfVisibleLinesUpToLine(int line);
    void unfoldAll();
    int nextVisibleLine(int line);
    int previousVisibleLine(int line);
    void revealLine(int line);
    int nextBlockEndLine(int line, bool fromAnyLine) const;
    int previousBlockStartLine(int line, bool fromAnyLine) const;
    void foldAll();

protected:
    // Makes the lines of text (which starts at startOffset) in place of the
    // replacing lines at firstLineIndex; returns how many it made.
    int createLines(const QString& text, int firstLineIndex, int startOffset, int replacing = 0);
    // Appends to made a line for each line break in piece, the text at
    // pieceStart; a line starts at position, which moves past each break.
    void collectLines(QStringView piece, int pieceStart, int& position, std::vector<LinePtr>& made);
    // Puts the lines made, then the text from position to end, in place of
    // the replacing lines at firstLineIndex; returns how many it made.
    // The last line made gets lastContext, when given, as the context open
    // at its end.
    int placeLines(std::vector<LinePtr>& made, int position, int end, int firstLineIndex, int replacing,
                   const HighlightContext::Ptr& lastContext = nullptr);
    // The line is about to be made anew: its symbols go, the longest line
    // is looked for again when it was that one.
    void forgetLine(int index);
    int findLineNumberForOffset(int offset) const;
    int getNumberOfAffectedLines(int lineIndex, int offset, int length) const;
    // The line at index starts at startOffset; those after it move by delta.
    void placeFrom(int index, int startOffset, int delta);
    void settle(int upTo) const;
    int lineStart(int index) const;
    void appendLine(const LinePtr& line);
    void rescanLenghts();
    void RemoveLineSlice(int from, int to);
    void NotifyLineCountChanged();
    void NotifyLineChanged(int index, const LinePtr& line);
    void NotifyLinesMoved(int at, int delta);
    void NotifyMaxLineLengthChanged(int index);
    void RemoveLineSymbols(int from, int to);
    int calcInvisibleLines();
    int TextLength() const;
    void noteLongest(int index, const LinePtr& line);

    GapArray<LinePtr> lines;
    // The lines an edit makes, kept for the next edit's.
    std::vector<LinePtr> madeLines;
    const GapBuffer& TextStorage;
    int longestLineIndex = 0;
    int longestLineLength = 0;
    bool needsLongestRescan = false;
    int mTabwidth = 0;
    int currentInvisibleLines = -1;
    QHash<int, int> neededCache;
    QHash<int, int> visibleCache;

private:
    int batchDepth = 0;
    bool countChangedInBatch = false;
    // Lines from staleFrom on still lack staleDelta in their offsets;
    // INT_MAX when every offset is current.
    mutable int staleFrom = INT_MAX;
    mutable int staleDelta = 0;
    mutable int lastFoundLine = 0;
};
