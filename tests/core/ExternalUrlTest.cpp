/*
 * Checks which addresses may be handed to the system and how mail addresses are encoded. The
 * opener is replaced by one that only records, so nothing is really launched, and scripted prompts
 * take the place of message boxes.
 */
#include "core/ExternalUrl.h"
#include "support/ScriptedPrompts.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Captures what would be handed to the system.
class OpenedUrls {
public:
    // Saves the current opener before replacing it. The replacement holds a pointer to this
    // object, so the destructor must put the old one back before the list goes away.
    OpenedUrls() : m_saved(ExternalUrl::opener()) {
        ExternalUrl::opener() = [this](const QUrl& url) {
            urls << url.toString(QUrl::FullyEncoded);
            return true;
        };
    }
    ~OpenedUrls() { ExternalUrl::opener() = m_saved; }
    QStringList urls;

private:
    std::function<bool(const QUrl&)> m_saved;
};

}  // namespace

TEST(ExternalUrls, OnlyAllowedSchemesOpen) {
    ScriptedPrompts prompts;
    OpenedUrls opened;
    struct Case {
        const char* text;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"http://example.org/a", true},    {"https://example.org", true},
        {"ftp://ftp.example.org/f", true}, {"mailto:ann@example.org", true},
        {"HTTP://EXAMPLE.ORG", true},      {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},    {"www.example.org", false},
        {"http://", false},                {" ", false},
        {"http://example.org/a page", true}, {"mailto:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalUrl::isAllowed(c.text), c.allowed) << c.text;
    // The answer is queued first because the refusal shows an alert, which needs a reply.
    prompts.answer(1);
    EXPECT_FALSE(ExternalUrl::open("file:///etc/passwd"));
    EXPECT_TRUE(opened.urls.isEmpty());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].message.contains("file:///etc/passwd"));
    EXPECT_TRUE(ExternalUrl::open("http://example.org/a"));
    EXPECT_EQ(opened.urls, QStringList{"http://example.org/a"});
}

TEST(ExternalUrls, MailtoIsEncodedKeepingAt) {
    // The "@" stays readable, while "?", "&" and "=" are encoded, so an address cannot add a
    // subject or copy recipients.
    EXPECT_EQ(ExternalUrl::mailtoAddress("ann@example.org"), "mailto:ann@example.org");
    EXPECT_EQ(ExternalUrl::mailtoAddress("a b@x.org?subject=hi&cc=z"),
              "mailto:a%20b@x.org%3Fsubject%3Dhi%26cc%3Dz");
}
