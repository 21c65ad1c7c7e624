/*
 * Holds one line as styled runs in words, with the widths measured for them, and answers how wide
 * text is, what lies at an x, and how the line is painted or printed. The characters stay in a
 * GapBuffer; the runs hold offsets and lengths. editText notes an edit in pending; layOut then
 * fits the touched runs to the new text for measuring and painting, and Highlight undoes that with
 * unlay, colours, and carries over the widths that still hold. The sums in knownWidth and in
 * widthTree, a binary indexed tree, follow the runs through these changes.
 */
#include "TextLine.h"

#include "EditFieldGlobals.h"
#include "GapBuffer.h"
#include "HighlightDefinition.h"
#include "LineGraphics.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace {
// A run's width as the sums count it: an unmeasured run counts 0.
double knownOf(const TextSegment& s) { return s.width > 0 ? double(s.width) : 0.0; }
// The lowest set bit of p, which is the number of runs that node p of widthTree covers: 12 is 1100
// in binary and gives 4, so node 12 sums runs 8 to 11.
size_t lowBit(size_t p) { return p & (~p + 1); }

// A run's text. Runs made before an edit may reach past the end of the text
// until the line is coloured again; they then show nothing there.
QString runText(const GapBuffer& buffer, int start, int length) {
    if (start < 0 || start > buffer.Length())
        return QString();
    return buffer.getText(start, length);
}
}  // namespace

namespace {
// Splits text into runs as an uncoloured line has them: words, and each
// blank, tab and line end (CR LF one) on its own; add(at, length, type).
template <class Add>
void splitRuns(QStringView text, Add add) {
    // p is the start of the word being gathered. For "ab", two blanks, "c" and CR LF the calls are
    // word (0, 2), space (2, 1), space (3, 1), word (4, 1) and line end (5, 2), so the runs cover
    // the text in order without a hole.
    const int n = int(text.size());
    int p = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        int type, len = 1;
        if (c == QLatin1Char(' '))
            type = TextSegment::Space;
        else if (c == QLatin1Char('\t'))
            type = TextSegment::Tab;
        else if (c == QLatin1Char('\n'))
            type = TextSegment::LineEnd;
        else if (c == QLatin1Char('\r')) {
            type = TextSegment::LineEnd;
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                len = 2;
        } else
            continue;
        if (i > p)
            add(p, i - p, int(TextSegment::Word));
        add(i, len, type);
        // Steps over the LF of a CR LF pair, which would otherwise come again as a line end of its
        // own.
        i += len - 1;
        p = i + 1;
    }
    if (p < n)
        add(p, n - p, int(TextSegment::Word));
}

// The marks drawn for line ends, blanks and tabs. Just the pilcrow is measured as well; a blank
// and a tab keep the width of their spaces whether or not the marks show.
const QString kPilcrow = QStringLiteral("\u00B6");
const QString kMiddleDot = QStringLiteral("\u00B7");
const QString kTabArrow = QStringLiteral("\u279D");

// The text a segment is measured by.
QString segmentText(const GapBuffer& buffer, int lineOffset, const TextSegment& s,
                    const QString& tab, bool showInvisible) {
    switch (s.Type) {
    case TextSegment::Space:
        return QStringLiteral(" ");
    case TextSegment::Tab:
        return tab;
    case TextSegment::LineEnd:
        // A hidden line end measures as no text, so its width changes with showInvisible; that is
        // why holdWidthsFor compares that flag along with the font.
        return showInvisible ? kPilcrow : QString();
    default:
        return runText(buffer, lineOffset + s.offset, s.length());
    }
}
}  // namespace

TextLine::TextLine(int offset, int length, int delimiterLength, int tabWidth) {
    visible = true;
    folded = false;
    this->offset = offset;
    setLength(length);
    this->delimiterLength = delimiterLength;
    lineWidth = 0;
    setTabWidth(tabWidth);
}

const QImage& TextLine::icon() const {
    // One empty image shared by the lines without an icon, so a reference can be returned in
    // either case. A reference to a line's own icon holds until the next setIcon.
    static const QImage none;
    return iconPicture ? *iconPicture : none;
}

void TextLine::setIcon(const QImage& picture) {
    if (picture.isNull())
        iconPicture.reset();
    else
        iconPicture = std::make_unique<QImage>(picture);
}

namespace {
// What an allocation of n bytes takes from the heap: glibc adds a word and
// rounds to 16 bytes, 32 at least.
size_t heapBytes(size_t n) {
    // For n = 100 the sum is 123, rounded down to 112: the 100 bytes and the extra word, filled up
    // to a multiple of 16. n = 1 gives the least block, 32.
    return n == 0 ? 0 : std::max<size_t>(32, (n + 8 + 15) & ~size_t(15));
}
}  // namespace

size_t TextLine::heldBytes() const {
    // The line and its count block in one allocation (make_shared).
    size_t held = heapBytes(sizeof(TextLine) + 16);
    held += heapBytes(words.capacity() * sizeof(TextSegment));
    held += heapBytes(widthTree.capacity() * sizeof(double));
    if (colourSteps)
        held += heapBytes(sizeof(HighlightSteps));
    if (stretches) {
        held += heapBytes(stretches->capacity() * sizeof(StretchList::value_type));
        for (const auto& entry : *stretches)
            held += heapBytes(entry.second.starts.capacity() * sizeof(int)) +
                    heapBytes(entry.second.ends.capacity() * sizeof(double)) +
                    heapBytes(entry.second.widths.capacity() * sizeof(double));
    }
    if (pending)
        held += heapBytes(sizeof(Pending)) + heapBytes(pending->unmeasured.capacity() * sizeof(int)) +
                heapBytes(pending->laidRemoved.capacity() * sizeof(TextSegment)) +
                heapBytes(pending->laidUnmeasured.capacity() * sizeof(int));
    if (iconPicture)
        held += heapBytes(sizeof(QImage)) + size_t(iconPicture->sizeInBytes());
    // A symbol map node: the key, the symbol and the tree's links.
    if (!LineSymbols.isEmpty())
        held += heapBytes(64) + size_t(LineSymbols.size()) * heapBytes(sizeof(QString) + sizeof(DocumentSymbol) + 32);
    return held;
}

void TextLine::addWord(int offset, int length, int type, RgbColor color) {
    if (length != 0)
        words.emplace_back(offset, length, type, color, 0, false, false, false);
}

// Makes plain runs from the text, all in one colour. The colouring's steps and the background flag
// go because they describe the runs replaced here; carryWidths then gives the new runs the widths
// of old ones that match.
void TextLine::ParseLine(const GapBuffer& buffer, RgbColor color) {
    // The offsets in pending count from the runs as they were before layOut, so its provisional
    // runs must go before the old ones are set aside.
    unlay();
    colourSteps.reset();
    backgroundRuns = false;
    std::vector<TextSegment> old;
    old.swap(words);
    std::unique_ptr<StretchList> oldStretches = std::move(stretches);
    const QString text = buffer.getText(offset, length());
    const int n = int(text.size());
    // The runs counted first, so their room is taken once.
    size_t runs = 0;
    // The count has to follow the same rules as splitRuns. For "a b" and CR LF it adds 2 at the
    // blank and 2 at the line end: 4 runs. The step at i == n adds a last word with nothing behind
    // it.
    for (int i = 0, q = 0; i <= n; ++i) {
        if (i == n) {
            runs += q < n;
            break;
        }
        const QChar c = text[i];
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        runs += (i > q) + 1;
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        q = i + 1;
    }
    words.reserve(runs);
    splitRuns(text, [&](int at, int len, int type) { addWord(at, len, type, color); });
    words.shrink_to_fit();
    carryWidths(old, std::move(oldStretches));
}

// Runs are made when first needed. An empty line keeps words empty, so callers still check for
// that after this call.
void TextLine::ensureWords(const GapBuffer& buffer, RgbColor color) {
    if (words.empty() && length() > 0)
        ParseLine(buffer, color);
}

// A length set from outside editText does not tell where the text changed, so old widths cannot be
// matched and the next colouring takes the whole line. An answer worked out ahead for the old text
// is dropped too.
void TextLine::LengthChanged() {
    isDirty = true;
    if (!noting) {
        editUnknown = true;
        if (colourSteps)
            colourSteps->blockEndAhead = {};
    }
}

