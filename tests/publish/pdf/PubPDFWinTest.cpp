/*
 * Drives the PDF publishing window the way a user would: opening it, editing fields, choosing
 * files and pages, publishing and closing. ScriptedPrompts supplies dialog answers in the order
 * they were queued, so each answer must be queued before the click that raises its dialog. The
 * window deletes itself when it closes; tests hold it in a QPointer and take null as the sign that
 * it is gone. A publish run continues in the event loop after the click, so tests pump events
 * until the run or the window reaches the state they need. Global settings and the hook for
 * opening files are shared between tests, and the fixture resets them.
 */
#include "publish/pdf/PubPDFWin.h"
#include "support/EventLoops.h"

#include "PdfTestSupport.h"
#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "core/CopyTree.h"
#include "core/LKDataCaster.h"
#include "core/QPGlobals.h"
#include "publish/common/FinishedWin.h"
#include "publish/common/PublishProject.h"
#include "support/KilledWrite.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pdftest;

namespace {

// Gives each test a freshly read project and its own output folder. Windows opened in one test
// share that project, which is how a setting saved by one can be found by the next.
class PubPDFWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With 1 the window fills itself from the project's PDF element; with 0 it opens blank and
        // cannot save settings.
        QPGlobals::qppubset = 1;
        // A successful publish stores its folder here, and the save dialog starts there, so a
        // value left by an earlier test would leak in.
        QPGlobals::mostrecentdir.clear();
        project = PublishProject::read(testfiles::fixture("project/realistic/Manual.qpj"));
        ASSERT_TRUE(out.isValid());
    }
    void TearDown() override {
        QPGlobals::qppubset = 0;
        // Tests install lambdas that capture their own locals; one left in place would refer to
        // dead variables.
        FinishedWin::OpenLocal = nullptr;
        PdfRun::waitForReleasedPages();
    }

    // Holds null when create() refuses to open.
    QPointer<PubPDFWin> open() {
        return PubPDFWin::create(nullptr, project.settings("PDF"), project.sourceFolder, project.helpbook,
                                 QStringLiteral("Manual"));
    }

    // Fetches the menu anew on each call, so a test can compare the entries before and after a
    // window closes.
    QStringList windowMenu() {
        QStringList entries;
        for (QAction* a : MenuGlobals::entries(MenuProj().menu("ViewMenuP")))
            entries << a->text();
        return entries;
    }

    PublishProject project;
    QTemporaryDir out;
};

}  // namespace

TEST_F(PubPDFWinTest, LayoutTitleAndWindowMenu) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Publish: PDF");
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(w->findChild<QWidget*>("content")->size(), QSize(778, 348));
    EXPECT_TRUE(w->SaveBtn->isDefault());
    EXPECT_TRUE(w->SaveBtn->isEnabled());
    // A double ampersand is Qt's way to show a single one; a lone & would mark a shortcut key.
    EXPECT_EQ(w->SetPageBtn->text(), "Set Page Size && Page Margins");
    EXPECT_EQ(w->TOCFontPopup->count(), 7);
    EXPECT_TRUE(PublisherWindow::captionsThatDoNotFit(w).isEmpty())
        << PublisherWindow::captionsThatDoNotFit(w).join("; ").toStdString();
    EXPECT_TRUE(windowMenu().contains("Publish: PDF"));
    w->show();
    w->CancelBtn->click();
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater() here, as no outer event loop is running.
    // The deferred deletes have to be sent by hand before the pointer can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);  // deleted on close
    EXPECT_FALSE(windowMenu().contains("Publish: PDF"));
}

