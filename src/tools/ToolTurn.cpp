#include "tools/ToolTurn.h"

#include <QCoreApplication>
#include <QElapsedTimer>

std::function<bool()> toolTurn(QWidget* window, std::shared_ptr<bool> cancelled) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QPointer<QWidget> alive(window);
    return [alive, cancelled, clock] {
        if (clock->elapsed() >= toolTurnIntervalMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            clock->restart();
        }
        return alive && !*cancelled;
    };
}