// Notes that at offset at in the line, removed units gave way to inserted ones; the runs do not
// follow yet. The edits are kept twice: as separate parts, for colouring each place alone, and as
// one stretch (from, oldEnd, shift) that covers them all.
void TextLine::editText(int at, int removed, int inserted) {
    // Earlier edits are counted from the colouring's runs, so a layout made for them is undone
    // before a further edit is added.
    unlay();
    if (!pending)
        pending = std::make_unique<Pending>();
    if (colourSteps)
        colourSteps->blockEndAhead = {};
    Pending& e = *pending;
    const int change = inserted - removed;
    // The stretches apart from this edit stay (those after it move); those
    // it touches join it.
    Pending::Part joined{at, at + inserted, change};
    int kept = 0;
    bool placed = false;
    // One place more than the limit: at most kParts are there already and this edit adds one. A
    // single join below is then enough to get back within the limit.
    std::array<Pending::Part, Pending::kParts + 1> parts;
    for (int i = 0; i < (e.edited ? e.partCount : 0); ++i) {
        const Pending::Part p = e.parts[size_t(i)];
        if (p.newEnd + Pending::kPartGap < at) {
            parts[size_t(kept++)] = p;
        } else if (p.from > at + removed + Pending::kPartGap) {
            if (!placed) {
                parts[size_t(kept++)] = joined;
                placed = true;
            }
            // A part keeps its ends in the new text, so a part behind this edit moves by the
            // change while its own shift stays.
            parts[size_t(kept++)] = {p.from + change, p.newEnd + change, p.shift};
        } else {
            // Joined (the parts are in order, so none after the edit was
            // placed yet): the new end is past both (an end inside the
            // removed text is at the inserted text's end).
            joined.from = std::min(joined.from, p.from);
            // Take a part from 10 to 15 with shift 3, then one unit at 12 replaced by two: at +
            // removed is 13, the part's end 15 moves to 16, and the joined part is 10 to 16 with
            // shift 4.
            joined.newEnd = std::max(joined.newEnd, p.newEnd >= at + removed ? p.newEnd + change : at + inserted);
            joined.shift += p.shift;
        }
    }
    if (!placed)
        parts[size_t(kept++)] = joined;
    if (kept > Pending::kParts) {
        // The two nearest each other join.
        int nearest = 0;
        for (int i = 1; i + 1 < kept; ++i)
            if (parts[size_t(i + 1)].from - parts[size_t(i)].newEnd <
                parts[size_t(nearest + 1)].from - parts[size_t(nearest)].newEnd)
                nearest = i;
        // The unchanged text between the two joins in as well and counts as edited; that can cost
        // work but loses no edit.
        parts[size_t(nearest)].newEnd = parts[size_t(nearest + 1)].newEnd;
        parts[size_t(nearest)].shift += parts[size_t(nearest + 1)].shift;
        std::copy(parts.begin() + nearest + 2, parts.begin() + kept, parts.begin() + nearest + 1);
        --kept;
    }
    std::copy(parts.begin(), parts.begin() + kept, e.parts.begin());
    e.partCount = kept;
    if (!e.edited) {
        e.edited = true;
        e.from = at;
        e.oldEnd = at + removed;
        e.shift = change;
    } else {
        // One changed stretch covering both edits.
        const int end = std::max(e.oldEnd + e.shift, at + removed) + change;
        e.from = std::min(e.from, at);
        e.shift += change;
        // The end is turned back to the old text. After 5 units put over 2 at 10 (oldEnd 12, shift
        // 3), one unit typed at 100 gives end 101 and shift 4, so oldEnd is 97.
        e.oldEnd = end - e.shift;
    }
    // While noting is set, LengthChanged leaves editUnknown alone, because this change of length
    // is fully described in pending.
    noting = true;
    setLength(length() + change);
    noting = false;
}

// Gives the runs in words the widths of the old runs they match, and takes the noted edits as
// done. The places looked for in old rise with j, so k just moves forward and the match is one
// pass over each list.
void TextLine::carryWidths(const std::vector<TextSegment>& old,
                           std::unique_ptr<StretchList> oldStretches) {
    const bool carry = !editUnknown && !old.empty() && !words.empty();
    const bool edited = pending && pending->edited;
    const int from = edited ? pending->from : 0;
    const int newEnd = edited ? pending->oldEnd + pending->shift : 0;
    const int shift = edited ? pending->shift : 0;
    size_t unmeasured = 0;
    knownWidth = 0;
    treeInvalidate();
    size_t k = 0;
    for (size_t j = 0; j < words.size(); ++j) {
        TextSegment& s = words[j];
        s.width = -1;
        if (carry) {
            int before = -1;  // the run's offset in the old runs
            if (!edited || s.EndOffset() <= from)
                before = s.offset;
            else if (s.offset >= newEnd)
                before = s.offset - shift;
            // With from 4, oldEnd 4 and shift 1 the changed stretch ends at 5, so a run now at 6
            // is looked for at 5 in the old runs, and one that ends at 4 or before at its own
            // offset. A run across the edit keeps before at -1.
            if (before >= 0) {
                while (k < old.size() && old[k].offset < before)
                    ++k;
                if (k < old.size()) {
                    const TextSegment& o = old[k];
                    // A stored width holds for the same length, kind and style flags at a place
                    // the edit did not touch. Colours are not compared, so a run that just changes
                    // colour is not measured again.
                    if (o.offset == before && o.length() == s.length() && o.Type == s.Type &&
                        o.bold == s.bold && o.italic == s.italic && o.underline == s.underline &&
                        o.width >= 0) {
                        s.width = o.width;
                        if (oldStretches && o.length() > kLongRun)
                            for (auto& entry : *oldStretches)
                                if (entry.first == k) {
                                    if (!stretches)
                                        stretches = std::make_unique<StretchList>();
                                    stretches->emplace_back(j, std::move(entry.second));
                                }
                    }
                }
            } else if (edited && oldStretches && s.Type == Word && s.length() > kLongRun && s.offset <= from) {
                // A long word typed into: its stretches away from the edit
                // keep their widths.
                while (k < old.size() && old[k].offset < s.offset)
                    ++k;
                if (k < old.size()) {
                    const TextSegment& o = old[k];
                    if (o.offset == s.offset && o.Type == s.Type && o.length() + shift == s.length() &&
                        pending->oldEnd <= o.EndOffset() && o.bold == s.bold && o.italic == s.italic &&
                        o.underline == s.underline)
                        for (auto& entry : *oldStretches)
                            if (entry.first == k) {
                                // The edit is given relative to the word. The word itself stays
                                // unmeasured, and runWidth later measures just the stretches
                                // marked stale here.
                                entry.second.edit(from - s.offset, pending->oldEnd - s.offset, shift, o.length());
                                if (!stretches)
                                    stretches = std::make_unique<StretchList>();
                                stretches->emplace_back(j, std::move(entry.second));
                            }
                }
            }
        }
        if (s.width < 0)
            ++unmeasured;
        else
            knownWidth += s.width;
    }
    pending.reset();
    editUnknown = false;
    // What is unmeasured is told in two ways: by the flag when no width could be kept, or by the
    // list in pending when some runs have widths. wholeWidth looks at the flag first.
    allUnmeasured = !carry || unmeasured == words.size();
    if (allUnmeasured) {
        knownWidth = 0;
    } else if (unmeasured > 0) {
        // Listed only when some runs keep their widths.
        pending = std::make_unique<Pending>();
        pending->unmeasured.reserve(unmeasured);
        for (size_t j = 0; j < words.size(); ++j)
            if (words[j].width < 0)
                pending->unmeasured.push_back(int(j));
    }
}