// The window opens on Document Title: typing a title never picks a font;
// Tab goes on down the window.
TEST_F(PubPDFWinTest, OpensOnTheDocumentTitleAndTabsDownTheWindow) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    ASSERT_TRUE(w);
    // Remembered because letters typed into a focused combo box select a matching entry, which is
    // what stray focus would cause.
    const int font = w->TOCFontPopup->currentIndex();
    // Removes the title loaded from the project, so the field afterwards holds just the typed
    // text.
    w->DocumentTitleField->clear();
    w->show();
    // Without an active window focusWidget() is null and the keys would have no target.
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->DocumentTitleField);
    QTest::keyClicks(QApplication::focusWidget(), "Times");
    EXPECT_EQ(w->DocumentTitleField->text(), "Times");
    EXPECT_EQ(w->TOCFontPopup->currentIndex(), font);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->AuthorField);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PubPDFWinTest, PrepareHelpLoadsTheElementOrRefuses) {
    ScriptedPrompts prompts;
    {
        QPointer<PubPDFWin> w = open();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->DocumentTitleField->text(), "Manual");
        EXPECT_EQ(w->AuthorField->text(), "Jane Doe");
        EXPECT_EQ(w->TOCFontPopup->currentIndex(), 0);
        EXPECT_TRUE(w->TitleCustRadio->isChecked());
        EXPECT_EQ(w->TOCTitleField->text(), "30");
        EXPECT_EQ(w->SetPageLabel->text(), PubPDFWin::kPageNotConfigured);
        EXPECT_TRUE(w->SaveSetCheck->isChecked());
        delete w;
    }
    QPGlobals::qppubset = 0;
    {
        QPointer<PubPDFWin> w = open();
        ASSERT_TRUE(w);
        // Blank although the name "Manual" was passed to create(), so the title seen above came
        // from the project's element.
        EXPECT_EQ(w->DocumentTitleField->text(), "");
        EXPECT_EQ(w->TOCTitleField->text(), "");
        EXPECT_FALSE(w->SaveSetCheck->isEnabled());
        EXPECT_FALSE(w->SaveSetCheck->isChecked());
        // With no stored settings neither title mode is preselected.
        EXPECT_FALSE(w->TitleGenRadio->isChecked());
        EXPECT_FALSE(w->TitleCustRadio->isChecked());
        delete w;
    }
    // Answers the alert that create() raises for a missing source folder before it returns null.
    prompts.answer(1);
    EXPECT_EQ(PubPDFWin::create(nullptr, project.settings("PDF"), "/nonexistent/quillpath", project.helpbook, "M"),
              nullptr);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation, "ERROR: Your HTML source files could not be located.");
    // Neither the deleted windows nor the refused one may leave an entry in the menu.
    EXPECT_FALSE(windowMenu().contains("Publish: PDF"));
}

TEST_F(PubPDFWinTest, PageSetupLabelAndTheSavedSetupString) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    EXPECT_EQ(w->setupString(), "");
    // A cancelled page setup must change neither the label nor the string that gets saved.
    prompts.answer([](QDialog*) { return int(QDialog::Rejected); });
    w->SetPageBtn_Action();
    EXPECT_EQ(w->SetPageLabel->text(), PubPDFWin::kPageNotConfigured);
    EXPECT_EQ(w->setupString(), "");
    // Plays the user inside the dialog: it changes the window's printer while the dialog is up,
    // then accepts. The window reads the layout from that printer afterwards.
    prompts.answer([&](QDialog*) {
        w->printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                                QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        return int(QDialog::Accepted);
    });
    w->SetPageBtn_Action();
    EXPECT_EQ(w->SetPageLabel->text(), PubPDFWin::kPageConfigured);
    EXPECT_FALSE(w->setupString().isEmpty());
    // Writes to the project that the next window opens from. The label there tells a restored
    // setup (kPageSaved) from one chosen in the same window (kPageConfigured).
    w->SaveSettings();
    delete w;
    // The next window restores it.
    QPointer<PubPDFWin> again = open();
    EXPECT_EQ(again->SetPageLabel->text(), PubPDFWin::kPageSaved);
    EXPECT_EQ(again->pageLayout().orientation(), QPageLayout::Landscape);
    delete again;
}

TEST_F(PubPDFWinTest, TitleModesAndTheCustomFileChoice) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    // Any existing file will do for the choice; the window takes this one despite its ending.
    const QString file = QDir(project.sourceFolder).filePath("style.css");
    prompts.answer(file);
    w->TitleCustBtn_Action();
    EXPECT_EQ(w->TitleCustFile->text(), "style.css");
    // An empty path stands for a cancelled chooser, which must keep the earlier file.
    prompts.answer(QString());
    w->TitleCustBtn_Action();
    EXPECT_EQ(w->customtpage, file);
    const auto& asked = prompts.asked();
    EXPECT_EQ(asked[0].dialog.title, "Select HTML File");
    EXPECT_EQ(asked[0].dialog.prompt, "Choose a custom HTML file as your PDF Title Page.");
    EXPECT_EQ(asked[0].dialog.acceptLabel, "Select");
    EXPECT_EQ(asked[0].dialog.directory, project.sourceFolder);
    // Generic mode disables the file button but keeps the chosen name, so switching back needs no
    // new choice.
    w->TitleGenRadio->click();
    EXPECT_FALSE(w->TitleCustBtn->isEnabled());
    EXPECT_FALSE(w->TitleCustRadio->isChecked());
    EXPECT_EQ(w->TitleCustFile->text(), "style.css");
    w->TitleCustRadio->click();
    EXPECT_TRUE(w->TitleCustBtn->isEnabled());
    EXPECT_FALSE(w->TitleGenLabel->isEnabled());
    delete w;
}

