/*
 * Keeps coloured ranges from overlapping by reshaping those a new range meets before appending it.
 * AddSelection stores the caller's own object, grown in place by merging. SelectionsForLine relies
 * on the line bounds updated along with the offsets.
 */
#include "CharSelectionManager.h"

#include <algorithm>

CharSelectionManager::Ptr CharSelectionManager::AddSelection(Ptr n) {
    if (!n || n->length() == 0)
        return nullptr;
    for (int i = 0; i < int(mSelections.size()); ++i) {
        CharSelection& s = *mSelections[size_t(i)];
        const int code = s.OverlapsSelection(*n);
        if (code == 0)
            continue;
        if (s.SelectionColor == n->SelectionColor) {
            n->StartLine = std::min(n->StartLine, s.StartLine);
            n->EndLine = std::max(n->EndLine, s.EndLine);
            const int start = std::min(n->offset, s.offset);
            const int end = std::max(n->EndOffset(), s.EndOffset());
            n->offset = start;
            n->setLength(end - start);
            mSelections.erase(mSelections.begin() + i);
            --i;
        } else if (code == 1 || code == 5) {
            // The tail of s is appended, so this same loop reaches it later and trims or drops it.
            // With red 0 to 10 and blue 3 to 6 added, s becomes 0 to 3; the piece 3 to 10 then
            // gets code 4 and becomes 6 to 10.
            auto piece = std::make_shared<CharSelection>(n->offset, s.EndOffset() - n->offset,
                                                         n->StartLine, s.EndLine, s.SelectionColor);
            piece->LosesFocus = s.LosesFocus;
            piece->Rounded = s.Rounded;
            s.setLength(n->offset - s.offset);
            s.EndLine = n->StartLine;
            mSelections.push_back(piece);
        } else if (code == 4) {
            const int e = n->EndOffset();
            // The length is set first, while s still has its old start and end.
            s.setLength(s.EndOffset() - e);
            s.offset = e;
            s.StartLine = n->EndLine;
        } else {
            // The new range covers s entirely (codes 2, 3, 6 and 7).
            mSelections.erase(mSelections.begin() + i);
            --i;
        }
    }
    mSelections.push_back(n);
    mSelectioncount = int(mSelections.size());
    return n;
}

std::vector<CharSelectionManager::Ptr> CharSelectionManager::SelectionsForLine(int line) const {
    std::vector<Ptr> result;
    for (const Ptr& s : mSelections)
        if (s->IsLineIndexInRange(line))
            result.push_back(s);
    return result;
}

void CharSelectionManager::Clear() {
    mSelections.clear();
    mSelectioncount = 0;
}
