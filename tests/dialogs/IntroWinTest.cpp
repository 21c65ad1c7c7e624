/*
 * Checks the Welcome window in two settings. IntroWinTest creates it through the window factory
 * and looks at its recent projects, buttons and keys; WelcomeQuitTest puts a QPApp around the same
 * windows to see which way of closing the last one quits the program and which brings the Welcome
 * window back. The recent lists must be filled before the window is created, because it keeps the
 * rows it started with. After a click or key, settle() has to run before a QPointer shows whether
 * the window is gone.
 */
#include "DialogsFixture.h"

#include "app/QPApp.h"
#include "core/CoreHooks.h"
#include "dialogs/ImpProjWin.h"
#include "dialogs/ImpSelectWin.h"
#include "dialogs/IntroWin.h"
#include "dialogs/NewProjWin.h"

#include <QStandardPaths>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace dialogtest;

namespace {

class IntroWinTest : public DialogsTest {
protected:
    // The factory call hands nothing back here, so the window is looked up among the visible ones,
    // and the result is null if none appeared. With several open it returns the first found, so
    // tests close one before asking for the next.
    IntroWin* welcome() {
        MenuGlobals::createWindow(QStringLiteral("IntroWin"));
        const QList<IntroWin*> found = open<IntroWin>();
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList rows(IntroWin* w) {
        QStringList out;
        for (QAction* a : w->RecentMenu->actions())
            out << a->text();
        return out;
    }
    // n project files, most recent first, named P0.qpj ... (empty files).
    void recent(int n) {
        // The two lists run in parallel, with index i meaning the same project in both, so they
        // are cleared and filled together.
        XMLGlobals::recentproj.clear();
        XMLGlobals::recentname.clear();
        for (int i = 0; i < n; ++i) {
            // One arg() call replaces both %1 markers: i = 2 gives p2/P2.qpj, so each project has
            // a folder of its own.
            const QString file = path(QStringLiteral("p%1/P%1.qpj").arg(i));
            testfiles::write(file, "");
            XMLGlobals::recentproj << file;
            XMLGlobals::recentname << QStringLiteral("P%1").arg(i);
        }
    }
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(IntroWinTest, OpensAtItsSizeWithItsWindowMenuEntry) {
    IntroWin* w = welcome();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Welcome");
    EXPECT_EQ(w->content()->size(), QSize(370, 228));
    // Each button with a letter of its own, none taken by the menubar's.
    EXPECT_EQ(w->ProjNewBtn->text(), "&New Project");
    EXPECT_EQ(w->ProjOpenBtn->text(), "&Open Project");
    EXPECT_EQ(w->ProjImpBtn->text(), "&Import Set");
    EXPECT_EQ(w->RecentBtn->text(), "Open &Recent Project");
    EXPECT_TRUE(windowMenu().contains("Welcome"));
    w->close();
    settle();
    EXPECT_FALSE(windowMenu().contains("Welcome"));
}

TEST_F(IntroWinTest, RecentMenuListsAtMostTenProjects) {
    // No projects, fewer than the limit, and more than it. With 12, min(12, 10) leaves P0 to P9,
    // the most recent ten.
    for (int n : {0, 3, 12}) {
        recent(n);
        IntroWin* w = welcome();
        ASSERT_NE(w, nullptr);
        QStringList expected;
        for (int i = 0; i < std::min(n, 10); ++i)
            expected << QStringLiteral("P%1.qpj").arg(i);
        EXPECT_EQ(rows(w), expected) << n;
        EXPECT_EQ(w->FileMenuArray.size(), expected.size());
        // With no recent projects the button has no menu at all, not an empty one.
        EXPECT_EQ(w->RecentBtn->menu() != nullptr, n > 0);
        // A later change of the program's list does not reach the window.
        XMLGlobals::recentproj.clear();
        EXPECT_EQ(rows(w), expected);
        // Closed before the next round, or welcome() could return this window instead of the new
        // one.
        w->close();
        settle();
    }
}

TEST_F(IntroWinTest, ADeletedRecentProjectGivesTheOpenersAlertAndTheWindowStays) {
    recent(3);
    IntroWin* w = welcome();
    ASSERT_NE(w, nullptr);
    // Removed only after the window was built, so its entry is still there to be chosen. Index 1
    // is the same project in the list and in the menu.
    QFile::remove(XMLGlobals::recentproj.at(1));
    prompts.answer(1);
    w->RecentMenu->actions().at(1)->trigger();
    settle();
    EXPECT_EQ(prompts.headlines(), QStringList({"The Quillpath project file could not be opened."}));
    EXPECT_TRUE(w->isVisible());
    // The entry that failed keeps its place; the alert does not shorten the menu.
    EXPECT_EQ(rows(w), QStringList({"P0.qpj", "P1.qpj", "P2.qpj"}));
}

TEST_F(IntroWinTest, ARecentProjectOpens) {
    QPGlobals::NewQPProject(folder("Manual"), "Manual", "", 0);
    // Creating the project also put it on the recent list. It is released here so that the project
    // found further down can only come from the menu entry.
    releaseHeadlessProject();
    ASSERT_EQ(XMLGlobals::recentproj.size(), 1);
    IntroWin* w = welcome();
    ASSERT_NE(w, nullptr);
    w->RecentMenu->actions().at(0)->trigger();
    ASSERT_NE(headlessProject(), nullptr);
    EXPECT_EQ(headlessProject()->qpjfile, path("Manual/Manual.qpj"));
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(IntroWinTest, NewProjectAndImportSetCloseItAndBringTheirWindow) {
    IntroWin* w = welcome();
    // The pointer w dangles once the window is deleted, whereas a QPointer turns null and can
    // still be tested.
    QPointer<IntroWin> guard(w);
    w->ProjNewBtn->click();
    settle();
    EXPECT_TRUE(guard.isNull());
    ASSERT_EQ(open<NewProjWin>().size(), 1);
    NewProjWin* newProj = open<NewProjWin>().first();

    // Again from a new Welcome window: the same New Project window.
    w = welcome();
    guard = w;
    w->ProjNewBtn->click();
    settle();
    EXPECT_TRUE(guard.isNull());
    // Comparing the pointers shows that the open window was used again; a count alone would not
    // rule out a replacement.
    EXPECT_EQ(open<NewProjWin>(), QList<NewProjWin*>({newProj}));

    w = welcome();
    guard = w;
    w->ProjImpBtn->click();
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(open<ImpSelectWin>().size(), 1);
}

TEST_F(IntroWinTest, OpenProjectClosesItOnlyWhenAFileIsChosen) {
    IntroWin* w = welcome();
    QPointer<IntroWin> guard(w);
    // An empty answer is a cancelled choice, which must leave the Welcome window open for another
    // try.
    prompts.answer(QString());
    w->ProjOpenBtn->click();
    settle();
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].dialog.title, "Open Project");

    testfiles::write(path("x/X.qpj"), "");
    prompts.answer(path("x/X.qpj"));
    w->ProjOpenBtn->click();
    settle();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(IntroWinTest, CtrlWClosesAndAPlainWDoesNot) {
    IntroWin* w = welcome();
    QPointer<IntroWin> guard(w);
    QTest::keyClick(w, Qt::Key_W);
    settle();
    ASSERT_FALSE(guard.isNull());
    // Shift is held as well, to show that a further modifier beside Ctrl does not keep the window
    // open.
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(guard.isNull());
}

namespace {

// The application object around the real windows.
class WelcomeQuitTest : public IntroWinTest {
protected:
    void SetUp() override {
        IntroWinTest::SetUp();
        ASSERT_TRUE(resources.isValid());
        for (const char* f : {"Code Plugins/Page", "Page Templates", "pictures"})
            QDir().mkpath(resources.path() + "/" + f);
        // Set before the application object is created, so that it starts with these folders. The
        // function refers to this fixture and must not outlive it, hence the reset in TearDown().
        CoreHooks::ResourcesFolder = [this] { return resources.path(); };
        // Not a first run.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      "/Quillpath");
        app = std::make_unique<QPApp>();
        app->Event_Open();
        settle();
    }
    void TearDown() override {
        // The application object goes first, so it can no longer react when the base class deletes
        // the remaining windows.
        app.reset();
        IntroWinTest::TearDown();
        CoreHooks::ResourcesFolder = nullptr;
    }
    IntroWin* shown() {
        const QList<IntroWin*> found = open<IntroWin>();
        // Null for two windows as well as for none, so a check that this is not null also rules
        // out a duplicate Welcome window.
        return found.size() == 1 ? found.first() : nullptr;
    }
    QTemporaryDir resources;
    std::unique_ptr<QPApp> app;
};

}  // namespace

TEST_F(WelcomeQuitTest, StartUpShowsTheWelcomeWindow) {
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(app->plainWindow(), nullptr);
}

TEST_F(WelcomeQuitTest, TheUserClosingItAsTheLastWindowQuits) {
    IntroWin* w = shown();
    ASSERT_NE(w, nullptr);
    // The key counts as the user closing the window, unlike a close() called from code, which must
    // not quit.
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(app->quitting());
}

TEST_F(WelcomeQuitTest, NewProjectAndImportSetFromItDoNotQuit) {
    shown()->ProjNewBtn->click();
    settle();
    EXPECT_FALSE(app->quitting());
    EXPECT_EQ(shown(), nullptr);
    ASSERT_EQ(open<NewProjWin>().size(), 1);

    // Cancel with no other window: the Welcome window again.
    open<NewProjWin>().first()->CancelBtn->click();
    settle();
    ASSERT_NE(shown(), nullptr);
    EXPECT_FALSE(app->quitting());

    // This goes on from the Welcome window that Cancel has just brought back.
    shown()->ProjImpBtn->click();
    settle();
    EXPECT_FALSE(app->quitting());
    EXPECT_EQ(shown(), nullptr);
    ASSERT_EQ(open<ImpSelectWin>().size(), 1);
}

TEST_F(WelcomeQuitTest, TheProgramClosingTheLastWindowShowsTheWelcomeWindowAgain) {
    MenuGlobals::MShowNewProj();
    settle();
    ASSERT_EQ(open<NewProjWin>().size(), 1);
    // Create refused nothing and made a project that did not open: the
    // window closes and no window is left.
    open<NewProjWin>().first()->close();
    settle();
    EXPECT_NE(shown(), nullptr);
    EXPECT_FALSE(app->quitting());
}

// Only the welcome window shows a menubar; the other windows keep the basic
// menubar's shortcuts as window actions.
TEST_F(IntroWinTest, OnlyTheWelcomeWindowShowsAMenubar) {
    const char* classes[] = {"IntroWin", "NewProjWin", "ImpSelectWin", "PrefsWin",
                             "AboutWin", "UpdateWin"};
    for (const char* name : classes) {
        // All rounds share the same checks, so the trace adds the class name to a failure message.
        SCOPED_TRACE(name);
        MenuGlobals::createWindow(QString::fromLatin1(name));
        QWidget* w = nullptr;
        // The class is known only by its name at run time, so open<W>() cannot be used and the
        // object name is compared instead.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QLatin1String(name))
                w = top;
        ASSERT_NE(w, nullptr);
        // A window may own a menubar that stays hidden, so visibility is what counts, not whether
        // one exists.
        bool shown = false;
        for (QMenuBar* bar : w->findChildren<QMenuBar*>())
            shown = shown || bar->isVisibleTo(w);
        const bool welcome = QLatin1String(name) == QLatin1String("IntroWin");
        EXPECT_EQ(shown, welcome);
        // Holds for all six windows, whether the menubar is shown or not.
        EXPECT_EQ(MenuBar::installedOn(w), &MenuBasic());
        // With the menubar out of sight, its shortcuts have to be carried by the window's own
        // actions. toString() gives the portable form, so the comparison does not vary with the
        // language.
        if (!welcome) {
            QStringList keys;
            for (QAction* a : w->actions())
                keys << a->shortcut().toString();
            for (const char* key : {"Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A"})
                EXPECT_TRUE(keys.contains(key)) << key;
        }
        w->close();
        settle();
    }
}
