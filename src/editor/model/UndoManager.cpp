/*
 * Keeps the history as two stacks and moves records between them as they are undone and redone.
 * Each entry carries its serial along, so coming back to the saved record by undo or redo makes
 * the document clean again. A new record empties the redo stack.
 */
#include "UndoManager.h"

#include <algorithm>
#include <utility>

void UndoManager::refreshMenus() {
    if (refreshHolds > 0)
        refreshPending = true;
    else if (menuRefresh)
        menuRefresh();
}

// The pending mark is cleared before the refresh runs, and a release without a hold does nothing.
void UndoManager::releaseMenuRefresh() {
    if (refreshHolds > 0 && --refreshHolds == 0 && std::exchange(refreshPending, false))
        refreshMenus();
}

void UndoManager::addActionToUndoStack(Entry entry) {
    UndoStack.push_back(std::move(entry));
}

void UndoManager::addActionToRedoStack(Entry entry) {
    RedoStack.push_back(std::move(entry));
}

// Records arriving while another is being undone or redone are dropped, so a replayed edit does
// not enter the history twice.
void UndoManager::Push(ActionPtr action) {
    if (undoing || !action)
        return;
    // Saved at serial 3, undone to 2, then pushed as 4: serial 3 can no longer be reached, so the
    // document stays dirty until the next save or reset.
    addActionToUndoStack({std::move(action), nextSerial++});
    // The saved point can lie among the discarded records; it is then gone.
    for (const Entry& e : RedoStack)
        if (e.serial == savedPoint)
            savedPointExists = false;
    RedoStack.clear();
    refreshMenus();
}

void UndoManager::replay(std::vector<Entry>& from, int eventID, bool undo, const Turn& turn) {
    int total = 0;
    for (auto it = from.rbegin(); it != from.rend() && it->action->EventID() == eventID; ++it) {
        ++total;
        if (eventID == 0)
            break;
    }
    // The other stack grows once for the whole group.
    std::vector<Entry>& to = undo ? RedoStack : UndoStack;
    // At least doubling keeps repeated single undos from reallocating the stack each time.
    if (to.capacity() < to.size() + size_t(total))
        to.reserve(std::max(to.size() + size_t(total), 2 * to.capacity()));
    // A loop, not a recursion per record, so a large group cannot exhaust
    // the stack. Between two records the turn may let other code run: the
    // top is read again each time.
    for (int done = 0; done < total; ++done) {
        if (from.empty() || from.back().action->EventID() != eventID)
            break;
        Entry entry = std::move(from.back());
        from.pop_back();
        // This second reference keeps the action alive while it runs, whatever happens to the
        // stacks meanwhile.
        ActionPtr action = entry.action;
        undo ? addActionToRedoStack(std::move(entry)) : addActionToUndoStack(std::move(entry));
        undoing = true;
        try {
            undo ? action->Undo() : action->Redo();
        } catch (...) {
            // Left set, the flag would make Push ignore every later edit.
            undoing = false;
            throw;
        }
        undoing = false;
        if (turn && done + 1 < total && !turn(done + 1, total))
            return;
    }
    refreshMenus();
}

void UndoManager::Undo(int eventID, const Turn& turn) {
    replay(UndoStack, eventID, true, turn);
}

void UndoManager::Redo(int eventID, const Turn& turn) {
    replay(RedoStack, eventID, false, turn);
}

void UndoManager::Undo(const Turn& turn) {
    if (!UndoStack.empty())
        Undo(UndoStack.back().action->EventID(), turn);
}

void UndoManager::Redo(const Turn& turn) {
    if (!RedoStack.empty())
        Redo(RedoStack.back().action->EventID(), turn);
}

// The serial counter runs on, so old and new records never share a number.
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
