#include "LineManager.h"

#include "GapBuffer.h"
#include "MessageCenter.h"

#include <QVariantMap>
#include <algorithm>
#include <utility>

LineManager::LineManager(const GapBuffer& buffer, int tabWidth) : TextStorage(buffer) {
    needsLongestRescan = false;
    lineEnding = QStringLiteral("\r");
    setTabWidth(tabWidth);
}

LineManager::~LineManager() {
    MessageCenter::discardQueued(this);
}

int LineManager::TextLength() const {
    return TextStorage.Length();
}

LineManager::LinePtr LineManager::getLine(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    settle(index);
    return lines[size_t(index)];
}

// --- lazy offsets -------------------------------------------------------------
// An edit moves the lines after it by the same amount. Rather than walking
// to the end of the document on every edit, the move is noted (staleFrom,
// staleDelta) and applied as lines are asked for, so a run of edits down
// the document (Replace All) costs one walk in all.

void LineManager::settle(int upTo) const {
    if (staleFrom > upTo)
        return;
    const int last = std::min(upTo, Count() - 1);
    for (int i = staleFrom; i <= last; ++i)
        lines[size_t(i)]->offset += staleDelta;
    staleFrom = last + 1;
    if (staleFrom >= Count()) {
        staleFrom = INT_MAX;
        staleDelta = 0;
    }
}

int LineManager::lineStart(int index) const {
    return lines[size_t(index)]->offset + (index >= staleFrom ? staleDelta : 0);
}

void LineManager::placeFrom(int index, int startOffset, int delta) {
    if (index < 0 || index >= Count())
        return;
    lines[size_t(index)]->offset = startOffset;
    const int next = index + 1;
    if (delta == 0 || next >= Count())
        return;
    if (staleFrom >= Count()) {
        staleFrom = next;
        staleDelta = delta;
        return;
    }
    // Lines [next, staleFrom) hold current offsets, the rest lack
    // staleDelta: walk the shorter stretch. The stretch before joins the
    // stale lines, so a run of edits up the document (undoing a Replace
    // All) walks each line once.
    if (staleFrom - next <= Count() - staleFrom) {
        for (int i = next; i < staleFrom; ++i)
            lines[size_t(i)]->offset -= staleDelta;
        staleFrom = next;
        staleDelta += delta;
    } else {
        for (int i = staleFrom; i < Count(); ++i)
            lines[size_t(i)]->offset += staleDelta;
        staleFrom = next;
        staleDelta = delta;
    }
}

// --- messages ---------------------------------------------------------------

void LineManager::NotifyLineCountChanged() {
    if (!MessageCenter::hasReceivers(this))
        return;
    Message m(this, this);
    m.addInfo(1, LineCountChanged);
    m.addInfo(2, Count());
    MessageCenter::sendMessage(m);
}

void LineManager::NotifyLineChanged(int index, const LinePtr& line) {
    if (!MessageCenter::hasReceivers(this))
        return;
    Message m(this, this);
    m.addInfo(1, LineChanged);
    m.addInfo(2, index);
    m.addInfo(3, QVariant::fromValue(line));
    MessageCenter::sendMessage(m);
}

void LineManager::NotifyLinesMoved(int at, int delta) {
    if (delta == 0 || !MessageCenter::hasReceivers(this))
        return;
    Message m(this, this);
    m.addInfo(1, LinesMoved);
    m.addInfo(2, at);
    m.addInfo(3, delta);
    MessageCenter::sendMessage(m);
}

void LineManager::NotifyMaxLineLengthChanged(int index) {
    if (!MessageCenter::hasReceivers(this))
        return;
    Message m(this, this);
    m.addInfo(1, MaxLineLengthChanged);
    m.addInfo(2, index);
    MessageCenter::sendMessage(m);
}

