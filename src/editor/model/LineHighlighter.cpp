/*
 * Drains a shared set of changed line indexes in small steps, as a state machine driven by a
 * single-shot timer or directly by runToEnd and runSteps. TakeKey colours one line from the
 * context stored on the line above. If that line leaves a context open, Carry colours downwards
 * from it; if it no longer leaves open the one it had, Release colours again the lines still
 * holding the old one. Both return to TakeKey, and an empty set ends the pass. Position and
 * contexts persist between steps, so edits made during a pass must be reported through linesMoved
 * or lineEdited.
 */
#include "LineHighlighter.h"

#include "GapBuffer.h"
#include "HighlightDefinition.h"
#include "LineManager.h"
#include "MessageCenter.h"

#include <QElapsedTimer>

// A null changedLines is replaced by an empty set of its own. The buffer and lines are kept by
// reference and must outlive the highlighter.
LineHighlighter::LineHighlighter(std::weak_ptr<HighlighterOwner> owner,
                                 std::shared_ptr<const HighlightDefinition> definition,
                                 std::shared_ptr<ChangedLines> changedLines,
                                 const GapBuffer& buffer, LineManager& lines, QObject* parent)
    : QObject(parent),
      definition(std::move(definition)),
      Reference(std::move(owner)),
      changedLines(changedLines ? std::move(changedLines) : std::make_shared<ChangedLines>()),
      buffer(buffer),
      lines(lines) {
    timer.setSingleShot(true);
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &LineHighlighter::slice);
    Run();
}

LineHighlighter::~LineHighlighter() {
    // A queued HighlightingDone names this object as its sender, so it must not outlast it.
    MessageCenter::discardQueued(this);
}

void LineHighlighter::Run() {
    if (running)
        return;
    running = true;
    phase = Phase::Begin;
    timer.start();
}

// The waiting indexes stay in changedLines for the next Run, and no HighlightingDone is queued.
void LineHighlighter::Kill() {
    timer.stop();
    running = false;
    runningContext.reset();
    oldContext.reset();
}

void LineHighlighter::linesMoved(int at, int delta) {
    if (!running || (phase != Phase::Carry && phase != Phase::Release))
        return;
    // The run goes on at the line after index: it moves with the lines, or
    // when it went, the run goes on from the line after those removed.
    int next = index + 1;
    if (next >= at) {
        if (delta > 0 || next >= at - delta)
            next += delta;
        else
            next = at;
    }
    breakRun(next);
}

void LineHighlighter::lineEdited() {
    if (running && (phase == Phase::Carry || phase == Phase::Release))
        breakRun(index + 1);
}

void LineHighlighter::breakRun(int next) {
    if (lines.getLine(next))
        changedLines->insert(next);
    runningContext.reset();
    oldContext.reset();
    phase = Phase::TakeKey;
}

void LineHighlighter::runToEnd() {
    if (!running)
        Run();
    // The steps run here directly, so a hold does not delay them.
    timer.stop();
    while (running)
        step();
}

void LineHighlighter::runSteps(int count) {
    if (!running)
        Run();
    for (int i = 0; i < count && running; ++i)
        step();
    if (!running)
        timer.stop();
}

void LineHighlighter::release() {
    if (holds > 0 && --holds == 0 && running && !timer.isActive())
        timer.start();
}

void LineHighlighter::slice() {
    // Held: the timer starts again when the hold ends.
    if (holds > 0)
        return;
    // No exception may leave a timer handler: a failing pass just ends.
    try {
        QElapsedTimer clock;
        clock.start();
        // The budget is checked after a step, so each slice makes progress even with a budget of
        // zero, and one long line can overrun it.
        while (running) {
            step();
            if (clock.elapsed() >= sliceBudget)
                break;
        }
    } catch (...) {
        // The index being coloured has already left the set, so a failed line is not tried again
        // by itself.
        endPass();
    }
    if (running)
        timer.start();
}

void LineHighlighter::endPass() {
    running = false;
    runningContext.reset();
    oldContext.reset();
}

