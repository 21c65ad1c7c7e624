#pragma once

// Counts the blocks this test program takes from the C heap (malloc,
// calloc, realloc and the aligned forms, so operator new and Qt's own
// containers alike) on every thread while an AllocationCount lives. Only
// the allocation test program links the counter: it stands in for the
// system's malloc.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    long count() const;
};
