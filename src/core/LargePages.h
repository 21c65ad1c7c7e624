#pragma once

#include <QtGlobal>

namespace QPGlobals {

// Asks the system to back a large buffer that is about to be filled with
// large memory pages: one page fault instead of hundreds for each 2 MB.
// Smaller buffers, and systems that refuse, are left as they are.
void preferLargePages(void* data, qsizetype size);

}  // namespace QPGlobals
