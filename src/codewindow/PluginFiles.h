#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The plugin folder: one folder per category, each holding "<name>.qpc" files.
namespace PluginFiles {

// The categories in menu order.
const QStringList& categories();

struct Menu {
    QString category;
    QStringList names;  // menu texts, sorted by name
};

// Whether the plugin folder is there; warns when it is not.
bool folderFound(const QString& pluginFolder);

// The menus a plugin folder gives. A missing plugin folder warns and gives
// nothing; a missing category folder warns and gives an empty menu.
std::optional<std::vector<Menu>> buildMenus(const QString& pluginFolder);

struct Source {
    QString declaration;   // the first line
    QString dialogScript;  // the other lines, each ended by a carriage return
};

// The file of a menu text: "<name>.qpc" in the category folder, else the
// entry whose name is shown as that (a name in a Japanese encoding is shown
// decoded, so the text alone does not name its file).
QString pluginPath(const QString& pluginFolder, const QString& category, const QString& name);

// Reads a plugin file (UTF-8, LF or CRLF); nothing when it cannot be read.
std::optional<Source> read(const QString& path);

// The link a file-finder row writes for a chosen file: below the page's
// folder, up from it with "../", or a "file:///" address outside the source
// folder. Spaces and "&" are encoded.
QString fileLink(const QString& file, const QString& sourceFolder, const QString& page);

}  // namespace PluginFiles
