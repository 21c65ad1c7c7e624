/*
 * Drives the HTML Help publishing window as a user would, from opening it on a fixture project to
 * pressing its buttons and reading what was written. Tests that look at controls build the window
 * directly, while those that need a whole dialog run call PubMSHHWin::run and give ScriptedPrompts
 * a callback that works the dialog and returns its result. SetUp fixes the publishing values in
 * QPGlobals and reads the project. Publishing needs a location first, since the save button stays
 * disabled until LocBtn has accepted one.
 */
#include "app/MenuBars.h"
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "publish/common/PublishProject.h"
#include "publish/htmlhelp/PubMSHHWin.h"
#include "support/FileSizeLimit.h"
#include "support/Golden.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"
#include "support/UnwrittenFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>
#include <sstream>
#include <gtest/gtest.h>

namespace {

const QString kTitle = QStringLiteral("Publish: Microsoft HTML Help");

// The menu is read afresh on each call, so a test can compare the entries while the window is open
// with those after it has closed.
QStringList windowMenuEntries() {
    QStringList entries;
    for (QAction* a : MenuBasic().menu("ViewMenu")->actions())
        entries.append(a->text());
    return entries;
}

// Serialises the whole element, so a comparison catches a change to any attribute or child and not
// just to the ones a test names.
QString elementText(const XmlRef& element) {
    std::ostringstream out;
    element.node().print(out);
    return QString::fromStdString(out.str());
}

// Collects broadcast codes for as long as it lives. The constructor registers this object by
// address, so the destructor has to take it off again or the caster would keep a pointer to a dead
// local.
struct Receiver : LKDataReceiver {
    Receiver() { LKDataCaster::AddListener(this); }
    ~Receiver() override { LKDataCaster::RemoveListener(this); }
    void LKDataReceive(int code, const QVariantList&) override { codes.append(code); }
    QList<int> codes;
};

// Reads the fixture project again for each test, so settings saved into its element by one test do
// not reach the next.
class PubMSHHWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPGlobals::qppubset = 1;
        QPGlobals::pubomitdot = QPGlobals::pubomitus = QPGlobals::pubomitcvs = 1;
        QPGlobals::defhfext = ".html";
        // Cleared so that a true value after publishing can only come from the test's own run.
        QPGlobals::pubfinsuccess = false;
        QPGlobals::userpubdir = tmp.path();
        project = PublishProject::read(testfiles::fixture("publish/webproject/Fixture.qpj"));
    }

    // Callers own the returned window and hold it in a unique_ptr.
    PubMSHHWin* fixtureWindow() {
        return PubMSHHWin::create(nullptr, project.settings("MSHH"), project.sourceFolder, project.helpbook,
                                  project.projectFile);
    }

    QTemporaryDir tmp;
    PublishProject project;
};

}  // namespace

TEST_F(PubMSHHWinTest, ControlsAsBuiltAndLoaded) {
    std::unique_ptr<PubMSHHWin> w(fixtureWindow());
    EXPECT_EQ(w->windowTitle(), kTitle);
    EXPECT_EQ(w->PubTitleLabel->text(), "Microsoft HTML Help");
    EXPECT_TRUE(w->PubInfoLabel->text().contains("\"qpproject.hhp\" file"));
    EXPECT_TRUE(w->SaveSetCheck->isEnabled());
    EXPECT_TRUE(w->SaveSetCheck->isChecked());
    EXPECT_EQ(w->HelpTitleField->text(), "Fixture Help");
    EXPECT_EQ(w->CHMNameField->text(), "Fixture Help");
    EXPECT_EQ(w->CompatMenu->currentText(), "1.1 or Later");
    EXPECT_EQ(w->StartPgMenu->currentText(), "welcome.html");
    EXPECT_EQ(w->StartPgMenu->count(), 3);  // Q&A.htm, style.css, welcome.html
    EXPECT_EQ(w->PageIconMenu->count(), 30);
    EXPECT_EQ(w->LanguageMenu->count(), 37);
    // No output location has been chosen yet, so saving is barred and Enter goes to the location
    // button. The save button becomes the default once a folder is accepted.
    EXPECT_FALSE(w->SaveBtn->isEnabled());
    EXPECT_TRUE(w->LocBtn->isDefault());
    EXPECT_EQ(w->webfontface, "Arial, Helvetica, sans-serif");
    EXPECT_EQ(w->webfontsize, "11");
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(w.get()), QStringList());
}

