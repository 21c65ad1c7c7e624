/*
 * Keeps menu handlers by item name and runs them on request; registering a name again replaces its
 * earlier handler.
 */
#include "core/MenuTarget.h"

bool MenuTarget::menuAction(const QString& name) {
    auto it = m_menuHandlers.find(name);
    if (it == m_menuHandlers.end())
        return false;
    it.value()();
    return true;
}

void MenuTarget::enableMenuItems(MenuItemSet&) {}

void MenuTarget::registerMenuHandler(const QString& name, std::function<void()> handler) {
    m_menuHandlers.insert(name, std::move(handler));
}
