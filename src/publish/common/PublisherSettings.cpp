/*
 * Reads and writes a format's settings element: attributes and texts of its child elements, file
 * references, colours and menu choices. The accessors go through child(), which gives a null node
 * when the element or child is missing, so reads then come back empty. Stored values are brought
 * into range on reading, so a damaged number or colour still gives something usable. The menus are
 * plain ordered lists, and a stored number is a position in one.
 */
#include "publish/common/PublisherSettings.h"

#include "core/LKDataCaster.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>

// Settings are loaded only while qppubset is 1 and the element's name matches the caller's, in any
// letter case.
bool PublisherSettings::shouldLoad(const XmlRef& element, const QString& ownName) {
    if (QPGlobals::qppubset != 1)
        return false;
    if (element.isNull())
        return false;
    return element.name().compare(ownName, Qt::CaseInsensitive) == 0;
}

pugi::xml_node PublisherSettings::child(const char* name) const {
    if (m_element.isNull())
        return {};
    return m_element.node().child(name);
}

QString PublisherSettings::attr(const char* childName, const char* attribute) const {
    const pugi::xml_node c = child(childName);
    if (!c)
        return QString();
    return QString::fromUtf8(c.attribute(attribute).value());
}

// A missing attribute is created, but a missing child is not: that returns false and changes
// nothing.
bool PublisherSettings::setAttr(const char* childName, const char* attribute, const QString& value) {
    pugi::xml_node c = child(childName);
    if (!c)
        return false;
    pugi::xml_attribute a = c.attribute(attribute);
    if (!a)
        a = c.append_attribute(attribute);
    if (!a || !a.set_value(value.toUtf8().constData()))
        throw QPError(QStringLiteral("The attribute %1 of %2 could not be set.")
                          .arg(QString::fromUtf8(attribute), QString::fromUtf8(childName)));
    return true;
}

QString PublisherSettings::fileRef(const char* childName) const {
    const QString text = this->text(childName);
    // "Nil" is a stored word for no file and must not be taken as a path.
    if (text.trimmed().isEmpty() || text.trimmed() == QLatin1String("Nil"))
        return QString();
    const QString path = QPGlobals::LoadFileRef(text);
    // A reference to a file that has since gone reads as empty, the same as none at all.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    return path;
}

// Both ends are included: 8 to 10 gives "8", "9", "10". A start above the end gives an empty list.
QStringList PublisherSettings::numberMenu(int from, int to) {
    QStringList items;
    for (int i = from; i <= to; ++i)
        items.append(QString::number(i));
    return items;
}

const QStringList& PublisherSettings::bookColourMenu() {
    static const QStringList m{"Blue Book", "Green Book", "Orange Book", "Purple Book", "Red Book"};
    return m;
}

const QStringList& PublisherSettings::fontFamilyMenu() {
    static const QStringList m{"Arial, Helvetica, sans-serif", "Verdana, Arial, Helvetica, sans-serif",
                               "Times New Roman, Times, serif", "Courier, monospace",
                               "Courier New, Courier, monospace"};
    return m;
}

QStringList PublisherSettings::installedFontFamilies() {
    return familyNames(QFontDatabase::families());
}

QStringList PublisherSettings::familyNames(const QStringList& families) {
    QStringList names;
    QSet<QString> seen;
    for (QString family : families) {
        // Qt adds a foundry in brackets when several supply one family, so "Helvetica [Adobe]" and
        // "Helvetica [Cronyx]" become a single "Helvetica", at the place of the first.
        const qsizetype tag = family.lastIndexOf(QLatin1String(" ["));
        if (tag > 0 && family.endsWith(QLatin1Char(']')))
            family.truncate(tag);
        if (!seen.contains(family)) {
            seen.insert(family);
            names << family;
        }
    }
    return names;
}

// An index outside the menu gives its first entry, and an empty menu gives an empty string.
QString PublisherSettings::menuEntry(const QStringList& menu, int index) {
    return index >= 0 && index < menu.size() ? menu[index] : menu.value(0);
}

