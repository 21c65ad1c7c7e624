/*
 * Tests the version reporter in two ways. Some tests hand a body straight to Event_PageReceived
 * and read the resulting signals at once; others send real requests to a local VersionServer and
 * run the event loop until the signals arrive. Both collect the outcome in an Events object, one
 * entry for each signal. The fixture sets the running version to 2.2b4, so the comparisons do not
 * depend on the version of the program under test.
 */
#include "DialogsFixture.h"
#include "VersionServer.h"
#include "support/EventLoops.h"

#include "core/ExternalUrl.h"
#include "dialogs/VersionReporter.h"

#include <QNetworkReply>
#include <QSignalSpy>

using namespace dialogtest;

namespace {

// An empty version gives a file without a Version element, and the other elements stay. The
// arguments are inserted unescaped.
QByteArray versionFile(const QByteArray& version, const QByteArray& download = "https://example.org/dl") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VersionReporter><Mac>" + version +
           "<Release date=\"2026-03-01\"/><Download url=\"" + download +
           "\"/><Product url=\"https://example.org/product/\"/><Requires text=\"Linux\"/>"
           "</Mac></VersionReporter>\n";
}

// The reporter's events, in order: "newer", "not newer" or the error's headline.
struct Events {
    // Both lambdas append to this object's list, so it must stay alive and in place while the
    // reporter can emit.
    explicit Events(VersionReporter& reporter) {
        QObject::connect(&reporter, &VersionReporter::PageReceived, &context,
                         [this](bool newer) { seen << (newer ? "newer" : "not newer"); });
        QObject::connect(&reporter, &VersionReporter::Error, &context,
                         [this](const QString& message, const QString&) { seen << message; });
    }
    // count is the total since this object was made, not the number of further events: a test that
    // has seen one event waits for 2 to get the next. Returns false if they do not arrive in time.
    bool waitFor(int count, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (seen.size() < count && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return seen.size() >= count;
    }
    // Declared before context and therefore destroyed after it, so the connections have ended by
    // the time the list goes.
    QStringList seen;
    QObject context;  // ends the connections with this object
};

class VersionReporterTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // The order is major, minor, bug, stage, nonrel, as in the "equal" case below.
        reporter.running = {2, 2, 0, 2, 4};  // 2.2b4
    }
    // Works without an event loop, because the signals reach the lambdas directly during the call.
    // The list is new each time and holds only this body's events, while the reporter keeps the
    // fields it read for the test to inspect afterwards.
    QStringList handle(const QByteArray& body) {
        Events events(reporter);
        reporter.Event_PageReceived("http://x/", 200, body);
        return events.seen;
    }
    VersionReporter reporter;
};

}  // namespace

TEST_F(VersionReporterTest, BodiesAgainstTheRunningVersion) {
    // The declaration is matched as text, ignoring letter case: utf-8 in small letters passes, but
    // single quotes or a second space do not. A body that fails this match is quietly "not newer",
    // even with major 9 in it, while broken XML after a good declaration is reported as an error.
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // The numbers are compared from major down to nonrel, and the first difference decides.
    // Against 2.2b4, version 2.1.9 is older by its minor number despite the higher bug and stage.
    // 2.2b5 wins on nonrel, the final 2.2 wins on stage 3 over 2 although its nonrel is 0, and
    // 3.0d1 wins on major alone.
    const struct {
        const char* what;
        QByteArray body;
        QString outcome;
    } cases[] = {
        {"no declaration", "<VersionReporter><Mac><Version major=\"9\"/></Mac></VersionReporter>",
         "not newer"},
        {"declaration with single quotes",
         "<?xml version='1.0' encoding='UTF-8'?><VersionReporter><Mac><Version major=\"9\"/></Mac>"
         "</VersionReporter>",
         "not newer"},
        {"declaration in other letter case",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><VersionReporter><Mac><Version major=\"9\"/>"
         "</Mac></VersionReporter>",
         "newer"},
        {"declaration with extra spaces",
         "<?xml  version=\"1.0\" encoding=\"UTF-8\"?><VersionReporter><Mac><Version major=\"9\"/>"
         "</Mac></VersionReporter>",
         "not newer"},
        {"malformed", decl + "<VersionReporter><Mac></VersionReporter>",
         "XML Error in VersionReporter.PageReceived"},
        {"an HTML page", "<html><body>Not here</body></html>", "not newer"},
        {"no Mac section", decl + "<VersionReporter><Win><Version major=\"9\"/></Win></VersionReporter>",
         "not newer"},
        {"no Version", versionFile(""), "not newer"},
        {"older", versionFile("<Version major=\"2\" minor=\"1\" bug=\"9\" stage=\"3\"/>"), "not newer"},
        {"equal", versionFile("<Version major=\"2\" minor=\"2\" bug=\"0\" stage=\"2\" nonrel=\"4\"/>"),
         "not newer"},
        {"later beta", versionFile("<Version major=\"2\" minor=\"2\" stage=\"2\" nonrel=\"5\"/>"), "newer"},
        {"final of the same numbers",
         versionFile("<Version major=\"2\" minor=\"2\" bug=\"0\" stage=\"3\" nonrel=\"0\"/>"), "newer"},
        {"next major", versionFile("<Version major=\"3\" minor=\"0\" stage=\"0\" nonrel=\"1\"/>"), "newer"},
    };
    // The same reporter handles every case, so nothing may carry over: the body with extra spaces
    // follows one that was newer and must still give "not newer". Comparing whole lists also
    // catches a second signal for one body.
    for (const auto& c : cases)
        EXPECT_EQ(handle(c.body), QStringList({c.outcome})) << c.what;
}

