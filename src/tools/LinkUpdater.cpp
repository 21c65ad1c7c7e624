#include "tools/LinkUpdater.h"

#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/LKDataCaster.h"
#include "core/SourcePaths.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kDeleted = QStringLiteral("#");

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

// The next whole-path reference to `path` in `text` within [from, to). A
// path ending in "/" is a folder: every path under it is a reference.
Reference nextReference(const QString& text, const QString& path, qsizetype from, qsizetype to) {
    if (path.isEmpty())
        return {};
    const bool folder = path.endsWith(QLatin1Char('/'));
    while ((from = text.indexOf(path, from, Qt::CaseSensitive)) >= 0 && from + path.size() <= to) {
        qsizetype lead = from;
        // A "./" in front belongs to the reference; the "./" ending a "../" does not.
        while (lead >= 2 && text[lead - 2] == QLatin1Char('.') && text[lead - 1] == QLatin1Char('/') &&
               (lead == 2 || text[lead - 3] != QLatin1Char('.')))
            lead -= 2;
        const qsizetype after = from + path.size();
        const bool freeBefore = lead == 0 || !pathChar(text[lead - 1]);
        const bool freeAfter = folder || after >= text.size() || !pathChar(text[after]) ||
                               sentenceDot(text, after);
        if (freeBefore && freeAfter)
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

// Whether the bytes can hold the ASCII text at all: a page in a set that
// writes ASCII as ASCII, without the text's bytes, cannot.
bool mayHold(const QByteArray& bytes, const QByteArray& ascii) {
    if (ascii.isEmpty() || bytes.contains('\0') || bytes.startsWith("\xFE\xFF") ||
        bytes.startsWith("\xFF\xFE"))
        return true;
    return bytes.contains(ascii);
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

// An attribute value as written: [at, end) of the page's text and the quote
// around it (none for an unquoted value).
struct Value {
    QStringView name;
    qsizetype at = 0;
    qsizetype end = 0;
    QChar quote;
};

// Walks the markup of a page: `onText(from, to)` for each stretch outside
// tags, `onValue(value)` for each attribute value, in the order of the text.
// A tag that never closes is text.
template <class OnText, class OnValue>
void walkMarkup(const QString& text, OnText onText, OnValue onValue) {
    const qsizetype n = text.size();
    qsizetype textFrom = 0;
    qsizetype pos = 0;
    std::vector<Value> values;
    while (pos < n) {
        const qsizetype lt = text.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        qsizetype p = lt + 1;
        if (p < n && text[p] == QLatin1Char('/'))
            ++p;
        if (p >= n || !asciiLetter(text[p])) {
            pos = lt + 1;
            continue;
        }
        while (p < n && !htmlSpace(text[p]) && text[p] != QLatin1Char('/') && text[p] != QLatin1Char('>'))
            ++p;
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
                values.push_back({name, q + 1, end, text[q]});
                p = end + 1;
            } else {
                const qsizetype at = q;
                while (q < n && !htmlSpace(text[q]) && text[q] != QLatin1Char('>'))
                    ++q;
                values.push_back({name, at, q, QChar()});
                p = q;
            }
        }
        if (!closed)
            break;
        onText(textFrom, lt);
        for (const Value& value : values)
            onValue(value);
        textFrom = pos = p;
    }
    onText(textFrom, n);
}

// Calls `onLink(at, end)` for each link held by an attribute value: each
// item of a srcset, each url(...) of a style, the address of a refresh, or
// else the whole value.
template <class OnLink>
void linksOf(const QString& text, const Value& value, OnLink onLink) {
    const QStringView raw = QStringView(text).mid(value.at, value.end - value.at);
    if (value.name.compare(QLatin1String("srcset"), Qt::CaseInsensitive) == 0) {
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
    if (value.name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
        qsizetype p = 0;
        while ((p = raw.indexOf(QLatin1String("url("), p, Qt::CaseInsensitive)) >= 0) {
            p += 4;
            while (p < raw.size() && htmlSpace(raw[p]))
                ++p;
            // A quote, also as written inside a quoted attribute.
            QStringView quote;
            for (const char* mark : {"\"", "'", "&quot;", "&#34;", "&apos;", "&#39;"})
                if (raw.mid(p).startsWith(QLatin1String(mark))) {
                    quote = raw.mid(p, qsizetype(qstrlen(mark)));
                    break;
                }
            if (!quote.isEmpty()) {
                const qsizetype end = raw.indexOf(quote, p + quote.size());
                if (end < 0)
                    return;
                onLink(value.at + p + quote.size(), value.at + end);
                p = end + quote.size();
            } else {
                qsizetype end = raw.indexOf(QLatin1Char(')'), p);
                if (end < 0)
                    return;
                const qsizetype close = end;
                while (end > p && htmlSpace(raw[end - 1]))
                    --end;
                if (end > p)
                    onLink(value.at + p, value.at + end);
                p = close + 1;
            }
        }
        return;
    }
    if (value.name.compare(QLatin1String("content"), Qt::CaseInsensitive) == 0) {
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
    }
    onLink(value.at, value.end);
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

Link readLink(QStringView raw, QChar quote) {
    Link link;
    link.style.quote = quote;
    // Character references.
    QString s1;
    std::vector<qsizetype> map1;
    s1.reserve(raw.size());
    map1.reserve(size_t(raw.size()) + 1);
    bool wideReference = false;
    for (qsizetype i = 0; i < raw.size();) {
        if (raw[i] == QLatin1Char('&')) {
            const auto [decoded, length] = characterReference(raw, i);
            if (length > 0) {
                if (decoded == QLatin1String("&"))
                    link.style.amp = QStringLiteral("&amp;");
                else if (decoded == QLatin1String(" "))
                    link.style.blank = raw.mid(i, length).toString();
                wideReference = wideReference || decoded[0].unicode() > 0x7F;
                for (QChar c : decoded) {
                    s1 += c;
                    map1.push_back(i);
                }
                i += length;
                continue;
            }
            link.style.amp = QStringLiteral("&");
        }
        s1 += raw[i];
        map1.push_back(i);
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
            const QString decoded = QString::fromUtf8(bytes);
            for (QChar c : decoded) {
                link.path += c;
                link.rawAt.push_back(map1[size_t(runAt)]);
            }
            continue;
        }
        rawBlank = rawBlank || s1[i] == QLatin1Char(' ');
        link.path += s1[i];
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
            out += style.quote == QLatin1Char('"') ? QLatin1String("&quot;") : QLatin1String("\"");
            continue;
        case '\'':
            out += style.quote == QLatin1Char('\'') ? QLatin1String("&#39;") : QLatin1String("'");
            continue;
        default:
            break;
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
    Rewrite(const QString& text, std::vector<LinkUpdater::LinkEdit>* edits)
        : m_text(text), m_edits(edits) {}

    void replace(qsizetype from, qsizetype to, const QString& with) {
        if (m_out.isNull())
            m_out.reserve(m_text.size() + 64);
        m_out.append(QStringView(m_text).mid(m_done, from - m_done));
        m_out.append(with);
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
        m_out.append(QStringView(m_text).mid(m_done));
        return std::move(m_out);
    }

private:
    const QString& m_text;
    std::vector<LinkUpdater::LinkEdit>* m_edits;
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

// The target of a relative link from a folder (names of the source folder's
// tree); null when the link climbs out of the source folder.
QString resolveLink(QStringList names, const QString& path) {
    const QStringList steps = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        const bool last = i + 1 == steps.size();
        if (step == QLatin1String(".")) {
            if (last)
                names << QString();
        } else if (step == QLatin1String("..")) {
            if (names.isEmpty())
                return {};
            names.removeLast();
            if (last)
                names << QString();
        } else {
            names << step;
        }
    }
    return names.join(QLatin1Char('/'));
}

QStringList folderNames(const QString& pagePath) {
    QStringList names = pagePath.split(QLatin1Char('/'));
    names.removeLast();
    return names;
}

// A link of a page moved from oldPage to newPage (decoded paths) written
// anew, or null when it still leads where it did.
QString rebaseOne(QStringView raw, QChar quote, const QString& oldPage, const QString& newPage,
                  const QString& movedOld, const QString& movedNew) {
    if (raw.isEmpty())
        return {};
    const Link link = readLink(raw, quote);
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
    return writePath(path, link.style) + link.suffixText;
}

// Names of the attributes whose values a moved page's links are in.
bool linkAttribute(QStringView name) {
    for (const char* known : {"href", "src", "srcset", "poster", "data", "action", "style"})
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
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
    if (oldPath.isEmpty() || !source.startsWith(oldPath))
        return {};
    if (oldPath.endsWith(QLatin1Char('/')))
        return newPath == kDeleted ? kDeleted : newPath + source.mid(oldPath.size());
    if (source.size() == oldPath.size())
        return newPath;
    const QChar next = source[oldPath.size()];
    if (next != QLatin1Char('#') && next != QLatin1Char('?'))
        return {};
    if (newPath == kDeleted)
        return kDeleted;
    return newPath + source.mid(oldPath.size());
}

bool LinkUpdater::containsReference(const QString& text, const QString& oldPath) {
    QString copy = text;
    return rewriteText(copy, oldPath, QStringLiteral("#"), true) > 0;
}

int LinkUpdater::rewriteText(QString& text, const QString& oldPath, const QString& newPath,
                             bool deletion, std::vector<LinkEdit>* edits, bool inTags) {
    if (oldPath.isEmpty())
        return 0;
    const Target old = targetOf(oldPath);
    const QString needle = plainRun(old.names.join(QLatin1Char('/')));
    if (!needle.isEmpty() && !text.contains(needle))
        return 0;
    const bool folder = old.folder;
    QString fresh = deletion ? QString() : QPGlobals::DecodeSourcePath(newPath);
    if (folder && fresh.endsWith(QLatin1Char('/')))
        fresh.chop(1);

    Rewrite out(text, edits);
    const auto onText = [&](qsizetype from, qsizetype to) {
        Reference ref = nextReference(text, oldPath, from, to);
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
            out.replace(start, end, newPath);
            ref = nextReference(text, oldPath, end, to);
        }
    };
    const auto onLink = [&](qsizetype at, qsizetype end, QChar quote) {
        const QStringView raw = QStringView(text).mid(at, end - at);
        if (!needle.isEmpty() && !raw.contains(needle))
            return;
        const Link link = readLink(raw, quote);
        const std::vector<Segment> kept = matchLink(link, old);
        if (kept.empty())
            return;
        if (deletion) {
            out.replace(at, end, kDeleted);
            return;
        }
        // The author's "./" steps, the rest of a path under a folder and the
        // "?..." or "#..." stay as written.
        const size_t n = size_t(old.names.size());
        const qsizetype from = link.rawAt[size_t(kept[0].at)];
        qsizetype to = link.suffix;
        QString with = writePath(fresh, link.style);
        if (folder) {
            to = link.rawAt[size_t(kept[n].at)];
            if (!fresh.isEmpty())
                with += QLatin1Char('/');
        }
        out.replace(at, end, raw.left(from).toString() + with + raw.mid(to).toString());
    };
    const auto onValue = [&](const Value& value) {
        if (inTags)
            linksOf(text, value, [&](qsizetype at, qsizetype end) { onLink(at, end, value.quote); });
    };
    walkMarkup(text, onText, onValue);
    if (out.count() == 0)
        return 0;
    text = out.finish();
    return out.count();
}

bool LinkUpdater::NonRelCheck(const QString& link) {
    if (link.startsWith(QLatin1Char('#')) || link.startsWith(QLatin1Char('/')))
        return true;
    static const char* const kMarks[] = {"help:", "JavaScript:", "http://", "mailto:",
                                         "ftp://", "news://", "TSScript:"};
    for (const char* mark : kMarks)
        if (link.contains(QLatin1String(mark), Qt::CaseInsensitive))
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
    const QString rebased = rebaseOne(link, QLatin1Char('"'), QPGlobals::DecodeSourcePath(oldPath),
                                      QPGlobals::DecodeSourcePath(newPath),
                                      QPGlobals::DecodeSourcePath(movedOld),
                                      QPGlobals::DecodeSourcePath(movedNew));
    return rebased.isNull() ? link : rebased;
}

int LinkUpdater::rebaseLinks(QString& text, const QString& oldPath, const QString& newPath) {
    return rebaseLinks(text, oldPath, newPath, oldPath, newPath);
}

int LinkUpdater::rebaseLinks(QString& text, const QString& oldPath, const QString& newPath,
                             const QString& movedOld, const QString& movedNew,
                             std::vector<LinkEdit>* edits) {
    const QString oldPage = QPGlobals::DecodeSourcePath(oldPath);
    const QString newPage = QPGlobals::DecodeSourcePath(newPath);
    const QString fromOld = QPGlobals::DecodeSourcePath(movedOld);
    const QString toNew = QPGlobals::DecodeSourcePath(movedNew);
    Rewrite out(text, edits);
    int count = 0;
    walkMarkup(
        text, [](qsizetype, qsizetype) {},
        [&](const Value& value) {
            if (!linkAttribute(value.name))
                return;
            const bool style = value.name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0;
            if (!style && value.at == value.end)
                ++count;
            linksOf(text, value, [&](qsizetype at, qsizetype end) {
                if (at == end)
                    return;
                ++count;
                const QString rebased = rebaseOne(QStringView(text).mid(at, end - at), value.quote,
                                                  oldPage, newPage, fromOld, toNew);
                if (!rebased.isNull())
                    out.replace(at, end, rebased);
            });
        });
    if (out.count() > 0)
        text = out.finish();
    return count;
}

// --- The passes ------------------------------------------------------------------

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
    m_movedPage = thischange == LinkChangeMove ? QFileInfo(seldoc).canonicalFilePath() : QString();
    walk(update);
    if (m_movedRewrite) {
        // The pass stopped before the moved page's own links.
        const auto [page, text] = *std::exchange(m_movedRewrite, std::nullopt);
        writePage(seldoc, page, text, QFileInfo(seldoc).fileName());
    }
    for (const WriteFailure& failure : writer.finish([this](int value, int maximum) { setProgress(value, maximum); },
                                                     yield))
        error(failure.path + QStringLiteral(": ") + failure.reason);
    for (const QString& restored : TempFiles::takeRestored())
        log(QStringLiteral(">> ") + restored);
    m_writer = nullptr;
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
    } catch (const std::exception& e) {
        error(QString::fromUtf8(e.what()));
    }
}

