#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The character set of a page as the code window holds it: the name shown in
// its bar, the converter that reads and writes it, and whether the file
// starts with a byte-order mark. A page is saved in the set it was read in,
// so an unchanged page is written back byte for byte.
struct PageCharSet {
    QString shown = QStringLiteral("ISO-8859-1");   // bar caption; "---" for an untagged page
    QString icuName = QStringLiteral("ISO-8859-1"); // ICU converter name, taken as it is
    bool byteOrderMark = false;

    bool operator==(const PageCharSet&) const = default;
};

struct PageRead {
    PageCharSet set;
    QString text;
};

struct PageEncoded {
    bool ok = true;
    QByteArray bytes;
    int badLine = 0;  // line (from 1) of the first character the set cannot hold
};

namespace PageCharSets {

// The nine sets of the bar's menu, in menu order.
const QStringList& menuNames();

// The set named in the page's content-type tag, found by a byte search over
// the page as read (ASCII, letter case ignored); empty when there is none.
QString tagName(const QByteArray& bytes);

// Reads a page, taking in this order, as browsers do: a byte-order mark;
// the set its content-type tag names when the bytes decode cleanly in it;
// valid UTF-8 (shown "---"); a 16- or 32-bit form whose NUL bytes fit it;
// ICU's guess when it is confident on enough text; windows-1252 (the
// default for untagged Western pages); ISO-8859-1 (which reads any bytes).
PageRead read(const QByteArray& bytes);

// The set for a name chosen in the bar's menu (letter case ignored): UTF-16
// and UTF-32 are written little-endian with a mark; an unknown name gives
// "---" (UTF-8).
PageCharSet chosen(const QString& menuName);

// The text with its content-type tag rewritten for the set's shown name, or
// a new tag inserted after every "<head>" when none matches; else unchanged.
QString rewriteTag(const QString& text, const QString& shownName);

// The text in the page's set; characters the set cannot hold are reported
// with their first line, never replaced.
PageEncoded encode(const PageCharSet& set, const QString& text);

// The line (from 1) of a text offset; CR LF, CR and LF each end a line.
int lineAt(const QString& text, qsizetype offset);

// The warning for a page whose characters the set cannot hold.
QString unencodableMessage(const QString& shownName);
QString unencodableExplanation(int line);

}  // namespace PageCharSets
