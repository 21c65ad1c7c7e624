#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

class QWebEngineProfile;
class SourceFolderReader;

// Serves the pages the program shows or prints (help pages, topics printed
// to PDF) under a URL scheme of its own, "qppage://<root>/<path>": each root
// name stands for one folder, and only regular files under that folder are
// served. Pages never load file: URLs, so every request a page or its
// workers make for a local file comes here. Pages and their workers read
// their own root's files with fetch() as well: a small script added to
// each page and each worker script answers those calls here.
//
// The scheme must be registered (registerScheme) before the application
// object is made; install a server on a profile with install().
class PageServer : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static constexpr const char* kScheme = "qppage";

    // Declares the scheme to the web engine; call once, before the
    // QApplication is made.
    static void registerScheme();

    explicit PageServer(QObject* parent = nullptr);

    // Makes a server for `profile` (owned by it) and installs it there,
    // with a FileUrlBlock behind it and the fetch() script in its pages.
    static PageServer* install(QWebEngineProfile* profile);

    // Serves every file under `folder` as root `name`.
    void setRoot(const QString& name, const QString& folder);
    // Serves only the files `names` of `folder` (paths relative to it, "/"
    // between names) as root `name`.
    void setFiles(const QString& name, const QString& folder, const QStringList& names);
    void removeRoot(const QString& name);

    // The address of `file` under root `name` (which serves `folder`);
    // empty when the file does not lie under the folder.
    static QUrl urlOf(const QString& name, const QString& folder, const QString& file);
    // The file an address of root `name` names under `folder` (not checked
    // further); empty when the address is not of that root.
    static QString fileOf(const QString& name, const QString& folder, const QUrl& url);

    enum class Refusal {
        None,
        BadAddress,  // not this scheme, no such root, a NUL, a ".." step
        NotText,     // a name whose bytes are not UTF-8 text
        NotListed,   // a root that serves named files only, and this is not one
        Outside,     // resolves (through links) outside the folder
        Missing,     // no such file
        NotAFile,    // a folder, FIFO, socket or device
        Unreadable,
    };

    // One request's answer: an open descriptor of a regular file and its
    // type, or the refusal.
    struct Answer {
        int fd = -1;
        QByteArray mimeType;
        // For a page or a text file: the set the reply names (replySet),
        // empty for none.
        QByteArray charset;
        Refusal refusal = Refusal::BadAddress;
        // The path asked for, relative to the root; bytes that are not
        // UTF-8 stay percent-encoded. Empty for another scheme.
        QString path;

        // The reply's content type: the type, with the set when there is one.
        QByteArray contentType() const;
    };

    // The rule, without the engine: what a request for `url` gets from a
    // root serving `folder` (only the files `onlyNames` when given). The
    // caller owns the descriptor.
    // Without `decideSet` the file is not read for its set.
    static Answer answer(const QString& folder, const QUrl& url, const QSet<QString>* onlyNames = nullptr,
                         bool decideSet = true);
    static Answer answer(const SourceFolderReader& folder, const QUrl& url,
                         const QSet<QString>* onlyNames = nullptr, bool decideSet = true);

    // The set a reply for a page (`html`) or a text file with these bytes
    // names: UTF-8 for one that declares nothing (declaresSet) and has some
    // character past ASCII, UTF-8 through the 64 KiB piece that holds the
    // first (the piece the engine's detector decides on; flaws after it
    // show as U+FFFD) with no flaw, or with at least six characters past
    // ASCII there and six for each flaw, as the engine's detector takes such
    // a page for UTF-8 only in a file: URL; otherwise none, so that the
    // engine reads it as it reads the file from disk.
    static QByteArray replySet(QByteArrayView bytes, bool html);
    // Whether a file's first bytes declare its set as the engine finds it:
    // a byte-order mark; for a page also a tag the engine's prescan finds
    // (PageCharSets::tagName with the engine's labels) or an XML
    // declaration at the start.
    static bool declaresSet(QByteArrayView head, bool html);

    // Whether a script's directive prologue holds "use strict".
    static bool startsStrict(QByteArrayView script);
    // What a worker's own script is served with first: the fetch() script,
    // after a "use strict" of its own when the script's prologue has one
    // (so that it stays strict). It goes in at `at`: after the script's
    // "#!" line and its line end when it starts with one (that line may
    // stand only first), else at the start.
    static QByteArray workerPrefix(int fd, qint64* at = nullptr);

    // The line naming a refused request, for a log or a status line; `path`
    // as in Answer, or the address of a file: request.
    static QString refusalText(const QString& path, Refusal why);
    // The file: address in a message the engine gives when it stops a
    // page's load of a local file itself; empty for any other message.
    static QUrl stoppedLocalLoad(const QString& consoleMessage);

    // The script that makes fetch() of the page's own root go through
    // XMLHttpRequest (the engine's fetch() refuses this scheme); it runs in
    // a page or a worker, once.
    static QByteArray fetchScript();

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The header of the fetch() script's requests: "<from> <length>", the
    // range of the file wanted. The answer is "<status> <size>\n" and the
    // bytes, with status 404 for a missing file, 403 for a refused one.
    static constexpr const char* kFetchHeader = "X-Quillpath-Fetch";
    // The header the fetch() script adds to a shared worker's own reads of
    // its root (its requests pass no request filter).
    static constexpr const char* kReadHeader = "X-Quillpath-Read";

Q_SIGNALS:
    // A request refused; `path` as in Answer.
    void refused(const QUrl& url, const QString& path, PageServer::Refusal why);

private:
    struct Root {
        std::shared_ptr<const SourceFolderReader> folder;
        QSet<QString> onlyNames;
        bool listed = false;  // only onlyNames are served
    };
    QHash<QString, Root> m_roots;
};

// Refuses every file: request of a profile's pages and workers: nothing
// local is loaded any other way than through a PageServer, which names
// each refusal. Marks the requests for worker scripts, which the server
// serves with the fetch() script first.
class FileUrlBlock : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit FileUrlBlock(PageServer* server, QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool allows(const QUrl& url);

    // What interceptRequest does with a request: refuses it (a refusal is
    // named), or lets it through with the worker header's value ("1" for a
    // worker's own script, "0" for any other request of the page server's
    // scheme, empty: no header).
    struct Ruling {
        bool block = false;
        QByteArray workerMark;
    };
    static Ruling rule(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type);

    // The header a worker script's request carries.
    static constexpr const char* kWorkerHeader = "X-Quillpath-Worker";

private:
    PageServer* m_server;
};
