#pragma once

// Counts the allocations through operator new (not Qt's own, which go to
// malloc) of this test program while an AllocationCount lives.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    long count() const;
};
