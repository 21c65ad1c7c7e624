/*
 * Passes a second launch's arguments to the running program, and turns termination signals into
 * event loop callbacks. The two sides of a hand-over share the server name and a two-layer
 * message: handOver serialises the list into a byte array and streams that array, and the reader
 * set up by listen unpacks both layers and answers "1". The signal part is separate: the handler
 * writes a byte into a socket pair, and a notifier on the other end runs the callback.
 */
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray encode(const QStringList& arguments) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << arguments;
    return data;
}

}  // namespace

SingleInstance::SingleInstance(const QString& serverName) : m_name(serverName) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
}

// Both sides must compute the same name. Hashing gives it a fixed length whatever the path holds:
// the 10 character prefix plus 16 hexadecimal digits.
QString SingleInstance::defaultServerName() {
    const QByteArray key =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toUtf8() + '|' +
        QByteArray::number(uint(getuid()));
    return "quillpath-" +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::handOver(const QStringList& arguments, int timeoutMs, int answerTimeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray payload = encode(arguments);
    QByteArray framed;
    QDataStream out(&framed, QIODevice::WriteOnly);
    // Streaming a byte array puts its length first, so the receiver can tell a partial message
    // from a whole one.
    out << payload;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running program answers with one byte once it has the arguments.
    if (!socket.waitForReadyRead(answerTimeoutMs))
        return false;
    return socket.read(1) == "1";
}

bool SingleInstance::listen(std::function<void(const QStringList&)> receiver) {
    m_receiver = std::move(receiver);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A live program keeps its name: Qt would otherwise replace its socket.
    {
        // The probe sends no data, so it never makes the running program call its receiver.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500))
            return false;
    }
    if (!m_server->listen(m_name)) {
        // A name left behind by a program that crashed.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QDataStream in(socket);
                // A message may arrive in pieces. A failed commit rolls the socket back, and the
                // next readyRead reads again from the length.
                in.startTransaction();
                QByteArray payload;
                in >> payload;
                if (!in.commitTransaction())
                    return;
                QStringList arguments;
                QDataStream args(payload);
                args >> arguments;
                // The answer is flushed before the receiver runs, so the sender does not wait for
                // whatever the receiver does.
                socket->write("1");
                socket->flush();
                if (m_receiver)
                    m_receiver(arguments);
            });
        }
    });
    return true;
}

namespace {
int signalPipe[2] = {-1, -1};

// A handler may interrupt code at any point, so it keeps to write(), which is async-signal-safe;
// Qt calls are not.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}
}  // namespace

void installQuitSignals(std::function<void()> callback) {
    // The descriptor is -1 until the pair exists, so a second call keeps the first callback.
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [callback] {
        char c;
        // The byte must be consumed, or the notifier would keep firing for it.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
        if (callback)
            callback();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal or an ended session sends SIGHUP: it quits as the
    // others do.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
