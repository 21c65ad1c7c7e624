#pragma once

#include "core/SourcePaths.h"

#include "core/XmlRef.h"
#include "tools/ToolFiles.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The link updater's work without its window: the check pass lists, and the
// update pass rewrites, every table-of-contents source and every page that
// refers to a changed source file, and re-bases a moved page's own links.
// Runs on the calling thread; `yield` gives other work a turn and answers
// false once the run is to stop.
class LinkUpdater : public ToolRun {
public:
    enum Change { LinkChangeDelete = 0, LinkChangeRename = 1, LinkChangeMove = 2 };

    QString origsource;   // absolute path before the change
    QString newsource;    // absolute path after it; "#" for a deletion
    int thischange = LinkChangeDelete;
    QString sourcewell;   // the source folder
    QString seldoc;       // the file at its new place; the source folder for a deletion
    XmlRef maintocnode;   // the `helpbook` element

    bool checkdone = false;
    bool updatedone = false;
    bool matchesfound = false;
    bool errorLogged = false;  // a ">> Error: " line was written by the last pass

    // The log: cleared at the start of each pass, then one line at a time
    // (without its line break).
    std::function<void()> clearLog;
    std::function<void(const QString& line)> logLine;
    OpenPages pages = OpenPages::codeWindows();

    // Whether the renamed or moved item is a folder.
    bool changedFolder() const;
    // The changed file's source before and after; "#" after a deletion. A
    // folder's ends with "/".
    QString oldPath() const;
    QString newPath() const;

    // The check pass; does nothing once it has run. True when it found
    // references.
    bool check();
    // The update pass; runs only once, after a completed check pass.
    void update();

    // The re-based paths as seen from inside the sub-folder `key` (a name in
    // source-path form).
    static QString enterFolder(const QString& path, const QString& key);
    // A table-of-contents source rewritten for the change, or empty when it
    // does not refer to the old path.
    static QString rewriteSource(const QString& source, const QString& oldPath,
                                 const QString& newPath);
    // One reference changed in a page: its line (from 1) and its text
    // before and after, as written in the page.
    struct LinkEdit {
        int line = 0;
        QString before;
        QString after;
    };
    // Every reference to the old path in a page's text replaced; the number
    // replaced (0: the text is unchanged). Inside a tag a reference is a
    // whole attribute value (each item of a srcset, each url(...) of a
    // style), read as a browser reads it: character references decoded,
    // "?..." and "#..." set apart, the path percent-decoded as UTF-8 and its
    // "./" steps dropped; it is written back in the author's own form. In
    // text outside tags a reference is a whole path as written: a leading
    // "./" belongs to it, a "." ending a sentence does not. An old path
    // ending in "/" (a folder) refers to every path under it. `inTags` false
    // leaves the tags alone.
    static int rewriteText(QString& text, const QString& oldPath, const QString& newPath,
                           bool deletion, std::vector<LinkEdit>* edits = nullptr,
                           bool inTags = true);
    static bool containsReference(const QString& text, const QString& oldPath);
    // Links that re-basing leaves alone.
    static bool NonRelCheck(const QString& link);
    // A relative link of a page moved from oldPath to newPath, re-based. A
    // link to a target that moved along (from movedOld to movedNew: the page
    // itself, or anything under a moved folder, whose paths end in "/") leads
    // from the page to where that target is now. A link that still leads to
    // its target is kept as written; another becomes the shortest relative
    // path; one that climbs out of the source folder is kept.
    static QString rebaseLink(const QString& link, const QString& oldPath, const QString& newPath);
    static QString rebaseLink(const QString& link, const QString& oldPath, const QString& newPath,
                              const QString& movedOld, const QString& movedNew);
    // Every relative link of the text re-based (href, src, poster, data,
    // action, srcset items and url(...) in a style attribute); the number of
    // links met.
    static int rebaseLinks(QString& text, const QString& oldPath, const QString& newPath);
    static int rebaseLinks(QString& text, const QString& oldPath, const QString& newPath,
                           const QString& movedOld, const QString& movedNew,
                           std::vector<LinkEdit>* edits = nullptr);

    // Walks a folder of pages (a method of the passes, public for tests).
    void SearchFiles(const QString& folder, const QString& oldPath, const QString& newPath,
                     bool update);
    void SelFileLinks(const QString& oldPath, const QString& newPath, bool update);

private:
    // Links are followed only to files inside the source folder (the folder
    // walked when none is set).
    void searchFiles(const QString& folder, const QString& oldPath, const QString& newPath, bool update,
                     const SourceLinks& links);
    void pass(bool update);
    void walk(bool update);
    // Through the pass's writer, or at once outside a pass.
    ToolFiles::Written writePage(const QString& path, const ToolPage& page, const QString& text,
                                 const QString& failName, QString* reason = nullptr);
    void rebaseFolder(const QString& folder, const QString& oldPath, const QString& newPath,
                      const QString& movedOld, const QString& movedNew, bool update, const SourceLinks& links);
    void rebasePage(const QString& file, const QString& oldPath, const QString& newPath,
                    const QString& movedOld, const QString& movedNew, bool update);
    PageWriter* m_writer = nullptr;
    // A moved page's canonical path, and its rewrite by the source-file
    // search (the page as read, the new text) until its links are re-based.
    QString m_movedPage;
    std::optional<std::pair<ToolPage, QString>> m_movedRewrite;
    void log(const QString& line);
    void logEdits(const std::vector<LinkEdit>& edits);
    void error(const QString& name);
};
