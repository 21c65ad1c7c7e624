#include "web/NavigationRule.h"

#include "web/PageServer.h"

#include <QDir>

NavigationRule::Kind NavigationRule::kindOf(const QUrl& url, const QString& scriptMarker) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
        scheme == QLatin1String("mailto"))
        return Kind::External;
    if (!scriptMarker.isEmpty() && (url.toString(QUrl::FullyEncoded).contains(scriptMarker, Qt::CaseInsensitive) ||
                                    url.toString().contains(scriptMarker, Qt::CaseInsensitive)))
        return Kind::Script;
    if (scheme.isEmpty() || scheme == QLatin1String("file"))
        return Kind::Page;
    return Kind::Other;
}

NavigationRule::NavigationRule(QString scriptMarker) : m_scriptMarker(std::move(scriptMarker)) {}

void NavigationRule::setRoot(const QString& name, const QString& folder) {
    m_rootName = name;
    m_folder = folder;
}

QString NavigationRule::fileOf(const QUrl& url) const {
    if (m_rootName.isEmpty())
        return {};
    const QString file = PageServer::fileOf(m_rootName, m_folder, url);
    // ".." steps (written or escaped) that climb out of the folder name no
    // file of the root.
    if (!file.startsWith(QDir::cleanPath(m_folder) + QLatin1Char('/')))
        return {};
    return file;
}

void NavigationRule::noteUserLink(const QUrl& url, qint64 nowMs) {
    m_clickedLink = url.toString(QUrl::FullyEncoded);
    m_clickedAt = nowMs;
}

bool NavigationRule::takeUserClick(const QUrl& url, qint64 nowMs) {
    if (m_clickedLink.isEmpty() || nowMs < m_clickedAt || nowMs - m_clickedAt > kUserClickMs ||
        url.toString(QUrl::FullyEncoded) != m_clickedLink)
        return false;
    m_clickedLink.clear();
    return true;
}

NavigationRule::Answer NavigationRule::decide(const Request& r) {
    // Only the main frame's link navigations can be the user's click;
    // timed script navigations and frames open nothing.
    const bool userAsked = r.mainFrame && r.navigation != Navigation::Other && takeUserClick(r.url, r.nowMs);
    // The program's own text; in frames, blank pages and a page's own data.
    // The main frame shows nothing else of the kind.
    const QString scheme = r.url.scheme().toLower();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about") || scheme == QLatin1String("blob")) {
        if (!r.mainFrame)
            return Answer::Load;
        if (scheme != QLatin1String("data") || !m_ownText)
            return Answer::Refuse;
        m_ownText = false;
        return Answer::Load;
    }
    switch (kindOf(r.url, m_scriptMarker)) {
    case Kind::External:
        return userAsked ? Answer::Open : Answer::Refuse;
    case Kind::Script:
        return userAsked ? Answer::Run : Answer::Refuse;
    case Kind::Page:
    case Kind::Other:
        break;
    }
    // Only the root's own addresses load; a file: address never does.
    if (!fileOf(r.url).isEmpty())
        return Answer::Load;
    return userAsked ? Answer::Explain : Answer::Refuse;
}
