#pragma once

#include <QString>

// What undo records call in the editor control that owns them. The control
// implements it; records hold it weakly (std::weak_ptr), so a record never
// keeps its control alive.
class UndoTarget {
public:
    virtual ~UndoTarget() = default;
    virtual void Insert(int offset, const QString& text) = 0;
    virtual void Replace(int offset, int length, const QString& text, int eventID) = 0;
    virtual void Remove(int offset, int length, bool moveCaretBack) = 0;
    virtual int TextLength() const = 0;
    virtual int CaretPos() const = 0;
    // Puts the caret at the offset with an empty selection.
    virtual void setSelStart(int offset) = 0;
};
