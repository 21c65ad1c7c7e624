#pragma once

#include <QtGlobal>
#include <functional>

class QDrag;

// Seams of the code editor field that tests replace. Empty: the real one.
namespace EditFieldHooks {

// The tick count (1/60 s) that undo groups, double clicks and automatic
// scrolling are timed with. Empty: time since the program started.
inline std::function<qint64()> Ticks;

// The system beep (failed searches, unmatched brackets). Empty: QApplication::beep.
inline std::function<void()> Beep;

// Runs a drag of the field's own text and returns when it has ended.
// Empty: QDrag::exec with copy and move allowed.
inline std::function<void(QDrag&)> RunDrag;

qint64 ticks();
void beep();
void runDrag(QDrag& drag);
// The system's double-click interval in ticks.
qint64 doubleClickTicks();

// Back to the real ones (test fixtures).
void reset();

}  // namespace EditFieldHooks
