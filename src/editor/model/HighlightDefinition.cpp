#include "HighlightDefinition.h"

#include "core/QPError.h"

#include "core/FileHelpers.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <sstream>

using namespace HighlightXml;

namespace {
// The pieces a long stretch without a match is searched in.
constexpr int kStretchPiece = 4096;

// A cut of text at cut moved past the pair of units it would split: a lone
// first unit at a piece's end never matches, so an attempt reading up to it
// would seem to fail where more text lets it match.
int wholeCut(QStringView text, int cut) {
    return cut > 0 && cut < text.size() && text[cut - 1].isHighSurrogate() ? cut + 1 : cut;
}

// Markers and symbol rules see the line with its line end: a "$" matches
// before a final CR, LF or CR LF.
const QString kAnyLineEnd = QStringLiteral("(*ANYCRLF)");

// The alternatives of p[from, to), each led by the option settings in force
// where it starts, so that each compiles alone to what it is within the
// whole: those at the top level, or, when one group alone makes up the
// text, those within it. None when that cannot be told by this reading:
// references, recursion, conditions, verbs, callouts, \Q, \K, \G, \c, a
// group reset, or parentheses that do not pair. groups counts the capturing
// groups taken off around the alternatives.
struct Alternative {
    QString text;  // with the settings in force
    int at;        // where it starts in p
};
std::optional<std::vector<Alternative>> alternativesOf(const QString& p, int from, int to, bool extendedAtStart,
                                                       const QString& settingsAtStart, int& groups) {
    const auto at = [&](int i) { return i < to ? p[i].unicode() : char16_t(0); };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto isLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto isLayout = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    std::vector<Alternative> out;
    std::vector<bool> extended{extendedAtStart};  // (?x) in each open group
    QString settings = settingsAtStart, settingsOfThis = settingsAtStart;
    int start = from;
    // The one group that stands at the top level with nothing but settings
    // and layout beside it: where its body starts and ends.
    bool onlyGroup = true;
    int topGroups = 0, body = -1, close = -1;
    bool captures = false, bodyExtended = false;
    QString bodySettings;
    for (int i = from; i < to; ++i) {
        const char16_t c = p[i].unicode();
        const bool top = extended.size() == 1;
        if (c == u'\\') {
            const char16_t e = at(i + 1);
            if (e == u'Q' || e == u'E' || e == u'g' || e == u'k' || e == u'K' || e == u'G' || e == u'c' ||
                (e >= u'1' && e <= u'9'))
                return std::nullopt;
            ++i;
            onlyGroup = onlyGroup && !top;
        } else if (c == u'[') {
            int j = i + 1;
            if (at(j) == u'^')
                ++j;
            if (at(j) == u']')
                ++j;
            for (; j < to && p[j] != u']'; ++j) {
                if (p[j] == u'\\') {
                    if (at(j + 1) == u'Q' || at(j + 1) == u'E')
                        return std::nullopt;
                    ++j;
                } else if (p[j] == u'[' && (at(j + 1) == u':' || at(j + 1) == u'.' || at(j + 1) == u'=')) {
                    const int end = int(p.indexOf(QStringView(u":]"), j + 2));
                    if (at(j + 1) != u':' || end < 0 || end + 1 >= to)
                        return std::nullopt;
                    j = end + 1;
                }
            }
            if (j >= to)
                return std::nullopt;
            i = j;
            onlyGroup = onlyGroup && !top;
        } else if (extended.back() && c == u'#') {
            // To the line end (CR, LF or both, as the markers are compiled).
            while (i + 1 < to && p[i + 1] != u'\n' && p[i + 1] != u'\r')
                ++i;
        } else if (extended.back() && isLayout(c)) {
        } else if (c == u'(') {
            const char16_t k = at(i + 1);
            if (k == u'*')
                return std::nullopt;
            if (k != u'?') {
                if (top) {
                    ++topGroups;
                    body = i + 1;
                    captures = true;
                    bodyExtended = extended.back();
                    bodySettings = settings;
                }
                extended.push_back(extended.back());
                continue;
            }
            const char16_t what = at(i + 2);
            if (what == u'#') {
                const int end = int(p.indexOf(QLatin1Char(')'), i + 3));
                if (end < 0 || end >= to)
                    return std::nullopt;
                i = end;
                continue;
            }
            if (what == u'|' || what == u'&' || what == u'R' || what == u'(' || what == u'C' || isDigit(what) ||
                what == u'+' || (what == u'-' && isDigit(at(i + 3))) || (what == u'P' && at(i + 3) != u'<'))
                return std::nullopt;
            // An option setting, alone or opening a group.
            int j = i + 2;
            while (j < to && (isLetter(p[j].unicode()) || p[j] == u'^' || p[j] == u'-'))
                ++j;
            const bool setting = j > i + 2 && (at(j) == u')' || at(j) == u':');
            bool x = extended.back();
            if (setting) {
                bool on = true;
                for (int q = i + 2; q < j; ++q) {
                    if (p[q] == u'^')
                        x = false;
                    else if (p[q] == u'-')
                        on = false;
                    else if (p[q] == u'x')
                        x = on;
                }
                if (at(j) == u')') {
                    extended.back() = x;
                    if (top)
                        settings += p.mid(i, j - i + 1);
                    i = j;
                    continue;
                }
            }
            if (top) {
                // Only a plain group (with settings or not) is taken off.
                ++topGroups;
                if (setting || what == u':') {
                    body = setting ? j + 1 : i + 3;
                    captures = false;
                    bodyExtended = x;
                    bodySettings = settings + (setting ? p.mid(i, j - i) + QLatin1Char(')') : QString());
                } else {
                    onlyGroup = false;
                }
            }
            extended.push_back(x);
            if (setting)
                i = j;
        } else if (c == u')') {
            if (top)
                return std::nullopt;
            extended.pop_back();
            if (extended.size() == 1)
                close = i;
        } else if (c == u'|' && top) {
            out.push_back({settingsOfThis + p.mid(start, i - start), start});
            settingsOfThis = settings;
            start = i + 1;
            onlyGroup = false;
        } else if (top) {
            onlyGroup = false;
        }
    }
    if (extended.size() != 1)
        return std::nullopt;
    if (onlyGroup && topGroups == 1 && body >= 0 && close >= body) {
        int inner = 0;
        auto within = alternativesOf(p, body, close, bodyExtended, bodySettings, inner);
        if (within) {
            groups += inner + (captures ? 1 : 0);
            return within;
        }
    }
    out.push_back({settingsOfThis + p.mid(start, to - start), start});
    return out;
}

// pattern with the alternatives that start at the offsets of mask's bits
// left out: they fail at once, the rest stays as written and the groups
// keep their numbers. A few are kept in made; whole when it cannot be made.
const LineRegex& leftOut(const QString& pattern, const std::vector<int>& starts, uint64_t mask,
                         bool caseSensitive, bool dotAll, std::vector<std::pair<uint64_t, LineRegex>>& made,
                         const LineRegex& whole) {
    for (const auto& [left, regex] : made)
        if (left == mask)
            return regex;
    QString text = pattern;
    for (size_t k = starts.size(); k-- > 0;)
        if (mask & (uint64_t(1) << k))
            text.insert(starts[k], QLatin1String("(*FAIL)"));
    LineRegex regex(text, caseSensitive, dotAll);
    if (!regex.isValid())
        return whole;
    // A few kinds are met on a page; more are made afresh each time.
    if (made.size() >= 8)
        made.erase(made.begin());
    made.emplace_back(mask, std::move(regex));
    return made.back().second;
}

// The leading decimal number of a text; 0 when there is none.
double leadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}
}  // namespace

