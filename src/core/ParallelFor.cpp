#include "core/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void parallelFor(size_t count, size_t workers, const std::function<void(size_t, size_t)>& body) {
    std::atomic<size_t> next{0};
    const auto work = [&](size_t worker) {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            body(i, worker);
    };
    workers = std::clamp<size_t>(workers, 1, std::max<size_t>(count, 1));
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    for (size_t w = 1; w < workers; ++w) {
        try {
            if (ParallelForRefuseThread && ParallelForRefuseThread())
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            helpers.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;  // no more threads: those started and this one share the rest
        }
    }
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
}
