#include "tools/LinkUpdater.h"

#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/PageBackup.h"
#include "core/LKDataCaster.h"
#include "core/SourcePaths.h"
#include "core/SourceTree.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>

namespace {

const QString kDeleted = QStringLiteral("#");

// Why a name of a page with several names was left: it leads nowhere now
// (`code`, the errno of the lookup), or to another file than the one walked.
QString movedSince(int code) {
    if (code == ENOENT || code == ENOTDIR)
        return QStringLiteral("is no longer there (moved or deleted since the folder was searched), and was left "
                              "as it is");
    if (code != 0)
        return QString::fromLocal8Bit(std::strerror(code)) + QStringLiteral(", and was left as it is");
    return QStringLiteral("now names another file than the page searched (moved or replaced since), and was left "
                          "as it is");
}

// Characters that continue a path: a reference must not have one of these
// on either side.
bool pathChar(QChar c) {
    if (c.isLetterOrNumber())
        return true;
    switch (c.unicode()) {
    case '/': case '.': case '-': case '_': case '%': case '~':
        return true;
    default:
        return false;
    }
}

// A "." that ends a sentence rather than continuing a path.
bool sentenceDot(const QString& text, qsizetype at) {
    if (text[at] != QLatin1Char('.'))
        return false;
    const qsizetype next = at + 1;
    return next >= text.size() || text[next].isSpace() || text[next] == QLatin1Char('"') ||
           text[next] == QLatin1Char('\'') || text[next] == QLatin1Char('<');
}

// A whole-path reference in a page's text: [at, end) holds the path, and
// [lead, at) the "./" segments written in front of it.
struct Reference {
    qsizetype lead = -1;
    qsizetype at = -1;
    qsizetype end = -1;
    bool found() const { return at >= 0; }
};

std::atomic<qint64> g_scanned{0};

void scanned(qsizetype characters) {
    g_scanned.fetch_add(characters, std::memory_order_relaxed);
}

// `what` in text[from, to), or -1; counts the characters looked at.
qsizetype findIn(const QString& text, QStringView what, qsizetype from, qsizetype to,
                 Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    if (from >= to)
        return -1;
    const qsizetype at = QStringView(text).mid(from, to - from).indexOf(what, 0, cs);
    scanned(at < 0 ? to - from : at + what.size());
    return at < 0 ? -1 : from + at;
}

// What may stand just before a whole name in text: nothing that continues a
// path, no blank (a name may hold one), no ";" or "&" (as in "Q&amp;A.htm").
bool tokenStart(const QString& text, qsizetype at, qsizetype from) {
    if (at <= from)
        return true;
    const QChar c = text[at - 1];
    return !pathChar(c) && !c.isSpace() && c != QLatin1Char(';') && c != QLatin1Char('&');
}

// The next whole-path reference to `path` in text[from, to), looked for
// only where it would end by `refsEnd`. A path ending in "/" is a folder:
// every path under it is a reference.
Reference nextReference(const QString& text, const QString& path, qsizetype from, qsizetype to,
                        qsizetype refsEnd) {
    if (path.isEmpty())
        return {};
    const bool folder = path.endsWith(QLatin1Char('/'));
    const qsizetype start = from;
    while ((from = findIn(text, path, from, std::min(to, refsEnd))) >= 0) {
        qsizetype lead = from;
        // A "./" in front belongs to the reference; the "./" ending a "../" does not.
        while (lead - 2 >= start && text[lead - 2] == QLatin1Char('.') &&
               text[lead - 1] == QLatin1Char('/') &&
               (lead - 2 == start || text[lead - 3] != QLatin1Char('.')))
            lead -= 2;
        const qsizetype after = from + path.size();
        const bool freeAfter = folder || after >= to || !pathChar(text[after]) ||
                               sentenceDot(text, after);
        if (tokenStart(text, lead, start) && freeAfter)
            return {lead, from, after};
        ++from;
    }
    return {};
}

// Where the "#..." or "?..." suffix of a deleted reference ends.
qsizetype suffixEnd(const QString& text, qsizetype at) {
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c.isSpace() ||
            c == QLatin1Char(')') || c == QLatin1Char('<') || c == QLatin1Char('>'))
            break;
        ++at;
    }
    return at;
}

