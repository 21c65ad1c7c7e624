/*
 * Compiles a pattern once with PCRE2 and runs searches over UTF-16 text through one match data
 * block that is reused each time. A search stores PCRE2's return code in lastResult and leaves the
 * offsets in that block; the group and partial-start readers interpret the two together, so they
 * speak of the latest search only. Copies of a LineRegex share this state, results included. The
 * remaining methods read facts from the pattern itself: how far back it looks and which units a
 * match must hold. A pattern that fails to compile leaves compiled null, and searches then report
 * no match.
 */
#include "LineRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <vector>

// Const searches can write here because the constness of a shared_ptr does not reach the object it
// points to.
struct LineRegex::Compiled {
    ~Compiled() {
        if (data)
            pcre2_match_data_free(data);
        if (code)
            pcre2_code_free(code);
        if (anchoredCode)
            pcre2_code_free(anchoredCode);
    }
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    // The latest pcre2_match return code: positive is the highest group set plus one, negative is
    // no match, a partial match or an error.
    int lastResult = 0;
    // Set once partial JIT code was asked for, whether or not that worked, so it is asked for
    // once.
    bool partialCompiled = false;
    // Kept so that the anchored variant is compiled under the same case and dot rules.
    uint32_t options = 0;
    // The pattern compiled anchored, when first needed: an anchored search
    // asked for at match time runs without the JIT.
    pcre2_code* anchoredCode = nullptr;
    // Stays true when the anchored compile fails, so a failure is not repeated on every search.
    bool anchoredTried = false;
};

namespace {
// One JIT stack for all searches, larger than PCRE2's default so lazy and
// look-around patterns over long lines do not run out of it.
pcre2_match_context* matchContext() {
    // Built on first use and never freed. Because the stack is shared, searches of two different
    // LineRegex objects must not run at once on two threads either.
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        // Starts at 32 KB and may grow to 1 MB; a search that needs more ends with a negative
        // code, which callers see as no match.
        pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        // With a null callback, PCRE2 takes the last argument as the stack itself.
        pcre2_jit_stack_assign(c, nullptr, stack);
        return c;
    }();
    return context;
}
}  // namespace

LineRegex::LineRegex(const QString& pattern, bool caseSensitive, bool dotMatchesEverything)
    : mPattern(pattern) {
    // PCRE2_MATCH_INVALID_UTF lets a text with a lone surrogate be searched instead of rejected;
    // the pattern itself must still be valid UTF-16.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (!caseSensitive)
        options |= PCRE2_CASELESS;
    if (dotMatchesEverything)
        options |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                     options, &error, &errorOffset, nullptr);
    if (!code)
        return;
    auto c = std::make_shared<Compiled>();
    c->code = code;
    c->options = options;
    // The result is not checked: without JIT code pcre2_match falls back to its interpreter. Code
    // for partial matching is added later by matchWithin.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // Sized from the pattern, so every group has room; the anchored variant has the same groups
    // and can share the block.
    c->data = pcre2_match_data_create_from_pattern(code, nullptr);
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    mCaptureCount = int(count);
    compiled = std::move(c);
}

bool LineRegex::match(QStringView text, qsizetype start) const {
    // A start equal to the size is allowed, since an empty match or one of $ can be found there.
    if (!compiled || start < 0 || start > text.size())
        return false;
    // The whole text is passed with a start offset, not a cut-off tail, so that look-behinds and
    // \b see the units before start.
    compiled->lastResult = pcre2_match(compiled->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                                       PCRE2_SIZE(text.size()), PCRE2_SIZE(start), 0, compiled->data,
                                       matchContext());
    return compiled->lastResult >= 0;
}

// Callers must have checked compiled first. Both JIT modes are requested because matchAt searches
// in complete mode and matchWithin in partial mode.
const pcre2_real_code_16* LineRegex::anchored() const {
    if (!compiled->anchoredTried) {
        compiled->anchoredTried = true;
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        compiled->anchoredCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(mPattern.utf16()),
                                               PCRE2_SIZE(mPattern.size()), compiled->options | PCRE2_ANCHORED,
                                               &error, &errorOffset, nullptr);
        if (compiled->anchoredCode)
            pcre2_jit_compile(compiled->anchoredCode, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
    }
    return compiled->anchoredCode;
}