void LineManager::RemoveLineSymbols(int from, int to) {
    QVariantMap names;
    for (int i = std::max(from, 0); i <= to && i < Count(); ++i)
        for (auto it = lines[size_t(i)]->LineSymbols.cbegin(); it != lines[size_t(i)]->LineSymbols.cend(); ++it)
            names.insert(it.key(), QVariant());
    if (names.isEmpty())
        return;
    if (to - from <= 2) {
        Message m(this, this);
        m.addInfo(1, LineSymbolsRemoved);
        m.addInfo(2, names);
        MessageCenter::sendMessage(m);
    } else {
        auto m = std::make_shared<Message>(this, this);
        m->addInfo(1, LineSymbolsRemoved);
        m->addInfo(2, names);
        MessageCenter::queueMessage(m);
    }
}

// --- building ---------------------------------------------------------------

void LineManager::noteLongest(int index, const LinePtr& line) {
    if (line->length() > longestLineLength) {
        longestLineIndex = index;
        longestLineLength = line->length();
        NotifyMaxLineLengthChanged(index);
    }
}

int LineManager::createLines(const QString& text, int firstLineIndex, int startOffset, int replacing) {
    std::vector<LinePtr> made;
    int position = startOffset;
    collectLines(text, startOffset, position, made);
    return placeLines(made, position, startOffset + int(text.size()), firstLineIndex, replacing);
}

void LineManager::collectLines(QStringView piece, int pieceStart, int& position, std::vector<LinePtr>& made) {
    const QChar* data = piece.constData();
    const int n = int(piece.size());
    for (int i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r')
            continue;
        const int len = (c == u'\r' && i + 1 < n && data[i + 1].unicode() == u'\n') ? 2 : 1;
        const int end = pieceStart + i + len;
        made.push_back(std::make_shared<TextLine>(position, end - position, len, mTabwidth));
        position = end;
        if (len == 2)
            lineEnding = QStringLiteral("\r\n");
        else
            lineEnding = c == u'\r' ? QStringLiteral("\r") : QStringLiteral("\n");
        i += len - 1;
    }
}

int LineManager::placeLines(std::vector<LinePtr>& made, int position, int end, int firstLineIndex, int replacing,
                            const HighlightContext::Ptr& lastContext) {
    const bool linesFollow = firstLineIndex + replacing < Count();
    const int rest = end - position;
    LinePtr grown;
    if (!linesFollow) {
        made.push_back(std::make_shared<TextLine>(position, rest, 0, mTabwidth));
    } else if (rest > 0) {
        // Text after the last delimiter belongs to the line that follows.
        grown = lines[size_t(firstLineIndex + replacing)];
        grown->offset = position;
        grown->setLength(grown->length() + rest);
    }
    const int count = int(made.size());
    if (lastContext && count > 0)
        made[size_t(count - 1)]->Context = lastContext;
    // The lines made take the places of the lines they replace; only the
    // difference moves the lines after them.
    const int kept = std::min(count, replacing);
    for (int i = 0; i < kept; ++i)
        lines[size_t(firstLineIndex + i)] = made[size_t(i)];
    if (replacing > count) {
        lines.erase(size_t(firstLineIndex + count), size_t(firstLineIndex + replacing));
        if (staleFrom != INT_MAX)
            staleFrom -= replacing - count;
        NotifyLinesMoved(firstLineIndex + count, count - replacing);
    } else if (count > replacing) {
        lines.insert(size_t(firstLineIndex + kept), made.begin() + kept, made.end());
        if (staleFrom != INT_MAX && staleFrom >= firstLineIndex + kept)
            staleFrom += count - replacing;
        NotifyLinesMoved(firstLineIndex + kept, count - replacing);
    }
    if (!linesFollow && replacing == 0) {
        for (int i = 0; i < count; ++i) {
            NotifyLineChanged(firstLineIndex + i, made[size_t(i)]);
            noteLongest(firstLineIndex + i, made[size_t(i)]);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            NotifyLineChanged(firstLineIndex + i, made[size_t(i)]);
            noteLongest(firstLineIndex + i, made[size_t(i)]);
        }
        if (grown)
            NotifyLineChanged(firstLineIndex + count, grown);
    }
    return count;
}