TEST_F(VersionReporterTest, ReadsTheFirstVersionAndThePageAddresses) {
    EXPECT_EQ(handle(versionFile("<Version major=\"2\" minor=\"5\" stage=\"2\" nonrel=\"4\"/>")),
              QStringList({"newer"}));
    EXPECT_EQ(reporter.GetCurrentVersion(), "2.5b4");  // no bug attribute: no third number
    EXPECT_EQ(reporter.mReleaseDate, "2026-03-01");
    EXPECT_EQ(reporter.mURLDownload, "https://example.org/dl");
    EXPECT_EQ(reporter.mURLProductPage, "https://example.org/product/");
    EXPECT_EQ(reporter.mRequirements, "Linux");

    // Two Mac sections: the first Version element in the document counts.
    handle("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VersionReporter><Mac><Release date=\"d\"/></Mac>"
           "<Mac><Version major=\"7\" minor=\"1\" bug=\"2\" stage=\"3\"/></Mac><Mac><Version major=\"8\"/></Mac>"
           "</VersionReporter>");
    // The first section has no Version and the third comes too late, so the second one gives
    // 7.1.2. The release date is still taken from the first section.
    EXPECT_EQ(reporter.GetCurrentVersion(), "7.1.2");
    EXPECT_EQ(reporter.mReleaseDate, "d");
    // This document has no Download element, so the address read from the previous body must be
    // gone.
    EXPECT_TRUE(reporter.mURLDownload.isEmpty());

    // A body that is no version file clears what the last one read.
    handle("no xml at all");
    // The cleared version reads 0.0, without the d0 that a Version element lacking a stage
    // attribute would get.
    EXPECT_EQ(reporter.GetCurrentVersion(), "0.0");
    EXPECT_TRUE(reporter.mURLProductPage.isEmpty());
}

TEST_F(VersionReporterTest, RunningFinalAgainstALaterBetaIsNotNewer) {
    reporter.running = {2, 2, 0, 3, 0};
    // Stage 2 is below the running stage 3, and that decides before nonrel 9 is looked at.
    EXPECT_EQ(handle(versionFile("<Version major=\"2\" minor=\"2\" stage=\"2\" nonrel=\"9\"/>")),
              QStringList({"not newer"}));
    // Both versions are written as 2.2, since a final version's text leaves out nonrel, yet 7
    // against 0 makes this one newer.
    EXPECT_EQ(handle(versionFile("<Version major=\"2\" minor=\"2\" stage=\"3\" nonrel=\"7\"/>")),
              QStringList({"newer"}));  // the non-release number still counts
}

TEST_F(VersionReporterTest, VersionTexts) {
    // Stages 0, 1 and 2 add d, a or b and the nonrel number; stage 3 adds nothing. Numbers are
    // read leniently from the start of the text: " 4x" gives 4, "2.5" gives 2, "-1" stays
    // negative, and "x4" or an empty text gives 0.
    const struct {
        QByteArray attributes;
        const char* text;
    } cases[] = {
        {"major=\"2\" minor=\"1\" stage=\"3\"", "2.1"},
        {"major=\"2\" minor=\"1\" bug=\"3\" stage=\"3\"", "2.1.3"},
        // An absent attribute reads as 0: stage 0 is a development version.
        {"major=\"2\" minor=\"1\"", "2.1d0"},
        {"major=\"2\" minor=\"2\" stage=\"3\" nonrel=\"9\"", "2.2"},
        {"major=\"2\" minor=\"2\" stage=\"1\" nonrel=\"0\"", "2.2a0"},
        {"major=\"3\" minor=\"0\" stage=\"0\" nonrel=\"12\"", "3.0d12"},
        {"major=\" 4x\" minor=\"2.5\" bug=\"-1\" stage=\"3\"", "4.2.-1"},
        {"major=\"x4\" minor=\"\" stage=\"3\"", "0.0"},
    };
    for (const auto& c : cases) {
        handle(versionFile("<Version " + c.attributes + "/>"));
        EXPECT_EQ(reporter.GetCurrentVersion(), c.text) << c.attributes.constData();
    }
    // A number too large for an int stops at the largest int and does not wrap round to a small or
    // negative version.
    EXPECT_EQ(VersionReporter::readNumber("99999999999"), std::numeric_limits<int>::max());
}

