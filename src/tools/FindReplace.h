#pragma once

#include "core/SourcePaths.h"

#include "core/XmlRef.h"
#include "tools/ToolFiles.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// What the find-and-replace window's two texts and options give a command.
struct FindTexts {
    QString find;
    QString replace;
    bool caseSensitive = false;
    bool regex = false;                        // "Use Regular Expressions in:"
    QString regexIn = QStringLiteral("Find");  // "Find", "Replace" or "Find and Replace"

    bool findIsRegex() const;
    bool replaceIsRegex() const;
};

// A pattern that does not compile.
struct RegexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Any other failure of a command, with the message shown after "Error: ".
struct FindError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The find pattern and the replacement of one command.
class FindPattern {
public:
    explicit FindPattern(const FindTexts& texts);

    // The search, non-greedy, case-sensitive as asked; a literal find text
    // matches as typed. Throws RegexError when it does not compile.
    const QRegularExpression& regex() const;
    bool matches(const QString& subject) const;

    // The text a match is replaced by. Taken as a regular expression the
    // replacement reads "$&" as the whole match, "\1" to "\9" as the groups
    // (empty when a group took no part) and "\\" as a backslash; anything
    // else stands as written. Taken literally it is inserted as typed.
    QString expand(const QRegularExpressionMatch& match) const;
    // The same for the table of contents, where a literal replacement loses
    // its asterisks.
    QString expandForToc(const QRegularExpressionMatch& match) const;

    // Every match of the subject replaced once, scanning on after each
    // inserted text; `each` runs after every replacement and stops the scan
    // when it answers false. The number replaced.
    int replaceAll(QString& subject, bool toc = false,
                   const std::function<bool()>& each = {}) const;

    static QString expandReplacement(const QString& replacement,
                                     const QRegularExpressionMatch& match);

private:
    QRegularExpression m_regex;
    QString m_replacement;
    bool m_replacementIsRegex = false;
};

// A row of the results list.
struct FindRow {
    QString kind;     // "none" (a file), "Page" or "Chapter"
    QString text;     // the shown text
    QString file;     // absolute path of a file row
    XmlRef element;   // the page or chapter of a table-of-contents row
};

// Find All and Replace All over the table of contents and the source
// folder.
class ProjectFinder : public ToolRun {
public:
    FindTexts texts;
    bool sourceFilesOnly = false;  // "Search Source Files Only"
    XmlRef maintocnode;
    QString frsrcitem;

    std::function<void(const QString&)> status;
    std::function<void(const FindRow&)> addRow;
    OpenPages pages = OpenPages::codeWindows();

    // Outcome of the last command.
    int frcount = 0;
    bool failed = false;
    bool tocChanged = false;
    QString label;             // the final status line
    QStringList unsavedFiles;  // files left alone: open with unsaved changes
    QStringList nulFiles;      // files left as they are: NUL bytes in no 16- or 32-bit form
    QStringList changedFiles;  // files left as they are: changed by another program since they were read
    QStringList busyFiles;     // files left as they are: another program is writing them
    QStringList passedLinks;   // links not followed, each with why

    void findAll();
    void replaceAll();

private:
    QSet<std::pair<qint64, qint64>> m_visited;  // the files searched by this run (device, inode)
    void run(bool replacing);
    void searchToc(const FindPattern& pattern, bool replacing);
    void SearchSrcFiles(const QString& folder, const FindPattern& pattern, bool replacing);
    void searchFolder(const SourceTree& tree, const QString& folder, int folderFd, const QByteArray& relative,
                      const FindPattern& pattern, bool replacing);
    void row(const FindRow& r);
    void setStatus(const QString& text);
};

// Find, Replace and Replace All on the text of one document.
class DocumentFinder {
public:
    FindTexts texts;
    bool selectionOnly = false;  // "Search Selection Only"
    QString textbody;
    int textstart = 0;
    int textlength = 0;
    std::function<bool()> yield;

    // What a command asks of the editor and the window.
    struct Result {
        QString label;
        bool failed = false;
        bool stopped = false;
        bool close = false;      // the window closes
        bool write = false;      // the editor's text becomes textbody
        bool place = false;      // caret and scroll position are set
        int selStart = 0;
        int selLength = 0;
        int topAt = 0;           // the line holding this offset goes to the top
    };
    int frcount = 0;

    Result find();
    Result replace();
    Result replaceAll();

private:
    template <typename Command> Result guarded(Command command);
    int rangeStart() const;
    int rangeEnd() const;
};