void LineManager::appendLine(const LinePtr& line) {
    lines.push_back(line);
    NotifyLineChanged(Count() - 1, line);
    noteLongest(Count() - 1, line);
}

void LineManager::forgetLine(int index) {
    RemoveLineSymbols(index, index);
    if (index == longestLineIndex)
        needsLongestRescan = true;
}

void LineManager::RemoveLineSlice(int from, int to) {
    const int upper = Count() - 1;
    if (from < 0)
        from = upper + 1 + from;
    if (to <= 0)
        to = upper + 1 + to;
    from = std::max(from, 0);
    to = std::min(to, Count());
    if (from >= to)
        return;
    RemoveLineSymbols(from, to - 1);
    if (longestLineIndex >= from && longestLineIndex <= to)
        needsLongestRescan = true;
    settle(to - 1);
    lines.erase(size_t(from), size_t(to));
    if (staleFrom != INT_MAX)
        staleFrom -= to - from;
    if (staleFrom >= Count()) {
        staleFrom = INT_MAX;
        staleDelta = 0;
    }
    NotifyLinesMoved(from, from - to);
}

void LineManager::clear() {
    RemoveLineSymbols(0, Count() - 1);
    const int removed = Count();
    lines.clear();
    NotifyLinesMoved(0, -removed);
    staleFrom = INT_MAX;
    staleDelta = 0;
    longestLineIndex = -1;
    longestLineLength = 0;
    lineEnding = QStringLiteral("\r");
    currentInvisibleLines = -1;
}

void LineManager::setText(const QString& text) {
    clear();
    createLines(text, 0, 0);
    NotifyLineCountChanged();
    NotifyMaxLineLengthChanged(longestLineIndex);
}

// --- lookup -----------------------------------------------------------------

int LineManager::getLineNumberForOffset(int offset, int extraLength) const {
    if (offset == 0)
        return 0;
    if (offset == TextLength() + extraLength)
        return lines.empty() ? 0 : Count() - 1;  // the last line has no delimiter
    return findLineNumberForOffset(offset);
}

int LineManager::findLineNumberForOffset(int offset) const {
    if (lines.empty())
        return -1;
    // A run of edits asks for the line it asked for last, or the next one:
    // those are tried before the search.
    const int count = Count();
    for (const int i : {lastFoundLine, lastFoundLine + 1}) {
        if (i >= 0 && i < count && lineStart(i) <= offset && (i + 1 == count || offset < lineStart(i + 1)))
            return lastFoundLine = i;
    }
    int low = 0, high = count - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        const int start = lineStart(middle);
        if (offset < start) {
            high = middle - 1;
        } else if (offset == start) {
            low = middle;
            break;
        } else {
            low = middle + 1;
        }
    }
    if (low < 0)
        return -1;
    const int found = offset < lineStart(low) ? low - 1 : low;
    if (found >= 0)
        lastFoundLine = found;
    return found;
}

int LineManager::getNumberOfAffectedLines(int lineIndex, int offset, int length) const {
    const LinePtr& line = lines[size_t(lineIndex)];
    if (length == 0 || line->delimiterLength == 0)
        return 1;
    const int end = offset + length;
    if (end < line->EndOffset())
        return 1;
    if (end == line->EndOffset())
        return 2;
    // The lines still hold the old division, which the bisection searches.
    return std::max(findLineNumberForOffset(end), lineIndex) - lineIndex + 1;
}

// --- editing ----------------------------------------------------------------

