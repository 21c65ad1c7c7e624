#include "ProjectWinFixture.h"

#include "publish/pdf/PubPDFWin.h"
#include "support/EventLoops.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace pwtest;

// File > Publish > PDF opens the real PDF publisher window without waiting
// for it; closing the project window ends a run under way.
namespace {

PubPDFWin* visiblePdfWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PubPDFWin*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

}  // namespace

TEST_F(ProjectWinTest, PdfPublisherIsModelessAndClosesWithTheProjectWindowMidRun) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->PublishActions("PDF");
    QPointer<PubPDFWin> pdf = visiblePdfWindow();
    ASSERT_TRUE(pdf);
    EXPECT_FALSE(pdf->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(pdf->HelpTitle, "Manual");

    pdf->DocumentTitleField->setText("Manual");
    pdf->AuthorField->setText("Jane Doe");
    pdf->TitleGenRadio->click();
    const QString output = path("Manual.pdf");
    prompts.answer(output);
    pdf->SaveBtn->click();
    QPointer<PdfRun> run = pdf->run();
    ASSERT_TRUE(run);
    const QString work = run->workFolder();
    pumpUntil([&] { return !run || run->pagekind() == "qppage"; }, 60000);
    ASSERT_TRUE(run);
    ASSERT_TRUE(run->running());

    win->doc.NeedSaving(false);
    win->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pdf);
    EXPECT_FALSE(run);
    pump(1500);  // late completions do nothing
    EXPECT_FALSE(QFileInfo::exists(output));
    // Ended from outside, as a cancel: the work folder goes too.
    EXPECT_FALSE(work.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(prompts.alerts().empty());
    PdfRun::waitForReleasedPages();  // as the program does before it quits
}
