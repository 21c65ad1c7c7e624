#include "core/PageCharSet.h"

#include "core/TextEncoding.h"

#include <QRegularExpression>
#include <array>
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

// ICU's guesses, best first, as converter names.
QStringList guesses(const QByteArray& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return {};
    ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    QStringList names;
    if (U_FAILURE(status) || !matches)
        return names;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &nameStatus);
        if (U_SUCCESS(nameStatus) && name)
            names << QString::fromLatin1(name);
    }
    return names;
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
    for (const QString& guess : guesses(bytes))
        if (auto text = QPGlobals::DecodeIcuText(guess, bytes))
            return {{guess, guess, false}, *text};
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