void LineManager::replace(int offset, int length, const QString& text) {
    if (lines.empty()) {
        setText(TextStorage.getText(0, TextStorage.Length()));
        return;
    }
    int L = offset <= 0 ? 0 : std::clamp(findLineNumberForOffset(offset), 0, Count() - 1);
    const int oldCount = Count();
    settle(L);
    LinePtr F = lines[size_t(L)];
    const int oldTextEnd = F->textEnd();
    const int oldDelimiterLength = F->delimiterLength;

    auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    const int textLength = int(text.size());
    const int n = length > 0 ? std::min(getNumberOfAffectedLines(L, offset, length), Count() - L) : 1;
    // The touched lines and the one after them are current from here on.
    settle(L + n);
    const int delta = textLength - length;
    // Text without line breaks put in place of a stretch of one line's text
    // (a typed character, a pair of units, a word, a deletion inside it),
    // unless a lone CR before the line now meets an LF. A folded line is
    // edited in place only by one character; otherwise it is made anew.
    const bool typing = (length > 0 || textLength > 0) && offset >= F->offset && offset + length <= oldTextEnd &&
                        std::none_of(text.begin(), text.end(), isBreak) &&
                        !(TextStorage.charAt(offset - 1) == QLatin1Char('\r') &&
                          TextStorage.charAt(offset) == QLatin1Char('\n')) &&
                        (!F->folded || length + textLength == 1);
    const bool deleting =
        !typing && length == 1 && textLength == 0 &&
        (offset + 1 <= oldTextEnd || (oldDelimiterLength == 1 && offset == oldTextEnd)) &&
        !(TextStorage.charAt(offset - 1) == QLatin1Char('\r') &&
          TextStorage.charAt(offset) == QLatin1Char('\n'));

    // A folded line that is joined or made anew opens its block first, so
    // no line stays hidden without the fold that hid it.
    if (n >= 2 || !(typing || deleting)) {
        for (int i = L; i < L + n; ++i) {
            if (lines[size_t(i)]->folded) {
                lines[size_t(i)]->isBlockStart = true;
                toggleLineFolding(i);
            }
        }
    }

    // The context open at the end of the touched lines: it goes to the last
    // line made anew, so the highlighter sees when the end changes.
    const HighlightContext::Ptr keptContext = lines[size_t(L + n - 1)]->Context;
    // The text of the last touched line, before the edit: what of it
    // follows the edit holds no line break.
    const int lastTextEnd = lines[size_t(L + n - 1)]->textEnd();
    if (length > 0) {
        if (n >= 2 && invisibleLines() >= 1)
            currentInvisibleLines = -1;
        const LinePtr& lastTouched = lines[size_t(L + n - 1)];
        if (n >= 2) {
            F->setLength(lastTouched->EndOffset() - F->offset);
            F->delimiterLength = lastTouched->delimiterLength;
            // The joined line ends where the last one did, so the lines
            // after it are looked at again when its end context changes.
            F->Context = keptContext;
            RemoveLineSlice(L + 1, L + n);
        }
    }

    if (typing) {
        RemoveLineSymbols(L, L);
        F->editText(offset - F->offset, length, textLength);
        placeFrom(L + 1, F->EndOffset(), delta);
        NotifyLineChanged(L, F);
        if (delta >= 0)
            noteLongest(L, F);
        else if (L == longestLineIndex)
            needsLongestRescan = true;
    } else if (deleting) {
        // One deleted character: of the line's text, or its one-character
        // delimiter (the next line joined it); no CR meets an LF.
        RemoveLineSymbols(L, L);
        F->editText(offset - F->offset, 1, 0);
        placeFrom(L + 1, F->EndOffset(), delta);
        NotifyLineChanged(L, F);
        if (L == longestLineIndex)
            needsLongestRescan = true;
    } else {
        int regionStart = F->offset;
        const int regionLength = F->length() - length + textLength;
        const int regionEnd = regionStart + regionLength;
        // The region's text is looked at only where a line break may be:
        // the text put in and the delimiters. The line's text before the
        // edit and the last line's after it hold none (on a long line split
        // at every match, reading them each time would cost its square).
        int scanFrom = std::min(offset, oldTextEnd);
        const int tailStart = offset + textLength;
        const int tailEnd = offset + length <= lastTextEnd ? lastTextEnd + delta : tailStart;
        // Line L is made anew in place.
        int replacing = 1;
        forgetLine(L);
        // A lone CR at the end of the line before and an LF now first in
        // this one make one CR LF delimiter.
        if (L > 0 && regionLength > 0 && lines[size_t(L - 1)]->delimiterLength == 1 &&
            TextStorage.charAt(regionStart - 1) == QLatin1Char('\r') &&
            TextStorage.charAt(regionStart) == QLatin1Char('\n')) {
            --L;
            regionStart = lines[size_t(L)]->offset;
            scanFrom = lines[size_t(L)]->textEnd();
            forgetLine(L);
            ++replacing;
        }
        std::vector<LinePtr>& made = madeLines;
        made.clear();
        int position = regionStart;
        QString scratch;
        const auto scan = [&](int from, int to) {
            if (to > from)
                collectLines(TextStorage.view(from, to - from, scratch), from, position, made);
        };
        if (tailEnd > tailStart) {
            scan(scanFrom, tailStart);
            scan(tailEnd, regionEnd);
        } else {
            scan(scanFrom, regionEnd);
        }
        const int k = placeLines(made, position, regionEnd, L, replacing, keptContext);
        made.clear();
        placeFrom(L + k, k > 0 ? lines[size_t(L + k - 1)]->EndOffset() : regionStart, delta);
    }

    if (needsLongestRescan && batchDepth == 0)
        rescanLenghts();
    if (Count() != oldCount) {
        if (batchDepth > 0)
            countChangedInBatch = true;
        else
            NotifyLineCountChanged();
    }
}

