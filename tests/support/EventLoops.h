#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Runs the event loop until `done` holds or `ms` milliseconds have passed.
inline void pumpUntil(const std::function<bool()>& done, int ms = 90000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Runs the event loop for a while.
inline void pump(int ms) {
    pumpUntil([] { return false; }, ms);
}