TEST_F(PubPDFWinTest, PublishChecksItsFieldsFirst) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    // F1: one warning, nothing else asked.
    w->AuthorField->clear();
    prompts.answer(1);
    w->SaveBtn->click();
    // The window opened in custom mode and has no title page yet, which is a second problem. The
    // empty field is reported first and ends the attempt, so one prompt is raised and not two.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "One or more fields are incomplete.");
    EXPECT_TRUE(prompts.alerts()[0].explanation.endsWith("Empty: Document Author."));
    // F2: custom mode without a file.
    w->AuthorField->setText("Jane");
    prompts.answer(1);
    w->SaveBtn->click();
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.alerts()[1].message, "Custom HTML file has not yet been defined as your title page.");
    EXPECT_EQ(prompts.alerts()[1].icon, Prompts::Alert::Icon::Note);
    // The save dialog cancelled: nothing happens.
    w->TitleGenRadio->click();
    // A known start folder shows two things: the save dialog opens in it, and cancelling leaves it
    // unchanged.
    QPGlobals::mostrecentdir = "/start";
    prompts.answer(QString());
    w->SaveBtn->click();
    ASSERT_EQ(prompts.asked().size(), 3u);
    EXPECT_EQ(prompts.asked()[2].dialog.title, "Save PDF");
    EXPECT_EQ(prompts.asked()[2].dialog.suggestedName, "Manual.pdf");
    EXPECT_EQ(prompts.asked()[2].dialog.directory, "/start");
    EXPECT_EQ(w->run(), nullptr);
    EXPECT_EQ(QPGlobals::mostrecentdir, "/start");
    delete w;
}

TEST_F(PubPDFWinTest, PublishTwiceRunsOnceToTheEndAndShowsTheFinishedDialog) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    w->show();
    w->TitleGenRadio->click();
    // Counts broadcasts of code 500. Two clicks on Publish must add up to one, because the first
    // run is ended before it finishes.
    struct Listener : LKDataReceiver {
        int saved = 0;
        void LKDataReceive(int code, const QVariantList&) override { saved += code == 500; }
    } listener;
    // The listener lives on the stack, so it has to be removed again before the test returns.
    LKDataCaster::AddListener(&listener);
    const QString pdf = out.filePath("Manual.pdf");
    QStringList opened;
    // Records the path in place of launching a PDF viewer.
    FinishedWin::OpenLocal = [&](const QString& p) { opened << p; };
    prompts.answer(pdf);
    w->SaveBtn->click();
    QPointer<PdfRun> first = w->run();
    ASSERT_TRUE(first);
    // Read now, since the second click ends this run.
    const QString firstWork = first->workFolder();
    // Two answers are queued ahead: this path for the second save dialog, then the function below
    // for the finished dialog, which comes up later while events are pumped.
    prompts.answer(pdf);
    bool finishedShown = false;
    prompts.answer([&](QDialog* d) {
        auto* fin = qobject_cast<FinishedWin*>(d);
        EXPECT_NE(fin, nullptr);
        if (!fin)
            return int(QDialog::Rejected);
        finishedShown = true;
        EXPECT_EQ(fin->FinTitle->text(), "Publication is complete! Your new PDF file is now ready!");
        EXPECT_EQ(fin->ShowBtn->text(), "Open Your Published PDF File");
        EXPECT_EQ(fin->FinText->text(), "Your new PDF file should be viewable in any PDF reader.");
        EXPECT_EQ(fin->finfolder, pdf);
        // Must reach OpenLocal with the path of the PDF, which the test checks once the window is
        // gone.
        fin->ShowBtn->click();
        return int(QDialog::Accepted);
    });
    w->SaveBtn->click();  // a new run; the first one ends
    // Ending the first run happens within the click itself, so the outcome can be read at once,
    // before events are pumped.
    EXPECT_EQ(first->outcome(), PdfRun::Outcome::Cancelled);
    ASSERT_NE(w->run(), first.data());
    const QString secondWork = w->run()->workFolder();
    EXPECT_NE(secondWork, firstWork);  // each run has its own work folder
    // The second run, its finished dialog and the closing of the window all take place inside this
    // wait. Anything needed from the run must be read before it.
    pumpUntil([&] { return !w; });
    EXPECT_FALSE(w);  // closed after the finished dialog
    EXPECT_TRUE(finishedShown);
    EXPECT_EQ(opened, QStringList{pdf});
    EXPECT_TRUE(qpdfCheck(pdf));
    LKDataCaster::RemoveListener(&listener);
    EXPECT_EQ(listener.saved, 1);
    // The folder of the published file becomes the start folder for the next save dialog.
    EXPECT_EQ(QPGlobals::mostrecentdir, out.path());
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_FALSE(QFileInfo::exists(secondWork));  // a clean run leaves no work folder
    // Reached even when an expectation above failed, so work folders do not pile up.
    QDir(firstWork).removeRecursively();
    QDir(secondWork).removeRecursively();
}

