/*
 * Finds plugin files in their category folders, splits them into a declaration and a dialog
 * script, and writes the links a page uses to reach a file. The menu names come from buildMenus()
 * without their extension, and pluginPath() turns such a name back into a path that read() can
 * load. fileLink() stands apart from these: it compares resolved paths and picks the shortest
 * relative form it can.
 */
#include "codewindow/PluginFiles.h"

#include "core/FileHelpers.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/TextEncoding.h"

#include <QDir>
#include <QFileInfo>

namespace PluginFiles {

const QStringList& categories() {
    static const QStringList names{"Page", "Format", "Tables", "Style",
                                   "CSS",  "Objects", "Forms", "Special"};
    return names;
}

// Shows the warning itself, so a caller only has to stop on false.
bool folderFound(const QString& pluginFolder) {
    if (!pluginFolder.isEmpty() && QFileInfo(pluginFolder).isDir())
        return true;
    QPGlobals::AlertWarning(QStringLiteral("The Code Plugins folder cannot be found."),
                            QStringLiteral("The Code Plugins folder must reside in the "
                                           "Application Support folder."));
    return false;
}

std::optional<std::vector<Menu>> buildMenus(const QString& pluginFolder) {
    if (!folderFound(pluginFolder))
        return std::nullopt;
    std::vector<Menu> menus;
    for (const QString& category : categories()) {
        // A category whose folder is missing still gets a menu, an empty one, so the result keeps
        // the number and order of categories().
        Menu menu{category, {}};
        const QDir dir(QDir(pluginFolder).filePath(category));
        if (!dir.exists()) {
            QPGlobals::AlertWarning(
                QStringLiteral("The selected plugin category folder cannot be found."),
                QStringLiteral("The plugin category folders must reside in the Code Plugins "
                               "folder."));
        } else {
            for (const QString& entry :
                 dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                               QDir::Name | QDir::IgnoreCase)) {
                QString name = QPGlobals::QPFilenameEncoding(entry);
                if (!name.contains(QLatin1String(".qpc"), Qt::CaseInsensitive))
                    continue;
                menu.names << name.remove(QLatin1String(".qpc"), Qt::CaseInsensitive);
            }
        }
        menus.push_back(menu);
    }
    return menus;
}

// Tries the plain name first, then looks for an entry whose encoded name matches, because the
// menus show encoded names. With no match it returns the plain path, which does not exist as a
// file.
QString pluginPath(const QString& pluginFolder, const QString& category, const QString& name) {
    const QDir dir(QDir(pluginFolder).filePath(category));
    const QString file = name + QStringLiteral(".qpc");
    if (dir.exists(file))
        return dir.filePath(file);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (QPGlobals::QPFilenameEncoding(entry) == file)
            return dir.filePath(entry);
    return dir.filePath(file);
}

// Line ends are unified to a carriage return: "A\r\nb\r\nc\r\n" gives the declaration "A" and the
// script "b\rc\r". An empty file gives an empty declaration, and the script holds at least one
// "\r".
std::optional<Source> read(const QString& path) {
    QByteArray data;
    if (!QPGlobals::readRegularFile(path, &data))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A last line end closes the last line; it starts no empty one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    Source source;
    source.declaration = lines.value(0);
    for (qsizetype i = 1; i < lines.size(); ++i)
        source.dialogScript += lines[i] + QLatin1Char('\r');
    if (source.dialogScript.isEmpty())
        source.dialogScript = QStringLiteral("\r");
    return source;
}

namespace {

// Resolves symbolic links so that two spellings of a path compare equal. A path that does not
// exist has no canonical form and is only made absolute and tidied.
QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// The path below the folder when it lies there.
std::optional<QString> below(const QString& path, const QString& folder) {
    // The closing slash keeps /a/src2 from counting as lying below /a/src.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return std::nullopt;
    return path.mid(prefix.size());
}

QString ups(qsizetype levels) { return QStringLiteral("../").repeated(levels); }

}  // namespace

QString fileLink(const QString& file, const QString& sourceFolder, const QString& page) {
    const QString f = canonical(file);
    const QString source = canonical(sourceFolder);
    const QString pageFolder = QFileInfo(canonical(page)).path();
    const auto inSource = below(f, source);
    if (!inSource)
        return QStringLiteral("file://") + QPGlobals::EncodeSourcePath(f);
    if (const auto inPageFolder = below(f, pageFolder))
        return QPGlobals::EncodeSourcePath(*inPageFolder);
    const QString fileFolder = QFileInfo(f).path();
    // The file lies in a folder above the page: from /p/a/b to /p/a/i.png one level lies between,
    // giving "../i.png".
    if (const auto between = below(pageFolder, fileFolder))
        return QPGlobals::EncodeSourcePath(ups(between->count(QLatin1Char('/')) + 1) + QFileInfo(f).fileName());
    // Otherwise the link climbs to the source folder and descends from there: a page in /p/a/b
    // reaches /p/img/i.png as "../../img/i.png" when the source folder is /p.
    if (const auto pageBelow = below(pageFolder, source))
        return QPGlobals::EncodeSourcePath(ups(pageBelow->count(QLatin1Char('/')) + 1) + *inSource);
    // A page outside the source folder: only the full address reaches the file.
    return QStringLiteral("file://") + QPGlobals::EncodeSourcePath(f);
}

}  // namespace PluginFiles
