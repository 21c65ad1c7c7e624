#include "viewer/ViewerText.h"

#include "core/Escape.h"
#include "core/FileHelpers.h"
#include "core/PageCharSet.h"
#include "core/QPError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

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

// Finds the runs of tagPattern() in one left-to-right pass. A run starts at
// a "<" and ends at the first ">" after it when no "*" comes between; else
// at the first ">" after a carriage return that lies before the first line
// feed following the "<" and has no "*" between it and that ">" (the first
// such carriage return wins). Each pointer below only moves forward, so the
// whole scan is linear in the text.
class TagScanner {
public:
    explicit TagScanner(QStringView text) : t(text), n(text.size()) {}

    // The next run at or after `from`: its "<" and its ">"; false when none is left.
    bool next(qsizetype from, qsizetype* start, qsizetype* end) {
        while (!m_done) {
            const qsizetype p = firstOf(lt, from, u'<');
            if (p >= n)
                break;
            const qsizetype g = firstOf(gt, p + 1, u'>');
            if (g >= n)
                break;  // no ">" left: no later "<" can close either
            if (firstOf(star, p + 1, u'*') > g) {
                *start = p;
                *end = g;
                return true;
            }
            const qsizetype lf = firstOf(nl, p + 1, u'\n');
            for (;;) {
                const qsizetype r = firstOf(cr, p + 1, u'\r');
                if (r >= lf)
                    break;
                const qsizetype rg = firstOf(crGt, r + 1, u'>');
                if (rg < n && firstOf(crStar, r + 1, u'*') > rg) {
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
    qsizetype firstOf(qsizetype& ptr, qsizetype from, char16_t c) {
        if (ptr < from)
            ptr = from;
        while (ptr < n && t[ptr].unicode() != c)
            ++ptr;
        return ptr;
    }

    QStringView t;
    qsizetype n;
    qsizetype lt = 0, gt = 0, star = 0, nl = 0, cr = 0, crGt = 0, crStar = 0;
    bool m_done = false;
};

// The longest name in the table has 7 characters ("#8482", "plusmn").
constexpr qsizetype kLongestName = 7;

// Feeds `sink` the text with the table's references decoded, in pieces,
// while the sink answers true; false when it asked to stop.
template <class Sink>
bool decodeInto(QStringView text, Sink& sink) {
    const Lookup& l = lookup();
    const qsizetype n = text.size();
    qsizetype i = 0, run = 0;
    while (i < n) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0)
            break;
        qsizetype semi = -1;
        for (qsizetype k = amp + 1; k < n && k <= amp + kLongestName + 1; ++k)
            if (text[k] == u';') {
                semi = k;
                break;
            }
        i = amp + 1;
        if (semi <= amp + 1)
            continue;
        const QString name = text.mid(amp + 1, semi - amp - 1).toString();
        auto hit = l.exact.constFind(name);
        bool found = hit != l.exact.constEnd();
        char32_t c = found ? *hit : 0;
        if (!found) {
            auto h2 = l.caseless.constFind(name.toLower());
            found = h2 != l.caseless.constEnd();
            c = found ? *h2 : 0;
        }
        if (!found)
            continue;
        if (amp > run && !sink(text.mid(run, amp - run)))
            return false;
        char16_t units[2];
        qsizetype count = 1;
        if (QChar::requiresSurrogates(c)) {
            units[0] = QChar::highSurrogate(c);
            units[1] = QChar::lowSurrogate(c);
            count = 2;
        } else {
            units[0] = char16_t(c);
        }
        if (!sink(QStringView(units, count)))
            return false;
        i = run = semi + 1;
    }
    return run >= n || sink(text.mid(run));
}

// Feeds `sink` the plain search text of a page, in pieces, while it answers true.
template <class Sink>
void stripInto(QStringView page, Sink& sink) {
    const qsizetype body = page.indexOf(u"<body", 0, Qt::CaseInsensitive);
    const QStringView text = body > 0 ? page.mid(body) : page;
    TagScanner tags(text);
    qsizetype pos = 0, start = 0, end = 0;
    static const char16_t blank = u' ';
    while (tags.next(pos, &start, &end)) {
        if (!decodeInto(text.mid(pos, start - pos), sink) || !sink(QStringView(&blank, 1)))
            return;
        pos = end + 1;
    }
    decodeInto(text.mid(pos), sink);
}

char32_t fold(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

}  // namespace

QString decodeReferences(const QString& text) {
    QString out;
    out.reserve(text.size());
    auto append = [&out](QStringView piece) {
        out += piece;
        return true;
    };
    decodeInto(QStringView(text), append);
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
    auto append = [&out](QStringView piece) {
        out += piece;
        return true;
    };
    stripInto(QStringView(page), append);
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
    auto feed = [&matcher](QStringView piece) { return !matcher.feed(piece); };
    stripInto(page, feed);
    return matcher.finish();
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
