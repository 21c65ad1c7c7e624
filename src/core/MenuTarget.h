#pragma once

#include <QHash>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// A menubar's items by name, as the targets that enable them see it.
class MenuItemSet {
public:
    // The item with this name anywhere in the menus (a submenu's item is its
    // menuAction), or nullptr.
    virtual QAction* item(const QString& name) const = 0;
    // The menu (top-level or submenu) with this name, or nullptr.
    virtual QMenu* menu(const QString& name) const = 0;
    // Recomputes the enabled state of every item.
    virtual void updateEnabled() = 0;

protected:
    ~MenuItemSet() = default;
};

// A window or control that handles menu commands by item name and takes
// part in menu enabling. Windows and controls inherit it next to their Qt
// base class; the menubars find it as the focused control or the front
// window.
class MenuTarget {
public:
    virtual ~MenuTarget() = default;

    // Runs the handler registered for the item; false when there is none.
    virtual bool menuAction(const QString& name);
    // Called after the automatic enabling of every menu update, while this
    // target is the focused control or the front window.
    virtual void enableMenuItems(MenuItemSet& items);

    void registerMenuHandler(const QString& name, std::function<void()> handler);
    bool hasMenuHandler(const QString& name) const { return m_menuHandlers.contains(name); }

private:
    QHash<QString, std::function<void()>> m_menuHandlers;
};

// What controls below the menubars ask of them. Connected by the menubars
// when the application object is made; empty: no menus in this program.
namespace MenuHooks {

// The items a window shows: its own menubar's, else the application's.
// Empty: none.
inline std::function<MenuItemSet*(const QWidget* window)> ItemsOf;
// Recomputes the enabling of the front window's menubar after a change
// that enabling depends on. Empty: nothing to recompute.
inline std::function<void()> Refresh;
// Gives a window that shows no menubar the application menubar's keys as
// its actions. Empty: nothing to give.
inline std::function<void(QWidget* window)> InstallKeysOn;

}  // namespace MenuHooks
