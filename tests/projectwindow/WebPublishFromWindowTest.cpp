#include "ProjectWinFixture.h"

#include "publish/applehelp/PubAppleWin.h"
#include "publish/common/FinishedWin.h"
#include "publish/htmlhelp/PubMSHHWin.h"
#include "publish/web/PubWebWin.h"
#include "support/Golden.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace pwtest;

// File > Publish > Web-based Help of the project window opens the real Web
// publisher window; its run writes what the generator's golden test
// expects and ends with the finished dialog.
namespace {

class WebPublishFromWindowTest : public ProjectWinTest {
protected:
    void SetUp() override {
        ProjectWinTest::SetUp();
        // The program's own publisher windows.
        connectProgramHooks();
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::pubfinsuccess = false;
        QDir().mkpath(path("out"));
        QPGlobals::userpubdir = path("out");
        QPGlobals::mostrecentdir = path("out");
    }
    void TearDown() override {
        FinishedWin::OpenLocal = nullptr;
        ProjectWinTest::TearDown();
    }

    // The generators' fixture project, opened in a project window. It holds
    // the Web, Apple Help and HTML Help settings: the other two are made
    // anew, each with a notice.
    void openWebProject(ScriptedPrompts& prompts) {
        ASSERT_TRUE(copyTree(testfiles::fixture("publish/webproject"), path("Project")));
        prompts.answer(1).answer(1);
        QPGlobals::OpenQPProject(path("Project/Fixture.qpj"));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ProjectWin*>(w); p && p->isVisible())
                win = p;
        ASSERT_NE(win, nullptr);
        ASSERT_EQ(win->pjdir(), path("Project/Source"));
        ASSERT_EQ(prompts.alerts().size(), 2u);
        win->doc.NeedSaving(false);
    }

    // Plays the publisher window: fixed version text, name and location,
    // Save Current Settings as given, then Publish; `finished` answers the
    // dialog that follows.
    template <class Window = PubWebWin>
    ScriptedPrompts::ModalScript publish(ScriptedPrompts& prompts, bool saveSettings,
                                         ScriptedPrompts::ModalScript finished) {
        return [this, &prompts, saveSettings, finished](QDialog* dialog) {
            auto* w = qobject_cast<Window*>(dialog);
            EXPECT_NE(w, nullptr);
            if (!w)
                return int(QDialog::Rejected);
            EXPECT_EQ(w->parentWidget(), win);
            w->jobTemplate.version = "9.9";
            w->HelpNameField->setText("Help");
            prompts.answer(path("out"));
            w->LocBtn->click();
            prompts.answer(finished);
            w->SaveSetCheck->setChecked(saveSettings);
            w->SaveBtn->click();
            return w->result();
        };
    }
};

}  // namespace

TEST_F(WebPublishFromWindowTest, PublishWritesTheGoldenOutputAndShowsTheFinishedDialog) {
    ScriptedPrompts prompts;
    openWebProject(prompts);
    QString finishedTitle;
    QStringList located;
    FinishedWin::OpenLocal = [&](const QString& folder) { located << folder; };
    prompts.answer(publish(prompts, false, [&](QDialog* dialog) {
        auto* finished = qobject_cast<FinishedWin*>(dialog);
        EXPECT_NE(finished, nullptr);
        if (!finished)
            return int(QDialog::Rejected);
        finishedTitle = finished->FinTitle->text();
        finished->ShowBtn->click();
        return finished->result();
    }));
    QAction* item = MenuProj().item("FilePubWeb");
    ASSERT_NE(item, nullptr);
    item->trigger();

    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(prompts.alerts().size(), 2u) << headlines(prompts).join("|").toStdString();
    EXPECT_EQ(finishedTitle,
              "Publication is complete! Your new Web-based Help system is now ready to use.");
    const QString out = path("out/Help");
    EXPECT_EQ(located, QStringList({out}));
    const QString folder = testfiles::fixture("publish/golden/default");
    EXPECT_EQ(QString::fromUtf8(testfiles::read(folder + "/MANIFEST.txt")),
              golden::filesBelow(out).join("\n") + "\n");
    for (const QString& f : QDir(folder).entryList(QDir::Files)) {
        if (f == "MANIFEST.txt")
            continue;
        EXPECT_EQ(testfiles::read(out + "/" + f), testfiles::read(folder + "/" + f))
            << f.toStdString();
    }
    // Without Save Current Settings the project stays unmodified.
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_FALSE(win->isWindowModified());
}