TEST_F(PubMSHHWinTest, DefaultsWhenThePreferenceSaysSo) {
    QPGlobals::qppubset = 0;
    std::unique_ptr<PubMSHHWin> w(fixtureWindow());
    EXPECT_FALSE(w->SaveSetCheck->isEnabled());
    EXPECT_FALSE(w->SaveSetCheck->isChecked());
    EXPECT_EQ(w->HelpTitleField->text(), "");
    EXPECT_EQ(w->CHMNameField->text(), "Help Reference");
    // This is the first row of the menu; the stored settings would have picked welcome.html.
    EXPECT_EQ(w->StartPgMenu->currentText(), "Q&A.htm");
    w->HelpTitleField->setText("Kept");
    w->CompatMenu->setCurrentIndex(0);
    // UseDefaults resets the compatibility menu but keeps a help title already typed. Copying the
    // whole of the default options into the window would blank it, as their title is empty.
    w->UseDefaults();
    EXPECT_EQ(w->HelpTitleField->text(), "Kept");
    EXPECT_EQ(w->CompatMenu->currentText(), "1.1 or Later");
}

TEST_F(PubMSHHWinTest, TabPresets) {
    std::unique_ptr<PubMSHHWin> w(fixtureWindow());
    const QList<QAction*> rows = w->TabLangPresetsMenu->actions();
    // Rows are picked by index below, so a wrong count has to stop the test before rows[7] could
    // reach past the list.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[7]->text(), "Japanese");
    w->TabLangCField->setText("typed");
    // A preset replaces all three tab fields together, text typed by hand included.
    rows[7]->trigger();
    EXPECT_EQ(QStringList({w->TabLangCField->text(), w->TabLangIField->text(), w->TabLangSField->text()}),
              (QStringList{QString::fromUtf8("コンテンツ"), QString::fromUtf8("索引 "), QString::fromUtf8("サーチ")}));
    rows[0]->trigger();
    EXPECT_EQ(QStringList({w->TabLangCField->text(), w->TabLangIField->text(), w->TabLangSField->text()}),
              (QStringList{"Contents", "Index", "Search"}));
    // The button keeps its own caption after a choice instead of showing the chosen language.
    EXPECT_EQ(w->TabLangPresets->text(), "Presets");
    // A name that matches no preset leaves the fields as they were, here with the labels from
    // rows[0].
    w->TabLangPresets_Action("Klingon");
    EXPECT_EQ(w->TabLangCField->text(), "Contents");
}

TEST_F(PubMSHHWinTest, CancelAndCloseKeysSaveNothing) {
    const QString before = elementText(project.settings("MSHH"));
    // The rounds leave by the cancel button, Escape and Ctrl+W in turn, each with an edited title
    // that must not reach the element.
    for (int how = 0; how < 3; ++how) {
        ScriptedPrompts prompts;
        bool listed = false;
        // The callback works the dialog during run(), and the value it returns serves as the
        // dialog's result.
        prompts.answer([&](QDialog* d) {
            auto* w = static_cast<PubMSHHWin*>(d);
            // Shown first, so that the isVisible check after closing proves the window went away.
            w->show();
            listed = windowMenuEntries().contains(kTitle);
            w->HelpTitleField->setText("Changed");
            if (how == 0) {
                w->CancelBtn->click();
            } else {
                QKeyEvent key(QEvent::KeyPress, how == 1 ? Qt::Key_Escape : Qt::Key_W,
                              how == 1 ? Qt::NoModifier : Qt::ControlModifier, how == 1 ? "" : "w");
                // sendEvent delivers the key before it returns and does not take ownership, so the
                // event can live on the stack and the window's state can be checked straight
                // after.
                QApplication::sendEvent(w, &key);
            }
            EXPECT_FALSE(w->isVisible());
            return w->result();
        });
        EXPECT_EQ(PubMSHHWin::run(nullptr, project.settings("MSHH"), project.sourceFolder, project.helpbook,
                                  project.projectFile),
                  QDialog::Rejected);
        EXPECT_TRUE(listed);
        EXPECT_FALSE(windowMenuEntries().contains(kTitle));
        EXPECT_FALSE(QPGlobals::pubfinsuccess);
        EXPECT_EQ(elementText(project.settings("MSHH")), before);
    }
}

