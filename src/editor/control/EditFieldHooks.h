#pragma once

#include <QtGlobal>
#include <functional>

class QDrag;
class QMenu;
class QPoint;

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

// Shows the field's contextual menu at a global position and returns when
// it has closed. Empty: QMenu::exec.
inline std::function<void(QMenu&, const QPoint&)> RunMenu;

qint64 ticks();
void beep();
void runDrag(QDrag& drag);
void runMenu(QMenu& menu, const QPoint& globalPos);
// The system's double-click interval in ticks.
qint64 doubleClickTicks();

// Back to the real ones (test fixtures).
void reset();

}  // namespace EditFieldHooks
