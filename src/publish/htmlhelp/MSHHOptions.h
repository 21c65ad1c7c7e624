#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

// The options of a Microsoft HTML Help output: what the publisher window's
// controls hold. The window copies its controls into this struct and back;
// the generator reads nothing else.
struct MSHHOptions {
    // Text fields.
    QString helpTitle;        // HelpTitleField
    QString helpFolderName;   // HelpNameField
    QString chmName;          // CHMNameField
    QString tabContents;      // TabLangCField
    QString tabIndex;         // TabLangIField
    QString tabSearch;        // TabLangSField

    // Menu rows (positions in the menus below).
    int htmlFlavour = 0;  // HTMLMenu: 0 CSS/HTML, 1 HTML 3.2
    int charSet = 0;      // CharSetBox
    int compat = 0;       // CompatMenu
    int fontChar = 0;     // FontCharMenu
    int pageIcon = 0;     // PageIconMenu
    int mainFont = 0;     // MainFontMenu
    int fontSize = 0;     // FontSizeMenu
    int language = 0;     // LanguageMenu

    // StartPgMenu: the visible files at the top of the source folder, and
    // the chosen row (-1: none, as in an empty menu).
    QStringList startPages;
    int startPage = -1;

    bool saveSettings = false;  // SaveSetCheck (checked)
    bool saveOffered = false;   // SaveSetCheck (enabled)

    // The fixed menus.
    static const QStringList& htmlMenu();
    static const QStringList& charSetMenu();
    static const QStringList& compatMenu();
    static const QStringList& fontCharMenu();
    static const QStringList& pageIconMenu();
    static const QStringList& mainFontMenu();
    static const QStringList& fontSizeMenu();
    static const QStringList& languageMenu();

    // Texts of the chosen rows.
    QString charSetText() const;
    QString compatText() const;
    QString fontCharText() const;
    QString mainFontText() const;
    QString fontSizeText() const;
    QString languageText() const;
    QString startPageText() const;  // empty without a row
    // The text of a row up to its first blank ("11" of "11 = Document").
    static QString firstField(const QString& text);
    QString pageIconNumber() const { return firstField(PublisherSettings::menuEntry(pageIconMenu(), pageIcon)); }
    QString fontCharNumber() const { return firstField(fontCharText()); }

    // The frames version's CSS font-family list for the Default Font
    // (AssignWebFont) and its pixel size for the Font Size (AssignWebSize).
    static QString webFontFace(const QString& mainFont);
    static QString webFontSize(const QString& fontSize);

    // The default-topic candidates: the visible items at the top of the
    // folder that are not folders (a link judged by its target, listed under
    // its own name), in the program's folder order.
    static QStringList listStartPages(const QString& sourceFolder);

    // The window as built: every field empty, every menu at its first row.
    static MSHHOptions built();
    // UseDefaults on a window (the help window title is not touched): the
    // values of a new project's element; the first listed file.
    static MSHHOptions defaults(const QString& sourceFolder, const QString& helpTitle = QString());

    // Populate: the loading gate, then the element or the defaults. Errors
    // are reported with the load alert; what was set before stays set.
    static MSHHOptions load(const XmlRef& element, const QString& sourceFolder);

    // SaveSettings: writes the options into the element's existing
    // children. Returns the broadcast to send, or nothing after a failure
    // (reported with the save alert).
    std::optional<SettingsBroadcast> save(const XmlRef& element) const;
};
