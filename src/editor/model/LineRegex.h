#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

struct pcre2_real_code_16;

// A compiled regular expression (Perl-compatible, over UTF-16) for the
// colouring loops, which search short lines very many times: it keeps its
// compiled and JIT-compiled code and its match buffer between searches.
// Positions are UTF-16 offsets. Text that is not valid UTF-16 is searched
// safely (invalid units never match). Used on one thread at a time.
class LineRegex {
public:
    LineRegex() = default;
    LineRegex(const QString& pattern, bool caseSensitive, bool dotMatchesEverything);

    bool isValid() const { return compiled != nullptr; }
    const QString& pattern() const { return mPattern; }
    int captureCount() const { return mCaptureCount; }

    // Searches text from start. On a match the groups' positions stay
    // readable through groupStart/groupEnd until the next search.
    bool match(QStringView text, qsizetype start) const;
    // The search of match whose outcome is known not to depend on any text
    // after text's end: 1 a match, 0 none, -1 when the search read up to the
    // end (more text could change what it finds).
    // Anchored, only a match starting at start counts.
    int matchWithin(QStringView text, qsizetype start, bool anchored = false) const;
    // Where the attempt that read up to the end started, after matchWithin
    // gave -1; -1 otherwise.
    int partialStart() const;
    // A match starting at start only.
    bool matchAt(QStringView text, qsizetype start) const;
    // The most UTF-16 units any look-behind (\b counts one character)
    // reads before a position the search tries; kUnbounded when that
    // cannot be told (a look-behind inside another adds up).
    int maxLookbehind() const;
    // Units every match holds (the first and last fixed units the compiled
    // pattern records), only those without another case; empty for none.
    std::vector<char16_t> requiredUnits() const;
    // The unit every match starts with, under the same rule; 0 for none.
    char16_t startUnit() const;
    static constexpr int kUnbounded = 1 << 28;
    // -1 for a group that took no part in the match.
    int groupStart(int group) const;
    int groupEnd(int group) const;
    int matchStart() const { return groupStart(0); }
    int matchEnd() const { return groupEnd(0); }

private:
    // The pattern compiled anchored (none when that fails).
    const pcre2_real_code_16* anchored() const;
    struct Compiled;
    std::shared_ptr<Compiled> compiled;
    QString mPattern;
    int mCaptureCount = 0;
};
