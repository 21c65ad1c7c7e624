#pragma once

#include <QAction>
#include <QPointer>
#include <QString>
#include <QWidget>

// The entries that menus receive while the program runs. Each acts itself
// when chosen.

// One folder of a code or media window's path pop-up.
class FPathMenuItem : public QAction {
    Q_OBJECT
public:
    FPathMenuItem(const QString& name, const QString& path, QObject* parent = nullptr);
    QString mNme;
    QString mFPath;
    void Action();
};

// One recent project.
class RecentMenuItem : public QAction {
    Q_OBJECT
public:
    RecentMenuItem(const QString& name, const QString& project, QObject* parent = nullptr);
    QString mNme;
    QString mPrj;
    void Action();
};

// One open window. Holds the window weakly: an entry whose window is gone
// does nothing and is dropped at the next rebuild of the Window menus.
class WindowMenuItem : public QAction {
    Q_OBJECT
public:
    explicit WindowMenuItem(QWidget* window, QObject* parent = nullptr);
    QPointer<QWidget> mWnd;
    bool IsWindow(const QWidget* window) const { return mWnd && mWnd.data() == window; }
    void Action();
};

// One code plugin of an Insert submenu.
class PlugMenuItem : public QAction {
    Q_OBJECT
public:
    PlugMenuItem(const QString& name, const QString& category, QObject* parent = nullptr);
    QString mNme;
    QString mKnd;
    void Action();
};

// One editor of Source > Edit Page.
class EditorMenuItem : public QAction {
    Q_OBJECT
public:
    explicit EditorMenuItem(const QString& name, QObject* parent = nullptr);
    QString mNme;
    void Action();
};

// One viewer of the Preview submenus.
class PreviewMenuItem : public QAction {
    Q_OBJECT
public:
    explicit PreviewMenuItem(const QString& name, QObject* parent = nullptr);
    QString mNme;
    void Action();
};

// The separator and "Clear Recent List" at the end of Open Recent.
class ClearRecMenuItem : public QAction {
    Q_OBJECT
public:
    explicit ClearRecMenuItem(const QString& text, QObject* parent = nullptr);
    QString mNme;
    void Action();
};
