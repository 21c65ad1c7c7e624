// libFuzzer target: the navigation rule over a sequence of events read from
// arbitrary bytes, one a line: "c<url>" the user clicks a link, "o" the
// program is about to show its own text, "e" a main-frame load ended,
// "t<n>" the clock moves on n ms, and "l", "w", "x" (a frame: "L", "W", "X")
// a link, new-window or other navigation to the url. Checks each answer
// against what the rule promises: only a click of the user a moment ago
// leaves the program or runs a script, and then once; pages load only from
// the root's folder; data: loads in the main frame only as the program's
// own text.
#include "web/NavigationRule.h"
#include "web/PageServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kMarker = QStringLiteral("TSScript:");
const QString kRoot = QStringLiteral("help");
const QString kFolder = QStringLiteral("/tmp/qp-fuzz-navigation/Help Folder");

[[noreturn]] void fail(const char* what, const QUrl& url) {
    std::fprintf(stderr, "navigation fuzz: %s: %s\n", what, url.toEncoded().constData());
    std::abort();
}

bool external(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
           scheme == QLatin1String("mailto");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
    NavigationRule rule(kMarker);
    rule.setRoot(kRoot, kFolder);
    // What the rule was told, kept apart from it.
    QString clicked;
    qint64 clickedAt = 0;
    bool clickLive = false;
    bool ownText = false;
    qint64 now = 1000;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const QChar op = line[0];
        const QString rest = line.mid(1);
        const QUrl url(rest);
        if (op == QLatin1Char('c')) {
            rule.noteUserLink(url, now);
            clicked = url.toString(QUrl::FullyEncoded);
            clickedAt = now;
            clickLive = !clicked.isEmpty();
            continue;
        }
        if (op == QLatin1Char('o')) {
            rule.expectOwnText();
            ownText = true;
            continue;
        }
        if (op == QLatin1Char('e')) {
            rule.loadEnded();
            ownText = false;
            continue;
        }
        if (op == QLatin1Char('t')) {
            now += std::abs(rest.left(4).toLongLong()) % 4000;  // the clock only moves on
            continue;
        }
        const QString kinds = QStringLiteral("lwxLWX");
        const qsizetype kind = kinds.indexOf(op);
        if (kind < 0)
            continue;
        NavigationRule::Request request;
        request.url = url;
        request.navigation = kind % 3 == 0   ? NavigationRule::Navigation::LinkClicked
                             : kind % 3 == 1 ? NavigationRule::Navigation::NewWindow
                                             : NavigationRule::Navigation::Other;
        request.mainFrame = kind < 3;
        request.nowMs = now;
        const bool userAsked = request.mainFrame && request.navigation != NavigationRule::Navigation::Other &&
                               clickLive && now >= clickedAt && now - clickedAt <= NavigationRule::kUserClickMs &&
                               url.toString(QUrl::FullyEncoded) == clicked;
        if (userAsked)
            clickLive = false;  // a click stands for one navigation
        const QString scheme = url.scheme().toLower();
        const bool script = url.toString(QUrl::FullyEncoded).contains(kMarker, Qt::CaseInsensitive) ||
                            url.toString().contains(kMarker, Qt::CaseInsensitive);
        const bool own = scheme == QLatin1String("data") || scheme == QLatin1String("about") ||
                         scheme == QLatin1String("blob");
        const NavigationRule::Answer answer = rule.decide(request);
        switch (answer) {
        case NavigationRule::Answer::Open:
            if (!userAsked || !external(scheme))
                fail("opened without a click or not a web address", url);
            break;
        case NavigationRule::Answer::Run:
            if (!userAsked || !script || external(scheme))
                fail("ran a script link without a click", url);
            break;
        case NavigationRule::Answer::Explain:
            if (!userAsked)
                fail("explained a navigation the user did not ask for", url);
            break;
        case NavigationRule::Answer::Load:
            if (own) {
                if (request.mainFrame && (scheme != QLatin1String("data") || !ownText))
                    fail("loaded a data, about or blob address that is not the program's text", url);
                if (request.mainFrame)
                    ownText = false;
            } else {
                const QString file = rule.fileOf(url);
                if (scheme != QLatin1String(PageServer::kScheme) || file.isEmpty() ||
                    !file.startsWith(kFolder + QLatin1Char('/')) || QDir::cleanPath(file) != file)
                    fail("loaded an address outside the root's folder", url);
                if (url.host().compare(kRoot, Qt::CaseInsensitive) != 0)
                    fail("loaded an address of another root", url);
            }
            break;
        case NavigationRule::Answer::Refuse:
            break;
        }
        if (userAsked && !own && answer != NavigationRule::Answer::Load) {
            // The user's click on a web address or a script link is honoured.
            if (external(scheme) && answer != NavigationRule::Answer::Open)
                fail("a clicked web address did not open", url);
            if (!external(scheme) && script && answer != NavigationRule::Answer::Run)
                fail("a clicked script link did not run", url);
        }
    }
    return 0;
}
