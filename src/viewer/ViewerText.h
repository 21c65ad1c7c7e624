#pragma once

#include <QRegularExpression>
#include <QString>

// The page texts of the viewer's full-text search: plain search text from a
// page's HTML, and a page with the hits of a term marked.
namespace viewertext {

// From each "<" to the nearest following ">" (lazily; a run whose part after
// its last carriage return holds "*" is kept). No nested quantifier.
const QRegularExpression& tagPattern();

// The plain search text: everything before the first "<body" (letter case
// ignored) goes, each tag becomes one blank (`tags`, normally tagPattern()),
// and the character references of the decoding table are decoded.
QString StripHTML(const QString& page);
QString StripHTML(const QString& page, const QRegularExpression& tags);

// The decoding table in one left-to-right pass: decimal and named
// references of 77 characters and "&amp;"; named letters match exactly,
// everything else ignoring letter case. A decoded "&" is not decoded again.
QString decodeReferences(const QString& text);

// The page file's HTML with every hit of the term after the first "<body"
// (from the start when there is none) that is not inside a tag replaced by
// the highlight span holding the term in capitals as HTML text. "" when the
// file does not exist; throws QPError when it cannot be read.
QString SearchHighlight(const QString& term, const QString& file);
QString highlightText(const QString& term, const QString& page);

// Escapes ".", "\", "|", "$", "^", "*", "+", "?", "[", "(", ")" and "]",
// "{", "}" with a backslash; blanks stay.
QString ConvertSafeText(const QString& text);

// Reads a page file as text (UTF-8). Throws QPError when it cannot be read.
QString readPage(const QString& file);

}  // namespace viewertext
