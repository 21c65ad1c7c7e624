/*
 * Builds escaped copies of text, one function per target syntax, with no state between calls. The
 * HTML and JavaScript escapers go over UTF-16 units, which is enough because each character they
 * replace is a single unit and surrogate pairs pass through in order. The two XML functions share
 * xmlEscape, which needs whole code points to tell a valid pair from a lone surrogate. urlPath
 * works on UTF-8 bytes instead, since a percent escape stands for a byte.
 */
#include "core/Escape.h"

namespace {

bool xmlAllowed(char32_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD)
        return true;
    if (c < 0x20)
        return false;
    // Only a lone half can land in this range: forEachCodePoint has already joined valid pairs
    // into values from 0x10000 up.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// Walks the text by code points, handing lone surrogates over as themselves.
template <typename Fn>
void forEachCodePoint(const QString& text, Fn fn) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // The bound check sends a high surrogate at the very end to the else branch. The pair D83D
        // DE00 gives one call, with U+1F600 and both units as its text.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            fn(QChar::surrogateToUcs4(c, text.at(i + 1)), text.mid(i, 2));
            ++i;
        } else {
            fn(char32_t(c.unicode()), QString(c));
        }
    }
}

QString xmlEscape(const QString& text, bool attribute) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    forEachCodePoint(text, [&](char32_t c, const QString& chars) {
        // Dropped without a substitute, so the result can be shorter than the text.
        if (!xmlAllowed(c))
            return;
        switch (c) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case '\'': out += attribute ? QLatin1String("&apos;") : QLatin1String("'"); break;
        case '\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        case '\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case '\r': out += QLatin1String("&#13;"); break;  // else read back as "\n"
        default: out += chars;
        }
    });
    return out;
}

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

QString htmlText(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

QString htmlAttr(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString jsString(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // "<" ">" "&" so that "</script>", "<!--" and references cannot
            // form inside an HTML script element.
            if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029 || u == '<' || u == '>' ||
                u == '&') {
                out += QLatin1String("\\u");
                out += QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    return out;
}

QString xmlText(const QString& text) {
    return xmlEscape(text, false);
}

QString xmlAttr(const QString& text) {
    return xmlEscape(text, true);
}

QString urlPath(const QString& path) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(path.size() + path.size() / 4);
    const QByteArray utf8 = path.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // Unsigned, or bytes from 0x80 up could turn negative and b >> 4 would index before the
        // table.
        const uchar b = uchar(utf8.at(i));
        // In "my%20page" the "%" passes unchanged. In "100%" or a final "%4" the length test fails
        // first, so nothing is read past the end and the sign becomes "%25".
        if (b == '%' && i + 2 < utf8.size() && isHex(QChar(utf8.at(i + 1))) &&
            isHex(QChar(utf8.at(i + 2)))) {
            out += QLatin1Char('%');
            continue;  // the two digits follow as they are
        }
        // ":" is not in the list because "a:b.html" would be read as an address with the scheme
        // "a"; it becomes "a%3Ab.html".
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                          b == '~' || b == '/' || b == '!' || b == '$' || b == '(' || b == ')' ||
                          b == '*' || b == '+' || b == ',' || b == ';' || b == '=' || b == '@';
        if (keep) {
            out += QLatin1Char(char(b));
        } else {
            // One escape per byte: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}
