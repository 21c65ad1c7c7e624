/*
 * Turns the settings element of an Apple Help book into a plain options struct and back. The
 * struct holds menu choices as row numbers, while the element partly holds the row's text, so
 * loading matches text against the menu lists and saving looks the text up again. Loading passes a
 * gate first: an element that fails it yields the defaults, and one that passes is read over an
 * empty struct. Loading and saving must agree on child and attribute names, which often say little
 * about the value they carry.
 */
#include "publish/applehelp/AppleOptions.h"

#include "core/QPGlobals.h"
#include "core/TextEncoding.h"

#include <exception>

namespace {

// The font of a menu of installed fonts: the one equal to the stored text,
// else the first.
QString matchFont(const QStringList& fonts, const QString& stored) {
    return PublisherSettings::menuEntry(fonts, PublisherSettings::matchMenu(fonts, stored));
}

void reportLoadError() {
    QPGlobals::AlertWarning(QStringLiteral("ERROR Accessing XML Database in PubAppleWin.Populate"),
                            QStringLiteral("Please report this error to ") + QPGlobals::supportcontact);
}

}  // namespace

const QStringList& AppleOptions::tocIconMenu() {
    return PublisherSettings::bookColourMenu();
}
const QStringList& AppleOptions::tocFontMenu() {
    return PublisherSettings::fontFamilyMenu();
}
const QStringList& AppleOptions::tocFontSizeMenu() {
    // Rows run up from 9 in steps of one, so a row number is the size less 9: size 11 is row 2.
    // The static list is built once, which lets the function return a reference to it.
    static const QStringList m = PublisherSettings::numberMenu(9, 18);
    return m;
}
const QStringList& AppleOptions::logoTextSizeMenu() {
    static const QStringList m = PublisherSettings::numberMenu(9, 24);
    return m;
}
const QStringList& AppleOptions::charSetMenu() {
    // Settings store the text of a row, not its number, so a changed spelling here would no longer
    // equal a stored choice. Row 0 is what both the defaults and an element with no stored charset
    // get.
    static const QStringList m{"ISO-8859-1", "Shift_JIS",   "ISO-2022-JP", "EUC-JP",         "Big5",
                               "UTF-8",      "UTF-16",      "MacRoman",    "MacJapanese",    "MacKorean",
                               "MacChineseTrad", "MacChineseSimp"};
    return m;
}
// The row number itself is stored for this menu, so changing the order would change the meaning of
// settings already saved.
const QStringList& AppleOptions::htmlMenu() {
    // A menu row shows its text as written: one "&".
    static const QStringList m{"CSS/HTML (OS X 10.3 & Higher)", "HTML 3.2 (OS 9 - OS X 10.2)"};
    return m;
}

QStringList AppleOptions::installedFonts() {
    return PublisherSettings::installedFontFamilies();
}

// The size fields hold row numbers, not sizes: a tocFontSize of 2 reads back as "11" and a
// logoTextSize of 9 as "18".
QString AppleOptions::tocFontText() const { return PublisherSettings::menuEntry(tocFontMenu(), tocFont); }
QString AppleOptions::tocFontSizeText() const { return PublisherSettings::menuEntry(tocFontSizeMenu(), tocFontSize); }
QString AppleOptions::logoTextSizeText() const { return PublisherSettings::menuEntry(logoTextSizeMenu(), logoTextSize); }
QString AppleOptions::charSetText() const { return PublisherSettings::menuEntry(charSetMenu(), charSet); }

QString AppleOptions::MacCharSetting(const QString& charSetName) {
    // The same table the page bytes are encoded by.
    return QPGlobals::CharSetName(charSetName);
}

AppleOptions AppleOptions::built() {
    return AppleOptions();
}

