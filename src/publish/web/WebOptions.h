#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

// The options of a Web-based help output: what the publisher window's
// controls and colour properties hold. The window copies its controls into
// this struct and back; the generator reads nothing else.
struct WebOptions {
    // Text fields.
    QString helpTitle;        // HelpTitleField
    QString helpFolderName;   // HelpNameField
    QString tocWidth;         // TOCWidthField
    QString headHeight;       // HeadHeightField
    QString logoText;         // LogoTextField
    QString tabContents;      // TabLangCField
    QString tabIndex;         // TabLangIField
    QString tabSearch;        // TabLangSField

    // Colours, "#RRGGBB".
    QString tocbgcolor;
    QString toctextcolor;
    QString toclinkcolor;
    QString headbgcolor;
    QString headtabcolor;
    QString headtitlecolor;

    // Menu indexes (positions in the menus below).
    int tocIcon = 0;         // TOCIconMenu
    int headButtons = 0;     // HeadBtnMenu
    int tocFont = 0;         // TOCFontMenu
    int tocFontSize = 0;     // TOCFSizeMenu
    int logoTextSize = 0;    // LTextSizeMenu
    int logoMargin = 0;      // LogoMarginMenu
    int charSet = 0;         // CharSetBox
    int htmlFlavour = 0;     // HTMLMenu: 0 CSS/HTML, 1 HTML 3.2

    // Check boxes and radio buttons.
    bool removeIcons = false;           // TOCIconCheck
    bool logoImage = false;             // LogoImgRadio (else LogoTextRadio)
    bool removeToolbar = false;         // RmvHeadCheck
    bool removeToolbarButtons = false;  // RmvHeadBtnsCheck
    bool removeLogo = false;            // RmvLogoCheck
    bool altMainName = false;           // AltMainCheck
    bool saveSettings = false;          // SaveSetCheck (checked)
    bool saveOffered = false;           // SaveSetCheck (enabled)

    // The logo image and its size in pixels.
    QString logoFile;
    int logoWidth = 0;
    int logoHeight = 0;

    // The menus as built.
    static const QStringList& tocIconMenu();
    static const QStringList& headButtonMenu();
    static const QStringList& tocFontMenu();
    static const QStringList& tocFontSizeMenu();
    static const QStringList& logoTextSizeMenu();
    static const QStringList& logoMarginMenu();
    static const QStringList& charSetMenu();
    static const QStringList& htmlMenu();

    // Menu texts of the chosen entries.
    QString tocFontText() const;
    QString tocFontSizeText() const;
    QString logoTextSizeText() const;
    QString logoMarginText() const;
    QString charSetText() const;

    // The window as built: every field empty, every menu at its first entry.
    static WebOptions built();
    // The defaults (UseDefaults on a built window).
    static WebOptions defaults();

    // Populate: the loading gate, then the element or the defaults. Errors
    // are reported with the load alert; what was set before stays set.
    static WebOptions load(const XmlRef& element);

    // SaveSettings: writes the options into the element's existing
    // children. Returns the broadcast to send, or nothing after a failure
    // (reported with the save alert).
    std::optional<SettingsBroadcast> save(const XmlRef& element) const;
};
