/*
 * Builds the two callbacks a long run calls from its loop: one lets the program process events and
 * answers whether to go on, the other moves a progress bar.
 */
#include "tools/ToolTurn.h"

#include "core/Prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>

std::function<bool()> toolTurn(QWidget* window, std::shared_ptr<bool> cancelled) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QPointer<QWidget> alive(window);
    return [alive, cancelled, clock] {
        if (clock->elapsed() >= toolTurnIntervalMs) {
            // A quit posted meanwhile waits for the outer loop.
            const Prompts::InnerLoop turning;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Restarted after the events, so the time they took does not count toward the next
            // interval.
            clock->restart();
        }
        return alive && !*cancelled;
    };
}

std::function<void(int, int)> progressOn(QProgressBar* bar) {
    QPointer<QProgressBar> alive(bar);
    return [alive](int value, int maximum) {
        if (!alive)
            return;
        alive->setMaximum(maximum);
        alive->setValue(value);
    };
}