HighlightDefinition::HighlightDefinition() {
    static std::atomic<quint64> made{0};
    serial = ++made;
    addContext(HighlightContext::makeWhitespaceContext());
}

void HighlightDefinition::setCaseSensitive(bool value) {
    _caseSensitive = value;
    lookbehind = -1;
    unitsOfContexts.reset();
    reducedScanners.clear();
    scanner = LineRegex(searchPattern, _caseSensitive, true);
}

void HighlightDefinition::fixSubExpressionCount(const QString& expression) {
    subExpressionCount += HighlightContext::countCaptureGroups(expression);
}

void HighlightDefinition::fixSymbolCount(const QString& expression) {
    symbolCount += HighlightContext::countCaptureGroups(expression);
}

void HighlightDefinition::addContext(HighlightContext::Ptr context) {
    if (!context)
        return;
    subContexts.push_back(context);
    lookbehind = -1;
    unitsOfContexts.reset();
    reducedScanners.clear();
    subExpressionCount += 1;
    subExpressionIndex.push_back(subExpressionCount);
    const QString expression = context->contextRegEx();
    if (!searchPattern.isEmpty())
        searchPattern += QLatin1Char('|');
    scannerStarts.push_back(int(searchPattern.size()));
    searchPattern += QLatin1Char('(') + expression + QLatin1Char(')');
    fixSubExpressionCount(expression);
    scanner = LineRegex(searchPattern, _caseSensitive, true);
}

void HighlightDefinition::addSymbol(std::shared_ptr<SymbolsDefinition> rule) {
    if (!rule)
        return;
    symbols.push_back(rule);
    symbolCount += 1;
    symbolIndex.push_back(symbolCount);
    if (!symbolPattern.isEmpty())
        symbolPattern += QLatin1Char('|');
    symbolPattern += QLatin1Char('(') + rule->EntryRegex() + QLatin1Char(')');
    fixSymbolCount(rule->EntryRegex());
    symbolRegex = markerRegex(symbolPattern);
}

LineRegex HighlightDefinition::markerRegex(const QString& pattern) {
    return LineRegex(kAnyLineEnd + pattern, true, false);
}

HighlightDefinition::BlockMarker HighlightDefinition::blockMarker(const QString& pattern) {
    BlockMarker marker;
    marker.regex = markerRegex(pattern);
    marker.pattern = pattern;
    int groups = 0;
    const auto alternatives = alternativesOf(pattern, 0, int(pattern.size()), false, QString(), groups);
    if (!marker.regex.isValid() || !alternatives || alternatives->size() > 64)
        return marker;
    for (const Alternative& part : *alternatives) {
        BlockMarker::Alternative alternative{part.at, markerRegex(part.text), {}};
        if (!alternative.regex.isValid()) {
            marker.alternatives.clear();
            return marker;
        }
        groups += alternative.regex.captureCount();
        alternative.units = alternative.regex.requiredUnits();
        marker.alternatives.push_back(std::move(alternative));
    }
    // Each group belongs to one alternative, or the split was wrong.
    if (groups != marker.regex.captureCount())
        marker.alternatives.clear();
    return marker;
}

void HighlightDefinition::addBlockStartMarker(const QString& regex, int indent) {
    indent = std::clamp(indent, -kMaxIndentLevel, kMaxIndentLevel);
    for (auto& entry : blockStartDef) {
        if (entry.first == regex) {
            entry.second = indent;
            return;
        }
    }
    blockStartDef.emplace_back(regex, indent);
    if (blockStartDef.size() == 1)
        blockStartMarker = blockMarker(regex);
}

void HighlightDefinition::addBlockEndMarker(const QString& regex) {
    if (blockEndDef.contains(regex))
        return;
    blockEndDef.append(regex);
    if (blockEndDef.size() == 1)
        blockEndMarker = blockMarker(regex);
}

HighlightContext::Ptr HighlightDefinition::highlight(QStringView text,
                                                     std::vector<TextSegment>& segments,
                                                     const HighlightContext::Ptr& previous,
                                                     HighlightSteps* steps) const {
    if (steps) {
        steps->steps.clear();
        if (steps->definition != serial)
            steps->unitPlaces.clear();
        steps->definition = serial;
    }
    return walk(text, 0, 0, previous, segments, steps ? &steps->steps : nullptr, nullptr, nullptr, true,
                steps ? &steps->unitPlaces : nullptr);
}

const std::vector<std::vector<char16_t>>& HighlightDefinition::contextUnits() const {
    if (!unitsOfContexts) {
        unitsOfContexts.emplace();
        // A verb of one context can end the search for all: none is left
        // out then.
        if (subContexts.size() <= 64 && !searchPattern.contains(QLatin1String("(*"))) {
            startUnitsOfContexts.clear();
            for (const auto& context : subContexts) {
                const LineRegex regex(context->contextRegEx(), _caseSensitive, true);
                unitsOfContexts->push_back(regex.requiredUnits());
                startUnitsOfContexts.push_back(regex.startUnit());
            }
        }
    }
    return *unitsOfContexts;
}

const std::vector<char16_t>& HighlightDefinition::contextStartUnits() const {
    contextUnits();
    return startUnitsOfContexts;
}

const LineRegex& HighlightDefinition::scannerWithout(uint64_t mask) const {
    return leftOut(searchPattern, scannerStarts, mask, _caseSensitive, true, reducedScanners, scanner);
}

int HighlightDefinition::nextContext(QStringView text, int from, bool within, int& alternative,
                                     int& start, int& length, const LineRegex* search) const {
    const int n = int(text.size());
    const LineRegex& regex = search ? *search : scanner;
    while (from <= n) {
        const int found = within ? regex.matchWithin(text, from) : (regex.match(text, from) ? 1 : 0);
        if (found <= 0)
            return found;
        const int i = HighlightContext::matchedAlternative(regex, subExpressionIndex);
        if (i < 0)
            return 0;
        const int s = regex.matchStart(), e = regex.matchEnd();
        if (e == s && !subContexts[size_t(i)]->isStartEnd()) {
            // An empty match colours nothing; the search moves on.
            if (s >= n)
                return 0;
            from = s + charLengthAt(text, s);
            continue;
        }
        alternative = i;
        start = s;
        length = e - s;
        return 1;
    }
    return 0;
}

