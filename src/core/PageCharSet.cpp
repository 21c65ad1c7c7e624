#include "core/PageCharSet.h"

#include "core/TextEncoding.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <memory>
#include <mutex>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>

namespace {

struct MenuSet {
    const char* shown;
    const char* icu;
    bool mark;
};

// The bar's menu, with the converter each entry writes through.
constexpr std::array<MenuSet, 9> kMenu{{
    {"ISO-8859-1", "ISO-8859-1", false},
    {"Windows-1252", "windows-1252", false},
    {"UTF-8", "UTF-8", false},
    {"UTF-16", "UTF-16LE", true},
    {"UTF-32", "UTF-32LE", true},
    {"Shift_JIS", "Shift_JIS", false},
    {"ISO-2022-JP", "ISO-2022-JP", false},
    {"EUC-JP", "EUC-JP", false},
    {"Big5", "Big5", false},
}};

const MenuSet* menuSet(const QString& name) {
    for (const MenuSet& set : kMenu)
        if (name.compare(QLatin1String(set.shown), Qt::CaseInsensitive) == 0)
            return &set;
    return nullptr;
}

bool isWideUnicode(const QString& icuName) {
    return icuName.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive) ||
           icuName.startsWith(QLatin1String("UTF-32"), Qt::CaseInsensitive) ||
           icuName.startsWith(QLatin1String("UCS-"), Qt::CaseInsensitive);
}

struct Mark {
    const char* bytes;
    int length;
    const char* shown;
    const char* icu;
};

// UTF-32LE before UTF-16LE: its mark begins with the other's.
constexpr std::array<Mark, 5> kMarks{{
    {"\xEF\xBB\xBF", 3, "UTF-8", "UTF-8"},
    {"\xFF\xFE\x00\x00", 4, "UTF-32", "UTF-32LE"},
    {"\x00\x00\xFE\xFF", 4, "UTF-32", "UTF-32BE"},
    {"\xFF\xFE", 2, "UTF-16", "UTF-16LE"},
    {"\xFE\xFF", 2, "UTF-16", "UTF-16BE"},
}};

struct DetectorCloser {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

// When ICU's detector is believed. Measured on short and long pages
// (French and German in ISO-8859-1, Russian in KOI8-R and windows-1251,
// Japanese in Shift_JIS and EUC-JP, Chinese in Big5, from 13 bytes to 4 KB):
// - the multi-byte sets score 100 from about ten characters on and 10 with
//   three (where a Latin or even an EBCDIC set may come first);
// - the single-byte sets score 32 for a Cyrillic page of 70 letters and
//   46-59 from 200 letters on, 60-98 for the right Latin set; a wrong
//   Latin set came first only on pages with one or two accented letters
//   (ISO-8859-2 at 27 for "café naïve"), and scored at most 33 behind the
//   right one; an EBCDIC set came first at 40 for three Japanese letters.
constexpr int32_t kMultiByteConfidence = 50;
constexpr int32_t kSingleByteConfidence = 30;
constexpr int kSingleByteMinimumBytes = 16;  // bytes above 0x7F

struct Guess {
    QString name;
    int32_t confidence;
};

// ICU's guesses, best first.
QList<Guess> guesses(const QByteArray& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return {};
    ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    QList<Guess> found;
    if (U_FAILURE(status) || !matches)
        return found;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &nameStatus);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &nameStatus);
        if (U_SUCCESS(nameStatus) && name)
            found.append({QString::fromLatin1(name), confidence});
    }
    return found;
}

