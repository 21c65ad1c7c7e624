/*
 * Exercises the window that publishers share, through a minimal subclass whose run can be replaced
 * by the test. It follows the window from its built state through choosing a location to
 * publishing or closing, and checks that its entry in the window menu comes and goes with it.
 * Choosing a location enables the Publish button and makes it the default; losing the location
 * reverses both. A run that throws must end in exactly one alert. Dialogs and alerts are answered
 * from a script, so answers have to be queued before the click that needs them.
 */
#include "app/MenuBars.h"
#include "core/QPGlobals.h"
#include "publish/common/PublisherWindow.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The smallest publisher: the shared parts and a Publish that records itself.
class TestPublisher : public PublisherWindow {
public:
    // The shared parts are placed one by one and Event_Open is called last, when the fields and
    // buttons it may touch exist.
    TestPublisher() : PublisherWindow(nullptr, "PubTestWin", "Publish: Test Help", QSize(790, 477)) {
        buildHeader("Test Help", "A publisher for tests.", {12, 38, 580, 46});
        HelpNameField = addField(content(), "HelpNameField", {604, 342, 174, 20});
        buildLocation({604, 376, 174, 20}, {604, 401, 174, 16});
        buildBottom(425);
        Event_Open();
    }
    using PublisherWindow::addLabel;
    using PublisherWindow::content;
    int published = 0;
    std::function<void()> publish;  // the run, when set

protected:
    // Counts the call before the run starts, so a run that throws is still counted. In that case
    // done() is not reached and the window is not closed from here.
    void SaveBtn_Action() override {
        ++published;
        if (publish)
            publish();
        done(Accepted);
    }
};

// Reads the menu anew at each call, so that entries added or removed since the last call show up.
QStringList windowMenuEntries() {
    QStringList entries;
    for (QAction* a : MenuBasic().menu("ViewMenu")->actions())
        entries.append(a->text());
    return entries;
}

}  // namespace

TEST(PublisherWindow, BuiltStateAndWindowMenuEntry) {
    // Created on the heap because runAndDelete destroys it at the end of the test.
    auto* w = new TestPublisher;
    // Becomes null when the window is deleted, which lets the test check the deletion without
    // touching freed memory.
    const QPointer<TestPublisher> guard(w);
    EXPECT_EQ(w->windowTitle(), "Publish: Test Help");
    EXPECT_TRUE(windowMenuEntries().contains("Publish: Test Help"));
    EXPECT_EQ(w->PubTitleLabel->font().pixelSize(), 16);
    EXPECT_TRUE(w->PubTitleLabel->font().bold());
    EXPECT_FALSE(w->SaveSetCheck->isChecked());
    // There is no output location yet, so publishing is blocked and the location button is the
    // default one.
    EXPECT_FALSE(w->SaveBtn->isEnabled());
    EXPECT_TRUE(w->LocBtn->isDefault());
    EXPECT_EQ(w->PubProgress->maximum(), 100);
    EXPECT_EQ(w->PubProgress->value(), 0);
    EXPECT_EQ(w->content()->size(), QSize(790, 477));
    EXPECT_FALSE(w->PubTitleIcon->pixmap().isNull());
    // The two places at the bottom right, in the desktop's order.
    const auto place = [w](QWidget* button) {
        // Positions are mapped to the content area because a button's own position is relative to
        // its direct parent.
        return QRect(button->mapTo(w->content(), QPoint()), button->size());
    };
    QList<QRect> places{place(w->SaveBtn), place(w->CancelBtn)};
    // Desktops differ in whether the accepting button stands left or right, so the places are
    // compared from left to right, whichever button holds them.
    std::sort(places.begin(), places.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    // The first button ends at 586 + 90 = 676, leaving a gap of 12; the second ends at 778, which
    // is 12 short of the 790 wide content.
    EXPECT_EQ(places, QList<QRect>({QRect(586, 441, 90, 20), QRect(688, 441, 90, 20)}));
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(w), QStringList());
    PublisherWindow::runAndDelete(nullptr);  // nothing to show
    ScriptedPrompts prompts;
    // The script also supplies the result of running the window itself, so no real dialog waits
    // for the user.
    prompts.answer(QDialog::Rejected);
    EXPECT_EQ(PublisherWindow::runAndDelete(w), QDialog::Rejected);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(windowMenuEntries().contains("Publish: Test Help"));
}

