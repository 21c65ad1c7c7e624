#include "viewer/ViewerText.h"

#include "core/Escape.h"
#include "core/FileHelpers.h"
#include "core/PageCharSet.h"
#include "core/QPError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace viewertext {

namespace {

struct Reference {
    QString name;  // without "&" and ";"
    char32_t decoded;
    bool exact;    // letter case counts
};

// The named references, in table order; each also has a decimal form.
const QList<Reference>& table() {
    static const QList<Reference> t = [] {
        QList<Reference> r{
            {"quot", 34, false},  {"reg", 174, false},   {"copy", 169, false},  {"trade", 8482, false},
            {"pound", 163, false}, {"cent", 162, false}, {"euro", 8364, false}, {"deg", 176, false},
            {"minus", '-', false}, {"plusmn", 177, false}, {"ne", 8800, false}, {"infin", 8734, false},
            {"micro", 181, false}, {"apos", '\'', false}, {"yen", 165, false},  {"mdash", 8212, false},
        };
        const QList<QPair<const char*, char32_t>> letters{
            {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195}, {"Auml", 196},   {"Aring", 197},
            {"agrave", 224}, {"aacute", 225}, {"acirc", 226},  {"atilde", 227}, {"auml", 228},   {"aring", 229},
            {"Ccedil", 199}, {"ccedil", 231}, {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202},  {"Euml", 203},
            {"egrave", 232}, {"eacute", 233}, {"ecirc", 234},  {"euml", 235},   {"Igrave", 204}, {"Iacute", 205},
            {"Icirc", 206},  {"Iuml", 207},   {"igrave", 236}, {"iacute", 237}, {"icirc", 238},  {"iuml", 239},
            {"Ntilde", 209}, {"ntilde", 241}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},  {"Otilde", 213},
            {"Ouml", 214},   {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},  {"otilde", 245}, {"ouml", 246},
            {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},  {"Uuml", 220},   {"ugrave", 249}, {"uacute", 250},
            {"ucirc", 251},  {"uuml", 252},   {"Yacute", 221}, {"Yuml", 376},   {"yacute", 253}, {"yuml", 255},
            {"szlig", 223},  {"iexcl", 161},  {"iquest", 191}, {"oelig", 339},  {"OElig", 338},  {"aelig", 230},
            {"AElig", 198},
        };
        for (const auto& l : letters) {
            const QString name = QString::fromLatin1(l.first);
            const bool caseless = name == "szlig" || name == "iexcl" || name == "iquest";
            r.append({name, l.second, !caseless});
        }
        return r;
    }();
    return t;
}

struct Lookup {
    QHash<QString, char32_t> exact;     // letters
    QHash<QString, char32_t> caseless;  // folded: symbols, numbers, amp
};

const Lookup& lookup() {
    static const Lookup l = [] {
        Lookup k;
        for (const Reference& r : table()) {
            // The numeric form: row 14 is written "&#039;" (and "&#39;" is not in the table).
            const QString number = r.decoded == '\'' ? QStringLiteral("#039") : "#" + QString::number(r.decoded == '-' ? 8722 : uint(r.decoded));
            k.caseless.insert(number, r.decoded);
            if (r.exact)
                k.exact.insert(r.name, r.decoded);
            else
                k.caseless.insert(r.name.toLower(), r.decoded);
        }
        k.caseless.insert(QStringLiteral("amp"), '&');
        return k;
    }();
    return l;
}

const QString kOpen = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");
const QString kClose = QStringLiteral("</span>");

}  // namespace

const QRegularExpression& tagPattern() {
    static const QRegularExpression p(QStringLiteral("<(?:[^\\n]*\\r)?[^*]*>"),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::InvertedGreedinessOption);
    return p;
}

namespace {

// The scans below run over UTF-16 units or over UTF-8 bytes: every
// character they look for ("<", ">", "*", CR, LF, "&", ";") is ASCII, and
// in UTF-8 no byte of another character is below 0x80, so both find the
// same characters.
template <class Ch>
using Text = std::basic_string_view<Ch>;

// Finds the runs of tagPattern() in one left-to-right pass. A run starts at
// a "<" and ends at the first ">" after it when no "*" comes between; else
// at the first ">" after a carriage return that lies before the first line
// feed following the "<" and has no "*" between it and that ">" (the first
// such carriage return wins). Each pointer below only moves forward, so the
// whole scan is linear in the text.
template <class Ch>
class TagScanner {
public:
    explicit TagScanner(Text<Ch> text) : t(text), n(text.size()) {}

