#pragma once

#include "UndoTarget.h"

#include <memory>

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

// A replacement or insertion: Undo puts the original text back.
class UndoableReplace : public UndoableAction {
public:
    UndoableReplace(std::weak_ptr<UndoTarget> owner, int offset, const QString& originalText,
                    const QString& text, int oldCaretPos, int eventID);
    void Undo() override;
    void Redo() override;
    int EventID() const override { return EventDesc; }
    void setEventID(int value) override { EventDesc = value; }

protected:
    std::weak_ptr<UndoTarget> Reference;
    int oldCaretPos;
    int offset;
    QString text;
    QString originalText;
    int EventDesc = 0;
};