TEST(PublisherWindow, ProgressRepaintsTheLabelAndBar) {
    TestPublisher w;
    w.progress().setLabel("Publishing Source Files...");
    w.progress().setMaximum(3);
    w.progress().setValue(2);
    EXPECT_EQ(w.PubProgLabel->text(), "Publishing Source Files...");
    EXPECT_EQ(w.PubProgress->maximum(), 3);
    EXPECT_EQ(w.PubProgress->value(), 2);
    w.progress().setMaximum(0);  // indeterminate
    EXPECT_EQ(w.PubProgress->minimum(), 0);
    // A maximum equal to the minimum makes Qt show a busy bar without a percentage.
    EXPECT_EQ(w.PubProgress->maximum(), 0);
}

TEST(PublisherWindow, CloseKeysAndButtons) {
    const std::vector<std::pair<const char*, std::function<void(TestPublisher&)>>> ways = {
        {"Cancel", [](TestPublisher& w) { w.CancelBtn->click(); }},
        {"Escape", [](TestPublisher& w) {
             // sendEvent delivers the key at once, so the effect can be checked right after it
             // without running an event loop.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&w, &key);
         }},
        {"Ctrl+W", [](TestPublisher& w) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "w");
             QApplication::sendEvent(&w, &key);
         }},
        {"close box", [](TestPublisher& w) { w.close(); }},
        {"Publish", [](TestPublisher& w) {
             // The button starts disabled, and click() on a disabled button does nothing.
             w.SaveBtn->setEnabled(true);
             w.SaveBtn->click();
         }},
    };
    for (const auto& [name, how] : ways) {
        // Each way gets its own window, as the one before has been closed.
        TestPublisher w;
        w.show();
        EXPECT_TRUE(w.hasWindowMenuEntry()) << name;
        // Alt+W and a plain w close nothing.
        for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_W, m, "w");
            // The handler is asked directly first, to see that it does not claim the key, and then
            // the same key goes through the normal event path.
            EXPECT_FALSE(w.Event_KeyDown(key.key(), key.modifiers()));
            QApplication::sendEvent(&w, &key);
        }
        EXPECT_TRUE(w.isVisible()) << name;
        how(w);
        EXPECT_FALSE(w.isVisible()) << name;
        // Closing must take the entry out of the menu as well, or the menu would name a window
        // that is no longer there.
        EXPECT_FALSE(w.hasWindowMenuEntry()) << name;
        EXPECT_FALSE(windowMenuEntries().contains("Publish: Test Help")) << name;
    }
}

