/*
 * Turns the settings of an HTML Help output into stored attribute text and back. Choices are held
 * as row numbers into fixed menus, so load() and defaults() look the stored text up in a menu, and
 * save() writes a row back as its text, its leading number or its position, depending on the
 * setting. load() first asks whether the element should be read at all and otherwise falls back to
 * defaults(). The same child and attribute pairs appear in defaults(), load() and save(), so a
 * change to one pair has to be made in all three.
 */
#include "publish/htmlhelp/MSHHOptions.h"

#include "core/FolderListing.h"
#include "core/QPGlobals.h"
#include "project/PublisherDefaults.h"

#include <QFileInfo>
#include <exception>

namespace {

// Only the load alert is built from this; the save alert spells the same name out in its own text.
const char* const kClass = "PubMSHHWin";

void reportLoadError() {
    QPGlobals::AlertWarning(QStringLiteral("ERROR Accessing XML Database in %1.Populate").arg(QLatin1String(kClass)),
                            QStringLiteral("Please report this error to ") + QPGlobals::supportcontact);
}

// Fixes the format to MSHH, so callers name just the child and attribute, with the same names that
// load() reads from an element.
QString defaultOf(const char* child, const char* attribute) {
    return QString::fromUtf8(publisherDefault(PublisherFormat::MSHH, child, attribute));
}

// The last row whose text up to its first blank equals the number; 0 when none.
int matchFirstField(const QStringList& menu, const QString& number) {
    // Runs from the end so that the last of several equal rows wins. With the page icon menu, "9"
    // gives row 2 and "11" gives row 0; an unknown number also gives 0, so a caller can't tell
    // that apart from a real match on the first row.
    for (int i = int(menu.size()) - 1; i >= 0; --i)
        if (MSHHOptions::firstField(menu[i]).compare(number, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// The saved start page's row: the last matching file, else the first file;
// none in an empty menu.
int startRow(const QStringList& pages, const QString& saved) {
    // An empty menu has no first row to fall back on, so -1 is returned before the lookup.
    if (pages.isEmpty())
        return -1;
    return PublisherSettings::matchMenu(pages, saved);
}

// Splits the single stored text "contents|index|search" into the three tab labels, the reverse of
// the join in save(). English labels are used only when the whole text is empty. Three blank
// labels are saved as "||", which is not empty, so they come back blank and not as the English
// words.
void setTabs(MSHHOptions& o, const QString& stored) {
    if (stored.isEmpty()) {
        o.tabContents = QStringLiteral("Contents");
        o.tabIndex = QStringLiteral("Index");
        o.tabSearch = QStringLiteral("Search");
        return;
    }
    // split() keeps empty parts and value() gives an empty string past the end: "A||C" leaves the
    // index label blank, "A|B" leaves the search label blank, and a fourth part is ignored.
    const QStringList fields = stored.split(QLatin1Char('|'));
    o.tabContents = fields.value(0);
    o.tabIndex = fields.value(1);
    o.tabSearch = fields.value(2);
}

}  // namespace

// The row position itself is what save() stores for this menu, as "0" or "1". Reordering the rows
// would change the meaning of settings already saved. The list is built on the first call and
// lives until the program ends, so the returned reference stays valid.
const QStringList& MSHHOptions::htmlMenu() {
    static const QStringList m{"CSS/HTML (Recommended)", "HTML 3.2 (for Old Windows)"};
    return m;
}
// Saved by its text, not its position, so rows can move but a reworded row no longer equals what
// older settings hold.
const QStringList& MSHHOptions::charSetMenu() {
    static const QStringList m{"ISO-8859-1", "Shift_JIS", "ISO-2022-JP", "EUC-JP", "Big5", "UTF-8", "UTF-16"};
    return m;
}
// Stored by position like the HTML menu, so the order of the two rows is part of the saved format.
const QStringList& MSHHOptions::compatMenu() {
    static const QStringList m{"1.0", "1.1 or Later"};
    return m;
}
// The rows are not in numeric order and the number is not the row: "128 = ShiftJIS" is row 2.
// Settings keep the whole text, while fontCharNumber() cuts out the number in front.
const QStringList& MSHHOptions::fontCharMenu() {
    static const QStringList m{"0 = ANSI",        "1 = Default",       "128 = ShiftJIS",  "178 = Arabic Simplified",
                               "179 = Arabic Traditional",             "186 = Baltic",    "136 = Chinese Big5",
                               "238 = Eastern Europe",                 "134 = GB2312",    "161 = Greek",
                               "129 = Hanguel",   "177 = Hebrew",      "77 = MAC",        "255 = OEM",
                               "254 = PC437",     "204 = Russian",     "2 = Symbol",      "222 = Thai",
                               "162 = Turkish"};
    return m;
}
// Rows start at 11, not at the lowest number, so a row must never be taken for an icon number.
// Only the number before the blank is saved, which leaves the wording after it free to change; the
// numbers must stay unique and be followed by a blank.
const QStringList& MSHHOptions::pageIconMenu() {
    static const QStringList m{"11 = Document",
                               "12 = Document (Highlight)",
                               "9 = Help Document",
                               "10 = Help Document (Highlight)",
                               "13 = URL Document",
                               "14 = URL Document (Highlight)",
                               "15 = URL",
                               "16 = URL (Highlight)",
                               "17 = Info Document",
                               "18 = Info Document (Highlight)",
                               "23 = Email",
                               "24 = Email (Highlight)",
                               "25 = Email Document",
                               "26 = Email Document (Highlight)",
                               "27 = User Document",
                               "28 = User Document (Highlight)",
                               "29 = Audio Document",
                               "30 = Audio Document (Highlight)",
                               "31 = CD Document",
                               "32 = CD Document (Highlight)",
                               "33 = Camcorder Document",
                               "34 = Camcorder Document (Highlight)",
                               "35 = List",
                               "36 = List (Highlight)",
                               "37 = Lightbulb Document",
                               "38 = Lightbulb Document (Highlight)",
                               "39 = Edited Document",
                               "40 = Edited Document (Highlight)",
                               "41 = Tools Document",
                               "42 = Tools document (Highlight)"};
    return m;
}
// These names serve both as the saved text and as the input of webFontFace(), which picks a family
// by words found in them.
const QStringList& MSHHOptions::mainFontMenu() {
    static const QStringList m{"Arial",
                               "Arial Baltic",
                               "Arial CE",
                               "Arial CYR",
                               "Arial Greek",
                               "Arial Narrow",
                               "Arial TUR",
                               "Courier",
                               "Courier New",
                               "Courier New Baltic",
                               "Courier New CE",
                               "Courier New CYR",
                               "Courier New Greek",
                               "Courier New TUR",
                               "Lucida Sans",
                               "Lucida Sans Unicode",
                               "MS Sans Serif",
                               "MS Serif",
                               "System",
                               "Times New Roman",
                               "Times New Roman Baltic",
                               "Times New Roman CE",
                               "Times New Roman CYR",
                               "Times New Roman Greek",
                               "Times New Roman TUR",
                               "Trebuchet MS",
                               "Verdana"};
    return m;
}
const QStringList& MSHHOptions::fontSizeMenu() {
    static const QStringList m{"8", "9", "10", "11", "12", "13", "14"};
    return m;
}
// The whole row, code and name together, is saved and matched again on load, so both parts belong
// to the stored format.
const QStringList& MSHHOptions::languageMenu() {
    static const QStringList m{"0x409 English (United States)",
                               "0x809 English (United Kingdom)",
                               "0x1009 English (Canada)",
                               "0x402 Bulgarian",
                               "0xc04 Chinese (Hong Kong S.A.R.)",
                               "0x1404 Chinese (Macau S.A.R.)",
                               "0x804 Chinese (PRC)",
                               "0x1004 Chinese (Singapore)",
                               "0x404 Chinese (Taiwan)",
                               "0x406 Danish",
                               "0x813 Dutch (Belgium)",
                               "0x413 Dutch (Netherlands)",
                               "0xc0c French (Canada)",
                               "0x40c French (France)",
                               "0x407 German (Germany)",
                               "0x408 Greek",
                               "0x40e Hungarian",
                               "0x40f Icelandic",
                               "0x421 Indonesian",
                               "0x410 Italian (Italy)",
                               "0x411 Japanese",
                               "0x412 Korean",
                               "0x414 Norwegian (Bokmal)",
                               "0x814 Norwegian (Nynorsk)",
                               "0x415 Polish",
                               "0x416 Portuguese (Brazil)",
                               "0x816 Portuguese (Portugal)",
                               "0x418 Romanian",
                               "0x419 Russian",
                               "0x2c0a Spanish (Argentina)",
                               "0x400a Spanish (Bolivia)",
                               "0x340a Spanish (Chile)",
                               "0xc0a Spanish (International Sort)",
                               "0x40a Spanish (Traditional Sort)",
                               "0x80a Spanish (Mexico)",
                               "0x41d Swedish",
                               "0x81d Swedish (Finland)"};
    return m;
}

QString MSHHOptions::charSetText() const { return PublisherSettings::menuEntry(charSetMenu(), charSet); }
QString MSHHOptions::compatText() const { return PublisherSettings::menuEntry(compatMenu(), compat); }
QString MSHHOptions::fontCharText() const { return PublisherSettings::menuEntry(fontCharMenu(), fontChar); }
QString MSHHOptions::mainFontText() const { return PublisherSettings::menuEntry(mainFontMenu(), mainFont); }
QString MSHHOptions::fontSizeText() const { return PublisherSettings::menuEntry(fontSizeMenu(), fontSize); }
QString MSHHOptions::languageText() const { return PublisherSettings::menuEntry(languageMenu(), language); }
// The row is -1 when there is no start page, which gives an empty text; value() does the same for
// a row past the end of the list.
QString MSHHOptions::startPageText() const { return startPage >= 0 ? startPages.value(startPage) : QString(); }

// Text without a blank is returned whole, and text that begins with a blank gives an empty string.
// For "0x409 English (United States)" the result is "0x409".
QString MSHHOptions::firstField(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

// Looks for words inside the name, so regional variants follow their base font: "Courier New
// Greek" gets the Courier list. "MS Sans Serif" does not contain "MS Serif" and so falls through
// to the Arial list, as do "System", "Trebuchet MS" and the Lucida fonts.
QString MSHHOptions::webFontFace(const QString& font) {
    const auto has = [&font](const char* word) { return font.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("Times") || has("MS Serif"))
        return QStringLiteral("Times New Roman, Times, serif");
    if (has("Courier"))
        return QStringLiteral("Courier, monospace");
    if (has("Verdana"))
        return QStringLiteral("Verdana, Arial, sans-serif");
    return QStringLiteral("Arial, Helvetica, sans-serif");
}

// Sets a floor of 11: the menu sizes "8" to "11" all give "11", while "12" and above are returned
// unchanged.
QString MSHHOptions::webFontSize(const QString& size) {
    return PublisherSettings::readMenuIndex(size) <= 11 ? QStringLiteral("11") : size;
}

// Gives bare file names without their folder. A start page row is a position in this very list, so
// a row taken from one listing must not be used with another; save() therefore stores the file
// name.
QStringList MSHHOptions::listStartPages(const QString& sourceFolder) {
    QStringList pages;
    if (sourceFolder.isEmpty())
        return pages;
    for (const QFileInfo& item : listFolderSorted(sourceFolder)) {
        if (item.fileName().startsWith(QLatin1Char('.')))
            continue;
        // A link is judged by its target (a dangling one is no file).
        if (!QFileInfo(item.absoluteFilePath()).isFile())
            continue;
        pages.append(item.fileName());
    }
    return pages;
}

MSHHOptions MSHHOptions::built() {
    return MSHHOptions();
}

// Leaves both save flags false, as the struct sets them. The attribute names do not tell what they
// hold here: "sm" of FontSize is the font character set, "alt" of FontName the language and "f1"
// of FontSize the chm name.
MSHHOptions MSHHOptions::defaults(const QString& sourceFolder, const QString& helpTitle) {
    MSHHOptions o;
    o.helpTitle = helpTitle;
    o.compat = PublisherSettings::menuIndex(compatMenu(), defaultOf("SetInt", "chicon"));
    o.htmlFlavour = PublisherSettings::menuIndex(htmlMenu(), defaultOf("ExInt", "val1"));
    o.pageIcon = matchFirstField(pageIconMenu(), defaultOf("SetInt", "pgicon"));
    o.fontSize = PublisherSettings::matchMenu(fontSizeMenu(), defaultOf("FontSize", "reg"));
    o.mainFont = PublisherSettings::matchMenu(mainFontMenu(), defaultOf("FontName", "main"));
    o.fontChar = PublisherSettings::matchMenu(fontCharMenu(), defaultOf("FontSize", "sm"));
    o.language = PublisherSettings::matchMenu(languageMenu(), defaultOf("FontName", "alt"));
    o.helpFolderName = defaultOf("HelpInfo", "folder");
    o.chmName = defaultOf("FontSize", "f1");
    setTabs(o, defaultOf("ExStr", "val2"));
    o.charSet = PublisherSettings::matchMenu(charSetMenu(), defaultOf("ExStr", "val3"));
    o.startPages = listStartPages(sourceFolder);
    // Row 0 is only valid when at least one file was listed.
    o.startPage = o.startPages.isEmpty() ? -1 : 0;
    return o;
}

MSHHOptions MSHHOptions::load(const XmlRef& element, const QString& sourceFolder) {
    if (!PublisherSettings::shouldLoad(element, QStringLiteral("MSHH"))) {
        MSHHOptions o;
        try {
            // If defaults() throws, the assignment never happens and the fields keep their initial
            // values. No title is passed, so the help title is empty on this path.
            o = defaults(sourceFolder);
        } catch (const std::exception&) {
            reportLoadError();
        }
        // Set after the assignment above, which replaces the whole struct.
        o.saveOffered = false;
        o.saveSettings = false;
        return o;
    }
    MSHHOptions o = built();
    o.saveOffered = true;
    o.saveSettings = true;
    // The fields are filled one after another inside a single try block, so an exception keeps
    // those already read and leaves the later ones as built() made them.
    try {
        const PublisherSettings s(element);
        // Without this child the title and folder name keep their built values, and no attribute
        // is read for them.
        if (s.hasChild("HelpInfo")) {
            o.helpTitle = s.attr("HelpInfo", "title");
            o.helpFolderName = s.attr("HelpInfo", "folder");
        }
        // The list has to be filled before the saved name can be looked up in it.
        o.startPages = listStartPages(sourceFolder);
        o.startPage = startRow(o.startPages, s.attr("Config", "start"));
        if (s.hasChild("SetInt"))
            o.compat = PublisherSettings::menuIndex(compatMenu(), s.attr("SetInt", "chicon"));
        o.pageIcon = matchFirstField(pageIconMenu(), s.attr("SetInt", "pgicon"));
        o.mainFont = PublisherSettings::matchMenu(mainFontMenu(), s.attr("FontName", "main"));
        o.language = PublisherSettings::matchMenu(languageMenu(), s.attr("FontName", "alt"));
        if (s.hasChild("FontSize"))
            o.chmName = s.attr("FontSize", "f1");
        o.fontSize = PublisherSettings::matchMenu(fontSizeMenu(), s.attr("FontSize", "reg"));
        o.fontChar = PublisherSettings::matchMenu(fontCharMenu(), s.attr("FontSize", "sm"));
        setTabs(o, s.attr("ExStr", "val2"));
        o.charSet = PublisherSettings::matchMenu(charSetMenu(), s.attr("ExStr", "val3"));
        // An element without this child keeps row 0, the CSS/HTML flavour.
        if (s.hasChild("ExInt"))
            o.htmlFlavour = PublisherSettings::menuIndex(htmlMenu(), s.attr("ExInt", "val1"));
    } catch (const std::exception&) {
        reportLoadError();
    }
    return o;
}

// Writes every attribute in one try block and hands out the broadcast only after the last one went
// through. A failure part way reports the alert and returns nothing, and the handler does not undo
// earlier writes.
std::optional<SettingsBroadcast> MSHHOptions::save(const XmlRef& element) const {
    try {
        PublisherSettings s(element);
        s.setAttr("HelpInfo", "title", helpTitle);
        s.setAttr("HelpInfo", "folder", helpFolderName);
        // Attributes that no option here feeds are still written, with blank, "F" or "0" values,
        // so whatever they held before is overwritten on each save.
        s.setAttr("Config", "bgc", QString());
        s.setAttr("Config", "textc", QString());
        s.setAttr("Config", "linkc", QString());
        // The file name is stored, not the row, so the page is found again after files are added
        // to or removed from the folder. Without a chosen row an empty text is written.
        s.setAttr("Config", "start", startPageText());
        s.setAttr("SetInt", "tocw", QString());
        s.setAttr("SetInt", "chicon", QString::number(compat));
        // Just the number goes out, such as "9" for row 2, which is why load() reads it back with
        // matchFirstField() and not with the whole-text lookup used for the other menus.
        s.setAttr("SetInt", "pgicon", pageIconNumber());
        s.setAttr("FontName", "main", mainFontText());
        s.setAttr("FontName", "alt", languageText());
        s.setAttr("FontSize", "reg", fontSizeText());
        s.setAttr("FontSize", "sm", fontCharText());
        s.setAttr("FontSize", "f1", chmName);
        s.setAttr("FontSize", "f2", QString());
        s.setAttr("FontSize", "f3", QString());
        for (const char* a : {"remico", "logo", "border", "remtb", "usesr"})
            s.setAttr("Switch", a, QStringLiteral("F"));
        for (const char* a : {"val1", "val2", "val3"})
            s.setAttr("ExBoo", a, QStringLiteral("F"));
        s.setAttr("ExStr", "val1", QString());
        // The order of the three labels must match the field positions read in setTabs().
        s.setAttr("ExStr", "val2", tabContents + "|" + tabIndex + "|" + tabSearch);
        s.setAttr("ExStr", "val3", charSetText());
        s.setAttr("ExInt", "val1", QString::number(htmlFlavour));
        s.setAttr("ExInt", "val2", QStringLiteral("0"));
        s.setAttr("ExInt", "val3", QStringLiteral("0"));
        return PublisherSettings::savedBroadcast();
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(QStringLiteral("Your Publisher Settings could not be saved."),
                                QStringLiteral("Please report this PubMSHHWin.SaveSettings error to ") +
                                    QPGlobals::supportcontact);
        return std::nullopt;
    }
}