HighlightContext::Ptr HighlightDefinition::walk(QStringView text, int last, int from,
                                                HighlightContext::Ptr open,
                                                std::vector<TextSegment>& segments,
                                                std::vector<HighlightSteps::Step>* steps,
                                                const LineUp& lineUp, bool* linedUp, bool whole,
                                                std::vector<std::pair<char16_t, int>>* places, int base) const {
    HighlightContext::Ptr result;
    const int length = int(text.size());
    SearchCursor cursor{0, _caseSensitive};
    const bool usable = scanner.isValid();
    // Where each unit some context's matches hold last stands in the line:
    // a context none of whose matches can start from a search's start on is
    // left out of it (its attempts could each read to the line's end). Over
    // a whole line they are found in one pass from its end: at once when the
    // steps are kept (an edit's colouring then leans on them), else once the
    // line has taken many searches, so a line of few costs no more.
    static const std::vector<std::vector<char16_t>> none;
    const auto& units = usable && (whole || (places && !places->empty())) ? contextUnits() : none;
    std::vector<std::pair<char16_t, int>> found;
    std::vector<std::pair<char16_t, int>>& lastUnits = places ? *places : found;
    bool unitsFound = !units.empty() && !lastUnits.empty();
    int searches = 0;
    const auto findUnits = [&] {
        unitsFound = true;
        lastUnits.clear();
        for (const auto& list : units)
            for (const char16_t unit : list)
                if (std::none_of(lastUnits.begin(), lastUnits.end(), [&](const auto& u) { return u.first == unit; }))
                    lastUnits.emplace_back(unit, -1);
        size_t left = lastUnits.size();
        int i = length;
        while (left > 0 && i-- > 0) {
            const char16_t c = text[i].unicode();
            for (auto& [unit, at] : lastUnits) {
                if (unit == c && at < 0) {
                    at = i;
                    --left;
                }
            }
        }
        unitsScanned += length - std::max(i, 0);
    };
    if (whole && !units.empty() && !unitsFound && steps)
        findUnits();
    const auto searchFor = [&](int start) -> const LineRegex& {
        if (units.empty() || (!unitsFound && ++searches < 64))
            return scanner;
        if (!unitsFound)
            findUnits();
        uint64_t mask = 0;
        for (size_t k = 0; k < units.size(); ++k)
            for (const char16_t unit : units[k])
                for (const auto& [u, at] : lastUnits)
                    if (u == unit && at < start + base)
                        mask |= uint64_t(1) << k;
        return mask ? scannerWithout(mask) : scanner;
    };
    // With the steps kept, a long stretch without a match is searched in
    // pieces: where all the attempts before a piece's end fail without
    // reading it, the search goes on from there as a state of its own (its
    // outcome depends on no text from there on), so an edit in the stretch
    // resumes near it. 1 a match, 0 a state made at the piece's end (at
    // moves there), -1 the rest is searched whole.
    const auto searchPiece = [&](int& at, const LineRegex& regex, int& i, int& s, int& l) {
        int pos = at;
        int cut = std::min(length, at + kStretchPiece);
        for (int grown = 0; cut < length; ++grown) {
            cut = wholeCut(text, cut);
            const int found = nextContext(text.left(cut), pos, true, i, s, l, &regex);
            if (found == 0) {
                unitsScanned += cut - at;
                at = cut;
            }
            if (found >= 0)
                return found;
            // An attempt near the piece's end is given a longer piece; those
            // before it failed within this one.
            const int p = std::max(pos, regex.partialStart());
            if (cut - p >= 64 || grown == 3)
                break;
            pos = p;
            cut = std::min(length, p + 256);
        }
        return -1;
    };
    while (true) {
        HighlightContext::Ptr context;
        int searchFrom = from;
        const bool continuing = bool(open);
        int start = from, matchLength = 0;
        const LineRegex* search = &scanner;
        if (continuing) {
            context = std::move(open);
            open.reset();
        } else {
            int i = 0;
            if (!usable || from > length)
                break;
            search = &searchFor(from);
            int found = -1;
            while (steps && length - from > kStretchPiece) {
                found = searchPiece(from, *search, i, start, matchLength);
                if (found != 0)
                    break;
                steps->push_back({last, from, from, false, search != &scanner});
                if (lineUp && lineUp(last, from)) {
                    *linedUp = true;
                    return result;
                }
                search = &searchFor(from);
            }
            searchFrom = from;
            if (found != 1 && nextContext(text, from, false, i, start, matchLength, search) <= 0)
                break;
            context = subContexts[size_t(i)];
        }
        if (start > last)
            segments.emplace_back(last, start - last, TextSegment::Word, _defaultColor, 0, false,
                                  false, false);
        cursor.position = start + matchLength;
        const bool leftOpen = context->highlight(text, 0, start, matchLength, cursor, segments);
        if (leftOpen)
            result = context;
        last = std::max(cursor.position, start);
        from = last;
        if (matchLength == 0 && from <= start && start < length)  // always advance
            from = start + charLengthAt(text, start);
        if (matchLength == 0 && start >= length)
            from = length + 1;  // nothing is searched after an empty match at the end
        unitsScanned += std::min(std::max(last, from), length) - searchFrom;
        if (steps) {
            bool leans = false;
            const int reach =
                stepReach(text, searchFrom, continuing, *context, start, matchLength, last, from, *search, leans);
            steps->push_back({last, from, reach, leftOpen, leans});
        }
        if (lineUp && lineUp(last, from)) {
            *linedUp = true;
            return result;
        }
    }
    if (from < length)
        unitsScanned += length - from;
    if (length > last)
        segments.emplace_back(last, length - last, TextSegment::Word, _defaultColor, 0, false,
                              false, false);
    return result;
}

int HighlightDefinition::stepReach(QStringView text, int searchFrom, bool continuing,
                                   const HighlightContext& context, int start, int matchLength,
                                   int last, int from, const LineRegex& search, bool& leans) const {
    // The step's searches are run again on the text cut a little after the
    // stretch: when none of them reads up to the cut, text after it cannot
    // change the step. Where one does, a later cut is tried. A search with
    // contexts left out is tried too where every context's is not decided
    // by the cut (an attempt reads on to a unit the line lacks).
    const int length = int(text.size());
    const int end = std::max(last, std::min(from, length));
    leans = false;
    for (const int slack : {8, 256, 8192}) {
        const int cut = wholeCut(text, end + slack);
        if (cut >= length)
            break;
        const QStringView head = text.left(cut);
        bool leansHere = false;
        if (!continuing) {
            const auto finds = [&](const LineRegex& regex) {
                unitsScanned += cut - searchFrom;
                int i = 0, s = 0, l = 0;
                return nextContext(head, searchFrom, true, i, s, l, &regex) == 1 &&
                       subContexts[size_t(i)].get() == &context && s == start && l == matchLength;
            };
            if (!finds(scanner)) {
                if (&search == &scanner || !finds(search))
                    continue;
                leansHere = true;
            }
        }
        if (context.isStartEnd()) {
            const LineRegex& stretchEnd = context.endRegex(_caseSensitive);
            if (stretchEnd.matchWithin(head, start + matchLength) != 1 || stretchEnd.matchEnd() != last)
                continue;
        }
        leans = leansHere;
        return cut;
    }
    return length;
}