// Colours the line starting from previousContext and returns Context, or null for an empty line or
// a missing definition. A long line with known edits is recoloured at those places where that
// works; otherwise its runs are made again. Either way widths of unchanged runs are carried over.
HighlightContext::Ptr TextLine::Highlight(const HighlightDefinition* definition,
                                          const GapBuffer& buffer,
                                          const HighlightContext::Ptr& previousContext,
                                          RgbColor defaultColor) {

    // The noted edits and the kept steps refer to the runs of the last colouring, not to the
    // provisional ones of layOut.
    unlay();
    LineSymbols.clear();
    const bool wasHighlighted = highlighted;
    // Stays false on the early returns, so painting then uses the caller's text colour and the
    // next call colours the whole line.
    highlighted = false;
    if (length() == 0) {
        // Nothing to colour: nothing opens or closes here either.
        startContext = previousContext;
        Context.reset();
        isBlockStart = isBlockEnd = false;
        colourSteps.reset();
        backgroundRuns = false;
        words.clear();
        stretches.reset();
        carryWidths({}, nullptr);
        return nullptr;
    }
    if (!definition) {
        ParseLine(buffer, defaultColor);
        return nullptr;
    }
    const int n = length();
    // The edits since the last colouring, when all are known.
    const bool knownEdit = wasHighlighted && colourSteps && colourSteps->definition == definition->Serial() &&
                           !editUnknown && pending && pending->edited;
    // Copied, as spliceWidths and carryWidths clear pending and the block checks at the end still
    // need the edit.
    const TextEdit edit = knownEdit ? TextEdit{pending->from, pending->oldEnd, pending->shift} : TextEdit{};
    // The short way also needs the same start context object, since a line that starts in another
    // context may be coloured differently throughout, and a line long enough to keep its steps.
    const bool typedInto = knownEdit && startContext == previousContext && n >= kStepsFrom && !words.empty();
    // The edits apart from each other, each in the offsets of the text with
    // those before it made.
    std::vector<TextEdit> parts;
    if (typedInto) {
        int before = 0;  // the shift of the parts before
        for (int i = 0; i < pending->partCount; ++i) {
            const Pending::Part& p = pending->parts[size_t(i)];
            // newEnd less the part's own shift is its end before it was made: a part from 10 to 15
            // with shift 3 becomes from 10, oldEnd 12, shift 3.
            parts.push_back({p.from, p.newEnd - p.shift, p.shift});
            before += p.shift;
        }
        // The parts must add up to the covering stretch: the same total shift and the same two
        // ends. If they do not, that one stretch is used in their place.
        if (parts.empty() || before != edit.shift || parts.front().from != edit.from ||
            parts.back().oldEnd + parts.back().shift != edit.oldEnd + edit.shift)
            parts.assign(1, edit);
    }
    std::vector<RunSplice> splices;
    // The appended CR lets expressions that look for a line end find one on
    // the last line too.
    const size_t coloured =
        typedInto ? definition->highlightEdited(lineText(buffer, true), words, *colourSteps, parts, startContext,
                                                 Context, splices)
                  : 0;
    for (size_t k = 0; k < coloured; ++k) {
        RunSplice& splice = splices[k];
        if (k + 1 == parts.size()) {
            // Runs made at the end (for the appended CR) are new ones.
            const bool newAtEnd = splice.first + splice.added == words.size();
            // Cut before the widths are moved, so that the run for the appended CR is not counted;
            // the number of added runs is then taken again from what is left.
            trimRuns(n);
            if (newAtEnd)
                splice.added = words.size() - splice.first;
        }
        spliceWidths(splice, parts[k]);
        // A splice can set the flag but does not clear it. After the last background is gone
        // AppendHighlightedWords still walks the runs, and finds none to add.
        for (size_t i = splice.first; i < splice.first + splice.added && !backgroundRuns; ++i)
            backgroundRuns = words[i].hasBackgroundColor;
    }
    if (coloured > 0 && coloured < parts.size()) {
        // The parts left are coloured with the whole line.
        const TextEdit& rest = parts[coloured];
        // The runs already hold the parts done, so pending is set to the rest alone for
        // carryWidths. With parts (10, 12, 3) and (100, 100, 1) and the first done, this gives
        // from 100, shift 1 and oldEnd 100.
        if (!pending)
            pending = std::make_unique<Pending>();
        pending->edited = true;
        pending->from = rest.from;
        pending->shift = 0;
        for (size_t k = coloured; k < parts.size(); ++k)
            pending->shift += parts[k].shift;
        pending->oldEnd = parts.back().oldEnd + parts.back().shift - pending->shift;
    }
    if (coloured < parts.size() || !typedInto) {
        std::vector<TextSegment> old;
        old.swap(words);
        std::unique_ptr<StretchList> oldStretches = std::move(stretches);
        // Steps are kept for lines of at least kStepsFrom units; a shorter line drops them and is
        // coloured whole each time.
        if (n >= kStepsFrom) {
            if (!colourSteps)
                colourSteps = std::make_unique<HighlightSteps>();
            else if (!typedInto)  // the units' places were not moved with the text
                colourSteps->unitPlaces.clear();
        } else {
            colourSteps.reset();
        }
        startContext = previousContext;
        Context = definition->highlight(lineText(buffer, true).read(0, n + 1), words, previousContext,
                                        colourSteps.get());
        // The colouring saw n + 1 units; the runs must end at n again before their widths are
        // matched with the old ones.
        trimRuns(n);
        // Every line of a page keeps its runs: no room to spare, but for a
        // long line, whose runs an edit's colouring splices in place (its
        // typing would move them all to new memory at once).
        if (n < kStepsFrom)
            words.shrink_to_fit();
        else if (words.capacity() < words.size() + words.size() / 32 + 16)
            words.reserve(words.size() + words.size() / 8 + 16);
        carryWidths(old, std::move(oldStretches));
        backgroundRuns = std::any_of(words.begin(), words.end(),
                                     [](const TextSegment& s) { return s.hasBackgroundColor; });
    }
    MarkerProof* startProof = colourSteps ? &colourSteps->blockStart : nullptr;
    MarkerProof* endProof = colourSteps ? &colourSteps->blockEnd : nullptr;
    const LineText text = lineText(buffer, false);
    isBlockStart = definition->isBlockStart(text, startProof, knownEdit ? &edit : nullptr) != 0;
    HighlightSteps::Ahead* ahead = colourSteps ? &colourSteps->blockEndAhead : nullptr;
    if (knownEdit && ahead && ahead->valid && ahead->definition == definition->Serial() &&
        ahead->edit.from == edit.from && ahead->edit.oldEnd == edit.oldEnd && ahead->edit.shift == edit.shift) {
        // textIsBlockEnd has answered for this very edit and definition. Its proof was moved by
        // the edit already, so it takes the place of the kept one and the check is not run again.
        isBlockEnd = ahead->result;
        *endProof = std::move(ahead->proof);
    } else {
        isBlockEnd = definition->isBlockEnd(text, endProof, knownEdit ? &edit : nullptr);
    }
    if (ahead)
        *ahead = {};
    // The line's text is copied out just when the definition has symbol rules to run over it.
    if (!definition->Symbols().empty())
        LineSymbols = definition->ScanSymbols(buffer.getText(offset, n));
    highlighted = true;
    return Context;
}

// With n at 5, a run from 5 to 6 goes and one from 3 to 6 is cut to length 2; runs that end at 5
// or before are left.
void TextLine::trimRuns(int n) {
    // Take the run made for the appended CR out of the segments; a run that
    // also covers line text keeps that part.
    while (!words.empty() && words.back().EndOffset() > n) {
        TextSegment& last = words.back();
        if (last.offset >= n)
            words.pop_back();
        else
            last.setLength(n - last.offset);
    }
}

// Does for one splice what carryWidths does for a whole line, touching the runs replaced and
// added, the index lists and the sums. words already holds the new runs; splice.removed holds the
// old ones with their widths.
void TextLine::spliceWidths(const RunSplice& splice, const TextEdit& edit) {
    const std::vector<TextSegment>& removed = splice.removed;
    const size_t removedEnd = splice.first + removed.size();
    const size_t addedEnd = splice.first + splice.added;
    const std::ptrdiff_t moved = std::ptrdiff_t(splice.added) - std::ptrdiff_t(removed.size());
    // Stretches and unmeasured runs are kept by index: those of the runs
    // after the new ones move with them.
    auto movedIndex = [&](size_t i) -> std::ptrdiff_t {
        if (i < splice.first)
            return std::ptrdiff_t(i);
        // With first 4, two runs removed and three added, run 3 stays, 4 and 5 give -1, and run 6
        // becomes 7.
        return i < removedEnd ? -1 : std::ptrdiff_t(i) + moved;
    };
    // The stretches of replaced runs, by their index in removed.
    StretchList replaced;
    if (stretches) {
        StretchList kept;
        for (auto& entry : *stretches) {
            const std::ptrdiff_t i = movedIndex(entry.first);
            if (i >= 0)
                kept.emplace_back(size_t(i), std::move(entry.second));
            else
                replaced.emplace_back(entry.first - splice.first, std::move(entry.second));
        }
        if (kept.empty())
            stretches.reset();
        else
            *stretches = std::move(kept);
    }
    std::vector<int> unmeasured;
    if (pending)
        for (const int i : pending->unmeasured) {
            const std::ptrdiff_t to = movedIndex(size_t(i));
            if (to >= 0)
                unmeasured.push_back(int(to));
        }
    // A new run takes the width of a replaced one of the same text and
    // style (text before the edit, or after it moved by its shift).
    const int newEnd = edit.oldEnd + edit.shift;
    // Hands the stretches of a replaced run to the new run at to. The result points into
    // stretches, so it is used at once, before another entry is added.
    auto takeStretches = [&](size_t from, size_t to) -> Stretches* {
        for (auto& entry : replaced)
            if (entry.first == from) {
                if (!stretches)
                    stretches = std::make_unique<StretchList>();
                stretches->emplace_back(to, std::move(entry.second));
                return &stretches->back().second;
            }
        return nullptr;
    };
    size_t k = 0;
    for (size_t j = splice.first; j < addedEnd; ++j) {
        TextSegment& s = words[j];
        s.width = -1;
        // While allUnmeasured is set no list is needed: wholeWidth goes through all runs and
        // measures those without a width.
        if (allUnmeasured)
            continue;
        int before = -1;
        if (s.EndOffset() <= edit.from)
            before = s.offset;
        else if (s.offset >= newEnd)
            before = s.offset - edit.shift;
        else if (s.Type == Word && s.length() > kLongRun && s.offset <= edit.from && !replaced.empty()) {
            // A long word typed into keeps the stretches away from the edit.
            while (k < removed.size() && removed[k].offset < s.offset)
                ++k;
            if (k < removed.size()) {
                const TextSegment& o = removed[k];
                if (o.offset == s.offset && o.Type == s.Type && o.length() + edit.shift == s.length() &&
                    edit.oldEnd <= o.EndOffset() && o.bold == s.bold && o.italic == s.italic &&
                    o.underline == s.underline)
                    if (Stretches* r = takeStretches(k, j))
                        r->edit(edit.from - s.offset, edit.oldEnd - s.offset, edit.shift, o.length());
            }
        }
        if (before >= 0) {
            while (k < removed.size() && removed[k].offset < before)
                ++k;
            if (k < removed.size()) {
                const TextSegment& o = removed[k];
                // A long word takes its width just together with its stretches; if they are not
                // there it stays unmeasured, and runWidth makes both.
                if (o.offset == before && o.length() == s.length() && o.Type == s.Type && o.bold == s.bold &&
                    o.italic == s.italic && o.underline == s.underline && o.width >= 0 &&
                    (o.length() <= kLongRun || s.Type != Word || takeStretches(k, j))) {
                    s.width = o.width;
                }
            }
        }
        if (s.width < 0)
            unmeasured.push_back(int(j));
        else
            knownWidth += s.width;
    }
    // Runs measured one by one while the line was never measured whole
    // count in the sum all the same.
    for (const TextSegment& o : removed)
        knownWidth -= knownOf(o);
    // The sums follow the runs: changed in place, or the tail added again
    // when the edit is near the end; otherwise built anew when needed.
    const size_t oldCount = words.size() - splice.added + removed.size();
    // The size shows whether the tree was in step before the splice, when there were oldCount
    // runs: a valid tree has one node more than there are runs.
    if (widthTree.size() != oldCount + 1) {
        treeInvalidate();
    } else if (splice.added == removed.size()) {
        for (size_t j = splice.first; j < addedEnd; ++j)
            treeAdd(j, knownOf(words[j]) - knownOf(removed[j - splice.first]));
    } else if ((words.size() - splice.first) * 16 <= words.size()) {
        // Nodes up to first sum just runs before the splice, so they stay. With 1600 runs, a
        // splice at 1500 or later leaves at most 100 to add again, which is within the sixteenth
        // allowed here.
        treeAppend(splice.first);
    } else {
        treeInvalidate();
    }
    pending.reset();
    editUnknown = false;
    if (!allUnmeasured && !unmeasured.empty()) {
        pending = std::make_unique<Pending>();
        pending->unmeasured = std::move(unmeasured);
    }
}

