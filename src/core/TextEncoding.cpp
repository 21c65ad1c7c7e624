/*
 * Converts text to and from the bytes of a named character set, and writes converted text to
 * files. TextCodec does the converting, with an ICU converter or, for a set listed in kByteTables,
 * a table of the upper 128 bytes. An ICU converter keeps state that even the const methods change,
 * so each conversion resets it first, and two threads must not share one codec at the same time.
 * The free functions add to this the mapping of charset names, byte-order marks, the guessing of
 * Japanese encodings and the escaping of text for XML and HTML.
 */
#include "core/TextEncoding.h"

#include "core/AtomicWrite.h"
#include "core/LargePages.h"
#include "core/QPError.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <optional>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>
#include <utility>
#include <vector>

namespace {

// As the deleter of Converter it closes the ICU handle on early returns and exceptions too.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Stops at every character the set cannot hold. ICU's own stop callback
// lets default-ignorable characters (U+200B, U+FEFF, variation selectors,
// tags, a soft hyphen a set lacks...) pass as if they were not there.
void stopAtEveryCharacter(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t, UChar32,
                          UConverterCallbackReason, UErrorCode*) {}

// Writes every character the set cannot hold as a reference, the default
// ignorable ones too (ICU's escape callback skips those).
void referEveryCharacter(const void* context, UConverterFromUnicodeArgs* args,
                         const UChar* units, int32_t length, UChar32 codePoint,
                         UConverterCallbackReason reason, UErrorCode* err) {
    // The escape callback skips default-ignorable characters only when they are reported as
    // unassigned; reported as illegal they are written like the others.
    if (reason == UCNV_UNASSIGNED)
        reason = UCNV_ILLEGAL;
    UCNV_FROM_U_CALLBACK_ESCAPE(context, args, units, length, codePoint, reason, err);
}

// The converter of a name, stopping at the first character it cannot map;
// none when ICU has no such converter.
Converter icuConverter(const QString& name) {
    // ICU functions do nothing when handed a failed status, so one variable can run through
    // several calls.
    UErrorCode status = U_ZERO_ERROR;
    Converter cnv(ucnv_open(name.toLatin1().constData(), &status));
    if (U_FAILURE(status) || !cnv)
        return nullptr;
    ucnv_setFromUCallBack(cnv.get(), stopAtEveryCharacter, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(cnv) : nullptr;
}

// Decodes strictly; false when the bytes are not valid in the set. Throws
// QPError when there is no such converter.
bool decodeStrict(const QString& name, const QByteArray& bytes, QString& out) {
    std::optional<QString> text = QPGlobals::TextCodec(name).decode(bytes);
    // `out` keeps its old value when the bytes are refused.
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

// A set of single bytes ICU has no converter for: ASCII below 0x80, the
// table above.
struct ByteTable {
    // Compared without regard to letter case.
    const char* name;
    char16_t high[128];  // bytes 0x80-0xFF
};

// ISO-8859-16 as browsers read it: 0x80-0x9F are the C1 controls.
constexpr ByteTable kIso885916{
    "ISO-8859-16",
    {0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087,
     0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
     0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
     0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
     0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7,
     0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
     0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
     0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C,
     0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
     0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
     0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
     0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
     0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
     0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
     0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
     0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF}};

// open() asks these tables before ICU, so a set added here is read by its table even if ICU knows
// the name.
constexpr const ByteTable* kByteTables[] = {&kIso885916};

const ByteTable* byteTable(const QString& name) {
    for (const ByteTable* table : kByteTables)
        if (name.compare(QLatin1String(table->name), Qt::CaseInsensitive) == 0)
            return table;
    return nullptr;
}

// The byte a table gives a character, if any.
std::optional<char> tableByte(const ByteTable& table, char32_t c) {
    if (c < 0x80)
        return char(c);
    // The place in the table gives the byte: the euro sign 0x20AC stands at index 36, so its byte
    // is 0x80 + 36 = 0xA4.
    for (int i = 0; i < 128; ++i)
        if (table.high[i] == c)
            return char(0x80 + i);
    return std::nullopt;
}

QString characterName(char32_t c);

bool isAscii(const QByteArray& bytes) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast. Empty input counts as ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The character range of XML 1.0: below U+0020 only tab, line feed and carriage return are
// allowed, and surrogates are not characters. Code points above U+FFFF pass.
bool xmlAllowed(char32_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD)
        return true;
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// The HTML 4 character entity names of the characters above U+007F.
const std::vector<std::pair<char32_t, const char*>>& htmlEntities() {
    // Built on the first call and shared by later ones.
    static const std::vector<std::pair<char32_t, const char*>> table = [] {
        std::vector<std::pair<char32_t, const char*>> t = {
            {160, "nbsp"}, {161, "iexcl"}, {162, "cent"}, {163, "pound"}, {164, "curren"},
            {165, "yen"}, {166, "brvbar"}, {167, "sect"}, {168, "uml"}, {169, "copy"},
            {170, "ordf"}, {171, "laquo"}, {172, "not"}, {173, "shy"}, {174, "reg"},
            {175, "macr"}, {176, "deg"}, {177, "plusmn"}, {178, "sup2"}, {179, "sup3"},
            {180, "acute"}, {181, "micro"}, {182, "para"}, {183, "middot"}, {184, "cedil"},
            {185, "sup1"}, {186, "ordm"}, {187, "raquo"}, {188, "frac14"}, {189, "frac12"},
            {190, "frac34"}, {191, "iquest"}, {192, "Agrave"}, {193, "Aacute"}, {194, "Acirc"},
            {195, "Atilde"}, {196, "Auml"}, {197, "Aring"}, {198, "AElig"}, {199, "Ccedil"},
            {200, "Egrave"}, {201, "Eacute"}, {202, "Ecirc"}, {203, "Euml"}, {204, "Igrave"},
            {205, "Iacute"}, {206, "Icirc"}, {207, "Iuml"}, {208, "ETH"}, {209, "Ntilde"},
            {210, "Ograve"}, {211, "Oacute"}, {212, "Ocirc"}, {213, "Otilde"}, {214, "Ouml"},
            {215, "times"}, {216, "Oslash"}, {217, "Ugrave"}, {218, "Uacute"}, {219, "Ucirc"},
            {220, "Uuml"}, {221, "Yacute"}, {222, "THORN"}, {223, "szlig"}, {224, "agrave"},
            {225, "aacute"}, {226, "acirc"}, {227, "atilde"}, {228, "auml"}, {229, "aring"},
            {230, "aelig"}, {231, "ccedil"}, {232, "egrave"}, {233, "eacute"}, {234, "ecirc"},
            {235, "euml"}, {236, "igrave"}, {237, "iacute"}, {238, "icirc"}, {239, "iuml"},
            {240, "eth"}, {241, "ntilde"}, {242, "ograve"}, {243, "oacute"}, {244, "ocirc"},
            {245, "otilde"}, {246, "ouml"}, {247, "divide"}, {248, "oslash"}, {249, "ugrave"},
            {250, "uacute"}, {251, "ucirc"}, {252, "uuml"}, {253, "yacute"}, {254, "thorn"},
            {255, "yuml"},
            {338, "OElig"}, {339, "oelig"}, {352, "Scaron"}, {353, "scaron"}, {376, "Yuml"},
            {402, "fnof"}, {710, "circ"}, {732, "tilde"},
            {913, "Alpha"}, {914, "Beta"}, {915, "Gamma"}, {916, "Delta"}, {917, "Epsilon"},
            {918, "Zeta"}, {919, "Eta"}, {920, "Theta"}, {921, "Iota"}, {922, "Kappa"},
            {923, "Lambda"}, {924, "Mu"}, {925, "Nu"}, {926, "Xi"}, {927, "Omicron"},
            {928, "Pi"}, {929, "Rho"}, {931, "Sigma"}, {932, "Tau"}, {933, "Upsilon"},
            {934, "Phi"}, {935, "Chi"}, {936, "Psi"}, {937, "Omega"},
            {945, "alpha"}, {946, "beta"}, {947, "gamma"}, {948, "delta"}, {949, "epsilon"},
            {950, "zeta"}, {951, "eta"}, {952, "theta"}, {953, "iota"}, {954, "kappa"},
            {955, "lambda"}, {956, "mu"}, {957, "nu"}, {958, "xi"}, {959, "omicron"},
            {960, "pi"}, {961, "rho"}, {962, "sigmaf"}, {963, "sigma"}, {964, "tau"},
            {965, "upsilon"}, {966, "phi"}, {967, "chi"}, {968, "psi"}, {969, "omega"},
            {977, "thetasym"}, {978, "upsih"}, {982, "piv"},
            {8194, "ensp"}, {8195, "emsp"}, {8201, "thinsp"}, {8204, "zwnj"}, {8205, "zwj"},
            {8206, "lrm"}, {8207, "rlm"}, {8211, "ndash"}, {8212, "mdash"}, {8216, "lsquo"},
            {8217, "rsquo"}, {8218, "sbquo"}, {8220, "ldquo"}, {8221, "rdquo"}, {8222, "bdquo"},
            {8224, "dagger"}, {8225, "Dagger"}, {8226, "bull"}, {8230, "hellip"},
            {8240, "permil"}, {8242, "prime"}, {8243, "Prime"}, {8249, "lsaquo"},
            {8250, "rsaquo"}, {8254, "oline"}, {8260, "frasl"}, {8364, "euro"},
            {8465, "image"}, {8472, "weierp"}, {8476, "real"}, {8482, "trade"},
            {8501, "alefsym"}, {8592, "larr"}, {8593, "uarr"}, {8594, "rarr"}, {8595, "darr"},
            {8596, "harr"}, {8629, "crarr"}, {8656, "lArr"}, {8657, "uArr"}, {8658, "rArr"},
            {8659, "dArr"}, {8660, "hArr"}, {8704, "forall"}, {8706, "part"}, {8707, "exist"},
            {8709, "empty"}, {8711, "nabla"}, {8712, "isin"}, {8713, "notin"}, {8715, "ni"},
            {8719, "prod"}, {8721, "sum"}, {8722, "minus"}, {8727, "lowast"}, {8730, "radic"},
            {8733, "prop"}, {8734, "infin"}, {8736, "ang"}, {8743, "and"}, {8744, "or"},
            {8745, "cap"}, {8746, "cup"}, {8747, "int"}, {8756, "there4"}, {8764, "sim"},
            {8773, "cong"}, {8776, "asymp"}, {8800, "ne"}, {8801, "equiv"}, {8804, "le"},
            {8805, "ge"}, {8834, "sub"}, {8835, "sup"}, {8836, "nsub"}, {8838, "sube"},
            {8839, "supe"}, {8853, "oplus"}, {8855, "otimes"}, {8869, "perp"}, {8901, "sdot"},
            {8968, "lceil"}, {8969, "rceil"}, {8970, "lfloor"}, {8971, "rfloor"},
            {9001, "lang"}, {9002, "rang"}, {9674, "loz"}, {9824, "spades"}, {9827, "clubs"},
            {9829, "hearts"}, {9830, "diams"},
        };
        // ConvertSpChar looks code points up by binary search, which needs the rows in ascending
        // order wherever a new one is put.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

QString characterName(char32_t c) {
    // Half of a surrogate pair cannot be shown as a character, so only its code is given.
    QString shown = (c >= 0xD800 && c <= 0xDFFF) ? QString()
                                                 : QString::fromUcs4(&c, 1);
    // Padded to at least four digits: é is shown as "é" (U+00E9), while a longer code such as
    // U+1F600 keeps its five.
    const QString code =
        QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
    return shown.isEmpty() ? code : QStringLiteral("\"") + shown + QStringLiteral("\" (") + code +
                                        QStringLiteral(")");
}

}  // namespace

namespace QPGlobals {

QString CharSetName(const QString& charsetName) {
    // The left names are matched whole, letter case ignored; the right ones are the names handed
    // to the codec. Several left names may share a set, as Big5 and MacChineseTrad do.
    static const std::pair<const char*, const char*> rows[] = {
        {"Shift_JIS", "Shift_JIS"},     {"ISO-2022-JP", "ISO-2022-JP"},
        {"EUC-JP", "EUC-JP"},           {"Big5", "Big5"},
        {"UTF-8", "UTF-8"},             {"UTF-16", "UTF-16"},
        {"MacRoman", "macintosh"},      {"MacJapanese", "Shift_JIS"},
        {"MacKorean", "EUC-KR"},        {"MacChineseTrad", "Big5"},
        {"MacChineseSimp", "GB2312"},
    };
    for (const auto& [name, converter] : rows) {
        if (charsetName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QLatin1String(converter);
    }
    // Any other name, an empty one included, ends here without an error, so a misspelt name shows
    // up only when a character does not fit ISO-8859-1.
    return QStringLiteral("ISO-8859-1");
}

// After open() exactly one of `cnv` and `table` is set, and the methods test `table` first because
// a table codec has no converter to ask.
struct TextCodec::Impl {
    // The name as the caller gave it; results and error messages repeat it.
    QString name;
    Converter cnv;                     // an ICU set
    const ByteTable* table = nullptr;  // else a table of bytes

    // Turns a half-built result into a refusal. The bytes written so far are dropped, so nobody
    // can mistake the beginning of a text for the whole. The offset counts UTF-16 units of the
    // source text.
    CharSetText refused(CharSetText result, qsizetype offset, char32_t c) const {
        result.bytes.clear();
        result.ok = false;
        result.badOffset = offset;
        result.badChar = c;
        result.error = QStringLiteral("The character ") + characterName(c) +
                       QStringLiteral(" cannot be written in the character set ") + name +
                       QStringLiteral(".");
        return result;
    }

    CharSetText encodeIcu(QStringView text, Unmappable unmappable) const;
    CharSetText encodeTable(QStringView text, Unmappable unmappable) const;
};

// Converts the whole text in rounds: `source` and `written` carry the progress, and a full buffer
// only leads to another round. How an unmappable character is met depends on the callback: the
// stopping one makes ICU report an error, the other writes a reference and goes on.
CharSetText TextCodec::Impl::encodeIcu(QStringView text, Unmappable unmappable) const {
    CharSetText result;
    result.charset = name;
    UConverter* const c = cnv.get();
    // An earlier call that stopped on an error may have left part of a character or a shift state
    // behind.
    ucnv_resetFromUnicode(c);
    if (unmappable == Unmappable::CharacterReference) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(c, referEveryCharacter, UCNV_ESCAPE_XML_DEC, nullptr, nullptr,
                              &status);
        if (U_FAILURE(status))
            throw QPError(QStringLiteral("The character set \"") + name +
                          QStringLiteral("\" is not available."));
    }
    // Puts the stopping callback back however the function is left. Without it, a later call with
    // Unmappable::Report on this codec would write references instead of refusing.
    const auto stopAgain = qScopeGuard([&] {
        if (unmappable == Unmappable::CharacterReference) {
            UErrorCode status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(c, stopAtEveryCharacter, nullptr, nullptr, nullptr, &status);
        }
    });
    const UChar* const start = reinterpret_cast<const UChar*>(text.utf16());
    const UChar* source = start;
    const UChar* const sourceEnd = start + text.size();
    QByteArray& out = result.bytes;
    // A first estimate, not a limit: 100 units get 416 bytes. References can need more, as a euro
    // sign in an ASCII set becomes "&#8364;", seven bytes for one unit.
    out.resize(qMax<qsizetype>(64, text.size() * 4 + 16));
    qsizetype written = 0;
    while (true) {
        // Taken anew in each round, because a resize may move the buffer.
        char* target = out.data() + written;
        char* const targetEnd = out.data() + out.size();
        UErrorCode status = U_ZERO_ERROR;
        // The flag `true` says that no more text follows, so a high surrogate at the very end is
        // reported as an error and not kept waiting for its partner.
        ucnv_fromUnicode(c, &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        written = target - out.data();
        // ICU holds back output that did not fit and has moved `source` on, so the next round
        // continues after the bytes already written.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            UChar bad[4];
            // Goes in as the room in `bad` and comes back as the number of units refused.
            int8_t badLength = 4;
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidUChars(c, bad, &badLength, &ignored);
            if (U_FAILURE(ignored))
                badLength = 0;
            char32_t badChar = 0;
            // Two units make one character above U+FFFF; a single unit stands for itself, even
            // when it is half a pair.
            if (badLength == 2 && QChar::isHighSurrogate(bad[0]))
                badChar = QChar::surrogateToUcs4(bad[0], bad[1]);
            else if (badLength >= 1)
                badChar = bad[0];
            // `source` already stands behind the refused character, so its length is taken off:
            // for "ab€" it stands at 3, and the offset becomes 2.
            return refused(std::move(result), qMax<qsizetype>(0, (source - start) - badLength),
                           badChar);
        }
        break;
    }
    out.truncate(written);
    return result;
}

// Looks up one character at a time. Unlike encodeIcu it needs no state between calls, and a
// refusal ends it at the first character the table lacks.
CharSetText TextCodec::Impl::encodeTable(QStringView text, Unmappable unmappable) const {
    CharSetText result;
    result.charset = name;
    QByteArray& out = result.bytes;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // Kept because `i` moves on over a pair, while a refusal must point at its first unit.
        const qsizetype at = i;
        // A surrogate without its partner stays a single value, which the table does not hold, so
        // it is refused or written as a reference like other unmappable characters.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (const std::optional<char> byte = tableByte(*table, c))
            out += *byte;
        else if (unmappable == Unmappable::CharacterReference)
            out += "&#" + QByteArray::number(uint(c)) + ';';
        else
            return refused(std::move(result), at, c);
    }
    return result;
}

TextCodec::TextCodec(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

// The throwing form of open(), for callers that treat a missing set as an error.
TextCodec::TextCodec(const QString& name) {
    std::optional<TextCodec> opened = open(name);
    if (!opened)
        throw QPError(QStringLiteral("The character set \"") + name +
                      QStringLiteral("\" is not available."));
    d = std::move(opened->d);
}

std::optional<TextCodec> TextCodec::open(const QString& name) {
    auto impl = std::make_unique<Impl>();
    impl->name = name;
    // The table comes first, and ICU is asked only for sets without one.
    impl->table = byteTable(name);
    if (!impl->table) {
        impl->cnv = icuConverter(name);
        if (!impl->cnv)
            return std::nullopt;
    }
    return TextCodec(std::move(impl));
}

// Defaulted here because Impl is complete only in this place. A codec that has been moved from
// holds no Impl, so its other methods must not be called until it is assigned again.
TextCodec::TextCodec(TextCodec&&) noexcept = default;
TextCodec& TextCodec::operator=(TextCodec&&) noexcept = default;
TextCodec::~TextCodec() = default;

const QString& TextCodec::name() const {
    return d->name;
}

TextCodec::Form TextCodec::form() const {
    if (d->table)
        return Form::Stateless;
    // The types listed as Stateless write a character the same way wherever it stands. ICU's plain
    // UTF-16 and UTF-32 are absent on purpose: they deal with a mark at the start of the text and
    // so fall to WholeText, as do sets with shift states.
    switch (ucnv_getType(d->cnv.get())) {
    case UCNV_SBCS:
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_UTF8:
    case UCNV_CESU8:
    case UCNV_US_ASCII:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
        return Form::Stateless;
    case UCNV_ISO_2022: {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray name = ucnv_getName(d->cnv.get(), &status);
        // ICU uses one type for the whole ISO-2022 family, so only the name tells the Japanese
        // member from the Korean and Chinese ones, which count as WholeText.
        if (U_SUCCESS(status) && name.startsWith("ISO_2022,locale=ja"))
            return Form::Iso2022Jp;
        return Form::WholeText;
    }
    default:
        return Form::WholeText;
    }
}

bool TextCodec::isUtf8() const {
    return !d->table && ucnv_getType(d->cnv.get()) == UCNV_UTF8;
}

bool TextCodec::singleBytes() const {
    if (d->table)
        return true;
    // Latin-1 and ASCII have types of their own in ICU and would be missed by a test for UCNV_SBCS
    // alone.
    const UConverterType type = ucnv_getType(d->cnv.get());
    return type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII;
}

int TextCodec::unitBytes() const {
    if (d->table)
        return 0;
    // 0 means that the set has no fixed unit wider than a byte. That covers UTF-8 and the Asian
    // sets, but also plain "UTF-16", whose byte order the name leaves open.
    switch (ucnv_getType(d->cnv.get())) {
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
        return 2;
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
        return 4;
    default:
        return 0;
    }
}

bool TextCodec::bigEndian() const {
    if (d->table)
        return false;
    // Sets without a byte order answer false as well, so the result means something only where
    // unitBytes() is not 0.
    const UConverterType type = ucnv_getType(d->cnv.get());
    return type == UCNV_UTF16_BigEndian || type == UCNV_UTF32_BigEndian;
}

CharSetText TextCodec::encode(QStringView text, bool byteOrderMark, Unmappable unmappable) const {
    // The one place where encoding chooses between table and converter; text and mark both pass
    // through it.
    const auto through = [&](QStringView part, Unmappable how) {
        return d->table ? d->encodeTable(part, how) : d->encodeIcu(part, how);
    };
    CharSetText result = through(text, unmappable);
    // The mark goes through the converter, so it takes the set's byte order;
    // a set that cannot hold it has none.
    if (byteOrderMark && result.ok) {
        const char16_t mark = 0xFEFF;
        // Report is used here whatever the caller chose: with CharacterReference, a set that lacks
        // the mark would get the text "&#65279;" at its start.
        const CharSetText written = through(QStringView(&mark, 1), Unmappable::Report);
        if (written.ok)
            result.bytes.prepend(written.bytes);
    }
    return result;
}

std::optional<QString> TextCodec::decode(QByteArrayView bytes) const {
    if (d->table) {
        // Each byte gives exactly one unit, so the size is known beforehand and a table decode
        // cannot fail.
        QString out(bytes.size(), Qt::Uninitialized);
        QChar* to = out.data();
        for (const char b : bytes)
            *to++ = QChar(uchar(b) < 0x80 ? char16_t(uchar(b)) : d->table->high[uchar(b) - 0x80]);
        return out;
    }
    UConverter* const c = d->cnv.get();
    ucnv_resetToUnicode(c);
    UErrorCode status = U_ZERO_ERROR;
    // Set for each decode, because decodeFlawed leaves its substituting callback in the converter,
    // and with that one invalid bytes would no longer be refused.
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Two units a byte leave ample room, and the extra 16 keep the buffer from being empty for
    // empty input.
    std::vector<UChar> buffer(size_t(bytes.size()) * 2 + 16);
    const int32_t length = ucnv_toUChars(c, buffer.data(), int32_t(buffer.size()), bytes.data(),
                                         int32_t(bytes.size()), &status);
    // One invalid sequence fails the whole text; nothing decoded before it is handed out.
    if (U_FAILURE(status))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

// The lenient counterpart of decode(): invalid bytes become substitutes and turn `clean` false,
// and the text is still returned. With offsets asked for, starts[i] is the byte where unit i
// begins, and one more entry holds the byte count. In UTF-8 "aé" gives 0, 1, 3.
std::optional<TextCodec::Flawed> TextCodec::decodeFlawed(QByteArrayView bytes,
                                                         bool withOffsets) const {
    Flawed out;
    if (d->table) {
        out.text = *decode(bytes);  // every byte is a character
        if (withOffsets) {
            // One byte is one unit here, so unit i starts at byte i.
            out.starts.resize(size_t(bytes.size()) + 1);
            for (qsizetype i = 0; i <= bytes.size(); ++i)
                out.starts[size_t(i)] = i;
        }
        return out;
    }
    UConverter* const c = d->cnv.get();
    ucnv_resetToUnicode(c);
    // Substitutes as the engine's converters do, and notes that it did:
    // U+001A for a single bad byte where the set has a one-byte
    // substitute (Shift_JIS, EUC-JP), else U+FFFD.
    const UConverterToUCallback note = [](const void* context, UConverterToUnicodeArgs* args,
                                          const char*, int32_t, UConverterCallbackReason reason,
                                          UErrorCode* err) {
        // The reasons after UCNV_IRREGULAR announce a reset, a close or a copy of the converter,
        // not bad bytes, so they must not touch the result.
        if (reason > UCNV_IRREGULAR)
            return;
        // ICU hands the context back as const, though it was given the changeable `out`. Clearing
        // the error is what lets the conversion go on.
        static_cast<Flawed*>(const_cast<void*>(context))->clean = false;
        *err = U_ZERO_ERROR;
        ucnv_cbToUWriteSub(args, 0, err);
    };
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(c, note, &out, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // One unit a byte is usually enough, and the loop doubles the buffer when it is not.
    std::vector<UChar> units(size_t(bytes.size()) + 16);
    std::vector<int32_t> offsets(withOffsets ? units.size() : 0);
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    size_t written = 0;
    for (;;) {
        UChar* target = units.data() + written;
        int32_t* offset = withOffsets ? offsets.data() + written : nullptr;
        status = U_ZERO_ERROR;
        // Needed for the correction below: if earlier rounds read 100 bytes, an offset of 5 from
        // this round means byte 105.
        const char* before = source;
        ucnv_toUnicode(c, &target, units.data() + units.size(), &source, sourceEnd, offset, true,
                       &status);
        const size_t produced = size_t(target - (units.data() + written));
        // Offsets count from where this call began reading.
        for (size_t i = 0; offset && i < produced; ++i)
            if (offset[i] >= 0)
                offset[i] += int32_t(before - bytes.data());
        written += produced;
        // Both arrays grow together, since offsets[i] belongs to units[i].
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            units.resize(units.size() * 2);
            if (withOffsets)
                offsets.resize(units.size());
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        break;
    }
    out.text = QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(written));
    if (withOffsets) {
        // One entry more than there are units, so the bytes of unit i run from starts[i] to
        // starts[i + 1] for the last unit too.
        out.starts.resize(written + 1);
        qsizetype last = 0;
        for (size_t i = 0; i < written; ++i) {
            // A negative offset means that ICU could not tell the source byte; such a unit takes
            // the start of the one before it.
            if (offsets[i] >= 0)
                last = offsets[i];
            out.starts[i] = last;
        }
        out.starts[written] = bytes.size();
    }
    return out;
}

CharSetText EncodeIcuText(const QString& icuName, const QString& text, bool byteOrderMark,
                          Unmappable unmappable) {
    // Opens a codec for this one text and throws QPError when there is no such set; characters
    // that do not fit come back in the result instead.
    return TextCodec(icuName).encode(text, byteOrderMark, unmappable);
}

std::optional<QString> DecodeIcuText(const QString& icuName, const QByteArray& bytes,
                                     bool byteOrderMark) {
    // Well-formed UTF-8 without a mark reads the same through Qt's own
    // decoder, which is much faster on large pages.
    if ((icuName.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
         icuName.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0) &&
        !bytes.startsWith("\xEF\xBB\xBF") && QByteArrayView(bytes).isValidUtf8()) {
        // Bytes with a mark in front were kept off this path because Qt's decoder drops it, while
        // the code below removes it only on request. The limit is 4 MiB.
        if (bytes.size() < (qsizetype(4) << 20))
            return QString::fromUtf8(bytes);
        // A large page goes into a buffer of large pages (never more units
        // than bytes).
        QString out(bytes.size(), Qt::Uninitialized);
        preferLargePages(out.data(), out.size() * qsizetype(sizeof(QChar)));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder returns the end of what it wrote. Characters of several bytes need fewer
        // units, as "é" has two bytes and one unit, so the unused tail is cut off.
        out.truncate(decoder.appendToBuffer(out.data(), bytes) - out.constData());
        return out;
    }
    // An unknown set and invalid bytes both give an empty optional here, where DecodeCharSetText
    // throws.
    const std::optional<TextCodec> codec = TextCodec::open(icuName);
    std::optional<QString> out = codec ? codec->decode(bytes) : std::nullopt;
    if (!out)
        return std::nullopt;
    // After decoding, the mark is the character U+FEFF whatever the set. One is removed; without
    // `byteOrderMark` it stays part of the text.
    if (byteOrderMark && out->startsWith(QChar(0xFEFF)))
        out->remove(0, 1);
    return out;
}

CharSetText CharSetTextEncoding(const QString& charsetName, const QString& text,
                                Unmappable unmappable) {
    const QString charset = CharSetName(charsetName);
    // UTF-16 is written little-endian with a byte-order mark, whatever the
    // machine's byte order.
    const bool utf16 = charset == QLatin1String("UTF-16");
    CharSetText result =
        EncodeIcuText(utf16 ? QStringLiteral("UTF-16LE") : charset, text, utf16, unmappable);
    // The result carries the mapped name, so UTF-16 text is labelled "UTF-16" although it was
    // encoded as "UTF-16LE".
    result.charset = charset;
    // The message is built again, because the one from the codec knows only the converter's name.
    if (!result.ok) {
        QString setName = charset;
        // Both names are shown when they differ: "MacRoman" gives "MacRoman (macintosh)", while
        // "big5" gives just "Big5". ISO-8859-1 stands alone, since it may be the fallback for a
        // name that was not recognised.
        if (!charsetName.isEmpty() && charsetName.compare(charset, Qt::CaseInsensitive) != 0 &&
            charset != QLatin1String("ISO-8859-1"))
            setName = charsetName + QStringLiteral(" (") + charset + QStringLiteral(")");
        result.error = QStringLiteral("The character ") + characterName(result.badChar) +
                       QStringLiteral(" cannot be written in the character set ") + setName +
                       QStringLiteral(".");
    }
    return result;
}

namespace {

void writeEncoded(const QString& path, const CharSetText& encoded, WriteMode mode) {
    // Checked before the file is touched, so a text that cannot be encoded leaves the old file as
    // it was.
    if (!encoded.ok)
        throw QPError(encoded.error + QStringLiteral(" File: ") + path);
    const auto failed = [&](const QString& reason) {
        return QPError(QStringLiteral("The file ") + path + QStringLiteral(" could not be written: ") + reason);
    };
    if (mode == WriteMode::Atomic) {
        if (const QPGlobals::WriteResult written = QPGlobals::writeFileAtomic(path, encoded.bytes); !written)
            throw failed(written.error);
        return;
    }
    // This way empties the file on opening, so a failure from here on can leave it short.
    QFile file(path);
    // write() may only fill a buffer; the flush brings errors such as a full disk to light while
    // they can still be reported.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(encoded.bytes) != encoded.bytes.size() || !file.flush())
        throw failed(file.errorString());
    file.close();
    // Closing can fail as well, so the error is looked at once more afterwards.
    if (file.error() != QFileDevice::NoError)
        throw failed(file.errorString());
}

}  // namespace

void WriteCharSetTextFile(const QString& path, const QString& charsetName, const QString& text,
                          WriteMode mode) {
    // The name goes through CharSetName, so an unknown one is written as ISO-8859-1.
    writeEncoded(path, CharSetTextEncoding(charsetName, text), mode);
}

void WriteIcuTextFile(const QString& path, const QString& icuName, const QString& text,
                      bool byteOrderMark, WriteMode mode) {
    // The name goes to the codec as it is, so an unknown one throws QPError before the file is
    // opened.
    writeEncoded(path, EncodeIcuText(icuName, text, byteOrderMark), mode);
}

QString DecodeCharSetText(const QString& charsetName, const QByteArray& bytes) {
    // "UTF-16" is passed on unchanged, and ICU then takes the byte order from the mark in the
    // bytes.
    const QString name = CharSetName(charsetName);
    QString out;
    if (!decodeStrict(name, bytes, out))
        throw QPError(QStringLiteral("The text is not valid in the character set ") + name +
                      QStringLiteral("."));
    return out;
}

// Names the Japanese set the bytes are written in, or gives an empty text for ASCII, for valid
// UTF-8 and when no candidate fits. A name is returned only after the bytes have been decoded
// strictly with it.
QString GuessJapaneseEncoding(const QByteArray& bytes) {
    QString ignored;
    // This must come before the ASCII test: ISO-2022-JP uses only bytes below 0x80 and would
    // otherwise be taken for ASCII. The escape sequences are those that switch between its
    // character sets.
    if (bytes.contains('\x1b')) {
        const bool jisEscape = bytes.contains("\x1b$B") || bytes.contains("\x1b$@") ||
                               bytes.contains("\x1b(J");
        if (jisEscape && decodeStrict(QStringLiteral("ISO-2022-JP"), bytes, ignored))
            return QStringLiteral("ISO-2022-JP");
    }
    // UTF-8 is settled before the detector runs, since a short UTF-8 text can also look like a
    // Japanese set.
    if (isAscii(bytes) || decodeStrict(QStringLiteral("UTF-8"), bytes, ignored))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return {};
    QString found;
    ucsdet_setText(detector, bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
    // ICU orders the matches by falling confidence, so the first that passes is the likeliest and
    // ends the loop.
    for (int32_t i = 0; U_SUCCESS(status) && i < count && found.isEmpty(); ++i) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &nameStatus);
        if (U_FAILURE(nameStatus) || !name)
            continue;
        const QString candidate = QString::fromLatin1(name);
        if ((candidate == QLatin1String("Shift_JIS") || candidate == QLatin1String("EUC-JP") ||
             candidate == QLatin1String("ISO-2022-JP")) &&
            ucsdet_getConfidence(matches[i], &nameStatus) > 0 &&
            decodeStrict(candidate, bytes, ignored))
            found = candidate;
    }
    // The matches belong to the detector and go with it; `found` is a copy of its own.
    ucsdet_close(detector);
    return found;
}

QString QPFilenameEncoding(const QByteArray& name) {
    return ConvertToUTF8(name);
}

QString QPFilenameEncoding(const QString& name) {
    // Turns the name back into the bytes the file system uses, because the guess works on bytes.
    return QPFilenameEncoding(QFile::encodeName(name));
}

QString ConvertToUTF8(const QByteArray& text) {
    const QString japanese = GuessJapaneseEncoding(text);
    QString out;
    if (!japanese.isEmpty() && decodeStrict(japanese, text, out))
        return out;
    // Reached for ASCII, UTF-8 and unrecognised bytes; invalid sequences become U+FFFD, so this
    // does not fail.
    return QString::fromUtf8(text);
}

QString ConvertToUTF8(const QString& text) {
    return ConvertToUTF8(QFile::encodeName(text));
}

// Escapes the four characters below and drops those XML does not allow, without putting anything
// in their place: "a", U+0001, "b" becomes "ab". Apostrophes pass unchanged, so the result suits
// attribute values in double quotes only.
QString ConvertCharXML(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A pair is judged as one character, since each half alone would be dropped as a
        // surrogate.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (xmlAllowed(cp))
                out += text.mid(i, 2);
            // Skips the second half whether or not the pair was kept.
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        default:
            if (xmlAllowed(c.unicode()))
                out += c;
        }
    }
    return out;
}

// Makes the text pure ASCII for HTML: a character above U+007F becomes its HTML 4 name where the
// table has one, else a decimal reference. "é" gives "&eacute;" and U+3042 gives "&#12354;".
QString ConvertSpChar(const QString& text) {
    const auto& table = htmlEntities();
    QString out;
    out.reserve(text.size() + text.size() / 4);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // ASCII passes as it is, "&" and "<" included, so markup and references already in the
        // text survive; plain text needs its own escaping.
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        char32_t cp = c.unicode();
        // A pair must be joined first, or it would come out as two references to surrogates, which
        // name no character.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            cp = 0xFFFD;  // a lone half of a pair names no character
        }
        // Finds the first row not below the code point; the test after it tells an exact match
        // from a mere neighbour or the end of the table.
        const auto it = std::lower_bound(table.begin(), table.end(), cp,
                                         [](const auto& entry, char32_t v) { return entry.first < v; });
        if (it != table.end() && it->first == cp)
            out += QLatin1Char('&') + QLatin1String(it->second) + QLatin1Char(';');
        else
            out += QStringLiteral("&#") + QString::number(uint(cp)) + QLatin1Char(';');
    }
    return out;
}

}  // namespace QPGlobals
