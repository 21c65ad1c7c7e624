#pragma once

#include <QByteArray>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <mutex>
#include <vector>

// Runs the file work of a publish run on a few worker threads: pages already
// encoded are written, and independent copies run side by side. The run
// itself stays synchronous: it waits for its work before a step ends and
// reports the failures then, on its own thread.
class OutputWriter {
public:
    struct Failure {
        QString step;   // the run's step the file belongs to
        QString path;
        QString error;
        // The system refused the write and `error` is its reason; false: the
        // bytes could not be made (a program fault).
        bool refused = false;
    };

    OutputWriter();
    ~OutputWriter();

    // Writes the bytes to the file (created or replaced; a link in its place
    // is replaced, never written through).
    void write(const QString& path, QByteArray bytes, const QString& step);
    // Makes the bytes on a worker, then writes them; an exception from
    // `produce` counts as a failed write of the file.
    void write(const QString& path, std::function<QByteArray()> produce, const QString& step);
    // Runs any task; it must only touch what no other task touches.
    void run(std::function<void()> task);

    // Waits for all queued work; returns the failed writes, in no set order,
    // and forgets them.
    std::vector<Failure> wait();

    // Writes a file now, on the calling thread; the error text or empty.
    static QString writeFile(const QString& path, const QByteArray& bytes);

private:
    QThreadPool m_pool;
    std::mutex m_mutex;
    std::vector<Failure> m_failures;
};