    // The next run at or after `from`: its "<" and its ">"; false when none is left.
    bool next(size_t from, size_t* start, size_t* end) {
        while (!m_done) {
            const size_t p = firstOf(lt, from, '<');
            if (p >= n)
                break;
            const size_t g = firstOf(gt, p + 1, '>');
            if (g >= n)
                break;  // no ">" left: no later "<" can close either
            if (firstOf(star, p + 1, '*') > g) {
                *start = p;
                *end = g;
                return true;
            }
            const size_t lf = firstOf(nl, p + 1, '\n');
            for (;;) {
                const size_t r = firstOf(cr, p + 1, '\r');
                if (r >= lf)
                    break;
                const size_t rg = firstOf(crGt, r + 1, '>');
                if (rg < n && firstOf(crStar, r + 1, '*') > rg) {
                    *start = p;
                    *end = rg;
                    return true;
                }
                cr = r + 1;  // this carriage return never closes a run
            }
            from = p + 1;
        }
        m_done = true;
        return false;
    }

private:
    // The first `c` at or after `from`, or n; `ptr` remembers the answer.
    size_t firstOf(size_t& ptr, size_t from, char c) {
        if (ptr < from)
            ptr = from;
        if (ptr < n) {
            const size_t at = t.find(Ch(c), ptr);
            ptr = at == Text<Ch>::npos ? n : at;
        }
        return ptr;
    }

    Text<Ch> t;
    size_t n;
    size_t lt = 0, gt = 0, star = 0, nl = 0, cr = 0, crGt = 0, crStar = 0;
    bool m_done = false;
};

Text<char16_t> textOf(QStringView s) {
    return {s.utf16(), size_t(s.size())};
}

// The longest name in the table has 7 characters ("#8482", "plusmn").
constexpr size_t kLongestName = 7;

// The table's names packed with their length into one number each (every
// name is ASCII and at most 7 long), sorted for lookup without a string.
struct PackedNames {
    std::vector<std::pair<quint64, char32_t>> exact, caseless;
};

template <class Ch>
quint64 packed(Text<Ch> name, bool lower) {
    quint64 key = quint64(name.size()) << 56;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = quint64(name[i]);
        key |= (lower && c >= 'A' && c <= 'Z' ? c + 32 : c) << (8 * i);
    }
    return key;
}

const PackedNames& packedNames() {
    static const PackedNames names = [] {
        PackedNames p;
        const auto pack = [](const QHash<QString, char32_t>& from, std::vector<std::pair<quint64, char32_t>>& to) {
            for (auto it = from.constBegin(); it != from.constEnd(); ++it) {
                const QString& name = it.key();
                to.emplace_back(packed(textOf(name), false), it.value());
            }
            std::sort(to.begin(), to.end());
        };
        pack(lookup().exact, p.exact);
        pack(lookup().caseless, p.caseless);
        return p;
    }();
    return names;
}

char32_t findPacked(const std::vector<std::pair<quint64, char32_t>>& names, quint64 key) {
    const auto it = std::lower_bound(names.begin(), names.end(), std::pair<quint64, char32_t>(key, 0));
    return it != names.end() && it->first == key ? it->second : 0;
}

// The character a reference's name (between "&" and ";") stands for, or 0:
// the letters' names as written, the others' in lower case.
template <class Ch>
char32_t referenceNamed(Text<Ch> name) {
    bool ascii = name.size() <= kLongestName;
    for (size_t i = 0; ascii && i < name.size(); ++i)
        ascii = quint32(name[i]) < 0x80;
    if (ascii) {
        const PackedNames& p = packedNames();
        const char32_t c = findPacked(p.exact, packed(name, false));
        return c ? c : findPacked(p.caseless, packed(name, true));
    }
    // Other names are looked up as text.
    QString text;
    if constexpr (std::is_same_v<Ch, char16_t>)
        text = QString(reinterpret_cast<const QChar*>(name.data()), qsizetype(name.size()));
    else
        text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    const Lookup& l = lookup();
    if (auto hit = l.exact.constFind(text); hit != l.exact.constEnd())
        return *hit;
    auto hit = l.caseless.constFind(text.toLower());
    return hit != l.caseless.constEnd() ? *hit : 0;
}

