#include "web/PageServer.h"

#include "core/FileHelpers.h"
#include "core/PageCharSet.h"
#include "core/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of a page or text file the character set is decided on: a
// browser reading from disk decides on its first bytes as well.
constexpr qsizetype kCharsetProbe = 64 * 1024;

// The set the page reader decides for the file's first bytes (a character
// cut at the end of them left out).
QByteArray charsetOf(int fd) {
    QByteArray probe(kCharsetProbe + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < probe.size()) {
        const ssize_t n = ::pread(fd, probe.data() + got, size_t(probe.size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    probe.truncate(got);
    if (got > kCharsetProbe) {
        probe.truncate(kCharsetProbe);
        // A UTF-8 sequence cut short at the end.
        qsizetype lead = probe.size();
        while (lead > 0 && probe.size() - lead < 4 && (uchar(probe[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const uchar c = uchar(probe[lead - 1]);
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (probe.size() - (lead - 1) < length)
                probe.truncate(lead - 1);
        }
    }
    if (PageCharSets::utf8Form(probe))
        return "UTF-8";
    return PageCharSets::read(probe).set.icuName.toLatin1();
}

// The path of an address as text, for naming it: bytes that are not UTF-8
// stay percent-encoded.
QString shownPath(const QUrl& url) {
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    QString out;
    QByteArray run;  // decoded bytes not yet shown
    const auto flush = [&] {
        // Valid UTF-8 as text, each other byte as its escape.
        qsizetype at = 0;
        while (at < run.size()) {
            const uchar c = uchar(run[at]);
            const qsizetype length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            const QByteArray piece = length ? run.mid(at, length) : QByteArray();
            if (length && piece.size() == length && QString::fromUtf8(piece).toUtf8() == piece && c != 0) {
                out += QString::fromUtf8(piece);
                at += length;
            } else {
                out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
                ++at;
            }
        }
        run.clear();
    };
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            run += QByteArray::fromHex(encoded.mid(i + 1, 2));
            i += 2;
        } else {
            run += encoded[i];
        }
    }
    flush();
    while (out.startsWith(QLatin1Char('/')))
        out.remove(0, 1);
    return out;
}

// What goes before a worker script: the fetch() script, after the script's
// "use strict" when it starts with one (so that it stays strict).
QByteArray workerPrefix(int fd) {
    char head[1024];
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    const QByteArrayView b(head, n > 0 ? n : 0);
    qsizetype at = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    bool strict = false;
    while (at < b.size()) {
        const char c = b[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
            ++at;
        } else if (b.sliced(at).startsWith("//")) {
            const qsizetype end = b.indexOf('\n', at);
            at = end < 0 ? b.size() : end + 1;
        } else if (b.sliced(at).startsWith("/*")) {
            const qsizetype end = b.indexOf("*/", at + 2);
            at = end < 0 ? b.size() : end + 2;
        } else if (c == '\'' || c == '"') {
            // A directive: a string on its own.
            const qsizetype end = b.indexOf(c, at + 1);
            if (end < 0)
                break;
            strict = strict || b.sliced(at + 1, end - at - 1) == "use strict";
            at = end + 1;
        } else {
            break;
        }
    }
    return strict ? "'use strict';" + PageServer::fetchScript() : PageServer::fetchScript();
}

// A worker script with the fetch() script first, then the file.
class PrefixedFile : public QIODevice {
public:
    PrefixedFile(QByteArray prefix, QFile* file, QObject* parent)
        : QIODevice(parent), m_prefix(std::move(prefix)), m_file(file) {
        m_file->setParent(this);
    }
    qint64 size() const override { return m_prefix.size() + m_file->size(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 at = pos();
        qint64 done = 0;
        if (at < m_prefix.size()) {
            done = std::min(max, qint64(m_prefix.size()) - at);
            std::memcpy(data, m_prefix.constData() + at, size_t(done));
        }
        if (done < max) {
            if (!m_file->seek(at + done - m_prefix.size()))
                return done ? done : -1;
            const qint64 n = m_file->read(data + done, max - done);
            if (n < 0)
                return done ? done : -1;
            done += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_prefix;
    QFile* m_file;
};

QString relativeUnder(const QString& folder, const QString& file) {
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (path.startsWith(prefix) && path.size() > prefix.size())
        return path.mid(prefix.size());
    return {};
}

}  // namespace

void PageServer::registerScheme() {
    if (!QWebEngineUrlScheme::schemeByName(kScheme).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Pages read their own files with fetch and XMLHttpRequest; other
    // origins get nothing (no response allows them).
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageServer::PageServer(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

PageServer* PageServer::install(QWebEngineProfile* profile) {
    auto* server = new PageServer(profile);
    profile->installUrlSchemeHandler(kScheme, server);
    profile->setUrlRequestInterceptor(new FileUrlBlock(server, profile));
    QWebEngineScript fetch;
    fetch.setName(QStringLiteral("qp-fetch"));
    fetch.setSourceCode(QString::fromUtf8(fetchScript()));
    fetch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    fetch.setWorldId(QWebEngineScript::MainWorld);
    fetch.setRunsOnSubFrames(true);
    profile->scripts()->insert(fetch);
    return server;
}

QByteArray PageServer::fetchScript() {
    // One line, so that a worker script keeps its line numbers. A call for
    // another address goes to the engine's own fetch(), as before.
    return QByteArrayLiteral(
        "(function(){var g=self;if(typeof g.fetch!=='function'||typeof XMLHttpRequest!=='function'||"
        "g.fetch.qpOwn)return;var engine=g.fetch;"
        "var own=function(u){try{var a=new URL(u,g.location.href);return a.protocol==='qppage:'&&"
        "a.host===g.location.host;}catch(e){return false;}};"
        "var abort=function(){return new DOMException('The operation was aborted.','AbortError');};"
        "var f=function fetch(input,init){var req;try{req=new Request(input,init);}"
        "catch(e){return Promise.reject(e);}"
        "if(!own(req.url))return engine.apply(g,arguments);"
        "return new Promise(function(resolve,reject){"
        "if(req.signal&&req.signal.aborted){reject(abort());return;}"
        "var x=new XMLHttpRequest();x.open(req.method,req.url,true);x.responseType='arraybuffer';"
        "req.headers.forEach(function(v,k){try{x.setRequestHeader(k,v);}catch(e){}});"
        "x.onload=function(){var h=new Headers();"
        "x.getAllResponseHeaders().split('\\r\\n').forEach(function(l){var i=l.indexOf(':');"
        "if(i>0)try{h.append(l.slice(0,i).trim(),l.slice(i+1).trim());}catch(e){}});"
        "var empty=req.method==='HEAD'||x.status===204||x.status===304;"
        "var r=new Response(empty?null:x.response,{status:x.status,statusText:x.statusText,headers:h});"
        "try{Object.defineProperty(r,'url',{value:x.responseURL||req.url});}catch(e){}resolve(r);};"
        "x.onerror=function(){reject(new TypeError('Failed to fetch'));};"
        "x.ontimeout=x.onerror;x.onabort=function(){reject(abort());};"
        "if(req.signal)req.signal.addEventListener('abort',function(){x.abort();});"
        "var body=null;if(req.method!=='GET'&&req.method!=='HEAD')"
        "{req.arrayBuffer().then(function(b){x.send(b);},function(){x.send();});}else{x.send(body);}});};"
        "f.qpOwn=true;g.fetch=f;})();");
}

FileUrlBlock::FileUrlBlock(PageServer* server, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_server(server) {}

void FileUrlBlock::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (!allows(url)) {
        info.block(true);
        if (m_server)
            Q_EMIT m_server->refused(url, url.toDisplayString(), PageServer::Refusal::BadAddress);
        return;
    }
    if (url.scheme().compare(QLatin1String(PageServer::kScheme), Qt::CaseInsensitive) != 0)
        return;
    // Set on every request, so that no page's own request passes as a worker's.
    const auto type = info.resourceType();
    const bool worker = type == QWebEngineUrlRequestInfo::ResourceTypeWorker ||
                        type == QWebEngineUrlRequestInfo::ResourceTypeSharedWorker;
    info.setHttpHeader(kWorkerHeader, worker ? "1" : "0");
}

bool FileUrlBlock::allows(const QUrl& url) {
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

void PageServer::setRoot(const QString& name, const QString& folder) {
    m_roots.insert(name.toLower(), Root{std::make_shared<const SourceFolderReader>(folder), {}, false});
}

void PageServer::setFiles(const QString& name, const QString& folder, const QStringList& names) {
    m_roots.insert(name.toLower(), Root{std::make_shared<const SourceFolderReader>(folder),
                                        QSet<QString>(names.begin(), names.end()), true});
}

void PageServer::removeRoot(const QString& name) {
    m_roots.remove(name.toLower());
}

QUrl PageServer::urlOf(const QString& name, const QString& folder, const QString& file) {
    QString relative = relativeUnder(folder, file);
    if (relative.isEmpty())
        relative = relativeUnder(QFileInfo(folder).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    if (relative.isEmpty() || folder.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QLatin1String(kScheme));
    url.setHost(name.toLower());
    url.setPath(QLatin1Char('/') + relative, QUrl::DecodedMode);
    return url;
}

QString PageServer::fileOf(const QString& name, const QString& folder, const QUrl& url) {
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0 ||
        url.host().compare(name, Qt::CaseInsensitive) != 0 || folder.isEmpty())
        return {};
    return QDir::cleanPath(folder + QLatin1Char('/') + url.path(QUrl::FullyDecoded));
}

QString PageServer::refusalText(const QString& path, Refusal why) {
    switch (why) {
    case Refusal::None:
        break;
    case Refusal::NotAFile:
        return QStringLiteral("\"%1\" is not a file and was left out.").arg(path);
    case Refusal::Outside:
        return QStringLiteral("\"%1\" leads outside the folder and was left out.").arg(path);
    case Refusal::Missing:
        return QStringLiteral("\"%1\" was not found and was left out.").arg(path);
    case Refusal::Unreadable:
        return QStringLiteral("\"%1\" could not be read and was left out.").arg(path);
    case Refusal::NotText:
        return QStringLiteral("\"%1\" has a name that is not UTF-8 text and was left out.").arg(path);
    case Refusal::BadAddress:
    case Refusal::NotListed:
        return QStringLiteral("\"%1\" is not an address of a file in the folder and was left out.").arg(path);
    }
    return {};
}

QUrl PageServer::stoppedLocalLoad(const QString& consoleMessage) {
    static const QLatin1String kStopped("Not allowed to load local resource: ");
    if (!consoleMessage.startsWith(kStopped))
        return {};
    const QUrl url(consoleMessage.mid(kStopped.size()).trimmed());
    return url.isLocalFile() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 ? url : QUrl();
}

QByteArray PageServer::Answer::contentType() const {
    return charset.isEmpty() ? mimeType : mimeType + "; charset=" + charset;
}

PageServer::Answer PageServer::answer(const QString& folder, const QUrl& url, const QSet<QString>* onlyNames) {
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0 || folder.isEmpty()) {
        Answer a;
        if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0)
            a.path = shownPath(url);
        return a;
    }
    return answer(SourceFolderReader(folder), url, onlyNames);
}

PageServer::Answer PageServer::answer(const SourceFolderReader& folder, const QUrl& url,
                                      const QSet<QString>* onlyNames) {
    Answer a;
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0)
        return a;
    a.path = shownPath(url);
    // The path as bytes: the engine sends it percent-encoded, and a name
    // must read the same as text and as bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.contains('\0'))
        return a;
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        a.refusal = Refusal::NotText;
        return a;
    }
    QByteArrayList steps;
    for (const QByteArray& step : bytes.split('/')) {
        if (step == "..")
            return a;
        if (!step.isEmpty() && step != ".")
            steps << step;
    }
    const QByteArray relative = steps.join('/');
    a.path = QString::fromUtf8(relative);
    if (onlyNames && !onlyNames->contains(a.path)) {
        a.refusal = Refusal::NotListed;
        return a;
    }
    SourceFolderReader::Opened opened = SourceFolderReader::Opened::Missing;
    a.fd = folder.open(relative, &opened);
    switch (opened) {
    case SourceFolderReader::Opened::File:
        break;
    case SourceFolderReader::Opened::Missing:
        a.refusal = Refusal::Missing;
        return a;
    case SourceFolderReader::Opened::Outside:
        a.refusal = Refusal::Outside;
        return a;
    case SourceFolderReader::Opened::NotAFile:
        a.refusal = Refusal::NotAFile;
        return a;
    case SourceFolderReader::Opened::Unreadable:
        a.refusal = Refusal::Unreadable;
        return a;
    }
    static const QMimeDatabase types;
    a.mimeType = types.mimeTypeForFile(QString::fromUtf8(steps.isEmpty() ? QByteArray() : steps.last()),
                                       QMimeDatabase::MatchExtension)
                     .name()
                     .toLatin1();
    if (a.mimeType == "text/html" || a.mimeType == "text/plain")
        a.charset = charsetOf(a.fd);
    a.refusal = Refusal::None;
    return a;
}

void PageServer::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const auto root = m_roots.constFind(url.host().toLower());
    if (root == m_roots.constEnd() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        Q_EMIT refused(url, shownPath(url), Refusal::BadAddress);
        return;
    }
    const Answer a = answer(*root->folder, url, root->listed ? &root->onlyNames : nullptr);
    if (a.fd < 0) {
        job->fail(a.refusal == Refusal::Missing ? QWebEngineUrlRequestJob::UrlNotFound
                                                : QWebEngineUrlRequestJob::RequestDenied);
        Q_EMIT refused(url, a.path, a.refusal);
        return;
    }
    auto* file = new QFile(job);
    if (!file->open(a.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(a.fd);
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        Q_EMIT refused(url, a.path, Refusal::Unreadable);
        return;
    }
    // A worker's script gets the fetch() script first. Shared workers ask
    // past the request filter: their scripts carry no mark at all.
    const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
    const auto mark = headers.constFind(FileUrlBlock::kWorkerHeader);
    const bool script = a.mimeType == "application/javascript" || a.mimeType == "text/javascript";
    if (mark == headers.constEnd() ? script : mark.value() == "1") {
        auto* script = new PrefixedFile(workerPrefix(a.fd), file, job);
        script->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        job->reply(a.mimeType, script);
        return;
    }
    job->reply(a.contentType(), file);
}