int HighlightDefinition::lookbehindUnits() const {
    if (lookbehind < 0) {
        int units = scanner.maxLookbehind();
        for (const auto& context : subContexts)
            if (context->isStartEnd())
                units = std::max(units, context->endRegex(_caseSensitive).maxLookbehind());
        // One character more (a pair of units) for the one before a search.
        lookbehind = units >= LineRegex::kUnbounded ? LineRegex::kUnbounded : units + 2;
    }
    return lookbehind;
}

namespace {
// Puts the items of fresh in place of items [first, end) of list.
template <typename T>
void spliceIn(std::vector<T>& list, size_t first, size_t end, std::vector<T>& fresh) {
    const size_t common = std::min(end - first, fresh.size());
    std::move(fresh.begin(), fresh.begin() + common, list.begin() + first);
    if (common < end - first)
        list.erase(list.begin() + first + common, list.begin() + end);
    else
        list.insert(list.begin() + end, std::make_move_iterator(fresh.begin() + common),
                    std::make_move_iterator(fresh.end()));
}
}  // namespace

size_t HighlightDefinition::highlightEdited(const LineText& text, std::vector<TextSegment>& runs,
                                            HighlightSteps& steps, std::vector<TextEdit>& parts,
                                            const HighlightContext::Ptr& previous, HighlightContext::Ptr& context,
                                            std::vector<RunSplice>& splices) const {
    splices.clear();
    size_t i = 0;
    // Part k takes in the one after it.
    auto join = [&](size_t k) {
        const TextEdit next = parts[k + 1];
        parts[k].oldEnd = next.oldEnd - parts[k].shift;
        parts[k].shift += next.shift;
        parts.erase(parts.begin() + std::ptrdiff_t(k) + 1);
    };
    // A context the edits let match again where the steps' searches left it
    // out: those searches are made again, as one part from before the first.
    const int before = steps.definition == serial ? moveUnitPlaces(text, steps, parts) : INT_MAX;
    if (before != INT_MAX && parts.size() > 1) {
        const auto& list = steps.steps;
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k].leans && (k == 0 ? 0 : list[k - 1].from) > before) {
                while (parts.size() > 1)
                    join(0);
                break;
            }
        }
    }
    while (i < parts.size()) {
        // The old step the part ends in reads into the next part (one long
        // stretch over both, as a comment typed into in two places): the
        // states cannot line up between them.
        while (i + 1 < parts.size()) {
            const auto q = std::partition_point(steps.steps.begin(), steps.steps.end(),
                                                [&](const HighlightSteps::Step& s) { return s.last < parts[i].oldEnd; });
            if (q == steps.steps.end() || q->reach + parts[i].shift <= parts[i + 1].from)
                break;
            join(i);
        }
        const bool lastPart = i + 1 == parts.size();
        RunSplice splice;
        const int done = editedPart(text, runs, steps, parts[i], lastPart ? text.length : parts[i + 1].from,
                                    before, previous, context, &splice);
        if (done == 1) {
            splices.push_back(std::move(splice));
            ++i;
        } else if (done < 0) {
            // Its colouring reads into the next part: the two are one.
            join(i);
        } else {
            break;
        }
    }
    return i;
}

int HighlightDefinition::moveUnitPlaces(const LineText& text, HighlightSteps& record,
                                        const std::vector<TextEdit>& parts) const {
    auto& places = record.unitPlaces;
    const auto& units = contextUnits();
    if (places.empty() || units.empty())
        return INT_MAX;
    // The units' places before the edits.
    const std::vector<std::pair<char16_t, int>> old = places;
    const auto placeIn = [](const std::vector<std::pair<char16_t, int>>& list, char16_t unit) {
        for (const auto& [u, last] : list)
            if (u == unit)
                return last;
        return INT_MAX;
    };
    // Each place moves with the text after the part, falls back before a
    // part that took it away (a bound: the unit may stand earlier), and goes
    // to the part's last one of the unit where the part put one later.
    std::vector<char16_t> grown;
    for (const TextEdit& part : parts) {
        const int newEnd = part.oldEnd + part.shift;
        const QStringView added =
            newEnd > part.from ? text.read(part.from, newEnd).left(newEnd - part.from) : QStringView();
        for (auto& [unit, last] : places) {
            if (last >= part.oldEnd)
                last += part.shift;
            else if (last >= part.from)
                last = part.from - 1;
            const qsizetype k = added.lastIndexOf(QChar(unit));
            if (k >= 0 && part.from + int(k) > last) {
                last = part.from + int(k);
                if (std::find(grown.begin(), grown.end(), unit) == grown.end())
                    grown.push_back(unit);
            }
        }
    }
    if (grown.empty())
        return INT_MAX;
    // A search from s left a context out when one of its units stood last
    // before s. Where every such unit is one the edits put later, the
    // context may match from s again: the search is made again, unless only
    // its start unit allows it (its match then starts at the edits, after
    // what a step before them found).
    const auto& starts = contextStartUnits();
    int before = INT_MAX;
    for (size_t k = 0; k < units.size(); ++k) {
        int cut = INT_MAX, kept = INT_MAX;  // the earliest place, of the units not put later
        bool startGrown = false;
        for (const char16_t unit : units[k]) {
            const int last = placeIn(old, unit);
            cut = std::min(cut, last);
            if (std::find(grown.begin(), grown.end(), unit) == grown.end())
                kept = std::min(kept, last);
            else if (unit == starts[k])
                startGrown = true;
        }
        const int danger = startGrown ? std::min(kept, placeIn(old, starts[k])) : kept;
        if (danger > cut)
            before = std::min(before, cut);
    }
    return before;
}

