#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// A second thread that keeps exchanging each entry with its partner (a link
// to something else) while it lives, as another local process could; on
// its end every entry stands as it stood.
class LinkSwapper {
public:
    explicit LinkSwapper(std::vector<std::pair<QString, QString>> pairs) {
        for (const auto& [a, b] : pairs)
            m_pairs.push_back({QFile::encodeName(a), QFile::encodeName(b), 0});
        m_thread = std::thread([this] {
            while (!m_stop.load(std::memory_order_relaxed)) {
                for (Pair& pair : m_pairs)
                    if (exchange(pair))
                        m_swaps.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::yield();
            }
        });
    }
    ~LinkSwapper() {
        m_stop = true;
        m_thread.join();
        for (Pair& pair : m_pairs)
            while (pair.flips % 2 != 0 && exchange(pair)) {
            }
    }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    int swaps() const { return m_swaps.load(); }

private:
    struct Pair {
        QByteArray a, b;
        int flips;
    };
    static bool exchange(Pair& pair) {
        if (::syscall(SYS_renameat2, AT_FDCWD, pair.a.constData(), AT_FDCWD, pair.b.constData(),
                      RENAME_EXCHANGE) != 0)
            return false;
        ++pair.flips;
        return true;
    }

    std::vector<Pair> m_pairs;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swaps{0};
    std::thread m_thread;
};
