/*
 * Drives the update window by real clicks against a local HTTP server and compares the texts it
 * shows with the addresses it tries to open. The fixture points two process-wide settings, the
 * version file address and the address opener, at its own server and list, and puts both back
 * afterwards. A test opens the window with show(), queues a server reply and then calls check(),
 * which runs the event loop until the status text changes. Replies and prompt answers have to be
 * in place before the step that uses them.
 */
#include "DialogsFixture.h"

#include "core/Mnemonics.h"
#include "VersionServer.h"

#include "core/ExternalUrl.h"
#include "core/SystemHelpers.h"
#include "dialogs/UpdateWin.h"
#include "dialogs/VersionReporter.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace dialogtest;

namespace {

class UpdateWinTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        savedVersionFile = QPGlobals::versionfileurl;
        savedOpener = ExternalUrl::opener();
        // Assigning through the returned reference replaces the opener for the whole process. This
        // one only records the address and reports success, so no browser starts. It captures the
        // fixture, so it must not stay installed after TearDown.
        ExternalUrl::opener() = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        QPGlobals::versionfileurl = server.url();
    }
    void TearDown() override {
        QPGlobals::versionfileurl = savedVersionFile;
        ExternalUrl::opener() = savedOpener;
        DialogsTest::TearDown();
    }
    // Goes through the menu command, as a user would. The result is null unless exactly one window
    // is open, so a second window fails the callers' ASSERT_NE just as a missing one does.
    UpdateWin* show() {
        MenuGlobals::MShowUpdates();
        const QList<UpdateWin*> found = open<UpdateWin>();
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Checks and waits until the status line leaves "LOADING".
    void check(UpdateWin* w) {
        // The loading text is compared before events are processed again, since a quick local
        // reply could replace it in the loop below.
        w->UpdateCheckBtn->click();
        EXPECT_EQ(w->UpdateText1->text(), "LOADING Version Information...");
        QElapsedTimer t;
        t.start();
        // On a timeout the loop simply ends, and the caller's comparison of the texts then fails
        // on the loading line.
        while (w->UpdateText1->text().startsWith("LOADING") && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QStringList texts(UpdateWin* w) {
        // The button's caption as shown, without its mnemonic mark.
        return {w->UpdateText1->text(), w->UpdateText2->text(), w->UpdateSiteBtn->text().remove('&')};
    }
    // Both arguments go into the XML unescaped: version must be a whole element, and download must
    // be valid inside a quoted attribute.
    static QByteArray file(const QByteArray& version, const QByteArray& download) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VersionReporter><Mac>" + version +
               "<Download url=\"" + download + "\"/><Product url=\"https://example.org/p/\"/>"
               "</Mac></VersionReporter>";
    }

    VersionServer server;
    QString savedVersionFile;
    std::function<bool(const QUrl&)> savedOpener;
    QStringList opened;
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(UpdateWinTest, StatesOfNewerThenAFailedCheck) {
    UpdateWin* w = show();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Check for Updates");
    EXPECT_EQ(w->content()->size(), QSize(354, 148));
    const QString advice = "For the latest Quillpath news and help authoring tips, visit " +
                           QPGlobals::productpageurl;
    EXPECT_EQ(texts(w), QStringList({"Are you using the latest version of Quillpath?", advice,
                                     "Visit Official Web Site"}));

    // Major 99, minor 1, stage 2 and nonrel 3 read as 99.1b3: stage 2 gives the letter b, and
    // without a bug attribute there is no third number.
    server.reply(200, file("<Version major=\"99\" minor=\"1\" stage=\"2\" nonrel=\"3\"/>",
                           "https://example.org/download"));
    check(w);
    EXPECT_EQ(texts(w), QStringList({"A newer version is available: 99.1b3",
                                     "Read release notes, download the new version, and more at " +
                                         QPGlobals::productpageurl,
                                     "Download New Version"}));
    // A caption set anew gets a mnemonic of its own in the row too.
    EXPECT_FALSE(mnemonicOf(w->UpdateSiteBtn->text()).isNull()) << w->UpdateSiteBtn->text().toStdString();
    EXPECT_NE(mnemonicOf(w->UpdateSiteBtn->text()), mnemonicOf(w->UpdateCancel->text()));

    // The next check cannot connect: the question again, the rest stays.
    server.server.close();
    // versionfileurl was stored as text in SetUp, so it still names the port that has just been
    // closed. The answer is set first because the alert comes up while check() is running.
    prompts.answer(1);
    check(w);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].message.startsWith("The requested URL could not be reached. Error: "));
    EXPECT_EQ(texts(w)[0], "Are you using the latest version of Quillpath?");
    EXPECT_EQ(texts(w)[2], "Download New Version");
    EXPECT_TRUE(texts(w)[1].startsWith("Read release notes"));

    // The pointer turns null once the window is destroyed, which shows that the button also closes
    // it. The address opened is the one from the first check, so the failed check did not discard
    // it.
    QPointer<UpdateWin> guard(w);
    w->UpdateSiteBtn->click();
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(opened, QStringList({"https://example.org/download"}));
}

