/*
 * Tests the suggestion popup through the messages it exchanges with its owner. The window asks for
 * its options, reports typed keys and asks again after each, and ends with a single message that
 * either names the chosen option or cancels. Receiver plays the owning field: it records every
 * message and puts its options into the request itself. After finishing, the window deletes itself
 * from the event loop, so the fixture holds it in a QPointer and waits for that to turn null.
 */
#include "editor/control/AutoCompSuggWin.h"
#include "editor/control/AutocompleteOptions.h"

#include "editor/model/Message.h"
#include "editor/model/MessageCenter.h"

#include "support/EventLoops.h"

#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Answers the window's messages as a field would: the options it holds
// (none: no reply), and a key that changes them.
struct Receiver : MessageReceiver {
    // The payload depends on the kind: the chosen text, the typed key, or, for a cancel, whether
    // the focus should go back to the field.
    struct Got {
        int kind;
        QVariant payload;
    };
    std::vector<Got> got;
    // No value and an empty list are different cases: the first leaves the request unanswered, the
    // second answers it with nothing to show.
    std::optional<QStringList> options;
    // Runs while the key message is being handled, before the window asks for options again, so a
    // change made here is already in the next reply.
    std::function<void(const QString&)> onKey;

    void receiveMessage(Message& m) override {
        const int kind = m.Info(1).toInt();
        got.push_back({kind, m.Info(2)});
        if (kind == AutoCompSuggWin::OptionsRequest && options) {
            // The reply goes back inside the request, in place 3, and no message is sent in
            // return.
            auto reply = std::make_shared<AutocompleteOptions>();
            reply->Options = *options;
            m.addInfo(3, QVariant::fromValue(reply));
        }
        if (kind == AutoCompSuggWin::KeyTyped && onKey)
            onKey(m.Info(2).toString());
    }
    // The kinds received other than option requests.
    std::vector<Got> finishing() const {
        // Keeps only the two kinds that end the window, so typed keys are left out as well as
        // option requests.
        std::vector<Got> out;
        for (const Got& g : got)
            if (g.kind == AutoCompSuggWin::Cancelled || g.kind == AutoCompSuggWin::OptionSelected)
                out.push_back(g);
        return out;
    }
};

QStringList words(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("word%1").arg(i);
    return out;
}

}  // namespace

// Each row takes 14 and the frame 4: 10 rows give 144 and 30 give 424. Forty rows would need 564
// and are cut to half of 900, which is 450. An odd screen height of 901 is halved downwards, to
// 450 as well.
TEST(AutoCompSuggWinGeometry, HeightFollowsTheRowsUpToHalfTheScreen) {
    struct Case {
        int rows, screen, height;
    };
    const Case cases[] = {{1, 900, 18}, {10, 900, 144}, {30, 900, 424}, {40, 900, 450}, {40, 901, 450}};
    for (const Case& c : cases)
        EXPECT_EQ(AutoCompSuggWin::heightForRows(c.rows, c.screen), c.height) << c.rows << " rows";
}

// A top of 850 with height 144 would end at 994, so it moves up to 900 - 144 = 756. On the screen
// that starts at 30 and is 840 high the lower edge is 870, which gives 726.
TEST(AutoCompSuggWinGeometry, ABottomBelowTheScreenIsPushedUp) {
    const QRect screen(0, 0, 1440, 900);
    EXPECT_EQ(AutoCompSuggWin::topOnScreen(300, 144, screen), 300);
    EXPECT_EQ(AutoCompSuggWin::topOnScreen(756, 144, screen), 756);  // bottom on the edge
    EXPECT_EQ(AutoCompSuggWin::topOnScreen(850, 144, screen), 756);
    EXPECT_EQ(AutoCompSuggWin::topOnScreen(850, 144, QRect(0, 30, 1440, 840)), 726);
}

class AutoCompSuggWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = new QWidget;
        host->resize(400, 300);
        host->show();
        win = new AutoCompSuggWin(host);
        // Registration is for this one window, so a test that creates another must register the
        // receiver again.
        MessageCenter::registerForMessage(&receiver, win.data());
    }
    void TearDown() override {
        // Unregistered first, so that nothing sent while the windows are destroyed is recorded.
        // The window may already have deleted itself; win is null then, and deleting null does
        // nothing.
        MessageCenter::unregisterReceiver(&receiver);
        delete win.data();
        delete host;
    }
    void open(const QStringList& options, int x = 40, int y = 60) {
        // Set before show(), which asks for the options straight away.
        receiver.options = options;
        win->show(x, y);
    }
    // With a text given, its first character is sent and k is ignored. The keys go to the list
    // inside the window and not to the window itself.
    void key(Qt::Key k, const QString& text = QString()) {
        if (text.isEmpty())
            QTest::keyClick(win->list(), k);
        else
            QTest::keyClick(win->list(), text.at(0).toLatin1());
    }
    QStringList rows() const { return win->options(); }
    int selectedRow() const { return win->list()->currentRow(); }
    // Returns without failing when the time is up, so callers check win for null afterwards.
    void waitClosed() {
        pumpUntil([this] { return win.isNull(); }, 2000);
    }

    QWidget* host = nullptr;
    QPointer<AutoCompSuggWin> win;
    Receiver receiver;
};

