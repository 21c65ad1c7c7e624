/*
 * Checks an address in allowedUrl, which answers a refusal with an empty, invalid QUrl. open then
 * hands on that same parsed QUrl, not the text, to the function that opener holds.
 */
#include "core/ExternalUrl.h"

#include "core/FileHelpers.h"
#include "core/QPGlobals.h"


namespace ExternalUrl {

QString mailtoAddress(const QString& email) {
    // "?" is encoded too, so "a?b@c" becomes "mailto:a%3Fb@c" and the field cannot add mail
    // headers.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(email, "@"));
}

namespace {
QUrl allowedUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host; its path, the recipient, must be there instead.
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? QUrl() : url;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("ftp"))
        return url.host().isEmpty() ? QUrl() : url;
    return {};
}
}  // namespace

bool isAllowed(const QString& text) {
    return allowedUrl(text).isValid();
}

bool open(const QString& text) {
    const QUrl url = allowedUrl(text);
    if (!url.isValid()) {
        QPGlobals::AlertWarning(
            QStringLiteral("The address \"%1\" cannot be opened.").arg(text),
            QStringLiteral("Only http, https, ftp and mailto addresses are opened."));
        return false;
    }
    return opener()(url);
}

std::function<bool(const QUrl&)>& opener() {
    // Handed out by reference, so assigning to opener() changes every later open().
    static std::function<bool(const QUrl&)> current = [](const QUrl& url) {
        return QPGlobals::OpenUrlExternally(url);
    };
    return current;
}

}  // namespace ExternalUrl
