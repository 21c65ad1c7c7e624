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

bool EditRun::due() const {
    return mStarted && sinceTurn.elapsed() >= intervalMs;
}

void EditRun::turn() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceTurn.restart();
}
