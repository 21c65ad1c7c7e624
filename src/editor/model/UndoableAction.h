#pragma once

#include "UndoTarget.h"

#include <memory>

class GapBuffer;

// One recorded edit that can reverse and repeat itself on its owner.
class UndoableAction {
public:
    virtual ~UndoableAction() = default;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual int EventID() const = 0;
    virtual void setEventID(int value) = 0;
};

// A deletion: Undo puts the text back, Redo deletes it again.
class UndoableDelete : public UndoableAction {
public:
    UndoableDelete(std::weak_ptr<UndoTarget> owner, int offset, const QString& text,
                   int oldCaretPos, int eventID);
    void Undo() override;
    void Redo() override;
    int EventID() const override { return EventDesc; }
    void setEventID(int value) override { EventDesc = value; }

protected:
    int oldCaretPos;
    int offset;
    QString text;
    std::weak_ptr<UndoTarget> Reference;
    int EventDesc = 0;
};

// The text a record puts back. A short one is kept inside the record, so
// a run of small replacements allocates once per record.
class UndoText {
public:
    explicit UndoText(const QString& text);
    // The units [offset, offset + length) of the buffer.
    UndoText(const GapBuffer& source, int offset, int length);
    // Valid while the record lives.
    QString text() const;
    int size() const { return shortLength >= 0 ? shortLength : int(longText.size()); }

private:
    static constexpr int kShort = 12;
    char16_t shortUnits[kShort] = {};
    int shortLength = -1;  // -1: the text is longText
    QString longText;
};

// A replacement or insertion: Undo puts the original text back.
class UndoableReplace : public UndoableAction {
public:
    UndoableReplace(std::weak_ptr<UndoTarget> owner, int offset, const QString& originalText,
                    const QString& text, int oldCaretPos, int eventID);
    // The original text is read from the buffer (the units at offset).
    UndoableReplace(std::weak_ptr<UndoTarget> owner, int offset, const GapBuffer& source,
                    int originalLength, const QString& text, int oldCaretPos, int eventID);
    void Undo() override;
    void Redo() override;
    int EventID() const override { return EventDesc; }
    void setEventID(int value) override { EventDesc = value; }

protected:
    std::weak_ptr<UndoTarget> Reference;
    int oldCaretPos;
    int offset;
    QString text;
    UndoText originalText;
    int EventDesc = 0;
};
