#pragma once

#include <QString>
#include <optional>

// What the New Project and import-set windows check and make before they
// hand a project to the project document's creation routine.
namespace ProjectChecks {

// A refused Create or Select: the two texts of the warning.
struct Refusal {
    QString message;
    QString explanation;
    // The control the user needs next: the name field (its whole text
    // selected) or the button that chooses the missing folder.
    enum class Focus { Keep, Name, Location, Source };
    Focus focus = Focus::Keep;
};

// A name the dialogs accept: not empty, not exactly one space, and without
// ":", "/" or "\". Nothing is trimmed.
bool isValidName(const QString& name);

// Whether folder holds an item of that name; a link counts as the item,
// without being followed (a dangling link counts too).
bool itemExists(const QString& folder, const QString& name);

// Whether folder is container itself or lies below it, compared as
// canonical paths (links followed) on whole path segments, so "/a/src2" is
// not inside "/a/src".
bool isSameOrInside(const QString& folder, const QString& container);

// The path display of the project dialogs: ".../" and the folder's parent's
// name, "/" and its own name; a folder right below the root as its path.
QString folderDisplay(const QString& folder);

// The refusal of a project location inside the source-files folder.
Refusal insideRefusal();

// New Project: checks the name and the location, makes the project folder
// and its empty "Source" folder, and calls the creation routine with an
// empty table of contents. A refusal makes nothing (the checks) or leaves
// the folders made so far (the making).
std::optional<Refusal> createNewProject(const QString& name, const QString& location);

// Import: checks the name and both folders, makes the project folder and
// calls the creation routine with the source-files folder and the table of
// contents mode (0 empty, 1 generated).
std::optional<Refusal> createImportedProject(const QString& name, const QString& sourceFolder,
                                             const QString& location, int tocgen);

}  // namespace ProjectChecks
