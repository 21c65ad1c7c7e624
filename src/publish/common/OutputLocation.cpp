/*
 * Turns a typed name into an output path in one pass: name check, folder dialog, source-folder
 * check, clash with an existing item, creation. Each refusal returns at once, so a later step can
 * rely on what the earlier ones ruled out. pathContains serves two opposite checks, first that the
 * target is not inside the source folder, then that an item in the way does not hold the project.
 * QPGlobals::userpubdir carries the last folder from one call to the next: the dialog opens there,
 * and it is set after a success and after a clash that was cancelled or not settled.
 */
#include "publish/common/OutputLocation.h"

#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "core/FileHelpers.h"
#include "core/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

const char* const kWritable =
    "Make sure the selected directory is writeable or choose a different directory for publishing.";

// canonicalFilePath gives an empty string for a path that does not exist, hence the second form.
// An empty path stays empty instead of turning into the working directory, and pathContains relies
// on that to answer false.
QString canonicalOrClean(const QString& path) {
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool exists(const QString& path) {
    // A dangling link is an item too.
    const QFileInfo info(path);
    // QFileInfo::exists follows a link and is false when its target is gone; isSymLink looks at
    // the link itself, which still occupies the name.
    return info.exists() || info.isSymLink();
}

OutputLocationResult noLocation(bool clearName) {
    OutputLocationResult r;
    r.outcome = OutputLocationResult::Outcome::NoLocation;
    r.clearName = clearName;
    return r;
}

}  // namespace

bool trashOutputItem(const QString& path, bool stampBeforeName, QString* why) {
    const QFileInfo info(path);
    const QString stamp = QPGlobals::GetTimeStamp();
    // With the stamp S, an item "Help" becomes "HelpS", or "SHelp" when the stamp goes first. The
    // parent folder stays the same, so this is a plain rename and no data is copied.
    const QString stamped = info.absolutePath() + QLatin1Char('/') +
                            (stampBeforeName ? stamp + info.fileName() : info.fileName() + stamp);
    // The plain rename further down can replace an item, so a taken name is turned away before
    // either call is tried.
    if (exists(stamped)) {
        if (why)
            *why = QStringLiteral("an item named \"%1\" is in the way").arg(QFileInfo(stamped).fileName());
        return false;
    }
    // Within its own folder, never over an item that came in the meantime.
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(stamped);
    // RENAME_NOREPLACE makes the system refuse a taken name in the same step as the rename. EINVAL
    // or ENOSYS means that the file system or the kernel lacks this call or flag, and only then is
    // the plain rename used; EEXIST is a real clash and stays a failure.
    int renamed = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS))
        renamed = ::rename(from.constData(), to.constData());
    if (renamed != 0) {
        // errno still belongs to whichever rename ran last, so it is read before any other call
        // can change it.
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A failed move leaves the stamped item; not reported.
    moveToTrash(stamped);
    return true;
}

bool pathContains(const QString& folder, const QString& inner) {
    const QString f = canonicalOrClean(folder);
    const QString i = canonicalOrClean(inner);
    // An empty side must not match: an empty folder would get the prefix "/" below and seem to
    // contain every absolute path.
    if (f.isEmpty() || i.isEmpty())
        return false;
    if (f == i)
        return true;
    // The closing slash keeps the comparison to whole folder names: "/work/src" contains
    // "/work/src/a" but not "/work/src2". The root already ends in a slash, and a second one would
    // match nothing.
    const QString prefix = f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    return i.startsWith(prefix);
}

