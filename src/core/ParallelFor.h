#pragma once

#include <cstddef>
#include <functional>

// Runs body(index, worker) for every index below `count` on up to `workers`
// threads, the calling one among them, and returns when all are done. Each
// worker number (0 .. workers - 1) is used by one thread at a time. A thread
// that cannot be started leaves its share to the others.
void parallelFor(size_t count, size_t workers, const std::function<void(size_t index, size_t worker)>& body);

// Test seam: answers true to make the start of a helper thread fail as if
// the system refused it.
inline std::function<bool()> ParallelForRefuseThread;
