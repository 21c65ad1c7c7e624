#include "UndoManager.h"

void UndoManager::refreshMenus() {
    if (menuRefresh)
        menuRefresh();
}

void UndoManager::addActionToUndoStack(Entry entry) {
    UndoStack.push_back(std::move(entry));
}

void UndoManager::addActionToRedoStack(Entry entry) {
    RedoStack.push_back(std::move(entry));
}

void UndoManager::Push(ActionPtr action) {
    if (undoing || !action)
        return;
    addActionToUndoStack({std::move(action), nextSerial++});
    // The saved point can lie among the discarded records; it is then gone.
    for (const Entry& e : RedoStack)
        if (e.serial == savedPoint)
            savedPointExists = false;
    RedoStack.clear();
    refreshMenus();
}

void UndoManager::Undo(int eventID) {
    // A loop, not a recursion per record, so a large group cannot exhaust
    // the stack.
    while (!UndoStack.empty()) {
        undoing = true;
        bool undone = false;
        if (UndoStack.back().action->EventID() == eventID) {
            Entry entry = std::move(UndoStack.back());
            UndoStack.pop_back();
            ActionPtr action = entry.action;
            addActionToRedoStack(std::move(entry));
            try {
                action->Undo();
            } catch (...) {
                undoing = false;
                throw;
            }
            undone = true;
        }
        undoing = false;
        if (eventID == 0 || !undone)
            break;
    }
    refreshMenus();
}

void UndoManager::Redo(int eventID) {
    while (!RedoStack.empty()) {
        undoing = true;
        bool redone = false;
        if (RedoStack.back().action->EventID() == eventID) {
            Entry entry = std::move(RedoStack.back());
            RedoStack.pop_back();
            ActionPtr action = entry.action;
            addActionToUndoStack(std::move(entry));
            try {
                action->Redo();
            } catch (...) {
                undoing = false;
                throw;
            }
            redone = true;
        }
        undoing = false;
        if (eventID == 0 || !redone)
            break;
    }
    refreshMenus();
}

void UndoManager::Undo() {
    if (!UndoStack.empty())
        Undo(UndoStack.back().action->EventID());
}

void UndoManager::Redo() {
    if (!RedoStack.empty())
        Redo(RedoStack.back().action->EventID());
}

void UndoManager::Reset() {
    UndoStack.clear();
    RedoStack.clear();
    undoing = false;
    savedPoint = 0;
    savedPointExists = true;
    refreshMenus();
}

bool UndoManager::isDirty() const {
    return !savedPointExists || currentPoint() != savedPoint;
}

void UndoManager::ResetDirtyFlag() {
    savedPoint = currentPoint();
    savedPointExists = true;
}