// A plain `return {}` gives the outcome Unchanged, while noLocation marks a choice that was begun
// and failed. Its argument says whether the typed name is to be cleared as well.
OutputLocationResult chooseOutputLocation(const OutputLocationRequest& request) {
    const QString name = request.name;

    // 1. Name check.
    if (name.isEmpty()) {
        QPGlobals::AlertWarning(QStringLiteral("Required Field: Help Folder Name"),
                                QStringLiteral("Please add data to that required field."));
        return {};
    }
    // The name becomes one path component. A slash or ".." would lead to another folder, "." would
    // mean the chosen folder itself, and a zero character would cut the path short in the system
    // calls.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        QPGlobals::AlertWarning(
            QStringLiteral("The help folder name cannot be used."),
            QStringLiteral("A folder name may not be \".\" or \"..\" and may not contain \"/\". "
                           "Please enter another name."));
        return {};
    }

    // 2. Folder dialog.
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("Select Location");
    dialog.prompt = QStringLiteral("Where do you want to save your published help system?");
    dialog.acceptLabel = QStringLiteral("Select");
    dialog.directory = QPGlobals::userpubdir;
    const QString chosen = Prompts::current().chooseFolder(dialog);
    if (chosen.isEmpty())
        return {};
    // Links are resolved before the checks, so a link elsewhere that leads into the source folder
    // is recognised as being inside it.
    const QString c = canonicalOrClean(chosen);

    // 3. Never inside the source folder, at any depth.
    if (!request.sourceFolder.isEmpty() && pathContains(request.sourceFolder, c)) {
        QPGlobals::AlertWarning(
            QStringLiteral("Please choose another location. Do NOT publish to your source files folder."),
            QStringLiteral("Publishing the pages from your source files folder to your source files "
                           "folder will cause an endless loop, so choose another publish location."));
        return noLocation(false);
    }

    const QString suffix = request.volume ? QStringLiteral(".vv") : QString();
    const QString targetName = name + suffix;
    const QString target = c + QLatin1Char('/') + targetName;
    bool replaceExisting = false;

    // 4.-6. A clash with an existing item.
    if (exists(target)) {
        // The item itself, not a link's target, would be renamed or moved.
        const QString itemPath = QFileInfo(target).isSymLink() ? QDir::cleanPath(target) : canonicalOrClean(target);
        // The question is now whether the project lies inside the item. With a source folder
        // "/work/Help/src" and a target "/work/Help", moving the target would carry the sources
        // away, so no choice is offered.
        const bool holdsProject =
            (!request.sourceFolder.isEmpty() && pathContains(itemPath, request.sourceFolder)) ||
            (!request.projectFile.isEmpty() && pathContains(itemPath, request.projectFile));
        if (holdsProject) {
            QPGlobals::AlertWarning(
                QStringLiteral("Please choose another location or name. That item holds your project."),
                QStringLiteral("The existing item of that name is or contains your project file or your "
                               "source files folder, so it cannot be renamed or moved to the Trash."));
            return noLocation(false);
        }

        const int answer = QPGlobals::AlertChoice(
            QStringLiteral("That filename is already taken by a file in that location."),
            request.volume
                ? QStringLiteral("Press CANCEL to choose a different name for your Virtual Volume, or press RENAME "
                                 "or OVERWRITE to rename or delete the older conflicting file so that you may "
                                 "publish your new Virtual Volume with the submitted name.")
                : QStringLiteral("Press CANCEL to choose a different name for your help folder, or press RENAME "
                                 "or OVERWRITE to rename or delete the older conflicting folder so that you may "
                                 "publish your new help folder with the submitted name."),
            7);
        // Answer 1 overwrites, 3 renames, and any other value counts as a cancel. For a volume the
        // old file stays in place here, so a run that fails has not yet cost the author the
        // previous volume.
        if (answer == 1 && request.volume) {
            // The old volume goes when the new one is complete (the run).
            replaceExisting = true;
        } else if (answer == 1) {
            trashOutputItem(target, request.stampBeforeName);
        } else if (answer == 3) {
            int n = 0;
            // The old item gets the number and the new output keeps the typed name. The first
            // candidate is the taken name itself, so the loop runs at least once: with "Guide.vv"
            // and "Guide 1.vv" present, n reaches 2 and the old file becomes "Guide 2.vv".
            QString candidate = targetName;
            while (exists(c + QLatin1Char('/') + candidate)) {
                ++n;
                candidate = name + QLatin1Char(' ') + QString::number(n) + suffix;
            }
            QFile::rename(target, c + QLatin1Char('/') + candidate);
        } else {
            // The folder was acceptable and only the name clashed, so the folder is remembered for
            // the next dialog and the name is cleared.
            QPGlobals::userpubdir = c;
            return noLocation(true);
        }
        // Neither the move nor the rename has its result checked above; what counts is whether the
        // path is free now. A volume to be replaced later is exempt, since its old file is meant
        // to be there still.
        if (!replaceExisting && exists(target)) {
            QPGlobals::userpubdir = c;
            QPGlobals::AlertWarning(answer == 1 ? QStringLiteral("The exsiting file could not be overwritten.")
                                                : QStringLiteral("The filename could not be renamed."),
                                    QString::fromLatin1(kWritable));
            return noLocation(true);
        }
    }

    // 7. Creation (a volume is written by the run itself).
    if (!request.volume && (!QDir().mkdir(target) || !QFileInfo(target).isDir())) {
        // mkdir creates a single level and fails when the name is taken, so an item that appeared
        // after the clash check ends here and is not adopted as the output folder.
        QPGlobals::AlertWarning(QStringLiteral("Your help folder could not be created."),
                                QString::fromLatin1(kWritable));
        return noLocation(true);
    }

    // 8. Success.
    QPGlobals::userpubdir = c;
    OutputLocationResult r;
    r.outcome = OutputLocationResult::Outcome::Chosen;
    r.folder = target;
    r.replaceExisting = replaceExisting;
    // For "/home/pub" and "Guide" the label is ".../pub/Guide". The root has no file name, which
    // would leave an empty part between two slashes, so it gives ".../Guide".
    const QString parentName = QFileInfo(c).fileName();
    r.label = parentName.isEmpty() ? QStringLiteral(".../") + targetName
                                   : QStringLiteral(".../") + parentName + QLatin1Char('/') + targetName;
    return r;
}
