#pragma once

#include "core/FileHelpers.h"

#include <QByteArray>
#include <QFile>
#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

// Runs `work` in a child process, which stops itself (SIGSTOP) where the
// test wants it. The stopped child's pid (end it with endStopped or let it
// go on with SIGCONT), or -1 when it ended without stopping.
inline pid_t stoppedChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0)
        return -1;
    if (::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
        ::waitpid(child, &status, 0);
        return -1;
    }
    return child;
}

// Kills a stopped child with SIGKILL; true once it is gone so.
inline bool killStopped(pid_t child) {
    int status = 0;
    ::kill(child, SIGKILL);
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Lets a stopped child go on to its end; true when it exited.
inline bool resumeStopped(pid_t child) {
    int status = 0;
    ::kill(child, SIGCONT);
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status);
}

// Writes `bytes` over `page` in a child process and leaves it stopped at
// `step` of a write in place, the `nth` time the step comes (by default
// inside the overwrite: the new bytes are down, the old tail is not yet
// cut off), with its backup and its lock on the page held: a live writer
// in another process. The page must be one that is written in place
// (several links, for one). Its pid, or -1.
inline pid_t stopInsideWriteInPlace(const QString& page, const QByteArray& bytes,
                                    QPGlobals::AtomicWriteStep step = QPGlobals::AtomicWriteStep::Cut, int nth = 1) {
    return stoppedChild([&] {
        int seen = 0;
        QPGlobals::AtomicWriteFault = [&](QPGlobals::AtomicWriteStep at) {
            if (at == step && ++seen == nth)
                ::raise(SIGSTOP);
            return 0;
        };
        QPGlobals::writeFileAtomic(page, bytes);
    });
}

// The same writer killed there with SIGKILL. True when it was stopped
// there and killed.
inline bool killInsideWriteInPlace(const QString& page, const QByteArray& bytes,
                                   QPGlobals::AtomicWriteStep step = QPGlobals::AtomicWriteStep::Cut, int nth = 1) {
    const pid_t child = stopInsideWriteInPlace(page, bytes, step, nth);
    return child > 0 && killStopped(child);
}

}  // namespace testfiles