// Feeds `sink` the text with the table's references decoded, in pieces
// (sink.text) and decoded characters (sink.character), while the sink
// answers true; false when it asked to stop.
template <class Ch, class Sink>
bool decodeInto(Text<Ch> text, Sink& sink) {
    constexpr size_t npos = Text<Ch>::npos;
    const size_t n = text.size();
    size_t i = 0, run = 0;
    while (i < n) {
        const size_t amp = text.find(Ch('&'), i);
        if (amp == npos)
            break;
        // The first ";" at most kLongestName + 1 UTF-16 units after the "&"
        // (counted as UTF-16 units in UTF-8 too).
        size_t semi = npos;
        for (size_t k = amp + 1, units = 0; k < n; ++k) {
            if constexpr (std::is_same_v<Ch, char>) {
                const auto b = uchar(text[k]);
                if ((b & 0xC0) == 0x80)
                    continue;  // inside a character
                units += b >= 0xF0 ? 2 : 1;
            } else {
                ++units;
            }
            if (units > kLongestName + 1)
                break;
            if (text[k] == Ch(';')) {
                semi = k;
                break;
            }
        }
        i = amp + 1;
        if (semi == npos || semi <= amp + 1)
            continue;
        const char32_t c = referenceNamed(text.substr(amp + 1, semi - amp - 1));
        if (!c)
            continue;
        if (amp > run && !sink.text(text.substr(run, amp - run)))
            return false;
        if (!sink.character(c))
            return false;
        i = run = semi + 1;
    }
    return run >= n || sink.text(text.substr(run));
}

// Where the first "<body" is, letter case ignored; npos when there is none.
size_t bodyStart(Text<char16_t> page) {
    const qsizetype at = QStringView(page.data(), qsizetype(page.size())).indexOf(u"<body", 0, Qt::CaseInsensitive);
    return at < 0 ? Text<char16_t>::npos : size_t(at);
}

// The same in UTF-8: no character outside ASCII folds to one of "<body".
size_t bodyStart(Text<char> page) {
    static constexpr char kBody[] = "<body";
    for (size_t at = page.find('<'); at != Text<char>::npos; at = page.find('<', at + 1)) {
        if (page.size() - at < 5)
            break;
        size_t k = 1;
        while (k < 5 && (page[at + k] | 0x20) == kBody[k])
            ++k;
        if (k == 5)
            return at;
    }
    return Text<char>::npos;
}

// Feeds `sink` the plain search text of a page, in pieces, while it answers true.
template <class Ch, class Sink>
void stripInto(Text<Ch> page, Sink& sink) {
    const size_t body = bodyStart(page);
    const Text<Ch> text = body != Text<Ch>::npos && body > 0 ? page.substr(body) : page;
    TagScanner<Ch> tags(text);
    size_t pos = 0, start = 0, end = 0;
    while (tags.next(pos, &start, &end)) {
        if (!decodeInto(text.substr(pos, start - pos), sink) || !sink.character(U' '))
            return;
        pos = end + 1;
    }
    decodeInto(text.substr(pos), sink);
}

QStringView viewOf(Text<char16_t> s) {
    return {s.data(), qsizetype(s.size())};
}

// A character as UTF-16 units; returns their count.
qsizetype unitsOf(char32_t c, char16_t units[2]) {
    if (QChar::requiresSurrogates(c)) {
        units[0] = QChar::highSurrogate(c);
        units[1] = QChar::lowSurrogate(c);
        return 2;
    }
    units[0] = char16_t(c);
    return 1;
}

// Collects the plain text.
struct Appender {
    QString& out;
    bool text(Text<char16_t> piece) {
        out += viewOf(piece);
        return true;
    }
    bool character(char32_t c) {
        char16_t units[2];
        out += QStringView(units, unitsOf(c, units));
        return true;
    }
};

// Feeds a matcher until it has found its term.
struct Feeder {
    FoldedMatcher& matcher;
    bool text(Text<char16_t> piece) { return !matcher.feed(viewOf(piece)); }
    bool text(Text<char> piece) { return !matcher.feedUtf8(QByteArrayView(piece.data(), qsizetype(piece.size()))); }
    bool character(char32_t c) { return !matcher.feedCharacter(c); }
};

char32_t fold(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

}  // namespace

QString decodeReferences(const QString& text) {
    QString out;
    out.reserve(text.size());
    Appender append{out};
    decodeInto(textOf(text), append);
    return out;
}

QString StripHTML(const QString& page, const QRegularExpression& tags) {
    const qsizetype body = page.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    QString text = body > 0 ? page.mid(body) : page;
    text.replace(tags, QStringLiteral(" "));
    return decodeReferences(text);
}

QString StripHTML(const QString& page) {
    QString out;
    out.reserve(page.size());
    Appender append{out};
    stripInto(textOf(page), append);
    return out;
}

