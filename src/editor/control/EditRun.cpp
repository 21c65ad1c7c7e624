#include "EditRun.h"

#include <QCoreApplication>

namespace {
bool running = false;
}  // namespace

EditRun::EditRun() : mStarted(!running) {
    if (mStarted)
        running = true;
    sinceTurn.start();
}

EditRun::~EditRun() {
    if (mStarted)
        running = false;
}

void EditRun::step(const std::function<void()>& progress) {
    if (!mStarted || sinceTurn.elapsed() < intervalMs)
        return;
    if (progress)
        progress();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceTurn.restart();
}
