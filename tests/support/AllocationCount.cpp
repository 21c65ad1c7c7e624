/*
 * Replaces the C allocation functions for the whole program: the allocating ones add to a shared
 * total while a counter object lives, then hand the call to glibc.
 */
#include "support/AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// glibc's own allocator under its internal names: the counter passes every
// call on to it, so a block goes back to the allocator it came from
// whichever name freed it.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {
// Number of live counters rather than a flag, so recording goes on until the last of them is
// destroyed.
std::atomic<int> counting{0};
std::atomic<long> allocations{0};

inline void counted() {
    if (counting.load(std::memory_order_relaxed) > 0)
        allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

AllocationCount::AllocationCount() {
    allocations = 0;
    ++counting;
}

AllocationCount::~AllocationCount() {
    --counting;
}

long AllocationCount::count() const {
    return allocations.load();
}

extern "C" {

void* malloc(std::size_t size) noexcept {
    counted();
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) noexcept {
    counted();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) noexcept {
    // One call adds one, even if the block is resized in place.
    counted();
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    counted();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    counted();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    // With 8-byte pointers, 24 passes the first test but fails the second, as 24 & 23 is 16; a
    // refused request is not counted.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    counted();
    void* p = __libc_memalign(alignment, size);
    // Null for a zero size is a success, and the caller's pointer is then set to null.
    if (!p && size)
        return ENOMEM;
    *out = p;
    return 0;
}

void free(void* p) noexcept {
    __libc_free(p);
}

}  // extern "C"
