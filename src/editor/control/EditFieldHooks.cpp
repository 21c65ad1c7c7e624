/*
 * Routes the field's clock, beep, drag and menu through replaceable functions and calls Qt itself
 * when one is empty.
 */
#include "EditFieldHooks.h"

#include "core/Prompts.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMenu>
#include <QStyleHints>

namespace EditFieldHooks {

qint64 ticks() {
    if (Ticks)
        return Ticks();
    static QElapsedTimer clock;
    // Starts at the first call made without a hook, which returns 1; 50 ms later the result is 50
    // * 60 / 1000 + 1 = 4.
    if (!clock.isValid())
        clock.start();
    // Never 0: a tick count of 0 means "no undo group".
    return clock.elapsed() * 60 / 1000 + 1;
}

void beep() {
    if (Beep)
        Beep();
    else
        QApplication::beep();
}

void runDrag(QDrag& drag) {
    // Held until the drag returns, whether the hook or Qt runs it.
    const Prompts::InnerLoop dragging;
    if (RunDrag)
        RunDrag(drag);
    else
        drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void runMenu(QMenu& menu, const QPoint& globalPos) {
    const Prompts::InnerLoop open;
    if (RunMenu)
        RunMenu(menu, globalPos);
    else
        menu.exec(globalPos);
}

qint64 doubleClickTicks() {
    return qint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) * 60 / 1000;
}

void reset() {
    Ticks = nullptr;
    Beep = nullptr;
    RunDrag = nullptr;
    RunMenu = nullptr;
}

}  // namespace EditFieldHooks
