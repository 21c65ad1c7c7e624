#pragma once

#include "UndoableAction.h"

#include <functional>
#include <memory>
#include <vector>

// The undo history of one editor. Records sharing an event id form one
// group, undone and redone together; id 0 belongs to no group. The
// document is dirty when the history is not at the point last saved.
class UndoManager {
public:
    using ActionPtr = std::shared_ptr<UndoableAction>;
    // Called after each record of a group undone or redone, with no record
    // under way: the records done so far and the group's size. False stops
    // the group there (the rest stays on its stack); the manager may be
    // gone by then and is not touched again.
    using Turn = std::function<bool(int done, int total)>;

    void Push(ActionPtr action);
    void Undo(const Turn& turn = {});
    void Redo(const Turn& turn = {});
    // Undoes (redoes) the top records while their id is eventID; with id 0
    // at most one.
    void Undo(int eventID, const Turn& turn = {});
    void Redo(int eventID, const Turn& turn = {});
    void Reset();

    bool isDirty() const;
    // Marks the present state as the saved one.
    void ResetDirtyFlag();
    bool isUndoing() const { return undoing; }
    bool CanUndo() const { return !UndoStack.empty(); }
    bool CanRedo() const { return !RedoStack.empty(); }

    // Called after every change of the stacks, so menus can follow.
    std::function<void()> menuRefresh;
    // While held (holds nest), the changes call menuRefresh once, when the
    // last hold is released.
    void holdMenuRefresh() { ++refreshHolds; }
    void releaseMenuRefresh();

protected:
    struct Entry {
        ActionPtr action;
        quint64 serial;  // identifies the history point after this record
    };
    void addActionToUndoStack(Entry entry);
    void addActionToRedoStack(Entry entry);
    quint64 currentPoint() const { return UndoStack.empty() ? 0 : UndoStack.back().serial; }
    void refreshMenus();
    // Undoes (or redoes) the top records of from whose id is eventID, each
    // moved to the other stack before it runs.
    void replay(std::vector<Entry>& from, int eventID, bool undo, const Turn& turn);

    std::vector<Entry> UndoStack;
    std::vector<Entry> RedoStack;
    bool undoing = false;
    quint64 nextSerial = 1;
    quint64 savedPoint = 0;  // 0: the empty history
    bool savedPointExists = true;
    int refreshHolds = 0;
    bool refreshPending = false;
};
