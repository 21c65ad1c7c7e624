#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

// One program per user configuration: a second launch hands its arguments
// to the running program over a local socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The server name depends on the user and the configuration folder, so
    // runs with different homes (tests) do not meet.
    explicit SingleInstance(const QString& serverName = defaultServerName());
    ~SingleInstance() override;

    static QString defaultServerName();

    // Sends the arguments to a running program. True when one took them.
    // A program that accepts the connection is given answerTimeoutMs to
    // answer (it may be busy with a long operation).
    bool handOver(const QStringList& arguments, int timeoutMs = 2000, int answerTimeoutMs = 10000);

    // Starts listening; each hand-over calls the receiver with the
    // arguments. False when the name could not be taken.
    bool listen(std::function<void(const QStringList&)> receiver);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
    std::function<void(const QStringList&)> m_receiver;
};

// Routes SIGTERM, SIGINT and SIGHUP into the event loop: the callback runs on the
// main thread.
void installQuitSignals(std::function<void()> onSignal);