// An empty result has two causes, told apart by unreadable: false when no existing file is
// referenced, true when the file is there but is not an accepted picture.
QString PublisherSettings::picture(const char* childName, LogoKinds kinds, int& width, int& height,
                                   bool& unreadable) const {
    unreadable = false;
    const QString file = fileRef(childName);
    if (file.isEmpty())
        return QString();
    if (!readLogoSize(file, width, height, kinds)) {
        unreadable = true;
        return QString();
    }
    return file;
}

void PublisherSettings::setFileRef(const char* childName, const QString& path) {
    // An empty path keeps the stored reference; it does not clear it.
    if (!path.isEmpty())
        setText(childName, QPGlobals::SaveFileRef(path));
}

QString PublisherSettings::text(const char* childName) const {
    const pugi::xml_node first = child(childName).first_child();
    // Only plain text as the first child counts, so an element that begins with another element
    // reads as empty.
    if (!first || first.type() != pugi::node_pcdata)
        return QString();
    return QString::fromUtf8(first.value());
}

void PublisherSettings::setText(const char* childName, const QString& value) {
    pugi::xml_node c = child(childName);
    if (!c)
        return;
    const QByteArray text = value.toUtf8();
    pugi::xml_node first = c.first_child();
    if (!first || first.type() != pugi::node_pcdata)
        first = c.append_child(pugi::node_pcdata);
    if (!first || !first.set_value(text.constData()))
        throw QPError(QStringLiteral("The text of %1 could not be set.").arg(QString::fromUtf8(childName)));
}

// Only "T" or "t" is true; "True" and "1" are false.
bool PublisherSettings::readBool(const QString& value) {
    return value.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}

// With five entries "3" gives 3, while "7" and "-2" both fall back to 0.
int PublisherSettings::menuIndex(const QStringList& menu, const QString& stored) {
    const int i = readMenuIndex(stored);
    return i >= 0 && i < menu.size() ? i : 0;
}

int PublisherSettings::matchMenu(const QStringList& menu, const QString& text, int fallback) {
    // Runs from the end, so of two entries that differ only in letter case the later one wins.
    for (int i = int(menu.size()) - 1; i >= 0; --i)
        if (menu[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return fallback;
}

// Reads an optional sign and the digits after it and ignores the rest: " 3abc" gives 3, "abc"
// gives 0.
int PublisherSettings::readMenuIndex(const QString& value) {
    int i = 0;
    bool negative = false;
    const QString v = value.trimmed();
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) {
        negative = v[i] == '-';
        ++i;
    }
    qint64 number = 0;
    bool any = false;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value, so the code is limited to ASCII.
    for (; i < v.size() && v[i].isDigit() && v[i].unicode() < 128; ++i) {
        any = true;
        number = number * 10 + (v[i].unicode() - '0');
        // Capping at each digit keeps any length of input from overflowing number and lets the
        // result fit an int.
        if (number > 1000000000)
            number = 1000000000;
    }
    if (!any)
        return 0;
    return int(negative ? -number : number);
}

// Each pair is judged alone and the first character is skipped unread: "#1a2b3" lacks a full third
// pair and becomes "#1A2B00".
QString PublisherSettings::normalColor(const QString& value) {
    auto component = [&](int pos) {
        if (pos + 2 > value.size())
            return 0;
        bool ok = false;
        const int v = value.mid(pos, 2).toInt(&ok, 16);
        // toInt accepts a sign or blanks; a pair is two hex digits only.
        for (int k = pos; k < pos + 2; ++k)
            if (!isxdigit(value[k].unicode() < 128 ? char(value[k].unicode()) : 'x'))
                return 0;
        return ok ? v : 0;
    };
    return QStringLiteral("#%1%2%3")
        .arg(component(1), 2, 16, QLatin1Char('0'))
        .arg(component(3), 2, 16, QLatin1Char('0'))
        .arg(component(5), 2, 16, QLatin1Char('0'))
        .toUpper();
}

SettingsBroadcast PublisherSettings::savedBroadcast() {
    return SettingsBroadcast{LKDataCaster::MsgPublisherSettingsSaved, QVariantList{QString()}};
}