ToolFiles::Written LinkUpdater::writePage(const QString& path, const ToolPage& page,
                                          const QString& text, const QString& failName,
                                          QString* reason) {
    if (m_writer)
        return m_writer->write(path, page, text, pages, failName, reason);
    return ToolFiles::write(path, page, text, pages, reason);
}

void LinkUpdater::SearchFiles(const QString& folder, const QString& oldPath,
                              const QString& newPath, bool update) {
    const QFileInfo here(folder);
    if (folder.isEmpty() || !here.isDir()) {
        error(here.fileName());
        return;
    }
    // What a killed pass left here goes, whether or not this one writes here.
    if (update)
        TempFiles::removeStale(QFile::encodeName(folder));
    const QFileInfoList items = listFolderSorted(folder);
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
        const QFileInfo& item = items[i - 1];
        const QString name = item.fileName();
        if (const QString why = ToolFiles::unfollowed(item); !why.isEmpty()) {
            log(QStringLiteral(">> ") + name + QLatin1Char(' ') + why);
        } else if (ToolFiles::skipped(item)) {
            // hidden items and special files: passed over
        } else if (!item.exists()) {
            error(name);
        } else if (item.isDir() && !movedFolder.isEmpty() &&
                   item.canonicalFilePath() == movedFolder) {
            // a moved folder's pages are re-based as a whole afterwards
        } else if (item.isDir()) {
            const QString key = QPGlobals::EncodeSourcePath(name);
            SearchFiles(item.filePath(), enterFolder(oldPath, key),
                        deletion ? newPath : enterFolder(newPath, key), update);
            if (stopped)
                break;
        } else if (isPageName(name)) {
            QByteArray bytes;
            if (!QPGlobals::readRegularFile(item.filePath(), &bytes, &failure)) {
                failure = name + QStringLiteral(": ") + failure;
                folderFailed = true;
                break;
            }
            if (mayHold(bytes, needle)) {
                PageRead read = PageCharSets::read(bytes);
                // The moved page's tags are re-based as a whole afterwards.
                const bool movedPage =
                    !m_movedPage.isEmpty() && item.canonicalFilePath() == m_movedPage;
                std::vector<LinkEdit> edits;
                QString text = read.text;
                if (rewriteText(text, oldPath, newPath, deletion, &edits, !movedPage) > 0) {
                    matchesfound = true;
                    log(QStringLiteral("...") + name);
                    logEdits(edits);
                    if (update) {
                        const ToolPage page{true, read.set, std::move(read.text), std::move(bytes)};
                        // The moved page is written once, with its own links re-based.
                        if (movedPage) {
                            m_movedRewrite.emplace(page, std::move(text));
                            setProgress(i, count);
                            if (!turn())
                                break;
                            continue;
                        }
                        QString why;
                        const ToolFiles::Written written =
                            writePage(item.filePath(), page, text,
                                      here.fileName() + QStringLiteral(": ") + name, &why);
                        if (written == ToolFiles::Written::Unsaved)
                            error(name + QStringLiteral(" is open with unsaved changes"));
                        else if (written == ToolFiles::Written::Unencodable)
                            error(name + QStringLiteral(": ") + why);
                        if (written == ToolFiles::Written::Failed) {
                            folderFailed = true;
                            failure = name + QStringLiteral(": ") + why;
                        }
                        if (folderFailed)
                            break;
                    }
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
    if (ToolFiles::skipped(page))
        return;
    if (page.isDir())
        rebaseFolder(seldoc, oldPath, newPath, oldPath, newPath, update);
    else
        rebasePage(seldoc, oldPath, newPath, oldPath, newPath, update);
}

void LinkUpdater::rebaseFolder(const QString& folder, const QString& oldPath,
                               const QString& newPath, const QString& movedOld,
                               const QString& movedNew, bool update) {
    for (const QFileInfo& item : listFolderSorted(folder)) {
        if (const QString why = ToolFiles::unfollowed(item); !why.isEmpty())
            log(QStringLiteral(">> ") + item.fileName() + QLatin1Char(' ') + why);
        if (ToolFiles::skipped(item))
            continue;
        const QString key = QPGlobals::EncodeSourcePath(item.fileName());
        if (item.isDir())
            rebaseFolder(item.filePath(), oldPath + key + QLatin1Char('/'),
                         newPath + key + QLatin1Char('/'), movedOld, movedNew, update);
        else
            rebasePage(item.filePath(), oldPath + key, newPath + key, movedOld, movedNew, update);
        if (!turn())
            return;
    }
}

void LinkUpdater::rebasePage(const QString& file, const QString& oldPath, const QString& newPath,
                             const QString& movedOld, const QString& movedNew, bool update) {
    const QFileInfo page(file);
    if (!isPageName(page.fileName()))
        return;
    setProgress(0, 100);
    // The moved page as the source-file search left it, or as it is on disk.
    std::optional<std::pair<ToolPage, QString>> rewritten;
    if (m_movedRewrite && page.canonicalFilePath() == m_movedPage)
        rewritten = std::exchange(m_movedRewrite, std::nullopt);
    const ToolPage read = rewritten ? rewritten->first : ToolFiles::read(file);
    if (!read.ok) {
        error(page.fileName());
        return;
    }
    QString text = rewritten ? rewritten->second : read.text;
    std::vector<LinkEdit> edits;
    const int links = rebaseLinks(text, oldPath, newPath, movedOld, movedNew, &edits);
    if (links > 0) {
        matchesfound = true;
        setProgress(links, 100);
    }
    if (matchesfound) {
        log(QStringLiteral("...") + page.fileName());
        logEdits(edits);
    }
    if (!update || text == read.text)
        return;
    QString why;
    switch (writePage(file, read, text, page.fileName(), &why)) {
    case ToolFiles::Written::Done:
        break;
    case ToolFiles::Written::Unsaved:
        error(page.fileName() + QStringLiteral(" is open with unsaved changes"));
        break;
    case ToolFiles::Written::Unencodable:
    case ToolFiles::Written::Failed:
        error(page.fileName() + QStringLiteral(": ") + why);
        break;
    }
}