FoldedMatcher::FoldedMatcher(QStringView term) {
    m_term.reserve(size_t(term.size()));
    for (qsizetype i = 0; i < term.size(); ++i) {
        char32_t c = term[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < term.size() && term[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), term[++i].unicode());
        c = fold(c);
        if (QChar::requiresSurrogates(c)) {
            m_term.push_back(QChar::highSurrogate(c));
            m_term.push_back(QChar::lowSurrogate(c));
        } else {
            m_term.push_back(char16_t(c));
        }
    }
    m_next.assign(m_term.size(), 0);
    for (size_t i = 1, k = 0; i < m_term.size(); ++i) {
        while (k > 0 && m_term[i] != m_term[k])
            k = size_t(m_next[k - 1]);
        if (m_term[i] == m_term[k])
            ++k;
        m_next[i] = int(k);
    }
    reset();
}

void FoldedMatcher::reset() {
    m_state = 0;
    m_high = 0;
    m_found = m_term.empty();
}

void FoldedMatcher::step(char16_t unit) {
    // Found is final until reset: the state then stands past the term's end.
    if (m_found)
        return;
    const int last = int(m_term.size());
    while (m_state > 0 && m_term[size_t(m_state)] != unit)
        m_state = m_next[size_t(m_state - 1)];
    if (m_term[size_t(m_state)] == unit && ++m_state == last)
        m_found = true;
}

bool FoldedMatcher::feed(QStringView piece) {
    if (m_found)
        return true;
    for (const QChar ch : piece) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            if (m_high)
                flushHigh();
            step(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
        } else if (QChar::isHighSurrogate(u)) {
            if (m_high)
                flushHigh();
            m_high = u;
        } else if (QChar::isLowSurrogate(u) && m_high) {
            const char32_t c = fold(QChar::surrogateToUcs4(m_high, u));
            m_high = 0;
            step(QChar::highSurrogate(c));
            step(QChar::lowSurrogate(c));
        } else {
            if (m_high)
                flushHigh();
            step(char16_t(fold(u)));
        }
        if (m_found)
            return true;
    }
    return m_found;
}

bool FoldedMatcher::feedUtf8(QByteArrayView piece) {
    if (m_found)
        return true;
    if (m_high)
        flushHigh();
    // ASCII folded as feed() folds it.
    static const std::array<char16_t, 128> ascii = [] {
        std::array<char16_t, 128> a{};
        for (char16_t c = 0; c < 128; ++c)
            a[c] = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
        return a;
    }();
    const char16_t first = m_term.front();
    // The bytes that start the term when they are ASCII, eight times over.
    constexpr quint64 kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    const quint64 lowerFirst = kOnes * (first < 0x80 ? first : 0x80);
    const quint64 upperFirst = first >= 'a' && first <= 'z' ? kOnes * (first - 32) : lowerFirst;
    const auto anyZero = [](quint64 v) { return (v - kOnes) & ~v & kHighs; };
    const auto* p = reinterpret_cast<const uchar*>(piece.data());
    const auto* const end = p + piece.size();
    while (p < end) {
        if (m_state == 0) {
            // ASCII that cannot start the term leaves the matcher as it is:
            // skipped eight bytes at a time, then one at a time.
            for (quint64 word; end - p >= 8; p += 8) {
                std::memcpy(&word, p, 8);
                if ((word & kHighs) | anyZero(word ^ lowerFirst) | anyZero(word ^ upperFirst))
                    break;
            }
            while (p < end && *p < 0x80 && ascii[*p] != first)
                ++p;
            if (p == end)
                break;
        }
        const uchar b = *p++;
        if (b < 0x80) {
            step(ascii[b]);
        } else {
            // Valid UTF-8 (checked by the caller): a lead byte and 1-3 more.
            // A cut sequence ends the piece rather than read past it.
            if (end - p < (b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3))
                break;
            char32_t c;
            if (b < 0xE0) {
                c = char32_t(b & 0x1F) << 6 | (p[0] & 0x3F);
                p += 1;
            } else if (b < 0xF0) {
                c = char32_t(b & 0x0F) << 12 | char32_t(p[0] & 0x3F) << 6 | (p[1] & 0x3F);
                p += 2;
            } else {
                c = char32_t(b & 0x07) << 18 | char32_t(p[0] & 0x3F) << 12 | char32_t(p[1] & 0x3F) << 6 |
                    (p[2] & 0x3F);
                p += 3;
            }
            if (QChar::requiresSurrogates(c)) {
                const char32_t f = fold(c);
                step(QChar::highSurrogate(f));
                step(QChar::lowSurrogate(f));
            } else {
                step(char16_t(fold(c)));
            }
        }
        if (m_found)
            return true;
    }
    return m_found;
}

