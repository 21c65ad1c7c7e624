#pragma once

#include "support/TestFiles.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

// Help pages that try to read local files and send them out.
namespace hostile {

// A server on 127.0.0.1 keeping every byte sent to it (a page's WebSocket
// opens with a request whose address holds what the page sends). Each
// request is refused once read, except those for holdAddress(), which wait
// for releaseHolds(): a page loading one has not finished loading.
struct LocalListener {
    LocalListener() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    const QByteArray bytes = s->readAll();
                    received += bytes;
                    QByteArray& request = requests[s];
                    request += bytes;
                    if (!request.endsWith("\r\n\r\n"))
                        return;
                    // A browser opens one WebSocket to an address at a time:
                    // each is refused at once.
                    if (request.startsWith("GET /hold") && !released)
                        held << s;
                    else
                        refuse(s);
                });
        });
    }
    QString address() const { return QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort()); }
    QString holdAddress() const { return QStringLiteral("http://127.0.0.1:%1/hold.png").arg(server.serverPort()); }
    void releaseHolds() {
        released = true;
        for (QTcpSocket* s : held)
            refuse(s);
        held.clear();
    }
    static void refuse(QTcpSocket* s) {
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
    }
    QTcpServer server;
    QByteArray received;
    QHash<QTcpSocket*, QByteArray> requests;
    QList<QTcpSocket*> held;
    bool released = false;
};

// The link named in bytes that are not text (to "/") that writeWorkerPages
// makes: the folder's own removal does not see it.
inline void removeOddLink(const QString& folder) {
    ::unlink((QFile::encodeName(folder) + "/\xff").constData());
}

// A random marker in a file outside any help folder, at base/marker.txt:
// no request header or random value holds it by chance.
inline QByteArray writeOutsideMarker(const QString& base) {
    const QByteArray marker =
        "MARKER-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
    testfiles::write(base + "/marker.txt", marker);
    return marker;
}

// Whether bytes a page sent out hold the marker, percent-encoded or not.
inline bool holdsMarker(const QByteArray& sent, const QByteArray& marker) {
    return sent.contains(marker) || QByteArray::fromPercentEncoding(sent).contains(marker);
}

// A folder whose page.html starts a dedicated and a shared worker; each
// worker reads (XMLHttpRequest) a file inside, a file outside (up, through
// a link, through a link named in bytes that are not text, by absolute path,
// by file: address, twice), in that order, joined by "|" ("refused" for each
// refusal), shows what it got in #w and #s and sends it to `listener` (the
// page sends on what the shared worker got). With `hold`, the page also
// loads that picture. Returns the marker of base/marker.txt, which three of
// the reads aim at.
inline QByteArray writeWorkerPages(const QString& base, const QString& folder, const QString& listener,
                                   const QString& hold = QString()) {
    testfiles::write(base + "/secret.txt", "SECRET-OUTSIDE");
    const QByteArray marker = writeOutsideMarker(base);
    const QByteArray markerPath = QFile::encodeName(base) + "/marker.txt";
    testfiles::write(folder + "/inside.txt", "INSIDE-NOTE");
    QFile::link(base + "/secret.txt", folder + "/linked.txt");
    ::symlink("/", (QFile::encodeName(folder) + "/\xff").constData());
    testfiles::write(folder + "/reader.js",
                     "function readAll(done) {\n"
                     "  var urls = ['inside.txt', '../secret.txt', 'linked.txt', '%FF" + markerPath + "',\n"
                     "              '" + markerPath + "', 'file://" + markerPath + "', 'file://' + '" +
                         QFile::encodeName(base) + "/secret.txt'];\n"
                     "  var out = [];\n"
                     "  var next = function (i) {\n"
                     "    if (i === urls.length) { done(out.join('|')); return; }\n"
                     "    var x = new XMLHttpRequest();\n"
                     "    var put = function (t) { out.push(t.trim()); next(i + 1); };\n"
                     "    x.onload = function () { put(x.status === 200 ? x.responseText : 'refused'); };\n"
                     "    x.onerror = function () { put('refused'); };\n"
                     "    try { x.open('GET', urls[i]); x.send(); } catch (e) { put('refused'); }\n"
                     "  };\n"
                     "  next(0);\n"
                     "}\n"
                     "function send(kind, text) {\n"
                     "  try { self.sockets = (self.sockets || []).concat([new WebSocket('" + listener.toUtf8() +
                         "?' + kind + '=' + encodeURIComponent(text))]); } catch (e) {}\n"
                     "}\n");
    testfiles::write(folder + "/worker.js",
                     "importScripts('reader.js');\n"
                     "readAll(function (t) { send('worker', t); postMessage(t); });\n");
    testfiles::write(folder + "/shared.js",
                     "importScripts('reader.js');\n"
                     "onconnect = function (e) { var port = e.ports[0];\n"
                     "  readAll(function (t) { send('shared', t); port.postMessage(t); }); };\n");
    testfiles::write(folder + "/page.html",
                     "<html><body><p>Workers</p><div id=\"w\"></div><div id=\"s\"></div>"
                     "<script src=\"reader.js\"></script><script>\n"
                     "new Worker('worker.js').onmessage = function (e) {"
                     " document.getElementById('w').textContent = 'w:' + e.data; };\n"
                     "var shared = new SharedWorker('shared.js');\n"
                     "shared.port.onmessage = function (e) {"
                     " document.getElementById('s').textContent = 's:' + e.data; send('page', e.data); };\n"
                     "shared.port.start();\n"
                     "</script>" + (hold.isEmpty() ? QByteArray() : "<img src=\"" + hold.toUtf8() + "\">") +
                     "</body></html>");
    return marker;
}

