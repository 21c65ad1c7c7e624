#include "EditRun.h"

#include "core/Prompts.h"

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

// The first turn comes after half the interval, so a run shows its progress
// within its first intervalMs even when a step takes a while.
bool EditRun::due() const {
    return mStarted && sinceTurn.elapsed() >= (mTurned ? intervalMs : intervalMs / 2);
}

void EditRun::turn() {
    // A quit posted meanwhile waits for the outer loop: it never runs
    // between two steps of the run.
    const Prompts::InnerLoop turning;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    mTurned = true;
    sinceTurn.restart();
}
