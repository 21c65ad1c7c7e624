/*
 * Holds two constant tables of HTML entities and turns them into the rows the palette shows. The
 * tables store just a name and a code point; rows derives the shown character and both reference
 * strings, so these cannot disagree. symbols and accents each build their list on first use and
 * hand out the same one afterwards.
 */
#include "authoring/SpecialCharacters.h"

namespace {

// The name is stored without "&" and ";", which rows adds. Entries that leave out the third value
// get 0 and show their own character.
struct Entry {
    const char* name;
    char32_t code;
    char32_t shown = 0;  // 0: the character of `code`
};

// The no-break space shows as a plain space and the minus sign as a
// hyphen-minus, so both can be told apart in the list.
constexpr Entry kSymbols[] = {
    {"nbsp", 160, U' '}, {"quot", 34},    {"amp", 38},      {"lt", 60},       {"gt", 62},
    {"cent", 162},       {"pound", 163},  {"euro", 8364},   {"yen", 165},     {"copy", 169},
    {"reg", 174},        {"trade", 8482}, {"deg", 176},     {"mdash", 8212},  {"iexcl", 161},
    {"iquest", 191},     {"AElig", 198},  {"aelig", 230},   {"szlig", 223},   {"OElig", 338},
    {"oelig", 339},      {"plusmn", 177}, {"micro", 181},   {"minus", 8722, U'-'},
    {"ne", 8800},        {"infin", 8734}, {"apos", 39},     {"para", 182},    {"permil", 8240},
    {"dagger", 8224},    {"Dagger", 8225}, {"sect", 167},
};

// Table order is list order, here grouped by letter and not by code. Codes are Unicode code
// points, so Yuml is 376, outside the one-byte Latin-1 range.
constexpr Entry kAccents[] = {
    {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195}, {"Auml", 196},
    {"Aring", 197},  {"agrave", 224}, {"aacute", 225}, {"acirc", 226},  {"atilde", 227},
    {"auml", 228},   {"aring", 229},  {"Ccedil", 199}, {"ccedil", 231}, {"Egrave", 200},
    {"Eacute", 201}, {"Ecirc", 202},  {"Euml", 203},   {"egrave", 232}, {"eacute", 233},
    {"ecirc", 234},  {"euml", 235},   {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206},
    {"Iuml", 207},   {"igrave", 236}, {"iacute", 237}, {"icirc", 238},  {"iuml", 239},
    {"Ntilde", 209}, {"ntilde", 241}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},
    {"Otilde", 213}, {"Ouml", 214},   {"Oslash", 216}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244},  {"otilde", 245}, {"ouml", 246},   {"oslash", 248}, {"Ugrave", 217},
    {"Uacute", 218}, {"Ucirc", 219},  {"Uuml", 220},   {"ugrave", 249}, {"uacute", 250},
    {"ucirc", 251},  {"uuml", 252},   {"Yuml", 376},   {"yuml", 255},   {"Yacute", 221},
    {"yacute", 253},
};

// N is deduced from the array, so a table can grow without a count being changed here.
template <std::size_t N>
QList<SpecialCharacter> rows(const Entry (&entries)[N]) {
    QList<SpecialCharacter> out;
    out.reserve(qsizetype(N));
    for (const Entry& e : entries) {
        // Replaces just the visible character; both references still come from the entry itself.
        // For nbsp the row is a plain space, "&nbsp;" and "&#160;".
        const char32_t shown = e.shown ? e.shown : e.code;
        out.append({QString::fromUcs4(&shown, 1),
                    QLatin1Char('&') + QLatin1String(e.name) + QLatin1Char(';'),
                    QStringLiteral("&#") + QString::number(quint32(e.code)) + QLatin1Char(';')});
    }
    return out;
}

}  // namespace

namespace SpecialCharacters {

// The static list is filled once, and later calls return a reference to it that stays valid for
// the program's life.
const QList<SpecialCharacter>& symbols() {
    static const QList<SpecialCharacter> table = rows(kSymbols);
    return table;
}

const QList<SpecialCharacter>& accents() {
    static const QList<SpecialCharacter> table = rows(kAccents);
    return table;
}

}  // namespace SpecialCharacters