// Tells before the colouring whether the edited text ends a block. The result is stored with its
// edit in colourSteps, where Highlight takes it up if no further edit came between; editText
// clears it.
bool TextLine::textIsBlockEnd(const HighlightDefinition& definition, const GapBuffer& buffer) const {
    const LineText text = lineText(buffer, false);
    if (highlighted && colourSteps && colourSteps->definition == definition.Serial() && !editUnknown &&
        pending && pending->edited) {
        // A copy: the colouring moves the kept proof by the same edits.
        MarkerProof proof = colourSteps->blockEnd;
        const TextEdit edit{pending->from, pending->oldEnd, pending->shift};
        const bool result = definition.isBlockEnd(text, &proof, &edit);
        // Kept for the colouring of the same text.
        colourSteps->blockEndAhead = {true, definition.Serial(), edit, result, std::move(proof)};
        return result;
    }
    return definition.isBlockEnd(text, nullptr, nullptr);
}

// Gives the line's text piece by piece, so a long line need not be copied whole. With withEnd
// there is one unit more, a CR: "hello" reads as 6 units. The reader holds the buffer by reference
// and the line's offset and length by value, so it serves just until one of them changes.
LineText TextLine::lineText(const GapBuffer& buffer, bool withEnd) const {
    const int n = length();
    const int lineOffset = offset;
    return LineText{n + (withEnd ? 1 : 0), [&buffer, lineOffset, n, withEnd](int from, int to) -> QStringView {
                        // One room for the pieces that cross the gap, kept
                        // between reads.
                        static thread_local QString scratch;
                        // A returned view may point into scratch, which the next read on this
                        // thread can overwrite, so a piece is used up before another is read.
                        to = std::min(to, n + (withEnd ? 1 : 0));
                        if (from >= to)
                            return {};
                        // A piece never ends inside a pair of units.
                        if (to < n && buffer.charAt(lineOffset + to - 1).isHighSurrogate())
                            ++to;
                        // A piece without the CR is a plain view; it is one unit longer than asked
                        // where a pair was kept whole.
                        if (to <= n)
                            return buffer.view(lineOffset + from, to - from, scratch);
                        const QStringView text = buffer.view(lineOffset + from, n - from, scratch);
                        const qsizetype k = text.size();
                        // The view either points into the buffer, and is then copied to get room
                        // for the CR, or lies in scratch already, which just grows by one unit.
                        if (text.constData() != scratch.constData()) {
                            scratch.resize(k + 1);
                            std::copy(text.begin(), text.end(), scratch.begin());
                        } else {
                            scratch.resize(k + 1);
                        }
                        scratch[k] = QLatin1Char('\r');
                        return QStringView(scratch.constData(), k + 1);
                    }};
}

