#include "ProjectWinFixture.h"

#include "projectwindow/SourceFileOps.h"
#include "support/EventLoops.h"
#include "tools/FRSearchWin.h"
#include "tools/LinkManWin.h"

#include <QPushButton>

using namespace pwtest;

// The link updater and find/replace as the project window connects them.
TEST_F(ProjectWinTest, TheLinkManagerHookOpensTheLinkUpdaterOnTheSourceFolder) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QString folder = win->pjdir();
    const LinkChange change{folder + "/new.html", folder + "/old.html", folder + "/new.html",
                            LinkChange::LinkChangeMove};
    bool shown = false;
    prompts.answer([&](QDialog* dialog) {
        auto* sheet = qobject_cast<LinkManWin*>(dialog);
        EXPECT_NE(sheet, nullptr);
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
    QPointer<FRSearchWin> first = win->findChild<FRSearchWin*>();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->windowTitle(), "Search Project");
    EXPECT_EQ(first->frsrcitem, win->pjdir());
    EXPECT_TRUE(first->maintocnode == win->qpjxmltoc());
    EXPECT_TRUE(first->isVisible());
    win->ToolsActions("Find and Replace");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(win->findChildren<FRSearchWin*>().size(), 1);
    EXPECT_TRUE(prompts.asked().empty());
}
