/*
 * Builds a fixed toolbar at the top of a window from a list of items, where an item's name decides
 * whether it becomes a separator, a stretching gap or a button that reports its name to one shared
 * callback.
 */
#include "app/WindowToolbar.h"

#include "app/Pictures.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

QToolBar* buildWindowToolbar(QMainWindow* window, const QString& objectName, int iconSize,
                             std::initializer_list<ToolbarItem> items,
                             const std::function<void(const QString&)>& action) {
    auto* bar = new QToolBar(QStringLiteral("Toolbar"), window);
    bar->setObjectName(objectName);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(iconSize, iconSize));
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const ToolbarItem& item : items) {
        const QString name = QString::fromLatin1(item.name);
        // Matched by prefix, so several separators can have names of their own, such as
        // "TBSepLine2".
        if (name.startsWith(QLatin1String("TBSepLine"))) {
            bar->addSeparator()->setObjectName(name);
            continue;
        }
        if (name == QLatin1String("TBSpacer")) {
            auto* spacer = new QWidget;
            // The empty widget takes the spare width and pushes later items to the far end.
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar->addWidget(spacer)->setObjectName(name);
            continue;
        }
        QAction* button = bar->addAction(Pictures::icon(QString::fromLatin1(item.icon)),
                                         QString::fromUtf8(item.caption));
        button->setObjectName(name);
        button->setToolTip(QString::fromUtf8(item.tip));
        // Both values are captured by copy because they are used long after this call returns.
        QObject::connect(button, &QAction::triggered, window, [action, name] { action(name); });
    }
    window->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}