// Fits the runs to the edited text without colouring, so that measuring and painting work on the
// text as it is now. The touched runs are split again as plain words and marks, and what they
// replace is kept in pending for unlay.
void TextLine::layOut(const GapBuffer& buffer) {
    if (!pending || !pending->edited || pending->laid || words.empty())
        return;
    Pending& e = *pending;
    const int shift = e.shift;
    const int from = e.from, oldEnd = e.oldEnd;
    // The runs must end where the text ended before the edits: with 20 units now and a shift of 3
    // the last run has to end at 17.
    if (editUnknown || from < 0 || oldEnd < from || words.back().EndOffset() != length() - shift) {
        // The runs do not follow from the edits: made again from the text.
        ParseLine(buffer, words.front().textColor);
        return;
    }
    // The runs the edits touched: from the one that ends where they start
    // (typing at a word's end lengthens it) to the one that starts where
    // they end.
    const auto first = std::partition_point(words.begin(), words.end(),
                                            [from](const TextSegment& s) { return s.EndOffset() < from; });
    const auto last = std::partition_point(first, words.end(),
                                           [oldEnd](const TextSegment& s) { return s.offset <= oldEnd; });
    // Typing x after ab in "ab cd" gives from and oldEnd 2 and shift 1. The word ab and the blank
    // are touched, so a is 0, b is 3, and the four units "abx " are split into a word and a blank.
    const size_t i0 = size_t(first - words.begin()), i1 = size_t(last - words.begin());
    const int a = first->offset, b = words[i1 - 1].EndOffset();
    const int inserted = oldEnd + shift - from;
    // The old run whose style the text now at q takes: the text kept keeps
    // its own; put-in text takes the style of what came before it.
    auto styleAt = [&, k = i0](int q) mutable -> const TextSegment& {
        // Maps q to the old text. Text put in maps to the unit before the edit, so letters typed
        // at the end of a bold word turn bold; at the start of the touched runs it takes the first
        // run's style. q rises from call to call, so k need not go back.
        int old = q < from ? q : q >= from + inserted ? q - shift : std::max(a, from - 1);
        while (k + 1 < i1 && words[k].EndOffset() <= old)
            ++k;
        return words[k];
    };
    std::vector<TextSegment> made;
    const QString text = runText(buffer, offset + a, b + shift - a);
    splitRuns(text, [&](int at, int len, int type) {
        // A new run has one style, that of its first unit, even where the colouring had split the
        // word into several runs.
        const TextSegment& o = styleAt(a + at);
        made.emplace_back(a + at, len, type, o.textColor, o.backgroundColor, o.bold, o.italic, o.underline);
        made.back().hasBackgroundColor = o.hasBackgroundColor;
    });
    // A long word typed into keeps the widths of its stretches away from
    // the edits.
    StretchList kept;
    if (stretches)
        for (auto& entry : *stretches) {
            if (entry.first < i0 || entry.first >= i1)
                continue;
            const TextSegment& o = words[entry.first];
            for (size_t j = 0; j < made.size(); ++j) {
                const TextSegment& m = made[j];
                if (m.offset == o.offset && m.Type == Word && o.Type == Word && m.length() > kLongRun &&
                    o.offset <= from && oldEnd <= o.EndOffset() && o.length() + shift == m.length() &&
                    m.bold == o.bold && m.italic == o.italic && m.underline == o.underline) {
                    // A copy, as the originals go to laidStretches and come back unchanged with
                    // unlay.
                    Stretches copy = entry.second;
                    copy.edit(from - o.offset, oldEnd - o.offset, shift, o.length());
                    kept.emplace_back(i0 + j, std::move(copy));
                }
            }
        }
    const std::ptrdiff_t moved = std::ptrdiff_t(made.size()) - std::ptrdiff_t(i1 - i0);
    e.laidRemoved.assign(words.begin() + std::ptrdiff_t(i0), words.begin() + std::ptrdiff_t(i1));
    for (const TextSegment& o : e.laidRemoved)
        knownWidth -= knownOf(o);
    e.laidStretches.clear();
    spliceStretches(i0, i1, moved, &e.laidStretches);
    if (!kept.empty()) {
        if (!stretches)
            stretches = std::make_unique<StretchList>();
        for (auto& entry : kept)
            stretches->push_back(std::move(entry));
    }
    // The old list is set aside for unlay, and the working list is made anew in the new indices:
    // runs before the layout keep theirs, runs behind it move, and the new runs are added.
    e.laidUnmeasured = std::move(e.unmeasured);
    e.unmeasured.clear();
    if (!allUnmeasured) {
        for (const int i : e.laidUnmeasured) {
            if (size_t(i) < i0)
                e.unmeasured.push_back(i);
            else if (size_t(i) >= i1)
                e.unmeasured.push_back(int(std::ptrdiff_t(i) + moved));
        }
        for (size_t j = 0; j < made.size(); ++j)
            e.unmeasured.push_back(int(i0 + j));
    }
    const size_t count = made.size();
    // Asked before words changes, since the tree is in step with the runs it was built for.
    const bool treeWas = treeValid();
    words.erase(words.begin() + std::ptrdiff_t(i0), words.begin() + std::ptrdiff_t(i1));
    words.insert(words.begin() + std::ptrdiff_t(i0), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
    for (size_t j = i0 + count; j < words.size(); ++j)
        words[j].offset += shift;
    treeSpliced(treeWas, i0, e.laidRemoved, count);
    e.laidFirst = i0;
    e.laidMade = count;
    e.laid = true;
}

// Moves the entries of runs from i1 on by moved and takes out those of i0 up to i1. They go to
// taken with their old index, under which unlay puts them back, or are dropped when taken is null.
void TextLine::spliceStretches(size_t i0, size_t i1, std::ptrdiff_t moved, StretchList* taken) {
    if (!stretches)
        return;
    StretchList others;
    for (auto& entry : *stretches) {
        if (entry.first < i0)
            others.push_back(std::move(entry));
        else if (entry.first >= i1)
            others.emplace_back(size_t(std::ptrdiff_t(entry.first) + moved), std::move(entry.second));
        else if (taken)
            taken->push_back(std::move(entry));
    }
    *stretches = std::move(others);
}

// Puts back the runs layOut replaced and moves the later ones back, so the runs again describe the
// text before the edits. Without a layout it does nothing, so callers need not check. The edits
// stay noted, as they are still to be coloured.
void TextLine::unlay() {
    if (!pending || !pending->laid)
        return;
    Pending& e = *pending;
    const size_t i0 = e.laidFirst, i1 = i0 + e.laidMade;
    const std::ptrdiff_t moved = std::ptrdiff_t(e.laidRemoved.size()) - std::ptrdiff_t(e.laidMade);
    for (size_t j = i0; j < i1; ++j)
        knownWidth -= knownOf(words[j]);
    for (const TextSegment& o : e.laidRemoved)
        knownWidth += knownOf(o);
    // The stretches made for the provisional runs are dropped here; those of the original runs
    // come back from laidStretches.
    spliceStretches(i0, i1, moved, nullptr);
    if (!e.laidStretches.empty()) {
        if (!stretches)
            stretches = std::make_unique<StretchList>();
        for (auto& entry : e.laidStretches)
            stretches->push_back(std::move(entry));
    }
    for (size_t j = i1; j < words.size(); ++j)
        words[j].offset -= e.shift;
    const bool treeWas = treeValid();
    // Copied before the erase, because treeSpliced has to take their widths out of the sums.
    const std::vector<TextSegment> made(words.begin() + std::ptrdiff_t(i0), words.begin() + std::ptrdiff_t(i1));
    words.erase(words.begin() + std::ptrdiff_t(i0), words.begin() + std::ptrdiff_t(i1));
    words.insert(words.begin() + std::ptrdiff_t(i0), e.laidRemoved.begin(), e.laidRemoved.end());
    treeSpliced(treeWas, i0, made, e.laidRemoved.size());
    // The runs measured meanwhile keep their widths; the unmeasured ones
    // of the colouring's runs are listed again.
    std::vector<int> unmeasured;
    if (!allUnmeasured) {
        for (const int i : e.laidUnmeasured)
            if (size_t(i) < words.size() && words[size_t(i)].width < 0)
                unmeasured.push_back(i);
        for (size_t j = i0; j < i0 + e.laidRemoved.size(); ++j)
            if (words[j].width < 0)
                unmeasured.push_back(int(j));
        // Indices behind the layout are turned back by moved, and runs there that have a width by
        // now are left out.
        for (const int i : e.unmeasured) {
            const size_t k = size_t(i);
            if (k < i0)
                unmeasured.push_back(i);
            else if (k >= i1 && words[size_t(std::ptrdiff_t(k) + moved)].width < 0)
                unmeasured.push_back(int(std::ptrdiff_t(k) + moved));
        }
        // The three sources overlap, so a run can be in the list twice before this.
        std::sort(unmeasured.begin(), unmeasured.end());
        unmeasured.erase(std::unique(unmeasured.begin(), unmeasured.end()), unmeasured.end());
    }
    e.unmeasured = std::move(unmeasured);
    e.laidRemoved = {};
    e.laidStretches = {};
    e.laidUnmeasured = {};
    e.laid = false;
}

// Brings the tree in line with a change already made in words: removed are the runs taken out at
// first, added the number put in. wasValid has to come from before the change.
void TextLine::treeSpliced(bool wasValid, size_t first, const std::vector<TextSegment>& removed, size_t added) {
    // As after a colouring's splice: the sums changed in place, or the tail
    // added again when the runs changed near the end; else built anew.
    if (!wasValid) {
        treeInvalidate();
    } else if (added == removed.size()) {
        widthTree.resize(words.size() + 1);
        for (size_t j = first; j < first + added; ++j)
            treeAdd(j, knownOf(words[j]) - knownOf(removed[j - first]));
    } else if ((words.size() - first) * 16 <= words.size()) {
        treeAppend(first);
    } else {
        treeInvalidate();
    }
}

// A tab is measured as tabWidth spaces wherever it stands, so its width does not depend on the
// text before it and can be stored with the run.
QString TextLine::tabText() const {
    // One shared text per width, not one per line.
    static QHash<int, QString> tabs;
    if (tabWidth <= 0)
        return QString();
    auto it = tabs.constFind(tabWidth);
    if (it == tabs.cend())
        it = tabs.insert(tabWidth, QString(tabWidth, QLatin1Char(' ')));
    return *it;
}

void TextLine::setTabWidth(int width) {
    // Kept in 16 bits: -3 becomes 0 and 70000 becomes 32767. The widths go because those of tabs
    // follow this value.
    tabWidth = qint16(std::clamp(width, 0, 0x7FFF));
    forgetWidths();
}

// Stretches are left as they are: stretchesOf compares their own font and size before it uses
// them. The runs set aside by layOut are cleared too, or unlay would bring back widths that no
// longer hold.
void TextLine::forgetWidths() {
    for (TextSegment& s : words)
        s.width = -1;
    knownWidth = 0;
    allUnmeasured = true;
    treeInvalidate();
    if (pending) {
        pending->unmeasured.clear();
        pending->laidUnmeasured.clear();
        for (TextSegment& s : pending->laidRemoved)
            s.width = -1;
    }
}

QString TextLine::CharToDisplayAt(const GapBuffer& buffer, int index, bool showInvisible) const {
    const QString c = buffer.getCharAt(offset + index);
    if (c == QLatin1String("\t"))
        return tabText();
    if (c == QLatin1String("\n") || c == QLatin1String("\r"))
        return showInvisible ? kPilcrow : QString();
    return c;
}

// Unlike segmentText, which gives the text to measure by, a shown line end is a single space here.
QString TextLine::segmentDisplay(const GapBuffer& buffer, const TextSegment& s,
                                 bool showInvisible) const {
    switch (s.Type) {
    case Space:
        return QStringLiteral(" ");
    case Tab:
        return tabText();
    case LineEnd:
        return showInvisible ? QStringLiteral(" ") : QString();
    default:
        return runText(buffer, textStart(s), s.length());
    }
}

void TextLine::setStyle(LineGraphics& g, const TextSegment& s) const {
    g.setBold(s.bold);
    g.setItalic(s.italic);
    g.setUnderline(s.underline);
}

// Builds the tree in one pass, each node adding its sum to the next node that covers it. Widths 3,
// 1, 4, 2 give nodes 1 to 4 the sums 3, 4, 4 and 10. Node 0 stays 0 and makes the size one more
// than the number of runs.
void TextLine::treeBuild() {
    const size_t n = words.size();
    // Room for the runs typing adds (see words): the sums are not moved to
    // new memory by a key.
    if (widthTree.capacity() < n + 1 + n / 32)
        widthTree.reserve(n + 1 + n / 8 + 16);
    widthTree.assign(n + 1, 0.0);
    for (size_t p = 1; p <= n; ++p) {
        widthTree[p] += knownOf(words[p - 1]);
        const size_t parent = p + lowBit(p);
        if (parent <= n)
            widthTree[parent] += widthTree[p];
    }
    runsVisited += qint64(n);
}

// Adds delta to the nodes that cover the run: for index 2 among 8 runs these are 3, 4 and 8.
// Without a valid tree it does nothing, as treeBuild will read the width from the run.
void TextLine::treeAdd(size_t index, double delta) {
    if (!treeValid() || delta == 0)
        return;
    for (size_t p = index + 1; p < widthTree.size(); p += lowBit(p)) {
        widthTree[p] += delta;
        ++runsVisited;
    }
}

// Keeps the nodes of the first from runs and adds the later ones. They must come in rising order:
// each new node is worked out by widthBefore from nodes already there.
void TextLine::treeAppend(size_t from) {
    widthTree.resize(from + 1);
    if (widthTree.capacity() < words.size() + 1)
        widthTree.reserve(words.size() + 1 + words.size() / 8 + 16);
    for (size_t i = from; i < words.size(); ++i) {
        const size_t p = i + 1;
        // Node p holds run i and the runs (p - lowbit(p), p - 1].
        widthTree.push_back(knownOf(words[i]) + widthBefore(i) - widthBefore(p - lowBit(p)));
    }
}

// The width of the first n runs. With widths 3, 1, 4, 2 and n = 3 it adds node 3 (4) and node 2
// (4) to 8. The tree must be valid; runs not measured yet count 0.
double TextLine::widthBefore(size_t n) const {
    double sum = 0;
    for (size_t p = n; p > 0; p -= lowBit(p)) {
        sum += widthTree[p];
        ++runsVisited;
    }
    return sum;
}

// Finds the run that holds x by halving steps. With widths 3, 1, 4, 2 and x = 5, node 4 (10) is
// too wide, node 2 (4) is passed and leaves 1, and node 3 (4) is too wide: run 2, which goes from
// 4 to 8. Past the end the number of runs comes back, so callers limit it.
size_t TextLine::runAtX(double x) const {
    const size_t n = widthTree.size() - 1;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    size_t pos = 0;
    for (; step > 0; step /= 2) {
        ++runsVisited;
        if (pos + step <= n && widthTree[pos + step] <= x) {
            pos += step;
            x -= widthTree[pos];
        }
    }
    return pos;
}

// Measures first, so that the tree is not built while runs still count 0 for want of a width.
void TextLine::ensureTree(const GapBuffer& buffer, LineGraphics& g, bool showInv) {
    wholeWidth(buffer, g, showInv);
    if (!treeValid())
        treeBuild();
}

namespace {
// The first grapheme boundary at or after pos in text.
int graphemeCutAt(const QString& text, int pos) {
    if (pos <= 0 || pos >= text.size())
        return std::clamp(pos, 0, int(text.size()));
    // Just a window of 16 units before and 64 after pos is looked at, so a cut in a very long text
    // costs no more than one in a short one. An e followed by a combining accent, asked at 1,
    // gives 2.
    const int from = std::max(0, pos - 16);
    const int to = std::min(int(text.size()), pos + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(pos - from);
    if (finder.isAtBoundary())
        return pos;
    const int next = int(finder.toNextBoundary());
    return next < 0 ? to : from + next;
}

// The grapheme boundaries of text, 0 and its length included.
std::vector<int> graphemeBoundaries(const QString& text) {
    std::vector<int> cuts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary gives -1 at the end, which stops the loop. Empty text leaves the single entry
    // 0, so the caller checks for at least two.
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        cuts.push_back(int(p));
    if (cuts.back() != text.size())
        cuts.push_back(int(text.size()));
    return cuts;
}
}  // namespace

// Gives the stretches of the long run at index, measured for the surface's font. The reference
// points into stretches and may not be used after an entry is added or taken out.
const TextLine::Stretches& TextLine::stretchesOf(const GapBuffer& buffer, LineGraphics& g,
                                                 size_t index) {
    if (!stretches)
        stretches = std::make_unique<std::vector<std::pair<size_t, Stretches>>>();
    Stretches* found = nullptr;
    for (auto& entry : *stretches)
        if (entry.first == index)
            found = &entry.second;
    if (!found) {
        stretches->emplace_back(index, Stretches());
        found = &stretches->back().second;
    }
    const TextSegment& s = words[index];
    const bool measured = !found->starts.empty() && found->font == g.textFont() && found->size == g.textSize();
    Stretches& r = *found;
    if (&r == found && measured) {
        if (r.stale)
            measureStale(buffer, g, s, r);
        return r;
    }
    r.font = g.textFont();
    r.size = g.textSize();
    // One unmeasured stretch over the whole run, which measureStale cuts into pieces.
    r.starts = {0};
    r.widths = {-1};
    r.ends.clear();
    r.stale = true;
    measureStale(buffer, g, s, r);
    return r;
}

// Rebuilds three lists in step: starts count from the run's start, widths are per stretch, and
// ends are the running sums, so widths 5, 7, 4 give ends 5, 12, 16. Stretches that have a width
// are taken over without reading their text.
void TextLine::measureStale(const GapBuffer& buffer, LineGraphics& g, const TextSegment& s, Stretches& r) {
    // Each stale stretch is cut again into pieces of about kStretch units
    // and measured; only its own text is read.
    setStyle(g, s);
    std::vector<int> starts;
    std::vector<double> widths;
    starts.reserve(r.starts.size());
    widths.reserve(r.starts.size());
    for (size_t k = 0; k < r.starts.size(); ++k) {
        if (r.widths[k] >= 0) {
            starts.push_back(r.starts[k]);
            widths.push_back(r.widths[k]);
            continue;
        }
        const int from = r.starts[k];
        const int to = k + 1 < r.starts.size() ? r.starts[k + 1] : s.length();
        const QString text = runText(buffer, textStart(s) + from, to - from);
        for (int p = 0; p < text.size();) {
            // A piece ends at a grapheme boundary, so a character and its marks are measured
            // together; p + 1 at least keeps the loop moving.
            const int next = std::max(graphemeCutAt(text, p + kStretch), p + 1);
            starts.push_back(from + p);
            widths.push_back(g.stringWidth(text.mid(p, next - p)));
            p = next;
        }
    }
    r.starts = std::move(starts);
    r.widths = std::move(widths);
    r.ends.resize(r.widths.size());
    double x = 0;
    for (size_t k = 0; k < r.widths.size(); ++k) {
        x += r.widths[k];
        r.ends[k] = x;
    }
    r.stale = false;
}

// Takes an edit in offsets of the run: the stretches it touches become one, marked by -1, and the
// later ones move by shift. With starts 0, 256, 512 and one unit typed at 256, the first two join
// and the starts become 0 and 513.
void TextLine::Stretches::edit(int from, int oldEnd, int shift, int oldLength) {
    if (starts.empty())
        return;
    // The stretch before the edit joins in: a mark typed at a stretch's
    // start belongs to the grapheme before it.
    auto holding = [&](int at) {
        return size_t(std::upper_bound(starts.begin(), starts.end(), std::max(at, 0)) - starts.begin()) - 1;
    };
    const size_t k0 = holding(from - 1);
    const size_t k1 = oldEnd >= oldLength ? starts.size() - 1 : holding(oldEnd);
    widths[k0] = -1;
    starts.erase(starts.begin() + std::ptrdiff_t(k0) + 1, starts.begin() + std::ptrdiff_t(k1) + 1);
    widths.erase(widths.begin() + std::ptrdiff_t(k0) + 1, widths.begin() + std::ptrdiff_t(k1) + 1);
    for (size_t k = k0 + 1; k < starts.size(); ++k)
        starts[k] += shift;
    ends.clear();
    stale = true;
}

// The width of the first n units of a run. Blanks, tabs and line ends have no inner places, so n
// of 1 or more gives their whole width.
double TextLine::runPrefixWidth(const GapBuffer& buffer, LineGraphics& g, size_t index, int n,
                                bool showInv) {
    const TextSegment& s = words[index];
    if (n <= 0)
        return 0;
    if (s.Type != Word) {
        setStyle(g, s);
        return g.stringWidth(segmentText(buffer, textStart(s) - s.offset, s, tabText(), showInv));
    }
    if (s.length() <= kLongRun) {
        setStyle(g, s);
        return g.stringWidth(runText(buffer, textStart(s), std::min(n, s.length())));
    }
    const Stretches& r = stretchesOf(buffer, g, index);
    if (n >= s.length() || r.starts.empty())
        return r.ends.empty() ? 0.0 : r.ends.back();
    // With starts 0, 256, 512 and n = 600, the sum of the first two stretches is taken and just
    // units 512 to 599 are measured.
    const size_t k = size_t(std::upper_bound(r.starts.begin(), r.starts.end(), n) - r.starts.begin()) - 1;
    const double before = k > 0 ? r.ends[k - 1] : 0.0;
    if (n == r.starts[k])
        return before;
    setStyle(g, s);
    return before + g.stringWidth(runText(buffer, textStart(s) + r.starts[k], n - r.starts[k]));
}

// Stored widths belong to one font, size and setting for invisible marks. This has to run before
// they are read for a surface, or widths of another font would mix with new ones.
void TextLine::holdWidthsFor(LineGraphics& g, bool showInv) {
    const MeasureFont font(g.textFont());
    const int size = g.textSize();
    if (font == widthFont && size == widthSize && showInv == widthInvisible)
        return;
    forgetWidths();
    widthFont = font;
    widthSize = qint16(size);
    widthInvisible = showInv;
}

double TextLine::runWidth(const GapBuffer& buffer, LineGraphics& g, size_t index, bool showInv) {
    TextSegment& s = words[index];
    if (s.width >= 0)
        return s.width;
    if (s.Type == Word && s.length() > kLongRun) {
        const Stretches& r = stretchesOf(buffer, g, index);
        s.width = float(r.ends.empty() ? 0.0 : r.ends.back());
    } else {
        setStyle(g, s);
        s.width = float(g.stringWidth(segmentText(buffer, textStart(s) - s.offset, s, tabText(), showInv)));
    }
    // The stored float is added, not the double that was measured, so that taking the run out
    // later subtracts the same number. In the tree the run counted 0 until now, so its whole width
    // is the change.
    knownWidth += s.width;
    treeAdd(index, knownOf(s));
    return s.width;
}

// Sees to it that the runs have widths and returns their sum. After a noted edit just the runs
// listed in pending are measured, so the measuring follows the edit and not the line's length.
double TextLine::wholeWidth(const GapBuffer& buffer, LineGraphics& g, bool showInv) {
    holdWidthsFor(g, showInv);
    if (allUnmeasured) {
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i].width < 0)
                runWidth(buffer, g, i, showInv);
        allUnmeasured = false;
    } else if (pending && !pending->unmeasured.empty()) {
        for (int i : pending->unmeasured)
            if (size_t(i) < words.size() && words[size_t(i)].width < 0)
                runWidth(buffer, g, size_t(i), showInv);
        pending->unmeasured = {};
    }
    // Noted edits outlast the measuring, since the next colouring needs them.
    if (pending && !pending->edited && pending->unmeasured.empty())
        pending.reset();
    return knownWidth;
}

