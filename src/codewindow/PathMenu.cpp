/*
 * Builds the path menu by climbing from the file's folder to the root: /a/b/c.txt gives b, a and
 * /.
 */
#include "codewindow/PathMenu.h"

#include "app/MenuItems.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace PathMenu {

QMenu* build(const QString& file, QWidget* parent) {
    if (file.isEmpty() || !QFileInfo::exists(file))
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("FPathMenu"));
    QDir folder = QFileInfo(file).absoluteDir();
    while (folder.exists()) {
        const QString name = folder.isRoot() ? QStringLiteral("/") : folder.dirName();
        auto* item = new FPathMenuItem(name, folder.absolutePath(), menu);
        item->setText(name);
        menu->addAction(item);
        // The root is listed before the loop stops here; a failed step up also ends it, keeping
        // the entries so far.
        if (folder.isRoot() || !folder.cdUp())
            break;
    }
    return menu;
}

}  // namespace PathMenu
