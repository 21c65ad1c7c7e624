/*
 * Builds a tree of menus and actions from a table of rows, shows it in windows, and carries a
 * chosen item to whatever handles it. The constructor makes the tree once; installOn and
 * installActionsOn attach it to a window and note the menubar in a window property, which
 * installedOn reads back. Opening a menu runs updateEnabled, which resets the items before the
 * focused control, the front window and the application adjust them. Triggering an item runs
 * dispatch, which passes the item's name along a similar chain until one link takes it. The
 * application handlers at its end are shared by all menubars.
 */
#include "app/MenuBar.h"

#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "app/WindowList.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const char* kAutoEnable = "qpAutoEnable";
const char* kKind = "qpMenuKind";
const char* kInstalled = "qpMenuBar";

QHash<QString, std::function<void()>>& appHandlers() {
    static QHash<QString, std::function<void()>> handlers;
    return handlers;
}

// The Edit commands on Qt's own text controls.
bool editOnTextWidget(QWidget* focus, const QString& name) {
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (name == "EditCut") line->cut();
        else if (name == "EditCopy") line->copy();
        else if (name == "EditPaste") line->paste();
        else if (name == "EditClear") {
            // Clear removes the selection; with none it does nothing.
            if (line->hasSelectedText() && !line->isReadOnly())
                line->del();
        }
        else if (name == "EditSelectAll") line->selectAll();
        else return false;
        // True means the command was recognised, even if it changed nothing (Clear without a
        // selection), so dispatch stops here.
        return true;
    }
    // The two multi-line editors have these methods under the same names but no common base that
    // declares them, hence a generic lambda.
    auto edit = [&](auto* e) {
        if (name == "EditCut") e->cut();
        else if (name == "EditCopy") e->copy();
        else if (name == "EditPaste") e->paste();
        else if (name == "EditClear") {
            // textCursor() returns a copy, but the copy edits the same document, so the removal
            // takes effect.
            if (!e->isReadOnly()) e->textCursor().removeSelectedText();
        } else if (name == "EditSelectAll") e->selectAll();
        else return false;
        return true;
    };
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return edit(text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return edit(plain);
    return false;
}

}  // namespace

QString qtShortcut(const QString& tableShortcut) {
    QString s = tableShortcut;
    s.replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"));
    return s;
}

// Rows are read in order and a parent is looked up by name, so a menu's row must stand before the
// rows of its items. Where assertions are compiled out, a row with an unknown parent is skipped.
MenuBar::MenuBar(const QString& name, const std::vector<Row>& rows) {
    setObjectName(name);
    for (const Row& row : rows) {
        const QString parentName = QString::fromLatin1(row.parent);
        if (parentName.isEmpty()) {
            auto* m = new QMenu(QString::fromUtf8(row.caption));
            m->setObjectName(QString::fromLatin1(row.name));
            m->menuAction()->setObjectName(m->objectName());
            m->menuAction()->setProperty(kAutoEnable, row.autoEnable);
            m->menuAction()->setProperty(kKind, int(row.kind));
            m_top << m;
            m_menus.insert(m->objectName(), m);
            // The title's action is registered under the menu's name, so item() and menu() both
            // answer to that name.
            m_items.insert(m->objectName(), m->menuAction());
            m_order << m->menuAction();
            connect(m, &QMenu::aboutToShow, this, &MenuBar::updateEnabled);
            continue;
        }
        QMenu* parent = menu(parentName);
        Q_ASSERT(parent);
        if (parent)
            addItem(parent, row);
    }
}

// Submenus and items are children of the top menus and are deleted with them.
MenuBar::~MenuBar() {
    // The menus have no QObject parent (they are shown by several menubars).
    qDeleteAll(m_top);
}

QAction* MenuBar::addItem(QMenu* parent, const Row& row) {
    const QString name = QString::fromLatin1(row.name);
    const QString caption = QString::fromUtf8(row.caption);
    QAction* action = nullptr;
    // The submenu flag is tested first, so a submenu row's shortcut is not used; a caption of "-"
    // makes a separator, which gets neither shortcut nor handler.
    if (row.submenu) {
        QMenu* sub = parent->addMenu(caption);
        sub->setObjectName(name);
        m_menus.insert(name, sub);
        action = sub->menuAction();
        connect(sub, &QMenu::aboutToShow, this, &MenuBar::updateEnabled);
    } else if (caption == "-") {
        action = parent->addSeparator();
    } else {
        action = parent->addAction(caption);
        const QString keys = QString::fromLatin1(row.shortcut);
        if (!keys.isEmpty())
            action->setShortcut(QKeySequence::fromString(qtShortcut(keys)));
        // The name is captured by value, as the row is only borrowed during construction.
        connect(action, &QAction::triggered, this, [this, name] { dispatch(name); });
    }
    action->setObjectName(name);
    action->setProperty(kAutoEnable, row.autoEnable);
    action->setProperty(kKind, int(row.kind));
    // On macOS Qt would otherwise move items whose text looks like Quit or Preferences into the
    // application menu.
    action->setMenuRole(QAction::NoRole);
    m_items.insert(name, action);
    m_order << action;
    return action;
}

QAction* MenuBar::item(const QString& name) const {
    return m_items.value(name, nullptr);
}

