/*
 * Checks the About window and the license agreement, the latter both as a dialog and as the step
 * that decides a first run. About is opened through MenuGlobals, looked up with open<AboutWin>()
 * and closed by mouse or key; settle() has to run before a QPointer can tell whether the window
 * was deleted. The agreement is read as plain text, answered by a scripted callback while
 * XMLGlobals::SetPrefsFolder() is running, and driven from the keyboard. An answer must be queued
 * before the call that asks for it.
 */
#include "DialogsFixture.h"

#include "core/CoreHooks.h"
#include "core/ExternalUrl.h"
#include "core/SystemHelpers.h"
#include "dialogs/AboutWin.h"
#include "dialogs/AgreeWin.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace dialogtest;

namespace {
class AboutAgreeTest : public DialogsTest {
protected:
    ScriptedPrompts prompts;
};
}  // namespace

TEST_F(AboutAgreeTest, AboutShowsTheVersionAndOpensTheProductPage) {
    QStringList opened;
    // opener() gives access to the stored function itself, so the assignment below redirects links
    // for every caller; the old one is kept to be put back at the end.
    const auto saved = ExternalUrl::opener();
    ExternalUrl::opener() = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    MenuGlobals::MShowAbout();
    ASSERT_EQ(open<AboutWin>().size(), 1);
    AboutWin* w = open<AboutWin>().first();
    EXPECT_EQ(w->windowTitle(), "About Quillpath");
    EXPECT_EQ(w->content()->size(), QSize(370, 200));
    EXPECT_EQ(w->AboutVersLabel->text(), "Version " + QPGlobals::GetAppVersion() + " by Larkspan");
    // The label leaves out the final slash that the constant ends with, yet a click must open the
    // constant unchanged.
    EXPECT_EQ(w->LKWebLabel->text() + "/", QPGlobals::productpageurl);
    EXPECT_TRUE(windowMenu().contains("About Quillpath"));

    QTest::mouseClick(w->LKWebLabel, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({QPGlobals::productpageurl}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->LKWebLabel->font().underline());
    // The underline outlasts the click and goes only with a Leave event, which is sent by hand so
    // that the real pointer's position plays no part.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w->LKWebLabel, &leave);
    EXPECT_FALSE(w->LKWebLabel->font().underline());

    // A click on a label does not close the window; one on the background does.
    QPointer<AboutWin> guard(w);
    QTest::mouseClick(w->CopyrightLabel, Qt::LeftButton);
    EXPECT_FALSE(guard.isNull());
    // The content is 370 by 200, so this point lies near its lower left corner, clear of the
    // labels.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 190));
    settle();
    EXPECT_TRUE(guard.isNull());
    ExternalUrl::opener() = saved;
}

TEST_F(AboutAgreeTest, EscapeClosesAbout) {
    MenuGlobals::MShowAbout();
    ASSERT_EQ(open<AboutWin>().size(), 1);
    QPointer<AboutWin> w = open<AboutWin>().first();
    // Keys with a modifier leave it open.
    QTest::keyClick(w, Qt::Key_Escape, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(windowMenu().contains("About Quillpath"));
}

TEST_F(AboutAgreeTest, TheAgreementText) {
    const QString text = AgreeWin::agreementText();
    // Bounds instead of an exact length: 3401 to 3799 characters pass, so small changes of wording
    // are fine, while lost or doubled text fails.
    EXPECT_GT(text.size(), 3400);
    EXPECT_LT(text.size(), 3800);
    const QString heading = text.section('\n', 0, 0);
    EXPECT_EQ(heading, heading.toUpper());
    EXPECT_TRUE(heading.contains("AGREEMENT"));
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_TRUE(text.endsWith('\n'));
    // Blank lines separate the paragraphs. Trimming first keeps the final newline out of the last
    // one.
    const QStringList paragraphs = text.trimmed().split("\n\n");
    EXPECT_GT(paragraphs.size(), 5);
    EXPECT_TRUE(paragraphs.last().contains("All rights reserved"));
    AgreeWin w;
    EXPECT_EQ(w.LAField->toPlainText(), text);
    EXPECT_EQ(w.size(), QSize(370, 300));
}

TEST_F(AboutAgreeTest, AgreementDecidesTheFirstRun) {
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillpath";
    for (bool agree : {true, false}) {
        // The folder's existence is what marks a later start. Without this, the second round would
        // find the one made by the first and never ask.
        QDir(config).removeRecursively();
        prompts.answer([agree](QDialog* dialog) {
            auto* w = qobject_cast<AgreeWin*>(dialog);
            // ASSERT_NE returns without a value, which a callback returning int cannot do, hence
            // EXPECT_NE and a return of its own.
            EXPECT_NE(w, nullptr);
            if (!w)
                return int(QDialog::Rejected);
            // Typing into the text changes nothing.
            w->LAField->appendPlainText("typed");
            // Escape does not decide.
            QTest::keyClick(w, Qt::Key_Escape);
            EXPECT_EQ(w->result(), 0);
            (agree ? w->AgreeBtn : w->DisagreeBtn)->click();
            return w->result();
        });
        bool declined = false;
        try {
            XMLGlobals::SetPrefsFolder();
        } catch (const XMLGlobals::AgreementDeclined&) {
            declined = true;
        }
        EXPECT_EQ(declined, !agree);
        EXPECT_EQ(QFileInfo(config).isDir(), agree);
        EXPECT_EQ(prompts.asked().back().windowTitle, "License Agreement");
        // After Agree the next start asks nothing; after Disagree it asks again.
        const size_t asked = prompts.asked().size();
        // Only a declined agreement is asked for again, so only then is another answer queued.
        if (!agree)
            prompts.answer(int(QDialog::Rejected));
        try {
            XMLGlobals::SetPrefsFolder();
        } catch (const XMLGlobals::AgreementDeclined&) {
        }
        // asked() grows over both rounds, so the count is relative: it stays at 1 after Agree and
        // goes from 2 to 3 after Disagree.
        EXPECT_EQ(prompts.asked().size(), asked + (agree ? 0 : 1));
    }
}

// The agreement is read, not edited: keys typed into the text leave it as
// it is, Tab moves on to the buttons and Return agrees.
TEST_F(AboutAgreeTest, TheAgreementIsAcceptedFromTheKeyboard) {
    AgreeWin w;
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.focusWidget(), w.LAField);
    const QString text = w.LAField->toPlainText();
    QTest::keyClicks(w.LAField, "typed");
    QTest::keyClick(w.LAField, Qt::Key_Tab);
    EXPECT_EQ(w.LAField->toPlainText(), text);
    // Either button will do, as the tab order between the two is not part of the rule.
    EXPECT_TRUE(w.focusWidget() == w.AgreeBtn || w.focusWidget() == w.DisagreeBtn);
    // Back in the text, Return presses the default button, Agree.
    w.LAField->setFocus();
    QTest::keyClick(w.LAField, Qt::Key_Return);
    EXPECT_EQ(w.LAField->toPlainText(), text);
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
}
