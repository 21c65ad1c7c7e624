#pragma once

#include "core/SourcePaths.h"
#include "core/SourceTree.h"

#include "core/XmlRef.h"
#include "tools/CheckedPages.h"
#include "tools/ToolFiles.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Where a page stands and what its character set holds, for the link
// updater's rewrite of its text.
struct LinkPageContext {
    // The page's folder in source-path form: empty at the top of the source
    // folder, else ending in "/"; null when unknown (links are then matched
    // only as written).
    QString folder = QStringLiteral("");
    // Whether the page's set can hold a text; none: any text.
    std::function<bool(const QString&)> canHold;
    // Only count and list the references: the text is left as it is.
    bool countOnly = false;
};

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
    using LinkEdit = ::LinkEdit;
    using PageContext = LinkPageContext;
    // Every reference to the old path in a page's text replaced; the number
    // replaced (0: the text is unchanged). In a tag a reference is a link of
    // a link-bearing attribute (each item of a srcset, each url(...) of a
    // style, the address of a refresh) or the whole value of another
    // attribute; in a style element each url(...) and @import. A link is
    // read as a browser reads it: blanks around it stripped, character
    // references decoded (not in a style element), "?..." and "#..." set
    // apart, the path percent-decoded as UTF-8 (other bytes kept as they
    // are), then resolved against the page's folder or its <base href>,
    // "." and ".." steps and empty names taken as a browser takes them. It is
    // written back in the author's own form: only the changed name is
    // replaced where the link names it; a link to a page moved elsewhere
    // becomes the path from the link's folder. A name the page's set cannot
    // hold is written with UTF-8 escapes. In text, scripts, comments and
    // CDATA sections a reference is a whole path as written, standing alone:
    // a leading "./" belongs to it, a "." ending a sentence does not, and no
    // blank, ";", "&" or path character may stand just before it. An old
    // path ending in "/" (a folder) refers to every path under it. `inTags`
    // false leaves the tags and style elements alone. With `ranges` the text
    // is left as it is and the changes are appended there, in the order of
    // the text.
    static int rewriteText(QString& text, const QString& oldPath, const QString& newPath,
                           bool deletion, std::vector<LinkEdit>* edits = nullptr,
                           bool inTags = true, const PageContext& page = {},
                           QList<PageSplice::Range>* ranges = nullptr);
    static bool containsReference(const QString& text, const QString& oldPath);
    // Links that re-basing leaves alone: a fragment, a path from the root,
    // an address with a scheme ("http:", "mailto:", "JavaScript:", ...).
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
    // Every relative link of the text re-based, in the same link-bearing
    // places a rename rewrites; the number of links met. A page with a
    // <base href> keeps its links, which follow the base: only a relative
    // base is re-based.
    static int rebaseLinks(QString& text, const QString& oldPath, const QString& newPath);
    static int rebaseLinks(QString& text, const QString& oldPath, const QString& newPath,
                           const QString& movedOld, const QString& movedNew,
                           std::vector<LinkEdit>* edits = nullptr,
                           const std::function<bool(const QString&)>& canHold = {});

    // Characters of page text the reference search has looked at so far,
    // over all runs (a pass's work is the difference).
    static qint64 charactersScanned();

    // Walks a folder of pages (a method of the passes, public for tests).
    void SearchFiles(const QString& folder, const QString& oldPath, const QString& newPath,
                     bool update);
    void SelFileLinks(const QString& oldPath, const QString& newPath, bool update);

private:
    // Links are followed only to files inside the source folder (the folder
    // walked when none is set).
    void searchFiles(const QString& folder, int folderFd, const QByteArray& relative, const QString& oldPath,
                     const QString& newPath, bool update, const SourceTree& tree);
    // The pages this pass has visited (by device and inode), each with its
    // place under the folder walked.
    QHash<QPair<qint64, qint64>, QString> m_visited;
    // Why a page the walk opened is not visited here: another name of a
    // page visited already; empty otherwise.
    QString otherWay(const TreeEntry& entry) const;
    // Lines naming the other names of a page as updated wait for its write
    // (by the name the writer reports it under) to be in place.
    QHash<QPair<qint64, qint64>, QString> m_stagedAs;
    std::vector<std::pair<QString, QString>> m_onceWritten;  // (write, line)
    void logOnceWritten(const QPair<qint64, qint64>& file, const QString& line);
    // A page reached through a link (`entry` opened at `name` of the open
    // folder `folderFd`) is updated at its own names only: it is named once
    // the pass knows whether one was searched.
    struct LinkMet {
        QPair<qint64, qint64> file;
        QString name;
        QString target;  // the link's own text
    };
    std::vector<LinkMet> m_linksMet;
    void noteLink(const TreeEntry& entry, int folderFd, const QByteArray& name);
    void nameLinks();
    // A page with several names is read once and searched as a page of each
    // folder that holds one of them, once the walk has met them all.
    struct NameMet {
        QByteArray relative;  // its folder under the source folder
        QByteArray name;
        QString folder;  // that folder's path
        QString oldPath, newPath;  // the changed item's source as seen from there
    };
    struct SharedPage {
        QPair<qint64, qint64> file;
        std::vector<NameMet> names;
    };
    std::vector<SharedPage> m_shared;
    QHash<QPair<qint64, qint64>, size_t> m_sharedAt;
    void searchShared(const SourceTree& tree, bool update);
    void pass(bool update);
    // A folder of the walk in source-path form ("" at the top, else ending
    // in "/"); null outside the source folder.
    QString pageFolder(const QString& folder) const;
    void walk(bool update);
    // Through the pass's writer, or at once outside a pass; in the folder
    // the walk opened (see WalkFolder).
    ToolFiles::Written writePage(const QString& path, WalkFolder folder, const ToolPage& page, const QString& text,
                                 const QString& failName, QString* reason = nullptr);
    ToolFiles::Written writePage(const QString& path, WalkFolder folder, const ToolPage& page,
                                 const QList<PageSplice::Range>& ranges, const QString& failName,
                                 QString* reason = nullptr);
    using Found = LinkFound;
    // What the check pass learnt of each page, for the update pass.
    CheckedPages m_checked;
    void rebaseFolder(const QString& folder, int folderFd, const QByteArray& relative, const QString& oldPath,
                      const QString& newPath, const QString& movedOld, const QString& movedNew, bool update,
                      const SourceTree& tree);
    // `folderFd` is the open folder that holds `file`.
    void rebasePage(const QString& file, int folderFd, TreeEntry opened, const QString& oldPath,
                    const QString& newPath, const QString& movedOld, const QString& movedNew, bool update);
    PageWriter* m_writer = nullptr;
    // A moved page's canonical path, and its rewrite by the source-file
    // search (the page as read, the new text) until its links are re-based.
    QString m_movedPage;
    std::optional<std::pair<ToolPage, QString>> m_movedRewrite;
    // Where the search found it: the folder it opened, and the page's path.
    std::shared_ptr<OwnedFd> m_movedFolder;
    QString m_movedPath;
    void log(const QString& line);
    void logEdits(const std::vector<LinkEdit>& edits);
    void error(const QString& name);
};