TEST_F(AutoCompSuggWinTest, OneOptionOpensEighteenHighSelectedAndReturnChoosesIt) {
    open({"method"}, 40, 60);
    ASSERT_TRUE(win->isVisible());
    EXPECT_EQ(win->height(), 18);
    EXPECT_EQ(win->width(), AutoCompSuggWin::Width);
    EXPECT_EQ(win->pos(), QPoint(40, 60));
    EXPECT_EQ(rows(), QStringList{"method"});
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(receiver.got.front().kind, int(AutoCompSuggWin::OptionsRequest));

    key(Qt::Key_Return);
    ASSERT_EQ(receiver.finishing().size(), 1u);
    EXPECT_EQ(receiver.finishing()[0].kind, int(AutoCompSuggWin::OptionSelected));
    EXPECT_EQ(receiver.finishing()[0].payload.toString(), QStringLiteral("method"));
    waitClosed();
    EXPECT_TRUE(win.isNull());
    // Hiding an open window sends a cancel, as a later test shows. After a choice, the closing
    // must not add one.
    EXPECT_EQ(receiver.finishing().size(), 1u);  // closing sent nothing more
}

TEST_F(AutoCompSuggWinTest, ManyOptionsTakeAtMostHalfTheScreen) {
    open(words(40));
    const int screen = host->screen()->availableGeometry().height();
    EXPECT_EQ(win->height(), AutoCompSuggWin::heightForRows(40, screen));
    EXPECT_LE(win->height(), screen / 2);
    EXPECT_EQ(win->list()->count(), 40);
}

TEST_F(AutoCompSuggWinTest, NearTheScreensBottomTheWindowMovesUp) {
    const QRect screen = host->screen()->availableGeometry();
    // Ten rows need 144, far more than the 20 left below this position, so the window has to move
    // up until the two bottoms meet.
    open(words(10), 40, screen.bottom() - 20);
    EXPECT_EQ(win->geometry().bottom(), screen.bottom());
    EXPECT_EQ(win->x(), 40);
}

TEST_F(AutoCompSuggWinTest, KeysThatChooseAndKeysThatCancel) {
    struct Case {
        Qt::Key key;
        int kind;
        QVariant payload;
    };
    const Case cases[] = {
        {Qt::Key_Space, AutoCompSuggWin::OptionSelected, QStringLiteral("beta")},
        {Qt::Key_Tab, AutoCompSuggWin::OptionSelected, QStringLiteral("beta")},
        {Qt::Key_Return, AutoCompSuggWin::OptionSelected, QStringLiteral("beta")},
        {Qt::Key_Enter, AutoCompSuggWin::OptionSelected, QStringLiteral("beta")},
        {Qt::Key_Escape, AutoCompSuggWin::Cancelled, true},
        {Qt::Key_Backspace, AutoCompSuggWin::Cancelled, true},
        {Qt::Key_Delete, AutoCompSuggWin::Cancelled, true},
    };
    for (const Case& c : cases) {
        receiver.got.clear();
        // Finishing closes the window, so each key gets a new one with its own registration.
        win = new AutoCompSuggWin(host);
        MessageCenter::registerForMessage(&receiver, win.data());
        open({"alpha", "beta", "gamma"});
        // Moves off the first row, so that "beta" in the payload proves the current row was used
        // and not simply the first.
        key(Qt::Key_Down);  // the list moves its own selection
        EXPECT_EQ(selectedRow(), 1);
        key(c.key);
        ASSERT_EQ(receiver.finishing().size(), 1u) << c.key;
        EXPECT_EQ(receiver.finishing()[0].kind, c.kind) << c.key;
        EXPECT_EQ(receiver.finishing()[0].payload, c.payload) << c.key;
        // A key that finishes the window must not also be reported as typed text.
        for (const auto& g : receiver.got)
            EXPECT_NE(g.kind, int(AutoCompSuggWin::KeyTyped)) << c.key;
        // Sent before waitClosed(), while the finished window still exists and can receive keys.
        key(Qt::Key_Escape);  // a second finish sends nothing
        EXPECT_EQ(receiver.finishing().size(), 1u) << c.key;
        waitClosed();
        EXPECT_TRUE(win.isNull()) << c.key;
    }
}

