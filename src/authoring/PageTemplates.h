#pragma once

#include <QString>
#include <QStringList>

// The page templates: the items of the templates folder, and the files a
// new page or a new template starts from.
namespace PageTemplates {

// Whether the folder is given and exists as a folder.
bool folderExists(const QString& folder);

// The names of the folder's visible items (files and sub-folders alike) in
// the program's folder order. Hidden items (names starting with ".") are
// left out; links are listed as themselves.
QStringList names(const QString& folder);

// Creates or replaces the file with the single byte 0x20, through a
// temporary file. Throws QPError when it cannot be written.
void writeBlank(const QString& file);

// Copies the template's bytes unchanged to the file (created or replaced,
// through a temporary file). The template is read whole before the file is
// touched. Throws QPError when the template cannot be read (a folder, say)
// or the file cannot be written.
void copyTemplate(const QString& templateFile, const QString& file);

// Renames the item to its name followed by a time stamp and moves it to the
// Trash. When either step fails the item keeps, or gets back, its own name
// and the result is false. `inTrash` receives the path in the Trash.
bool moveToTrashStamped(const QString& item, QString* inTrash = nullptr);

// The two warnings of the new-page dialog and the templates manager: the
// templates folder is missing, or the chosen template cannot be opened.
void folderAlert();
void templateAlert();

}  // namespace PageTemplates
