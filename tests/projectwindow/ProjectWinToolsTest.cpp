/*
 * Opens the link updater and the find/replace sheet through the project window and checks what
 * each receives and changes. Replies to modal dialogs are queued on ScriptedPrompts before the
 * step that raises them; a function reply gets the dialog, works its controls and returns the
 * result code. Replies are used in the order they were queued, so a test that meets two dialogs
 * depends on that order. The find/replace sheet is not modal and is looked up among the window's
 * children instead.
 */
#include "ProjectWinFixture.h"

#include "projectwindow/SourceFileOps.h"
#include "support/EventLoops.h"
#include "tools/FRSearchWin.h"
#include "tools/LinkManWin.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace pwtest;

// The link updater and find/replace as the project window connects them.
TEST_F(ProjectWinTest, TheLinkManagerHookOpensTheLinkUpdaterOnTheSourceFolder) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QString folder = win->pjdir();
    const LinkChange change{folder + "/new.html", folder + "/old.html", folder + "/new.html",
                            LinkChange::LinkChangeMove};
    // The checks inside the reply count only if it runs, so this flag proves that a link updater
    // really appeared.
    bool shown = false;
    prompts.answer([&](QDialog* dialog) {
        auto* sheet = qobject_cast<LinkManWin*>(dialog);
        EXPECT_NE(sheet, nullptr);
        // EXPECT_NE records a failure but carries on, and ASSERT macros cannot be used in a lambda
        // that returns a value, so this return keeps a null sheet from being dereferenced.
        if (!sheet)
            return 0;
        shown = true;
        EXPECT_EQ(sheet->parentWidget(), win);
        EXPECT_EQ(sheet->engine->origsource, change.oldPath);
        EXPECT_EQ(sheet->engine->newsource, change.newPath);
        EXPECT_EQ(sheet->engine->thischange, LinkChange::LinkChangeMove);
        EXPECT_EQ(sheet->engine->seldoc, change.file);
        EXPECT_EQ(sheet->engine->sourcewell, folder);
        EXPECT_TRUE(sheet->engine->maintocnode == win->qpjxmltoc());
        pumpUntil([&] { return sheet->engine->checkdone; }, 5000);
        sheet->CancelBtn->click();
        return int(QDialog::Rejected);
    });
    win->LinkManager(change);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ProjectWinTest, FindAndReplaceOpensAFreshSheetInTheProjectScope) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->ToolsActions("Find and Replace");
    // QPointer turns null when its object is destroyed, which is how the test later sees that the
    // second command replaced this sheet.
    QPointer<FRSearchWin> first = win->findChild<FRSearchWin*>();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->windowTitle(), "Search Project");
    EXPECT_EQ(first->frsrcitem, win->pjdir());
    EXPECT_TRUE(first->maintocnode == win->qpjxmltoc());
    EXPECT_TRUE(first->isVisible());
    win->ToolsActions("Find and Replace");
    // A sheet released with deleteLater stays a child of the window until its DeferredDelete event
    // is delivered, so the events are flushed before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(win->findChildren<FRSearchWin*>().size(), 1);
    EXPECT_TRUE(prompts.asked().empty());
}

// A folder renamed with the answer Yes: the link updater rewrites every
// source and link under the folder's old path.
TEST_F(ProjectWinTest, RenamingAFolderWithTheLinkCheckRewritesThePathsUnderIt) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QString welcome = win->pjdir() + "/01. Welcome.html";
    testfiles::write(welcome, "<a href=\"Getting%20Started/Next.html\">Next</a>\n");
    QTreeWidgetItem* folder = topRow(win->ListFiles, "Getting Started");
    ASSERT_NE(folder, nullptr);
    win->ListFiles->clearSelection();
    folder->setSelected(true);
    win->SourceActions("Rename Item");
    // Answers the rename question; the sheet's reply must be queued after it.
    prompts.answer(1);
    QString log;
    prompts.answer([&](QDialog* dialog) {
        auto* sheet = qobject_cast<LinkManWin*>(dialog);
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return int(QDialog::Rejected);
        pumpUntil([&] { return sheet->engine->checkdone; }, 5000);
        sheet->UpdateBtn->click();
        // Copied between the two clicks, to hold the text as the first one left it.
        log = sheet->LogField->toPlainText();
        sheet->UpdateBtn->click();
        return int(QDialog::Accepted);
    });
    auto* editor = win->ListFiles->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Start");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the name from the event loop, so the rename and both dialogs run here.
    QCoreApplication::processEvents();

    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(QFileInfo(win->pjdir() + "/Start/Next.html").isFile());
    // The chapter keeps its name although its folder is now "Start"; only the source attributes
    // follow the rename.
    const pugi::xml_node started = chapter("Getting Started");
    EXPECT_STREQ(page(started, "Install & Setup").attribute("source").value(),
                 "Start/Install%20%26%20Setup.html");
    EXPECT_STREQ(page(started, "Next Steps").attribute("source").value(), "Start/Next.html");
    EXPECT_STREQ(page(started.find_child_by_attribute("chapter", "name", "Advanced"), "Deep Dive")
                     .attribute("source").value(),
                 "Start/Advanced/Deep%20Dive.htm");
    EXPECT_EQ(testfiles::read(welcome), "<a href=\"Start/Next.html\">Next</a>\n");
    EXPECT_EQ(log, "TABLE OF CONTENTS:\n...Install & Setup\n...Deep Dive\n...Next Steps\n\n"
                   "SOURCE FILES:\n...01. Welcome.html\n"
                   "    line 1: \"Getting%20Started/Next.html\" -> \"Start/Next.html\"");
    EXPECT_TRUE(QPGlobals::needtosave);
}
