/*
 * Validates what the project dialogs collected, makes the folders on disk and then calls
 * QPGlobals::NewQPProject. Both create functions run their checks in a fixed order and stop at the
 * first that fails, returning a Refusal for the dialog to show; an empty optional means that the
 * creation routine was called. The project folder is only made after the name is known to be free.
 */
#include "dialogs/ProjectChecks.h"

#include "core/SourcePaths.h"
#include "project/ProjectRoutines.h"

#include <QDir>
#include <QFileInfo>

namespace ProjectChecks {

namespace {

Refusal invalidName() {
    return {QStringLiteral("That project name contains invalid characters."),
            QStringLiteral("Please choose a different project name.")};
}

// A name of blanks only is as missing as an empty one.
bool isBlank(const QString& name) {
    return name.trimmed().isEmpty();
}

// An empty (or blank) name is a missing one, not an invalid one.
Refusal nameRefusal(const QString& name) {
    if (isBlank(name))
        return {QStringLiteral("Please enter a name for the new project."),
                QStringLiteral("A project needs a name before it can be created.")};
    return invalidName();
}

Refusal missingLocation() {
    return {QStringLiteral("Project file location has not yet been selected."),
            QStringLiteral("You must select a location before a new project can be created."),
            Refusal::Focus::Location};
}

Refusal missingSource() {
    return {QStringLiteral("Source files location has not yet been selected."),
            QStringLiteral("You must select a location before a new project can be created."),
            Refusal::Focus::Source};
}

Refusal notWritable() {
    return {QStringLiteral("A new Quillpath project could not be created."),
            QStringLiteral("Make sure the selected directory is writeable or choose a different "
                           "directory for your new project.")};
}

Refusal nameTaken() {
    return {QStringLiteral("That filename is already taken by a file in that location."),
            QStringLiteral("Choose a different name for your project file."), Refusal::Focus::Name};
}

bool makeFolder(const QString& path) {
    // mkdir also reports failure for a folder that is already there, so its result is ignored and
    // the disk is asked instead. A plain file of that name gives false.
    QDir().mkdir(path);
    return QFileInfo(path).isDir();
}

}  // namespace

bool isValidName(const QString& name) {
    if (isBlank(name))
        return false;
    // These characters could turn the name into a path: "Docs/Guide" joined to the location would
    // point into a folder Docs. "Guide 2.0" passes.
    for (const QChar c : name)
        if (c == QLatin1Char(':') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

bool itemExists(const QString& folder, const QString& name) {
    const QFileInfo info(QDir(folder).filePath(name));
    // exists() follows a link and says false when its target is gone, so isSymLink() is needed to
    // see a dangling link.
    return info.exists() || info.isSymLink();
}

bool isSameOrInside(const QString& folder, const QString& container) {
    // A missing path has no canonical form to compare, so the answer is false. The leading ::
    // calls the global function of the same name, not this one.
    return QFileInfo::exists(folder) && QFileInfo::exists(container) && ::isSameOrInside(folder, container);
}

QString folderDisplay(const QString& folder) {
    // Cleaning drops a trailing slash, which would leave fileName() empty. "/work/manuals/guide/"
    // becomes ".../manuals/guide", while "/guide" and "/" come back whole.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo info(path);
    const QString parent = info.path();
    if (info.fileName().isEmpty() || parent == QLatin1String("/"))
        return path;
    return QStringLiteral(".../") + QFileInfo(parent).fileName() + QLatin1Char('/') +
           info.fileName();
}

Refusal insideRefusal() {
    return {QStringLiteral("Please choose another location. Do NOT save your project within your "
                           "source files folder."),
            QStringLiteral("Copying your source files to a new project within your original source "
                           "files folder will cause an endless loop, so choose another location "
                           "to save your project.")};
}

std::optional<Refusal> createNewProject(const QString& name, const QString& location) {
    if (!isValidName(name))
        return nameRefusal(name);
    if (location.isEmpty())
        return missingLocation();
    const QFileInfo where(location);
    if (!where.isDir() || !where.isWritable())
        return notWritable();
    // Has to come before makeFolder, which accepts an existing folder and would let a new project
    // settle in it.
    if (itemExists(location, name))
        return nameTaken();
    const QString projectFolder = QDir(location).filePath(name);
    if (!makeFolder(projectFolder))
        return notWritable();
    const QString source = QDir(projectFolder).filePath(QStringLiteral("Source"));
    if (!makeFolder(source))
        return notWritable();
    // For "Guide" in "/work" this passes "/work/Guide" and "/work/Guide/Source"; the 0 asks for an
    // empty table of contents.
    QPGlobals::NewQPProject(projectFolder, name, source, 0);
    return std::nullopt;
}

std::optional<Refusal> createImportedProject(const QString& name, const QString& sourceFolder,
                                             const QString& location, int tocgen) {
    if (!isValidName(name))
        return nameRefusal(name);
    // The source is checked ahead of the location, so with both missing the focus goes to the
    // source button first.
    if (sourceFolder.isEmpty())
        return missingSource();
    if (location.isEmpty())
        return missingLocation();
    if (itemExists(location, name))
        return nameTaken();
    // Whether the folder could be made shows in the creation routine's own
    // report.
    const QString projectFolder = QDir(location).filePath(name);
    QDir().mkdir(projectFolder);
    QPGlobals::NewQPProject(projectFolder, name, sourceFolder, tocgen);
    return std::nullopt;
}

}  // namespace ProjectChecks
