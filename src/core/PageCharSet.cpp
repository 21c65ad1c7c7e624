#include "core/PageCharSet.h"

#include "core/TextEncoding.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <memory>
#include <mutex>
#include <unicode/uchar.h>
#include <unicode/ucsdet.h>

namespace {

// The encodings browsers know, each with the converter that reads it and
// the labels that name it (compared ignoring ASCII letter case, blanks
// around a label ignored). A 16-bit label met in bytes read as ASCII names
// UTF-8, "x-user-defined" windows-1252, as in a browser's prescan. Labels
// of the replacement encoding (a browser shows such a page as one U+FFFD)
// name no set.
struct Encoding {
    const char* icu;
    const char* labels;  // separated by blanks
};

constexpr Encoding kEncodings[] = {
    {"UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 "
                   "iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 "
                   "iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 "
                   "iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 "
                   "iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 "
                   "iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 "
                   "iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 "
                   "iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 "
                   "iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 "
                     "iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 "
                     "us-ascii windows-1252 x-cp1252 x-user-defined"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 "
                     "iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    // The engine reads Big5 without the Hong Kong additions but for the
    // label that names them, and EUC-KR without the Windows extension.
    {"Big5", "big5 cn-big5 csbig5 x-x-big5"},
    {"Big5-HKSCS", "big5-hkscs"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"windows-31j", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 "
                    "ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {"UTF-8", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le "
              "unicodefffe utf-16be"},
};

bool isSpace(char c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; }

// The labels of the replacement encoding, and those the engine does not
// know (it has no ISO-8859-16, and reads KOI8-U by its own name only).
constexpr const char* kReplacementLabels =
    "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement";
constexpr const char* kUnknownToEngine = "iso-8859-16 koi8-ru";

// The name the engine's tables give a label where they differ from the
// reader's: "replacement" for the set it shows as one U+FFFD, empty for a
// label it does not know.
std::optional<QString> engineOwn(const QByteArray& key) {
    static const QList<QByteArray> replacement = QByteArray(kReplacementLabels).split(' ');
    static const QList<QByteArray> unknown = QByteArray(kUnknownToEngine).split(' ');
    if (replacement.contains(key))
        return QStringLiteral("replacement");
    if (unknown.contains(key))
        return QString();
    return std::nullopt;
}

// The converter for a label; empty when browsers (or the engine) know no
// such label.
QString converterOf(QByteArrayView label, PageCharSets::Labels labels) {
    static const QHash<QByteArray, QString> table = [] {
        QHash<QByteArray, QString> labels;
        for (const Encoding& e : kEncodings)
            for (const QByteArray& name : QByteArray(e.labels).split(' '))
                labels.insert(name, QString::fromLatin1(e.icu));
        return labels;
    }();
    while (!label.isEmpty() && isSpace(label.front()))
        label = label.sliced(1);
    while (!label.isEmpty() && isSpace(label.back()))
        label.chop(1);
    QByteArray key(label.size(), Qt::Uninitialized);
    std::transform(label.begin(), label.end(), key.begin(), lower);
    if (labels == PageCharSets::Labels::Engine)
        if (std::optional<QString> own = engineOwn(key))
            return *own;
    return table.value(key);
}

struct MenuSet {
    const char* shown;
    const char* wide;  // the converter of a 16- or 32-bit entry, written with a mark
};

// The bar's menu. An entry that is a set of bytes reads and writes as
// browsers read a tag of its name.
constexpr std::array<MenuSet, 9> kMenu{{
    {"ISO-8859-1", nullptr},
    {"Windows-1252", nullptr},
    {"UTF-8", nullptr},
    {"UTF-16", "UTF-16LE"},
    {"UTF-32", "UTF-32LE"},
    {"Shift_JIS", nullptr},
    {"ISO-2022-JP", nullptr},
    {"EUC-JP", nullptr},
    {"Big5", nullptr},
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
        return std::nullopt;  // read only by their mark or their start, above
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

// Bytes decoded with every flaw read as U+FFFD, the leading mark dropped;
// `clean` tells whether there was none.
QString decodeWithFlaws(const QString& icuName, const QByteArray& bytes, bool& clean) {
    clean = false;
    const std::optional<QPGlobals::TextCodec> codec = QPGlobals::TextCodec::open(icuName);
    std::optional<QPGlobals::TextCodec::Flawed> read = codec ? codec->decodeFlawed(bytes) : std::nullopt;
    if (!read)
        return {};
    QString out = std::move(read->text);
    if (out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
    clean = read->clean;
    return out;
}

// The page's mark and the text after it, flaws read as U+FFFD. A UTF-32LE
// mark is also the UTF-16LE one followed by a NUL character: a page that
// does not read cleanly in UTF-32LE is UTF-16LE when it reads cleanly so
// and holds no other NUL character (which the halves of 32-bit units give).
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
            if (clean16 && !QStringView(text16).sliced(1).contains(QChar(0)))
                return PageRead{{QStringLiteral("UTF-16"), QStringLiteral("UTF-16LE"), true},
                                text16};
        }
        return PageRead{{QString::fromLatin1(mark.shown), icu, true}, text};
    }
    return std::nullopt;
}

// A 16-bit form without a mark, told as the engine tells it: by the start
// of an XML declaration, "<?x", in its units at the very start. Flaws read
// as U+FFFD. The engine reads no other page so, however its NUL bytes
// stand.
std::optional<PageRead> wideForm(const QByteArray& bytes) {
    static const struct {
        const char* start;
        const char* icu;
    } forms[] = {{"<\0?\0x\0", "UTF-16LE"}, {"\0<\0?\0x", "UTF-16BE"}};
    for (const auto& form : forms) {
        if (!bytes.startsWith(QByteArrayView(form.start, 6)))
            continue;
        const QString icu = QString::fromLatin1(form.icu);
        bool clean = false;
        QString text = decodeWithFlaws(icu, bytes, clean);
        return PageRead{{icu, icu, false}, std::move(text)};
    }
    return std::nullopt;
}

// Bytes read in a set as the engine reads them, each flaw shown as it shows
// it (the text the splice finds in them); nothing when there is no such set.
std::optional<QString> flawedText(const QString& icuName, const QByteArray& bytes) {
    if (auto text = QPGlobals::DecodeIcuText(icuName, bytes))
        return text;
    const std::optional<QPGlobals::TextCodec> codec = QPGlobals::TextCodec::open(icuName);
    std::optional<QPGlobals::TextCodec::Flawed> read = codec ? codec->decodeFlawed(bytes) : std::nullopt;
    if (!read)
        return std::nullopt;
    return std::move(read->text);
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
        if (!escaped)
            continue;
        // Browsers read ISO-2022-JP, flaws shown; the other two not at all.
        const auto text = name == QLatin1String("ISO-2022-JP") ? flawedText(name, bytes)
                                                                : QPGlobals::DecodeIcuText(name, bytes);
        if (text)
            return PageRead{{name, name, false}, *text};
    }
    return std::nullopt;
}

// --- The prescan of a page's bytes for its character set. ---

// The bytes always looked through; beyond them, the rest of the head.
constexpr qsizetype kPrescanBytes = 1024;

bool startsAt(QByteArrayView bytes, qsizetype at, QByteArrayView word) {
    if (at + word.size() > bytes.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (lower(bytes[at + i]) != word[i])
            return false;
    return true;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Attribute {
    QByteArray name;   // lower case
    qsizetype valueStart = 0;  // the value's bytes, quotes left out
    qsizetype valueEnd = 0;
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
    auto empty = [&] {
        a.valueStart = a.valueEnd = at;
        return a;
    };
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
                return empty();
            ++at;
            break;
        }
        if (c == '/' || c == '>')
            return empty();
        a.name += lower(c);
    }
    while (at < n && isSpace(b[at]))
        ++at;
    if (at >= n)
        return std::nullopt;
    if (b[at] == '"' || b[at] == '\'') {
        const qsizetype end = b.indexOf(b[at], at + 1);
        if (end < 0)
            return std::nullopt;
        a.valueStart = at + 1;
        a.valueEnd = end;
        at = end + 1;
        return a;
    }
    if (b[at] == '>')
        return empty();
    a.valueStart = at;
    while (at < n && !isSpace(b[at]) && b[at] != '>')
        ++at;
    if (at >= n)
        return std::nullopt;
    a.valueEnd = at;
    return a;
}

// Where a content attribute's value ("text/html; charset=x") names its
// charset: the offsets of the name in the value.
std::optional<std::pair<qsizetype, qsizetype>> charsetOfContent(QByteArrayView v) {
    qsizetype at = 0;
    for (;;) {
        qsizetype found = -1;
        for (qsizetype i = at; i + 7 <= v.size(); ++i)
            if (startsAt(v, i, "charset")) {
                found = i;
                break;
            }
        if (found < 0)
            return std::nullopt;
        at = found + 7;
        while (at < v.size() && isSpace(v[at]))
            ++at;
        if (at >= v.size())
            return std::nullopt;
        if (v[at] != '=')
            continue;
        ++at;
        while (at < v.size() && isSpace(v[at]))
            ++at;
        if (at >= v.size())
            return std::nullopt;
        if (v[at] == '"' || v[at] == '\'') {
            const qsizetype end = v.indexOf(v[at], at + 1);
            if (end < 0)
                return std::nullopt;
            return std::pair(at + 1, end);
        }
        qsizetype end = at;
        while (end < v.size() && !isSpace(v[end]) && v[end] != ';')
            ++end;
        return std::pair(at, end);
    }
}

// A set a meta tag declares: the label as shown (as written, but "UTF-8"
// for every name read as UTF-8), the converter that reads it, and where the
// label stands in the bytes.
struct Declared {
    QString label;
    QString icu;
    qsizetype start = 0;
    qsizetype end = 0;
};

// The set a label in the bytes names, if browsers know it.
std::optional<Declared> declared(QByteArrayView b, qsizetype start, qsizetype end,
                                 PageCharSets::Labels labels) {
    while (start < end && isSpace(b[start]))
        ++start;
    while (end > start && isSpace(b[end - 1]))
        --end;
    const QByteArrayView label = b.sliced(start, end - start);
    const QString icu = converterOf(label, labels);
    if (icu.isEmpty())
        return std::nullopt;
    const QString shown = icu == QLatin1String("UTF-8") ? icu : QString::fromLatin1(label);
    return Declared{shown, icu, start, end};
}

// The set one meta tag declares, its attributes starting at `at` (moved past
// them), by the rules of a browser's prescan.
std::optional<Declared> metaCharset(QByteArrayView b, qsizetype& at, PageCharSets::Labels labels) {
    QList<QByteArray> seen;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    bool charsetNamed = false;  // a charset attribute or a content with a set was met
    std::optional<Declared> charset;
    while (const auto a = nextAttribute(b, at)) {
        if (seen.contains(a->name))
            continue;
        seen.append(a->name);
        const QByteArrayView value = b.sliced(a->valueStart, a->valueEnd - a->valueStart);
        if (a->name == "http-equiv") {
            if (value.compare("content-type", Qt::CaseInsensitive) == 0)
                gotPragma = true;
        } else if (a->name == "content") {
            if (const auto span = charsetOfContent(value)) {
                if (auto named = declared(b, a->valueStart + span->first, a->valueStart + span->second, labels);
                    named && !charsetNamed) {
                    charset = std::move(named);
                    charsetNamed = true;
                    needPragma = true;
                }
            }
        } else if (a->name == "charset") {
            charset = declared(b, a->valueStart, a->valueEnd, labels);
            charsetNamed = true;
            needPragma = false;
        }
    }
    if (!needPragma || (*needPragma && !gotPragma))
        return std::nullopt;
    return charset;
}

// The elements a head holds: a start tag of any other ends it, and so does
// an end tag but of the first eight.
bool inHeadTag(QByteArrayView name, bool endTag) {
    static const char* const head[] = {"script", "noscript", "style", "link", "meta",
                                       "object", "title",    "base",  "html", "head"};
    for (int i = 0; i < (endTag ? 8 : 10); ++i)
        if (name == head[i])
            return true;
    return false;
}

// Elements whose content is text, markup in it included. Not noscript: the
// prescan runs as with scripting off, where its content is markup.
bool holdsRawText(QByteArrayView name) {
    static const char* const raw[] = {"script", "style",   "title",    "textarea", "xmp",
                                      "iframe", "noembed", "noframes", "plaintext"};
    return std::any_of(std::begin(raw), std::end(raw), [&](const char* r) { return name == r; });
}

struct Prescan {
    std::optional<Declared> declared;
    qsizetype headEnd = -1;  // just after the first head start tag
    qsizetype htmlEnd = -1;  // just after the first html start tag
};

// The set a page declares as browsers find it: the first meta tag naming a
// known set (by a charset attribute, or http-equiv="content-type" with a
// content naming one) in the first 1,024 bytes, or later while the head
// lasts; outside comments, other tags and the text of elements such as
// title and script.
Prescan prescan(QByteArrayView b, PageCharSets::Labels labels = PageCharSets::Labels::Reader) {
    Prescan found;
    const qsizetype n = b.size();
    bool inHead = true;
    for (qsizetype at = b.indexOf('<'); at >= 0 && at < n; at = b.indexOf('<', at + 1)) {
        if (at >= kPrescanBytes && !inHead)
            break;
        if (startsAt(b, at, "<!--")) {
            // To the first ">" that ends a "--" after "<!" ("<!-->" ends at once).
            qsizetype end = at + 4;
            while (end < n && !(b[end] == '>' && b[end - 1] == '-' && b[end - 2] == '-'))
                ++end;
            if (end >= n)
                break;
            at = end;
        } else if (startsAt(b, at, "<meta") && at + 5 < n &&
                   (isSpace(b[at + 5]) || b[at + 5] == '/')) {
            at += 5;
            found.declared = metaCharset(b, at, labels);
            if (found.declared || at >= n)
                break;
        } else if ((at + 1 < n && isLetter(b[at + 1])) ||
                   (at + 2 < n && b[at + 1] == '/' && isLetter(b[at + 2]))) {
            const bool endTag = b[at + 1] == '/';
            const qsizetype nameStart = at + (endTag ? 2 : 1);
            while (at < n && !isSpace(b[at]) && b[at] != '>')
                ++at;
            QByteArray name;
            for (qsizetype i = nameStart; i < at && b[i] != '/'; ++i)
                name += lower(b[i]);
            while (at < n && nextAttribute(b, at)) {
            }
            if (at >= n)
                break;
            if (!inHeadTag(name, endTag))
                inHead = false;
            if (endTag)
                continue;
            if (name == "head" && found.headEnd < 0)
                found.headEnd = at + 1;
            if (name == "html" && found.htmlEnd < 0)
                found.htmlEnd = at + 1;
            if (holdsRawText(name)) {
                // On to the element's end tag.
                qsizetype end = at;
                const QByteArray close = "</" + name;
                do {
                    end = b.indexOf('<', end + 1);
                } while (end >= 0 && !(startsAt(b, end, close) && end + close.size() < n &&
                                       (isSpace(b[end + close.size()]) ||
                                        b[end + close.size()] == '/' ||
                                        b[end + close.size()] == '>')));
                if (end < 0)
                    break;
                at = end - 1;
            }
        } else if (at + 1 < n && (b[at + 1] == '!' || b[at + 1] == '/' || b[at + 1] == '?')) {
            const qsizetype end = b.indexOf('>', at + 1);
            if (end < 0)
                break;
            at = end;
        }
    }
    return found;
}

// The set the page's tag declares, if any.
std::optional<Declared> declaredSet(QByteArrayView b,
                                    PageCharSets::Labels labels = PageCharSets::Labels::Reader) {
    // Only a meta tag declares one: without any the walk finds none.
    bool meta = false;
    for (qsizetype at = b.indexOf('<'); at >= 0 && !meta; at = b.indexOf('<', at + 1))
        meta = startsAt(b, at, "<meta");
    return meta ? prescan(b, labels).declared : std::nullopt;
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
    const std::optional<QPGlobals::TextCodec> codec = QPGlobals::TextCodec::open(icuName);
    if (codec) {
        if (codec->singleBytes()) {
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

// A page without a mark or a tag that reads: ISO-2022 by its escapes;
// valid UTF-8 (shown "---"); a guess ICU is sure of; windows-1252;
// ISO-8859-1.
PageRead undeclared(const QByteArray& bytes) {
    if (auto escaped = iso2022Form(bytes))
        return *escaped;
    if (auto text = QPGlobals::DecodeIcuText(QStringLiteral("UTF-8"), bytes))
        return {{QStringLiteral("---"), QStringLiteral("UTF-8"), false}, *text};
    if (auto guess = believedGuess(bytes))
        return *guess;
    // What browsers take for an untagged Western page.
    const QString western = QStringLiteral("windows-1252");
    if (auto text = QPGlobals::DecodeIcuText(western, bytes))
        return {{western, western, false}, *text};
    const QString latin1 = QStringLiteral("ISO-8859-1");
    return {{latin1, latin1, false}, QString::fromLatin1(bytes)};
}

PageRead readUnconfirmed(const QByteArray& bytes) {
    if (auto marked = markedForm(bytes))
        return *marked;
    if (auto wide = wideForm(bytes))
        return *wide;
    if (const auto tag = declaredSet(bytes)) {
        // Read in the tagged set as a browser reads it, a flaw included.
        const MenuSet* row = menuSet(tag->label);
        if (auto text = flawedText(tag->icu, bytes))
            return {{row ? QString::fromLatin1(row->shown) : tag->label, tag->icu, false}, *text};
    }
    if (!bytes.contains('\0'))
        return undeclared(bytes);
    // A page with NUL bytes in no 16-bit form the engine reads is read in
    // the set its other bytes read in.
    QByteArray rest = bytes;
    rest.removeIf([](char c) { return c == '\0'; });
    const PageRead apart = undeclared(rest);
    if (auto text = QPGlobals::DecodeIcuText(apart.set.icuName, bytes))
        return {apart.set, *text};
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

QString tagName(const QByteArray& bytes, Labels labels) {
    const auto tag = declaredSet(bytes, labels);
    return tag ? tag->label : QString();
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
    const auto tag = declaredSet(all);
    if (!tag || tag->icu == QLatin1String("UTF-8"))
        return all;
    // ASCII bytes in a named set that reads them as themselves (the set
    // decodes them cleanly, as readUnconfirmed() asks).
    const bool ascii = std::all_of(all.begin(), all.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii && readsEveryAsciiByteAsItself(tag->icu))
        return all;
    return std::nullopt;
}

QString unconfirmedMessage(const QString& fileName) {
    return QStringLiteral("The page \"") + fileName +
           QStringLiteral("\" holds NUL bytes and does not read as UTF-16 or UTF-32.");
}

QString unconfirmedExplanation(const QString& shownName) {
    const QString name = shownName == QLatin1String("---") ? QStringLiteral("UTF-8") : shownName;
    return QStringLiteral("It may not be a text page. Open it in the character set ") + name +
           QStringLiteral(" anyway? A save then changes only the bytes you edit.");
}

PageCharSet chosen(const QString& menuName) {
    if (const MenuSet* row = menuSet(menuName)) {
        const QString icu = row->wide ? QString::fromLatin1(row->wide)
                                      : converterOf(row->shown, Labels::Reader);
        return {QString::fromLatin1(row->shown), icu, row->wide != nullptr};
    }
    return {QStringLiteral("---"), QStringLiteral("UTF-8"), false};
}

QString rewriteTag(const QString& text, const QString& shownName, bool page) {
    // The text's ASCII characters, one byte a unit: the offsets are the text's.
    QByteArray image(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), image.begin(),
                   [](QChar c) { return c.unicode() < 0x80 ? char(c.unicode()) : '\x80'; });
    const Prescan found = prescan(image);
    if (found.declared)
        return text.left(found.declared->start) + shownName + text.mid(found.declared->end);
    qsizetype at = found.headEnd >= 0 ? found.headEnd : page ? found.htmlEnd : -1;
    if (at < 0 && page) {
        // Where a browser starts the head: after a leading doctype, else at
        // the start.
        at = 0;
        while (at < text.size() && isSpace(char(image[at])))
            ++at;
        if (image.mid(at, 9).toLower() == "<!doctype" && image.indexOf('>', at) >= 0)
            at = image.indexOf('>', at) + 1;
        else
            at = 0;
    }
    if (at < 0)
        return text;
    const bool xhtml = text.contains(QLatin1String("<html xmlns="), Qt::CaseInsensitive);
    const QString tag = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
                        shownName + (xhtml ? QStringLiteral("\" />") : QStringLiteral("\">"));
    // At the very start the tag takes a line of its own before the text.
    return at == 0 ? tag + QLatin1Char('\n') + text : text.left(at) + QLatin1Char('\n') + tag + text.mid(at);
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
    return int(offset - start);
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
    const QString where = QStringLiteral(", line ") + QString::number(refused.badLine) +
                          QStringLiteral(", column ") + QString::number(refused.badColumn);
    if (refused.joinsFlaw)
        return QStringLiteral("The page has a flaw shown as ") + which + where +
               QStringLiteral(", and an edit next to it would change what its bytes read as. "
                              "Delete the flaw or change the text away from it.");
    return QStringLiteral("The first one is ") + which + where +
           QStringLiteral(". Choose another character set or change those characters.");
}

}  // namespace PageCharSets