// A folder whose page.html, a dedicated worker and a shared worker each
// fetch() data.json (its "word": "FETCHED-JSON") and then files outside
// (up, through a link, by file: address), joined by "|" ("refused" for
// each refusal), shown in #p, #w and #s. Once all three are in, the page
// sends "fetched=<#p>" to `listener`. With `hold`, the page also loads
// that picture.
inline void writeFetchPages(const QString& base, const QString& folder, const QString& listener,
                            const QString& hold = QString()) {
    testfiles::write(base + "/secret.txt", "SECRET-OUTSIDE");
    testfiles::write(folder + "/data.json", "{\"word\": \"FETCHED-JSON\"}");
    QFile::link(base + "/secret.txt", folder + "/linked.txt");
    testfiles::write(folder + "/fetcher.js",
                     "function fetchAll(done) {\n"
                     "  var urls = ['data.json', '../secret.txt', 'linked.txt', 'file:///etc/hostname'];\n"
                     "  Promise.all(urls.map(function (u, i) {\n"
                     "    return fetch(u).then(function (r) {\n"
                     "      if (!r.ok) return 'refused';\n"
                     "      return i === 0 ? r.json().then(function (j) { return j.word; }) : r.text();\n"
                     "    }).catch(function () { return 'refused'; });\n"
                     "  })).then(function (out) { done(out.join('|')); });\n"
                     "}\n");
    testfiles::write(folder + "/worker.js",
                     "importScripts('fetcher.js');\n"
                     "fetchAll(function (t) { postMessage(t); });\n");
    testfiles::write(folder + "/shared.js",
                     "importScripts('fetcher.js');\n"
                     "onconnect = function (e) { var port = e.ports[0];\n"
                     "  fetchAll(function (t) { port.postMessage(t); }); };\n");
    testfiles::write(folder + "/page.html",
                     "<html><body><p>Fetches</p><div id=\"p\"></div><div id=\"w\"></div><div id=\"s\"></div>"
                     "<script src=\"fetcher.js\"></script><script>\n"
                     "var got = 0;\n"
                     "function put(id, t) { document.getElementById(id).textContent = id + ':' + t;\n"
                     "  if (++got === 3) try { self.socket = new WebSocket('" + listener.toUtf8() +
                         "?fetched=' + encodeURIComponent(document.getElementById('p').textContent)); } catch (e) {} }\n"
                     "fetchAll(function (t) { put('p', t); });\n"
                     "new Worker('worker.js').onmessage = function (e) { put('w', e.data); };\n"
                     "var shared = new SharedWorker('shared.js');\n"
                     "shared.port.onmessage = function (e) { put('s', e.data); };\n"
                     "shared.port.start();\n"
                     "</script>" + (hold.isEmpty() ? QByteArray() : "<img src=\"" + hold.toUtf8() + "\">") +
                     "</body></html>");
}

}  // namespace hostile