// The width of the first count units; a negative count or one past the end means the whole line.
double TextLine::TextWidth(const GapBuffer& buffer, LineGraphics& g, bool showInvisible, int count) {
    if (count == 0)
        return 0;
    ensureWords(buffer, 0);
    layOut(buffer);
    if (words.empty())
        return count < 0 ? 0 : g.stringWidth(buffer.getText(offset, std::min(count, length())));
    if (count < 0 || count >= length())
        return wholeWidth(buffer, g, showInvisible);
    if (usesTree()) {
        ensureTree(buffer, g, showInvisible);
        // The first run that ends at or after count.
        const auto at = std::partition_point(words.begin(), words.end(),
                                             [count](const TextSegment& s) { return s.EndOffset() < count; });
        // For runs 0 to 2, 2 to 3 and 3 to 6, count 4 finds the third: the sum of two runs and one
        // unit of the third.
        const size_t i = size_t(at - words.begin());
        if (i >= words.size())
            return widthBefore(i);
        ++runsVisited;
        if (at->Type == Word && count < at->EndOffset())
            return widthBefore(i) + runPrefixWidth(buffer, g, i, count - at->offset, showInvisible);
        // count is at the run's end, or inside a mark such as CR LF, which counts whole.
        return widthBefore(i + 1);
    }
    holdWidthsFor(g, showInvisible);
    double x = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        ++runsVisited;
        const TextSegment& s = words[i];
        if (s.Type == Word && count < s.EndOffset())
            return x + runPrefixWidth(buffer, g, i, count - s.offset, showInvisible);
        x += runWidth(buffer, g, i, showInvisible);
        if (count <= s.EndOffset())
            break;
    }
    return x;
}