TEST_F(PubMSHHWinTest, OutputLocationOutcomes) {
    std::unique_ptr<PubMSHHWin> w(fixtureWindow());
    w->show();
    ScriptedPrompts prompts;
    // With the name blank the alert comes before any folder prompt, so a single answer is enough
    // for this click.
    w->HelpNameField->clear();
    // Answers are queued ahead of the click, because the prompt opens inside click() and needs its
    // reply there.
    prompts.answer(1);
    w->LocBtn->click();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Required Field: Help Folder Name");

    w->HelpNameField->setText("Out");
    prompts.answer(tmp.path());
    w->LocBtn->click();
    // The folder picked is the parent, and the help folder name is added to it. The label shows
    // the last two parts after the dots.
    EXPECT_EQ(w->pubfolder, tmp.filePath("Out"));
    EXPECT_EQ(w->LocFName->text(), ".../" + QFileInfo(tmp.path()).fileName() + "/Out");
    EXPECT_TRUE(w->SaveBtn->isEnabled());
    EXPECT_TRUE(w->SaveBtn->isDefault());

    // A folder two levels inside the source folder is refused.
    const QString inner = project.sourceFolder + "/Guide/Advanced";
    prompts.answer(inner).answer(1);
    w->LocBtn->click();
    EXPECT_EQ(prompts.alerts().back().message,
              "Please choose another location. Do NOT publish to your source files folder.");
    // A refusal also drops the location accepted earlier, so saving is barred again until a new
    // one is chosen.
    EXPECT_TRUE(w->pubfolder.isEmpty());
    EXPECT_FALSE(w->SaveBtn->isEnabled());
    // The refusal comes before anything is created in the source folder.
    EXPECT_FALSE(QFileInfo::exists(inner + "/Out"));

    // Rename settles a clash: the old "Out" becomes "Out 1".
    prompts.answer(tmp.path()).answer(3);
    // The clash is with the folder left by the first accepted pick. Afterwards pubfolder names
    // "Out" again, while the earlier folder lives on under its new name.
    w->LocBtn->click();
    EXPECT_TRUE(QFileInfo(tmp.filePath("Out 1")).isDir());
    EXPECT_EQ(w->pubfolder, tmp.filePath("Out"));
    // An answer left over would mean that an expected prompt never came up.
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(PubMSHHWinTest, PublishThroughTheWindowWritesTheGoldenOutput) {
    // Registered before the run, so that the broadcast sent on saving is caught. The exact list
    // compared below also rules out a second one.
    Receiver receiver;
    ScriptedPrompts prompts;
    prompts.answer([&](QDialog* d) {
        auto* w = static_cast<PubMSHHWin*>(d);
        // Pinned so that the output does not change with the program's version and can be compared
        // with stored files.
        w->jobTemplate.version = "9.9";
        prompts.answer(tmp.path());
        w->LocBtn->click();
        w->SaveBtn->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->PubProgLabel->text(), "");
        EXPECT_EQ(w->PubProgress->maximum(), 100);
        EXPECT_FALSE(w->cslinks.isEmpty());
        return w->result();
    });
    EXPECT_EQ(PubMSHHWin::run(nullptr, project.settings("MSHH"), project.sourceFolder, project.helpbook,
                              project.projectFile),
              QDialog::Accepted);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_TRUE(QPGlobals::pubfinsuccess);
    EXPECT_EQ(receiver.codes, QList<int>{LKDataCaster::MsgPublisherSettingsSaved});
    golden::expectGolden(tmp.filePath("Help"), project.sourceFolder, "mshh-default");
}

// Writes the system refuses (as on a full disk): one alert naming the
// reason and the files, and a finish that tells the run failed.
TEST_F(PubMSHHWinTest, RefusedWritesGiveOneAlert) {
    ScriptedPrompts prompts;
    prompts.answer([&](QDialog* d) {
        auto* w = static_cast<PubMSHHWin*>(d);
        prompts.answer(tmp.path());
        w->LocBtn->click();
        prompts.answer(1);
        // Set after the location step, so that just the publishing run meets it. With a limit of 0
        // bytes no file can take content, and the limit's scope ends with the callback.
        FileSizeLimit full(0);
        EXPECT_TRUE(full.set());
        w->SaveBtn->click();
        return w->result();
    });
    // The dialog still ends as accepted: refused files are told through the alert, not through the
    // result code.
    EXPECT_EQ(PubMSHHWin::run(nullptr, project.settings("MSHH"), project.sourceFolder, project.helpbook,
                              project.projectFile),
              QDialog::Accepted);
    const QStringList files = unwritten::expectOneAlert(
        prompts.alerts(), "File too large",
        "Publication has ended, but parts of your Microsoft HTML Help system could not be published.");
    EXPECT_TRUE(files.contains(tmp.filePath("Help/Context-Sensitive Help.txt"))) << files.join('\n').toStdString();
    EXPECT_TRUE(prompts.allAnswered());
}

// QP_SCREENSHOTS=<folder> saves a picture of the window.
TEST_F(PubMSHHWinTest, Screenshots) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    // Skipped rather than passed, so a run without the variable does not look as if a picture had
    // been taken.
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    QDir().mkpath(folder);
    std::unique_ptr<PubMSHHWin> w(fixtureWindow());
    w->show();
    // Handles pending layout and paint events before the window is grabbed.
    QApplication::processEvents();
    w->grab().save(folder + "/pubmshhwin.png");
}
