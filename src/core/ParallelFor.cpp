/*
 * Threads draw indices from one shared counter, so a fast one takes more and no index runs twice.
 * The caller works as worker 0, then joins its helpers. ParallelTask runs that loop on its own
 * thread, which clears m_running under m_lock and signals; wait sleeps on that signal, then joins.
 */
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
    // Never more threads than indices, and at least one, so workers - 1 cannot wrap: a count of 0
    // gives one worker and no helper.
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

void ParallelTask::start(size_t count, size_t workers, std::function<void(size_t, size_t)> body) {
    // An earlier run still reads m_body, and assigning over a joinable std::thread would terminate
    // the program.
    wait();
    m_body = std::move(body);
    m_running = true;
    try {
        if (ParallelForRefuseThread && ParallelForRefuseThread())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        m_thread = std::thread([this, count, workers] {
            parallelFor(count, workers, m_body);
            const std::lock_guard<std::mutex> hold(m_lock);
            m_running = false;
            m_ended.notify_all();
        });
    } catch (const std::system_error&) {
        parallelFor(count, workers, m_body);
        m_running = false;
    }
}

bool ParallelTask::wait(std::chrono::milliseconds timeout) {
    {
        std::unique_lock<std::mutex> hold(m_lock);
        const auto ended = [this] { return !m_running; };
        if (timeout.count() < 0)
            m_ended.wait(hold, ended);
        else if (!m_ended.wait_for(hold, timeout, ended))
            return false;
    }
    // Joining also leaves m_thread empty, ready for the next start.
    if (m_thread.joinable())
        m_thread.join();
    return true;
}
