/*
 * Holds the choices for Web-based help and converts them to and from a project's XML settings.
 * Menu choices are kept as indexes into fixed lists; some are stored as the index and others as
 * the entry's text, so reading and writing must agree on the form of each. Loading returns full
 * defaults when there is no stored set to use; otherwise it starts from the built values and fills
 * in what the XML holds, with fallbacks for some empty fields. Exceptions thrown while fields are
 * read or written are caught here and shown as a warning.
 */
#include "publish/web/WebOptions.h"

#include "core/QPGlobals.h"
#include "publish/common/PublisherAssets.h"

#include <exception>

namespace {

// Both ends are included: numberMenu(9, 18) gives ten entries, and the number at an index is the
// index plus the first number.
QStringList numberMenu(int from, int to) {
    QStringList items;
    for (int i = from; i <= to; ++i)
        items.append(QString::number(i));
    return items;
}

// An index outside the menu gives the first entry, and an empty menu gives an empty string.
QString entry(const QStringList& menu, int index) {
    return index >= 0 && index < menu.size() ? menu[index] : menu.value(0);
}

// Used for both failures in load: a logo that can't be read as a picture, and an exception part
// way through.
void reportLoadError() {
    QPGlobals::AlertWarning(QStringLiteral("ERROR Accessing XML Database in PubWebWin.Populate"),
                            QStringLiteral("Please report this error to ") + QPGlobals::supportcontact);
}

}  // namespace

const QStringList& WebOptions::tocIconMenu() {
    // save stores the index of this menu, so moving an entry would change the meaning of settings
    // already saved. The same holds for headButtonMenu and htmlMenu.
    static const QStringList m{"Blue Book", "Green Book", "Orange Book", "Purple Book", "Red Book"};
    return m;
}
const QStringList& WebOptions::headButtonMenu() {
    // The fills in toolbarButtonFill follow this order.
    static const QStringList m{"Gray", "Blue", "Gold", "Green", "Purple", "Red"};
    return m;
}
const QStringList& WebOptions::tocFontMenu() {
    // Stored as text, so rewording an entry cuts it off from settings saved with the old wording.
    static const QStringList m{"Arial, Helvetica, sans-serif", "Verdana, Arial, Helvetica, sans-serif",
                               "Times New Roman, Times, serif", "Courier, monospace",
                               "Courier New, Courier, monospace"};
    return m;
}
const QStringList& WebOptions::tocFontSizeMenu() {
    static const QStringList m = numberMenu(9, 18);
    return m;
}
const QStringList& WebOptions::logoTextSizeMenu() {
    static const QStringList m = numberMenu(9, 24);
    return m;
}
const QStringList& WebOptions::logoMarginMenu() {
    static const QStringList m = numberMenu(0, 10);
    return m;
}
const QStringList& WebOptions::charSetMenu() {
    static const QStringList m{"ISO-8859-1", "Shift_JIS", "ISO-2022-JP", "EUC-JP", "Big5", "UTF-8", "UTF-16"};
    return m;
}
const QStringList& WebOptions::htmlMenu() {
    // webLayoutState tests the flavour as 0 and 1, so these two positions are fixed.
    static const QStringList m{"CSS/HTML (Recommended)", "HTML 3.2 (for Old Browsers)"};
    return m;
}

// These five texts are what save writes in place of an index; a bad index is written as the menu's
// first entry.
QString WebOptions::tocFontText() const { return entry(tocFontMenu(), tocFont); }
QString WebOptions::tocFontSizeText() const { return entry(tocFontSizeMenu(), tocFontSize); }
QString WebOptions::logoTextSizeText() const { return entry(logoTextSizeMenu(), logoTextSize); }
QString WebOptions::logoMarginText() const { return entry(logoMarginMenu(), logoMargin); }
QString WebOptions::charSetText() const { return entry(charSetMenu(), charSet); }

WebOptions WebOptions::built() {
    return WebOptions();
}

// Starts from the built values, so fields not set here, such as the help title and the remove
// switches, keep those. load also borrows the four colours when a stored set has no Config
// element.
WebOptions WebOptions::defaults() {
    WebOptions o;
    o.tocbgcolor = QStringLiteral("#FFFFFF");
    o.toctextcolor = QStringLiteral("#000000");
    o.toclinkcolor = QStringLiteral("#0000CC");
    o.tocWidth = QStringLiteral("220");
    o.helpFolderName = QStringLiteral("Help");
    o.tocFontSize = 2;  // "11"
    o.tocFont = 0;
    o.tocIcon = 0;
    o.headbgcolor = QStringLiteral("#FFFFFF");
    o.headtabcolor = QStringLiteral("#DDDDDD");
    o.headButtons = 0;
    o.headHeight = QStringLiteral("30");
    o.tabContents = QStringLiteral("Contents");
    o.tabIndex = QStringLiteral("Index");
    o.tabSearch = QStringLiteral("Search");
    o.charSet = 0;
    o.headtitlecolor = QStringLiteral("#000000");
    o.logoTextSize = 9;  // "18"
    o.logoMargin = 0;
    o.htmlFlavour = 0;
    return o;
}

