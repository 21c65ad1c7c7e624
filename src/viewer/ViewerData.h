#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <vector>

// What the viewer's lists and links carry, without a window.
namespace viewerdata {

// A page source or link in the viewer.
enum class LinkKind {
    Anchor,    // begins with "#": nothing to open
    External,  // an http, https, ftp or mailto address without a blank: the system opens it
    Refused,   // another scheme ("file://", "javascript:" ...): refused with the opener's message
    Script,    // holds "TSScript:": its text goes to the engine's script hook
    Page,      // a page path below the help folder
};
LinkKind classifyLink(const QString& link);
// A URL the view is about to load or shows in its status, classed by its
// scheme: http, https, ftp and mailto are External; a URL holding
// "TSScript:" is a Script; file URLs and relative ones are Page; a URL with
// any other scheme is Refused (it would reach the desktop's handler).
LinkKind classifyUrl(const QUrl& url);
// "TSScript:", the mark of a script link.
const QString& scriptMarker();

// The alert text when the help folder has no readable tstoc.xml.
QString tocMissingMessage();

// The text of a script link: between the first "TSScript:" and the next (or
// the end), "%20" and "%26" decoded, apostrophes made double quotes.
QString scriptText(const QString& link);

// The file a page path names below the help folder (decoded, "/"-separated,
// no "." or ".." parts); empty when it names nothing that exists.
QString resolvePage(const QString& helpFolder, const QString& link);

// The path of a file relative to the help folder ("/"-separated), empty when
// it lies outside.
QString relativePath(const QString& helpFolder, const QString& file);

// How the viewer shows a file, by its name (letter case ignored).
enum class FileKind {
    Text,     // ".txt": shown and recorded
    Picture,  // ".jpeg", ".jpg", ".gif", ".png": shown, not recorded
    Media,    // ".mov", ".mpeg", ".mpg", ".avi", ".swf", ".mp3", ".mp2", ".aif", ".wav", ".mid": shown, not recorded
    Page,     // ".htm": shown (highlighted from a search) and recorded
    Other,    // not shown
};
FileKind fileKind(const QString& name);

// A list row: the text shown and the hidden cells.
struct Row {
    QString text;
    QString path;    // cell 1: the node's path in its document
    QString kind;    // cell 2: "chapter", "page" or "topic"
    QString source;  // cell 3
    pugi::xml_node node;
    QString step;    // the path's last step: "chapter[n]" or "page[n]"
};

// The keyword index: one row per "topic" child of the index's root, in
// document order, its name and source kept as UTF-8 in one block (a large
// index costs about its own text, not an element per row). Rows are made
// when asked for.
class IndexList {
public:
    size_t size() const { return m_starts.empty() ? 0 : m_starts.size() / 2; }
    bool empty() const { return size() == 0; }
    QString name(size_t row) const { return QString::fromUtf8(field(2 * row)); }
    QString source(size_t row) const { return QString::fromUtf8(field(2 * row + 1)); }
    // The row as the list shows it: the name, "helpindex/topic[n]", "topic", the source.
    Row row(size_t row) const;
    // Whether the row's name begins with the text (letter case ignored).
    bool nameStartsWith(size_t row, const QString& text) const;

    // Adds the topic elements among the node's children.
    void addTopics(pugi::xml_node root);
    void add(QByteArrayView name, QByteArrayView source);
    void reserve(qsizetype bytes) { m_text.reserve(bytes); }
    void squeeze();

private:
    QByteArrayView field(size_t i) const {
        const qsizetype end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_text.size();
        return QByteArrayView(m_text).sliced(m_starts[i], end - m_starts[i]);
    }

    QByteArray m_text;
    std::vector<qsizetype> m_starts;  // two a row: the name's and the source's
};
// Throws QPError with the viewer's message when the text is not XML.
IndexList indexFromText(const QString& text);
// The index of a published help folder, its "tsindex.xml"; throws QPError
// with the viewer's message when the file is missing or not XML.
IndexList indexFromFile(const QString& helpFolder);
// The rows of an index file's bytes; false when they are not XML. The
// document is parsed a part of about `partBytes` at a time, so memory stays
// near the rows' text.
bool indexFromBytes(QByteArrayView bytes, IndexList* list, size_t partBytes = size_t(1) << 20);
// The table of contents of a published help folder, its "tstoc.xml"; throws
// QPError with the viewer's message when the file is missing or not XML.
std::shared_ptr<pugi::xml_document> tocFromFile(const QString& helpFolder);
// The preview index: every keyword of the pages, as "tsindex.xml" holds it.
IndexList previewIndex(pugi::xml_node helpbook);

// The first row at or after the top whose text begins with the typed text
// (letter case ignored); -1 when none does.
int typeAhead(const IndexList& rows, const QString& typed);

// The rows of one level of the table of contents: the chapters and pages
// directly inside `parent` (names compared ignoring case), their paths below
// `parentPath` ("helpbook" for the top level); with no parent path, only
// each row's step.
std::vector<Row> childRows(pugi::xml_node parent, const QString& parentPath);
// The same rows as elements: each chapter or page with its number among
// the chapters or the pages (from 1).
void forEachChildRow(pugi::xml_node parent, const std::function<void(pugi::xml_node, bool chapter, int n)>& row);
// The names from the top-level chapter down to the page's own name.
QStringList chapterPath(pugi::xml_node page);
// The first page whose `source` names the file at `relative` (its path
// under the help folder, as relativePath gives it), or null.
pugi::xml_node pageOfFile(pugi::xml_node helpbook, const QString& relative);

// A search hit: the page's name, source and the term.
struct Hit {
    QString name;
    QString source;
    QString term;
};
// A term the search refuses: empty, one blank or two blanks.
bool refusedTerm(const QString& term);
// Every page whose name, key or description holds the term (letter case
// ignored) or, with full text, whose page text holds it.
std::vector<Hit> searchContents(pugi::xml_node helpbook, const QString& term, bool fullText,
                                const QString& helpFolder);

// The pages a viewer has shown: the newest at position 0, the empty slot
// always last; Back moves to higher positions.
class History {
public:
    History();

    // Inserts the page at the current position.
    void add(const QString& file, const QString& title);
    // Back and Next: the entry to show afterwards, or empty when the button
    // does not act.
    QString back();
    QString next();

    int count() const { return int(m_files.size()) - 1; }  // entries, the slot not counted
    int position() const { return m_num; }
    bool canGoBack() const { return m_back; }
    bool canGoNext() const { return m_next; }
    void setCanGoBack(bool on) { m_back = on; }
    const QStringList& files() const { return m_files; }
    const QStringList& titles() const { return m_titles; }

    // The menu: positions 0 to 14 that hold a file.
    struct MenuEntry {
        QString title;
        QString file;
        bool checked;
    };
    std::vector<MenuEntry> menu() const;
    bool menuActive() const { return m_back || m_next; }

private:
    void settle();

    QStringList m_files;
    QStringList m_titles;
    int m_num = 0;
    bool m_back = false;
    bool m_next = false;
};

// A history title: the name of the contents page whose source is the file's
// path below the help folder; else the file's name.
QString historyTitle(pugi::xml_node helpbook, const QString& helpFolder, const QString& file);

}  // namespace viewerdata
