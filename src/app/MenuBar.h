#pragma once

#include "core/MenuTarget.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// One menubar kind: a tree of named items built once from its table and
// shared by every window that installs it. Each window gets its own
// QMenuBar showing the same menus and actions, so an entry added at run time
// shows in all of them at once.
class MenuBar : public QObject, public MenuItemSet {
    Q_OBJECT
public:
    enum class Kind { Plain, AppleMenu, Prefs, Quit };

    // One row of a menubar table. An empty parent makes a top-level menu.
    struct Row {
        const char* parent;
        const char* name;
        const char* caption;
        const char* shortcut;  // "Cmd+N", "Cmd+Shift+H" or ""
        bool autoEnable;
        Kind kind = Kind::Plain;
        bool submenu = false;
    };

    MenuBar(const QString& name, const std::vector<Row>& rows);
    ~MenuBar() override;

    QString name() const { return objectName(); }

    // The item with this name anywhere in the tree (a submenu's item is its
    // menuAction), or nullptr.
    QAction* item(const QString& name) const override;
    // The menu (top-level or submenu) with this name, or nullptr.
    QMenu* menu(const QString& name) const override;
    QList<QMenu*> topMenus() const { return m_top; }
    // Every fixed item in building order (titles and separators included).
    QList<QAction*> fixedItems() const { return m_order; }

    static bool autoEnable(const QAction* item);
    static Kind kind(const QAction* item);
    static QString itemName(const QAction* item);

    // Gives the window a QMenuBar of its own showing this menubar's menus.
    // Windows without a layout-managed menubar (QDialog, QWidget) get it
    // through their layout's setMenuBar.
    QMenuBar* installOn(QWidget* window);
    // For windows that show no menubar of their own (modal dialogs, item
    // editors, publisher and tool windows): the items with a shortcut become
    // the window's actions, so their keys work while it is active.
    void installActionsOn(QWidget* window);

    // The menubar installed on a window, or nullptr.
    static MenuBar* installedOn(const QWidget* window);

    // Recomputes the enabled state: automatic enabling first, then the
    // focused control's, the front window's and, for the application
    // menubar, the application's enabling.
    void updateEnabled() override;

    // Extra enabling step run last (the application object's).
    void setAppEnabler(std::function<void(MenuBar&)> enabler) { m_appEnabler = std::move(enabler); }

    // Runs an item by name: the focused control, then the front window,
    // then the application handlers.
    void dispatch(const QString& name);

    // Application-level handlers by item name (the application object's).
    static void registerAppHandler(const QString& name, std::function<void()> handler);
    static void clearAppHandlers();

private:
    QAction* addItem(QMenu* parent, const Row& row);

    QList<QMenu*> m_top;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    QList<QAction*> m_order;
    std::function<void(MenuBar&)> m_appEnabler;
};

// Converts a table shortcut ("Cmd+Shift+H") to the Qt form ("Ctrl+Shift+H").
QString qtShortcut(const QString& tableShortcut);

// Referenced by the link options of this library so that the menubars'
// answers to the controls below them (MenuHooks) are always part of the
// program.
extern "C" void qp_app_connect();
