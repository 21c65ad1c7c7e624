#pragma once

#include <QElapsedTimer>

// A long run of edits on the GUI thread (Replace All, an undo or redo
// group) that gives the program a turn now and then: at most every
// intervalMs it shows its progress and processes the pending events other
// than user input. Runs do not nest: one asked for while another is under
// way does not start.
class EditRun {
public:
    EditRun();
    ~EditRun();
    EditRun(const EditRun&) = delete;
    EditRun& operator=(const EditRun&) = delete;

    // False: another run was under way; this one must not begin.
    bool started() const { return mStarted; }

    // After a step of the run: when a turn is due, progress() shows where
    // the run stands, then the events are processed.
    template <typename Progress>
    void step(Progress&& progress) {
        if (!due())
            return;
        progress();
        turn();
    }

    // The least time between two turns, in milliseconds.
    static inline int intervalMs = 50;

private:
    bool due() const;
    void turn();

    bool mStarted = false;
    bool mTurned = false;
    QElapsedTimer sinceTurn;
};
