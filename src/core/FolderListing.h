#pragma once

#include <QFileInfoList>
#include <QString>

// The one order in which every folder walk visits a folder's items: by name
// ignoring letter case, ties broken by exact comparison. Includes hidden
// items (names starting with "."); never "." or "..", nor the program's own
// temporary files (see TempFiles). Links are listed as themselves, not
// followed. Files of the folder left torn by a save that did not finish are
// put back first (see TempFiles::restoreBackups and takeRestored).
QFileInfoList listFolderSorted(const QString& folder);

// The folder of shipped run-time files: $QUILLPATH_RESOURCES when set,
// else "resources" beside the program.
QString resourcesFolder();