bool isMultiByte(const QString& name) {
    static const char* const sets[] = {"Shift_JIS", "EUC-JP", "EUC-KR", "GB18030", "Big5",
                                       "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN"};
    for (const char* set : sets)
        if (name.compare(QLatin1String(set), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether NUL bytes stand where a 16- or 32-bit form puts the high byte of
// a Latin character: in one unit in four at least (markup is ASCII).
bool nulPatternFits(const QByteArray& bytes, const QString& name) {
    const bool utf32 = name.startsWith(QLatin1String("UTF-32"), Qt::CaseInsensitive);
    const bool little = name.endsWith(QLatin1String("LE"), Qt::CaseInsensitive);
    const int width = utf32 ? 4 : 2;
    if (bytes.isEmpty() || bytes.size() % width != 0)
        return false;
    const qsizetype units = bytes.size() / width;
    qsizetype fitting = 0;
    for (qsizetype u = 0; u < units; ++u) {
        const char* unit = bytes.constData() + u * width;
        if ((little ? unit[1] : unit[width - 2]) == '\0')
            ++fitting;
    }
    return fitting * 4 >= units;
}

// The text of bytes in a 16- or 32-bit form when they decode cleanly and
// hold no NUL character (which a page never has, and which the halves of
// a 32-bit unit give when read as 16-bit ones).
std::optional<QString> wideText(const QByteArray& bytes, const QString& name) {
    auto text = QPGlobals::DecodeIcuText(name, bytes);
    if (!text || text->contains(QChar(0)))
        return std::nullopt;
    return text;
}

// ICU's score for a 16- or 32-bit form without a mark grows with the Latin
// characters among the first units; a page with a few tags among CJK text
// scores 40, one that is mostly tags 100, the other byte order 10.
constexpr int32_t kWideConfidence = 30;

// Whether a guessed set reads ASCII as ASCII, as every page's markup is.
bool readsAscii(const QString& name) {
    const QByteArray probe("<html> a=\"b\" </p>\n");
    const auto text = QPGlobals::DecodeIcuText(name, probe);
    return text && *text == QLatin1String(probe);
}

// The guess to believe, if any.
std::optional<PageRead> believedGuess(const QByteArray& bytes) {
    const qsizetype high = std::count_if(bytes.begin(), bytes.end(),
                                         [](char c) { return uchar(c) >= 0x80; });
    const QList<Guess> found = guesses(bytes);
    if (found.isEmpty())
        return std::nullopt;
    const Guess& best = found.first();
    if (isWideUnicode(best.name)) {
        return std::nullopt;  // taken above by their NUL bytes, or not at all
    } else if (isMultiByte(best.name)) {
        if (best.confidence < kMultiByteConfidence)
            return std::nullopt;
    } else if (best.confidence < kSingleByteConfidence || high < kSingleByteMinimumBytes ||
               !readsAscii(best.name)) {
        return std::nullopt;
    }
    if (auto text = QPGlobals::DecodeIcuText(best.name, bytes))
        return PageRead{{best.name, best.name, false}, *text};
    return std::nullopt;
}

// A 16- or 32-bit form without a mark: one ICU is confident of, else one
// whose NUL bytes fit; the 32-bit forms first (their units read as pairs of
// 16-bit ones).
std::optional<PageRead> wideForm(const QByteArray& bytes) {
    static const char* const forms[] = {"UTF-32LE", "UTF-32BE", "UTF-16LE", "UTF-16BE"};
    const QList<Guess> found = guesses(bytes);
    for (const char* width : {"UTF-32", "UTF-16"})
        for (const Guess& guess : found)  // best first
            if (guess.confidence >= kWideConfidence &&
                guess.name.startsWith(QLatin1String(width), Qt::CaseInsensitive) &&
                (guess.name.endsWith(QLatin1String("LE")) || guess.name.endsWith(QLatin1String("BE"))))
                if (auto text = wideText(bytes, guess.name))
                    return PageRead{{guess.name, guess.name, false}, *text};
    for (const char* form : forms) {
        const QString name = QString::fromLatin1(form);
        if (nulPatternFits(bytes, name))
            if (auto text = wideText(bytes, name))
                return PageRead{{name, name, false}, *text};
    }
    return std::nullopt;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Bytes decoded with every flaw read as U+FFFD, the leading mark dropped;
// `clean` tells whether there was none.
QString decodeWithFlaws(const QString& icuName, const QByteArray& bytes, bool& clean) {
    clean = false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> cnv(
        ucnv_open(icuName.toLatin1().constData(), &status));
    if (U_FAILURE(status))
        return {};
    struct Flaws {
        bool seen = false;
    } flaws;
    // Substitutes U+FFFD and notes that it did.
    const UConverterToUCallback note = [](const void* context, UConverterToUnicodeArgs* args,
                                          const char*, int32_t, UConverterCallbackReason reason,
                                          UErrorCode* err) {
        if (reason > UCNV_IRREGULAR)
            return;
        static_cast<Flaws*>(const_cast<void*>(context))->seen = true;
        const UChar replacement = 0xFFFD;
        *err = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
    };
    ucnv_setToUCallBack(cnv.get(), note, &flaws, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    QString out(bytes.size() + 2, Qt::Uninitialized);
    for (;;) {
        UChar* target = reinterpret_cast<UChar*>(out.data());
        const char* source = bytes.constData();
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv.get());
        flaws.seen = false;
        ucnv_toUnicode(cnv.get(), &target, target + out.size(), &source,
                       source + bytes.size(), nullptr, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status))
            return {};
        out.truncate(target - reinterpret_cast<UChar*>(out.data()));
        break;
    }
    if (out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
    clean = !flaws.seen;
    return out;
}

// The page's mark and the text after it, flaws read as U+FFFD. A UTF-32LE
// mark is also the UTF-16LE one followed by a NUL character: the form that
// reads cleanly wins.
std::optional<PageRead> markedForm(const QByteArray& bytes) {
    for (const Mark& mark : kMarks) {
        if (!bytes.startsWith(QByteArray::fromRawData(mark.bytes, mark.length)))
            continue;
        const QString icu = QString::fromLatin1(mark.icu);
        bool clean = false;
        QString text = decodeWithFlaws(icu, bytes, clean);
        if (!clean && icu == QLatin1String("UTF-32LE")) {
            bool clean16 = false;
            QString text16 = decodeWithFlaws(QStringLiteral("UTF-16LE"), bytes, clean16);
            if (clean16)
                return PageRead{{QStringLiteral("UTF-16"), QStringLiteral("UTF-16LE"), true},
                                text16};
        }
        return PageRead{{QString::fromLatin1(mark.shown), icu, true}, text};
    }
    return std::nullopt;
}

// 7-bit sets told by their escape sequences.
std::optional<PageRead> iso2022Form(const QByteArray& bytes) {
    if (!bytes.contains('\x1b') || bytes.contains('\0') ||
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; }))
        return std::nullopt;
    static const struct {
        const char* set;
        std::array<const char*, 5> escapes;
    } sets[] = {
        {"ISO-2022-JP", {"\x1b$B", "\x1b$@", "\x1b(J", "\x1b(I", "\x1b$(D"}},
        {"ISO-2022-KR", {"\x1b$)C", nullptr, nullptr, nullptr, nullptr}},
        {"ISO-2022-CN", {"\x1b$)A", "\x1b$)G", "\x1b$*H", nullptr, nullptr}},
    };
    for (const auto& row : sets) {
        const bool escaped = std::any_of(row.escapes.begin(), row.escapes.end(),
                                         [&](const char* e) { return e && bytes.contains(e); });
        const QString name = QString::fromLatin1(row.set);
        if (escaped)
            if (auto text = QPGlobals::DecodeIcuText(name, bytes))
                return PageRead{{name, name, false}, *text};
    }
    return std::nullopt;
}

// --- The prescan of a page's first bytes for its character set. ---

constexpr qsizetype kPrescanBytes = 1024;

bool isSpace(char c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; }

bool startsAt(QByteArrayView bytes, qsizetype at, QByteArrayView word) {
    if (at + word.size() > bytes.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (lower(bytes[at + i]) != word[i])
            return false;
    return true;
}

struct Attribute {
    QByteArray name;   // lower case
    QByteArray value;  // as written
};

// One attribute of a tag from `at`, which it moves past; nothing at the
// tag's end (or the bytes' end).
std::optional<Attribute> nextAttribute(QByteArrayView b, qsizetype& at) {
    const qsizetype n = b.size();
    while (at < n && (isSpace(b[at]) || b[at] == '/'))
        ++at;
    if (at >= n || b[at] == '>')
        return std::nullopt;
    Attribute a;
    for (;; ++at) {
        if (at >= n)
            return std::nullopt;
        const char c = b[at];
        if (c == '=' && !a.name.isEmpty()) {
            ++at;
            break;
        }
        if (isSpace(c)) {
            while (at < n && isSpace(b[at]))
                ++at;
            if (at >= n)
                return std::nullopt;
            if (b[at] != '=')
                return a;
            ++at;
            break;
        }
        if (c == '/' || c == '>')
            return a;
        a.name += lower(c);
    }
    while (at < n && isSpace(b[at]))
        ++at;
    if (at >= n)
        return std::nullopt;
    if (b[at] == '"' || b[at] == '\'') {
        const char quote = b[at];
        for (++at; at < n; ++at) {
            if (b[at] == quote) {
                ++at;
                return a;
            }
            a.value += b[at];
        }
        return std::nullopt;
    }
    if (b[at] == '>')
        return a;
    for (; at < n; ++at) {
        if (isSpace(b[at]) || b[at] == '>')
            return a;
        a.value += b[at];
    }
    return std::nullopt;
}

// The charset named in a content attribute ("text/html; charset=x").
QByteArray charsetOfContent(QByteArrayView v) {
    qsizetype at = 0;
    for (;;) {
        qsizetype found = -1;
        for (qsizetype i = at; i + 7 <= v.size(); ++i)
            if (startsAt(v, i, "charset")) {
                found = i;
                break;
            }
        if (found < 0)
            return {};
        at = found + 7;
        while (at < v.size() && isSpace(v[at]))
            ++at;
        if (at >= v.size())
            return {};
        if (v[at] != '=')
            continue;
        ++at;
        while (at < v.size() && isSpace(v[at]))
            ++at;
        if (at >= v.size())
            return {};
        if (v[at] == '"' || v[at] == '\'') {
            const qsizetype end = v.indexOf(v[at], at + 1);
            if (end < 0)
                return {};
            return v.sliced(at + 1, end - at - 1).toByteArray();
        }
        qsizetype end = at;
        while (end < v.size() && !isSpace(v[end]) && v[end] != ';')
            ++end;
        return v.sliced(at, end - at).toByteArray();
    }
}

// The set a label names: the label as written, trimmed; "UTF-8" for a 16-
// or 32-bit label; empty for a name ICU does not know.
QString encodingOf(const QByteArray& label) {
    const QString name = QString::fromLatin1(label).trimmed();
    if (name.isEmpty())
        return {};
    if (isWideUnicode(name) || name.compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("UTF-8");
    if (name.compare(QLatin1String("x-user-defined"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("windows-1252");
    if (menuSet(name))
        return name;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> cnv(
        ucnv_open(name.toLatin1().constData(), &status));
    if (U_FAILURE(status) || !cnv)
        return {};
    return isWideUnicode(QString::fromLatin1(ucnv_getName(cnv.get(), &status)))
               ? QStringLiteral("UTF-8")
               : name;
}

// The charset of one meta tag whose attributes start at `at`; empty when
// it names none.
QString metaCharset(QByteArrayView b, qsizetype& at) {
    QList<QByteArray> seen;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    QString charset;
    while (const auto a = nextAttribute(b, at)) {
        if (seen.contains(a->name))
            continue;
        seen.append(a->name);
        if (a->name == "http-equiv") {
            if (a->value.trimmed().compare("content-type", Qt::CaseInsensitive) == 0)
                gotPragma = true;
        } else if (a->name == "content") {
            const QString named = encodingOf(charsetOfContent(a->value));
            if (charset.isEmpty() && !named.isEmpty()) {
                charset = named;
                needPragma = true;
            }
        } else if (a->name == "charset") {
            charset = encodingOf(a->value);
            needPragma = false;
        }
    }
    if (!needPragma || (*needPragma && !gotPragma))
        return {};
    return charset;
}

QString prescan(QByteArrayView all) {
    const QByteArrayView b = all.first(qMin(all.size(), kPrescanBytes));
    const qsizetype n = b.size();
    // Only a meta tag names a set: without one the walk below finds none.
    bool meta = false;
    for (qsizetype at = b.indexOf('<'); at >= 0 && !meta; at = b.indexOf('<', at + 1))
        meta = startsAt(b, at, "<meta");
    if (!meta)
        return {};
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (qsizetype at = 0; at < n; ++at) {
        if (b[at] != '<')
            continue;
        if (startsAt(b, at, "<!--")) {
            // To the first ">" that ends a "--" after "<!" ("<!-->" ends at once).
            qsizetype end = at + 2;
            while (end < n && !(b[end] == '>' && b[end - 1] == '-' && b[end - 2] == '-' &&
                                end - 2 >= at + 2))
                ++end;
            if (end >= n)
                return {};
            at = end;
        } else if (startsAt(b, at, "<meta") && at + 5 < n &&
                   (isSpace(b[at + 5]) || b[at + 5] == '/')) {
            at += 5;
            const QString charset = metaCharset(b, at);
            if (!charset.isEmpty())
                return charset;
            if (at >= n)
                return {};
        } else if ((at + 1 < n && isLetter(b[at + 1])) ||
                   (at + 2 < n && b[at + 1] == '/' && isLetter(b[at + 2]))) {
            while (at < n && !isSpace(b[at]) && b[at] != '>')
                ++at;
            while (at < n && nextAttribute(b, at)) {
            }
            if (at >= n)
                return {};
        } else if (at + 1 < n && (b[at + 1] == '!' || b[at + 1] == '/' || b[at + 1] == '?')) {
            const qsizetype end = b.indexOf('>', at + 1);
            if (end < 0)
                return {};
            at = end;
        }
    }
    return {};
}

// Whether the bytes are well-formed UTF-8: no overlong form, surrogate,
// code point above U+10FFFF or cut sequence.
bool isUtf8(QByteArrayView b) {
    const auto* p = reinterpret_cast<const uchar*>(b.data());
    const auto* const end = p + b.size();
    const auto tail = [](uchar c) { return c >= 0x80 && c <= 0xBF; };
    while (p < end) {
        // Eight ASCII bytes at a time.
        for (quint64 word; end - p >= 8; p += 8) {
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
        }
        if (p == end)
            break;
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const qsizetype left = end - p;
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !tail(p[1]))
                return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            const uchar low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
            if (left < 3 || p[1] < low || p[1] > high || !tail(p[2]))
                return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const uchar low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || p[1] < low || p[1] > high || !tail(p[2]) || !tail(p[3]))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Whether a set reads every ASCII byte as that character: a set of single
// bytes (read byte by byte, so one probe of all of them tells) that maps
// each one to itself. Asked once per set name.
bool readsEveryAsciiByteAsItself(const QString& icuName) {
    static std::mutex lock;
    static QHash<QString, bool> known;
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto it = known.constFind(icuName); it != known.constEnd())
        return *it;
    bool same = false;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> cnv(ucnv_open(icuName.toLatin1().constData(), &status));
    if (U_SUCCESS(status) && cnv) {
        const UConverterType type = ucnv_getType(cnv.get());
        if (type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII) {
            QByteArray probe;
            for (char c = 1; c < 0x7F; ++c)
                probe += c;
            probe += '\x7F';
            const auto text = QPGlobals::DecodeIcuText(icuName, probe);
            same = text && *text == QLatin1String(probe);
        }
    }
    known.insert(icuName, same);
    return same;
}

PageRead readUnconfirmed(const QByteArray& bytes) {
    if (auto marked = markedForm(bytes))
        return *marked;
    const QString named = prescan(bytes);
    if (!named.isEmpty()) {
        const MenuSet* row = menuSet(named);
        const QString icu = row ? QString::fromLatin1(row->icu) : named;
        if (auto text = QPGlobals::DecodeIcuText(icu, bytes))
            return {{row ? QString::fromLatin1(row->shown) : named, icu, false}, *text};
    }
    if (auto escaped = iso2022Form(bytes))
        return *escaped;
    // NUL bytes are valid UTF-8 but mean a 16- or 32-bit form without a mark.
    if (!bytes.contains('\0')) {
        if (auto text = QPGlobals::DecodeIcuText(QStringLiteral("UTF-8"), bytes))
            return {{QStringLiteral("---"), QStringLiteral("UTF-8"), false}, *text};
    } else if (auto wide = wideForm(bytes)) {
        return *wide;
    }
    if (auto guess = believedGuess(bytes))
        return *guess;
    // What browsers take for an untagged Western page.
    const QString western = QStringLiteral("windows-1252");
    if (auto text = QPGlobals::DecodeIcuText(western, bytes))
        return {{western, western, false}, *text};
    const QString latin1 = QStringLiteral("ISO-8859-1");
    return {{latin1, latin1, false}, QString::fromLatin1(bytes)};
}

}  // namespace

namespace PageCharSets {

const QStringList& menuNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const MenuSet& set : kMenu)
            list << QString::fromLatin1(set.shown);
        return list;
    }();
    return names;
}

QString tagName(const QByteArray& bytes) {
    return prescan(bytes);
}

PageRead read(const QByteArray& bytes) {
    PageRead page = readUnconfirmed(bytes);
    if (!page.set.byteOrderMark && bytes.contains('\0') && !isWideUnicode(page.set.icuName))
        page.set.confirmed = false;
    return page;
}

std::optional<QByteArrayView> utf8Form(const QByteArray& bytes) {
    // The order of readUnconfirmed(): the UTF-8 mark wins over everything
    // (the other marks hold a NUL or bytes never found in UTF-8); then a
    // tag naming another set, the escapes of ISO-2022, NUL bytes (a 16- or
    // 32-bit form) and bytes that are not UTF-8 each lead elsewhere, but
    // for ASCII in a set that reads it unchanged.
    const QByteArrayView all(bytes);
    if (all.startsWith("\xEF\xBB\xBF")) {
        const QByteArrayView rest = all.sliced(3);
        return isUtf8(rest) ? std::optional(rest) : std::nullopt;
    }
    if (all.contains('\0') || all.contains('\x1b') || !isUtf8(all))
        return std::nullopt;
    const QString named = prescan(all);
    if (named.isEmpty() || named.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return all;
    // ASCII bytes in a named set that reads them as themselves (the set
    // decodes them cleanly, as readUnconfirmed() asks).
    const bool ascii = std::all_of(all.begin(), all.end(), [](char c) { return uchar(c) < 0x80; });
    const MenuSet* row = menuSet(named);
    if (ascii && readsEveryAsciiByteAsItself(row ? QString::fromLatin1(row->icu) : named))
        return all;
    return std::nullopt;
}

QString unconfirmedMessage(const QString& fileName) {
    return QStringLiteral("The page \"") + fileName +
           QStringLiteral("\" holds NUL bytes and does not read as UTF-16 or UTF-32.");
}

QString unconfirmedExplanation(const QString& shownName) {
    return QStringLiteral("It may not be a text page. Open it in the character set ") + shownName +
           QStringLiteral(" anyway? A save then changes only the bytes you edit.");
}

PageCharSet chosen(const QString& menuName) {
    if (const MenuSet* row = menuSet(menuName))
        return {QString::fromLatin1(row->shown), QString::fromLatin1(row->icu), row->mark};
    return {QStringLiteral("---"), QStringLiteral("UTF-8"), false};
}

QString rewriteTag(const QString& text, const QString& shownName) {
    const bool xhtml = text.contains(QLatin1String("<html xmlns="), Qt::CaseInsensitive);
    const QString ending = xhtml ? QStringLiteral("\" />") : QStringLiteral("\">");
    const QString newTag =
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
        shownName + ending;
    // Any text without an asterisk between the fixed parts, as little as can be.
    const QRegularExpression tag(
        QStringLiteral("<meta http-equiv=\"Content-Type\"[^*]*?content=\"text/html; charset=[^*]*?") +
            QRegularExpression::escape(ending),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    QString replacement = newTag;
    replacement.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    if (out.contains(tag))
        return out.replace(tag, replacement);
    const QRegularExpression head(QStringLiteral("<head>"),
                                  QRegularExpression::CaseInsensitiveOption);
    return out.replace(head, QStringLiteral("<head>\n") + replacement);
}

PageEncoded encode(const PageCharSet& set, const QString& text) {
    if (!set.confirmed) {
        PageEncoded refused;
        refused.ok = false;
        refused.unconfirmed = true;
        return refused;
    }
    const CharSetText encoded = QPGlobals::EncodeIcuText(set.icuName, text, set.byteOrderMark);
    if (encoded.ok)
        return {true, encoded.bytes};
    return unencodableAt(text, encoded.badOffset);
}

PageEncoded unencodableAt(const QString& text, qsizetype offset) {
    PageEncoded refused;
    refused.ok = false;
    offset = qBound<qsizetype>(0, offset, text.size());
    refused.badLine = lineAt(text, offset);
    refused.badColumn = columnAt(text, offset);
    if (offset < text.size())
        refused.badChar = (text[offset].isHighSurrogate() && offset + 1 < text.size() &&
                           text[offset + 1].isLowSurrogate())
                              ? QChar::surrogateToUcs4(text[offset], text[offset + 1])
                              : text[offset].unicode();
    return refused;
}

int lineAt(const QString& text, qsizetype offset) {
    int line = 1;
    for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            ++line;
        else if (text[i] == QLatin1Char('\r') &&
                 (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')))
            ++line;
    }
    return line;
}

int columnAt(const QString& text, qsizetype offset) {
    offset = qBound<qsizetype>(0, offset, text.size());
    qsizetype start = offset;
    while (start > 0 && text[start - 1] != QLatin1Char('\n') && text[start - 1] != QLatin1Char('\r'))
        --start;
    int column = 1;
    for (qsizetype i = start; i < offset; ++i)
        if (!text[i].isLowSurrogate() || i == start || !text[i - 1].isHighSurrogate())
            ++column;
    return column;
}

QString unencodableMessage(const QString& shownName) {
    return QStringLiteral("The page holds characters that the character set ") + shownName +
           QStringLiteral(" cannot store.");
}

QString unencodableExplanation(const PageEncoded& refused) {
    const char32_t c = refused.badChar;
    QString which = QStringLiteral("U+") +
                    QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    char name[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(UChar32(c), U_EXTENDED_CHAR_NAME, name, sizeof name, &status);
    if (U_SUCCESS(status) && length > 0)
        which += QLatin1Char(' ') + QString::fromLatin1(name, length);
    return QStringLiteral("The first one is ") + which + QStringLiteral(", line ") +
           QString::number(refused.badLine) + QStringLiteral(", column ") +
           QString::number(refused.badColumn) +
           QStringLiteral(". Choose another character set or change those characters.");
}

}  // namespace PageCharSets
