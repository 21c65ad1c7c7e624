#include "core/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace QPGlobals {

void preferLargePages(void* data, qsizetype size) {
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    if (size < qsizetype(2 * kLarge))
        return;
    // Only whole large pages inside the buffer can be had.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(kLarge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace QPGlobals
