#include "UndoableAction.h"

#include <algorithm>

namespace {
int clamped(const UndoTarget& owner, int value) {
    return std::min(owner.TextLength(), std::max(0, value));
}
}  // namespace

UndoableDelete::UndoableDelete(std::weak_ptr<UndoTarget> owner, int offset, const QString& text,
                               int oldCaretPos, int eventID)
    : oldCaretPos(oldCaretPos), offset(offset), text(text), Reference(std::move(owner)) {
    setEventID(eventID);
}

void UndoableDelete::Undo() {
    const auto owner = Reference.lock();
    if (!owner)
        return;
    owner->Insert(offset, text);
    owner->setSelStart(clamped(*owner, oldCaretPos));
}

void UndoableDelete::Redo() {
    const auto owner = Reference.lock();
    if (!owner)
        return;
    owner->Remove(offset, int(text.size()), true);
    owner->setSelStart(clamped(*owner, owner->CaretPos()));
}

UndoableReplace::UndoableReplace(std::weak_ptr<UndoTarget> owner, int offset,
                                 const QString& originalText, const QString& text,
                                 int oldCaretPos, int eventID)
    : Reference(std::move(owner)),
      oldCaretPos(oldCaretPos),
      offset(offset),
      text(text),
      originalText(originalText) {
    setEventID(eventID);
}

void UndoableReplace::Undo() {
    const auto owner = Reference.lock();
    if (!owner)
        return;
    owner->Replace(offset, int(text.size()), originalText, -1);
    owner->setSelStart(clamped(*owner, oldCaretPos));
}

void UndoableReplace::Redo() {
    const auto owner = Reference.lock();
    if (!owner)
        return;
    owner->Replace(offset, int(originalText.size()), text, -1);
    owner->setSelStart(clamped(*owner, owner->CaretPos()));
}
