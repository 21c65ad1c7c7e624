#pragma once

#include <QApplication>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace testfiles {

// Deletes every top-level window a test left behind (menus excepted).
inline void deleteTopLevelWindows() {
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && !qobject_cast<QMenu*>(w))
            windows << w;
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}

}  // namespace testfiles
