#pragma once

#include <QString>

// Escaping for project text that goes into generated HTML, JavaScript and
// XML. Escape for the target syntax first, then (where wanted) turn non-ASCII
// characters into references with QPGlobals::ConvertSpChar: none of these
// helpers writes a reference that ConvertSpChar would touch again.

// Element content: "&", "<", ">" become references, so "</script>" and "<!--"
// cannot open markup.
QString htmlText(const QString& text);

// A double- or single-quoted attribute value: as htmlText, plus '"' and "'".
QString htmlAttr(const QString& text);

// The inside of a JavaScript string literal in either quote style (no quotes
// are added). Backslash, both quotes, line ends, control characters,
// U+2028/U+2029 and "<", ">", "&" are written as escapes, so the result is
// safe inside an HTML <script> element as well.
QString jsString(const QString& text);

// XML content and attribute values. Characters XML cannot hold (control
// characters other than tab, line feed and carriage return, lone surrogates,
// U+FFFE and U+FFFF) are dropped. xmlAttr also escapes both quotes and writes
// tab, line feed and carriage return as character references so they survive
// attribute-value normalisation.
QString xmlText(const QString& text);
QString xmlAttr(const QString& text);

// A relative file path for href/src: percent-encodes (as UTF-8) every
// character a URL path cannot hold as it is, and those that would need
// escaping in HTML or JavaScript ("&", quotes, "<", ">", ":", "#", "?", "\\",
// space, non-ASCII). "/" separates segments and stays. An existing %XX escape
// is kept as it is, so a stored "my%20page.html" stays so; a "%" not followed
// by two hexadecimal digits becomes "%25".
QString urlPath(const QString& path);
