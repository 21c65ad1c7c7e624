#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, the system refuses every write of this process past
// `bytes` of a file ("File too large"), on every thread and through every
// writer, as a full disk refuses them: a write failure the system names,
// with no fault injected into the program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_before;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return m_set; }

private:
    struct rlimit m_before {};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};
