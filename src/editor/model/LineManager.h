#pragma once

#include "TextLine.h"
#include "TextSegment.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class GapBuffer;

// Divides the text of one editor's gap buffer into lines and keeps the
// division current: the owner changes the buffer first, then calls setText,
// replace or remove here with the same arguments. Changes are announced on
// the message bus with the line index itself as type and sender:
// kind 1 LineCountChanged (2: count), 2 LineChanged (2: index, 3: the
// TextLine), 3 MaxLineLengthChanged (2: index of the longest line, may be
// -1), 4 LineSymbolsRemoved (2: a QVariantMap keyed by symbol name).
// Every line but the last ends with its delimiter (LF, CR or CR LF); the
// last line never has one. Also folds blocks of lines.
class LineManager {
public:
    using LinePtr = std::shared_ptr<TextLine>;
    enum MessageKind { LineCountChanged = 1, LineChanged = 2, MaxLineLengthChanged = 3,
                       LineSymbolsRemoved = 4 };

    LineManager(const GapBuffer& buffer, int tabWidth);
    ~LineManager();
    LineManager(const LineManager&) = delete;
    LineManager& operator=(const LineManager&) = delete;

    void setText(const QString& text);
    void clear();
    void replace(int offset, int length, const QString& text);
    void insert(int offset, const QString& text) { replace(offset, 0, text); }
    void remove(int offset, int length) { replace(offset, length, QString()); }

    // None for an index outside the lines.
    LinePtr getLine(int index) const;
    int Count() const { return int(lines.size()); }
    // The line that holds the offset: 0 for 0, the last line at the end of
    // the text, -1 for a negative offset.
    int getLineNumberForOffset(int offset, int extraLength = 0) const;
    LinePtr getLongestLine() const;
    int LongestLineIndex() const { return longestLineIndex; }
    void MarkAllLinesAsChanged();
    void clearDirtyLines();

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
    int createLines(const QString& text, int firstLineIndex, int startOffset);
    bool nextEOL(const QString& text, bool firstSearch);
    int findLineNumberForOffset(int offset) const;
    int getNumberOfAffectedLines(int lineIndex, int offset, int length) const;
    void fixOffsets(int fromIndex, int startOffset);
    void appendLine(const LinePtr& line);
    void insertLine(int index, const LinePtr& line);
    void removeLine(int index);
    void rescanLenghts();
    void RemoveLineSlice(int from, int to);
    void NotifyLineCountChanged();
    void NotifyLineChanged(int index, const LinePtr& line);
    void NotifyMaxLineLengthChanged(int index);
    void RemoveLineSymbols(int from, int to);
    int calcInvisibleLines();
    int TextLength() const;
    void noteLongest(int index, const LinePtr& line);

    std::vector<LinePtr> lines;
    TextSegment EOLSegment;
    const GapBuffer& TextStorage;
    int longestLineIndex = 0;
    int longestLineLength = 0;
    bool needsLongestRescan = false;
    int mTabwidth = 0;
    int currentInvisibleLines = -1;
    QHash<int, int> neededCache;
    QHash<int, int> visibleCache;

private:
    int eolScanPosition = 0;
};
