/*
 * Converts the Tessera options between the form the controls use, mainly menu rows and texts, and
 * the attributes of a settings element. The page and font lists are passed in, and built() stores
 * them and picks rows that fit; defaults() and load() both start from it. load() and save() must
 * stay mirror images, because attribute names such as "bgc" or "logo" say nothing about the option
 * they hold. Pages, fonts and font size are stored as text, icons as row numbers.
 */
#include "publish/tessera/TesseraOptions.h"

#include "core/FolderListing.h"
#include "core/QPGlobals.h"

#include <QFileInfo>
#include <exception>

namespace {

// An out-of-range row, such as the -1 of an empty menu, gives an empty text, so callers need no
// check of their own.
QString rowText(const QStringList& menu, int row) {
    return row >= 0 && row < menu.size() ? menu[row] : QString();
}

// The last row whose text equals the value (letter case ignored); row 0 when
// none does, -1 for a menu without rows.
int wantedRow(const QStringList& menu, const QString& value) {
    // The empty menu is handled apart because the fallback row 0 would not exist in it.
    return menu.isEmpty() ? -1 : PublisherSettings::matchMenu(menu, value, 0);
}

}  // namespace

const QStringList& TesseraOptions::fontSizeMenu() {
    static const QStringList m{"9", "10", "11", "12", "13", "14", "15", "16"};
    return m;
}
// save() stores the row number for both icon menus, so reordering or inserting names would change
// what existing settings mean: 2 is "bookgreen" here and "docgold" in the page menu.
const QStringList& TesseraOptions::catIconMenu() {
    static const QStringList m{"bookblue", "bookgold", "bookgreen", "bookpurple", "bookred"};
    return m;
}
const QStringList& TesseraOptions::pageIconMenu() {
    static const QStringList m{"docwhite", "docblue", "docgold", "docgreen", "docpurple", "docred"};
    return m;
}
// "True" is row 1 here but row 0 in the two search menus, which is why load() and save() treat
// autoset the other way round.
const QStringList& TesseraOptions::autosetMenu() {
    static const QStringList m{"False (Custom)", "True (Default)"};
    return m;
}
const QStringList& TesseraOptions::searchTextMenu() {
    static const QStringList m{"True (Full Text && TOC)", "False (TOC Only)"};
    return m;
}
const QStringList& TesseraOptions::searchHighMenu() {
    static const QStringList m{"True (Highlighted)", "False (Normal)"};
    return m;
}

// save() stores pages and fonts by these texts, so a choice can be found again when the list has
// changed and its row has moved.
QString TesseraOptions::startPageText() const { return rowText(pages, startPage); }
QString TesseraOptions::homePageText() const { return rowText(pages, homePage); }
QString TesseraOptions::mainFontText() const { return rowText(fonts, mainFont); }
QString TesseraOptions::altFontText() const { return rowText(fonts, altFont); }
QString TesseraOptions::fontSizeText() const { return rowText(fontSizeMenu(), fontSize); }
QString TesseraOptions::catIconText() const { return rowText(catIconMenu(), catIcon); }
QString TesseraOptions::pageIconText() const { return rowText(pageIconMenu(), pageIcon); }

QStringList TesseraOptions::pageFiles(const QString& sourceFolder) {
    QStringList names;
    if (sourceFolder.isEmpty())
        return names;
    for (const QFileInfo& item : listFolderSorted(sourceFolder)) {
        // A link is judged by its target but listed under its own name, so "start.html" pointing
        // to "v2.html" appears as "start.html".
        const QFileInfo target = item.isSymLink() ? QFileInfo(item.symLinkTarget()) : item;
        // A hidden name on either side is enough to leave the item out.
        if (item.fileName().startsWith(QLatin1Char('.')) || target.fileName().startsWith(QLatin1Char('.')))
            continue;
        // This drops folders, links to folders, and links whose target is gone.
        if (target.isDir() || !target.exists())
            continue;
        names.append(item.fileName());
    }
    return names;
}

QStringList TesseraOptions::installedFonts() {
    return PublisherSettings::installedFontFamilies();
}

TesseraOptions TesseraOptions::built(const QStringList& pages, const QStringList& fonts) {
    TesseraOptions o;
    o.pages = pages;
    o.fonts = fonts;
    // Row 0 is chosen only if the list has one; -1 stands for no choice and reads back as an empty
    // text.
    o.startPage = o.homePage = pages.isEmpty() ? -1 : 0;
    o.mainFont = o.altFont = fonts.isEmpty() ? -1 : 0;
    return o;
}

TesseraOptions TesseraOptions::defaults(const QStringList& pages, const QStringList& fonts) {
    TesseraOptions o = built(pages, fonts);
    o.left = QStringLiteral("50");
    o.top = QStringLiteral("80");
    o.width = QStringLiteral("700");
    o.height = QStringLiteral("400");
    o.helpName = QStringLiteral("Help");
    // Row 2 of the font size menu is "11", the same fallback that load() uses.
    o.fontSize = 2;
    return o;
}

