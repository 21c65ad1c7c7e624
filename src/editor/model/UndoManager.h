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

    void Push(ActionPtr action);
    void Undo();
    void Redo();
    // Undoes (redoes) the top records while their id is eventID; with id 0
    // at most one.
    void Undo(int eventID);
    void Redo(int eventID);
    void Reset();

    bool isDirty() const;
    // Marks the present state as the saved one.
    void ResetDirtyFlag();
    bool isUndoing() const { return undoing; }
    bool CanUndo() const { return !UndoStack.empty(); }
    bool CanRedo() const { return !RedoStack.empty(); }

    // Called after every change of the stacks, so menus can follow.
    std::function<void()> menuRefresh;

protected:
    struct Entry {
        ActionPtr action;
        quint64 serial;  // identifies the history point after this record
    };
    void addActionToUndoStack(Entry entry);
    void addActionToRedoStack(Entry entry);
    quint64 currentPoint() const { return UndoStack.empty() ? 0 : UndoStack.back().serial; }
    void refreshMenus();

    std::vector<Entry> UndoStack;
    std::vector<Entry> RedoStack;
    bool undoing = false;
    quint64 nextSerial = 1;
    quint64 savedPoint = 0;  // 0: the empty history
    bool savedPointExists = true;
};
