#include "web/LinkWatch.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <memory>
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

// The question as its box shows it: the address whole where it fits, else
// its start with the whole host, the rest in the details; Cancel is the
// default and Escape's answer.
TEST(LinkWatchTest, TheQuestionShowsTheAddressAndCancelIsTheDefault) {
    // An address carrying the page's text, with characters that decoding
    // would hide or turn into blanks.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    QUrl carrying(QStringLiteral("https://example.com/collect"));
    carrying.setQuery(QStringLiteral("t=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(text + QStringLiteral("\u202e"))));
    const QUrl dressed(QStringLiteral("https://help.quillpath.example%2Findex.html@evil.example/x"));
    struct Case {
        QUrl url;
        QString begins;   // what the box shows first
        QString details;  // the details' first line; empty: none
    } const cases[] = {
        {QUrl(QStringLiteral("https://example.com/real")), QStringLiteral("https://example.com/real\n\nThe link goes"),
         QString()},
        {carrying, QStringLiteral("https://example.com/collect?t=word0%20word1%20"),
         carrying.toString(QUrl::FullyEncoded)},
        {dressed,
         QStringLiteral("https://evil.example/x\nUser name in the address: help.quillpath.example%2Findex.html\n\n"),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().left(60).toStdString());
        const Prompts::Alert alert = LinkWatch::openQuestion(c.url);
        EXPECT_EQ(alert.address, c.url);
        EXPECT_EQ(alert.action, QStringLiteral("Open"));
        EXPECT_EQ(alert.cancel, QStringLiteral("Cancel"));
        EXPECT_TRUE(alert.cancelIsDefault);
        EXPECT_EQ(Prompts::escapeAnswer(alert), 2);
        std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(alert));
        const QString shown = box->informativeText().remove(QChar(0x200B));
        EXPECT_TRUE(shown.startsWith(c.begins)) << shown.left(200).toStdString();
        EXPECT_EQ(box->detailedText().section(QLatin1Char('\n'), 0, 0), c.details);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Cancel"));
    }
    EXPECT_TRUE(carrying.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("%E2%80%AE")));
    EXPECT_EQ(LinkWatch::kOpen, 1);
}
