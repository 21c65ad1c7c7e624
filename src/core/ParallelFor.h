#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

// Runs body(index, worker) for every index below `count` on up to `workers`
// threads, the calling one among them, and returns when all are done. Each
// worker number (0 .. workers - 1) is used by one thread at a time. A thread
// that cannot be started leaves its share to the others.
void parallelFor(size_t count, size_t workers, const std::function<void(size_t index, size_t worker)>& body);

// The same run beside the caller: `start` returns at once and the caller
// goes on (or gives its own event loop a turn) until `wait` says the run is
// done. One run at a time; the destructor waits for it.
class ParallelTask {
public:
    ParallelTask() = default;
    ~ParallelTask() { wait(); }
    ParallelTask(const ParallelTask&) = delete;
    ParallelTask& operator=(const ParallelTask&) = delete;

    // Waits for the previous run, then starts this one. When no thread can
    // be started the run is done here before `start` returns.
    void start(size_t count, size_t workers, std::function<void(size_t index, size_t worker)> body);
    // Waits up to `timeout` (without end when negative); true once the run
    // is done (or none was started).
    bool wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

private:
    std::function<void(size_t, size_t)> m_body;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_running = false;
};

// Test seam: answers true to make the start of a helper thread fail as if
// the system refused it.
inline std::function<bool()> ParallelForRefuseThread;