TEST_F(UpdateWinTest, TheLatestVersionAndItsSiteButton) {
    UpdateWin* w = show();
    ASSERT_NE(w, nullptr);
    // 0.1 is not newer than the running program, so the text names the program's own version and
    // not the one in the file.
    server.reply(200, file("<Version major=\"0\" minor=\"1\"/>", "https://example.org/download"));
    check(w);
    EXPECT_EQ(texts(w)[0], "You have the latest version (" + QPGlobals::GetAppVersion() + ")");
    EXPECT_EQ(texts(w)[2], "Visit Official Web Site");
    EXPECT_EQ(show(), w);  // the command brings the same window, texts unchanged
    EXPECT_EQ(texts(w)[0], "You have the latest version (" + QPGlobals::GetAppVersion() + ")");
    w->UpdateSiteBtn->click();
    // The product address comes from the file just read. Without a check the button opens the
    // built-in one, as the next test shows.
    EXPECT_EQ(opened, QStringList({"https://example.org/p/"}));
}

TEST_F(UpdateWinTest, BeforeAnyCheckTheSiteButtonOpensTheProductPage) {
    UpdateWin* w = show();
    ASSERT_NE(w, nullptr);
    w->UpdateSiteBtn->click();
    EXPECT_EQ(opened, QStringList({QPGlobals::productpageurl}));
}

TEST_F(UpdateWinTest, AFileDownloadAddressIsRefused) {
    UpdateWin* w = show();
    ASSERT_NE(w, nullptr);
    server.reply(200, file("<Version major=\"99\"/>", "file:///etc/passwd"));
    check(w);
    // Makes sure the click below goes to the download address: with the other caption the button
    // would open the product page. The check itself accepts the file address, and the refusal
    // comes only on the click.
    ASSERT_EQ(texts(w)[2], "Download New Version");
    prompts.answer(1);
    w->UpdateSiteBtn->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(prompts.headlines(), QStringList({"The address \"file:///etc/passwd\" cannot be opened."}));
}

TEST_F(UpdateWinTest, ClosingTheWindowAbandonsItsRequest) {
    UpdateWin* w = show();
    ASSERT_NE(w, nullptr);
    // An empty queued reply makes the server read the request and stay silent, so the check is
    // still running when the window closes.
    server.replyNever();
    w->UpdateCheckBtn->click();
    VersionReporter* reporter = w->VersionReporter1;
    EXPECT_TRUE(reporter->busy());
    QTest::keyClick(w, Qt::Key_Escape);  // Cancel
    settle();
    EXPECT_TRUE(open<UpdateWin>().isEmpty());
    // Gives the abandoned request time to report something late. Without the wait, the test could
    // pass before an unwanted prompt had a chance to appear.
    QTest::qWait(100);
    EXPECT_TRUE(prompts.asked().empty());
}