TEST_F(PubPDFWinTest, ClosingTheWindowMidRunEndsTheRun) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    w->show();
    w->TitleGenRadio->click();
    prompts.answer(out.filePath("Manual.pdf"));
    w->SaveBtn->click();
    QPointer<PdfRun> run = w->run();
    ASSERT_TRUE(run);
    const QString work = run->workFolder();
    // Waits until the run is busy with a page, so that the close really interrupts work. The check
    // for null ends the wait if the run disappears early.
    pumpUntil([&] { return run && run->pagekind() == "qppage"; });
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    // The run is destroyed together with its window.
    EXPECT_FALSE(run);
    // Gives any late callback a second and a half to write the PDF; checking at once could miss
    // one.
    pump(1500);
    EXPECT_FALSE(QFileInfo::exists(out.filePath("Manual.pdf")));
    // Ended from outside, as a cancel: nothing of the run is left.
    EXPECT_FALSE(work.isEmpty());
    // Has meaning because the path was just shown not to be empty; an empty path would not exist
    // either.
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(prompts.alerts().empty());
}

// A page setup without room to print on is refused before the save dialog.
TEST_F(PubPDFWinTest, PublishRefusesAPageSetupWithoutRoom) {
    ScriptedPrompts prompts;
    QPointer<PubPDFWin> w = open();
    w->TitleGenRadio->click();
    // Starts from the window's own settings so that the page setup is the one thing changed.
    PdfSettings v = w->settings();
    // The top margin is 270 mm, or about 765 points, on a page 792 points high. That leaves some
    // 27 points, roughly 9 mm: the height is not zero, yet it counts as no room.
    v.pageSetup = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                              QMarginsF(18, 270 * 72 / 25.4, 18, 0), QPageLayout::Point);
    w->setSettings(v);
    prompts.answer(1);
    w->SaveBtn->click();
    // The single prompt is the alert; a save dialog would have made it two.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The page setup leaves no room to print your pages on.");
    EXPECT_EQ(w->run(), nullptr);
    delete w;
}

// A page a killed save left torn is put back before the run reads it; the
// finished window says so in those words, not as a repaired work file.
TEST_F(PubPDFWinTest, TheFinishedWindowNamesAPagePutBackAsSuch) {
    ScriptedPrompts prompts;
    QTemporaryDir copy;
    // Works on a copy, because the test damages a source page and the shared fixture must stay
    // intact.
    copyTree(QFileInfo(testfiles::fixture("project/realistic/Manual.qpj")).absolutePath(), copy.path(), CopyOptions{});
    // Replaces the project read in SetUp, so open() publishes the copy.
    project = PublishProject::read(copy.filePath("realistic/Manual.qpj"));
    const QString page = copy.filePath("realistic/Source/01. Welcome.html");
    const QByteArray old = testfiles::read(page);
    ASSERT_FALSE(old.isEmpty());
    // A second name outside the folder: the page is written in place.
    ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(copy.filePath("twin.html")).constData()), 0);
    // Leaves the page half written, as a process killed during its save would.
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, "<p>Torn</p>"));
    QPointer<PubPDFWin> w = open();
    w->show();
    w->TitleGenRadio->click();
    FinishedWin::OpenLocal = [](const QString&) {};
    prompts.answer(out.filePath("Manual.pdf"));
    QString finished;
    prompts.answer([&](QDialog* d) {
        if (auto* fin = qobject_cast<FinishedWin*>(d))
            finished = fin->FinText->text();
        // The window closes after the finished dialog even when that is rejected, so the wait
        // below still ends.
        return int(QDialog::Rejected);
    });
    QString work;
    w->SaveBtn->click();
    // The folder's name must be taken while the run exists, as window and run are gone after the
    // wait.
    if (w->run())
        work = w->run()->workFolder();
    pumpUntil([&] { return !w; });
    // The bytes match those from before the torn save, so publishing repairs the source page
    // itself and not just the PDF.
    EXPECT_EQ(testfiles::read(page), old);
    EXPECT_TRUE(finished.contains("Some pages were put back as they were before a save that did not finish."))
        << finished.toStdString();
    EXPECT_FALSE(finished.contains("temporary")) << finished.toStdString();
    // Unlike after a clean run, the message names the work folder, written with the platform's
    // separators.
    EXPECT_TRUE(finished.contains(QDir::toNativeSeparators(work))) << finished.toStdString();
    EXPECT_TRUE(prompts.allAnswered());
    QDir(work).removeRecursively();
}
