#pragma once

#include "HighlightContext.h"
#include "HighlighterOwner.h"
#include "LineSet.h"

#include <QObject>
#include <QTimer>
#include <memory>

class GapBuffer;
class HighlightDefinition;
class LineManager;

// The indexes of the lines still to be coloured, shared by the editor
// control (which adds them) and its highlighter (which takes them).
using ChangedLines = LineSet;

// Colours the changed lines of one editor in the background: on the main
// thread, in short slices driven by a zero-interval timer, so typing stays
// responsive. Each coloured line is announced at once (kind 1
// LineHighlighted, 2: the index); the end of a pass is queued (kind 0
// HighlightingDone). Type and sender of both are the highlighter itself.
class LineHighlighter : public QObject {
    Q_OBJECT
public:
    enum MessageKind { HighlightingDone = 0, LineHighlighted = 1 };

    // Starts the first pass at once.
    LineHighlighter(std::weak_ptr<HighlighterOwner> owner,
                    std::shared_ptr<const HighlightDefinition> definition,
                    std::shared_ptr<ChangedLines> changedLines, const GapBuffer& buffer,
                    LineManager& lines, QObject* parent = nullptr);
    ~LineHighlighter() override;

    // Starts a pass unless one is running.
    void Run();
    // Stops a pass wherever it stands; the next Run starts afresh.
    void Kill();
    bool isRunning() const { return running; }
    // Runs the current pass (starting one if none runs) to its end now.
    void runToEnd();
    // Runs up to count steps (a line each, or a line passed over) of the
    // current pass, starting one if none runs; the timer goes on after.
    void runSteps(int count);

    // Lines were added (delta > 0) or removed at line `at`: the line being
    // coloured moves with them, and a run of lines coloured below a changed
    // one is broken off (see lineEdited).
    void linesMoved(int at, int delta);
    // A line's text changed while a pass runs: a run of lines being coloured
    // in the context of a line above stops, and its next line waits with the
    // other changed lines, so it is coloured from what the lines above hold
    // once they are coloured.
    void lineEdited();

    // While held (holds nest), the timer's slices colour nothing; the pass
    // goes on from where it stood once the last hold is released. For a
    // run of edits whose paints wait too: what a slice coloured then could
    // not show before the run ends, and it would make the run longer.
    void hold() { ++holds; }
    void release();

    // Milliseconds of work per slice before the event loop gets a turn.
    void setSliceBudget(int milliseconds) { sliceBudget = milliseconds; }

    // The definition coloured with; none means no colouring. Set only
    // while no pass runs.
    std::shared_ptr<const HighlightDefinition> definition;

private:
    enum class Phase { Begin, TakeKey, Carry, Release };

    void slice();
    void step();
    void endPass();
    // Ends a run of lines coloured below a changed one; the line it would
    // have looked at next waits with the changed lines.
    void breakRun(int next);
    void sendLineHighlighted(int index);
    void queueHighlightingDone();
    HighlightContext::Ptr highlightLine(int index, const HighlightContext::Ptr& start);

    std::weak_ptr<HighlighterOwner> Reference;
    std::shared_ptr<ChangedLines> changedLines;
    const GapBuffer& buffer;
    LineManager& lines;
    QTimer timer;
    int sliceBudget = 8;
    int holds = 0;
    bool running = false;
    Phase phase = Phase::Begin;
    bool foldingEnabled = false;
    int index = 0;
    HighlightContext::Ptr runningContext;
    HighlightContext::Ptr oldContext;
};