void LineHighlighter::sendLineHighlighted(int lineIndex) {
    if (!MessageCenter::hasReceivers(this))
        return;
    Message m(this, this);
    m.addInfo(1, LineHighlighted);
    m.addInfo(2, lineIndex);
    MessageCenter::sendMessage(m);
}

void LineHighlighter::queueHighlightingDone() {
    auto m = std::make_shared<Message>(this, this);
    m->addInfo(1, HighlightingDone);
    MessageCenter::queueMessage(m);
}

// The line must exist: callers check it first. A null result means no context is open at its end.
HighlightContext::Ptr LineHighlighter::highlightLine(int lineIndex, const HighlightContext::Ptr& start) {
    return lines.getLine(lineIndex)->Highlight(definition.get(), buffer, start, 0);
}

// One step of a pass: the work between two yield points.
void LineHighlighter::step() {
    switch (phase) {
    case Phase::Begin: {
        const auto owner = Reference.lock();
        if (!owner) {
            endPass();
            return;
        }
        if (!definition) {
            changedLines->clear();
            endPass();
            return;
        }
        foldingEnabled = owner->EnableLineFoldings();
        phase = Phase::TakeKey;
        return;
    }
    case Phase::TakeKey: {
        if (changedLines->empty()) {
            queueHighlightingDone();
            endPass();
            return;
        }
        index = changedLines->takeFirst();
        const auto line = lines.getLine(index);
        if (!line)
            return;
        const auto above = lines.getLine(index - 1);
        const HighlightContext::Ptr start = above ? above->Context : nullptr;
        // Read before colouring, which may replace it; the choice of Release depends on the old
        // value.
        const HighlightContext::Ptr old = line->Context;
        const HighlightContext::Ptr now = highlightLine(index, start);

        // Equal folded and visible flags mean a folded line whose block end shows, or an unfolded
        // one whose end is hidden. A folded line that stopped being a block start is marked as one
        // again, so that toggleLineFolding accepts it and opens the block.
        if (foldingEnabled && (line->isBlockStart || line->folded)) {
            const auto endLine = lines.getLine(lines.nextBlockEndLine(index, true));
            if (endLine && (line->folded == endLine->visible || (line->folded && !line->isBlockStart))) {
                line->isBlockStart = true;
                lines.toggleLineFolding(index);
            }
        }
        sendLineHighlighted(index);

        if (now) {
            runningContext = now;
            phase = Phase::Carry;
        } else if (old) {
            oldContext = old;
            runningContext.reset();
            phase = Phase::Release;
        }
        return;
    }
    case Phase::Carry: {
        // Colour the lines below inside the context left open.
        ++index;
        const auto line = lines.getLine(index);
        if (!line) {
            runningContext.reset();
            phase = Phase::TakeKey;
            return;
        }
        // A line passes over only when it was coloured from this context
        // and ends in it: then nothing of it changes.
        if (line->Context != runningContext || line->startContext != runningContext ||
            !line->highlighted) {
            runningContext = highlightLine(index, runningContext);
            sendLineHighlighted(index);
            changedLines->erase(index);
        }
        if (!runningContext) {
            if (lines.getLine(index + 1)) {
                if (const auto owner = Reference.lock())
                    owner->InvalidateLine(index + 1);
                // The line below may have been coloured inside the context that just closed, so it
                // is taken up again with a fresh start.
                changedLines->insert(index + 1);
            }
            phase = Phase::TakeKey;
        }
        return;
    }
    case Phase::Release: {
        // Colour again the lines that were inside the context that closed.
        ++index;
        const auto line = lines.getLine(index);
        if (line && line->Context == oldContext) {
            changedLines->erase(index);
            // Starts out null, but a line that opens a context of its own hands it to the next
            // one.
            runningContext = highlightLine(index, runningContext);
            sendLineHighlighted(index);
            return;
        }
        if (line) {
            changedLines->insert(index);
            if (const auto owner = Reference.lock())
                owner->InvalidateLine(index);
        }
        oldContext.reset();
        runningContext.reset();
        phase = Phase::TakeKey;
        return;
    }
    }
}