TEST_F(AutoCompSuggWinTest, ClickingARowChoosesThatRow) {
    open({"alpha", "beta", "gamma"});
    EXPECT_EQ(selectedRow(), 0);
    // The item's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the list.
    const QRect row = win->list()->visualItemRect(win->list()->item(2));
    QTest::mouseClick(win->list()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(receiver.finishing().size(), 1u);
    EXPECT_EQ(receiver.finishing()[0].kind, int(AutoCompSuggWin::OptionSelected));
    EXPECT_EQ(receiver.finishing()[0].payload.toString(), QStringLiteral("gamma"));
}

TEST_F(AutoCompSuggWinTest, OtherKeysGoOnAndTheListFollowsTheReply) {
    receiver.onKey = [this](const QString& typed) {
        // Typing "t" narrows the options to one; any other key leaves an empty list.
        receiver.options = typed == QLatin1String("t") ? QStringList{"method"} : QStringList{};
    };
    open({"member", "method"});
    key(Qt::Key_T, QStringLiteral("t"));
    // Message 0 is the request made on opening; the key adds its own message and then a second
    // request, in that order.
    ASSERT_GE(receiver.got.size(), 3u);
    EXPECT_EQ(receiver.got[1].kind, int(AutoCompSuggWin::KeyTyped));
    EXPECT_EQ(receiver.got[1].payload.toString(), QStringLiteral("t"));
    EXPECT_EQ(receiver.got[2].kind, int(AutoCompSuggWin::OptionsRequest));
    EXPECT_EQ(rows(), QStringList{"method"});
    EXPECT_EQ(selectedRow(), 0);
    // The window shrinks along with its list, from 2 * 14 + 4 = 32 for two rows to 18 for one.
    EXPECT_EQ(win->height(), 18);
    EXPECT_TRUE(receiver.finishing().empty());

    key(Qt::Key_X, QStringLiteral("x"));  // an empty list cancels, focus back
    ASSERT_EQ(receiver.finishing().size(), 1u);
    EXPECT_EQ(receiver.finishing()[0].kind, int(AutoCompSuggWin::Cancelled));
    EXPECT_EQ(receiver.finishing()[0].payload, QVariant(true));
}

TEST_F(AutoCompSuggWinTest, NoReplyAfterAKeyCancels) {
    // From here on the request goes unanswered, which must end the window just as an empty list
    // does.
    receiver.onKey = [this](const QString&) { receiver.options.reset(); };
    open({"member"});
    key(Qt::Key_Q, QStringLiteral("q"));
    ASSERT_EQ(receiver.finishing().size(), 1u);
    EXPECT_EQ(receiver.finishing()[0].kind, int(AutoCompSuggWin::Cancelled));
    EXPECT_EQ(receiver.finishing()[0].payload, QVariant(true));
}

TEST_F(AutoCompSuggWinTest, ClosedFromOutsideItCancelsWithoutRefocusOnce) {
    open({"member"});
    win->hide();  // what a click elsewhere does to a popup
    ASSERT_EQ(receiver.finishing().size(), 1u);
    EXPECT_EQ(receiver.finishing()[0].kind, int(AutoCompSuggWin::Cancelled));
    // False because the user has already gone elsewhere, and taking the focus back to the field
    // would undo that.
    EXPECT_EQ(receiver.finishing()[0].payload, QVariant(false));
    key(Qt::Key_Return);
    EXPECT_EQ(receiver.finishing().size(), 1u);
}

TEST_F(AutoCompSuggWinTest, WithoutOptionsItIsNeverShownAndGoesAway) {
    // Tries both ways of having nothing to offer: no reply at all, and a reply with an empty list.
    for (const std::optional<QStringList>& reply : {std::optional<QStringList>(), std::optional<QStringList>(QStringList())}) {
        receiver.got.clear();
        win = new AutoCompSuggWin(host);
        MessageCenter::registerForMessage(&receiver, win.data());
        receiver.options = reply;
        bool everShown = false;
        // Watches for the show event itself, because a window that appeared briefly and closed
        // again would escape a later visibility check. Returning false lets every event through to
        // the window.
        struct Watch : QObject {
            bool* shown;
            explicit Watch(bool* s) : shown(s) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Show)
                    *shown = true;
                return false;
            }
        } watch(&everShown);
        // Installed before show(), or the event would be missed. The window is waited for within
        // this block, while the watcher still exists.
        win->installEventFilter(&watch);
        win->show(10, 10);
        waitClosed();
        EXPECT_TRUE(win.isNull());
        EXPECT_FALSE(everShown);
        // Running out of options after a key sends a cancel, but a window that never opened ends
        // without a message.
        EXPECT_TRUE(receiver.finishing().empty());
    }
}