// Gives the caret offset in the line nearest to x: first the run is found, then the stretch of a
// long word, then the grapheme. Left of the line it is 0.
int TextLine::OffsetAtX(const GapBuffer& buffer, LineGraphics& g, bool showInv, double x) {
    ensureWords(buffer, 0);
    layOut(buffer);
    if (words.empty() || x <= 0)
        return 0;
    holdWidthsFor(g, showInv);
    double left = 0;
    size_t first = 0;
    if (usesTree()) {
        ensureTree(buffer, g, showInv);
        first = std::min(runAtX(x), words.size() - 1);
        left = widthBefore(first);
    }
    for (size_t i = first; i < words.size(); ++i) {
        ++runsVisited;
        const TextSegment& s = words[i];
        const double w = runWidth(buffer, g, i, showInv);
        // An x on the border of two runs belongs to the later one; the last run is kept even when
        // x is past it.
        if (x >= left + w && i + 1 < words.size()) {
            left += w;
            continue;
        }
        const double local = x - left;
        if (local >= w)
            return s.EndOffset();
        // A blank, tab or line end is not divided: the caret goes to the nearer side, and from the
        // middle on to the far side.
        if (s.Type != Word)
            return local >= w / 2 ? s.EndOffset() : s.offset;
        // The stretch that holds x (the whole run when it is short), then
        // the grapheme boundaries inside it by halving.
        int from = 0, to = s.length();
        double base = 0;
        if (s.length() > kLongRun) {
            const Stretches& r = stretchesOf(buffer, g, i);
            // With ends 5, 12, 16 and local 12 this gives stretch 2, which starts at 12; base is
            // then 12.
            const size_t k = size_t(std::upper_bound(r.ends.begin(), r.ends.end(), local) - r.ends.begin());
            if (k >= r.starts.size())
                return s.EndOffset();
            from = r.starts[k];
            to = k + 1 < r.starts.size() ? r.starts[k + 1] : s.length();
            base = k > 0 ? r.ends[k - 1] : 0.0;
        }
        const QString text = runText(buffer, textStart(s) + from, to - from);
        const std::vector<int> cuts = graphemeBoundaries(text);
        if (cuts.size() < 2)
            return s.offset + from;
        setStyle(g, s);
        // Measures from the stretch's start as runPrefixWidth does, so that an offset found here
        // fits the x that TextWidth gives for it.
        auto widthTo = [&](size_t c) { return c == 0 ? base : base + g.stringWidth(text.left(cuts[c])); };
        // The first boundary whose width reaches x.
        size_t lo = 1, hi = cuts.size() - 1;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (widthTo(mid) >= local)
                hi = mid;
            else
                lo = mid + 1;
        }
        // The middle of the character, on the whole pixels the caret is
        // drawn at.
        const double after = widthTo(lo), before = widthTo(lo - 1);
        // With left 0, before 10.4 and after 18.9, the middle is 18 - 8 / 2.0 = 14: an x of 14
        // gives the boundary behind the character, 13 the one before it.
        const double middle = int(left + after) - left - int(after - before) / 2.0;
        const int chosen = local >= middle ? cuts[lo] : cuts[lo - 1];
        return s.offset + from + chosen;
    }
    return length();
}

// Works on the stored widths and measures nothing, so the line has to be measured first, as Paint
// does. An x on a border gives the earlier run, one past the end the last run. The pointer holds
// until the runs change.
const TextSegment* TextLine::LocalSegmentForXPos(int x) const {
    double p = 0;
    for (const TextSegment& s : words) {
        if (p <= x && x <= p + s.width)
            return &s;
        p += s.width;
    }
    return words.empty() ? nullptr : &words.back();
}

void TextLine::AppendHighlightedWords(std::vector<std::shared_ptr<CharSelection>>& selections,
                                      int lineIndex) const {
    if (!backgroundRuns)
        return;
    // Runs not yet laid out on edits since they were made: their ends are
    // moved as the text moved (an end inside the changed text goes to its
    // end).
    const bool moving = pending && pending->edited && !pending->laid;
    auto now = [&](int p) {
        // With from 10, oldEnd 12 and shift 3, 10 stays, 11 and 12 become 15, and 20 becomes 23.
        if (!moving || p <= pending->from)
            return p;
        return p >= pending->oldEnd ? p + pending->shift : pending->oldEnd + pending->shift;
    };
    for (const TextSegment& s : words)
        if (s.hasBackgroundColor) {
            const int from = now(s.offset), to = now(s.EndOffset());
            if (to > from)
                selections.push_back(std::make_shared<CharSelection>(offset + from, to - from, lineIndex,
                                                                     lineIndex, s.backgroundColor));
        }
}

// A run's own colour counts just after a colouring; until then the caller's text colour is used.
// The line's bold, underline and italic are added to the run's.
void TextLine::styleForDrawing(LineGraphics& g, const TextSegment& s, RgbColor textColor,
                               RgbColor markColor) const {
    if (s.Type == Word)
        g.setForeColor(highlighted ? s.textColor : textColor);
    else
        g.setForeColor(markColor);
    g.setBold(s.bold || bold);
    g.setUnderline(s.underline || underline);
    g.setItalic(s.italic || italic);
}

// x is the run's left edge and y the baseline. Signs for blanks and tabs are drawn in the room
// measured for their spaces; the callers pass a mark just when invisible characters are to show.
void TextLine::drawSegment(const GapBuffer& buffer, LineGraphics& g, const TextSegment& s, double x,
                           double y) {
    QString text;
    switch (s.Type) {
    case Space:
        text = kMiddleDot;
        break;
    case Tab:
        text = kTabArrow;
        break;
    case LineEnd:
        text = kPilcrow;
        break;
    default:
        text = runText(buffer, textStart(s), s.length());
    }
    g.drawString(text, int(x), int(y));
}