bool FoldedMatcher::feedCharacter(char32_t c) {
    if (c >= 0x80) {
        char16_t units[2];
        return feed(QStringView(units, unitsOf(c, units)));
    }
    if (m_found)
        return true;
    if (m_high)
        flushHigh();
    step(char16_t(fold(c)));
    return m_found;
}

bool FoldedMatcher::finish() {
    if (m_high && !m_found)
        flushHigh();
    return m_found;
}

void FoldedMatcher::flushHigh() {
    const char16_t h = m_high;
    m_high = 0;
    step(h);
}

bool strippedContains(QStringView page, FoldedMatcher& matcher) {
    matcher.reset();
    if (matcher.found())
        return true;
    Feeder feed{matcher};
    stripInto(textOf(page), feed);
    return matcher.finish();
}

bool strippedContainsUtf8(QByteArrayView page, FoldedMatcher& matcher) {
    matcher.reset();
    if (matcher.found())
        return true;
    Feeder feed{matcher};
    stripInto(Text<char>(page.data(), size_t(page.size())), feed);
    return matcher.finish();
}

bool pageHolds(const QByteArray& bytes, FoldedMatcher& matcher) {
    if (const auto utf8 = PageCharSets::utf8Form(bytes))
        return strippedContainsUtf8(*utf8, matcher);
    return strippedContains(PageCharSets::read(bytes).text, matcher);
}

bool strippedContains(QStringView page, QStringView term) {
    FoldedMatcher matcher(term);
    return strippedContains(page, matcher);
}

QString ConvertSafeText(const QString& text) {
    static const QString special = QStringLiteral(".\\|$^*+?[()]{}");
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString readPage(const QString& file) {
    QByteArray bytes;
    QString error;
    if (!QPGlobals::readRegularFile(file, &bytes, &error))
        throw QPError(QStringLiteral("The page \"%1\" could not be read: %2").arg(file, error));
    return PageCharSets::read(bytes).text;
}

// A hit is inside a tag when the first "<" or ">" after it is a ">" (the
// lookahead "(?!([^<]+)?>)" of the search's pattern). One pass: the hits and
// the next angle bracket after each both move forward only.
QString highlightText(const QString& term, const QString& page) {
    qsizetype start = page.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (start < 0)
        start = 0;
    if (term.isEmpty())
        return page;
    const QString mark = kOpen + htmlText(term.toUpper()) + kClose;
    const QStringView text(page);
    const qsizetype n = text.size();
    QString out;
    out.reserve(page.size());
    out += text.left(start);
    qsizetype last = start, from = start, angle = start;
    for (;;) {
        const qsizetype hit = text.indexOf(term, from, Qt::CaseInsensitive);
        if (hit < 0)
            break;
        const qsizetype end = hit + term.size();
        if (angle < end)
            angle = end;
        while (angle < n && text[angle] != u'<' && text[angle] != u'>')
            ++angle;
        if (angle < n && text[angle] == u'>') {
            from = hit + 1;
            continue;
        }
        out += text.mid(last, hit - last);
        out += mark;
        last = from = end;
    }
    out += text.mid(last);
    return out;
}

namespace {

constexpr qsizetype kMaxUrl = 2 * 1024 * 1024;

}  // namespace

bool fitsAsViewText(const QString& html) {
    static const QByteArray prefix = "data:text/html;charset=UTF-8,";
    // Each UTF-16 unit is at least one byte of the address.
    if (html.size() + prefix.size() > kMaxUrl)
        return false;
    const QByteArray utf8 = html.toUtf8();
    qsizetype length = prefix.size();
    for (const char c : utf8) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        length += unreserved ? 1 : 3;
        if (length > kMaxUrl)
            return false;
    }
    return true;
}

QString SearchHighlight(const QString& term, const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return QString();
    return highlightText(term, readPage(file));
}

QString SearchHighlightForView(const QString& term, const QString& file, bool* tooLarge) {
    *tooLarge = false;
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile())
        return QString();
    // Four bytes of any character set make at least one character, and the
    // marked page holds all of the page's text.
    if (info.size() / 4 > kMaxUrl) {
        *tooLarge = true;
        return QString();
    }
    const QString page = readPage(file);
    QString marked;
    if (!fitsAsViewText(page) || !fitsAsViewText(marked = highlightText(term, page))) {
        *tooLarge = true;
        return QString();
    }
    return marked;
}

}  // namespace viewertext