// Starts from an empty struct, so what is not set here, such as the help title and the logo text,
// stays empty. Both save flags stay false, and a caller who wants to keep them must restore them.
AppleOptions AppleOptions::defaults(const QStringList& fonts) {
    AppleOptions o;
    o.tocbgcolor = QStringLiteral("#FFFFFF");
    o.toctextcolor = QStringLiteral("#000000");
    o.toclinkcolor = QStringLiteral("#0000CC");
    o.tocFontSize = 2;  // "11"
    o.tocFont = 0;
    o.tocIcon = 0;
    o.tocWidth = QStringLiteral("220");
    o.helpFolderName = QStringLiteral("Help");
    o.charSet = 0;
    // value(0) gives an empty name when the font list is empty, where an index would be out of
    // range.
    o.appleFont = fonts.value(0);
    o.searchFont = fonts.value(0);
    o.headtitlecolor = QStringLiteral("#000000");
    o.logoTextSize = 9;  // "18"
    o.htmlFlavour = 0;
    return o;
}

AppleOptions AppleOptions::load(const XmlRef& element, const QStringList& fonts) {
    if (!PublisherSettings::shouldLoad(element, QStringLiteral("AppleHelp")))
        return defaults(fonts);
    AppleOptions o = built();
    o.saveOffered = true;
    o.saveSettings = true;
    try {
        const PublisherSettings s(element);
        // An exception further down keeps what is already set. If it came at SetInt, the title and
        // colours would be the stored ones, while the width would still be empty and the menus at
        // row 0.
        if (s.hasChild("HelpInfo")) {
            o.helpTitle = s.attr("HelpInfo", "title");
            o.helpFolderName = s.attr("HelpInfo", "folder");
        }
        if (s.hasChild("Config")) {
            o.tocbgcolor = PublisherSettings::normalColor(s.attr("Config", "bgc"));
            o.toctextcolor = PublisherSettings::normalColor(s.attr("Config", "textc"));
            o.toclinkcolor = PublisherSettings::normalColor(s.attr("Config", "linkc"));
        } else {
            // No colours stored: the defaults, not an empty colour.
            const AppleOptions d = defaults(fonts);
            o.tocbgcolor = d.tocbgcolor;
            o.toctextcolor = d.toctextcolor;
            o.toclinkcolor = d.toclinkcolor;
        }
        if (s.hasChild("SetInt")) {
            o.tocWidth = s.attr("SetInt", "tocw");
            // The icon colour is stored as a row number, unlike the fonts and sizes, which are
            // stored as text and go through matchMenu.
            o.tocIcon = PublisherSettings::menuIndex(tocIconMenu(), s.attr("SetInt", "chicon"));
        }
        o.tocFont = PublisherSettings::matchMenu(tocFontMenu(), s.attr("FontName", "main"));
        o.appleFont = matchFont(fonts, s.attr("Config", "start"));
        o.searchFont = matchFont(fonts, s.attr("FontName", "alt"));

        o.logoText = s.attr("FontSize", "sm");
        o.tocFontSize = PublisherSettings::matchMenu(tocFontSizeMenu(), s.attr("FontSize", "reg"));
        const QString title = s.attr("FontSize", "f1");
        o.headtitlecolor = title.isEmpty() ? QStringLiteral("#000000") : PublisherSettings::normalColor(title);
        // A missing logo size falls back to 18, which is row 9 of a menu that starts at 9; without
        // this the match would run on an empty text.
        QString f2 = s.attr("FontSize", "f2");
        if (f2.isEmpty())
            f2 = QStringLiteral("18");
        o.logoTextSize = PublisherSettings::matchMenu(logoTextSizeMenu(), f2);

        o.removeIcons = PublisherSettings::readBool(s.attr("Switch", "remico"));
        o.logoImage = PublisherSettings::readBool(s.attr("Switch", "logo"));
        o.frameBorder = PublisherSettings::readBool(s.attr("Switch", "border"));
        o.useAppleFont = PublisherSettings::readBool(s.attr("Switch", "remtb"));
        o.useSearchFont = PublisherSettings::readBool(s.attr("Switch", "usesr"));
        o.removeLogo = PublisherSettings::readBool(s.attr("ExBoo", "val1"));

        const QString charset = s.attr("ExStr", "val3");
        o.charSet = charset.isEmpty() ? 0 : PublisherSettings::matchMenu(charSetMenu(), charset);
        if (s.hasChild("ExInt"))
            o.htmlFlavour = PublisherSettings::menuIndex(htmlMenu(), s.attr("ExInt", "val1"));

        // The icon is silent about a file that is no GIF; the logo tells.
        int w = 0, h = 0;
        // The icon's size lands in w and h and is dropped. The logo's size goes into the struct,
        // since save stores no size and it has to be found again on each load.
        bool unreadable = false;
        o.iconFile = s.picture("FileIcon", LogoKinds::GifOnly, w, h, unreadable);
        o.logoFile = s.picture("FileLogo", LogoKinds::JpegOrGif, o.logoWidth, o.logoHeight, unreadable);
        if (unreadable)
            reportLoadError();
    } catch (const std::exception&) {
        reportLoadError();
    }
    return o;
}