WebOptions WebOptions::load(const XmlRef& element) {
    // No stored field is read on this path, and both save flags end up off; a stored set turns
    // them on.
    if (!PublisherSettings::shouldLoad(element, QStringLiteral("WebHelp"))) {
        WebOptions o = defaults();
        o.saveOffered = false;
        o.saveSettings = false;
        return o;
    }
    WebOptions o = built();
    // Set before reading starts, so the flags stay on even when a field fails to load.
    o.saveOffered = true;
    o.saveSettings = true;
    try {
        const PublisherSettings s(element);
        if (s.hasChild("HelpInfo")) {
            o.helpTitle = s.attr("HelpInfo", "title");
            o.helpFolderName = s.attr("HelpInfo", "folder");
        }
        if (s.hasChild("Config")) {
            o.tocbgcolor = PublisherSettings::normalColor(s.attr("Config", "bgc"));
            o.toctextcolor = PublisherSettings::normalColor(s.attr("Config", "textc"));
            o.toclinkcolor = PublisherSettings::normalColor(s.attr("Config", "linkc"));
            // The toolbar background is stored under "start"; save uses the same name.
            o.headbgcolor = PublisherSettings::normalColor(s.attr("Config", "start"));
        } else {
            const WebOptions d = defaults();
            o.tocbgcolor = d.tocbgcolor;
            o.toctextcolor = d.toctextcolor;
            o.toclinkcolor = d.toclinkcolor;
            o.headbgcolor = d.headbgcolor;
        }
        if (s.hasChild("SetInt")) {
            o.tocWidth = s.attr("SetInt", "tocw");
            o.tocIcon = PublisherSettings::menuIndex(tocIconMenu(), s.attr("SetInt", "chicon"));
            // "pgicon" holds the toolbar button colour, not a page icon.
            o.headButtons = PublisherSettings::menuIndex(headButtonMenu(), s.attr("SetInt", "pgicon"));
        }
        o.tocFont = PublisherSettings::matchMenu(tocFontMenu(), s.attr("FontName", "main"));
        // "alt" holds the colour of the unselected tabs, although it sits in the font element.
        const QString tab = s.attr("FontName", "alt");
        o.headtabcolor = tab.isEmpty() ? QStringLiteral("#DDDDDD") : PublisherSettings::normalColor(tab);

        // FontSize doesn't hold sizes alone: "sm" is the logo text and "f1" the title colour. The
        // names must stay as they are to match save.
        o.logoText = s.attr("FontSize", "sm");
        o.tocFontSize = PublisherSettings::matchMenu(tocFontSizeMenu(), s.attr("FontSize", "reg"));
        const QString title = s.attr("FontSize", "f1");
        o.headtitlecolor = title.isEmpty() ? QStringLiteral("#000000") : PublisherSettings::normalColor(title);
        // An empty value counts as "18", which is index 9 in a menu that starts at 9, the same
        // choice as in defaults.
        QString f2 = s.attr("FontSize", "f2");
        if (f2.isEmpty())
            f2 = QStringLiteral("18");
        o.logoTextSize = PublisherSettings::matchMenu(logoTextSizeMenu(), f2);
        QString f3 = s.attr("FontSize", "f3");
        if (f3.isEmpty())
            f3 = QStringLiteral("0");
        o.logoMargin = PublisherSettings::matchMenu(logoMarginMenu(), f3);

        o.removeIcons = PublisherSettings::readBool(s.attr("Switch", "remico"));
        o.logoImage = PublisherSettings::readBool(s.attr("Switch", "logo"));
        o.removeToolbar = PublisherSettings::readBool(s.attr("Switch", "remtb"));
        o.removeToolbarButtons = PublisherSettings::readBool(s.attr("Switch", "usesr"));
        o.removeLogo = PublisherSettings::readBool(s.attr("ExBoo", "val1"));
        o.altMainName = PublisherSettings::readBool(s.attr("ExBoo", "val2"));

        // A single dash or space also counts as no height given.
        const QString height = s.attr("ExStr", "val1");
        o.headHeight = (height.isEmpty() || height == QLatin1String("-") || height == QLatin1String(" "))
                           ? QStringLiteral("30")
                           : height;
        const QString tabs = s.attr("ExStr", "val2");
        if (tabs.isEmpty()) {
            o.tabContents = QStringLiteral("Contents");
            o.tabIndex = QStringLiteral("Index");
            o.tabSearch = QStringLiteral("Search");
        } else {
            // "Contents|Index|Search" gives the three labels in that order. A missing part becomes
            // an empty label, not the default word, and parts after the third are ignored.
            const QStringList fields = tabs.split(QLatin1Char('|'));
            o.tabContents = fields.value(0);
            o.tabIndex = fields.value(1);
            o.tabSearch = fields.value(2);
        }
        const QString charset = s.attr("ExStr", "val3");
        o.charSet = charset.isEmpty() ? 0 : PublisherSettings::matchMenu(charSetMenu(), charset);

        if (s.hasChild("ExInt"))
            o.htmlFlavour = PublisherSettings::menuIndex(htmlMenu(), s.attr("ExInt", "val1"));

        const QString logo = s.fileRef("FileLogo");
        // The path is kept only once the picture's size has been read, so a logo loaded here comes
        // with its width and height.
        if (!logo.isEmpty()) {
            int w = 0, h = 0;
            if (readLogoSize(logo, w, h)) {
                o.logoFile = logo;
                o.logoWidth = w;
                o.logoHeight = h;
            } else {
                // Not a picture: no logo, so no file of the user's is published.
                reportLoadError();
            }
        }
    } catch (const std::exception&) {
        // Reading stops at the field that failed. Fields read before it keep their stored values,
        // the rest keep the built ones, and that mixed set is returned.
        reportLoadError();
    }
    return o;
}

