#pragma once

// What the background highlighter calls in the editor control that owns
// it. The control implements it; the highlighter holds it weakly.
class HighlighterOwner {
public:
    virtual ~HighlighterOwner() = default;
    virtual bool EnableLineFoldings() const = 0;
    // Marks the line for repainting at the next paint.
    virtual void InvalidateLine(int line) = 0;
};