void TextLine::Paint(const GapBuffer& buffer, LineGraphics& g, double x, double y,
                     RgbColor textColor, bool showInv, bool drawLeadingWhitespace) {
    ensureWords(buffer, textColor);
    layOut(buffer);
    // Only the runs whose width is unknown are measured; only the ones
    // that show are drawn, and the walk ends at the surface's right edge.
    const double whole = wholeWidth(buffer, g, showInv);
    const bool rowShows = y >= 0 && y <= g.height() + g.textHeight();
    const RgbColor mark = EditFieldGlobals::DarkerColor(g.highlightColor(), 50);
    double cx = x, skipped = 0;
    bool wordCame = false;
    // The jump is for a line that uses the tree, starts left of the surface and lies in a row that
    // shows; otherwise it counts as done.
    bool jumped = !usesTree() || x >= 0 || !rowShows;
    for (size_t i = 0; i < words.size(); ++i) {
        ++runsVisited;
        if (!jumped && (words[i].Type == Word || drawLeadingWhitespace)) {
            // Scrolled right: go straight to the run before the one at the
            // surface's left edge.
            jumped = true;
            if (!treeValid())
                treeBuild();
            const double before = widthBefore(i);
            // cx still equals x here, because skipped blanks do not move it. The surface's edge 0
            // is thus -x behind the start of run i: with before 20 and x at -500, the run at 520
            // is looked up.
            const size_t to = std::min(runAtX(before - x), words.size());
            if (to > i + 1) {
                // Without this, blanks right after the jump would be taken for leading ones and
                // left out.
                wordCame = wordCame || words[i].Type == Word;
                cx += widthBefore(to - 1) - before;
                i = to - 1;
            }
        }
        const TextSegment& s = words[i];
        if (s.Type != Word && !drawLeadingWhitespace && !wordCame) {
            // Leading blanks do not move cx, so the first word is painted at x; their width is
            // taken off lineWidth below.
            skipped += s.width;
            continue;
        }
        if (s.Type == Word)
            wordCame = true;
        // The walk can end early because whole is known already and skipped grows just before the
        // first word, so lineWidth comes out the same.
        if (!rowShows || cx >= g.width())
            break;
        if (cx + s.width >= 0 && (s.Type == Word || showInv)) {
            styleForDrawing(g, s, textColor, mark);
            if (s.Type == Word && s.length() > kLongRun)
                paintLongRun(buffer, g, i, cx, y);
            else
                drawSegment(buffer, g, s, cx, y);
        }
        cx += s.width;
    }
    // A line of blanks alone paints nothing; with skipped set to whole its width is exactly 0,
    // free of rounding from the separate sums.
    if (!wordCame && !drawLeadingWhitespace)
        skipped = whole;
    lineWidth = whole - skipped;
    if (folded) {
        const QImage trail = EditFieldGlobals::BlockFoldedTrailImage();
        if (!trail.isNull())
            g.drawPicture(trail, int(x + lineWidth + 3),
                          int((y - g.textAscent()) + (g.textHeight() - trail.height()) / 2.0 + 1));
    }
}

void TextLine::paintLongRun(const GapBuffer& buffer, LineGraphics& g, size_t index, double cx,
                            double y) {
    // Only the stretches that show are drawn: a run of a million
    // characters costs what its visible part costs.
    const Stretches& r = stretchesOf(buffer, g, index);
    const TextSegment& s = words[index];
    // -cx is the surface's left edge in the run: with cx at -1000, the first stretch that ends
    // past 1000 is the first to draw.
    size_t k = size_t(std::upper_bound(r.ends.begin(), r.ends.end(), -cx) - r.ends.begin());
    for (; k < r.starts.size(); ++k) {
        const double x0 = cx + (k > 0 ? r.ends[k - 1] : 0.0);
        if (x0 >= g.width())
            break;
        const int end = k + 1 < r.starts.size() ? r.starts[k + 1] : s.length();
        g.drawString(runText(buffer, textStart(s) + r.starts[k], end - r.starts[k]), int(x0), int(y));
    }
}

namespace {
// The units of text from p on that fit in less than room, at least one
// grapheme; their width goes to used. Pieces of about guess units are
// measured and added up, halving the piece where it overflows, so a row
// costs about its own length in measured characters. guess becomes the
// row's count.
int fitPrefix(LineGraphics& g, const QString& text, int p, double room, int& guess, double& used) {
    const int n = int(text.size());
    // With room 100, units 10 wide and guess 32, pieces of 32 and 16 overflow, 8 fit, then 8, 4
    // and 2 overflow, 1 more fits and the next does not, so 9 units are taken. The next row starts
    // with 9, which fit at once.
    int q = p, step = std::max(1, guess);
    bool first = true;
    used = 0;
    double single = 0;
    while (q < n) {
        const int next = std::max(graphemeCutAt(text, std::min(n, q + step)), q + 1);
        const double w = g.stringWidth(text.mid(q, next - q));
        if (used + w < room) {
            used += w;
            q = next;
            if (first)
                step = std::max(1, step / 8);
            first = false;
            continue;
        }
        first = false;
        if (step == 1) {
            single = w;
            // Without this the caller would get 0 units, and its loop would not move on.
            if (q == p) {  // one grapheme wider than the room
                used = single;
                q = next;
            }
            break;
        }
        step = std::max(1, step / 2);
    }
    guess = std::max(1, q - p);
    return q - p;
}
}  // namespace

// Breaks a word into rows at grapheme boundaries, moving cx, y and rows on for the caller. It
// returns false when wrapping is off and the word needs another row, which ends the line's
// printing.
bool TextLine::printLongWord(const GapBuffer& buffer, LineGraphics& g, const TextSegment& s,
                             int left, int wrapWidth, bool wrap, double& cx, double& y, int& rows) {
    const QString text = runText(buffer, textStart(s), s.length());
    int guess = 32;
    for (int p = 0; p < text.size();) {
        double w = 0;
        const int k = fitPrefix(g, text, p, wrapWidth, guess, w);
        // A piece is measured against a full row, not the room left in this one. If it does not
        // fit behind what is there it starts a new row; at the row's start it is drawn even when
        // wider.
        if (cx > left && cx + w > left + wrapWidth) {
            if (!wrap)
                return false;
            y += g.textHeight();
            cx = left;
            ++rows;
        }
        if (s.hasBackgroundColor) {
            const RgbColor previous = g.foreColor();
            // fillRect takes its colour from the surface, so the text colour is put back before
            // the word is drawn.
            g.setForeColor(s.backgroundColor);
            g.fillRect(int(std::ceil(cx)), int(y - g.textAscent()), int(std::ceil(w)), g.textHeight() + 1);
            g.setForeColor(previous);
        }
        // Rows above or below the surface are not drawn, but they still move y and count in rows.
        if (y >= 0 && y <= g.height() + g.textHeight())
            g.drawString(text.mid(p, k), int(cx), int(y));
        cx += w;
        lineWidth += w;
        p += k;
        // After the last piece cx stays behind it, so the next run goes on in the same row.
        if (p < text.size()) {
            if (!wrap)
                return false;
            y += g.textHeight();
            cx = left;
            ++rows;
        }
    }
    return true;
}

// Prints the line in rows of wrapWidth and returns how many it took. With left 0, wrapWidth 100
// and runs 60, 10 and 50 wide, the third would end at 120, so it starts a second row and the
// result is 2. Without wrapping, printing stops where a further row would be needed.
int TextLine::PrinterPaint(const GapBuffer& buffer, LineGraphics& g, double x, double y,
                           int wrapWidth, RgbColor textColor, bool showInv, bool wrap) {
    const int left = int(x);
    int rows = 1;
    ensureWords(buffer, textColor);
    layOut(buffer);
    lineWidth = 0;
    double cx = x;
    const RgbColor mark = EditFieldGlobals::DarkerColor(g.highlightColor(), 50);
    // The screen's stored widths are left alone: the printer measures with
    // its own font.
    for (const TextSegment& s : words) {
        // The style is set before the width is taken, as the surface measures in its current font.
        styleForDrawing(g, s, textColor, mark);
        const bool longWord = s.Type == Word && s.length() > kLongRun;
        double w = 0;
        if (!longWord) {
            w = g.stringWidth(segmentText(buffer, textStart(s) - s.offset, s, tabText(), showInv));
            if (w <= 0 || cx + w <= left + wrapWidth || (w > wrapWidth && s.Type != Word)) {
                // Fits; or one mark wider than a row, which gets a row of
                // its own.
                if (w > 0 && cx + w > left + wrapWidth && cx > left) {
                    if (!wrap)
                        break;
                    y += g.textHeight();
                    cx = left;
                    ++rows;
                }
            } else if (w <= wrapWidth) {
                if (!wrap)
                    break;
                y += g.textHeight();
                cx = left;
                ++rows;
            } else {
                if (!printLongWord(buffer, g, s, left, wrapWidth, wrap, cx, y, rows))
                    break;
                // printLongWord has drawn the word and moved cx and lineWidth, so the steps below
                // must not run for it.
                continue;
            }
        } else {
            if (!printLongWord(buffer, g, s, left, wrapWidth, wrap, cx, y, rows))
                break;
            continue;
        }
        if (s.hasBackgroundColor && s.Type != LineEnd) {
            const RgbColor previous = g.foreColor();
            g.setForeColor(s.backgroundColor);
            g.fillRect(int(std::ceil(cx)), int(y - g.textAscent()), int(std::ceil(w)), g.textHeight() + 1);
            g.setForeColor(previous);
        }
        if ((s.Type == Word || showInv) && cx + w >= 0 && cx < g.width() && y >= 0 &&
            y <= g.height() + g.textHeight())
            drawSegment(buffer, g, s, cx, y);
        cx += w;
        // The widths of all rows add up here, so for a wrapped line this is the length it would
        // have in a single row.
        lineWidth += w;
    }
    return rows;
}