bool LineRegex::matchAt(QStringView text, qsizetype start) const {
    if (!compiled || start < 0 || start > text.size())
        return false;
    const pcre2_code* code = anchored();
    // When the anchored variant could not be made, the same restriction is passed as a match
    // option.
    compiled->lastResult = pcre2_match(code ? code : compiled->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                                       PCRE2_SIZE(text.size()), PCRE2_SIZE(start), code ? 0u : PCRE2_ANCHORED,
                                       compiled->data, matchContext());
    return compiled->lastResult >= 0;
}

int LineRegex::matchWithin(QStringView text, qsizetype start, bool anchored) const {
    if (!compiled || start < 0 || start > text.size())
        return 0;
    if (!compiled->partialCompiled) {
        // Adds partial-mode code beside the complete-mode code; without it these searches would
        // run in the interpreter.
        pcre2_jit_compile(compiled->code, PCRE2_JIT_PARTIAL_HARD);
        compiled->partialCompiled = true;
    }
    const pcre2_code* code = anchored ? this->anchored() : nullptr;
    // PCRE2_PARTIAL_HARD stops as soon as the end of the text is reached, even if a full match is
    // already possible. So a+ over "xaa" gives -1 with partialStart 1, as another "a" could
    // follow, while over "aab" it gives 1.
    compiled->lastResult = pcre2_match(code ? code : compiled->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                                       PCRE2_SIZE(text.size()), PCRE2_SIZE(start),
                                       PCRE2_PARTIAL_HARD | (anchored && !code ? PCRE2_ANCHORED : 0u),
                                       compiled->data, matchContext());
    if (compiled->lastResult == PCRE2_ERROR_PARTIAL)
        return -1;
    if (compiled->lastResult < 0)
        return 0;
    // An attempt at the text's end reads no character, so its word
    // boundaries, line ends and look-aheads say nothing of the text that
    // may follow: a match found there (empty, as /\bfun|/ gives) may be
    // another or longer once more text comes.
    if (qsizetype(pcre2_get_ovector_pointer(compiled->data)[0]) >= text.size()) {
        // Recorded as partial so that partialStart returns this position and the group readers
        // return -1.
        compiled->lastResult = PCRE2_ERROR_PARTIAL;
        return -1;
    }
    return 1;
}

namespace {
// Whether a look-behind opens inside another. Escapes, character classes,
// quoted stretches and comments are stepped over; a pattern in extended
// mode (its comments could hide brackets) counts as nested when it has a
// look-behind at all.
bool nestedLookbehind(const QString& pattern) {
    static const char* const openers[] = {"(?<=", "(?<!", "(*plb:", "(*nlb:", "(*naplb:",
                                          "(*positive_lookbehind:", "(*negative_lookbehind:",
                                          "(*non_atomic_positive_lookbehind:"};
    const int n = int(pattern.size());
    std::vector<bool> behind;  // per open group: a look-behind
    int inside = 0;            // open look-behinds
    bool any = false, extended = false;
    for (int i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('Q')) {
                const int end = pattern.indexOf(QLatin1String("\\E"), i + 2);
                // Lands on the E of \E, which the loop then steps past; without a closing \E the
                // rest of the pattern is quoted and the scan ends.
                i = end < 0 ? n : end + 1;
            } else {
                ++i;
            }
        } else if (c == QLatin1Char('[')) {
            // A class: "]" right after "[" or "[^" is a member.
            int j = i + 1;
            if (j < n && pattern[j] == QLatin1Char('^'))
                ++j;
            if (j < n && pattern[j] == QLatin1Char(']'))
                ++j;
            for (; j < n && pattern[j] != QLatin1Char(']'); ++j) {
                if (pattern[j] == QLatin1Char('\\'))
                    ++j;
                else if (pattern[j] == QLatin1Char('[') && j + 1 < n && pattern[j + 1] == QLatin1Char(':')) {
                    // Steps over a POSIX class so that its "]" does not end the outer one: in
                    // "[[:alpha:]]" the ":]" is at 8, j becomes 9, and the loop goes on to the
                    // real end at 10.
                    const int end = pattern.indexOf(QLatin1String(":]"), j + 2);
                    if (end > 0)
                        j = end + 1;
                }
            }
            i = j;
        } else if (c == QLatin1Char('(')) {
            if (pattern.mid(i, 3) == QLatin1String("(?#")) {
                // A comment ends at the first ")", whatever stands before it. Both its brackets
                // are consumed here, so nothing is pushed on the stack.
                const int end = pattern.indexOf(QLatin1Char(')'), i);
                i = end < 0 ? n : end;
                continue;
            }
            if (pattern.mid(i, 2) == QLatin1String("(?")) {
                // An x anywhere among the option letters counts, even in (?-x), which errs towards
                // reporting nesting.
                int j = i + 2;
                for (; j < n && (pattern[j].isLetter() || pattern[j] == QLatin1Char('-') || pattern[j] == QLatin1Char('^'));
                     ++j)
                    extended = extended || pattern[j] == QLatin1Char('x');
            }
            bool opens = false;
            for (const char* o : openers)
                opens = opens || pattern.mid(i, int(qstrlen(o))).compare(QLatin1String(o), Qt::CaseInsensitive) == 0;
            if (opens) {
                // Ordinary groups between the two do not hide the nesting: in (?<=a(?:(?<!b)c))
                // inside is still 1 when the second look-behind opens.
                if (inside > 0)
                    return true;
                any = true;
                ++inside;
            }
            // Ordinary groups are pushed too, so that each ")" pops the bracket it closes.
            behind.push_back(opens);
        } else if (c == QLatin1Char(')') && !behind.empty()) {
            if (behind.back())
                --inside;
            behind.pop_back();
        }
    }
    return any && extended;
}
}  // namespace

