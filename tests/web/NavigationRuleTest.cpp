#include "web/NavigationRule.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <ostream>

// Answers by name in failure messages.
inline void PrintTo(NavigationRule::Answer answer, std::ostream* out) {
    static const char* const names[] = {"Load", "Open", "Run", "Explain", "Refuse"};
    *out << names[int(answer)];
}

namespace {

using Answer = NavigationRule::Answer;
using Nav = NavigationRule::Navigation;

constexpr qint64 kNone = -1;  // no link noted

struct Case {
    const char* what;
    const char* noted;  // the link the user clicked (the program's script saw it)
    qint64 notedAt;
    const char* url;
    Nav navigation;
    bool mainFrame;
    qint64 now;
    Answer expected;
};

const char* kPage = "qppage://help/page.html";
const char* kWeb = "https://example.com/real";

const Case kCases[] = {
    // Pages of the help folder load in any frame, clicked or not.
    {"the program's own load", nullptr, kNone, kPage, Nav::Other, true, 100, Answer::Load},
    {"a link to a page, clicked", kPage, 90, kPage, Nav::LinkClicked, true, 100, Answer::Load},
    {"a page's script going to a page", nullptr, kNone, kPage, Nav::LinkClicked, true, 100, Answer::Load},
    {"a page in a frame", nullptr, kNone, "qppage://help/sub/frame.html", Nav::Other, false, 100, Answer::Load},
    {"a page with an address in its query", nullptr, kNone, "qppage://help/b.html?x=http://y", Nav::LinkClicked,
     true, 100, Answer::Load},
    {"a page's target link, clicked", kPage, 90, kPage, Nav::NewWindow, true, 100, Answer::Load},

    // Outside addresses leave only on the user's click in the main frame.
    {"a web link, clicked", kWeb, 90, kWeb, Nav::LinkClicked, true, 100, Answer::Open},
    {"a web link, clicked, encoded", "http://example.com/a%20b", 90, "http://example.com/a%20b", Nav::LinkClicked,
     true, 100, Answer::Open},
    {"a mail link, clicked", "mailto:a@example.com", 90, "mailto:a@example.com", Nav::LinkClicked, true, 100,
     Answer::Open},
    {"a target link, clicked", "https://example.com/blank", 0, "https://example.com/blank", Nav::NewWindow, true,
     1500, Answer::Open},
    // A script's navigation, its click() on a link or its answer to a key:
    // no click of the user's was noted.
    {"a link navigation with no click noted", nullptr, kNone, kWeb, Nav::LinkClicked, true, 100, Answer::Refuse},
    {"a script's window.open", nullptr, kNone, "https://example.com/popup", Nav::NewWindow, true, 100,
     Answer::Refuse},
    {"the page's own navigation after a click elsewhere", kWeb, 90, "https://example.com/after", Nav::LinkClicked,
     true, 100, Answer::Refuse},
    {"a click too long ago", kWeb, 0, kWeb, Nav::LinkClicked, true, 1501, Answer::Refuse},
    {"a click from a later time", kWeb, 200, kWeb, Nav::LinkClicked, true, 100, Answer::Refuse},
    {"a redirect to the clicked address", kWeb, 90, kWeb, Nav::Other, true, 100, Answer::Refuse},
    {"a frame going to the clicked address", kWeb, 90, kWeb, Nav::LinkClicked, false, 100, Answer::Refuse},
    {"a frame's outside page", nullptr, kNone, "https://example.com/frame", Nav::Other, false, 100, Answer::Refuse},

    // Addresses nothing may open: the user who clicked one is told why.
    {"a tel: link, clicked", "tel:+15551234", 90, "tel:+15551234", Nav::LinkClicked, true, 100, Answer::Explain},
    {"a tel: link, not clicked", nullptr, kNone, "tel:+15551234", Nav::LinkClicked, true, 100, Answer::Refuse},
    {"a file: link, clicked", "file:///etc/hostname", 90, "file:///etc/hostname", Nav::LinkClicked, true, 100,
     Answer::Explain},
    {"a file: address, not clicked", nullptr, kNone, "file:///etc/hostname", Nav::LinkClicked, true, 100,
     Answer::Refuse},
    {"a file: address in a frame", nullptr, kNone, "file:///tmp/secret.txt", Nav::Other, false, 100,
     Answer::Refuse},
    {"a javascript: address, clicked", "javascript://x", 90, "javascript://x", Nav::LinkClicked, true, 100,
     Answer::Explain},
    {"another root of the page server, clicked", "qppage://pdf/x.html", 90, "qppage://pdf/x.html",
     Nav::LinkClicked, true, 100, Answer::Explain},
    {"another root of the page server", nullptr, kNone, "qppage://pdf/x.html", Nav::Other, true, 100,
     Answer::Refuse},

    // Script links run only when clicked in the main frame.
    {"a script link, clicked", "qppage://help/x.html#TSScript:go", 90, "qppage://help/x.html#TSScript:go",
     Nav::LinkClicked, true, 100, Answer::Run},
    {"a script link, not clicked", nullptr, kNone, "qppage://help/x.html#TSScript:go", Nav::LinkClicked, true, 100,
     Answer::Refuse},
    {"a script link in a frame", "qppage://help/x.html#TSScript:go", 90, "qppage://help/x.html#TSScript:go",
     Nav::LinkClicked, false, 100, Answer::Refuse},

    // A page's own data in frames; never in the main frame.
    {"a blob: page", nullptr, kNone, "blob:qppage://help/1234", Nav::LinkClicked, true, 100, Answer::Refuse},
    {"a blob: frame", nullptr, kNone, "blob:qppage://help/1234", Nav::Other, false, 100, Answer::Load},
    {"about:blank", nullptr, kNone, "about:blank", Nav::Other, true, 100, Answer::Refuse},
    {"about:blank in a frame", nullptr, kNone, "about:blank", Nav::Other, false, 100, Answer::Load},
    {"a data: page", "data:text/html,x", 90, "data:text/html,x", Nav::LinkClicked, true, 100, Answer::Refuse},
    {"a data: frame", nullptr, kNone, "data:text/html,x", Nav::Other, false, 100, Answer::Load},
};

class NavigationRuleTest : public ::testing::Test {
protected:
    NavigationRule rule{QStringLiteral("TSScript:")};
    void SetUp() override { rule.setRoot(QStringLiteral("help"), QStringLiteral("/srv/Help")); }
};

TEST_F(NavigationRuleTest, EachNavigationGetsItsAnswer) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        NavigationRule fresh(QStringLiteral("TSScript:"));
        fresh.setRoot(QStringLiteral("help"), QStringLiteral("/srv/Help"));
        if (c.noted)
            fresh.noteUserLink(QUrl(QString::fromLatin1(c.noted)), c.notedAt);
        EXPECT_EQ(fresh.decide({QUrl(QString::fromLatin1(c.url)), c.navigation, c.mainFrame, c.now}), c.expected);
    }
}