TEST_F(VersionReporterTest, AnyHttpStatusIsACompletion) {
    VersionServer server;
    const QByteArray newer = versionFile("<Version major=\"9\" minor=\"0\"/>");
    // The server hands out one queued reply for each connection, in this order.
    server.reply(404, newer);
    server.reply(500, newer);
    server.reply(200, "<html>gone</html>");
    Events events(reporter);
    for (int i = 1; i <= 3; ++i) {
        reporter.CheckForUpdate(server.url());
        // Each outcome must arrive before the next check starts, because a new check abandons the
        // one still running.
        ASSERT_TRUE(events.waitFor(i)) << i;
    }
    EXPECT_EQ(events.seen, QStringList({"newer", "newer", "not newer"}));
}

TEST_F(VersionReporterTest, ARefusedConnectionAndASilentServerAreFailedRequests) {
    quint16 closedPort = 0;
    {
        VersionServer gone;
        // The port is read while the server is still listening. Once the block ends nothing of
        // this test listens there, so the connection is refused.
        closedPort = gone.server.serverPort();
    }
    Events events(reporter);
    reporter.CheckForUpdate(QStringLiteral("http://127.0.0.1:%1/quillpath.xml").arg(closedPort));
    ASSERT_TRUE(events.waitFor(1));
    // The network's own words, not its error number.
    EXPECT_EQ(events.seen.value(0),
              QStringLiteral("The requested URL could not be reached. Error: Connection refused"));

    VersionServer silent;
    silent.replyNever();
    // Shortened so that the silent server is given up well within the time waitFor() allows.
    reporter.timeoutMs = 300;
    reporter.CheckForUpdate(silent.url());
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.seen.value(1),
              QStringLiteral("The requested URL could not be reached. Error: The server did not answer in time"));
}

TEST_F(VersionReporterTest, ASecondCheckAbandonsTheFirst) {
    // Replies go by path, so it does not matter which connection the server
    // accepts first; each step waits for the event it stands for.
    VersionServer server;
    server.routeNever("/first.xml");
    server.route("/second.xml", 200, versionFile("<Version major=\"9\"/>"));
    Events events(reporter);
    reporter.CheckForUpdate(server.url("/first.xml"));
    // The first request must have reached the server before the second check starts. Otherwise
    // there might be no request line or socket to look at below.
    pumpUntil([&] { return !server.requests.isEmpty(); });
    ASSERT_EQ(server.requests.value(0), "GET /first.xml HTTP/1.1");
    QTcpSocket* first = server.sockets.value(0);

    reporter.CheckForUpdate(server.url("/second.xml"));
    ASSERT_TRUE(events.waitFor(1));
    // The first request is abandoned: the reporter closes its connection.
    pumpUntil([&] { return server.closedByClient.contains(first); });
    EXPECT_TRUE(server.closedByClient.contains(first));
    // One more round of events, so that a late signal from the abandoned request would show up as
    // a second entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.seen, QStringList({"newer"}));
    EXPECT_EQ(server.requests, QList<QByteArray>({"GET /first.xml HTTP/1.1", "GET /second.xml HTTP/1.1"}));
    EXPECT_FALSE(reporter.busy());
}

TEST_F(VersionReporterTest, PagesOpenThroughTheAddressOpener) {
    QStringList opened;
    auto saved = ExternalUrl::opener();
    ExternalUrl::opener() = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    ScriptedPrompts prompts;
    // Set in advance for the refusal message that the download page brings up further down.
    prompts.answer(1);
    // Nothing read yet: the program's product page.
    reporter.VisitProductPage();
    handle(versionFile("<Version major=\"9\"/>", "file:///etc/passwd"));
    reporter.VisitProductPage();
    reporter.VisitDownloadPage();  // refused with its message
    // The opener refers to a local list of this test, so it has to be replaced before the function
    // returns.
    ExternalUrl::opener() = saved;
    // The file address is missing here: it was refused before the opener was called.
    EXPECT_EQ(opened, QStringList({QPGlobals::productpageurl, "https://example.org/product/"}));
    EXPECT_EQ(prompts.headlines(), QStringList({"The address \"file:///etc/passwd\" cannot be opened."}));
}