int LineRegex::maxLookbehind() const {
    if (!compiled)
        return 0;
    if (nestedLookbehind(mPattern))
        return kUnbounded;
    uint32_t characters = 0;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_MAXLOOKBEHIND, &characters);
    // A character outside the BMP takes two units.
    return int(std::min<uint32_t>(characters, kUnbounded / 2)) * 2;
}

namespace {
// The fixed unit the compiled pattern records under typeWhat and unitWhat;
// 0 for none. A unit recorded under (?i) may match its other case: only
// units that have none are taken.
char16_t recordedUnit(const pcre2_code* code, uint32_t typeWhat, uint32_t unitWhat) {
    uint32_t type = 0, unit = 0;
    pcre2_pattern_info(code, typeWhat, &type);
    // Type 1 alone means a unit was recorded; for the first unit PCRE2 also has type 2, which says
    // that matches begin at line starts and names no unit.
    if (type != 1)
        return 0;
    pcre2_pattern_info(code, unitWhat, &unit);
    const QChar c{char16_t(unit)};
    // Letters are refused even in a case-sensitive pattern, and a surrogate is only half a
    // character. For =\d+; both "=" and ";" pass, while for foo neither unit does.
    if (unit == 0 || unit > 0xFFFF || c.isSurrogate() || c.isLetter() || c.toLower() != c || c.toUpper() != c ||
        c.toCaseFolded() != c)
        return 0;
    return char16_t(unit);
}
}  // namespace

std::vector<char16_t> LineRegex::requiredUnits() const {
    std::vector<char16_t> units;
    if (!compiled)
        return units;
    // The start unit comes first; a pattern such as "[^"]*" records the quote at both ends but
    // lists it once.
    for (const char16_t unit : {startUnit(), recordedUnit(compiled->code, PCRE2_INFO_LASTCODETYPE,
                                                            PCRE2_INFO_LASTCODEUNIT)})
        if (unit != 0 && std::find(units.begin(), units.end(), unit) == units.end())
            units.push_back(unit);
    return units;
}

char16_t LineRegex::startUnit() const {
    return compiled ? recordedUnit(compiled->code, PCRE2_INFO_FIRSTCODETYPE, PCRE2_INFO_FIRSTCODEUNIT) : 0;
}

int LineRegex::partialStart() const {
    if (!compiled || compiled->lastResult != PCRE2_ERROR_PARTIAL)
        return -1;
    return int(pcre2_get_ovector_pointer(compiled->data)[0]);
}

int LineRegex::groupStart(int group) const {
    if (!compiled || compiled->lastResult < 0 || group < 0 || group > mCaptureCount)
        return -1;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(compiled->data);
    // Groups beyond those the match reports took no part.
    if (compiled->lastResult > 0 && group >= compiled->lastResult)
        return -1;
    const PCRE2_SIZE value = ovector[2 * group];
    // For (a)|(b) matching "b" the result is 3 and group 1 is unset, so it gives -1 here; matching
    // "a" the result is 2 and group 2 was already turned away above.
    return value == PCRE2_UNSET ? -1 : int(value);
}

// groupStart does all the checking, so the end offset is read only for a group that took part.
int LineRegex::groupEnd(int group) const {
    if (groupStart(group) < 0)
        return -1;
    return int(pcre2_get_ovector_pointer(compiled->data)[2 * group + 1]);
}
