#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

// The options of an Apple Help book: what the publisher window's controls
// and colour properties hold. The window copies its controls into this
// struct and back; the generator reads nothing else.
struct AppleOptions {
    // Text fields.
    QString helpTitle;        // HelpTitleField
    QString helpFolderName;   // HelpNameField
    QString tocWidth;         // TOCWidthField
    QString logoText;         // LogoTextField

    // Colours, "#RRGGBB".
    QString tocbgcolor;
    QString toctextcolor;
    QString toclinkcolor;
    QString headtitlecolor;

    // Menu indexes (positions in the menus below).
    int tocIcon = 0;        // TOCIconMenu
    int tocFont = 0;        // TOCFontMenu
    int tocFontSize = 0;    // TOCFSizeMenu
    int logoTextSize = 0;   // LTextSizeMenu
    int charSet = 0;        // CharSetBox
    int htmlFlavour = 0;    // HTMLMenu: 0 CSS/HTML, 1 HTML 3.2

    // The installed fonts of AplFontMenu and SrchFontMenu, and the chosen ones.
    QString appleFont;      // AplFontMenu
    QString searchFont;     // SrchFontMenu

    // Check boxes and radio buttons.
    bool removeIcons = false;    // TOCIconCheck
    bool logoImage = false;      // LogoImgRadio (else LogoTextRadio)
    bool removeLogo = false;     // RmvLogoCheck
    bool frameBorder = false;    // FrmBorderCheck
    bool useAppleFont = false;   // AplFontCheck
    bool useSearchFont = false;  // SrchFontCheck
    bool saveSettings = false;   // SaveSetCheck (checked)
    bool saveOffered = false;    // SaveSetCheck (enabled)

    // The logo image and its size in pixels, and the help-book icon. Each is
    // a readable picture of its kind or empty.
    QString logoFile;
    int logoWidth = 0;
    int logoHeight = 0;
    QString iconFile;

    // The menus as built.
    static const QStringList& tocIconMenu();
    static const QStringList& tocFontMenu();
    static const QStringList& tocFontSizeMenu();
    static const QStringList& logoTextSizeMenu();
    static const QStringList& charSetMenu();
    static const QStringList& htmlMenu();
    // The installed font families, in the platform's order.
    static QStringList installedFonts();

    // Menu texts of the chosen entries.
    QString tocFontText() const;
    QString tocFontSizeText() const;
    QString logoTextSizeText() const;
    QString charSetText() const;

    // The window as built: every field empty, every menu at its first entry.
    static AppleOptions built();
    // The defaults (UseDefaults on a built window) with these fonts.
    static AppleOptions defaults(const QStringList& fonts = installedFonts());

    // Populate: the loading gate, then the element or the defaults. Errors
    // are reported with the load alert; what was set before stays set.
    static AppleOptions load(const XmlRef& element, const QStringList& fonts = installedFonts());

    // SaveSettings: writes the options into the element's existing
    // children. Returns the broadcast to send, or nothing after a failure
    // (reported with the save alert).
    std::optional<SettingsBroadcast> save(const XmlRef& element) const;

    // The charset name a page's meta line names for a `CharSetBox` entry:
    // the name of the set its bytes are written in ("MacRoman" gives
    // "macintosh", "MacJapanese" "Shift_JIS", ...).
    static QString MacCharSetting(const QString& charSetName);
};
