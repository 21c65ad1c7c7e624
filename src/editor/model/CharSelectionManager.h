#pragma once

#include "CharSelection.h"

#include <memory>
#include <vector>

// A field's highlighted character ranges. A range added over ranges of its
// colour merges with them; over another colour it cuts them back, so every
// character shows the colour added last. List order is painting order.
class CharSelectionManager {
public:
    using Ptr = std::shared_ptr<CharSelection>;

    // The range as added (grown by merging), or none when its length is 0.
    Ptr AddSelection(Ptr range);
    std::vector<Ptr> SelectionsForLine(int line) const;
    void Clear();
    int SelectionCount() const { return mSelectioncount; }
    const std::vector<Ptr>& Selections() const { return mSelections; }

private:
    std::vector<Ptr> mSelections;
    int mSelectioncount = 0;
};