TesseraOptions TesseraOptions::load(const XmlRef& element, const QStringList& pages, const QStringList& fonts) {
    if (!PublisherSettings::shouldLoad(element, QStringLiteral("Tessera")))
        return defaults(pages, fonts);
    // Loading starts from built(), not defaults(), so an absent group does not bring in values
    // such as 50 for left or 700 for width.
    TesseraOptions o = built(pages, fonts);
    o.saveOffered = true;
    o.saveSettings = true;
    try {
        const PublisherSettings s(element);
        // The guards on these three groups leave the fields as built() set them when an element is
        // absent.
        if (s.hasChild("HelpInfo")) {
            o.helpTitle = s.attr("HelpInfo", "title");
            o.helpName = s.attr("HelpInfo", "folder");
        }
        if (s.hasChild("Config")) {
            o.left = s.attr("Config", "bgc");
            o.top = s.attr("Config", "textc");
            o.width = s.attr("Config", "linkc");
        }
        if (s.hasChild("SetInt")) {
            o.height = s.attr("SetInt", "tocw");
            o.catIcon = PublisherSettings::menuIndex(catIconMenu(), s.attr("SetInt", "chicon"));
            o.pageIcon = PublisherSettings::menuIndex(pageIconMenu(), s.attr("SetInt", "pgicon"));
        }
        o.mainFont = wantedRow(fonts, s.attr("FontName", "main"));
        o.altFont = wantedRow(fonts, s.attr("FontName", "alt"));
        // The size is matched by its text: "14" gives row 5, and a value not in the menu falls
        // back to row 2.
        o.fontSize = PublisherSettings::matchMenu(fontSizeMenu(), s.attr("FontSize", "reg"), 2);
        o.startPage = wantedRow(pages, s.attr("Config", "start"));
        o.homePage = wantedRow(pages, s.attr("ExStr", "val1"));
        o.searchtags = s.attr("Switch", "logo");
        // A stored true selects row 0, the "True" entry, in both search menus. For autoset below,
        // true selects row 1.
        o.searchHigh = PublisherSettings::readBool(s.attr("Switch", "usesr")) ? 0 : 1;
        o.searchText = PublisherSettings::readBool(s.attr("Switch", "remtb")) ? 0 : 1;
        o.showPrint = PublisherSettings::readBool(s.attr("Switch", "border"));
        o.autoset = PublisherSettings::readBool(s.attr("Switch", "remico")) ? 1 : 0;
    } catch (const std::exception&) {
        // After a fault the options are still returned: fields read before it keep the loaded
        // values, and the rest stay as they were set up above.
        QPGlobals::AlertWarning(QStringLiteral("ERROR Accessing XML Database in PubTesWin.Populate"),
                                QStringLiteral("Please report this error to ") + QPGlobals::supportcontact);
    }
    return o;
}

std::optional<SettingsBroadcast> TesseraOptions::save(const XmlRef& element) const {
    try {
        PublisherSettings s(element);
        const auto flag = [](bool on) { return PublisherSettings::writeBool(on); };
        s.setAttr("HelpInfo", "title", helpTitle);
        s.setAttr("HelpInfo", "folder", helpName);
        s.setAttr("Config", "bgc", left);
        s.setAttr("Config", "textc", top);
        s.setAttr("Config", "linkc", width);
        s.setAttr("Config", "start", startPageText());
        s.setAttr("SetInt", "tocw", height);
        // The icons go out as row numbers, which load() turns back with menuIndex().
        s.setAttr("SetInt", "chicon", QString::number(catIcon));
        s.setAttr("SetInt", "pgicon", QString::number(pageIcon));
        s.setAttr("FontName", "main", mainFontText());
        s.setAttr("FontName", "alt", altFontText());
        s.setAttr("FontSize", "reg", fontSizeText());
        // These comparisons reverse the ones in load(): row 1 means true for autoset, row 0 for
        // the two search options.
        s.setAttr("Switch", "remico", flag(autoset == 1));
        s.setAttr("Switch", "logo", searchtags);
        s.setAttr("Switch", "border", flag(showPrint));
        s.setAttr("Switch", "remtb", flag(searchText == 0));
        s.setAttr("Switch", "usesr", flag(searchHigh == 0));
        // The fixed values in this group and in "ExInt" carry no option, and load() does not read
        // them. In "ExStr" only "val1", the home page, is read back.
        for (const char* a : {"val1", "val2", "val3"})
            s.setAttr("ExBoo", a, QStringLiteral("F"));
        s.setAttr("ExStr", "val1", homePageText());
        s.setAttr("ExStr", "val2", QString());
        s.setAttr("ExStr", "val3", QString());
        for (const char* a : {"val1", "val2", "val3"})
            s.setAttr("ExInt", a, QStringLiteral("0"));
        // The broadcast is returned only after every attribute has been set; a fault gives
        // nullopt, so the caller has nothing to announce.
        return PublisherSettings::savedBroadcast();
    } catch (const std::exception&) {
        QPGlobals::AlertWarning(QStringLiteral("Your Publisher Settings could not be saved."),
                                QStringLiteral("Please report this PubTesWin.SaveSettings error to ") +
                                    QPGlobals::supportcontact);
        return std::nullopt;
    }
}
