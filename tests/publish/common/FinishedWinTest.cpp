/*
 * Checks the dialog shown when publishing ends: how it closes, its entry in the window menu, and
 * how it grows with long texts. The dialog is used directly, with its title, text and folder set
 * as public fields. FinishedWin::OpenLocal is a static hook; the first test replaces it to record
 * folders instead of opening them, and has to reset it afterwards.
 */
#include "publish/common/FinishedWin.h"
#include "publish/common/PublisherWindow.h"

#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(FinishedWinTest, ClosesWithoutOpeningAMissingFolderAndLeavesTheWindowMenu) {
    ScriptedPrompts prompts;
    QStringList opened;
    // The lambda refers to the local list, so the hook must be cleared before this test returns; a
    // later call would otherwise write to a dead object.
    FinishedWin::OpenLocal = [&](const QString& p) { opened << p; };
    auto* dialog = new FinishedWin;
    // The folder does not exist, so the click below has to close the dialog without calling
    // OpenLocal.
    dialog->finfolder = QStringLiteral("/nonexistent/quillpath/output");
    QStringList entries;
    for (QAction* a : MenuGlobals::entries(MenuProj().menu("ViewMenuP")))
        entries << a->text();
    EXPECT_TRUE(entries.contains("Finished"));
    EXPECT_EQ(dialog->size(), QSize(480, 160));
    dialog->show();
    dialog->ShowBtn->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    entries.clear();
    for (QAction* a : MenuGlobals::entries(MenuProj().menu("ViewMenuP")))
        entries << a->text();
    // Read before the delete, so it is closing that removes the entry and not the destructor.
    EXPECT_FALSE(entries.contains("Finished"));
    delete dialog;
    FinishedWin::OpenLocal = nullptr;
}

TEST(FinishedWinTest, ALongTitleWrapsAndTheDialogGrows) {
    ScriptedPrompts prompts;
    FinishedWin dialog;
    dialog.FinTitle->setText("Publication has ended, but parts of your Microsoft HTML Help system could not be "
                             "published. Publication has ended, but parts could not be published.");
    dialog.FinText->setText("These steps failed: copying the source files; the keyword index; the table of contents "
                            "file tstoc.xml. The messages shown during publishing tell why. See the User Guide for "
                            "details on how to compile and/or use your new help system.");
    dialog.show();
    EXPECT_EQ(PublisherWindow::captionsThatDoNotFit(&dialog), QStringList());
    // QRect::bottom() is top + height - 1, so a title at y 20 and 30 high has its bottom at 49,
    // and text starting at 50 passes.
    EXPECT_GE(dialog.FinText->y(), dialog.FinTitle->geometry().bottom());
    // The buttons as the window shows them (they stand in a row of their own).
    for (QPushButton* button : {dialog.ShowBtn, dialog.FinBtn}) {
        // A button's own position is relative to its row, so it is mapped to the dialog before
        // being compared with the text.
        const QRect place(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        EXPECT_GE(place.top(), dialog.FinText->geometry().bottom());
        EXPECT_TRUE(dialog.rect().contains(place));
    }
    // The dialog may grow only downwards: 160 is its height with short texts, and the width stays
    // at 480.
    EXPECT_GT(dialog.height(), 160);
    EXPECT_EQ(dialog.width(), 480);
}

// QP_SCREENSHOTS=<folder> saves a picture of the dialog with a long title.
TEST(FinishedWinTest, Screenshot) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    FinishedWin dialog;
    dialog.FinTitle->setText("Publication has ended, but parts of your Microsoft HTML Help system could not be "
                             "published.");
    dialog.FinText->setText("These steps failed: copying the source files; the keyword index. The messages shown "
                            "during publishing tell why. See the Quillpath User Guide and the Microsoft HTML Help "
                            "Documentation for details on how to compile and/or use your new help system.");
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(folder + "/finishedwin-long.png");
}
