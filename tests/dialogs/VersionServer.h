#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

// A web server on 127.0.0.1 for the update check: answers each request with
// the reply routed to its path, else with the next queued reply, or keeps
// the connection open without answering when that reply is empty. Records
// the request lines it has read and the connections the client has closed.
class VersionServer : public QObject {
public:
    VersionServer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                sockets << socket;
                const QByteArray queued = replies.isEmpty() ? QByteArray() : replies.takeFirst();
                auto request = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, queued, request] {
                    const bool started = request->contains("\r\n");
                    *request += socket->readAll();
                    if (started || !request->contains("\r\n"))
                        return;
                    const QByteArray line = request->left(request->indexOf("\r\n"));
                    requests << line;
                    const QByteArray path = line.split(' ').value(1);
                    const QByteArray reply = routes.contains(path) ? routes.value(path) : queued;
                    if (!reply.isEmpty()) {
                        socket->write(reply);
                        socket->disconnectFromHost();
                    }
                });
                connect(socket, &QTcpSocket::disconnected, this,
                        [this, socket] { closedByClient << socket; });
            }
        });
    }

    QString url(const QByteArray& path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()) + QString::fromLatin1(path);
    }
    // Answers requests for `path` with this reply, whatever their order.
    void route(const QByteArray& path, int status, const QByteArray& body) {
        routes.insert(path, response(status, body));
    }
    // Keeps requests for `path` open without answering.
    void routeNever(const QByteArray& path) { routes.insert(path, QByteArray()); }

    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/quillpath/downloads/quillpath.xml")
            .arg(server.serverPort());
    }

    static QByteArray response(int status, const QByteArray& body) {
        const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Server Error";
        return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
               "\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    void reply(int status, const QByteArray& body) { replies << response(status, body); }
    void replyNever() { replies << QByteArray(); }

    QTcpServer server;
    QList<QByteArray> replies;
    QHash<QByteArray, QByteArray> routes;  // path -> reply; an empty reply never answers
    QList<QPointer<QTcpSocket>> sockets;
    QList<QByteArray> requests;             // request lines read, in order
    QList<QTcpSocket*> closedByClient;      // compared by address only
};
