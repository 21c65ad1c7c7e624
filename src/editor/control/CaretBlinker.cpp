/*
 * Ticking starts in the constructor; Reset begins a fresh period but leaves a timer that was
 * stopped as it is.
 */
#include "CaretBlinker.h"

#include "CodeEditField.h"

CaretBlinker::CaretBlinker(CodeEditField* owner) : Reference(owner) {
    setInterval(500);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &CaretBlinker::fire);
    start();
}

void CaretBlinker::Reset() {
    if (isActive())
        start();
}

void CaretBlinker::fire() {
    if (Reference)
        Reference->blinkTick();
}