int HighlightDefinition::editedPart(const LineText& text, std::vector<TextSegment>& runs, HighlightSteps& record,
                                    const TextEdit& edit, int limit, int before,
                                    const HighlightContext::Ptr& previous, HighlightContext::Ptr& context,
                                    RunSplice* splice) const {
    using Step = HighlightSteps::Step;
    std::vector<Step>& steps = record.steps;
    const int from = edit.from, oldEnd = edit.oldEnd, shift = edit.shift;
    const int behind = lookbehindUnits();
    if (record.definition != serial || steps.empty() || from < 0 || oldEnd < from ||
        behind >= LineRegex::kUnbounded)
        return 0;
    // The last state that no step before it read past from (or to the end
    // of the text) to reach.
    const int length = text.length;
    const int oldLength = length - shift;
    int resume = -1;
    int reach = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        reach = std::max(reach, steps[i].reach);
        // A step that leaned on a unit's place the edits moved on.
        const bool moved = steps[i].leans && (i == 0 ? 0 : steps[i - 1].from) > before;
        if (reach > from || reach >= oldLength || moved)
            break;
        resume = int(i);
    }
    // Before the first step, the state is the line's start, with the
    // context the line before left open.
    const Step at = resume < 0 ? Step{0, 0, 0, false, false} : steps[size_t(resume)];
    const int newEnd = oldEnd + shift;
    // The step after it is a long one that read to the line's end (a
    // region left open, a match as long as the line): colouring it again
    // reads as far, and the whole line costs no more.
    if (size_t(resume + 1) < steps.size()) {
        const Step& next = steps[size_t(resume + 1)];
        if (next.reach >= oldLength && next.last - std::max(at.last, at.from) > 2 * 8192)
            return 0;
    }
    // The piece of text read starts as far before the state as its searches
    // look back, so offsets in it are moved by base. Nothing before where a
    // state within a stretch without a match searches from is read.
    const int base = std::max(0, (at.from > at.last ? at.from : std::min(at.last, at.from)) - behind - 2);
    // A state after the edit lines up with an old one when both are the
    // same (moved by shift) and the searches from it look back no further
    // than the text after the edit.
    size_t oldStep = size_t(resume + 1);
    size_t linedUpAt = 0;
    // Lined up within the stretch without a match the edit lies in.
    bool inStretch = false;
    std::vector<TextSegment> fresh;
    const LineUp lineUp = [&](int last, int next) {
        last += base;
        next += base;
        if (next - behind < newEnd)
            return false;
        if (last < newEnd) {
            // Nothing coloured since the state resumed from: the search goes
            // on in the stretch that state began. Its attempts from next on
            // read only text after the edit, as the old ones from next -
            // shift did, which failed up to an old state of the stretch
            // searching from there or before (and the one after it, when
            // there is one, is of the stretch too).
            if (!fresh.empty() || last != at.last)
                return false;
            const int oldNext = next - shift;
            const auto q = std::partition_point(steps.begin() + (resume + 1), steps.end(), [&](const Step& s) {
                return s.last < last || (s.last == last && s.from <= oldNext);
            });
            if (q == steps.begin() + (resume + 1))
                return false;
            const Step& in = *(q - 1);
            if (in.last != last || in.from <= in.last || (q != steps.end() && q->last != last))
                return false;
            linedUpAt = size_t(q - 1 - steps.begin());
            inStretch = true;
            return true;
        }
        const int oldLast = last - shift, oldNext = next - shift;
        while (oldStep < steps.size() && steps[oldStep].last < oldLast)
            ++oldStep;
        for (size_t q = oldStep; q < steps.size() && steps[q].last == oldLast; ++q) {
            if (steps[q].from == oldNext) {
                linedUpAt = q;
                return true;
            }
        }
        return false;
    };
    // The piece ends a little past the edit; it grows while the states did
    // not line up inside it or a step's outcome could depend on the text
    // after it. The steps whose outcome the piece settled stay; the walk
    // goes on from the last of them.
    std::vector<Step> freshSteps;
    bool linedUp = false;
    HighlightContext::Ptr result;
    int walkLast = at.last, walkFrom = at.from;
    // The text from limit on is not yet that of the edit: nothing read may
    // reach it.
    const int cap = std::min(length, limit);
    for (qint64 span = 4096;; span *= 8) {
        const QStringView piece =
            text.read(base, int(std::min<qint64>(cap, std::max({newEnd, at.last, at.from}) + span)));
        const int end = base + int(piece.size());
        const int settled = std::min(end, cap);
        linedUp = false;
        inStretch = false;
        oldStep = size_t(resume + 1);
        linedUpAt = 0;
        const bool atStart = resume < 0 && freshSteps.empty();
        result = walk(piece, walkLast - base, walkFrom - base, atStart ? previous : nullptr, fresh, &freshSteps,
                      lineUp, &linedUp, false, &record.unitPlaces, base);
        if (end >= length && cap == length)
            break;
        const auto unsettled = std::find_if(freshSteps.begin(), freshSteps.end(),
                                            [&](const Step& s) { return s.reach >= settled - base; });
        if (linedUp && unsettled == freshSteps.end())
            break;
        if (end >= cap)
            return -1;
        freshSteps.erase(unsettled, freshSteps.end());
        if (!freshSteps.empty()) {
            walkLast = freshSteps.back().last + base;
            walkFrom = freshSteps.back().from + base;
        }
        fresh.erase(std::partition_point(fresh.begin(), fresh.end(),
                                         [&](const TextSegment& s) { return s.offset < walkLast - base; }),
                    fresh.end());
    }
    if (base > 0) {
        for (TextSegment& s : fresh)
            s.offset += base;
        for (Step& s : freshSteps) {
            s.last += base;
            s.from += base;
            s.reach += base;
        }
    }

    // The old runs before the state resumed from stay, the new ones take
    // the place of those after it (up to where the states lined up, when
    // they did), and the old runs after that move by shift.
    const size_t first = size_t(std::partition_point(runs.begin(), runs.end(),
                                                     [&](const TextSegment& s) { return s.offset < at.last; }) -
                                runs.begin());
    size_t end = runs.size();
    if (linedUp && inStretch) {
        // The stretch's one run (it holds the edit) takes the edit's length.
        if (first >= runs.size() || runs[first].offset != at.last || !fresh.empty())
            return 0;
        fresh.push_back(runs[first]);
        fresh.back().setLength(runs[first].length() + shift);
        end = first + 1;
        for (size_t q = end; q < runs.size(); ++q)
            runs[q].offset += shift;
    } else if (linedUp) {
        const int oldLast = steps[linedUpAt].last;
        end = size_t(std::partition_point(runs.begin() + first, runs.end(),
                                          [&](const TextSegment& s) { return s.offset < oldLast; }) -
                     runs.begin());
        for (size_t q = end; q < runs.size(); ++q)
            runs[q].offset += shift;
    }
    if (splice) {
        splice->first = first;
        splice->removed.assign(runs.begin() + first, runs.begin() + end);
        splice->added = fresh.size();
    }
    spliceIn(runs, first, end, fresh);

    // The context left open is that of the last step that found no end:
    // an old one after the states lined up, else a new one (none before the
    // state resumed from: such a step reads to the end).
    bool openAfter = false;
    const size_t stepsEnd = linedUp ? linedUpAt + 1 : steps.size();
    for (size_t q = stepsEnd; q < steps.size(); ++q) {
        // The states after it within the stretch keep where it began.
        if (!inStretch || steps[q].last != at.last)
            steps[q].last += shift;
        steps[q].from += shift;
        steps[q].reach += shift;
        openAfter = openAfter || steps[q].open;
    }
    spliceIn(steps, size_t(resume + 1), stepsEnd, freshSteps);
    if (!openAfter)
        context = result;
    return 1;
}

bool HighlightDefinition::proofStands(const LineRegex& marker, MarkerProof& proof, const TextEdit& edit) {
    if (proof.at < 0)
        return false;
    // The match stands when the edit lies wholly after what it read, or
    // wholly before (then it moves); "^" counts as a look-behind.
    if (proof.cut <= edit.from)
        return true;
    if (proof.at - marker.maxLookbehind() - 1 > edit.oldEnd) {
        proof.at += edit.shift;
        proof.cut += edit.shift;
        return true;
    }
    return false;
}

