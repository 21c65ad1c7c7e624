#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A web server on 127.0.0.1 for the update check: answers each request with
// the next queued reply, or keeps the connection open without answering
// when the queued reply is empty.
class VersionServer : public QObject {
public:
    VersionServer() {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                sockets << socket;
                const QByteArray reply = replies.isEmpty() ? QByteArray() : replies.takeFirst();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, reply] {
                    socket->readAll();
                    if (!reply.isEmpty()) {
                        socket->write(reply);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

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
    QList<QPointer<QTcpSocket>> sockets;
};
