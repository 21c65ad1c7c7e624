#pragma once

#include "core/FileHelpers.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

// Writes `bytes` over `page` in a child process, stops the child inside the
// overwrite of a write in place (the new bytes are down, the old tail is
// not yet cut off) and kills it there with SIGKILL. The page must be one
// that is written in place (several links, for one). True when the child
// was stopped there and killed.
inline bool killInsideWriteInPlace(const QString& page, const QByteArray& bytes);

// The same writer, left stopped there with its backup locked: a live
// writer in another process. Its pid (end it with SIGKILL and wait), or -1.
inline pid_t stopInsideWriteInPlace(const QString& page, const QByteArray& bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        QPGlobals::AtomicWriteFault = [](QPGlobals::AtomicWriteStep step) {
            if (step == QPGlobals::AtomicWriteStep::Cut)
                ::raise(SIGSTOP);
            return 0;
        };
        QPGlobals::writeFileAtomic(page, bytes);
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

inline bool killInsideWriteInPlace(const QString& page, const QByteArray& bytes) {
    const pid_t child = stopInsideWriteInPlace(page, bytes);
    if (child < 0)
        return false;
    int status = 0;
    ::kill(child, SIGKILL);
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace testfiles
