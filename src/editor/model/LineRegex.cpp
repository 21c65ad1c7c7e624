#include "LineRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

struct LineRegex::Compiled {
    ~Compiled() {
        if (data)
            pcre2_match_data_free(data);
        if (code)
            pcre2_code_free(code);
    }
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    int lastResult = 0;
    bool partialCompiled = false;
};

namespace {
// One JIT stack for all searches, larger than PCRE2's default so lazy and
// look-around patterns over long lines do not run out of it.
pcre2_match_context* matchContext() {
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        pcre2_jit_stack_assign(c, nullptr, stack);
        return c;
    }();
    return context;
}
}  // namespace

LineRegex::LineRegex(const QString& pattern, bool caseSensitive, bool dotMatchesEverything)
    : mPattern(pattern) {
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
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    c->data = pcre2_match_data_create_from_pattern(code, nullptr);
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    mCaptureCount = int(count);
    compiled = std::move(c);
}

bool LineRegex::match(QStringView text, qsizetype start) const {
    if (!compiled || start < 0 || start > text.size())
        return false;
    compiled->lastResult = pcre2_match(compiled->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                                       PCRE2_SIZE(text.size()), PCRE2_SIZE(start), 0, compiled->data,
                                       matchContext());
    return compiled->lastResult >= 0;
}

int LineRegex::matchWithin(QStringView text, qsizetype start, bool anchored) const {
    if (!compiled || start < 0 || start > text.size())
        return 0;
    if (!compiled->partialCompiled) {
        pcre2_jit_compile(compiled->code, PCRE2_JIT_PARTIAL_HARD);
        compiled->partialCompiled = true;
    }
    compiled->lastResult = pcre2_match(compiled->code, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                                       PCRE2_SIZE(text.size()), PCRE2_SIZE(start),
                                       PCRE2_PARTIAL_HARD | (anchored ? PCRE2_ANCHORED : 0u),
                                       compiled->data, matchContext());
    if (compiled->lastResult == PCRE2_ERROR_PARTIAL)
        return -1;
    return compiled->lastResult >= 0 ? 1 : 0;
}

int LineRegex::maxLookbehind() const {
    if (!compiled)
        return 0;
    uint32_t units = 0;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_MAXLOOKBEHIND, &units);
    return int(units);
}

int LineRegex::groupStart(int group) const {
    if (!compiled || compiled->lastResult < 0 || group < 0 || group > mCaptureCount)
        return -1;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(compiled->data);
    // Groups beyond those the match reports took no part.
    if (compiled->lastResult > 0 && group >= compiled->lastResult)
        return -1;
    const PCRE2_SIZE value = ovector[2 * group];
    return value == PCRE2_UNSET ? -1 : int(value);
}

int LineRegex::groupEnd(int group) const {
    if (groupStart(group) < 0)
        return -1;
    return int(pcre2_get_ovector_pointer(compiled->data)[2 * group + 1]);
}