void LineManager::beginBatch() {
    ++batchDepth;
}

void LineManager::endBatch() {
    if (batchDepth == 0 || --batchDepth > 0)
        return;
    if (needsLongestRescan)
        rescanLenghts();
    if (std::exchange(countChangedInBatch, false))
        NotifyLineCountChanged();
}

void LineManager::rescanLenghts() {
    longestLineIndex = -1;
    longestLineLength = -1;
    for (int i = 0; i < Count(); ++i) {
        if (lines[size_t(i)]->length() > longestLineLength) {
            longestLineIndex = i;
            longestLineLength = lines[size_t(i)]->length();
        }
    }
    needsLongestRescan = false;
    if (longestLineIndex >= 0)
        NotifyMaxLineLengthChanged(longestLineIndex);
}

void LineManager::MarkAllLinesAsChanged() {
    settleOffsets();
    for (int i = 0; i < Count(); ++i)
        NotifyLineChanged(i, lines[size_t(i)]);
}

void LineManager::clearDirtyLines() {
    for (const LinePtr& line : lines)
        line->isDirty = false;
}

void LineManager::setTabWidth(int width) {
    mTabwidth = width;
    for (const LinePtr& line : lines)
        line->setTabWidth(width);
}

// --- folding ----------------------------------------------------------------

int LineManager::calcInvisibleLines() {
    neededCache.clear();
    visibleCache.clear();
    int hidden = 0;
    for (const LinePtr& line : lines)
        if (!line->visible)
            ++hidden;
    return hidden;
}

int LineManager::invisibleLines() {
    if (currentInvisibleLines < 0)
        currentInvisibleLines = calcInvisibleLines();
    return currentInvisibleLines;
}

int LineManager::nextBlockEndLine(int line, bool fromAnyLine) const {
    const LinePtr start = getLine(line);
    if (!start || (!fromAnyLine && !start->isBlockStart))
        return -1;
    int depth = 0;
    const int last = Count() - 1;
    for (int i = line + 1; i <= last; ++i) {
        const TextLine& l = *lines[size_t(i)];
        if (depth == 0 && l.isBlockEnd)
            return i;
        if (l.isBlockStart && !l.isBlockEnd)
            ++depth;
        else if (l.isBlockEnd && !l.isBlockStart)
            --depth;
    }
    return -1;
}

int LineManager::previousBlockStartLine(int line, bool fromAnyLine) const {
    const LinePtr end = getLine(line);
    if (!end || (!fromAnyLine && !end->isBlockEnd))
        return -1;
    int depth = 0;
    for (int i = line - 1; i >= 0; --i) {
        const TextLine& l = *lines[size_t(i)];
        if (depth == 0 && l.isBlockStart)
            return i;
        if (l.isBlockEnd && !l.isBlockStart)
            ++depth;
        else if (l.isBlockStart && !l.isBlockEnd)
            --depth;
    }
    return -1;
}