TEST_F(NavigationRuleTest, AClickOpensItsAddressOnce) {
    rule.noteUserLink(QUrl(kWeb), 10);
    // The page's own navigations before the user's own do not use it up.
    EXPECT_EQ(rule.decide({QUrl("https://example.com/other"), Nav::LinkClicked, true, 20}), Answer::Refuse);
    EXPECT_EQ(rule.decide({QUrl(kWeb), Nav::LinkClicked, false, 20}), Answer::Refuse);
    EXPECT_EQ(rule.decide({QUrl(kWeb), Nav::LinkClicked, true, 30}), Answer::Open);
    // A script repeating the address straight after gets nothing.
    EXPECT_EQ(rule.decide({QUrl(kWeb), Nav::LinkClicked, true, 40}), Answer::Refuse);
    EXPECT_EQ(rule.decide({QUrl(kWeb), Nav::NewWindow, true, 40}), Answer::Refuse);
    // A later click is a click of its own; the latest one counts.
    rule.noteUserLink(QUrl("https://example.com/first"), 50);
    rule.noteUserLink(QUrl(kWeb), 60);
    EXPECT_EQ(rule.decide({QUrl("https://example.com/first"), Nav::LinkClicked, true, 70}), Answer::Refuse);
    EXPECT_EQ(rule.decide({QUrl(kWeb), Nav::LinkClicked, true, 70}), Answer::Open);
}

TEST_F(NavigationRuleTest, OnlyTheProgramsOwnTextShowsAsData) {
    const QUrl text("data:text/html;charset=UTF-8,%3Cp%3Ehit%3C/p%3E");
    EXPECT_EQ(rule.decide({text, Nav::Other, true, 0}), Answer::Refuse);
    rule.expectOwnText();
    EXPECT_EQ(rule.decide({text, Nav::Other, true, 1}), Answer::Load);
    // Used up by its load: a page going to data afterwards gets nothing.
    EXPECT_EQ(rule.decide({text, Nav::LinkClicked, true, 2}), Answer::Refuse);
    // A load that ended before its text arrived takes the expectation along.
    rule.expectOwnText();
    rule.loadEnded();
    EXPECT_EQ(rule.decide({text, Nav::Other, true, 3}), Answer::Refuse);
}

TEST_F(NavigationRuleTest, NothingLoadsBeforeTheRootIsNamed) {
    NavigationRule bare(QStringLiteral("TSScript:"));
    EXPECT_EQ(bare.decide({QUrl(kPage), Nav::Other, true, 0}), Answer::Refuse);
    EXPECT_EQ(bare.fileOf(QUrl(kPage)), QString());
    EXPECT_EQ(rule.fileOf(QUrl("qppage://help/a%20b/c.html")), "/srv/Help/a b/c.html");
}

// An address whose ".." steps climb out of the root's folder is none of the
// root's: it names no file and does not load, however the steps are written.
TEST_F(NavigationRuleTest, StepsOutOfTheFolderNameNoFile) {
    const struct {
        const char* url;
        const char* file;  // empty: none
    } cases[] = {
        {"qppage://help/../x.html", ""},
        {"qppage://help/%2e%2e/x.html", ""},
        {"qppage://help/a/../../Help2/x.html", ""},
        {"qppage://help/a/%2E%2E/%2e%2e/etc/passwd", ""},
        {"qppage://help/..", ""},
        {"qppage://help/", ""},
        {"qppage://help/a/../b.html", "/srv/Help/b.html"},
    };
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(rule.fileOf(url), QString::fromUtf8(c.file)) << c.url;
        const Answer expected = *c.file ? Answer::Load : Answer::Refuse;
        EXPECT_EQ(rule.decide({url, Nav::Other, true, 0}), expected) << c.url;
    }
}

}  // namespace