bool HighlightDefinition::markerMatches(const BlockMarker& marker, QStringView text,
                                        MarkerProof* proof, const TextEdit* edit) {
    const LineRegex& regex = marker.regex;
    if (proof && edit && proofStands(regex, *proof, *edit))
        return true;
    if (proof) {
        proof->at = -1;
        proof->none = false;
        proof->cuts.clear();
        proof->longStarts.clear();
        proof->unitBounds.clear();
        proof->window = 0;
    }
    markerUnits += text.size();
    if (!regex.match(text, 0)) {
        if (proof)
            proveNoMatch(marker, text, *proof);
        return false;
    }
    if (proof) {
        // The attempt that matched, made again on the text cut short: when
        // it reads no further than the cut, no text after it matters.
        const int at = regex.matchStart(), end = regex.matchEnd();
        for (const int slack : {8, 256, 8192}) {
            const int cut = wholeCut(text, end + slack);
            if (cut >= text.size())
                break;
            if (regex.matchWithin(text.left(cut), at, true) == 1) {
                proof->at = at;
                proof->cut = cut;
                break;
            }
        }
    }
    return true;
}

namespace {
// The length of the pieces a marker's search is judged in.
constexpr int kMarkerPiece = 4096;
}  // namespace

int HighlightDefinition::markerBehind(const LineRegex& marker) {
    // \G holds where a search starts: a search from a cut would see it
    // where the whole line's search does not.
    const int units = marker.maxLookbehind();
    if (units >= LineRegex::kUnbounded || marker.pattern().contains(QLatin1String("\\G")) ||
        marker.pattern().contains(QLatin1String("\\K")))
        return -1;
    // One character more (a pair of units) for the one before an attempt.
    return units + 2;
}

namespace {

// The last place of unit in text before end (-1: none), read from the end
// in pieces.
int lastUnitIn(const LineText& text, char16_t unit, int end) {
    constexpr int kPiece = 64 * 1024;
    while (end > 0) {
        const int from = std::max(0, end - kPiece);
        const QStringView piece = text.read(from, end);
        HighlightDefinition::markerUnits += end - from;
        const qsizetype found = piece.left(end - from).lastIndexOf(QChar(unit));
        if (found >= 0)
            return from + int(found);
        end = from;
    }
    return -1;
}

// Where each unit an alternative's matches hold last stands in the text.
void boundUnits(const std::vector<char16_t>& units, const LineText& text,
                std::vector<MarkerProof::UnitBound>& bounds) {
    for (const char16_t unit : units) {
        if (std::any_of(bounds.begin(), bounds.end(), [&](const auto& b) { return b.unit == unit; }))
            continue;
        bounds.push_back({unit, lastUnitIn(text, unit, text.length), true});
    }
}

std::vector<char16_t> markerUnitsOf(const auto& alternatives) {
    std::vector<char16_t> units;
    for (const auto& alternative : alternatives)
        units.insert(units.end(), alternative.units.begin(), alternative.units.end());
    return units;
}

LineText wholeText(QStringView text) {
    return {int(text.size()), [text](int from, int to) { return text.mid(from, to - from); }};
}

}  // namespace

void HighlightDefinition::proveNoMatch(const BlockMarker& blockMarker, QStringView text, MarkerProof& proof) {
    const LineRegex& marker = blockMarker.regex;
    const int n = int(text.size());
    if (markerBehind(marker) < 0)
        return;
    // The text is searched in pieces: a piece whose search ends without
    // reading to its end gives a cut there; an attempt that reads to its
    // end (and fails: the text has no match) is a long start.
    // A piece never ends inside a pair of units.
    auto whole = [&](int end) { return end < n && text[end - 1].isHighSurrogate() ? end + 1 : end; };
    int pos = 0;
    int end = whole(std::min(n, kMarkerPiece));
    int step = 0, steppedAt = -1;
    // The attempts each search made before where it stopped read nothing
    // from its piece's end on.
    int window = 0;
    while (pos <= n) {
        markerUnits += end - pos;
        window = std::max(window, end - pos);
        int found = marker.matchWithin(text.left(end), pos);
        // An attempt at the piece's end itself reads none of it.
        if (found < 0 && marker.partialStart() >= end)
            found = 0;
        if (found == 1) {  // not in a text without a match; no proof
            proof.cuts.clear();
            proof.longStarts.clear();
            return;
        }
        if (found == 0) {
            proof.cuts.push_back(end);
            if (end >= n)
                break;
            pos = end;
            end = whole(std::min(n, pos + kMarkerPiece));
            continue;
        }
        // An attempt near the piece's end is given a longer piece first,
        // a little at first so that the piece still ends near where it
        // would; those before it failed within the piece.
        const int p = std::max(pos, marker.partialStart());
        if (end < n && end - p < kMarkerPiece) {
            step = p == steppedAt ? step * 4 : 16;
            steppedAt = p;
            end = whole(std::min(n, end + step));
            pos = p;
            continue;
        }
        proof.longStarts.push_back(p);
        if (proof.longStarts.size() == 1)
            boundUnits(markerUnitsOf(blockMarker.alternatives), wholeText(text), proof.unitBounds);
        pos = p + 1;
        if (proof.longStarts.size() > 4096) {
            proof.cuts.clear();
            proof.longStarts.clear();
            proof.unitBounds.clear();
            return;
        }
    }
    proof.none = true;
    proof.window = window;
}

int HighlightDefinition::attemptAt(const LineRegex& marker, const LineText& text, int start, int behind,
                                   bool isLong, qint64 longest) {
    const int n = text.length;
    const int base = std::max(0, start - behind - 1);
    // A long start read far before: its piece is the rest of the text.
    for (qint64 span = isLong ? qint64(n) : 256; span <= longest; span *= 4) {
        const QStringView piece = text.read(base, int(std::min<qint64>(n, start + span)));
        const int end = base + int(piece.size());
        markerUnits += end - base;
        if (end >= n)
            return marker.matchAt(piece, start - base) ? 1 : 0;
        const int found = marker.matchWithin(piece, start - base, true);
        if (found >= 0)
            return found;
    }
    return -1;
}

