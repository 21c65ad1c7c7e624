#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <vector>

// The page texts of the viewer's full-text search: plain search text from a
// page's HTML, and a page with the hits of a term marked. Every routine here
// runs in time linear in the page (no backtracking pattern) and may run on
// any thread.
namespace viewertext {

// From each "<" to the nearest following ">" (lazily; a run whose part after
// its last carriage return holds "*" is kept). The scanner below finds the
// same runs; the pattern stays for comparison.
const QRegularExpression& tagPattern();

// The plain search text: everything before the first "<body" (letter case
// ignored) goes, each tag becomes one blank, and the character references
// of the decoding table are decoded. The second form finds the tags with
// the given pattern instead of the scanner.
QString StripHTML(const QString& page);
QString StripHTML(const QString& page, const QRegularExpression& tags);

// The decoding table in one left-to-right pass: decimal and named
// references of 77 characters and "&amp;"; named letters match exactly,
// everything else ignoring letter case. A decoded "&" is not decoded again.
QString decodeReferences(const QString& text);

// A term folded for matching without regard to letter case, fed the folded
// text piece by piece (the text is never built whole).
class FoldedMatcher {
public:
    explicit FoldedMatcher(QStringView term);
    // Feeds the next piece; true once the term has been seen.
    bool feed(QStringView piece);
    // The same for a piece of valid UTF-8 made of whole characters: each
    // character is matched as feed() matches its UTF-16 units.
    bool feedUtf8(QByteArrayView piece);
    // The same for one character.
    bool feedCharacter(char32_t c);
    // The text has ended (a high surrogate left waiting is taken alone).
    bool finish();
    bool found() const { return m_found; }
    void reset();

private:
    void step(char16_t unit);
    void flushHigh();

    std::vector<char16_t> m_term;  // folded
    std::vector<int> m_next;       // failure links
    int m_state = 0;
    char16_t m_high = 0;  // a high surrogate waiting for its low half
    bool m_found = false;
};

// Whether StripHTML(page) holds the term (letter case ignored), without
// building the stripped text.
bool strippedContains(QStringView page, QStringView term);
// The same with a matcher made for the term (reset, then fed).
bool strippedContains(QStringView page, FoldedMatcher& matcher);
// The same for a page given as valid UTF-8: the same answer as for the page
// in UTF-16, without converting it.
bool strippedContainsUtf8(QByteArrayView page, FoldedMatcher& matcher);

// Whether a page file's bytes, read as the page reader reads them, hold the
// term after stripping. A page the reader takes as UTF-8 is searched in its
// bytes, any other is converted first.
bool pageHolds(const QByteArray& bytes, FoldedMatcher& matcher);

// The page file's HTML with every hit of the term after the first "<body"
// (from the start when there is none) that is not inside a tag replaced by
// the highlight span holding the term in capitals as HTML text. "" when the
// file does not exist; throws QPError when it cannot be read.
QString SearchHighlight(const QString& term, const QString& file);
QString highlightText(const QString& term, const QString& page);

// Whether the HTML view takes the text as a page's content: it carries it as
// a data: URL of UTF-8 bytes, each percent-encoded but the unreserved ones,
// and loads no URL longer than 2 MB.
bool fitsAsViewText(const QString& html);

// The page file's HTML with the term's hits marked, when the view can take
// it as text; empty when the file does not exist or, with *tooLarge set,
// when the page is too large (found from its size, then from its text,
// before any marked copy is built). Throws QPError when it cannot be read.
QString SearchHighlightForView(const QString& term, const QString& file, bool* tooLarge);

// Escapes ".", "\", "|", "$", "^", "*", "+", "?", "[", "(", ")" and "]",
// "{", "}" with a backslash; blanks stay.
QString ConvertSafeText(const QString& text);

// Reads a page file as text in its character set (the shared page reader).
// Throws QPError when it cannot be read.
QString readPage(const QString& file);

}  // namespace viewertext
