/*
 * Does the disk work behind a help project's source list: status text, opening, renaming, moving,
 * deleting, creating, importing and switching the source folder. Renaming, moving and deleting a
 * file run checks that show their own warnings, then ask one question: answer 1 changes the file
 * and updates links, 2 only changes the file, and other answers stop. The link updater runs last,
 * once the disk change has succeeded. Results go back as a path, a flag or a small struct, and the
 * caller updates its rows from them.
 */
#include "projectwindow/SourceFileOps.h"

#include "app/FileTypes.h"
#include "core/CopyTree.h"
#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "project/ProjectDocument.h"
#include "app/AppHooks.h"
#include "projectwindow/ProjectWinHooks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSelectHeadline = QStringLiteral("Please select an item.");
const QString kSelectDetail = QStringLiteral(
    "Select an item from the list before choosing to view, edit, move, delete, etc.");
const QString kNotModified = QStringLiteral("The selected file could not be modified.");
const QString kCannotOpen = QStringLiteral("The selected file cannot be opened.");
const QString kMissingDetail = QStringLiteral(
    "The file is either missing, invalid or corrupt. Check to make sure the file is a valid file "
    "type and has not been moved or deleted.");
const QString kOpenHeadline =
    QStringLiteral("The selected file is currently open in the Code Editor.");
const QString kOpenDetail = QStringLiteral(
    "You must close that file's Code Editor window before renaming, moving or deleting the file.");
const QString kPopulatedHeadline = QStringLiteral(
    "Moving or deleting populated folders is not yet supported by Quillpath.");
const QString kPopulatedDetail =
    QStringLiteral("You can move or delete individual files and delete empty folders.");
const QString kTakenHeadline =
    QStringLiteral("That filename is already taken by a file in that location.");
const QString kTakenMoveDetail =
    QStringLiteral("Choose a different name before renaming or moving the selected file.");
const QString kTakenImportDetail =
    QStringLiteral("Choose a different name before importing the selected file.");
const QString kInvalidHeadline =
    QStringLiteral("That filename is invalid or contains illegal characters.");
const QString kInvalidDetail = QStringLiteral(
    "Choose a different filename. Do NOT use colons, slashes or question marks.");
const QString kLinkDetail = QStringLiteral(
    "Do you want Quillpath to check for any affected links in your TOC and HTML pages?");
const QString kOutsideHeadline =
    QStringLiteral("The selected folder is not inside your source files folder.");
const QString kOutsideDetail =
    QStringLiteral("Choose new location within your source help folder to move item.");
const QString kProjectHeadline =
    QStringLiteral("The selected item holds the project file or the source files folder.");
const QString kProjectDetail =
    QStringLiteral("It cannot be renamed, moved or deleted while the project is open.");

void warn(const QString& headline, const QString& detail) {
    QPGlobals::AlertWarning(headline, detail);
}

// The file system's refusal, for the detail line.
QString refusal(const QString& reason) {
    return QStringLiteral("The file system refused the change: ") + reason;
}

// lstat does not follow links, so a link whose target is gone still counts as an entry. The tests
// for a taken name rely on this, where QFileInfo::exists would call such a name free.
bool lstatOf(const QString& path, struct stat* st) {
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

// A path that cannot be read is reported as no link.
bool isLink(const QString& path) {
    struct stat st {};
    return lstatOf(path, &st) && S_ISLNK(st.st_mode);
}

// Whether the exact name is an entry of folder (a case-insensitive file
// system answers lstat for any spelling).
bool listsExactName(const QString& folder, const QString& name) {
    for (const QFileInfo& entry : listFolderSorted(folder))
        if (entry.fileName() == name)
            return true;
    return false;
}

// Works on the path text, so for a link this is the folder that holds the link, not the one that
// holds its target.
QString parentOf(const QString& item) {
    return QFileInfo(item).absolutePath();
}

QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? QDir::homePath() : desktop;
}

// The folder that holds a chosen item, for the next dialog's start.
QString holderOrDesktop(const QString& item) {
    const QString holder = parentOf(item);
    return holder.isEmpty() || !QFileInfo(holder).isDir() ? desktopFolder() : holder;
}

