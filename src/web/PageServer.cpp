#include "web/PageServer.h"

#include "core/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The canonical byte path of `path` (links resolved), or empty.
QByteArray realPath(const QByteArray& path, int* error = nullptr) {
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved) {
        if (error)
            *error = errno;
        return {};
    }
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

bool isUnder(const QByteArray& root, const QByteArray& path) {
    if (path == root)
        return true;
    const QByteArray prefix = root.endsWith('/') ? root : root + '/';
    return path.startsWith(prefix);
}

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
    profile->setUrlRequestInterceptor(new FileUrlBlock(profile));
    return server;
}

FileUrlBlock::FileUrlBlock(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void FileUrlBlock::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl()))
        info.block(true);
}

bool FileUrlBlock::allows(const QUrl& url) {
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

void PageServer::setRoot(const QString& name, const QString& folder) {
    m_roots.insert(name.toLower(), Root{folder, {}, false});
}

void PageServer::setFiles(const QString& name, const QString& folder, const QStringList& names) {
    m_roots.insert(name.toLower(), Root{folder, QSet<QString>(names.begin(), names.end()), true});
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

PageServer::Answer PageServer::answer(const QString& folder, const QUrl& url, const QSet<QString>* onlyNames) {
    Answer a;
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0 || folder.isEmpty())
        return a;
    // The path as bytes: the engine sends it percent-encoded, and a name
    // must read the same as text and as bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.contains('\0') || QString::fromUtf8(bytes).toUtf8() != bytes)
        return a;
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
    const QByteArray root = realPath(QFile::encodeName(folder));
    if (root.isEmpty()) {
        a.refusal = Refusal::Missing;
        return a;
    }
    int error = 0;
    const QByteArray resolved = realPath(root + '/' + relative, &error);
    if (resolved.isEmpty()) {
        a.refusal = error == ENOENT || error == ENOTDIR ? Refusal::Missing : Refusal::Unreadable;
        return a;
    }
    if (!isUnder(root, resolved)) {
        a.refusal = Refusal::Outside;
        return a;
    }
    // Only a regular file is opened at all; the open neither blocks nor
    // follows a link put there meanwhile, and what it opened is checked again.
    struct stat info {};
    if (::stat(resolved.constData(), &info) != 0) {
        a.refusal = Refusal::Missing;
        return a;
    }
    if (!S_ISREG(info.st_mode)) {
        a.refusal = Refusal::NotAFile;
        return a;
    }
    QString reason;
    a.fd = QPGlobals::openRegularFile(resolved, false, &reason);
    if (a.fd < 0) {
        a.refusal = Refusal::Unreadable;
        return a;
    }
    static const QMimeDatabase types;
    a.mimeType = types.mimeTypeForFile(QString::fromUtf8(steps.isEmpty() ? QByteArray() : steps.last()),
                                       QMimeDatabase::MatchExtension)
                     .name()
                     .toLatin1();
    a.refusal = Refusal::None;
    return a;
}

void PageServer::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const auto root = m_roots.constFind(url.host().toLower());
    if (root == m_roots.constEnd() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        Q_EMIT refused(url, QString(), Refusal::BadAddress);
        return;
    }
    const Answer a = answer(root->folder, url, root->listed ? &root->onlyNames : nullptr);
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
        return;
    }
    job->reply(a.mimeType, file);
}
