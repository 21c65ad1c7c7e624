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
        // For a page or a text file: the character set the page reader
        // decides for its bytes (the set a browser reads it in from disk).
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
    static Answer answer(const QString& folder, const QUrl& url, const QSet<QString>* onlyNames = nullptr);
    static Answer answer(const SourceFolderReader& folder, const QUrl& url,
                         const QSet<QString>* onlyNames = nullptr);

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

    // The header a worker script's request carries.
    static constexpr const char* kWorkerHeader = "X-Quillpath-Worker";

private:
    PageServer* m_server;
};
