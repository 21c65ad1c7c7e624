#include "publish/common/LocalFileGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineUrlRequestInfo>

namespace {

// The canonical form of `path`: links resolved, "." and ".." gone. A path
// that does not exist is resolved up to its deepest existing folder; its
// remaining names are kept as they are, and a "." or ".." among them makes
// the path unresolvable (empty), since the system would walk those through
// links that do not exist yet.
QString resolvedPath(const QString& path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return {};
    QString existing = path;
    QStringList missing;
    while (true) {
        QFileInfo info(existing);
        if (info.exists()) {
            QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty())
                return {};
            for (const QString& name : missing) {
                if (name == QLatin1String(".") || name == QLatin1String(".."))
                    return {};
                if (!canonical.endsWith(QLatin1Char('/')))
                    canonical += QLatin1Char('/');
                canonical += name;
            }
            return canonical;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return {};
        const QString name = existing.mid(slash + 1);
        if (!name.isEmpty())
            missing.prepend(name);
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

bool isInside(const QString& canonicalRoot, const QString& canonicalPath) {
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty())
        return false;
    if (canonicalPath == canonicalRoot)
        return true;
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/'))
                               ? canonicalRoot
                               : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

}  // namespace

LocalFileGuard::LocalFileGuard(const QString& rootFolder, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_root(rootFolder) {}

void LocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(m_root, info.requestUrl()))
        info.block(true);
}

bool LocalFileGuard::allows(const QString& rootFolder, const QUrl& url) {
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return true;
    if (!url.isValid())
        return false;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return false;
    if (rootFolder.isEmpty())
        return false;
    const QFileInfo root(rootFolder);
    if (!root.isDir())
        return false;
    // The path fully decoded, as the engine opens it.
    const QString decoded = url.path(QUrl::FullyDecoded);
    if (!isInside(root.canonicalFilePath(), resolvedPath(decoded)))
        return false;
    const QString encoded = url.path(QUrl::FullyEncoded);
    if (encoded != decoded && encoded.contains(QLatin1Char('%'))) {
        // A name with an escaped "/" (or NUL) is read differently by the
        // engine and by the file system: refuse it rather than guess.
        static const QStringList unclear = {QStringLiteral("%2f"), QStringLiteral("%00"),
                                            QStringLiteral("%5c")};
        for (const QString& code : unclear)
            if (encoded.contains(code, Qt::CaseInsensitive))
                return false;
    }
    return true;
}
