#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class ProjectDocument;

// A change of a source file that the link updater is offered.
struct LinkChange {
    enum Kind { LinkChangeDelete = 0, LinkChangeRename = 1, LinkChangeMove = 2 };
    QString file;     // the item at its new name or place; the source folder for a deletion
    QString oldPath;  // absolute path before the change
    QString newPath;  // absolute path after it; "#" for a deletion
    int kind = LinkChangeDelete;
};

// The file work behind the source-file list: create, import, rename, move,
// delete and change the source folder. Every question and refusal goes
// through the alert routines and the file dialogs of Prompts; each
// operation tells the caller what changed on disk, so the window only
// updates its rows. Nothing here touches a widget.
//
// Items are absolute paths (the rows' references). The project document
// gives the source folder (`pjdir`), the project file and the `Source`
// element.
class SourceFileOps {
public:
    explicit SourceFileOps(ProjectDocument& project);

    // Offered after a "Yes" to the rename, move or delete question, once the
    // file work is done; returns when the link updater has closed. Empty:
    // no link check is made.
    std::function<void(const LinkChange&)> LinkManager;

    // --- Selection and status line ---------------------------------------

    // True for exactly one selected row; otherwise "Please select an item.".
    static bool requireOne(int selectedCount);

    // The status line of a selected row: name, size, creation and
    // modification dates; "The selected file could not be found." when the
    // item is gone. A creation date the file system does not keep shows as
    // "unknown".
    static QString statusLine(const QString& shownName, const QString& item);
    // The same from its parts; an invalid date shows as "unknown".
    static QString statusText(const QString& shownName, qint64 bytes, const QDateTime& created,
                              const QDateTime& modified);
    // Size text of a byte count of any size ("... Bytes", "... KB", "... MB").
    static QString sizeText(qint64 bytes);

    // Opens a picture, audio or video file in the media window when one is
    // connected, else with the system's default application. False when
    // the file is missing (reported) or nothing could open it.
    static bool openMediaFile(const QString& file, const QString& kind);

    // --- Rename (started by "Rename Item", ended in the list's cell) -----

    // The checks before in-place editing starts: the item exists and no code
    // window has it open. Reports and gives false otherwise.
    bool canStartRename(const QString& item) const;

    struct RenameResult {
        enum Outcome {
            Unchanged,  // the text did not change: nothing asked
            Refused,    // reported; the cell gets the old name back
            Cancelled,  // "Don't Rename": the cell gets the old name back
            Renamed,    // the item has its new name
        };
        Outcome outcome = Unchanged;
        QString newPath;  // Renamed: the item's new absolute path
        bool restoreOldName() const { return outcome == Refused || outcome == Cancelled; }
    };
    // Ends an in-place rename: checks the name, asks the link question and
    // renames without ever replacing another entry.
    RenameResult finishRename(const QString& item, const QString& oldText, const QString& newText);

    // --- Move ---------------------------------------------------------------

    struct MoveResult {
        bool moved = false;
        QString newPath;  // moved: the item at its new place (for AddToSourceList)
    };
    // "Move Item": asks the link question, then for the destination folder.
    MoveResult SourceFileMove(const QString& item);
    // A row dropped in the list onto the place of the row `target` (the row
    // numbered like the reorder event's new position, counted with the
    // dragged row still in): the item goes into the target's folder.
    // Nothing happens when that is the item's own folder.
    MoveResult DragReorder(const QString& item, const QString& target);
    // The same with the destination folder itself (a drop onto a folder row
    // or under a parent row).
    MoveResult DragToFolder(const QString& item, const QString& destination);

    // --- Delete -------------------------------------------------------------

    // "Delete Item": a file after the question, a folder of hidden files
    // without one. True when the item is gone (remove its row).
    bool SourceFileDelete(const QString& item);

    // --- Create and import --------------------------------------------------
    // Each gives the new item's absolute path (hand it to AddToSourceList),
    // or an empty text when nothing was made.

    // The save dialog of a new HTML page; the page itself is written by the
    // new-page dialog.
    QString askNewPageLocation();
    QString CreateCSSFile();
    QString CreateSubFolder();
    QString ImportFileItem();
    QString ImportSubFolder();

    // The first free "untitled folder", "untitled folder 1", ... in folder.
    static QString freeFolderName(const QString& folder);

    // --- Source folder ------------------------------------------------------

    // "Change Source Folder": asks, chooses, stores the reference in the
    // `Source` element, lists the new folder and marks the project
    // modified. True when the folder was changed.
    bool SourceLocChange();

    // --- Lower-level checks, used above and by tests ------------------------

    // Whether `name` is taken in `folder` for `item`: an entry of that name
    // exists (links not followed) and is not the item itself (device and
    // inode compared).
    static bool nameTaken(const QString& folder, const QString& name, const QString& item);
    // Empty, " ", ".", "..", or holding ":", "/", "\" or "?".
    static bool invalidName(const QString& name);
    // Renames or moves without replacing anything; false with the system's
    // reason when the file system refuses.
    static bool renameNoReplace(const QString& from, const QString& to, QString* error);

private:
    ProjectDocument& m_project;

    QString sourceFolder() const;
    bool resolveExisting(const QString& item) const;
    bool openInCodeWindow(const QString& item) const;
    bool touchesProject(const QString& item) const;
    void offerLinks(const LinkChange& change);
    MoveResult moveInto(const QString& item, const QString& destination, int answer);
};
