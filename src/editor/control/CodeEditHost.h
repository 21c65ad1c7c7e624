#pragma once

#include "editor/model/RgbColor.h"

#include <QImage>
#include <QString>
#include <memory>

class AutocompleteOptions;
class QMenu;
class QPainter;

// What a code editor field tells the window that hosts it: the field's 28
// events. Every default answers as an event the host does not handle (false
// or none), so a host overrides only what it needs. Coordinates are field
// pixels; line indexes count from 0 unless said otherwise.
class CodeEditHost {
public:
    virtual ~CodeEditHost() = default;

    // While the field opens, before it takes its defaults (font, colours).
    virtual void Open() {}
    // True: the host took the press; the field does nothing more with it.
    virtual bool MouseDown(int x, int y) { (void)x; (void)y; return false; }
    // Last thing when the field closes.
    virtual void Close() {}
    virtual void LostFocus() {}
    virtual void GotFocus() {}
    virtual void MouseMove(int x, int y) { (void)x; (void)y; }
    // True: the host took the key; the field only repaints.
    virtual bool KeyDown(const QString& key) { (void)key; return false; }
    // line counted from 1, column from 0 (the selection start in its line).
    virtual void SelChanged(int line, int column, int length) { (void)line; (void)column; (void)length; }
    virtual void LineCountChanged(int count) { (void)count; }
    virtual void MaxLineLengthChanged(double width) { (void)width; }
    virtual std::shared_ptr<AutocompleteOptions> AutocompleteOptionsForPrefix(const QString& prefix) {
        (void)prefix;
        return nullptr;
    }
    // After an edit, an undo or a redo; not when the whole text is set. A
    // run of edits (Replace All, an undo or redo group) raises it once, as
    // it ends, and SelChanged likewise.
    virtual void TextChanged() {}
    // While a long undo (or redo) gives the program a turn: the records done
    // so far of the group's total.
    virtual void UndoProgress(bool undo, int done, int total) { (void)undo; (void)done; (void)total; }
    virtual void MouseUp(int x, int y) { (void)x; (void)y; }
    // Whether the host answers ShouldTriggerAutocomplete at all; only then
    // does the field fetch completions before asking it.
    virtual bool HandlesShouldTriggerAutocomplete() const { return false; }
    virtual bool ShouldTriggerAutocomplete(const QString& key, bool hasOptions) {
        (void)key; (void)hasOptions;
        return false;
    }
    // True: the host built the whole menu.
    virtual bool ConstructContextualMenu(QMenu* base, int x, int y) {
        (void)base; (void)x; (void)y;
        return false;
    }
    virtual void HighlightingComplete() {}
    // True: the line's background is the colour the host left in color.
    virtual bool UseBackgroundColorForLine(int line, RgbColor& color) {
        (void)line; (void)color;
        return false;
    }
    // After an edit put text in (not during undo or redo); text may be empty.
    virtual void TextInserted(int offset, const QString& text) { (void)offset; (void)text; }
    virtual void TextRemoved(int offset, const QString& text) { (void)offset; (void)text; }
    virtual void EnableMenuItems() {}
    virtual void ScrollValuesChanged() {}
    // After the field's contents were painted, on the widget's painter.
    virtual void PaintOver(QPainter& g) { (void)g; }
    // For each line painted into the back buffer, before and after its text.
    virtual void PaintBelowLine(int line, QPainter& g, int x, int y, int width, int height) {
        (void)line; (void)g; (void)x; (void)y; (void)width; (void)height;
    }
    virtual void PaintAboveLine(int line, QPainter& g, int x, int y, int width, int height) {
        (void)line; (void)g; (void)x; (void)y; (void)width; (void)height;
    }
    virtual void HorizontalScrollValueChanged() {}
    virtual void VerticalScrollValueChanged() {}
    virtual void GutterClicked(int line, int x, int y) { (void)line; (void)x; (void)y; }
    // A null image: the standard bookmark picture.
    virtual QImage UseBookmarkIconForLine(int line) { (void)line; return QImage(); }
};
