/*
 * Runs a publish end to end through the project window: a fixture project is opened, the menu item
 * is triggered, and scripted answers play the modal dialogs that follow. The publish helper does
 * this for both tests; its two scripts nest, because the finished dialog opens while the publisher
 * window's script is still inside its Save click. Globals and the static FinishedWin::OpenLocal
 * hook link the steps, so SetUp sets the globals before a project opens and TearDown clears the
 * hook. The tests then check the dialog title, the folder handed to the hook and the files on
 * disk.
 */
#include "ProjectWinFixture.h"

#include "publish/common/FinishedWin.h"
#include "publish/tessera/PubTesWin.h"
#include "support/Golden.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace pwtest;

// File > Publish > Tessera 4 of the project window opens the Tessera
// publisher window; a folder run and a volume run end in the finished
// dialog.
namespace {

class TesseraPublishFromWindowTest : public ProjectWinTest {
protected:
    void SetUp() override {
        ProjectWinTest::SetUp();
        connectProgramHooks();
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::pubfinsuccess = false;
        QDir().mkpath(path("out"));
        QPGlobals::userpubdir = path("out");
        QPGlobals::mostrecentdir = path("out");
    }
    void TearDown() override {
        // The hook refers to the test body's list, which is gone by the time TearDown runs, so it
        // must not outlive the test.
        FinishedWin::OpenLocal = nullptr;
        ProjectWinTest::TearDown();
    }

    // The fixture with Web and Tessera settings: the other three are made
    // anew, each with a notice.
    void openProject(ScriptedPrompts& prompts) {
        ASSERT_TRUE(copyTree(testfiles::fixture("publish/webproject"), path("Project")));
        // Queued before the open, since the notices appear during it and take their answers then.
        prompts.answer(1).answer(1).answer(1);
        QPGlobals::OpenQPProject(path("Project/Tessera.qpj"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ProjectWin*>(w); p && p->isVisible())
                win = p;
        ASSERT_NE(win, nullptr);
        ASSERT_EQ(prompts.alerts().size(), 3u);
        // Cleared after the open, so that the needtosave check in publish speaks for the publish
        // run alone.
        win->doc.NeedSaving(false);
    }

    // Publishes through the window and returns the finished dialog's title.
    QString publish(bool volume, QStringList& located) {
        ScriptedPrompts prompts;
        openProject(prompts);
        QString finishedTitle, finishedText;
        FinishedWin::OpenLocal = [&](const QString& folder) { located << folder; };
        prompts.answer([&](QDialog* dialog) {
            auto* w = qobject_cast<PubTesWin*>(dialog);
            EXPECT_NE(w, nullptr);
            // EXPECT does not leave the function and ASSERT needs a void one, so a wrong dialog is
            // rejected by hand; the cast gives the returns one type, int.
            if (!w)
                return int(QDialog::Rejected);
            EXPECT_EQ(w->windowTitle(), "Publish: Tessera 4");
            EXPECT_TRUE(w->SaveSetCheck->isChecked());
            w->SaveSetCheck->setChecked(false);
            w->VVolCheck->setChecked(volume);
            EXPECT_EQ(w->HelpNameLabel->text(), volume ? "Help Virtual Volume Name" : "Help Folder Name");
            w->HelpNameField->setText("Help");
            prompts.answer(path("out"));
            w->LocBtn->click();
            EXPECT_TRUE(w->SaveBtn->isEnabled());
            prompts.answer([&](QDialog* d) {
                auto* finished = qobject_cast<FinishedWin*>(d);
                EXPECT_NE(finished, nullptr);
                if (!finished)
                    return int(QDialog::Rejected);
                finishedTitle = finished->FinTitle->text();
                finished->ShowBtn->click();
                return finished->result();
            });
            w->SaveBtn->click();
            return w->result();
        });
        QAction* item = MenuProj().item("FilePubTes");
        EXPECT_NE(item, nullptr);
        if (item)
            item->trigger();
        EXPECT_TRUE(prompts.allAnswered());
        // The three notices from opening are still the total, so publishing raised no alert.
        EXPECT_EQ(prompts.alerts().size(), 3u) << headlines(prompts).join("|").toStdString();
        EXPECT_FALSE(QPGlobals::needtosave);
        return finishedTitle;
    }
};

}  // namespace

TEST_F(TesseraPublishFromWindowTest, FolderRunEndsInTheFinishedDialog) {
    QStringList located;
    EXPECT_EQ(publish(false, located),
              "Publication is complete! Your help pages are now ready for use with Tessera.");
    EXPECT_EQ(located, QStringList({path("out/Help")}));
    const QString folder = testfiles::fixture("publish/golden/tessera");
    // join puts newlines between the paths, so the last one is added by hand. A missing, extra or
    // differently ordered file fails here.
    EXPECT_EQ(QString::fromUtf8(testfiles::read(folder + "/MANIFEST.txt")),
              golden::filesBelow(path("out/Help")).join("\n") + "\n");
    EXPECT_EQ(testfiles::read(path("out/Help/tsindex.xml")), testfiles::read(folder + "/tsindex.xml"));
}

TEST_F(TesseraPublishFromWindowTest, VolumeRunEndsInTheFinishedDialog) {
    QStringList located;
    EXPECT_EQ(publish(true, located),
              "Publication is complete! Your Virtual Volume is now ready for use with Tessera.");
    // The volume is a single file, so the folder shown is the one holding Help.vv, where the
    // folder run shows out/Help itself.
    EXPECT_EQ(located, QStringList({path("out")}));
    EXPECT_TRUE(QFileInfo(path("out/Help.vv")).isFile());
    EXPECT_TRUE(QFileInfo(path("out/Code_for_Tessera.txt")).isFile());
}
