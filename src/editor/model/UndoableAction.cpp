/*
 * Replays single text edits backwards and forwards on an UndoTarget that each record holds only
 * weakly. A record keeps the offset, the texts and the caret position to return to; Undo and Redo
 * lock the owner, edit at that offset, then set the caret. Offsets are absolute, so a record fits
 * only while the text is in the state its edit left, or found for Redo.
 */
#include "UndoableAction.h"

#include "GapBuffer.h"

#include <algorithm>

namespace {
// Limits a caret position to 0..TextLength: in a text of 10 units, 15 becomes 10 and -3 becomes 0.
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
    // A record may outlive its target; the call then does nothing.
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
    // CaretPos is read after the removal, so the limit is the shortened text's length.
    owner->setSelStart(clamped(*owner, owner->CaretPos()));
}

UndoText::UndoText(const QString& text) {
    // Twelve units still fit in the record, thirteen go to longText. An empty text counts as
    // short, with length 0 rather than -1.
    if (text.size() <= kShort) {
        shortLength = int(text.size());
        const auto* units = reinterpret_cast<const char16_t*>(text.constData());
        std::copy(units, units + shortLength, shortUnits);
    } else {
        longText = text;
    }
}

UndoText::UndoText(const GapBuffer& source, int offset, int length) {
    if (length <= kShort) {
        // Units past the end read as nothing, as getText stops there.
        shortLength = std::clamp(std::min(length, source.Length() - offset), 0, kShort);
        // Asking for 5 units at offset 8 of a 10-unit buffer keeps 2.
        for (int i = 0; i < shortLength; ++i)
            shortUnits[i] = source.charAt(offset + i).unicode();
    } else {
        longText = source.getText(offset, length);
    }
}

// The short form points into this record's own array, so the returned string must not outlive the
// record.
QString UndoText::text() const {
    if (shortLength < 0)
        return longText;
    // No copy: the edit that puts it back (under the undo manager) reads
    // it at once and keeps nothing of it.
    return QString::fromRawData(reinterpret_cast<const QChar*>(shortUnits), shortLength);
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

// Reads the original text out of source at once, so build the record before the replacement
// changes the buffer.
UndoableReplace::UndoableReplace(std::weak_ptr<UndoTarget> owner, int offset,
                                 const GapBuffer& source, int originalLength, const QString& text,
                                 int oldCaretPos, int eventID)
    : Reference(std::move(owner)),
      oldCaretPos(oldCaretPos),
      offset(offset),
      text(text),
      originalText(source, offset, originalLength) {
    setEventID(eventID);
}

void UndoableReplace::Undo() {
    const auto owner = Reference.lock();
    if (!owner)
        return;
    // The span to take out is as long as the new text; for an insertion the original is empty, so
    // this only removes.
    owner->Replace(offset, int(text.size()), originalText.text(), -1);
    owner->setSelStart(clamped(*owner, oldCaretPos));
}

void UndoableReplace::Redo() {
    const auto owner = Reference.lock();
    if (!owner)
        return;
    owner->Replace(offset, int(originalText.size()), text, -1);
    owner->setSelStart(clamped(*owner, owner->CaretPos()));
}