// Writes what the struct holds without looking at saveSettings or saveOffered; whether to save is
// for the caller to decide.
std::optional<SettingsBroadcast> AppleOptions::save(const XmlRef& element) const {
    try {
        PublisherSettings s(element);
        s.setAttr("HelpInfo", "title", helpTitle);
        s.setAttr("HelpInfo", "folder", helpFolderName);
        s.setAttr("Config", "bgc", tocbgcolor);
        s.setAttr("Config", "textc", toctextcolor);
        s.setAttr("Config", "linkc", toclinkcolor);
        s.setAttr("Config", "start", appleFont);
        s.setAttr("SetInt", "tocw", tocWidth);
        s.setAttr("SetInt", "chicon", QString::number(tocIcon));
        // A fixed value that load does not read back. The same goes for f3, for val2 and val3 of
        // ExBoo and ExInt, and for val1 and val2 of ExStr.
        s.setAttr("SetInt", "pgicon", QStringLiteral("0"));
        s.setAttr("FontName", "main", tocFontText());
        s.setAttr("FontName", "alt", searchFont);
        s.setAttr("FontSize", "reg", tocFontSizeText());
        s.setAttr("FontSize", "sm", logoText);
        s.setAttr("FontSize", "f1", headtitlecolor);
        s.setAttr("FontSize", "f2", logoTextSizeText());
        s.setAttr("FontSize", "f3", QString());
        s.setAttr("Switch", "remico", PublisherSettings::writeBool(removeIcons));
        s.setAttr("Switch", "logo", PublisherSettings::writeBool(logoImage));
        s.setAttr("Switch", "border", PublisherSettings::writeBool(frameBorder));
        s.setAttr("Switch", "remtb", PublisherSettings::writeBool(useAppleFont));
        s.setAttr("Switch", "usesr", PublisherSettings::writeBool(useSearchFont));
        s.setAttr("ExBoo", "val1", PublisherSettings::writeBool(removeLogo));
        s.setAttr("ExBoo", "val2", QStringLiteral("F"));
        s.setAttr("ExBoo", "val3", QStringLiteral("F"));
        s.setAttr("ExStr", "val1", QString());
        s.setAttr("ExStr", "val2", QString());
        s.setAttr("ExStr", "val3", charSetText());
        s.setAttr("ExInt", "val1", QString::number(htmlFlavour));
        s.setAttr("ExInt", "val2", QStringLiteral("0"));
        s.setAttr("ExInt", "val3", QStringLiteral("0"));
        // With no picture chosen nothing is written, so a reference already in the element stays
        // as it is.
        if (!iconFile.isEmpty())
            s.setFileRef("FileIcon", iconFile);
        if (!logoFile.isEmpty())
            s.setFileRef("FileLogo", logoFile);
        return PublisherSettings::savedBroadcast();
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(QStringLiteral("Your Publisher Settings could not be saved."),
                                QStringLiteral("Please report this PubAppleWin.SaveSettings error to ") +
                                    QPGlobals::supportcontact);
        return std::nullopt;
    }
}
