#include "web/LinkWatch.h"

#include <QUrl>
#include <gtest/gtest.h>

TEST(LinkWatchTest, OnlyTheScriptsOwnMessagesNameALink) {
    const QString token = QStringLiteral("qp-click-1f2e:");
    struct Case {
        const char* message;
        const char* link;  // empty: not the script's
    } const cases[] = {
        {"qp-click-1f2e:https://example.com/a%20b?q=1#top", "https://example.com/a%20b?q=1#top"},
        {"qp-click-1f2e:mailto:a@example.com", "mailto:a@example.com"},
        {"https://example.com/page-logged-this", ""},
        {"qp-click-1f2:https://example.com/short-token", ""},
        {" qp-click-1f2e:https://example.com/leading-blank", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(LinkWatch::notedLink(QString::fromLatin1(c.message), token).toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.link));
    }
    EXPECT_TRUE(LinkWatch::notedLink(QStringLiteral("https://example.com/"), QString()).isEmpty());
}

TEST(LinkWatchTest, TheQuestionShowsTheWholeAddressAndCancelIsTheDefault) {
    // An address carrying the page's text, with characters that decoding
    // would hide or turn into blanks.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    QUrl url(QStringLiteral("https://example.com/collect"));
    url.setQuery(QStringLiteral("t=") + QString::fromLatin1(QUrl::toPercentEncoding(text + QStringLiteral("\u202e"))));
    const Prompts::Alert alert = LinkWatch::openQuestion(url);
    const QString address = url.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(alert.explanation.contains(address));
    EXPECT_TRUE(address.endsWith(QStringLiteral("%E2%80%AE")));
    EXPECT_EQ(alert.action, QStringLiteral("Open"));
    EXPECT_EQ(alert.cancel, QStringLiteral("Cancel"));
    EXPECT_TRUE(alert.cancelIsDefault);
    EXPECT_EQ(Prompts::escapeAnswer(alert), 2);
    EXPECT_EQ(LinkWatch::kOpen, 1);
}
