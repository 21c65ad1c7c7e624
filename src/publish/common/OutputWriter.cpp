/*
 * Queues file writes on a private thread pool and gathers their failures for the thread that
 * waits. Both write overloads end in writeFile, which returns its error as text; the job adds that
 * text to a list guarded by the mutex. wait first drains the pool and then hands the list over, so
 * each call reports what failed since the one before.
 */
#include "publish/common/OutputWriter.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputWriter::OutputWriter() {
    // At least one thread and at most four: a machine with 16 cores gets 4.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
}

OutputWriter::~OutputWriter() {
    // Members are destroyed in reverse order, the failure list and the mutex before the pool. Jobs
    // still running use both, so they must end here first.
    m_pool.waitForDone();
}

QString OutputWriter::writeFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    int fd = open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link. The second
    // open keeps the flag, so a link put there in between is refused too.
    if (fd < 0 && errno == ELOOP) {
        // A link of that name: replace the link itself.
        if (unlink(name.constData()) == 0)
            fd = open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Only a regular file is removed again after a failed write.
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may accept fewer bytes than asked: if 4096 of 10000 are taken, the loop goes on
        // with the other 5904. An interrupted call has written nothing and is repeated.
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before close and unlink can change it. A result of zero sets no
            // errno, so it is reported as an I/O error, which also keeps the loop from spinning.
            const int error = n < 0 ? errno : EIO;
            close(fd);
            if (regular)
                unlink(name.constData());  // no empty or partial page stays behind
            return QString::fromLocal8Bit(std::strerror(error));
        }
        data += n;
        left -= n;
    }
    // Some file systems report a full disk or a network error only at close, so success is not
    // certain before this.
    if (close(fd) != 0) {
        const int error = errno;
        if (regular)
            unlink(name.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    }
    return QString();
}

void OutputWriter::write(const QString& path, QByteArray bytes, const QString& step) {
    // The values are captured by copy because the job may run after the caller's own strings are
    // gone.
    m_pool.start([this, path, bytes = std::move(bytes), step] {
        QString error;
        bool refused = false;
        try {
            error = writeFile(path, bytes);
            refused = !error.isEmpty();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isEmpty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failures.push_back({step, path, error, refused});
        }
    });
}

void OutputWriter::write(const QString& path, std::function<QByteArray()> produce, const QString& step) {
    m_pool.start([this, path, produce = std::move(produce), step] {
        QString error;
        bool refused = false;
        try {
            // An exception here skips the writing and leaves `refused` false, which is how the two
            // kinds of failure are told apart later.
            const QByteArray bytes = produce();
            error = writeFile(path, bytes);
            refused = !error.isEmpty();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isEmpty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failures.push_back({step, path, error, refused});
        }
    });
}

void OutputWriter::run(std::function<void()> task) {
    m_pool.start(std::move(task));
}

std::vector<OutputWriter::Failure> OutputWriter::wait() {
    m_pool.waitForDone();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Failure> failures;
    failures.swap(m_failures);
    return failures;
}
