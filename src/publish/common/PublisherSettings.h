#pragma once

#include "core/XmlRef.h"
#include "publish/common/PublisherAssets.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// The broadcast a settings save asks its caller to send.
struct SettingsBroadcast {
    int code = 0;
    QVariantList values;
};

// Reads and writes one publisher settings element (`WebHelp`, `AppleHelp`,
// `MSHH`, `Tessera` or `PDF`): eleven children (`HelpInfo`, `Config`,
// `SetInt`, `FontName`, `FontSize`, `Switch`, `ExBoo`, `ExStr`, `ExInt`,
// `FileIcon`, `FileLogo`) whose attributes hold text. Missing children are
// never created; missing attributes read as empty text.
class PublisherSettings {
public:
    explicit PublisherSettings(XmlRef element) : m_element(std::move(element)) {}

    // The loading gate: true when the element is to be read and "Save Current
    // Settings" offered. The preference `qppubset` must be 1 (tested first),
    // then the element's name must be the window's own (letter case ignored).
    static bool shouldLoad(const XmlRef& element, const QString& ownName);

    const XmlRef& element() const { return m_element; }

    // The first child element of that name (null when missing).
    pugi::xml_node child(const char* name) const;
    bool hasChild(const char* name) const { return bool(child(name)); }
    // An attribute of a child; empty when the child or attribute is missing.
    QString attr(const char* child, const char* attribute) const;

    // Sets an attribute of an existing child, creating the attribute when
    // missing. Returns false when the child does not exist (nothing written);
    // throws QPError when the document refuses the value.
    bool setAttr(const char* child, const char* attribute, const QString& value);

    // The file that `FileIcon`/`FileLogo` refers to: empty for no text node,
    // empty text, "Nil", or a reference that does not resolve to an
    // existing item.
    QString fileRef(const char* child) const;
    // The picture `FileIcon`/`FileLogo` refers to, when it is a readable
    // picture of the kinds: its file, width and height. A file that is not
    // one counts as none, so no file of the user's is published by a
    // reference in the project; `unreadable` then tells so.
    QString picture(const char* child, LogoKinds kinds, int& width, int& height, bool& unreadable) const;
    // Stores a reference to the file: replaces the text of the child's first
    // node when that is text, otherwise appends a text node. Does nothing
    // when the child is missing or the path is empty.
    void setFileRef(const char* child, const QString& path);

    // The text of the child's first node when that is text, else empty.
    QString text(const char* child) const;
    // Replaces the text of the child's first node when that is text,
    // otherwise appends a text node. Does nothing when the child is missing.
    void setText(const char* child, const QString& text);

    // Value forms.
    static bool readBool(const QString& value);  // "T" (any case) is true
    static QString writeBool(bool value) { return value ? QStringLiteral("T") : QStringLiteral("F"); }
    // The leading decimal number; 0 without one.
    static int readMenuIndex(const QString& value);
    // A stored menu index: readMenuIndex, and a value outside the menu is
    // its first entry.
    static int menuIndex(const QStringList& menu, const QString& stored);
    // Menus the publisher windows build alike: numbers from `from` to `to`,
    // the chapter icon's book colours and the contents' font families.
    static QStringList numberMenu(int from, int to);
    static const QStringList& bookColourMenu();
    static const QStringList& fontFamilyMenu();
    // The font families installed, each named once as users know it.
    static QStringList installedFontFamilies();
    // The families without the foundry tag that the font database adds to a
    // family several foundries make ("Sans [UKWN]"), each once, in order.
    static QStringList familyNames(const QStringList& families);
    // The menu's entry at the index; its first entry for an index outside.
    static QString menuEntry(const QStringList& menu, int index);
    // The last entry whose text equals the value (letter case ignored);
    // `fallback` when none does.
    static int matchMenu(const QStringList& menu, const QString& text, int fallback = 0);
    // A colour as a well reads it back: characters 2-3, 4-5, 6-7 as hex red,
    // green, blue (a missing or bad pair is 0), written "#RRGGBB" upper-case.
    static QString normalColor(const QString& value);
    // The broadcast that reports a save (code 500, one empty text).
    static SettingsBroadcast savedBroadcast();

private:
    XmlRef m_element;
};