// A dialog's answer as a clean absolute path; empty stays empty.
QString chosen(const QString& path) {
    // Cleaning also drops a trailing slash. For "/a/b/" QFileInfo::fileName() would be empty, and
    // the import code builds the copy's path from that name.
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool sameFolder(const QString& a, const QString& b) {
    // Canonical paths resolve links, so two routes to one folder compare equal. The canonical path
    // of a missing folder is empty, and the test below keeps two missing folders from counting as
    // the same.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

}  // namespace

SourceFileOps::SourceFileOps(ProjectDocument& project) : m_project(project) {}

QString SourceFileOps::sourceFolder() const {
    // Read from the project on each call, so there is no second copy of the folder to keep in
    // step.
    return m_project.pjdir;
}

// --- Selection and status line ------------------------------------------------

bool SourceFileOps::requireOne(int selectedCount) {
    if (selectedCount == 1)
        return true;
    warn(kSelectHeadline, kSelectDetail);
    return false;
}

// CalcFileSize is given a 32-bit number, so the range is tested before the cast; a larger size
// would lose its upper bits.
QString SourceFileOps::sizeText(qint64 bytes) {
    if (bytes <= std::numeric_limits<qint32>::max())
        return QPGlobals::CalcFileSize(static_cast<qint32>(bytes));
    // Beyond the 32-bit range: megabytes cut (not rounded) two digits after the point.
    const qint64 hundredths = bytes / 10000;
    // 2345678901 bytes give 234567 hundredths, shown as "2345.67 MB". The second part is padded to
    // two digits, so 5 hundredths appear as "05" and not as "5".
    return QStringLiteral("%1.%2 MB")
        .arg(hundredths / 100)
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString SourceFileOps::statusText(const QString& shownName, qint64 bytes,
                                  const QDateTime& created, const QDateTime& modified) {
    const QLocale locale = QLocale::system();
    // A file system that records no creation time yields an invalid birthTime, which is shown as
    // "unknown".
    const auto dateText = [&](const QDateTime& when) {
        return when.isValid() ? locale.toString(when.date(), QLocale::ShortFormat)
                              : QStringLiteral("unknown");
    };
    // The name is joined with + and not put through arg(), so a "%1" inside a file name is shown
    // as it is.
    return QStringLiteral("Selected Source \"") + shownName + QStringLiteral("\" = Size: ") +
           sizeText(bytes) + QStringLiteral(", Created: ") + dateText(created) +
           QStringLiteral(", Modified: ") + dateText(modified);
}

QString SourceFileOps::statusLine(const QString& shownName, const QString& item) {
    // exists() follows links, so a link whose target is gone gets the "could not be found" text.
    const QFileInfo info(item);
    if (item.isEmpty() || !info.exists())
        return QStringLiteral("The selected file could not be found.");
    return statusText(shownName, info.size(), info.birthTime(), info.lastModified());
}

// Uses the first opener available: the media window, then the system hook, then an external URL.
// The hooks report nothing back, so true from them means the file was handed over, not that it
// could be shown. Only the media window receives the kind.
bool SourceFileOps::openMediaFile(const QString& file, const QString& kind) {
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        warn(kCannotOpen, kMissingDetail);
        return false;
    }
    if (ProjectWinHooks::OpenMediaWindow) {
        ProjectWinHooks::OpenMediaWindow(file, kind);
        return true;
    }
    if (AppHooks::OpenWithSystem) {
        AppHooks::OpenWithSystem(file);
        return true;
    }
    return QPGlobals::OpenUrlExternally(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

// --- Checks ------------------------------------------------------------------------

bool SourceFileOps::resolveExisting(const QString& item) const {
    // exists() is false for a link with a missing target, yet the link itself can still be
    // renamed, moved or deleted, so isLink is asked as well.
    if (!item.isEmpty() && (QFileInfo::exists(item) || isLink(item)))
        return true;
    warn(kNotModified, kMissingDetail);
    return false;
}

// True means the file is open and the user has been told, so callers can chain this with || and
// simply return.
bool SourceFileOps::openInCodeWindow(const QString& item) const {
    if (!QPGlobals::IsSrcFileOpen(QFileInfo(item).absoluteFilePath()))
        return false;
    warn(kOpenHeadline, kOpenDetail);
    return true;
}

bool SourceFileOps::touchesProject(const QString& item) const {
    // Renaming, moving or unlinking a link leaves its target alone.
    if (isLink(item))
        return false;
    // The item is the outer path in both tests: with the source folder at /a/docs, the items /a
    // and /a/docs are held back, while /a/docs/x.htm is not. The empty checks keep an unset
    // project path out of the comparison.
    const bool holds = (!m_project.qpjfile.isEmpty() && isSameOrInside(m_project.qpjfile, item)) ||
                       (!sourceFolder().isEmpty() && isSameOrInside(sourceFolder(), item));
    if (holds)
        warn(kProjectHeadline, kProjectDetail);
    return holds;
}

// Tells whether giving item this name would collide with another entry of folder. The item's own
// entry does not count, so that a change of letter case alone stays possible.
bool SourceFileOps::nameTaken(const QString& folder, const QString& name, const QString& item) {
    struct stat entry {};
    if (!lstatOf(folder + QLatin1Char('/') + name, &entry))
        return false;
    // Inode numbers are unique only within one device, so both values must match. An item that
    // cannot be read counts as different, and the name as taken.
    struct stat self {};
    if (!lstatOf(item, &self) || entry.st_dev != self.st_dev || entry.st_ino != self.st_ino)
        return true;
    // The same file: on a case-insensitive file system the item itself; a
    // second hard link of the item is a separate entry and counts.
    const QString own = QFileInfo(item).fileName();
    // Take Page.htm renamed to page.htm. On a case-insensitive file system both spellings reach
    // one inode but the folder lists only one of them, so the name is free. Two hard links are
    // both listed, so the name is taken. An unchanged name is not a collision.
    return own != name && listsExactName(folder, name) && listsExactName(folder, own);
}

bool SourceFileOps::invalidName(const QString& name) {
    // "." and ".." name folders that already exist, so they cannot be given to an item.
    if (name.isEmpty() || name == QLatin1String(" ") || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return true;
    // This is stricter than the file system, since Linux itself would accept a colon, a backslash
    // or a question mark in a name.
    for (const QChar c : name)
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c == QLatin1Char('?'))
            return true;
    return false;
}

// Renames while refusing a name that is in use. One inode under both names, a kernel rename that
// will not replace, and a file system without such a rename are handled separately. On failure
// error, which may be null, receives the system's text.
bool SourceFileOps::renameNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    struct stat a {}, b {};
    // A match means both paths lead to one file, either as two spellings of one entry or as two
    // hard links. renameat2 with the no-replace flag would refuse a new spelling because the name
    // exists, so this case needs its own path.
    const bool sameFile = lstatOf(from, &a) && lstatOf(to, &b) && a.st_dev == b.st_dev &&
                          a.st_ino == b.st_ino;
    int rc;
    if (sameFile) {
        const QFileInfo f(from), t(to);
        // The listing tells the two apart: hard links appear under both names, a respelled entry
        // under one only.
        if (f.absolutePath() == t.absolutePath() && f.fileName() != t.fileName() &&
            listsExactName(t.absolutePath(), t.fileName()) &&
            listsExactName(f.absolutePath(), f.fileName())) {
            // Two hard links of one file: rename() would do nothing.
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(EEXIST));
            return false;
        }
        // A new spelling of the same entry (a case-insensitive file system).
        rc = ::rename(src.constData(), dst.constData());
    } else {
        // With this flag the kernel tests for the target and renames in one step, and fails with
        // EEXIST if the name exists.
        rc = ::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE);
        // Only these two errors lead to the fallback. Others, such as a missing permission, are
        // real refusals and keep their errno for the message.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // The file system has no non-replacing rename.
            struct stat there {};
            if (lstatOf(to, &there)) {
                // rc still holds the failure from renameat2, so setting errno is enough to have
                // the taken name reported below.
                errno = EEXIST;
            } else {
                rc = ::rename(src.constData(), dst.constData());
            }
        }
    }
    if (rc != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// Call this before a rename begins: finishRename does not look for an open Code Editor window
// itself.
bool SourceFileOps::canStartRename(const QString& item) const {
    return resolveExisting(item) && !openInCodeWindow(item);
}

void SourceFileOps::offerLinks(const LinkChange& change) {
    // The updater is an optional callback. Without it the disk change stands and the links stay as
    // they were.
    if (!LinkManager)
        return;
    LinkManager(change);
    // The link updater's broadcasts marked the project; renew the mark.
    if (QPGlobals::needtosave)
        m_project.NeedSaving(true);
}

// --- Rename ------------------------------------------------------------------------

SourceFileOps::RenameResult SourceFileOps::finishRename(const QString& item,
                                                        const QString& oldText,
                                                        const QString& newText) {
    RenameResult result;
    // An unchanged name ends here, before any check, warning or question.
    if (newText == oldText)
        return result;
    // From here a plain return means Refused; only a cancelled question and a completed rename set
    // another outcome.
    result.outcome = RenameResult::Refused;
    if (item.isEmpty() || !(QFileInfo::exists(item) || isLink(item)) ||
        !QFileInfo(parentOf(item)).isDir()) {
        warn(kNotModified, kMissingDetail);
        return result;
    }
    const QString folder = parentOf(item);
    // A name that cannot be an entry of the folder is left to the name test.
    const bool plainName = !newText.isEmpty() && !newText.contains(QLatin1Char('/')) &&
                           newText != QLatin1String(".") && newText != QLatin1String("..");
    // This comes before the character test, so a name like "a?b.htm" that already exists is
    // reported as taken, not as invalid.
    if (plainName && nameTaken(folder, newText, item)) {
        warn(kTakenHeadline, kTakenMoveDetail);
        return result;
    }
    if (invalidName(newText)) {
        warn(kInvalidHeadline, kInvalidDetail);
        return result;
    }
    // Tested before the question, so the user is not asked about links for a rename that cannot
    // take place.
    if (touchesProject(item))
        return result;
    const int answer = QPGlobals::AlertChoice(
        QStringLiteral("Renaming this file may affect your link references."), kLinkDetail,
        QPGlobals::StyleRename);
    if (answer != 1 && answer != 2) {
        result.outcome = RenameResult::Cancelled;
        return result;
    }
    // The old path is kept because after the rename item no longer leads to the file, and the link
    // updater needs both paths.
    const QString oldPath = QFileInfo(item).absoluteFilePath();
    const QString newPath = folder + QLatin1Char('/') + newText;
    QString error;
    if (!renameNoReplace(oldPath, newPath, &error)) {
        warn(kNotModified, refusal(error));
        return result;
    }
    result.outcome = RenameResult::Renamed;
    result.newPath = newPath;
    if (answer == 1)
        offerLinks({newPath, oldPath, newPath, LinkChange::LinkChangeRename});
    return result;
}

// --- Move --------------------------------------------------------------------------

SourceFileOps::MoveResult SourceFileOps::moveInto(const QString& item, const QString& destination,
                                                  int answer) {
    // The last step shared by the dialog and the drag. Callers have already checked the item and
    // asked the question, and pass the answer in; a refusal returns the result without a new path.
    MoveResult result;
    // The source folder itself counts as inside, so files can be moved back to the top level.
    if (!isSameOrInside(destination, sourceFolder())) {
        warn(kOutsideHeadline, kOutsideDetail);
        return result;
    }
    const QString name = QFileInfo(item).fileName();
    const QString target = QDir(destination).absoluteFilePath(name);
    struct stat st {};
    // The item itself is found here if the chosen folder is the one it is already in, so such a
    // move is reported as a taken name. DragToFolder filters that case out earlier.
    if (lstatOf(target, &st)) {
        warn(kTakenHeadline, kTakenMoveDetail);
        return result;
    }
    const QString oldPath = QFileInfo(item).absoluteFilePath();
    QString error;
    if (!renameNoReplace(oldPath, target, &error)) {
        warn(kNotModified, refusal(error));
        return result;
    }
    result.moved = true;
    result.newPath = target;
    if (answer == 1)
        offerLinks({target, oldPath, target, LinkChange::LinkChangeMove});
    return result;
}

SourceFileOps::MoveResult SourceFileOps::SourceFileMove(const QString& item) {
    if (!resolveExisting(item))
        return {};
    // Real folders are refused whatever they hold. A link to a folder passes, because only the
    // link is moved.
    if (QFileInfo(item).isDir() && !isLink(item)) {
        warn(kPopulatedHeadline, kPopulatedDetail);
        return {};
    }
    if (openInCodeWindow(item) || touchesProject(item))
        return {};
    // The question comes before the folder dialog; its answer is kept until moveInto needs it.
    const int answer = QPGlobals::AlertChoice(
        QStringLiteral("Moving this file may affect your link references."), kLinkDetail,
        QPGlobals::StyleMove);
    if (answer != 1 && answer != 2)
        return {};
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Select New Location");
    dialog.prompt = QStringLiteral("Choose new location within your source help folder to move item.");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = sourceFolder();
    const QString destination = chosen(Prompts::current().chooseFolder(dialog));
    if (destination.isEmpty())
        return {};
    if (!QFileInfo(destination).isDir()) {
        warn(kCannotOpen, kMissingDetail);
        return {};
    }
    return moveInto(item, destination, answer);
}

// Only the folder that holds target matters, not the position among its files. A drop beside a
// file of the same folder therefore ends quietly in DragToFolder, with nothing moved on disk.
SourceFileOps::MoveResult SourceFileOps::DragReorder(const QString& item, const QString& target) {
    if (!resolveExisting(item) || openInCodeWindow(item))
        return {};
    if (target.isEmpty() || !(QFileInfo::exists(target) || isLink(target))) {
        warn(kNotModified, kMissingDetail);
        return {};
    }
    return DragToFolder(item, parentOf(target));
}

SourceFileOps::MoveResult SourceFileOps::DragToFolder(const QString& item,
                                                      const QString& destination) {
    if (!resolveExisting(item) || openInCodeWindow(item))
        return {};
    // These drops end without a message. The test precedes the one for folders, so dragging a
    // folder within its own parent does not bring up the warning about populated folders.
    if (destination.isEmpty() || !QFileInfo(destination).isDir() ||
        sameFolder(destination, parentOf(item)))
        return {};
    if (QFileInfo(item).isDir() && !isLink(item)) {
        warn(kPopulatedHeadline, kPopulatedDetail);
        return {};
    }
    if (touchesProject(item))
        return {};
    const int answer = QPGlobals::AlertChoice(
        QStringLiteral("Moving this file may affect your link references."), kLinkDetail,
        QPGlobals::StyleMove);
    if (answer != 1 && answer != 2)
        return {};
    // The drop target can lie outside the source folder or already hold the name; moveInto tests
    // for both.
    return moveInto(item, destination, answer);
}

// --- Delete ------------------------------------------------------------------------

bool SourceFileOps::SourceFileDelete(const QString& item) {
    if (!resolveExisting(item))
        return false;
    const QString path = QFileInfo(item).absoluteFilePath();
    // Only real folders take this branch. A link to a folder is treated like a file further down,
    // so its target keeps its contents.
    if (QFileInfo(item).isDir() && !isLink(item)) {
        // A visible entry, or any folder (a hidden ".git" too), makes the
        // folder populated; hidden files and links go without a question.
        const QFileInfoList entries = listFolderSorted(path);
        // The whole listing is checked before the first unlink, so a populated folder is refused
        // with nothing removed from it.
        for (const QFileInfo& entry : entries) {
            if (!entry.fileName().startsWith(QLatin1Char('.')) ||
                (entry.isDir() && !entry.isSymLink())) {
                warn(kPopulatedHeadline, kPopulatedDetail);
                return false;
            }
        }
        if (touchesProject(item))
            return false;
        for (const QFileInfo& entry : entries) {
            if (::unlink(QFile::encodeName(entry.absoluteFilePath()).constData()) != 0) {
                warn(kNotModified, refusal(QString::fromLocal8Bit(std::strerror(errno))));
                return false;
            }
        }
        // rmdir fails on a folder that is not empty, so an entry added since the listing stops the
        // deletion here.
        if (::rmdir(QFile::encodeName(path).constData()) != 0) {
            warn(kNotModified, refusal(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        return true;
    }
    if (openInCodeWindow(item) || touchesProject(item))
        return false;
    const int answer = QPGlobals::AlertChoice(
        QStringLiteral("Permanently Deleting this file may affect your link references."),
        kLinkDetail, QPGlobals::StyleDeleteFile);
    if (answer != 1 && answer != 2)
        return false;
    // unlink removes the entry directly, without a trash folder; for a link it removes the link
    // and leaves the target.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        warn(kNotModified, refusal(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (answer == 1)
        offerLinks({sourceFolder(), path, QStringLiteral("#"), LinkChange::LinkChangeDelete});
    return true;
}

// --- Create and import ---------------------------------------------------------------

QString SourceFileOps::askNewPageLocation() {
    // Only asks for a path and writes no file. An empty answer from the dialog is passed on as an
    // empty string.
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("New HTML Page");
    dialog.prompt = QStringLiteral("Enter a filename with file extension (.htm or .html)");
    dialog.acceptLabel = QStringLiteral("Save");
    dialog.directory = sourceFolder();
    dialog.suggestedName = QStringLiteral("untitled") + QPGlobals::defhfext;
    dialog.filter = FileTypes::TextHtml().dialogFilter();
    return chosen(Prompts::current().saveFile(dialog));
}

QString SourceFileOps::CreateCSSFile() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("New CSS File");
    dialog.prompt = QStringLiteral("Enter a filename with CSS file extension (.css)");
    dialog.acceptLabel = QStringLiteral("Save");
    dialog.directory = sourceFolder();
    dialog.suggestedName = QStringLiteral("untitled.css");
    dialog.filter = FileTypes::TextCss().dialogFilter();
    const QString file = chosen(Prompts::current().saveFile(dialog));
    if (file.isEmpty())
        return {};
    if (!QPGlobals::writeFileAtomic(file, QByteArray(" "))) {
        warn(kNotModified, kMissingDetail);
        return {};
    }
    return QFileInfo(file).absoluteFilePath();
}

QString SourceFileOps::freeFolderName(const QString& folder) {
    const QDir dir(folder);
    QString name = QStringLiteral("untitled folder");
    struct stat st {};
    // If "untitled folder" and "untitled folder 1" exist, the loop ends with "untitled folder 2".
    // Any entry blocks a name, including a file or a link without a target.
    for (int counter = 1; lstatOf(dir.absoluteFilePath(name), &st); ++counter)
        name = QStringLiteral("untitled folder ") + QString::number(counter);
    return name;
}

QString SourceFileOps::CreateSubFolder() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Select Folder Location");
    dialog.prompt = QStringLiteral("Select the location for the new folder.");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = sourceFolder();
    const QString folder = chosen(Prompts::current().chooseFolder(dialog));
    if (folder.isEmpty())
        return {};
    const QString created = QDir(folder).absoluteFilePath(freeFolderName(folder));
    // mkdir also fails when the name exists, so an entry created since freeFolderName looked is
    // not returned as a new folder.
    if (!QFileInfo(folder).isDir() || !QDir().mkdir(created)) {
        warn(QStringLiteral("The new folder could not be created."),
             QStringLiteral("Check that the selected location exists and that you may write "
                            "there."));
        return {};
    }
    return created;
}

namespace {

// The destination of an import: chosen, existing, and free of the name.
QString importDestination(const QString& item, const QString& sourceFolder) {
    // An empty result means the user cancelled or has already seen a warning, so callers return
    // without a message of their own.
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Select Destination Folder");
    dialog.prompt = QFileInfo(item).isDir() ? QStringLiteral("Choose location to copy imported folder.")
                                            : QStringLiteral("Choose location to copy imported file.");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = sourceFolder;
    const QString destination = chosen(Prompts::current().chooseFolder(dialog));
    if (destination.isEmpty())
        return {};
    if (!QFileInfo(destination).isDir()) {
        warn(kCannotOpen, kMissingDetail);
        return {};
    }
    struct stat st {};
    // This also stops an import into the folder the item already lies in, because the item is
    // found there under its own name.
    if (lstatOf(QDir(destination).absoluteFilePath(QFileInfo(item).fileName()), &st)) {
        warn(kTakenHeadline, kTakenImportDetail);
        return {};
    }
    return destination;
}

// Copies and reports what was not copied; the copy's path when it exists.
QString importCopy(const QString& item, const QString& destination) {
    // The copy keeps the item's name. The lstat calls below use this path to tell whether anything
    // arrived.
    const QString copy = QDir(destination).absoluteFilePath(QFileInfo(item).fileName());
    try {
        const CopyReport report = copyTree(item, destination);
        if (!report.ok()) {
            // Say what came in and name what was left out (links leading
            // outside, items that could not be read).
            struct stat st {};
            const QString name = QFileInfo(item).fileName();
            warn(lstatOf(copy, &st)
                     ? QStringLiteral("\"%1\" was imported, but some of its items were left out.").arg(name)
                     : QStringLiteral("\"%1\" could not be imported.").arg(name),
                 QStringLiteral("These items were left out:\n") + report.message());
        }
    } catch (const std::exception& e) {
        warn(kCannotOpen, QString::fromUtf8(e.what()));
    }
    // The disk decides the result, not the warnings: a partial copy returns its path, even after
    // an exception, so the caller can still show it.
    struct stat st {};
    return lstatOf(copy, &st) ? copy : QString();
}

}  // namespace

QString SourceFileOps::ImportFileItem() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Import File");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = QPGlobals::mostrecentdir;
    const QString file = chosen(Prompts::current().openFile(dialog));
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    // Stored before the destination is chosen, so the next dialog starts here even if this import
    // is cancelled.
    QPGlobals::mostrecentdir = holderOrDesktop(file);
    const QString destination = importDestination(file, sourceFolder());
    if (destination.isEmpty())
        return {};
    return importCopy(file, destination);
}

QString SourceFileOps::ImportSubFolder() {
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Import Folder");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = QPGlobals::mostrecentdir;
    const QString folder = chosen(Prompts::current().chooseFolder(dialog));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    QPGlobals::mostrecentdir = holderOrDesktop(folder);
    const QString destination = importDestination(folder, sourceFolder());
    if (destination.isEmpty())
        return {};
    // Importing /a/docs into /a/docs/old would place the copy inside the tree being read.
    if (isSameOrInside(destination, folder)) {
        warn(QStringLiteral("A folder cannot be imported into itself."),
             QStringLiteral("Choose a destination folder outside the folder you import."));
        return {};
    }
    // isDir() follows links, so a link to a folder gets through the first test and is turned away
    // here.
    if (isLink(folder)) {
        warn(kCannotOpen, QStringLiteral("Links to folders are not imported: ") + folder);
        return {};
    }
    return importCopy(folder, destination);
}

// --- Source folder -----------------------------------------------------------------

bool SourceFileOps::SourceLocChange() {
    try {
        const int answer = QPGlobals::AlertChoice(
            QStringLiteral("WARNING! Switching to a different Source Files folder may invalidate "
                           "the source links assigned to your TOC topics."),
            QStringLiteral("This action is only recommended for users who need to redirect "
                           "Quillpath to the new location of their original Source Files folder "
                           "if it was moved or transferred."),
            QPGlobals::StyleChange);
        // Only 1 goes on; unlike the link questions, 2 is no consent here.
        if (answer != 1)
            return false;
        Prompts::FileDialog dialog;
        dialog.title = QStringLiteral("Select Location of Source Files");
        dialog.prompt = QStringLiteral("Choose the existing location of your source files.");
        dialog.acceptLabel = QStringLiteral("Select");
        dialog.directory = QPGlobals::mostrecentdir;
        const QString folder = chosen(Prompts::current().chooseFolder(dialog));
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return false;
        QPGlobals::mostrecentdir = folder;
        // A missing pointer becomes an empty node, so it meets the same test as an element that is
        // not there.
        pugi::xml_node source =
            m_project.qpjxmlsource.isNull() ? pugi::xml_node() : *m_project.qpjxmlsource;
        if (!source)
            throw QPError("The project has no Source element.");
        // The reference is the element's text; a missing text child is added.
        if (!source.text().set(QPGlobals::SaveFileRef(folder).toUtf8().constData()))
            throw QPError("The source folder reference could not be stored.");
        // Reached only after the reference was stored in the XML, so a failure there leaves the
        // project on its old folder.
        m_project.setSourceFolder(QFileInfo(folder).absoluteFilePath());
        m_project.NeedSaving(true);
        return true;
    } catch (const std::exception&) {
        // The user gets this general message whatever was thrown; the exception's own text is not
        // shown.
        warn(kCannotOpen, kMissingDetail);
        return false;
    }
}