int HighlightDefinition::attemptAtLongStart(const BlockMarker& blockMarker, const LineText& text,
                                            MarkerProof& proof, int start, int behind, bool isLong) {
    const auto& alternatives = blockMarker.alternatives;
    // An alternative cannot match at start when a unit all its matches hold
    // is nowhere from start on; a bound that says otherwise is made exact
    // first.
    std::vector<bool> excluded(alternatives.size(), false);
    bool any = false;
    for (size_t a = 0; a < alternatives.size(); ++a) {
        for (const char16_t unit : alternatives[a].units) {
            for (MarkerProof::UnitBound& bound : proof.unitBounds) {
                if (bound.unit != unit)
                    continue;
                if (bound.last >= start && !bound.exact) {
                    bound.last = lastUnitIn(text, unit, std::min(text.length, bound.last + 1));
                    bound.exact = true;
                }
                if (bound.last < start)
                    excluded[a] = true;
            }
        }
        any = any || excluded[a];
    }
    if (!any)
        return attemptAt(blockMarker.regex, text, start, behind, isLong);
    uint64_t mask = 0;
    for (size_t a = 0; a < alternatives.size(); ++a)
        if (excluded[a])
            mask |= uint64_t(1) << a;
    // What is left is most often decided near start.
    const LineRegex& rest = blockMarker.without(mask);
    const int near = isLong ? attemptAt(rest, text, start, behind, false, 4096) : -1;
    return near >= 0 ? near : attemptAt(rest, text, start, behind, isLong);
}

const LineRegex& HighlightDefinition::BlockMarker::without(uint64_t mask) const {
    std::vector<int> starts;
    for (const Alternative& alternative : alternatives)
        starts.push_back(int(kAnyLineEnd.size()) + alternative.at);
    return leftOut(kAnyLineEnd + pattern, starts, mask, true, false, reduced, regex);
}

int HighlightDefinition::matchAfterEdit(const BlockMarker& blockMarker, const LineText& text, MarkerProof& proof,
                                        const TextEdit& edit) {
    const LineRegex& marker = blockMarker.regex;
    const int behind = markerBehind(marker);
    if (!proof.none || behind < 0)
        return -1;
    const int n = text.length;
    const int from = edit.from, oldEnd = edit.oldEnd, shift = edit.shift, newEnd = oldEnd + shift;
    // The units' last places, moved to the text after the edit: a last one
    // the edit removed leaves only a bound before it.
    if (!proof.unitBounds.empty()) {
        const QStringView added = newEnd > from ? text.read(from, newEnd) : QStringView();
        markerUnits += added.size();
        for (MarkerProof::UnitBound& bound : proof.unitBounds) {
            if (bound.last >= oldEnd) {
                bound.last += shift;
            } else if (bound.last >= from) {
                bound.last = from - 1;
                bound.exact = false;
            }
            const qsizetype inAdded = added.left(newEnd - from).lastIndexOf(QChar(bound.unit));
            // Nothing after the edit holds it then: the place is exact.
            if (inAdded >= 0 && from + int(inAdded) > bound.last) {
                bound.last = from + int(inAdded);
                bound.exact = true;
            }
        }
    }
    // Attempts from here on read only text after the edit: they fail as
    // they did before it.
    const int same = newEnd + behind;
    // The cuts up to the edit stand; the last of them is where the search
    // starts again.
    std::vector<int> cuts;
    for (const int c : proof.cuts)
        if (c <= from)
            cuts.push_back(c);
    // Nor do the attempts that end before the edit, by the window.
    const int start = std::max(cuts.empty() ? 0 : cuts.back(), proof.window > 0 ? from - proof.window : 0);
    // The long starts before it read into the edit: each is tried again.
    std::vector<int> longStarts;
    for (const int q : proof.longStarts) {
        if (q < start) {
            if (attemptAtLongStart(blockMarker, text, proof, q, behind, true) == 1)
                return 1;
            longStarts.push_back(q);
        }
    }
    // The attempts from start up to same, in short pieces (so that the
    // window stays short): one that reads to its piece's end is given a
    // longer piece, and past that is a long start, judged alone.
    const int searchEnd = int(std::min<qint64>(n, qint64(same) + 256));
    int base = std::max(0, start - behind - 1);
    int end = std::min(searchEnd, start + 256);
    int pos = start;
    int step = 0, steppedAt = -1;
    int window = proof.window;
    bool cutAtEnd = true;
    while (true) {
        const QStringView piece = text.read(base, end);
        end = base + int(piece.size());
        markerUnits += end - base;
        window = std::max(window, end - pos);
        int found = marker.matchWithin(piece, pos - base);
        // An attempt at the piece's end itself reads none of it: at the
        // text's end it is made for good.
        if (found < 0 && base + marker.partialStart() >= end)
            found = end >= n && marker.matchAt(piece, end - base) ? 1 : 0;
        if (found == 1)
            return 1;
        if (found == 0) {
            if (end >= searchEnd)
                break;
            pos = end;
            base = std::max(0, pos - behind - 1);
            end = std::min(searchEnd, pos + 256);
            continue;
        }
        // An attempt near the piece's end is given a longer piece first, a
        // little at first; those before it failed within the piece. From
        // same on the attempts are those before the edit, moved: no cut at
        // the piece's end then.
        const int p = std::max(pos, base + marker.partialStart());
        if (p >= same) {
            cutAtEnd = false;
            break;
        }
        if (end < n && end - p < kMarkerPiece) {
            step = p == steppedAt ? step * 4 : 16;
            steppedAt = p;
            end = std::min(n, end + step);
            pos = p;
            base = std::max(0, p - behind - 1);
            continue;
        }
        // An attempt from same on reads only text after the edit; where the
        // units stand is found once one before it reads far.
        if (p < same) {
            int near = attemptAt(marker, text, p, behind, false, 16 * kMarkerPiece);
            if (near < 0) {
                if (proof.unitBounds.empty())
                    boundUnits(markerUnitsOf(blockMarker.alternatives), text, proof.unitBounds);
                near = attemptAtLongStart(blockMarker, text, proof, p, behind, false);
            }
            if (near == 1)
                return 1;
        }
        longStarts.push_back(p);
        pos = p + 1;
        if (longStarts.size() > 4096)
            return -1;
        if (pos >= end) {
            if (end >= searchEnd)
                break;
            base = std::max(0, pos - behind - 1);
            end = std::min(n, std::max(searchEnd, pos + 1));
            end = std::min(end, pos + 256);
        }
    }
    // The old cuts and long starts past what was searched move with the
    // text.
    if (cutAtEnd)
        cuts.push_back(end);
    for (const int c : proof.cuts)
        if (c + shift >= end && c > from)
            cuts.push_back(c + shift);
    for (const int q : proof.longStarts)
        if (q - behind >= oldEnd)
            longStarts.push_back(q + shift);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::sort(longStarts.begin(), longStarts.end());
    longStarts.erase(std::unique(longStarts.begin(), longStarts.end()), longStarts.end());
    proof.cuts = std::move(cuts);
    proof.longStarts = std::move(longStarts);
    proof.window = window;
    return 0;
}

bool HighlightDefinition::markerMatchesIn(const BlockMarker& marker, const LineText& text, MarkerProof* proof,
                                          const TextEdit* edit) {
    if (proof && edit && proofStands(marker.regex, *proof, *edit))
        return true;
    if (proof && edit) {
        const int found = matchAfterEdit(marker, text, *proof, *edit);
        if (found == 1) {
            proof->none = false;
            proof->cuts.clear();
            proof->longStarts.clear();
            proof->unitBounds.clear();
        }
        if (found >= 0)
            return found == 1;
    }
    return markerMatches(marker, text.read(0, text.length), proof, nullptr);
}

