#include "core/TextEncoding.h"

#include "core/FileHelpers.h"
#include "core/LargePages.h"
#include "core/QPError.h"

#include <QFile>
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
    if (reason == UCNV_UNASSIGNED)
        reason = UCNV_ILLEGAL;
    UCNV_FROM_U_CALLBACK_ESCAPE(context, args, units, length, codePoint, reason, err);
}

// A converter that stops at the first character or byte it cannot map.
Converter strictConverter(const QString& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter cnv(ucnv_open(name.toLatin1().constData(), &status));
    if (U_FAILURE(status) || !cnv)
        throw QPError(QStringLiteral("The character set \"") + name +
                      QStringLiteral("\" is not available."));
    ucnv_setFromUCallBack(cnv.get(), stopAtEveryCharacter, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return cnv;
}

// Decodes strictly; false when the bytes are not valid in the set.
bool decodeStrict(const QString& name, const QByteArray& bytes, QString& out) {
    Converter cnv = strictConverter(name);
    std::vector<UChar> buffer(size_t(bytes.size()) * 2 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(cnv.get(), buffer.data(), int32_t(buffer.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return false;
    out = QString(reinterpret_cast<const QChar*>(buffer.data()), length);
    return true;
}

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

bool xmlAllowed(char32_t c) {
    if (c == 0x9 || c == 0xA || c == 0xD)
        return true;
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// The HTML 4 character entity names of the characters above U+007F.
const std::vector<std::pair<char32_t, const char*>>& htmlEntities() {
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
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

QString characterName(char32_t c) {
    QString shown = (c >= 0xD800 && c <= 0xDFFF) ? QString()
                                                 : QString::fromUcs4(&c, 1);
    const QString code =
        QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
    return shown.isEmpty() ? code : QStringLiteral("\"") + shown + QStringLiteral("\" (") + code +
                                        QStringLiteral(")");
}

}  // namespace

namespace QPGlobals {

QString CharSetName(const QString& charsetName) {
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
    return QStringLiteral("ISO-8859-1");
}

CharSetText EncodeIcuText(const QString& icuName, const QString& text, bool byteOrderMark,
                          Unmappable unmappable) {
    CharSetText result;
    result.charset = icuName;
    Converter cnv = strictConverter(icuName);
    if (unmappable == Unmappable::CharacterReference) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(cnv.get(), referEveryCharacter, UCNV_ESCAPE_XML_DEC, nullptr,
                              nullptr, &status);
        if (U_FAILURE(status))
            throw QPError(QStringLiteral("The character set \"") + icuName +
                          QStringLiteral("\" is not available."));
    }
    // The mark goes through the converter, so it takes the set's byte order;
    // a set that cannot hold it has none.
    QByteArray mark;
    if (byteOrderMark) {
        const CharSetText alone = EncodeIcuText(icuName, QString(QChar(0xFEFF)));
        if (alone.ok)
            mark = alone.bytes;
    }
    const UChar* const start = reinterpret_cast<const UChar*>(text.utf16());
    const UChar* source = start;
    const UChar* const sourceEnd = start + text.size();
    QByteArray out;
    out.resize(qMax<qsizetype>(64, text.size() * 4 + 16));
    qsizetype written = 0;
    while (true) {
        char* target = out.data() + written;
        char* const targetEnd = out.data() + out.size();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(cnv.get(), &target, targetEnd, &source, sourceEnd, nullptr, true,
                         &status);
        written = target - out.data();
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status)) {
            UChar bad[4];
            int8_t badLength = 4;
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidUChars(cnv.get(), bad, &badLength, &ignored);
            if (U_FAILURE(ignored))
                badLength = 0;
            result.ok = false;
            result.badOffset = qMax<qsizetype>(0, (source - start) - badLength);
            if (badLength == 2 && QChar::isHighSurrogate(bad[0]))
                result.badChar = QChar::surrogateToUcs4(bad[0], bad[1]);
            else if (badLength >= 1)
                result.badChar = bad[0];
            result.error = QStringLiteral("The character ") + characterName(result.badChar) +
                           QStringLiteral(" cannot be written in the character set ") + icuName +
                           QStringLiteral(".");
            return result;
        }
        break;
    }
    out.truncate(written);
    result.bytes = mark + out;
    return result;
}

std::optional<QString> DecodeIcuText(const QString& icuName, const QByteArray& bytes,
                                     bool byteOrderMark) {
    // Well-formed UTF-8 without a mark reads the same through Qt's own
    // decoder, which is much faster on large pages.
    if ((icuName.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
         icuName.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0) &&
        !bytes.startsWith("\xEF\xBB\xBF") && QByteArrayView(bytes).isValidUtf8()) {
        if (bytes.size() < (qsizetype(4) << 20))
            return QString::fromUtf8(bytes);
        // A large page goes into a buffer of large pages (never more units
        // than bytes).
        QString out(bytes.size(), Qt::Uninitialized);
        preferLargePages(out.data(), out.size() * qsizetype(sizeof(QChar)));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.truncate(decoder.appendToBuffer(out.data(), bytes) - out.constData());
        return out;
    }
    QString out;
    try {
        if (!decodeStrict(icuName, bytes, out))
            return std::nullopt;
    } catch (const QPError&) {
        return std::nullopt;
    }
    if (byteOrderMark && out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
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
    result.charset = charset;
    if (!result.ok) {
        QString setName = charset;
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
    if (!encoded.ok)
        throw QPError(encoded.error + QStringLiteral(" File: ") + path);
    const auto failed = [&](const QString& reason) {
        return QPError(QStringLiteral("The file ") + path + QStringLiteral(" could not be written: ") + reason);
    };
    if (mode == WriteMode::Atomic) {
        QString error;
        if (!QPGlobals::writeFileAtomic(path, encoded.bytes, &error))
            throw failed(error);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(encoded.bytes) != encoded.bytes.size() || !file.flush())
        throw failed(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw failed(file.errorString());
}

}  // namespace

void WriteCharSetTextFile(const QString& path, const QString& charsetName, const QString& text,
                          WriteMode mode) {
    writeEncoded(path, CharSetTextEncoding(charsetName, text), mode);
}

void WriteIcuTextFile(const QString& path, const QString& icuName, const QString& text,
                      bool byteOrderMark, WriteMode mode) {
    writeEncoded(path, EncodeIcuText(icuName, text, byteOrderMark), mode);
}

QString DecodeCharSetText(const QString& charsetName, const QByteArray& bytes) {
    const QString name = CharSetName(charsetName);
    QString out;
    if (!decodeStrict(name, bytes, out))
        throw QPError(QStringLiteral("The text is not valid in the character set ") + name +
                      QStringLiteral("."));
    return out;
}

QString GuessJapaneseEncoding(const QByteArray& bytes) {
    QString ignored;
    if (bytes.contains('\x1b')) {
        const bool jisEscape = bytes.contains("\x1b$B") || bytes.contains("\x1b$@") ||
                               bytes.contains("\x1b(J");
        if (jisEscape && decodeStrict(QStringLiteral("ISO-2022-JP"), bytes, ignored))
            return QStringLiteral("ISO-2022-JP");
    }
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
    ucsdet_close(detector);
    return found;
}

QString QPFilenameEncoding(const QByteArray& name) {
    return ConvertToUTF8(name);
}

QString QPFilenameEncoding(const QString& name) {
    return QPFilenameEncoding(QFile::encodeName(name));
}

QString ConvertToUTF8(const QByteArray& text) {
    const QString japanese = GuessJapaneseEncoding(text);
    QString out;
    if (!japanese.isEmpty() && decodeStrict(japanese, text, out))
        return out;
    return QString::fromUtf8(text);
}

QString ConvertToUTF8(const QString& text) {
    return ConvertToUTF8(QFile::encodeName(text));
}

QString ConvertCharXML(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (xmlAllowed(cp))
                out += text.mid(i, 2);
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

QString ConvertSpChar(const QString& text) {
    const auto& table = htmlEntities();
    QString out;
    out.reserve(text.size() + text.size() / 4);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            cp = 0xFFFD;  // a lone half of a pair names no character
        }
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