// Save Current Settings: broadcast 500 marks the project modified, and the
// saved values are in the project's Web settings element.
TEST_F(WebPublishFromWindowTest, SaveCurrentSettingsMarksTheProjectModified) {
    ScriptedPrompts prompts;
    openWebProject(prompts);
    prompts.answer([&](QDialog* dialog) {
        auto* w = qobject_cast<PubWebWin*>(dialog);
        EXPECT_NE(w, nullptr);
        if (w)
            w->HelpTitleField->setText("Saved From The Window");
        return publish(prompts, true, [](QDialog* finished) {
            EXPECT_NE(qobject_cast<FinishedWin*>(finished), nullptr);
            return int(QDialog::Accepted);
        })(dialog);
    });
    win->ProjToolbar1_Action("TBExport");
    ASSERT_EQ(popupMenus.size(), 1);
    EXPECT_TRUE(popupMenus.first()->actions().contains(MenuProj().item("FilePubWeb")));
    MenuProj().item("FilePubWeb")->trigger();

    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());
    EXPECT_TRUE(win->doc.serialized().contains("Saved From The Window"));

    // A second publisher window shows the saved title.
    QString shown;
    prompts.answer([&](QDialog* dialog) {
        if (auto* w = qobject_cast<PubWebWin*>(dialog))
            shown = w->HelpTitleField->text();
        return int(QDialog::Rejected);
    });
    MenuProj().item("FilePubWeb")->trigger();
    EXPECT_EQ(shown, "Saved From The Window");
    EXPECT_TRUE(prompts.allAnswered());
}

// File > Publish > Apple Help: the Apple window's run writes the golden
// book and ends with the finished dialog.
TEST_F(WebPublishFromWindowTest, AppleHelpWritesTheGoldenBookAndShowsTheFinishedDialog) {
    ScriptedPrompts prompts;
    openWebProject(prompts);
    QString finishedTitle;
    prompts.answer(publish<PubAppleWin>(prompts, false, [&](QDialog* dialog) {
        auto* finished = qobject_cast<FinishedWin*>(dialog);
        EXPECT_NE(finished, nullptr);
        if (!finished)
            return int(QDialog::Rejected);
        finishedTitle = finished->FinTitle->text();
        return int(QDialog::Accepted);
    }));
    QAction* item = MenuProj().item("FilePubApple");
    ASSERT_NE(item, nullptr);
    item->trigger();

    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(prompts.alerts().size(), 2u) << headlines(prompts).join("|").toStdString();
    EXPECT_EQ(finishedTitle, "Publication is complete! Your new Apple Help Book is now ready.");
    golden::expectGolden(path("out/Help"), path("Project/Source"), "apple-css-latin1");
    EXPECT_FALSE(QPGlobals::needtosave);
}

// File > Publish > Microsoft HTML Help: the real HTML Help publisher window
// writes the golden output and the finished dialog follows.
TEST_F(WebPublishFromWindowTest, MicrosoftHtmlHelpWritesTheGoldenOutput) {
    ScriptedPrompts prompts;
    openWebProject(prompts);
    QString finishedTitle;
    prompts.answer(publish<PubMSHHWin>(prompts, false, [&](QDialog* dialog) {
        auto* finished = qobject_cast<FinishedWin*>(dialog);
        EXPECT_NE(finished, nullptr);
        if (finished)
            finishedTitle = finished->FinTitle->text();
        return int(QDialog::Rejected);
    }));
    QAction* item = MenuProj().item("FilePubMSHH");
    ASSERT_NE(item, nullptr);
    item->trigger();

    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(prompts.alerts().size(), 2u) << headlines(prompts).join("|").toStdString();
    EXPECT_EQ(finishedTitle, "Publication is complete! Your new uncompiled Microsoft HTML Help pages are now ready.");
    golden::expectGolden(path("out/Help"), path("Project/Source"), "mshh-default");
    EXPECT_FALSE(QPGlobals::needtosave);
}