QMenu* MenuBar::menu(const QString& name) const {
    return m_menus.value(name, nullptr);
}

bool MenuBar::autoEnable(const QAction* item) {
    return item && item->property(kAutoEnable).toBool();
}

MenuBar::Kind MenuBar::kind(const QAction* item) {
    // An action without the property, such as one added from elsewhere at run time, reads as 0 and
    // so counts as Plain.
    return item ? Kind(item->property(kKind).toInt()) : Kind::Plain;
}

QString MenuBar::itemName(const QAction* item) {
    return item ? item->objectName() : QString();
}

QMenuBar* MenuBar::installOn(QWidget* window) {
    WindowList::track();
    QMenuBar* bar = nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        bar = new QMenuBar(main);
        main->setMenuBar(bar);
    } else {
        // A bar the window already has is emptied and used again. Clearing it only detaches the
        // shared menu actions, which belong to their menus.
        bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (bar)
            bar->clear();
        else
            bar = new QMenuBar(window);
        if (window->layout())
            window->layout()->setMenuBar(bar);
    }
    // Keeps the bar inside its window where the platform would show a global one.
    bar->setNativeMenuBar(false);
    for (QMenu* m : m_top)
        bar->addAction(m->menuAction());
    // Stored as a plain QObject pointer, the type installedOn asks for. It is not cleared when the
    // menubar is deleted, so the menubar must outlive its use through the window.
    window->setProperty(kInstalled, QVariant::fromValue<QObject*>(this));
    updateEnabled();
    return bar;
}

void MenuBar::installActionsOn(QWidget* window) {
    WindowList::track();
    if (auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        bar->hide();
    // Only items with a shortcut are needed, since nothing is shown; the contains test lets this
    // run again on the same window without adding an action twice.
    for (QAction* a : std::as_const(m_order))
        if (!a->shortcut().isEmpty() && !window->actions().contains(a))
            window->addAction(a);
    window->setProperty(kInstalled, QVariant::fromValue<QObject*>(this));
    updateEnabled();
}

MenuBar* MenuBar::installedOn(const QWidget* window) {
    if (!window)
        return nullptr;
    // A window without the property yields a null pointer, and the cast passes that on as nullptr.
    return qobject_cast<MenuBar*>(window->property(kInstalled).value<QObject*>());
}

void MenuBar::updateEnabled() {
    // Menu titles stay enabled whenever their menu may hold an enabled item.
    // They are never switched off on the way: a title that changes makes
    // the menubar lay itself out again and close the menu open from it.
    for (QMenu* m : std::as_const(m_top))
        m->menuAction()->setEnabled(true);
    // Every fixed item but separators and top titles goes back to its table default, so that
    // nothing enabled for an earlier focus or window lingers. Submenu titles are reset too.
    // Entries added at run time are not in this list and keep their state.
    for (QAction* a : std::as_const(m_order)) {
        if (a->isSeparator() || m_top.contains(a->menu()))
            continue;
        a->setEnabled(autoEnable(a));
    }

    QWidget* front = WindowList::front();
    // The cast gives null both when nothing has the focus and when the widget is no MenuTarget.
    // The calls run from the focused control outwards, so where two set the same item the later
    // one wins.
    if (auto* focused = dynamic_cast<MenuTarget*>(QApplication::focusWidget()))
        focused->enableMenuItems(*this);
    if (auto* window = dynamic_cast<MenuTarget*>(front))
        window->enableMenuItems(*this);
    if (m_appEnabler)
        m_appEnabler(*this);
}

void MenuBar::dispatch(const QString& name) {
    QWidget* focus = QApplication::focusWidget();
    // A target that returns false lets the command travel on. With a plain QLineEdit focused,
    // "EditCopy" passes this step, is done by editOnTextWidget, and never reaches the front
    // window.
    if (auto* target = dynamic_cast<MenuTarget*>(focus); target && target->menuAction(name))
        return;
    if (focus && editOnTextWidget(focus, name))
        return;
    QWidget* front = WindowList::front();
    if (auto* target = dynamic_cast<MenuTarget*>(front); target && target->menuAction(name))
        return;
    auto it = appHandlers().find(name);
    // An item nobody handles does nothing.
    if (it != appHandlers().end())
        it.value()();
}

void MenuBar::registerAppHandler(const QString& name, std::function<void()> handler) {
    // Inserting replaces: a second handler for the same name takes the place of the first.
    appHandlers().insert(name, std::move(handler));
}

void MenuBar::clearAppHandlers() {
    appHandlers().clear();
}

namespace {
// The controls below the menubars (the code editor field, its find window)
// reach them through these.
void connectMenuHooks() {
    // A window with no menubar installed is answered with the basic one, so callers always get an
    // item set.
    MenuHooks::ItemsOf = [](const QWidget* window) -> MenuItemSet* {
        if (MenuBar* bar = MenuBar::installedOn(window))
            return bar;
        return &MenuBasic();
    };
    MenuHooks::Refresh = [] { MenuGlobals::RefreshMenus(); };
    MenuHooks::InstallKeysOn = [](QWidget* window) { MenuBasic().installActionsOn(window); };
}
}  // namespace

// Runs when the application object is made, before any window opens.
Q_COREAPP_STARTUP_FUNCTION(connectMenuHooks)

extern "C" void qp_app_connect() {}
