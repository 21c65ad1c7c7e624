#include "core/PageCharSet.h"

#include "core/TextEncoding.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <optional>
#include <memory>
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

// A 16- or 32-bit form is taken only when the bytes hold NUL bytes where
// that form puts the high byte of a Latin character: in one unit in four at
// least (markup is ASCII).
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
    const QByteArray lower = bytes.toLower();
    const qsizetype p = lower.indexOf("<meta http-equiv=\"content-type\"");
    if (p < 0)
        return {};
    const qsizetype c = lower.indexOf("charset=", p);
    if (c < 0)
        return {};
    const bool xhtml = lower.contains("<html xmlns=");
    const qsizetype e = lower.indexOf(xhtml ? "\" />" : "\">", p);
    if (e < 0)
        return {};
    QByteArray tag = bytes.mid(p, e - p);
    const QByteArray head = bytes.mid(p, c + 8 - p);
    const qsizetype at = tag.indexOf(head);
    if (at >= 0)
        tag.remove(at, head.size());
    return QString::fromLatin1(tag);
}

PageRead read(const QByteArray& bytes) {
    for (const Mark& mark : kMarks) {
        if (!bytes.startsWith(QByteArray::fromRawData(mark.bytes, mark.length)))
            continue;
        const QString icu = QString::fromLatin1(mark.icu);
        if (auto text = QPGlobals::DecodeIcuText(icu, bytes, true))
            return {{QString::fromLatin1(mark.shown), icu, true}, *text};
        break;
    }
    const QString named = tagName(bytes);
    if (!named.isEmpty()) {
        const MenuSet* row = menuSet(named);
        const QString icu = row ? QString::fromLatin1(row->icu) : named;
        // A tag the byte search can read is not in a 16- or 32-bit form.
        if (!isWideUnicode(icu))
            if (auto text = QPGlobals::DecodeIcuText(icu, bytes))
                return {{row ? QString::fromLatin1(row->shown) : named, icu, false}, *text};
    }
    // NUL bytes are valid UTF-8 but mean a 16- or 32-bit form without a mark.
    if (!bytes.contains('\0'))
        if (auto text = QPGlobals::DecodeIcuText(QStringLiteral("UTF-8"), bytes))
            return {{QStringLiteral("---"), QStringLiteral("UTF-8"), false}, *text};
    // 16- and 32-bit forms without a mark: their NUL bytes give them away.
    if (bytes.contains('\0')) {
        // The 32-bit forms first: their units look like 16-bit ones with NULs.
        for (const char* wide : {"UTF-32LE", "UTF-32BE", "UTF-16LE", "UTF-16BE"}) {
            const QString name = QString::fromLatin1(wide);
            if (nulPatternFits(bytes, name))
                if (auto text = QPGlobals::DecodeIcuText(name, bytes))
                    return {{name, name, false}, *text};
        }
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
    const CharSetText encoded = QPGlobals::EncodeIcuText(set.icuName, text, set.byteOrderMark);
    if (encoded.ok)
        return {true, encoded.bytes, 0};
    return {false, {}, lineAt(text, encoded.badOffset)};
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

QString unencodableMessage(const QString& shownName) {
    return QStringLiteral("The page holds characters that the character set ") + shownName +
           QStringLiteral(" cannot store.");
}

QString unencodableExplanation(int line) {
    return QStringLiteral("The first one is on line ") + QString::number(line) +
           QStringLiteral(". Choose another character set or change those characters.");
}

}  // namespace PageCharSets