TEST(PublisherWindow, OutputLocationStates) {
    QTemporaryDir tmp;
    const QString source = tmp.filePath("Source");
    QDir().mkpath(source);
    QPGlobals::userpubdir = tmp.path();
    TestPublisher w;
    w.prjsource = source;
    ScriptedPrompts prompts;

    w.HelpNameField->setText("Help");
    prompts.answer(tmp.path());
    w.LocBtn->click();
    EXPECT_EQ(w.pubfolder, tmp.filePath("Help"));
    EXPECT_TRUE(QFileInfo(w.pubfolder).isDir());
    // With a folder set, the window moves on: Publish is enabled and takes over as the default
    // button.
    EXPECT_TRUE(w.SaveBtn->isEnabled());
    EXPECT_TRUE(w.SaveBtn->isDefault());

    // The same place again: "Cancel" at the question empties the name.
    prompts.answer(tmp.path()).answer(2);
    // The first click created the "Help" folder, so this time the name is taken and the question
    // appears.
    w.LocBtn->click();
    EXPECT_TRUE(w.pubfolder.isEmpty());
    EXPECT_TRUE(w.LocFName->text().isEmpty());
    // The old location may no longer be used, so the folder, its label, the button and the name
    // are all reset together.
    EXPECT_FALSE(w.SaveBtn->isEnabled());
    EXPECT_TRUE(w.LocBtn->isDefault());
    EXPECT_TRUE(w.HelpNameField->text().isEmpty());

    // A cancelled folder dialog keeps the state.
    w.HelpNameField->setText("Other");
    prompts.answer(tmp.path());
    w.LocBtn->click();
    ASSERT_FALSE(w.pubfolder.isEmpty());
    // The name "Other" is already set up, so the cancel has a valid state to preserve, unlike a
    // cancel in a new window.
    prompts.answer(QString());
    w.LocBtn->click();
    EXPECT_EQ(w.pubfolder, tmp.filePath("Other"));
    EXPECT_TRUE(w.SaveBtn->isEnabled());
    // Every queued answer was used, so no expected dialog was left out.
    EXPECT_TRUE(prompts.allAnswered());
}

TEST(PublisherWindow, CaptionCheckFindsACaptionTooWide) {
    TestPublisher w;
    // The place is 40 pixels wide, far less than the text needs.
    QLabel* label = w.addLabel(w.content(), "Tight", "A caption far too long for its place", {12, 200, 40, 16});
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(&w).size(), 1);
    // The entry starts with the label's name, so the report tells which part is too tight.
    // value(0) gives an empty string on an empty list, so a failed size check above does not lead
    // to an invalid access.
    EXPECT_TRUE(PublisherWindow::captionsThatDoNotFit(&w).value(0).startsWith("Tight"));
    label->setText("Ok");
    EXPECT_TRUE(PublisherWindow::captionsThatDoNotFit(&w).isEmpty());
}

TEST(PublisherWindow, OpensWithTheFirstFieldFocused) {
    TestPublisher w;
    // The check box is enabled so that it could take the focus; while disabled it would be passed
    // over and the test would prove nothing.
    w.SaveSetCheck->setEnabled(true);
    w.show();
    QApplication::processEvents();
    // Not "Save Current Settings", which one Space would untick.
    EXPECT_EQ(w.firstField(), w.HelpNameField);
    // focusWidget() tells the window's own choice and does not need the window to be the active
    // one on the desktop.
    EXPECT_EQ(w.focusWidget(), w.HelpNameField);
}

// A run that ends by an exception: a file the system refused to write, or
// a failure that is no program fault, is told with its reason and item; only
// anything else asks for a report.
TEST(PublisherWindow, ARunEndedByAReasonOnDiskTellsItWithoutAskingForAReport) {
    struct Row {
        const char* what;
        std::function<void()> run;
        QString detail;
    };
    // The first row's text puts the reason before the path, the second passes the message on
    // unchanged, and only the third names the failing method and a contact.
    const Row rows[] = {
        {"a refused write", [] { throw RefusedWrite("/out/Help/index.html", "No space left on device"); },
         "No space left on device. This file could not be written:\n/out/Help/index.html"},
        {"an item in the way", [] { throw ItemInTheWay("Your item \"x\" is in the way."); },
         "Your item \"x\" is in the way."},
        {"a program fault", [] { throw std::runtime_error("bad state"); },
         "Please report this PubTestWin.SaveBtn_Action error to " + QPGlobals::supportcontact},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestPublisher w;
        w.publish = row.run;
        w.SaveBtn->setEnabled(true);
        ScriptedPrompts prompts;
        prompts.answer(1);
        // Nothing here catches what the run throws, so the window has to handle it within the
        // click.
        w.SaveBtn->click();
        const std::vector<Prompts::Alert> alerts = prompts.alerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message.toStdString(), "One or more help files could not be published.");
        EXPECT_EQ(alerts[0].explanation.toStdString(), row.detail.toStdString());
        EXPECT_EQ(w.published, 1);
    }
}