int LineManager::toggleLineFolding(int line) {
    const LinePtr target = getLine(line);
    if (!target || (!target->isBlockStart && !target->isBlockEnd))
        return -1;
    int S, E;
    if (target->isBlockStart) {
        S = line;
        E = nextBlockEndLine(line, false);
        if (E < 0) {
            target->isBlockStart = false;
            return -1;
        }
    } else {
        E = line;
        S = previousBlockStartLine(line, false);
        if (S < 0) {
            target->isBlockEnd = false;
            return -1;
        }
    }
    TextLine& start = *lines[size_t(S)];
    start.folded = !start.folded;
    std::vector<bool> stack{!start.folded};
    for (int j = S + 1; j <= E; ++j) {
        TextLine& l = *lines[size_t(j)];
        if (start.folded) {
            l.visible = false;
            continue;
        }
        l.visible = stack.back();
        if (l.isBlockStart && !l.isBlockEnd)
            stack.push_back(!l.folded && stack.back());
        else if (l.isBlockEnd && !l.isBlockStart && stack.size() > 1)
            stack.pop_back();
    }
    currentInvisibleLines = -1;
    NotifyLineCountChanged();
    return S;
}

int LineManager::getNumberOfLinesNeededToView(int row) {
    if (invisibleLines() == 0)
        return row;
    const auto cached = neededCache.constFind(row);
    if (cached != neededCache.cend())
        return cached.value();
    int visibleSeen = 0;
    for (int i = 0; i < Count(); ++i) {
        if (lines[size_t(i)]->visible && ++visibleSeen > row) {
            neededCache.insert(row, i);
            return i;
        }
    }
    neededCache.insert(row, Count() - 1);
    return Count() - 1;
}

int LineManager::getNumberOfVisibleLinesUpToLine(int line) {
    if (invisibleLines() == 0)
        return line;
    const auto cached = visibleCache.constFind(line);
    if (cached != visibleCache.cend())
        return cached.value();
    int hidden = 0;
    for (int i = 0; i <= line && i < Count(); ++i)
        if (!lines[size_t(i)]->visible)
            ++hidden;
    visibleCache.insert(line, line - hidden);
    return line - hidden;
}

void LineManager::unfoldAll() {
    const int before = Count() - invisibleLines();
    for (const LinePtr& line : lines) {
        line->folded = false;
        line->visible = true;
    }
    currentInvisibleLines = -1;
    if (Count() - invisibleLines() != before)
        NotifyLineCountChanged();
}

int LineManager::nextVisibleLine(int line) {
    if (invisibleLines() == 0)
        return line;
    for (int i = std::max(line, 0); i < Count(); ++i)
        if (lines[size_t(i)]->visible)
            return i;
    return previousVisibleLine(line);
}

int LineManager::previousVisibleLine(int line) {
    if (invisibleLines() == 0)
        return line;
    for (int i = std::min(line, Count() - 1); i >= 0; --i)
        if (lines[size_t(i)]->visible)
            return i;
    return -1;
}

void LineManager::revealLine(int line) {
    for (int j = std::min(line, Count() - 1); j >= 0; --j) {
        if (lines[size_t(j)]->folded)
            toggleLineFolding(j);
        if (lines[size_t(j)]->visible)
            break;
    }
}

void LineManager::foldAll() {
    for (int i = 0; i <= Count() - 1; ++i) {
        const TextLine& l = *lines[size_t(i)];
        if (l.isBlockStart && !l.folded)
            toggleLineFolding(i);
    }
}

size_t LineManager::heldBytes() const {
    size_t held = lines.capacity() * sizeof(LinePtr);
    for (const LinePtr& line : lines)
        held += line->heldBytes();
    return held;
}