// Mirrors load name for name, so a change to an element, an attribute or its stored form must be
// made in both. Attributes set before a failure aren't rolled back here, and the empty result
// tells the caller that there is nothing to broadcast.
std::optional<SettingsBroadcast> WebOptions::save(const XmlRef& element) const {
    try {
        PublisherSettings s(element);
        s.setAttr("HelpInfo", "title", helpTitle);
        s.setAttr("HelpInfo", "folder", helpFolderName);
        s.setAttr("Config", "bgc", tocbgcolor);
        s.setAttr("Config", "textc", toctextcolor);
        s.setAttr("Config", "linkc", toclinkcolor);
        s.setAttr("Config", "start", headbgcolor);
        s.setAttr("SetInt", "tocw", tocWidth);
        s.setAttr("SetInt", "chicon", QString::number(tocIcon));
        s.setAttr("SetInt", "pgicon", QString::number(headButtons));
        s.setAttr("FontName", "main", tocFontText());
        s.setAttr("FontName", "alt", headtabcolor);
        s.setAttr("FontSize", "reg", tocFontSizeText());
        s.setAttr("FontSize", "sm", logoText);
        s.setAttr("FontSize", "f1", headtitlecolor);
        s.setAttr("FontSize", "f2", logoTextSizeText());
        s.setAttr("FontSize", "f3", logoMarginText());
        s.setAttr("Switch", "remico", PublisherSettings::writeBool(removeIcons));
        s.setAttr("Switch", "logo", PublisherSettings::writeBool(logoImage));
        // A fixed value with no option behind it, like ExBoo "val3" and ExInt "val2" and "val3"
        // below; load doesn't read these four.
        s.setAttr("Switch", "border", QStringLiteral("F"));
        s.setAttr("Switch", "remtb", PublisherSettings::writeBool(removeToolbar));
        s.setAttr("Switch", "usesr", PublisherSettings::writeBool(removeToolbarButtons));
        s.setAttr("ExBoo", "val1", PublisherSettings::writeBool(removeLogo));
        s.setAttr("ExBoo", "val2", PublisherSettings::writeBool(altMainName));
        s.setAttr("ExBoo", "val3", QStringLiteral("F"));
        s.setAttr("ExStr", "val1", headHeight);
        // The order must match the positions load takes after splitting at the bar.
        s.setAttr("ExStr", "val2", tabContents + "|" + tabIndex + "|" + tabSearch);
        s.setAttr("ExStr", "val3", charSetText());
        s.setAttr("ExInt", "val1", QString::number(htmlFlavour));
        s.setAttr("ExInt", "val2", QStringLiteral("0"));
        s.setAttr("ExInt", "val3", QStringLiteral("0"));
        if (!logoFile.isEmpty())
            s.setFileRef("FileLogo", logoFile);
        return PublisherSettings::savedBroadcast();
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(QStringLiteral("Your Publisher Settings could not be saved."),
                                QStringLiteral("Please report this PubWebWin.SaveSettings error to ") +
                                    QPGlobals::supportcontact);
        return std::nullopt;
    }
}