int HighlightDefinition::isBlockStart(const QString& text, MarkerProof* proof, const TextEdit* edit) const {
    if (blockStartDef.empty() || !blockStartMarker.regex.isValid())
        return 0;
    return markerMatches(blockStartMarker, text, proof, edit) ? blockStartDef.front().second : 0;
}

bool HighlightDefinition::isBlockEnd(const QString& text, MarkerProof* proof, const TextEdit* edit) const {
    if (blockEndDef.isEmpty() || !blockEndMarker.regex.isValid())
        return false;
    return markerMatches(blockEndMarker, text, proof, edit);
}

int HighlightDefinition::isBlockStart(const LineText& text, MarkerProof* proof, const TextEdit* edit) const {
    if (blockStartDef.empty() || !blockStartMarker.regex.isValid())
        return 0;
    return markerMatchesIn(blockStartMarker, text, proof, edit) ? blockStartDef.front().second : 0;
}

bool HighlightDefinition::isBlockEnd(const LineText& text, MarkerProof* proof, const TextEdit* edit) const {
    if (blockEndDef.isEmpty() || !blockEndMarker.regex.isValid())
        return false;
    return markerMatchesIn(blockEndMarker, text, proof, edit);
}

SymbolMap HighlightDefinition::ScanSymbols(const QString& text) const {
    SymbolMap found;
    if (symbolPattern.isEmpty() || !symbolRegex.isValid())
        return found;
    int from = 0;
    while (from <= text.size()) {
        if (!symbolRegex.match(text, from))
            break;
        const int i = HighlightContext::matchedAlternative(symbolRegex, symbolIndex);
        if (i < 0)
            break;
        const int s = symbolRegex.matchStart(), e = symbolRegex.matchEnd();
        const QString name = text.mid(s, e - s).trimmed();
        if (!name.isEmpty()) {
            for (auto it = found.begin(); it != found.end(); ++it) {
                if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                    found.erase(it);
                    break;
                }
            }
            found.insert(name, DocumentSymbol(name, s, symbols[size_t(i)]->Type()));
        }
        from = e > s ? e : s + charLengthAt(text, s);
    }
    return found;
}

std::vector<HighlightContext::Ptr> HighlightDefinition::Contexts() const {
    std::vector<HighlightContext::Ptr> list;
    for (const auto& context : subContexts)
        if (context->Name().compare(HighlightContext::whitespaceName(), Qt::CaseInsensitive) != 0)
            list.push_back(context);
    return list;
}

QStringList HighlightDefinition::Keywords() const {
    QStringList list;
    for (const auto& context : subContexts)
        context->ListKeywords(list);
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return list;
}

QString HighlightDefinition::bool2YN(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

bool HighlightDefinition::YN2Bool(const QString& value) {
    return value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

void HighlightDefinition::readDocument(const pugi::xml_node& root) {
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (nameIs(child, "name")) {
            setName(requiredText(child));
        } else if (nameIs(child, "blockStartMarker")) {
            const QString regex = requiredText(child);
            // An indent is a number of tab stops: a huge one is held to the
            // range, never converted out of int's.
            const double indent = leadingNumber(toQString(child.attribute("indent").value()));
            addBlockStartMarker(regex, int(std::clamp(indent, -double(kMaxIndentLevel), double(kMaxIndentLevel))));
        } else if (nameIs(child, "blockEndMarker")) {
            addBlockEndMarker(requiredText(child));
        } else if (nameIs(child, "symbols")) {
            for (pugi::xml_node s = child.first_child(); s; s = s.next_sibling()) {
                if (s.type() != pugi::node_element)
                    continue;
                auto rule = std::make_shared<SymbolsDefinition>();
                rule->loadFromXmlNode(s);
                addSymbol(rule);
            }
        } else if (nameIs(child, "contexts")) {
            setDefaultColor(readColor(toQString(child.attribute("defaultColor").value())));
            setCaseSensitive(YN2Bool(toQString(child.attribute("caseSensitive").value())));
            for (pugi::xml_node c = child.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                auto context = std::make_shared<HighlightContext>(_caseSensitive, true);
                context->loadFromXmlNode(c);
                addContext(context);
            }
        }
    }
}

bool HighlightDefinition::loadFromXml(const QString& xml) {
    try {
        pugi::xml_document doc;
        const QByteArray bytes = xml.toUtf8();
        const pugi::xml_parse_result parsed = doc.load_buffer(
            bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_comments,
            pugi::encoding_utf8);
        if (!parsed)
            return false;
        const pugi::xml_node root = doc.first_child();
        if (!nameIs(root, "highlightDefinition"))
            return false;
        if (leadingNumber(toQString(root.attribute("version").value())) > 1.2)
            return false;
        readDocument(root);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool HighlightDefinition::loadFromXmlFile(const QString& path) {
    QByteArray text;
    if (!QPGlobals::readRegularFile(path, &text))
        return false;
    return loadFromXml(QString::fromUtf8(text));
}

QString HighlightDefinition::toXml() const {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = doc.append_child("highlightDefinition");
    root.append_attribute("version").set_value("1.2");

    pugi::xml_node name = root.append_child("name");
    name.append_child(pugi::node_pcdata).set_value(toUtf8(_name).constData());
    IndentNode(name, 1, false);

    if (!blockStartDef.empty()) {
        if (blockEndDef.isEmpty())
            throw QPError("The syntax definition has a block start marker but no block end marker.");
        pugi::xml_node start = root.append_child("blockStartMarker");
        start.append_attribute("indent").set_value(blockStartDef.front().second);
        start.append_child(pugi::node_pcdata).set_value(toUtf8(blockStartDef.front().first).constData());
        IndentNode(start, 1, false);
        pugi::xml_node end = root.append_child("blockEndMarker");
        end.append_child(pugi::node_pcdata).set_value(toUtf8(blockEndDef.front()).constData());
        IndentNode(end, 1, false);
    }

    pugi::xml_node symbolsNode = root.append_child("symbols");
    for (const auto& rule : symbols)
        rule->appendToXMLNode(symbolsNode, 2);
    IndentNode(symbolsNode, 1, true);

    pugi::xml_node contexts = root.append_child("contexts");
    contexts.append_attribute("defaultColor").set_value(toUtf8(colorText(_defaultColor)).constData());
    contexts.append_attribute("caseSensitive").set_value(toUtf8(bool2YN(_caseSensitive)).constData());
    for (const auto& context : subContexts)
        if (context->Name().compare(HighlightContext::whitespaceName(), Qt::CaseInsensitive) != 0)
            context->appendToXMLNode(contexts, 2);
    IndentNode(contexts, 1, true);
    IndentNode(root, 0, true);

    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

bool HighlightDefinition::saveAsXml(const QString& path) const {
    if (path.isEmpty())
        return false;
    try {
        const QByteArray bytes = toXml().toUtf8();
        return QPGlobals::writeFileAtomic(path, bytes).written();
    } catch (const std::exception&) {
        return false;
    }
}
