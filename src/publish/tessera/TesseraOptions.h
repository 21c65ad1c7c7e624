#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

// The options of a Tessera output: what the publisher window's controls
// hold. The window copies its controls into this struct and back; the
// settings codec, the integration code and the run read nothing else.
struct TesseraOptions {
    // Text fields.
    QString helpTitle;  // HelpTitleField
    QString helpName;   // HelpNameField
    QString left;       // LeftField
    QString top;        // TopField
    QString width;      // WidthField
    QString height;     // HeightField

    // The menus filled from the system and the source folder.
    QStringList pages;  // StartPgMenu and HomePgMenu
    QStringList fonts;  // MainFontMenu and AltFontMenu

    // Selected rows; -1 only for a menu without rows.
    int startPage = -1;
    int homePage = -1;
    int mainFont = -1;
    int altFont = -1;
    int fontSize = 0;    // FontSizeMenu
    int catIcon = 0;     // CatIconMenu
    int pageIcon = 0;    // PageIconMenu
    int autoset = 0;     // AutosetMenu: 0 "False (Custom)", 1 "True (Default)"
    int searchText = 0;  // SearchTextMenu: 0 full text and contents, 1 contents only
    int searchHigh = 0;  // SearchHighMenu: 0 highlighted, 1 normal

    bool showPrint = false;     // ShowPrintCheck
    bool volume = false;        // VVolCheck
    bool saveSettings = false;  // SaveSetCheck (checked)
    bool saveOffered = false;   // SaveSetCheck (enabled)
    QString searchtags;         // `Switch` `logo`, carried through unchanged

    static const QStringList& fontSizeMenu();
    static const QStringList& catIconMenu();
    static const QStringList& pageIconMenu();
    static const QStringList& autosetMenu();
    static const QStringList& searchTextMenu();
    static const QStringList& searchHighMenu();

    // Texts of the selected rows (empty for a menu without rows).
    QString startPageText() const;
    QString homePageText() const;
    QString mainFontText() const;
    QString altFontText() const;
    QString fontSizeText() const;
    QString catIconText() const;
    QString pageIconText() const;

    // The names of the visible items at the top of the folder that are not
    // folders, in the folder's order (a link is tested by its target and
    // listed by its own name).
    static QStringList pageFiles(const QString& sourceFolder);
    // The installed font families.
    static QStringList installedFonts();

    // The window as built: every field empty, every menu at its first row,
    // the page and font menus given.
    static TesseraOptions built(const QStringList& pages, const QStringList& fonts);
    // UseDefaults on a built window.
    static TesseraOptions defaults(const QStringList& pages, const QStringList& fonts);

    // Populate: the loading gate, then the element or the defaults. Errors
    // are reported with the load alert; what was set before stays set.
    static TesseraOptions load(const XmlRef& element, const QStringList& pages, const QStringList& fonts);

    // SaveSettings: writes the options into the element's existing children.
    // Returns the broadcast to send, or nothing after a failure (reported
    // with the save alert).
    std::optional<SettingsBroadcast> save(const XmlRef& element) const;
};
