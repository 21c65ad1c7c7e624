/*
 * Implements the menu entries that act by themselves when chosen. Each constructor stores what the
 * entry stands for and connects triggered to the entry's own Action(), so whoever adds it to a
 * menu has nothing more to connect. Some actions open a file or project directly, while others
 * pass the stored name to the front window.
 */
#include "app/MenuItems.h"

#include "app/MenuGlobals.h"
#include "app/WindowList.h"
#include "core/FileHelpers.h"
#include "core/XMLGlobals.h"

#include <QFileInfo>
#include <QUrl>

FPathMenuItem::FPathMenuItem(const QString& name, const QString& path, QObject* parent)
    : QAction(parent), mNme(name), mFPath(path) {
    connect(this, &QAction::triggered, this, &FPathMenuItem::Action);
}

void FPathMenuItem::Action() {
    // The path is tested at the time of choosing, since the folder may have gone after the entry
    // was made.
    if (mFPath.isEmpty() || !QFileInfo::exists(mFPath))
        return;
    QPGlobals::OpenUrlExternally(QUrl::fromLocalFile(mFPath));
}

RecentMenuItem::RecentMenuItem(const QString& name, const QString& project, QObject* parent)
    : QAction(parent), mNme(name), mPrj(project) {
    connect(this, &QAction::triggered, this, &RecentMenuItem::Action);
}

void RecentMenuItem::Action() {
    // The hook may still be unset; choosing the entry then does nothing.
    if (MenuGlobals::OpenProject)
        MenuGlobals::OpenProject(mPrj);
}

WindowMenuItem::WindowMenuItem(QWidget* window, QObject* parent) : QAction(parent), mWnd(window) {
    setEnabled(true);
    connect(this, &QAction::triggered, this, &WindowMenuItem::Action);
}

void WindowMenuItem::Action() {
    WindowList::showAndRaise(mWnd);
}

PlugMenuItem::PlugMenuItem(const QString& name, const QString& category, QObject* parent)
    : QAction(parent), mNme(name), mKnd(category) {
    connect(this, &QAction::triggered, this, &PlugMenuItem::Action);
}

void PlugMenuItem::Action() {
    QWidget* front = WindowList::front();
    // The method is found by name at run time, so renaming LoadPlugin or changing its parameters
    // gives no compile error. mNme is sent because text() has its "&" doubled.
    if (front && front->inherits("CodeWin"))
        QMetaObject::invokeMethod(front, "LoadPlugin", Q_ARG(QString, mNme), Q_ARG(QString, mKnd));
}

EditorMenuItem::EditorMenuItem(const QString& name, QObject* parent) : QAction(parent), mNme(name) {
    connect(this, &QAction::triggered, this, &EditorMenuItem::Action);
}

void EditorMenuItem::Action() {
    QWidget* front = WindowList::front();
    if (front && front->inherits("ProjectWin"))
        QMetaObject::invokeMethod(front, "EditPageActions", Q_ARG(QString, mNme));
}

PreviewMenuItem::PreviewMenuItem(const QString& name, QObject* parent)
    : QAction(parent), mNme(name) {
    connect(this, &QAction::triggered, this, &PreviewMenuItem::Action);
}

void PreviewMenuItem::Action() {
    QWidget* front = WindowList::front();
    // Both window classes are accepted because the same entry sits in the project and the code
    // menubar.
    if (front && (front->inherits("ProjectWin") || front->inherits("CodeWin")))
        QMetaObject::invokeMethod(front, "PreviewActions", Q_ARG(QString, mNme));
}

ClearRecMenuItem::ClearRecMenuItem(const QString& text, QObject* parent)
    : QAction(parent), mNme(text) {
    connect(this, &QAction::triggered, this, &ClearRecMenuItem::Action);
}

void ClearRecMenuItem::Action() {
    // The separator is of this class too, so the text decides; it must match the one
    // ModRecentMenu() passes.
    if (mNme == QLatin1String("Clear Recent List"))
        XMLGlobals::ClearRecentList();
}
