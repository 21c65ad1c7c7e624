#pragma once

#include <QFileInfoList>
#include <QString>

namespace PageBackup {
struct Outcome;
}

// The one order in which every folder walk visits a folder's items: by name
// ignoring letter case, ties broken by exact comparison. Includes hidden
// items (names starting with "."); never "." or "..", nor the program's own
// temporary files (see TempFiles). Links are listed as themselves, not
// followed. Backups left by saves that did not finish are settled first
// (see PageBackup): what the user should hear of is kept for
// PageBackup::takeRestored, or given in `settled` for the window that lists.
QFileInfoList listFolderSorted(const QString& folder);
QFileInfoList listFolderSorted(const QString& folder, PageBackup::Outcome* settled);

// The folder of shipped run-time files: $QUILLPATH_RESOURCES when set,
// else "resources" beside the program.
QString resourcesFolder();
