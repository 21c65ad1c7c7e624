#pragma once

#include "app/WindowList.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <functional>
#include <QStringList>

// Stand-ins for window classes that later parts build, with the operations
// the shell calls on them by name.
class CodeWin : public QMainWindow {
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void LoadPlugin(const QString& name, const QString& category) {
        calls << name + "/" + category;
    }
    Q_INVOKABLE void PreviewActions(const QString& name) { calls << "preview " + name; }
    std::function<bool()> mayClose = [] { return true; };

protected:
    void closeEvent(QCloseEvent* event) override {
        if (mayClose()) {
            WindowList::markClosed(this);
            event->accept();
        } else
            event->ignore();
    }
};

// A project window that asks before closing.
class ProjectWin : public QMainWindow {
    Q_OBJECT
public:
    std::function<bool()> mayClose = [] { return true; };
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeRequests;
        if (mayClose()) {
            WindowList::markClosed(this);
            event->accept();
        } else
            event->ignore();
    }
};
