#include "publish/common/FinishedWin.h"

#include "app/MenuBars.h"
#include "app/MenuGlobals.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(FinishedWinTest, ClosesWithoutOpeningAMissingFolderAndLeavesTheWindowMenu) {
    ScriptedPrompts prompts;
    QStringList opened;
    FinishedWin::OpenLocal = [&](const QString& p) { opened << p; };
    auto* dialog = new FinishedWin;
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
    EXPECT_FALSE(entries.contains("Finished"));
    delete dialog;
    FinishedWin::OpenLocal = nullptr;
}
