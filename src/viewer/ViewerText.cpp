#include "viewer/ViewerText.h"

#include "core/Escape.h"
#include "core/FileHelpers.h"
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

QString decodeReferences(const QString& text) {
    const Lookup& l = lookup();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, amp - i);
        // The longest name in the table has 7 characters ("#8482" and "plusmn" fit).
        const qsizetype semi = text.indexOf(QLatin1Char(';'), amp + 1);
        if (semi > amp + 1 && semi - amp - 1 <= 7) {
            const QString name = text.mid(amp + 1, semi - amp - 1);
            auto hit = l.exact.constFind(name);
            bool found = hit != l.exact.constEnd();
            char32_t c = found ? *hit : 0;
            if (!found) {
                auto h2 = l.caseless.constFind(name.toLower());
                found = h2 != l.caseless.constEnd();
                c = found ? *h2 : 0;
            }
            if (found) {
                out += QString::fromUcs4(&c, 1);
                i = semi + 1;
                continue;
            }
        }
        out += QLatin1Char('&');
        i = amp + 1;
    }
    return out;
}

QString StripHTML(const QString& page, const QRegularExpression& tags) {
    const qsizetype body = page.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    QString text = body > 0 ? page.mid(body) : page;
    text.replace(tags, QStringLiteral(" "));
    return decodeReferences(text);
}

QString StripHTML(const QString& page) {
    return StripHTML(page, tagPattern());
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
    return QString::fromUtf8(bytes);
}

QString highlightText(const QString& term, const QString& page) {
    const QRegularExpression hit(ConvertSafeText(term) + QStringLiteral("(?!([^<]+)?>)"),
                                 QRegularExpression::CaseInsensitiveOption |
                                     QRegularExpression::InvertedGreedinessOption);
    const QString mark = kOpen + htmlText(term.toUpper()) + kClose;
    qsizetype start = page.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (start < 0)
        start = 0;
    QString out = page.left(start);
    qsizetype last = start;
    for (auto it = hit.globalMatch(page, start); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0)
            continue;
        out += QStringView(page).mid(last, m.capturedStart() - last);
        out += mark;
        last = m.capturedEnd();
    }
    out += QStringView(page).mid(last);
    return out;
}

QString SearchHighlight(const QString& term, const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return QString();
    return highlightText(term, readPage(file));
}

}  // namespace viewertext
