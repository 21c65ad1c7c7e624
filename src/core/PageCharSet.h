#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// The character set of a page as the code window holds it: the name shown in
// its bar, the converter that reads and writes it, and whether the file
// starts with a byte-order mark. A page is saved in the set it was read in,
// so an unchanged page is written back byte for byte.
struct PageCharSet {
    QString shown = QStringLiteral("ISO-8859-1");   // bar caption; "---" for an untagged page
    QString icuName = QStringLiteral("ISO-8859-1"); // ICU converter name, taken as it is
    bool byteOrderMark = false;
    // False for a page that holds NUL bytes yet was read in a set of bytes
    // (not a 16- or 32-bit form): nothing is written in it until the user
    // agrees to edit the page so.
    bool confirmed = true;

    bool operator==(const PageCharSet&) const = default;
};

struct PageRead {
    PageCharSet set;
    QString text;
};

struct PageEncoded {
    bool ok = true;
    QByteArray bytes;
    // The first character the set cannot hold, and where it is, as the code
    // window's status bar counts: the line from 1, the column in text units
    // from 0 (the caret just before it). All 0 when the set was not confirmed.
    int badLine = 0;
    int badColumn = 0;
    char32_t badChar = 0;
    bool unconfirmed = false;  // refused: the set was never confirmed for the page
    // Refused: the edit stands next to a flaw of the page (the bad* fields
    // name it) and its bytes would join the flaw's, changing what they read
    // as; the flaw's bytes are never written over.
    bool joinsFlaw = false;
    bool unchanged = false;    // the bytes are the original ones: nothing to write
};

namespace PageCharSets {

// The nine sets of the bar's menu, in menu order.
const QStringList& menuNames();

// The set a page's tag names as browsers find it: a meta tag's charset
// attribute, or http-equiv="content-type" with a content attribute naming a
// charset, in any order, quoting and letter case, outside comments, other
// tags and the text of elements such as title and script; in the first
// 1,024 bytes, and after them while the head lasts. Labels are those
// browsers know, each read in the set they read it in (iso-8859-1 and ascii
// as windows-1252, shift_jis as windows-31j, ...). The name as written;
// empty when there is none or no known label. A name read as UTF-8 (a 16-bit
// one too: the bytes were read as ASCII) gives "UTF-8".
//
// Labels as the reader knows them, or as the engine does: it lacks
// ISO-8859-16 and the label koi8-ru, and takes the labels of the replacement
// encoding (hz-gb-2312, iso-2022-kr, ...) for a set it shows as one U+FFFD
// (named "replacement").
enum class Labels { Reader, Engine };
QString tagName(const QByteArray& bytes, Labels labels = Labels::Reader);

// Reads a page, taking in this order, as browsers do: a byte-order mark
// (a flaw after it is read as U+FFFD); UTF-16 without a mark only where the
// engine reads it so, when the page starts with "<?x" in 16-bit units of
// either order (flaws read as U+FFFD); the set its tag names, each flaw read
// as the engine shows it (TextCodec::decodeFlawed), so that the splice keeps
// its bytes; ISO-2022 by its escapes (ISO-2022-JP with its flaws shown);
// valid UTF-8 (shown "---"); ICU's guess when it is confident on enough
// text; windows-1252 (the default for untagged Western pages); ISO-8859-1
// (which reads any bytes). A page holding NUL bytes otherwise is read in
// the set its other bytes read in, and comes back unconfirmed.
PageRead read(const QByteArray& bytes);

// The bytes read() decodes as UTF-8 without a flaw when it reads the page
// so (a view into `bytes`, a leading mark left out): its text is exactly
// those bytes decoded. Nothing for a page it reads in another set or with
// flaws.
std::optional<QByteArrayView> utf8Form(const QByteArray& bytes);

// The question to ask before a page with NUL bytes is opened in a set of
// bytes.
QString unconfirmedMessage(const QString& fileName);
QString unconfirmedExplanation(const QString& shownName);

// The set for a name chosen in the bar's menu (letter case ignored), read
// and written as a page tagged so is read: UTF-16 and UTF-32 are written
// little-endian with a mark; an unknown name gives "---" (UTF-8).
PageCharSet chosen(const QString& menuName);

// The text with the name in the tag that declares its set (as tagName()
// finds it) replaced by the set's shown name, nothing else of the tag or the
// text changed; without such a tag, a new content-type tag inserted after
// the first head start tag; else, for a page (`page`: not a style sheet or a
// script), where a browser starts the head: after the html start tag, a
// leading doctype, or at the start; else unchanged.
QString rewriteTag(const QString& text, const QString& shownName, bool page = false);

// The text in the page's set; characters the set cannot hold are reported
// with where the first one is, never replaced.
PageEncoded encode(const PageCharSet& set, const QString& text);

// The refusal for a character at a text offset that the set cannot hold.
PageEncoded unencodableAt(const QString& text, qsizetype offset);

// The line (from 1) of a text offset; CR LF, CR and LF each end a line.
int lineAt(const QString& text, qsizetype offset);
// The column of a text offset on its line, as the status bar shows it: text
// units from the line's start, from 0.
int columnAt(const QString& text, qsizetype offset);

// The warning for a page whose characters the set cannot hold: which
// character ("U+200B ZERO WIDTH SPACE") and where it is; for an edit that
// would join a flaw's bytes, which flaw and where.
QString unencodableMessage(const QString& shownName);
QString unencodableExplanation(const PageEncoded& refused);

}  // namespace PageCharSets
