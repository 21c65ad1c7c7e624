#pragma once

#include <QString>

// Moves a file or folder to the user's Trash. Makes sure the data folder
// that holds the Trash exists first (Qt otherwise falls back to a Trash in
// the current folder). Returns false, changing nothing, when the item could
// not be moved; `inTrash` receives the item's new path.
bool moveToTrash(const QString& path, QString* inTrash = nullptr);