// A folder's path ends with "/", so that every path under it starts with it.
QString asFolder(const QString& path, bool folder) {
    if (!folder || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// The path from the page at `from` to `to`, both relative to the source
// folder.
QString relativePath(const QString& from, const QString& to) {
    QStringList here = from.split(QLatin1Char('/'));
    here.removeLast();
    const QStringList there = to.split(QLatin1Char('/'));
    qsizetype common = 0;
    while (common < here.size() && common + 1 < there.size() && here[common] == there[common])
        ++common;
    const QString path = QStringLiteral("../").repeated(here.size() - common) +
                         there.mid(common).join(QLatin1Char('/'));
    return path.isEmpty() ? QStringLiteral("./") : path;
}

bool isPageName(const QString& name) {
    return name.contains(QLatin1String(".htm"), Qt::CaseInsensitive);
}

QByteArray asciiOf(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return {};
    return text.toLatin1();
}

// --- Links in tags ------------------------------------------------------------

bool asciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool htmlSpace(QChar c) {
    switch (c.unicode()) {
    case ' ': case '\t': case '\n': case '\r': case '\f':
        return true;
    default:
        return false;
    }
}

// An attribute value as written: [at, end) of the page's text, the quote
// around it (none for an unquoted value) and its tag's name.
struct Value {
    QStringView tag;
    QStringView name;
    qsizetype at = 0;
    qsizetype end = 0;
    QChar quote;
};

bool startsAt(const QString& text, qsizetype at, const char* what) {
    return QStringView(text).mid(at).startsWith(QLatin1String(what), Qt::CaseInsensitive);
}

// Elements whose content is raw text, not markup, up to their end tag.
bool rawTextElement(QStringView tag) {
    for (const char* name : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                             "noframes", "plaintext"})
        if (tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Where the end tag of a raw-text element starts at or after `from`, or the
// end of the text.
qsizetype rawTextEnd(const QString& text, QStringView tag, qsizetype from) {
    const qsizetype n = text.size();
    if (tag.compare(QLatin1String("plaintext"), Qt::CaseInsensitive) == 0)
        return n;
    const QString close = QStringLiteral("</") + tag.toString();
    while ((from = findIn(text, close, from, n, Qt::CaseInsensitive)) >= 0) {
        const qsizetype after = from + close.size();
        if (after >= n || htmlSpace(text[after]) || text[after] == QLatin1Char('/') ||
            text[after] == QLatin1Char('>'))
            return from;
        from = after;
    }
    return n;
}

// Walks the markup of a page, once, in the order of the text:
// `onText(from, to)` for each stretch of text, script, comment or CDATA
// section, `onStyle(from, to)` for the content of a style element, and
// `onValue(value)` for each attribute value. A tag that never closes is text.
// Past `last` the rest of the page is one stretch of text (a caller that
// knows nothing it looks for comes later stops the walk there).
template <class OnText, class OnStyle, class OnValue>
void walkMarkup(const QString& text, OnText onText, OnStyle onStyle, OnValue onValue,
                qsizetype last = -1) {
    const qsizetype n = text.size();
    qsizetype textFrom = 0;
    qsizetype pos = 0;
    std::vector<Value> values;
    while (pos < n && (last < 0 || pos <= last)) {
        const qsizetype lt = findIn(text, u"<", pos, n);
        if (lt < 0)
            break;
        // Comments, CDATA sections and other "<!" or "<?" declarations.
        if (startsAt(text, lt, "<!--")) {
            onText(textFrom, lt);
            // "<!-->" and "<!--->" are whole comments.
            const qsizetype inner = lt + 4;
            const qsizetype close = startsAt(text, inner, ">")    ? lt + 2
                                    : startsAt(text, inner, "->") ? lt + 3
                                                                  : findIn(text, u"-->", inner, n);
            const qsizetype end = close < 0 ? n : close;
            onText(std::min(inner, end), end);
            textFrom = pos = close < 0 ? n : close + 3;
            continue;
        }
        if (startsAt(text, lt, "<![CDATA[")) {
            onText(textFrom, lt);
            const qsizetype close = findIn(text, u"]]>", lt + 9, n);
            const qsizetype end = close < 0 ? n : close;
            onText(lt + 9, end);
            textFrom = pos = close < 0 ? n : close + 3;
            continue;
        }
        if (startsAt(text, lt, "<!") || startsAt(text, lt, "<?")) {
            const qsizetype close = findIn(text, u">", lt + 2, n);
            if (close < 0)
                break;
            onText(textFrom, lt);
            textFrom = pos = close + 1;
            continue;
        }
        qsizetype p = lt + 1;
        const bool endTag = p < n && text[p] == QLatin1Char('/');
        if (endTag)
            ++p;
        if (p >= n || !asciiLetter(text[p])) {
            pos = lt + 1;
            continue;
        }
        const qsizetype tagAt = p;
        while (p < n && !htmlSpace(text[p]) && text[p] != QLatin1Char('/') && text[p] != QLatin1Char('>'))
            ++p;
        const QStringView tag = QStringView(text).mid(tagAt, p - tagAt);
        values.clear();
        bool closed = false;
        while (p < n) {
            const QChar c = text[p];
            if (c == QLatin1Char('>')) {
                closed = true;
                ++p;
                break;
            }
            if (htmlSpace(c) || c == QLatin1Char('/')) {
                ++p;
                continue;
            }
            const qsizetype nameAt = p++;
            while (p < n && !htmlSpace(text[p]) && text[p] != QLatin1Char('/') &&
                   text[p] != QLatin1Char('>') && text[p] != QLatin1Char('='))
                ++p;
            const QStringView name = QStringView(text).mid(nameAt, p - nameAt);
            qsizetype q = p;
            while (q < n && htmlSpace(text[q]))
                ++q;
            if (q >= n || text[q] != QLatin1Char('='))
                continue;
            ++q;
            while (q < n && htmlSpace(text[q]))
                ++q;
            if (q < n && (text[q] == QLatin1Char('"') || text[q] == QLatin1Char('\''))) {
                const qsizetype end = text.indexOf(text[q], q + 1);
                if (end < 0) {
                    p = n;
                    break;
                }
                values.push_back({tag, name, q + 1, end, text[q]});
                p = end + 1;
            } else {
                const qsizetype at = q;
                while (q < n && !htmlSpace(text[q]) && text[q] != QLatin1Char('>'))
                    ++q;
                values.push_back({tag, name, at, q, QChar()});
                p = q;
            }
        }
        scanned(p - lt);
        if (!closed)
            break;
        onText(textFrom, lt);
        for (const Value& value : values)
            onValue(value);
        textFrom = pos = p;
        if (!endTag && rawTextElement(tag)) {
            const qsizetype end = rawTextEnd(text, tag, p);
            if (tag.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
                onStyle(p, end);
            else
                onText(p, end);
            textFrom = pos = end;
        }
    }
    onText(textFrom, n);
}

// Calls `onLink(at, end)` for each link of the style sheet text[from, to):
// each url(...) and each @import "...". In an attribute a quote may be
// written as a character reference.
template <class OnLink>
void cssLinks(const QString& text, qsizetype from, qsizetype to, bool inAttribute, OnLink onLink) {
    // The quote at p, as written, or an empty view.
    const auto quoteAt = [&](qsizetype p) -> QStringView {
        const QStringView rest = QStringView(text).mid(p, to - p);
        for (const char* mark : {"\"", "'", "&quot;", "&#34;", "&apos;", "&#39;"}) {
            if (!inAttribute && mark[0] == '&')
                break;
            if (rest.startsWith(QLatin1String(mark)))
                return rest.left(qsizetype(qstrlen(mark)));
        }
        return {};
    };
    // A quoted string at p: its link; where the scan goes on, or -1 at an
    // unclosed one.
    const auto quoted = [&](qsizetype p, QStringView quote) -> qsizetype {
        const qsizetype end = findIn(text, quote, p + quote.size(), to);
        if (end < 0)
            return -1;
        onLink(p + quote.size(), end);
        return end + quote.size();
    };
    qsizetype p = from;
    const qsizetype start = p;
    while (p < to) {
        const QChar c = text[p];
        if (c == QLatin1Char('/') && startsAt(text, p, "/*")) {
            const qsizetype close = findIn(text, u"*/", p + 2, to);
            if (close < 0)
                break;
            p = close + 2;
        } else if ((c == QLatin1Char('u') || c == QLatin1Char('U')) && startsAt(text, p, "url(")) {
            p += 4;
            while (p < to && htmlSpace(text[p]))
                ++p;
            if (const QStringView quote = quoteAt(p); !quote.isEmpty()) {
                if ((p = quoted(p, quote)) < 0)
                    break;
                continue;
            }
            const qsizetype close = findIn(text, u")", p, to);
            if (close < 0)
                break;
            qsizetype end = close;
            while (end > p && htmlSpace(text[end - 1]))
                --end;
            if (end > p)
                onLink(p, end);
            p = close + 1;
        } else if (c == QLatin1Char('@') && startsAt(text, p, "@import")) {
            p += 7;
            while (p < to && htmlSpace(text[p]))
                ++p;
            if (const QStringView quote = quoteAt(p); !quote.isEmpty() && (p = quoted(p, quote)) < 0)
                break;
        } else {
            ++p;
        }
    }
    scanned(std::min(p, to) - start);
}

// The places that hold links, the same for a rename and a move: how an
// attribute's value holds them.
enum class Place { None, Whole, SrcSet, Css, Refresh };

Place placeOf(QStringView name) {
    static const char* const kWhole[] = {"href",   "src",      "poster",     "data",     "action",
                                         "formaction", "background", "longdesc", "cite",
                                         "xlink:href", "lowsrc",   "dynsrc",     "usemap",
                                         "codebase", "manifest", "icon"};
    for (const char* known : kWhole)
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return Place::Whole;
    if (name.compare(QLatin1String("srcset"), Qt::CaseInsensitive) == 0)
        return Place::SrcSet;
    if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0)
        return Place::Css;
    if (name.compare(QLatin1String("content"), Qt::CaseInsensitive) == 0)
        return Place::Refresh;
    return Place::None;
}

// Calls `onLink(at, end)` for each link held by an attribute value: each
// item of a srcset, each url(...) of a style, the address of a refresh, or
// the whole value of another link-bearing attribute, without the blanks
// around it that browsers strip. `anyValue` takes the whole value of every
// other attribute as well.
template <class OnLink>
void linksOf(const QString& text, const Value& value, bool anyValue, OnLink onLink) {
    const QStringView raw = QStringView(text).mid(value.at, value.end - value.at);
    const auto whole = [&] {
        qsizetype at = 0, end = raw.size();
        while (at < end && htmlSpace(raw[at]))
            ++at;
        while (end > at && htmlSpace(raw[end - 1]))
            --end;
        if (at < end || raw.isEmpty())
            onLink(value.at + at, value.at + end);
    };
    switch (placeOf(value.name)) {
    case Place::SrcSet: {
        qsizetype p = 0;
        while (p < raw.size()) {
            while (p < raw.size() && (htmlSpace(raw[p]) || raw[p] == QLatin1Char(',')))
                ++p;
            const qsizetype at = p;
            while (p < raw.size() && !htmlSpace(raw[p]))
                ++p;
            qsizetype end = p;
            const bool last = end > at && raw[end - 1] == QLatin1Char(',');
            while (end > at && raw[end - 1] == QLatin1Char(','))
                --end;
            if (end > at)
                onLink(value.at + at, value.at + end);
            if (!last) {
                int depth = 0;
                while (p < raw.size() && (depth > 0 || raw[p] != QLatin1Char(','))) {
                    depth += raw[p] == QLatin1Char('(') ? 1 : raw[p] == QLatin1Char(')') ? -1 : 0;
                    ++p;
                }
            }
        }
        return;
    }
    case Place::Css:
        cssLinks(text, value.at, value.end, true, onLink);
        return;
    case Place::Refresh: {
        // <meta http-equiv="refresh" content="5; url=page.htm">
        static const QRegularExpression refresh(
            QStringLiteral("^\\s*[0-9.]+\\s*[;,]\\s*(?:url\\s*=\\s*)?"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = refresh.match(raw);
        if (m.hasMatch()) {
            qsizetype end = raw.size();
            while (end > m.capturedEnd() && htmlSpace(raw[end - 1]))
                --end;
            if (end > m.capturedEnd())
                onLink(value.at + m.capturedEnd(), value.at + end);
            return;
        }
        if (anyValue)
            whole();
        return;
    }
    case Place::Whole:
        whole();
        return;
    case Place::None:
        if (anyValue)
            whole();
        return;
    }
}

struct NamedReference {
    const char* name;
    char16_t code;
};

// The references a file name may be written with: the markup ones and the
// Latin-1 letters and signs.
const NamedReference kNamedReferences[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165},
    {"brvbar", 166}, {"sect", 167}, {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175}, {"deg", 176}, {"plusmn", 177},
    {"sup2", 178}, {"sup3", 179}, {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187}, {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},
    {"Atilde", 195}, {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203}, {"Igrave", 204},
    {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207}, {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210},
    {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214}, {"times", 215},
    {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219}, {"Uuml", 220},
    {"Yacute", 221}, {"THORN", 222}, {"szlig", 223}, {"agrave", 224}, {"aacute", 225},
    {"acirc", 226}, {"atilde", 227}, {"auml", 228}, {"aring", 229}, {"aelig", 230},
    {"ccedil", 231}, {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235},
    {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239}, {"eth", 240}, {"ntilde", 241},
    {"ograve", 242}, {"oacute", 243}, {"ocirc", 244}, {"otilde", 245}, {"ouml", 246},
    {"divide", 247}, {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
};

// The character reference at raw[at] ("&..."): its text and length, or a
// length of 0.
std::pair<QString, qsizetype> characterReference(QStringView raw, qsizetype at) {
    const qsizetype semi = raw.indexOf(QLatin1Char(';'), at + 1);
    if (semi < 0 || semi - at > 12)
        return {{}, 0};
    const QStringView body = raw.mid(at + 1, semi - at - 1);
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
        const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {{}, 0};
        const char32_t c = code;
        return {QString::fromUcs4(&c, 1), semi + 1 - at};
    }
    for (const NamedReference& ref : kNamedReferences)
        if (body == QLatin1String(ref.name))
            return {QString(QChar(ref.code)), semi + 1 - at};
    return {{}, 0};
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// How the author wrote a link's blanks, "&" and letters beyond ASCII, so
// that a rewritten link is written the same way.
struct LinkStyle {
    QString blank = QStringLiteral("%20");
    QString amp = QStringLiteral("%26");
    enum { Raw, Percent, Reference } wide = Raw;
    QChar quote;
    bool rawText = false;  // in a style element: no character references
};

// A link read as a browser reads it: character references decoded, then
// "?..." or "#..." set apart and the path percent-decoded as UTF-8.
struct Link {
    QString path;
    std::vector<qsizetype> rawAt;  // where each character of `path` (and its end) is written
    qsizetype suffix = 0;          // where "?..." or "#..." starts in the raw text
    QString suffixText;            // the raw "?..." or "#..."
    QString decodedWhole;          // the whole link with references decoded
    LinkStyle style;
};

// A byte of a percent escape that is not part of UTF-8, kept as the byte
// (as a lone low surrogate, which no file name read as UTF-8 holds).
constexpr char16_t kRawByte = 0xDC00;

bool rawByte(QChar c) {
    return c.unicode() >= kRawByte + 0x80 && c.unicode() <= kRawByte + 0xFF;
}

// Bytes of percent escapes decoded as UTF-8; a byte that is not part of a
// well-formed sequence is kept as itself.
QString decodeEscapes(const QByteArray& bytes) {
    QString out;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar lead = b[i];
        int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
                                   : (lead & 0xF8) == 0xF0 ? 3 : -1;
        char32_t code = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F)
                                                                                    : (lead & 0x07);
        bool ok = extra >= 0 && i + extra < n;
        for (int k = 1; ok && k <= extra; ++k) {
            ok = (b[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        ok = ok && code >= kLeast[extra] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!ok) {
            out += QChar(char16_t(kRawByte + lead));
            ++i;
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i += extra + 1;
    }
    return out;
}

bool isTabOrBreak(QChar c) {
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

Link readLink(QStringView raw, QChar quote, bool rawText = false) {
    Link link;
    link.style.quote = quote;
    link.style.rawText = rawText;
    // Character references.
    QString s1;
    std::vector<qsizetype> map1;
    s1.reserve(raw.size());
    map1.reserve(size_t(raw.size()) + 1);
    bool wideReference = false;
    // A browser drops tabs and line breaks anywhere in an address.
    const auto put = [&](QChar c, qsizetype at) {
        if (rawText || !isTabOrBreak(c)) {
            s1 += c;
            map1.push_back(at);
        }
    };
    for (qsizetype i = 0; i < raw.size();) {
        if (raw[i] == QLatin1Char('&') && !rawText) {
            const auto [decoded, length] = characterReference(raw, i);
            if (length > 0) {
                if (decoded == QLatin1String("&"))
                    link.style.amp = QStringLiteral("&amp;");
                else if (decoded == QLatin1String(" "))
                    link.style.blank = raw.mid(i, length).toString();
                wideReference = wideReference || decoded[0].unicode() > 0x7F;
                for (QChar c : decoded)
                    put(c, i);
                i += length;
                continue;
            }
            link.style.amp = QStringLiteral("&");
        }
        put(raw[i], i);
        ++i;
    }
    map1.push_back(raw.size());
    link.decodedWhole = s1;

    qsizetype cut = 0;
    while (cut < s1.size() && s1[cut] != QLatin1Char('?') && s1[cut] != QLatin1Char('#'))
        ++cut;
    link.suffix = map1[size_t(cut)];
    link.suffixText = raw.mid(link.suffix).toString();

    // Percent-decoding, a run of escapes at a time.
    bool widePercent = false, rawBlank = false, percentBlank = false, percentAmp = false;
    link.path.reserve(cut);
    link.rawAt.reserve(size_t(cut) + 1);
    for (qsizetype i = 0; i < cut;) {
        if (s1[i] == QLatin1Char('%') && i + 2 < cut && hexValue(s1[i + 1]) >= 0 &&
            hexValue(s1[i + 2]) >= 0) {
            const qsizetype runAt = i;
            QByteArray bytes;
            while (i + 2 < cut && s1[i] == QLatin1Char('%') && hexValue(s1[i + 1]) >= 0 &&
                   hexValue(s1[i + 2]) >= 0) {
                const char byte = char(hexValue(s1[i + 1]) * 16 + hexValue(s1[i + 2]));
                widePercent = widePercent || (uchar(byte) & 0x80);
                percentBlank = percentBlank || byte == ' ';
                percentAmp = percentAmp || byte == '&';
                bytes += byte;
                i += 3;
            }
            const QString decoded = decodeEscapes(bytes);
            for (QChar c : decoded) {
                link.path += c;
                link.rawAt.push_back(map1[size_t(runAt)]);
            }
            continue;
        }
        rawBlank = rawBlank || s1[i] == QLatin1Char(' ');
        // In an attribute a backslash is read as a slash (in a style sheet it
        // starts an escape).
        link.path += s1[i] == QLatin1Char('\\') && !rawText ? QChar(u'/') : s1[i];
        link.rawAt.push_back(map1[size_t(i)]);
        ++i;
    }
    link.rawAt.push_back(link.suffix);
    if (percentBlank)
        link.style.blank = QStringLiteral("%20");
    else if (rawBlank && link.style.blank == QLatin1String("%20"))
        link.style.blank = QStringLiteral(" ");
    if (percentAmp)
        link.style.amp = QStringLiteral("%26");
    link.style.wide = widePercent ? LinkStyle::Percent
                      : wideReference ? LinkStyle::Reference
                                      : LinkStyle::Raw;
    if (quote.isNull())
        link.style.blank = QStringLiteral("%20");
    return link;
}

// A decoded path written in the author's style.
QString writePath(const QString& path, const LinkStyle& style) {
    QString out;
    out.reserve(path.size() + 8);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        switch (c.unicode()) {
        case ' ': out += style.blank; continue;
        case '&': out += style.amp; continue;
        case '%': out += QLatin1String("%25"); continue;
        case '#': out += QLatin1String("%23"); continue;
        case '?': out += QLatin1String("%3F"); continue;
        case '"':
            out += style.rawText ? QLatin1String("%22")
                   : style.quote == QLatin1Char('"') ? QLatin1String("&quot;") : QLatin1String("\"");
            continue;
        case '\'':
            out += style.rawText ? QLatin1String("%27")
                   : style.quote == QLatin1Char('\'') ? QLatin1String("&#39;") : QLatin1String("'");
            continue;
        default:
            break;
        }
        if (rawByte(c)) {
            out += QStringLiteral("%%1").arg(uint(c.unicode() - kRawByte), 2, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            out += QStringLiteral("%%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        if (c.unicode() <= 0x7F || style.wide == LinkStyle::Raw) {
            out += c;
            continue;
        }
        const qsizetype width = c.isHighSurrogate() && i + 1 < path.size() ? 2 : 1;
        const QString one = path.mid(i, width);
        i += width - 1;
        if (style.wide == LinkStyle::Reference) {
            out += QStringLiteral("&#%1;").arg(one.toUcs4().value(0));
        } else {
            for (char byte : one.toUtf8())
                out += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

// The "/"-separated names of a decoded path with where each starts.
struct Segment {
    QStringView name;
    qsizetype at;
};

std::vector<Segment> segmentsOf(const QString& path) {
    std::vector<Segment> out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), at);
        const qsizetype end = slash < 0 ? path.size() : slash;
        out.push_back({QStringView(path).mid(at, end - at), at});
        if (slash < 0)
            break;
        at = slash + 1;
    }
    return out;
}

// Builds a page's new text once, piece by piece, with the log lines of what
// changed.
class Rewrite {
public:
    // `build` false: only the count and the edits. With `ranges`, the
    // changes go there instead of into a new text.
    Rewrite(const QString& text, std::vector<LinkUpdater::LinkEdit>* edits, bool build = true,
            QList<PageSplice::Range>* ranges = nullptr)
        : m_text(text), m_edits(edits), m_build(build && !ranges), m_ranges(ranges) {}

    void replace(qsizetype from, qsizetype to, const QString& with) {
        if (m_build && m_out.isNull())
            m_out.reserve(m_text.size() + 64);
        if (m_build) {
            m_out.append(QStringView(m_text).mid(m_done, from - m_done));
            m_out.append(with);
        }
        if (m_ranges)
            m_ranges->append({from, to - from, with});
        m_done = to;
        ++m_count;
        if (m_edits) {
            for (; m_linePos < from; ++m_linePos)
                m_line += m_text[m_linePos] == QLatin1Char('\n');
            m_edits->push_back({m_line, m_text.mid(from, to - from), with});
        }
    }
    int count() const { return m_count; }
    QString finish() {
        if (!m_build)
            return m_text;
        m_out.append(QStringView(m_text).mid(m_done));
        return std::move(m_out);
    }

private:
    const QString& m_text;
    std::vector<LinkUpdater::LinkEdit>* m_edits;
    bool m_build;
    QList<PageSplice::Range>* m_ranges;
    QString m_out;
    qsizetype m_done = 0;
    int m_count = 0;
    qsizetype m_linePos = 0;
    int m_line = 1;
};

// The longest run of characters of a decoded path that a link always
// writes as they are: a page without it holds no reference.
QString plainRun(const QString& path) {
    qsizetype best = 0, bestAt = 0, at = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        const bool plain = i < path.size() && path[i].unicode() < 0x80 &&
                           (path[i].isLetterOrNumber() || path[i] == QLatin1Char('.') ||
                            path[i] == QLatin1Char('-') || path[i] == QLatin1Char('_'));
        if (plain)
            continue;
        const QStringView run = QStringView(path).mid(at, i - at);
        if (run.size() > best && run != QLatin1String("..") && run != QLatin1String(".")) {
            best = run.size();
            bestAt = at;
        }
        at = i + 1;
    }
    return path.mid(bestAt, best);
}

// A decoded path as seen from a page's folder, for matching links.
struct Target {
    QStringList names;  // a folder's without its closing empty name
    bool folder = false;
};

Target targetOf(const QString& sourcePath) {
    Target t;
    QString path = QPGlobals::DecodeSourcePath(sourcePath);
    t.folder = path.endsWith(QLatin1Char('/'));
    if (t.folder)
        path.chop(1);
    t.names = path.split(QLatin1Char('/'));
    return t;
}

// The link's names without its "." steps, or an empty list when the link
// does not lead to the target (the whole target, or a path under the
// target folder).
std::vector<Segment> matchLink(const Link& link, const Target& target) {
    std::vector<Segment> kept;
    for (const Segment& seg : segmentsOf(link.path))
        if (seg.name != QLatin1String("."))
            kept.push_back(seg);
    const size_t n = size_t(target.names.size());
    if (target.folder ? kept.size() <= n : kept.size() != n)
        return {};
    for (size_t i = 0; i < n; ++i)
        if (kept[i].name != target.names[qsizetype(i)])
            return {};
    return kept;
}

// The names a link's segments lead to from a folder (names of the source
// folder's tree), as a browser resolves them: "." stays, ".." climbs, an
// empty name between two others is nothing; a path ending in a folder ends
// with an empty name. For each name, the segment that put it there (-1: the
// folder). False when the path climbs out of the source folder.
bool resolveSegments(QStringList& names, std::vector<int>& from, const std::vector<Segment>& segments) {
    from.assign(size_t(names.size()), -1);
    for (size_t i = 0; i < segments.size(); ++i) {
        const QStringView step = segments[i].name;
        const bool last = i + 1 == segments.size();
        if (step == QLatin1String("..")) {
            if (names.isEmpty())
                return false;
            names.removeLast();
            from.pop_back();
        } else if (step != QLatin1String(".") && !step.isEmpty()) {
            names << step.toString();
            from.push_back(int(i));
            continue;
        }
        if (last) {
            names << QString();
            from.push_back(int(i));
        }
    }
    return true;
}

// The target of a relative link from a folder (names of the source folder's
// tree); null when the link climbs out of the source folder.
QString resolveLink(QStringList names, const QString& path) {
    std::vector<int> from;
    if (!resolveSegments(names, from, segmentsOf(path)))
        return {};
    return names.join(QLatin1Char('/'));
}

QStringList folderNames(const QString& pagePath) {
    QStringList names = pagePath.split(QLatin1Char('/'));
    names.removeLast();
    return names;
}

// Whether a decoded path climbs out of the source folder from `folder`.
std::optional<QStringList> resolvedNames(const QStringList& folder, const QString& path) {
    QStringList names = folder;
    std::vector<int> from;
    if (!resolveSegments(names, from, segmentsOf(path)))
        return std::nullopt;
    return names;
}

// A path written in the author's style, with UTF-8 escapes where the page's
// set cannot hold it as the author wrote it.
QString writeHeld(const QString& path, const LinkStyle& style,
                  const std::function<bool(const QString&)>& canHold) {
    QString out = writePath(path, style);
    if (canHold && style.wide != LinkStyle::Percent && !canHold(out)) {
        LinkStyle escaped = style;
        escaped.wide = LinkStyle::Percent;
        out = writePath(path, escaped);
    }
    return out;
}

// Whether the text holds "<base" in any letter case.
bool holdsBaseTag(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + 5 <= n; at = text.indexOf(u'<', at + 1)) {
        if ((text[at + 1].unicode() | 0x20) == 'b' &&
            text.mid(at + 1, 4).compare(QLatin1String("base"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The folder a page's relative links start from: its own, or the one its
// first <base href> names. Null when the base leads out of the source folder
// (or off the disk): the page's relative links then name nothing here.
// `based` tells whether the page has such a base.
std::optional<QStringList> linkFolder(const QString& text, const QStringList& pageFolder,
                                      bool* based = nullptr) {
    if (based)
        *based = false;
    if (!holdsBaseTag(text))
        return pageFolder;
    std::optional<Value> base;
    walkMarkup(
        text, [](qsizetype, qsizetype) {}, [](qsizetype, qsizetype) {},
        [&](const Value& value) {
            if (!base && value.tag.compare(QLatin1String("base"), Qt::CaseInsensitive) == 0 &&
                value.name.compare(QLatin1String("href"), Qt::CaseInsensitive) == 0)
                base = value;
        });
    if (!base)
        return pageFolder;
    qsizetype at = base->at, end = base->end;
    while (at < end && htmlSpace(text[at]))
        ++at;
    while (end > at && htmlSpace(text[end - 1]))
        --end;
    const Link link = readLink(QStringView(text).mid(at, end - at), base->quote);
    if (link.decodedWhole.isEmpty())
        return pageFolder;
    if (based)
        *based = true;
    if (LinkUpdater::NonRelCheck(link.decodedWhole))
        return std::nullopt;
    std::optional<QStringList> names = resolvedNames(pageFolder, link.path);
    if (names)
        names->removeLast();  // the base's own file name, or the empty name of a folder
    return names;
}

// A link of a page moved from oldPage to newPage (decoded paths) written
// anew, or null when it still leads where it did.
QString rebaseOne(QStringView raw, QChar quote, bool rawText, const QString& oldPage,
                  const QString& newPage, const QString& movedOld, const QString& movedNew,
                  const std::function<bool(const QString&)>& canHold) {
    if (raw.isEmpty())
        return {};
    const Link link = readLink(raw, quote, rawText);
    if (LinkUpdater::NonRelCheck(link.decodedWhole) || link.path.isEmpty())
        return {};
    const QString target = resolveLink(folderNames(oldPage), link.path);
    if (target.isNull())
        return {};
    QString moved = target;
    if (target == movedOld)
        moved = movedNew;
    else if (movedOld.endsWith(QLatin1Char('/')) && target.startsWith(movedOld))
        moved = movedNew + target.mid(movedOld.size());
    else if (movedOld.endsWith(QLatin1Char('/')) && target + QLatin1Char('/') == movedOld)
        moved = movedNew.chopped(1);
    if (resolveLink(folderNames(newPage), link.path) == moved)
        return {};
    QString path = relativePath(newPage, moved);
    if (link.path.startsWith(QLatin1String("./")) && !path.startsWith(QLatin1String("../")) &&
        !path.startsWith(QLatin1String("./")))
        path.prepend(QLatin1String("./"));
    return writeHeld(path, link.style, canHold) + link.suffixText;
}

// The last tab or line break from `from` on that stands inside the run
// `needle` (which a browser reads without it); -1: none.
template <class View>
qsizetype lastSplitRun(View text, const QByteArray& needle, qsizetype from) {
    const qsizetype n = text.size();
    const auto unit = [&](qsizetype i) -> char16_t {
        if constexpr (std::is_same_v<View, QStringView>)
            return text[i].unicode();
        else
            return uchar(text[i]);
    };
    const auto isBreak = [&](qsizetype i) {
        const char16_t c = unit(i);
        return c == '\t' || c == '\n' || c == '\r';
    };
    qsizetype found = -1;
    for (qsizetype p = from; p < n; ++p) {
        if (!isBreak(p))
            continue;
        for (qsizetype k = 1; k < needle.size(); ++k) {
            qsizetype j = p - 1;
            bool ok = true;
            for (qsizetype idx = k - 1; ok && idx >= 0; --idx, --j) {
                while (j >= 0 && isBreak(j))
                    --j;
                ok = j >= 0 && unit(j) == char16_t(uchar(needle[idx]));
            }
            j = p + 1;
            for (qsizetype idx = k; ok && idx < needle.size(); ++idx, ++j) {
                while (j < n && isBreak(j))
                    ++j;
                ok = j < n && unit(j) == char16_t(uchar(needle[idx]));
            }
            if (ok) {
                found = p;
                break;
            }
        }
    }
    return found;
}

// Where the places that may hold a reference to a path holding the ASCII
// run `needle` end in a page's text: the run itself, a numeric character
// reference, or a percent escape of one of the run's characters.
struct Referable {
    qsizetype last = -1;     // the end of the last such place; -1: none
    qsizetype literal = -1;  // the end of the last run; -1: none
};

Referable referableIn(const QString& text, const QByteArray& needle) {
    const QStringView all(text);
    const QString run = QString::fromLatin1(needle);
    qsizetype at = all.indexOf(run);
    qsizetype literal = -1;
    for (; at >= 0; at = all.indexOf(run, at + 1))
        literal = at;
    scanned(text.size());
    const qsizetype floor = literal < 0 ? 0 : literal + needle.size();
    const qsizetype n = text.size();
    qsizetype escape = -1;
    for (at = all.indexOf(u'&', floor); at >= 0 && at + 1 < n; at = all.indexOf(u'&', at + 1))
        if (all[at + 1] == QLatin1Char('#'))
            escape = at;
    for (at = all.indexOf(u'%', floor); at >= 0 && at + 2 < n; at = all.indexOf(u'%', at + 1)) {
        const int high = hexValue(all[at + 1]), low = hexValue(all[at + 2]);
        if (high >= 0 && low >= 0 && needle.contains(char(high * 16 + low)))
            escape = std::max(escape, at);
    }
    escape = std::max(escape, lastSplitRun(all, needle, floor));
    scanned(n - floor);
    Referable found;
    found.literal = literal < 0 ? -1 : floor;
    found.last = escape >= 0 ? escape + 1 : found.literal;
    return found;
}

template <class View>
bool mayRefer(View text, const QByteArray& needle) {
    if constexpr (std::is_same_v<View, QStringView>) {
        if (needle.isEmpty() || text.contains(QLatin1StringView(needle)))
            return true;
    } else if (needle.isEmpty() || text.contains(QByteArrayView(needle))) {
        return true;
    }
    const qsizetype n = text.size();
    scanned(n);
    const auto unit = [&](qsizetype i) -> char16_t {
        if constexpr (std::is_same_v<View, QStringView>)
            return text[i].unicode();
        else
            return uchar(text[i]);
    };
    for (qsizetype i = 0; i + 2 < n; ++i) {
        if (unit(i) == '&' && unit(i + 1) == '#')
            return true;
        if (unit(i) != '%')
            continue;
        const int high = hexValue(QChar(unit(i + 1))), low = hexValue(QChar(unit(i + 2)));
        if (high >= 0 && low >= 0 && needle.contains(char(high * 16 + low)))
            return true;
    }
    return lastSplitRun(text, needle, 0) >= 0;
}

// Whether a page's bytes may hold a reference to the path whose plain run
// is `needle`: any page in a 16-bit set or with NUL bytes is decoded.
bool mayHoldReference(const QByteArray& bytes, const QByteArray& needle) {
    return bytes.contains('\0') || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE") ||
           mayRefer(QByteArrayView(bytes), needle);
}

}  // namespace

bool LinkUpdater::changedFolder() const {
    return thischange != LinkChangeDelete && QFileInfo(newsource).isDir();
}

QString LinkUpdater::oldPath() const {
    return asFolder(QPGlobals::EncodeSourcePath(origsource, sourcewell), changedFolder());
}

QString LinkUpdater::newPath() const {
    if (thischange == LinkChangeDelete)
        return kDeleted;
    return asFolder(QPGlobals::EncodeSourcePath(newsource, sourcewell), changedFolder());
}

QString LinkUpdater::enterFolder(const QString& path, const QString& key) {
    if (path == kDeleted)
        return path;
    const QString head = key + QLatin1Char('/');
    if (path.startsWith(head))
        return path.mid(head.size());
    return QStringLiteral("../") + path;
}

QString LinkUpdater::rewriteSource(const QString& source, const QString& oldPath,
                                   const QString& newPath) {
    if (oldPath.isEmpty())
        return {};
    // A source stored with its blanks or "&" as they are names the same
    // file as one with them escaped.
    const qsizetype matched = QPGlobals::SourcePrefixLength(source, QPGlobals::DecodeSourcePath(oldPath));
    if (matched < 0)
        return {};
    if (oldPath.endsWith(QLatin1Char('/')))
        return newPath == kDeleted ? kDeleted : newPath + source.mid(matched);
    if (source.size() == matched)
        return newPath;
    const QChar next = source[matched];
    if (next != QLatin1Char('#') && next != QLatin1Char('?'))
        return {};
    if (newPath == kDeleted)
        return kDeleted;
    return newPath + source.mid(matched);
}

bool LinkUpdater::containsReference(const QString& text, const QString& oldPath) {
    QString copy = text;
    return rewriteText(copy, oldPath, QStringLiteral("#"), true) > 0;
}

int LinkUpdater::rewriteText(QString& text, const QString& oldPath, const QString& newPath,
                             bool deletion, std::vector<LinkEdit>* edits, bool inTags,
                             const PageContext& page, QList<PageSplice::Range>* ranges) {
    if (oldPath.isEmpty())
        return 0;
    const Target old = targetOf(oldPath);
    const QString run = plainRun(old.names.join(QLatin1Char('/')));
    const QByteArray needle = asciiOf(run);
    // Nothing after the last place that may hold a reference needs a look.
    const Referable referable = needle.isEmpty() ? Referable() : referableIn(text, needle);
    const qsizetype last = referable.last;
    if (!needle.isEmpty() && last < 0)
        return 0;
    // The old path holds the run: a reference in text ends soon after the
    // last run.
    const qsizetype textRefsEnd =
        needle.isEmpty() ? text.size() : std::max<qsizetype>(0, referable.literal + oldPath.size());
    const bool folder = old.folder;
    QString fresh = deletion ? QString() : QPGlobals::DecodeSourcePath(newPath);
    if (folder && fresh.endsWith(QLatin1Char('/')))
        fresh.chop(1);

    // The old and new targets from the top of the source folder, when the
    // page's folder is known, and the folder its links start from.
    std::optional<QStringList> oldNames, newNames, linkBase;
    QStringList pageFolder;
    if (!page.folder.isNull()) {
        pageFolder = folderNames(QPGlobals::DecodeSourcePath(page.folder) + QLatin1Char('x'));
        if (pageFolder == QStringList{QString()})
            pageFolder.clear();
        oldNames = resolvedNames(pageFolder, QPGlobals::DecodeSourcePath(oldPath));
        if (!deletion)
            newNames = resolvedNames(pageFolder, QPGlobals::DecodeSourcePath(newPath));
        if (inTags)
            linkBase = linkFolder(text, pageFolder);
    }
    // The page's links follow a <base href> elsewhere.
    const bool based = !page.folder.isNull() && inTags && linkBase != pageFolder;
    if (oldNames && folder)
        oldNames->removeLast();  // the folder's closing empty name
    if (newNames && folder)
        newNames->removeLast();
    const auto held = [&](const QString& path, const LinkStyle& style) {
        return writeHeld(path, style, page.canHold);
    };

    Rewrite out(text, edits, !page.countOnly, ranges);
    const auto onText = [&](qsizetype from, qsizetype to) {
        Reference ref = nextReference(text, oldPath, from, to, textRefsEnd);
        while (ref.found()) {
            // A deleted target takes its "./", the rest of its path and its
            // "#..." or "?..." with it.
            qsizetype start = ref.at;
            qsizetype end = ref.end;
            if (deletion) {
                start = ref.lead;
                if (folder || (end < to && (text[end] == QLatin1Char('#') ||
                                            text[end] == QLatin1Char('?'))))
                    end = std::min(suffixEnd(text, end), to);
                if (end > ref.end && sentenceDot(text, end - 1))
                    --end;
            }
            QString with = newPath;
            if (!deletion && page.canHold && !page.canHold(with)) {
                LinkStyle escaped;
                escaped.wide = LinkStyle::Percent;
                with = writePath(QPGlobals::DecodeSourcePath(newPath), escaped);
            }
            out.replace(start, end, with);
            ref = nextReference(text, oldPath, end, to, textRefsEnd);
        }
    };
    // A link that names the old target through "..", empty names or a
    // <base href>: the changed name replaced where the link names it, or a
    // new path from the link's folder.
    const auto onResolved = [&](qsizetype at, qsizetype end, QStringView raw, const Link& link) {
        if (!oldNames || !linkBase || link.path.isEmpty() || NonRelCheck(link.decodedWhole))
            return;
        const std::vector<Segment> segments = segmentsOf(link.path);
        QStringList names = *linkBase;
        std::vector<int> from;
        if (!resolveSegments(names, from, segments))
            return;
        const qsizetype n = oldNames->size();
        if (n == 0 || (folder ? names.size() <= n : names.size() != n) ||
            names.mid(0, n) != *oldNames)
            return;
        const int last = from[size_t(n - 1)];
        if (last < 0)
            return;  // named by its base or folder, which is rewritten on its own
        if (deletion) {
            out.replace(at, end, kDeleted);
            return;
        }
        if (!newNames || newNames->isEmpty())
            return;
        if (newNames->size() == n && newNames->mid(0, n - 1) == oldNames->mid(0, n - 1)) {
            // Only the name changed: the author's steps stay.
            const Segment& segment = segments[size_t(last)];
            const qsizetype from0 = link.rawAt[size_t(segment.at)];
            const qsizetype to0 = link.rawAt[size_t(segment.at + segment.name.size())];
            out.replace(at, end, raw.left(from0).toString() + held(newNames->last(), link.style) +
                                     raw.mid(to0).toString());
            return;
        }
        const QStringList target = *newNames + names.mid(n);
        QString path = relativePath((*linkBase + QStringList{QStringLiteral("x")}).join(QLatin1Char('/')),
                                    target.join(QLatin1Char('/')));
        if (link.path.startsWith(QLatin1String("./")) && !path.startsWith(QLatin1String("../")) &&
            !path.startsWith(QLatin1String("./")))
            path.prepend(QLatin1String("./"));
        out.replace(at, end, held(path, link.style) + link.suffixText);
    };
    const auto onLink = [&](qsizetype at, qsizetype end, QChar quote, bool rawText) {
        const QStringView raw = QStringView(text).mid(at, end - at);
        if (!run.isEmpty() && !mayRefer(raw, needle))
            return;
        const Link link = readLink(raw, quote, rawText);
        const std::vector<Segment> kept = based ? std::vector<Segment>() : matchLink(link, old);
        if (kept.empty()) {
            if (!page.folder.isNull())
                onResolved(at, end, raw, link);
            return;
        }
        if (deletion) {
            out.replace(at, end, kDeleted);
            return;
        }
        // The author's "./" steps, the rest of a path under a folder and the
        // "?..." or "#..." stay as written.
        const size_t n = size_t(old.names.size());
        const qsizetype from = link.rawAt[size_t(kept[0].at)];
        qsizetype to = link.suffix;
        QString with = held(fresh, link.style);
        if (folder) {
            to = link.rawAt[size_t(kept[n].at)];
            if (!fresh.isEmpty())
                with += QLatin1Char('/');
        }
        out.replace(at, end, raw.left(from).toString() + with + raw.mid(to).toString());
    };
    const auto onStyle = [&](qsizetype from, qsizetype to) {
        if (inTags)
            cssLinks(text, from, to, false,
                     [&](qsizetype at, qsizetype end) { onLink(at, end, QChar(), true); });
    };
    const auto onValue = [&](const Value& value) {
        if (inTags)
            linksOf(text, value, true,
                    [&](qsizetype at, qsizetype end) { onLink(at, end, value.quote, false); });
    };
    walkMarkup(text, onText, onStyle, onValue, last);
    if (out.count() == 0)
        return 0;
    if (!ranges)
        text = out.finish();
    return out.count();
}

bool LinkUpdater::NonRelCheck(const QString& link) {
    // Only the start decides: "page.htm?u=http://x" is relative.
    if (link.startsWith(QLatin1Char('#')) || link.startsWith(QLatin1Char('/')))
        return true;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    return scheme.match(link).hasMatch();
}

QString LinkUpdater::rebaseLink(const QString& link, const QString& oldPath,
                                const QString& newPath) {
    return rebaseLink(link, oldPath, newPath, oldPath, newPath);
}

QString LinkUpdater::rebaseLink(const QString& link, const QString& oldPath, const QString& newPath,
                                const QString& movedOld, const QString& movedNew) {
    const QString rebased = rebaseOne(link, QLatin1Char('"'), false,
                                      QPGlobals::DecodeSourcePath(oldPath),
                                      QPGlobals::DecodeSourcePath(newPath),
                                      QPGlobals::DecodeSourcePath(movedOld),
                                      QPGlobals::DecodeSourcePath(movedNew), {});
    return rebased.isNull() ? link : rebased;
}

int LinkUpdater::rebaseLinks(QString& text, const QString& oldPath, const QString& newPath) {
    return rebaseLinks(text, oldPath, newPath, oldPath, newPath);
}

int LinkUpdater::rebaseLinks(QString& text, const QString& oldPath, const QString& newPath,
                             const QString& movedOld, const QString& movedNew,
                             std::vector<LinkEdit>* edits,
                             const std::function<bool(const QString&)>& canHold) {
    const QString oldPage = QPGlobals::DecodeSourcePath(oldPath);
    const QString newPage = QPGlobals::DecodeSourcePath(newPath);
    const QString fromOld = QPGlobals::DecodeSourcePath(movedOld);
    const QString toNew = QPGlobals::DecodeSourcePath(movedNew);
    // Under a <base href> the links follow the base; only the base moves.
    bool based = false;
    linkFolder(text, folderNames(oldPage), &based);
    Rewrite out(text, edits);
    int count = 0;
    const auto onLink = [&](qsizetype at, qsizetype end, QChar quote, bool rawText) {
        if (at == end)
            return;
        ++count;
        const QString rebased = rebaseOne(QStringView(text).mid(at, end - at), quote, rawText,
                                          oldPage, newPage, fromOld, toNew, canHold);
        if (!rebased.isNull())
            out.replace(at, end, rebased);
    };
    bool baseSeen = false;
    walkMarkup(
        text, [](qsizetype, qsizetype) {},
        [&](qsizetype from, qsizetype to) {
            if (!based)
                cssLinks(text, from, to, false,
                         [&](qsizetype at, qsizetype end) { onLink(at, end, QChar(), true); });
        },
        [&](const Value& value) {
            const Place place = placeOf(value.name);
            if (place == Place::None)
                return;
            if (based) {
                if (baseSeen || value.tag.compare(QLatin1String("base"), Qt::CaseInsensitive) != 0 ||
                    place != Place::Whole || value.name.compare(QLatin1String("href"), Qt::CaseInsensitive) != 0)
                    return;
                baseSeen = true;
            }
            if (place != Place::Css && value.at == value.end)
                ++count;
            linksOf(text, value, false,
                    [&](qsizetype at, qsizetype end) { onLink(at, end, value.quote, false); });
        });
    if (out.count() > 0)
        text = out.finish();
    return count;
}

qint64 LinkUpdater::charactersScanned() {
    return g_scanned.load(std::memory_order_relaxed);
}

// --- The passes ------------------------------------------------------------------

namespace {

// Whether a page's character set holds a text.
std::function<bool(const QString&)> heldBy(const PageCharSet& set) {
    return [set](const QString& text) {
        return asciiOf(text).size() == text.size() || PageCharSets::encode(set, text).ok;
    };
}

}  // namespace

QString LinkUpdater::pageFolder(const QString& folder) const {
    const QString top = QDir::cleanPath(sourcewell);
    const QString here = QDir::cleanPath(folder);
    if (here == top)
        return QStringLiteral("");
    if (!here.startsWith(top + QLatin1Char('/')))
        return {};
    return QPGlobals::EncodeSourcePath(here.mid(top.size() + 1)) + QLatin1Char('/');
}

void LinkUpdater::log(const QString& line) {
    if (logLine)
        logLine(line);
}

void LinkUpdater::logEdits(const std::vector<LinkEdit>& edits) {
    for (const LinkEdit& edit : edits)
        log(QStringLiteral("    line %1: \"%2\" -> \"%3\"").arg(edit.line).arg(edit.before, edit.after));
}

void LinkUpdater::error(const QString& name) {
    errorLogged = true;
    log(QStringLiteral(">> Error: ") + name);
}

bool LinkUpdater::check() {
    matchesfound = false;
    setProgress(0, 100);
    if (checkdone)
        return matchesfound;
    pass(false);
    checkdone = true;
    return matchesfound;
}

void LinkUpdater::update() {
    if (!checkdone || updatedone)
        return;
    pass(true);
    updatedone = true;
}

void LinkUpdater::pass(bool update) {
    errorLogged = false;
    stopped = false;
    if (clearLog)
        clearLog();
    log(QStringLiteral("TABLE OF CONTENTS:"));
    // The pass's rewrites are made durable together as it ends, however it
    // ends.
    PageWriter writer;
    m_writer = &writer;
    if (!update)
        m_checked.clear();
    m_visited.clear();
    m_linksMet.clear();
    m_shared.clear();
    m_sharedAt.clear();
    m_stagedAs.clear();
    m_onceWritten.clear();
    m_movedPage = thischange == LinkChangeMove ? QFileInfo(seldoc).canonicalFilePath() : QString();
    walk(update);
    QSet<QString> failedWrites;  // by the names the writes are reported under
    if (m_movedRewrite) {
        // The pass stopped before the moved page's own links.
        const auto [page, text] = *std::exchange(m_movedRewrite, std::nullopt);
        const QString name = QFileInfo(seldoc).fileName();
        QString why;
        const std::shared_ptr<OwnedFd> folder = std::exchange(m_movedFolder, {});
        switch (writePage(folder ? m_movedPath : seldoc, WalkFolder{folder ? folder->get() : -1}, page, text, name,
                          &why)) {
        case ToolFiles::Written::Done:
        case ToolFiles::Written::Unchanged:
            break;
        case ToolFiles::Written::Unsaved:
            failedWrites.insert(name);
            error(name + QStringLiteral(" is open with unsaved changes"));
            break;
        case ToolFiles::Written::Unencodable:
        case ToolFiles::Written::Unconfirmed:
        case ToolFiles::Written::Failed:
        case ToolFiles::Written::Changed:
        case ToolFiles::Written::Busy:
            failedWrites.insert(name);
            error(name + QStringLiteral(": ") + why);
            break;
        }
    }
    for (const WriteFailure& failure : writer.finish([this](int value, int maximum) { setProgress(value, maximum); },
                                                     yield)) {
        failedWrites.insert(failure.path);
        error(failure.path + QStringLiteral(": ") + failure.reason);
    }
    for (const auto& [written, line] : std::exchange(m_onceWritten, {}))
        if (!failedWrites.contains(written))
            log(line);
    for (const QString& restored : PageBackup::takeRestored())
        log(QStringLiteral(">> ") + restored);
    m_writer = nullptr;
    if (update)
        m_checked.clear();
    if (!stopped)
        setProgress(0, 100);
}

void LinkUpdater::walk(bool update) {
    try {
        const QString from = oldPath();
        const QString to = newPath();
        if (maintocnode) {
            const pugi::xpath_node_set found = maintocnode.node().select_nodes(".//page");
            const int count = int(found.size());
            if (count > 0)
                setProgress(0, count);
            for (int i = 0; i < count; ++i) {
                pugi::xml_node page = found[size_t(i)].node();
                const QString source = QString::fromUtf8(page.attribute("source").value());
                const QString rewritten = rewriteSource(source, from, to);
                if (!rewritten.isNull()) {
                    matchesfound = true;
                    log(QStringLiteral("...") + QString::fromUtf8(page.attribute("name").value()));
                    if (update) {
                        pugi::xml_attribute attr = page.attribute("source");
                        if (!attr.set_value(rewritten.toUtf8().constData()))
                            error(QString::fromUtf8(page.attribute("name").value()));
                        else
                            LKDataCaster::Send(LKDataCaster::MsgLinksUpdated, {from, to});
                    }
                }
                setProgress(i, count);
                if (!turn())
                    return;
            }
        }
        log(QString());
        log(QStringLiteral("SOURCE FILES:"));
        SearchFiles(sourcewell, from, to, update);
        if (stopped)
            return;
        SelFileLinks(from, to, update);
        if (!stopped)
            nameLinks();
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    }
}

ToolFiles::Written LinkUpdater::writePage(const QString& path, WalkFolder folder, const ToolPage& page,
                                          const QString& text, const QString& failName, QString* reason) {
    if (m_writer)
        return m_writer->write(path, folder, page, text, pages, failName, reason);
    return ToolFiles::write(path, folder, page, text, pages, reason);
}

ToolFiles::Written LinkUpdater::writePage(const QString& path, WalkFolder folder, const ToolPage& page,
                                          const QList<PageSplice::Range>& ranges, const QString& failName,
                                          QString* reason) {
    if (m_writer)
        return m_writer->write(path, folder, page, ranges, pages, failName, reason);
    return ToolFiles::write(path, folder, page, ranges, pages, reason);
}

void LinkUpdater::SearchFiles(const QString& folder, const QString& oldPath,
                              const QString& newPath, bool update) {
    // Every entry is opened beneath the source folder (the folder walked
    // when none is set, or when it lies outside it).
    auto tree = std::make_unique<SourceTree>(sourcewell.isEmpty() ? folder : sourcewell);
    QByteArray relative;
    if (!tree->relativeOf(folder, &relative)) {
        tree = std::make_unique<SourceTree>(folder);
        relative.clear();
    }
    const OwnedFd opened = tree->openFolder(relative);
    if (!opened.valid()) {
        error(QFileInfo(folder).fileName());
        return;
    }
    searchFiles(folder, opened.get(), relative, oldPath, newPath, update, *tree);
    searchShared(*tree, update);
}

QString LinkUpdater::otherWay(const TreeEntry& entry) const {
    const auto first = m_visited.constFind({qint64(entry.st.st_dev), qint64(entry.st.st_ino)});
    if (first == m_visited.cend())
        return {};
    return QStringLiteral("is another name of ") + *first + QStringLiteral(", updated once");
}

void LinkUpdater::logOnceWritten(const QPair<qint64, qint64>& file, const QString& line) {
    if (const auto staged = m_stagedAs.constFind(file); staged != m_stagedAs.cend())
        m_onceWritten.push_back({*staged, line});
    else
        log(line);
}

void LinkUpdater::noteLink(const TreeEntry& entry, int folderFd, const QByteArray& name) {
    // The link's own text, read from the folder it lies in: only for the log.
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(folderFd, name.constData(), target.data(), size_t(target.size()));
    target.resize(n > 0 ? n : 0);
    m_linksMet.push_back(
        {{qint64(entry.st.st_dev), qint64(entry.st.st_ino)}, QFile::decodeName(name), QFile::decodeName(target)});
}

void LinkUpdater::nameLinks() {
    for (const LinkMet& link : std::exchange(m_linksMet, {})) {
        // Whether the walk searched the file it opened through the link at
        // one of its own names.
        if (const auto own = m_visited.constFind(link.file); own != m_visited.cend()) {
            log(QStringLiteral(">> ") + link.name + QStringLiteral(" is a link to ") + *own +
                QStringLiteral(", updated at its own place"));
            continue;
        }
        const QStringList steps = link.target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const bool hidden = std::any_of(steps.begin(), std::prev(steps.end(), steps.isEmpty() ? 0 : 1),
                                        [](const QString& step) {
                                            return step.startsWith(QLatin1Char('.')) && step != QLatin1String(".") &&
                                                   step != QLatin1String("..");
                                        });
        log(QStringLiteral(">> ") + link.name + QStringLiteral(" is a link to ") + link.target +
            (hidden ? QStringLiteral(", a page in a hidden folder, which is not searched; not updated")
                    : QStringLiteral(", a page that is not searched at its own place; not updated")));
    }
}

void LinkUpdater::searchShared(const SourceTree& tree, bool update) {
    const bool deletion = thischange == LinkChangeDelete;
    const std::vector<SharedPage> shared = std::exchange(m_shared, {});
    m_sharedAt.clear();
    struct Reading {
        const NameMet* met;
        OwnedFd folder;
        QString path;
        QString shown;  // its name under the folder walked
        QString text;
        LinkFound found;
    };
    const auto sameEdits = [](const std::vector<LinkEdit>& a, const std::vector<LinkEdit>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LinkEdit& x, const LinkEdit& y) {
            return x.line == y.line && x.before == y.before && x.after == y.after;
        });
    };
    for (const SharedPage& page : shared) {
        if (stopped)
            return;
        // Each name is looked up again beneath the source folder; one that
        // no longer leads to the file is named.
        std::vector<Reading> readings;
        for (const NameMet& met : page.names) {
            const QString shown = QFile::decodeName(met.relative.isEmpty() ? met.name : met.relative + '/' + met.name);
            OwnedFd folder = tree.openFolder(met.relative);
            struct stat st {};
            const bool found =
                folder.valid() && ::fstatat(folder.get(), met.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (!found || !S_ISREG(st.st_mode) || qint64(st.st_dev) != page.file.first ||
                qint64(st.st_ino) != page.file.second) {
                error(shown + QStringLiteral(": ") + movedSince(!folder.valid() || !found ? errno : 0));
                continue;
            }
            readings.push_back(
                {&met, std::move(folder), met.folder + QLatin1Char('/') + QFile::decodeName(met.name), shown, {}, {}});
        }
        if (readings.empty())
            continue;
        Reading& first = readings.front();
        m_visited.insert(page.file, first.shown);
        TreeEntry entry = tree.open(first.folder.get(), first.met->relative, first.met->name);
        if (entry.kind != TreeEntry::Kind::File || entry.viaLink || qint64(entry.st.st_dev) != page.file.first ||
            qint64(entry.st.st_ino) != page.file.second) {
            error(first.shown + QStringLiteral(": ") +
                  movedSince(entry.kind == TreeEntry::Kind::Missing      ? ENOENT
                             : entry.kind == TreeEntry::Kind::Unreadable ? entry.error
                                                                         : 0));
            continue;
        }
        QList<QByteArray> needles;
        for (const Reading& r : readings)
            needles << asciiOf(plainRun(QPGlobals::DecodeSourcePath(r.met->oldPath)));
        const auto mayHold = [&needles](const QByteArray& bytes) {
            return std::any_of(needles.begin(), needles.end(),
                               [&bytes](const QByteArray& needle) { return mayHoldReference(bytes, needle); });
        };
        CheckedPages::Look look;
        QString failure;
        if (!m_checked.look(first.path, std::move(entry.fd), update, false, mayHold, &look, &failure)) {
            error(first.shown + QStringLiteral(": ") + failure);
            continue;
        }
        if (!look.page)
            continue;  // no name of it can hold a reference
        const ToolPage& read = *look.page;
        std::vector<Reading*> changing;
        for (Reading& r : readings) {
            r.text = read.text;
            const PageContext context{pageFolder(r.met->folder), heldBy(read.set), !update};
            r.found.count = rewriteText(r.text, r.met->oldPath, r.met->newPath, deletion, &r.found.edits, true, context,
                                        &r.found.ranges);
            if (r.found.count > 0)
                changing.push_back(&r);
        }
        if (changing.empty())
            continue;
        matchesfound = true;
        if (!update)
            m_checked.keep(first.path, read.stamp, &read, nullptr);
        Reading& own = *changing.front();
        const QString ownName = QFile::decodeName(own.met->name);
        if (!std::all_of(changing.begin(), changing.end(),
                         [&](const Reading* r) { return sameEdits(r->found.edits, own.found.edits); })) {
            QStringList names;
            for (const Reading* r : changing)
                names << r->shown;
            error(own.shown + QStringLiteral(" was not updated: its names ") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(" lie in folders from which its links would change differently"));
            continue;
        }
        m_visited[page.file] = own.shown;
        log(QStringLiteral("...") + ownName);
        logEdits(own.found.edits);
        // Its other names are named as updated only once the page is.
        const auto nameOthers = [&] {
            for (const Reading& r : readings)
                if (&r != &own)
                    logOnceWritten(page.file, QStringLiteral(">> ") + QFile::decodeName(r.met->name) +
                                                  QStringLiteral(" is another name of ") + own.shown +
                                                  QStringLiteral(", updated once"));
        };
        if (!update) {
            nameOthers();
            continue;
        }
        QString why;
        const QString staged = QFileInfo(own.met->folder).fileName() + QStringLiteral(": ") + ownName;
        const ToolFiles::Written written =
            writePage(own.path, WalkFolder{own.folder.get()}, read, own.found.ranges, staged, &why);
        if (written == ToolFiles::Written::Done)
            m_stagedAs.insert(page.file, staged);
        if (written == ToolFiles::Written::Done || written == ToolFiles::Written::Unchanged)
            nameOthers();
        else if (written == ToolFiles::Written::Unsaved)
            error(ownName + QStringLiteral(" is open with unsaved changes"));
        else
            error(ownName + QStringLiteral(": ") + why);
        if (!turn())
            return;
    }
}

void LinkUpdater::searchFiles(const QString& folder, int folderFd, const QByteArray& relative,
                              const QString& oldPath, const QString& newPath, bool update, const SourceTree& tree) {
    const QFileInfo here(folder);
    // What a killed pass left here goes, whether or not this one writes here.
    if (update)
        TempFiles::removeStale(folderFd);
    QList<QByteArray> items;
    if (!SourceTree::names(folderFd, folder, &items)) {
        error(here.fileName());
        return;
    }
    const int count = int(items.size());
    setProgress(0, count);
    const bool deletion = thischange == LinkChangeDelete;
    // A page without this run of the old path holds no reference to it.
    const QByteArray needle = asciiOf(plainRun(QPGlobals::DecodeSourcePath(oldPath)));
    const QString movedFolder = thischange == LinkChangeMove && QFileInfo(seldoc).isDir()
                                    ? QFileInfo(seldoc).canonicalFilePath()
                                    : QString();
    // A rewrite that fails once the pass ends is reported as its folder's
    // failure then.
    bool folderFailed = false;
    QString failure;  // the page that failed and why
    for (int i = 1; i <= count; ++i) {
        const QByteArray& entryName = items[i - 1];
        const QString name = QFile::decodeName(entryName);
        const QString path = folder + QLatin1Char('/') + name;
        // Hidden items are passed over unopened.
        TreeEntry item = name.startsWith(QLatin1Char('.')) ? TreeEntry{} : tree.open(folderFd, relative, entryName);
        if (name.startsWith(QLatin1Char('.')) || item.kind == TreeEntry::Kind::Special) {
            // hidden items and special files: passed over
        } else if (item.kind == TreeEntry::Kind::LinkLeftOut) {
            log(QStringLiteral(">> ") + name + QLatin1Char(' ') + ToolFiles::leftOut(item.link));
        } else if (item.kind == TreeEntry::Kind::Missing) {
            error(name);
        } else if (item.kind == TreeEntry::Kind::Unreadable) {
            failure = name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(item.error));
            folderFailed = true;
            break;
        } else if (item.kind == TreeEntry::Kind::Folder && !movedFolder.isEmpty() &&
                   QFileInfo(path).canonicalFilePath() == movedFolder) {
            // a moved folder's pages are re-based as a whole afterwards
        } else if (item.kind == TreeEntry::Kind::Folder) {
            const QString key = QPGlobals::EncodeSourcePath(name);
            searchFiles(path, item.fd.get(), relative.isEmpty() ? entryName : relative + '/' + entryName,
                        enterFolder(oldPath, key), deletion ? newPath : enterFolder(newPath, key), update, tree);
            if (stopped)
                break;
        } else if (!isPageName(name)) {
            // not a page
        } else if (item.viaLink) {
            // A page is updated at its own names only.
            noteLink(item, folderFd, entryName);
        } else if (const QString other = otherWay(item); !other.isEmpty()) {
            // A page is updated once, as the page at its own place.
            logOnceWritten({qint64(item.st.st_dev), qint64(item.st.st_ino)},
                           QStringLiteral(">> ") + name + QLatin1Char(' ') + other);
        } else if (const bool movedPage =
                       !m_movedPage.isEmpty() && QFileInfo(path).canonicalFilePath() == m_movedPage;
                   item.st.st_nlink > 1 && !movedPage) {
            // Its other names may lie in folders walked later: searched
            // once the walk has met them.
            const QPair<qint64, qint64> file{qint64(item.st.st_dev), qint64(item.st.st_ino)};
            auto at = m_sharedAt.constFind(file);
            if (at == m_sharedAt.cend()) {
                at = m_sharedAt.insert(file, m_shared.size());
                m_shared.push_back({file, {}});
            }
            m_shared[*at].names.push_back({relative, entryName, folder, oldPath, newPath});
        } else {
            m_visited.insert({qint64(item.st.st_dev), qint64(item.st.st_ino)},
                             relative.isEmpty() ? name : QFile::decodeName(relative) + QLatin1Char('/') + name);
            // The moved page's tags are re-based as a whole afterwards.
            CheckedPages::Look look;
            const auto mayHold = [&needle](const QByteArray& bytes) { return mayHoldReference(bytes, needle); };
            if (!m_checked.look(path, std::move(item.fd), update, !movedPage, mayHold, &look, &failure)) {
                failure = name + QStringLiteral(": ") + failure;
                folderFailed = true;
                break;
            }
            std::optional<ToolPage>& page = look.page;
            std::optional<Found>& found = look.found;
            // The moved page's new text goes on to be re-based; any other
            // page's changes go to the writer as they are.
            QString movedText;
            if (page && !found) {
                found = Found{};
                QString text = page->text;
                // The check pass only counts and lists.
                const PageContext context{pageFolder(folder), heldBy(page->set), !update};
                found->count = rewriteText(text, oldPath, newPath, deletion, &found->edits, !movedPage,
                                           context, movedPage ? nullptr : &found->ranges);
                if (!update)
                    m_checked.keep(path, page->stamp, found->count > 0 ? &*page : nullptr,
                                   movedPage ? nullptr : &*found);
                if (movedPage)
                    movedText = std::move(text);
            }
            if (found && found->count > 0) {
                matchesfound = true;
                log(QStringLiteral("...") + name);
                logEdits(found->edits);
                if (update) {
                    // The moved page is written once, with its own links re-based.
                    if (movedPage) {
                        m_stagedAs.insert({qint64(item.st.st_dev), qint64(item.st.st_ino)},
                                          QFileInfo(seldoc).fileName());
                        m_movedRewrite.emplace(std::move(*page), std::move(movedText));
                        m_movedFolder = std::make_shared<OwnedFd>(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
                        m_movedPath = path;
                        setProgress(i, count);
                        if (!turn())
                            break;
                        continue;
                    }
                    QString why;
                    const QString staged = here.fileName() + QStringLiteral(": ") + name;
                    const ToolFiles::Written written =
                        writePage(path, WalkFolder{folderFd}, *page, found->ranges, staged, &why);
                    if (written == ToolFiles::Written::Done)
                        m_stagedAs.insert({qint64(item.st.st_dev), qint64(item.st.st_ino)}, staged);
                    if (written == ToolFiles::Written::Unsaved)
                        error(name + QStringLiteral(" is open with unsaved changes"));
                    else if (written == ToolFiles::Written::Unencodable ||
                             written == ToolFiles::Written::Unconfirmed || written == ToolFiles::Written::Changed ||
                             written == ToolFiles::Written::Busy)
                        error(name + QStringLiteral(": ") + why);
                    if (written == ToolFiles::Written::Failed) {
                        folderFailed = true;
                        failure = name + QStringLiteral(": ") + why;
                    }
                    if (folderFailed)
                        break;
                }
            }
            setProgress(i, count);
        }
        if (!turn())
            break;
    }
    if (folderFailed)
        error(here.fileName() + (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure));
}

void LinkUpdater::SelFileLinks(const QString& oldPath, const QString& newPath, bool update) {
    if (thischange != LinkChangeMove)
        return;
    const QFileInfo page(seldoc);
    if (!page.exists() && !page.isSymLink()) {
        error(page.fileName());
        return;
    }
    if (page.fileName().startsWith(QLatin1Char('.')))
        return;
    auto tree = std::make_unique<SourceTree>(sourcewell.isEmpty() ? page.absolutePath() : sourcewell);
    QByteArray relative;
    if (!tree->relativeOf(seldoc, &relative) || relative.isEmpty()) {
        tree = std::make_unique<SourceTree>(page.absolutePath());
        tree->relativeOf(seldoc, &relative);
    }
    const qsizetype slash = relative.lastIndexOf('/');
    const QByteArray above = slash < 0 ? QByteArray() : relative.left(slash);
    const OwnedFd folder = tree->openFolder(above);
    if (!folder.valid()) {
        error(page.fileName());
        return;
    }
    TreeEntry item = tree->open(folder.get(), above, relative.mid(slash + 1));
    if (item.kind == TreeEntry::Kind::LinkLeftOut)
        log(QStringLiteral(">> ") + page.fileName() + QLatin1Char(' ') + ToolFiles::leftOut(item.link));
    else if (item.kind == TreeEntry::Kind::Missing || item.kind == TreeEntry::Kind::Unreadable)
        error(page.fileName());
    else if (item.kind == TreeEntry::Kind::Folder)
        rebaseFolder(seldoc, item.fd.get(), relative, oldPath, newPath, oldPath, newPath, update, *tree);
    else if (item.kind == TreeEntry::Kind::File && item.viaLink)
        noteLink(item, folder.get(), relative.mid(slash + 1));
    else if (item.kind == TreeEntry::Kind::File)
        rebasePage(seldoc, folder.get(), std::move(item), oldPath, newPath, oldPath, newPath, update);
}

void LinkUpdater::rebaseFolder(const QString& folder, int folderFd, const QByteArray& relative,
                               const QString& oldPath, const QString& newPath, const QString& movedOld,
                               const QString& movedNew, bool update, const SourceTree& tree) {
    QList<QByteArray> names;
    if (!SourceTree::names(folderFd, folder, &names)) {
        error(QFileInfo(folder).fileName());
        return;
    }
    for (const QByteArray& entryName : names) {
        const QString name = QFile::decodeName(entryName);
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        TreeEntry item = tree.open(folderFd, relative, entryName);
        const QString key = QPGlobals::EncodeSourcePath(name);
        if (item.kind == TreeEntry::Kind::LinkLeftOut) {
            log(QStringLiteral(">> ") + name + QLatin1Char(' ') + ToolFiles::leftOut(item.link));
        } else if (item.kind == TreeEntry::Kind::Folder) {
            rebaseFolder(path, item.fd.get(), relative.isEmpty() ? entryName : relative + '/' + entryName,
                         oldPath + key + QLatin1Char('/'), newPath + key + QLatin1Char('/'), movedOld, movedNew,
                         update, tree);
        } else if (item.kind == TreeEntry::Kind::File && isPageName(name)) {
            if (item.viaLink) {
                noteLink(item, folderFd, entryName);
            } else if (const QString other = otherWay(item); !other.isEmpty()) {
                log(QStringLiteral(">> ") + name + QLatin1Char(' ') + other);
            } else {
                m_visited.insert({qint64(item.st.st_dev), qint64(item.st.st_ino)},
                                 QFile::decodeName(relative) + QLatin1Char('/') + name);
                rebasePage(path, folderFd, std::move(item), oldPath + key, newPath + key, movedOld, movedNew, update);
            }
        }
        if (!turn())
            return;
    }
}

void LinkUpdater::rebasePage(const QString& file, int folderFd, TreeEntry opened, const QString& oldPath,
                             const QString& newPath, const QString& movedOld, const QString& movedNew, bool update) {
    const QFileInfo page(file);
    if (!isPageName(page.fileName()))
        return;
    setProgress(0, 100);
    // The moved page as the source-file search left it, or as it is on disk.
    std::optional<std::pair<ToolPage, QString>> rewritten;
    if (m_movedRewrite && page.canonicalFilePath() == m_movedPage) {
        rewritten = std::exchange(m_movedRewrite, std::nullopt);
        m_movedFolder.reset();
    }
    const ToolPage read = rewritten ? rewritten->first : m_checked.page(file, std::move(opened.fd));
    if (!read.ok) {
        error(page.fileName());
        return;
    }
    QString text = rewritten ? rewritten->second : read.text;
    std::vector<LinkEdit> edits;
    const int links =
        rebaseLinks(text, oldPath, newPath, movedOld, movedNew, &edits, heldBy(read.set));
    if (links > 0) {
        matchesfound = true;
        setProgress(links, 100);
    }
    if (matchesfound) {
        log(QStringLiteral("...") + page.fileName());
        logEdits(edits);
    }
    if (!update && !edits.empty())
        m_checked.keep(file, read.stamp, &read, nullptr);
    if (!update || text == read.text)
        return;
    QString why;
    switch (writePage(file, WalkFolder{folderFd}, read, text, page.fileName(), &why)) {
    case ToolFiles::Written::Done:
    case ToolFiles::Written::Unchanged:
        break;
    case ToolFiles::Written::Unsaved:
        error(page.fileName() + QStringLiteral(" is open with unsaved changes"));
        break;
    case ToolFiles::Written::Unencodable:
    case ToolFiles::Written::Unconfirmed:
    case ToolFiles::Written::Failed:
    case ToolFiles::Written::Changed:
    case ToolFiles::Written::Busy:
        error(page.fileName() + QStringLiteral(": ") + why);
        break;
    }
}
