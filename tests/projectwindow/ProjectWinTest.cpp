/*
 * Opens fixture projects in a real project window and checks what it shows, which commands it
 * enables and how it deals with closing, failed saves and damaged files. The tests call the
 * window's own actions and then read back widgets, the QPGlobals values, the LKDataCaster
 * listeners and the files on disk. Answers to prompts are button numbers queued before the action
 * that asks. Many expected numbers come from the frame that the fixture's SetUp presets, so the
 * two have to change together.
 */
#include "ProjectWinFixture.h"

#include "core/CoreHooks.h"
#include "support/KilledWrite.h"
#include "projectwindow/ListTitleBar.h"
#include "app/PillArrow.h"
#include "codewindow/CodeWin.h"
#include "items/TChapWin.h"
#include "items/TPageWin.h"
#include "publish/web/PubWebWin.h"

#include <QMouseEvent>
#include <unistd.h>

#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using namespace pwtest;

TEST_F(ProjectWinTest, OpensTheProjectWithItsThreeListsAtTheFirstRunFrame) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // [*] is Qt's placeholder for the modified mark. windowTitle() returns it as it was set,
    // changed or not.
    EXPECT_EQ(win->windowTitle(), "Quillpath Project: Manual[*]");
    EXPECT_FALSE(win->isWindowModified());
    // The frame and the vertical splitter come from the values set in SetUp; the minimum size and
    // the horizontal splitter are the window's own.
    EXPECT_EQ(win->geometry(), QRect(30, 100, 620, 450));
    EXPECT_EQ(win->minimumSize(), QSize(620, 400));
    EXPECT_EQ(win->vertSplitterPosition(), 200);
    EXPECT_EQ(win->horzSplitterPosition(), 240);
    // Both left arrow buttons sit 20 pixels left of the vertical splitter.
    const QWidget* central = win->centralWidget();
    EXPECT_EQ(win->TitleFiles->arrow()->mapTo(central, QPoint(0, 0)).x(), 180);
    EXPECT_EQ(win->TitleTasks->arrow()->mapTo(central, QPoint(0, 0)).x(), 180);

    EXPECT_EQ(topTexts(win->ListFiles),
              QStringList({"01. Welcome.html", "Getting Started", "images", "style.css"}));
    EXPECT_EQ(topTexts(win->ListTOC),
              QStringList({"Welcome", "Getting Started", "Reference", "Styles"}));
    EXPECT_EQ(topTexts(win->ListTasks), QStringList({"Notes", "To Do Items"}));
    EXPECT_EQ(SourceBrowser::itemKind(topRow(win->ListFiles, "images")), "folder");
    // The hidden text tells the kinds of entry apart: a chapter has the word Chapter, a page its
    // source path, still percent-encoded.
    EXPECT_EQ(TocList::hiddenText(tocRow("Getting Started")), "Chapter");
    EXPECT_EQ(TocList::hiddenText(tocRow("Welcome")), "01.%20Welcome.html");
    EXPECT_EQ(tocRow("Welcome")->text(1), " ");

    // The Window menu lists the title without the modified mark.
    QStringList windowEntries;
    for (QAction* a : MenuGlobals::entries(MenuProj().menu("ViewMenuP")))
        windowEntries << a->text();
    EXPECT_TRUE(windowEntries.contains("Quillpath Project: Manual"));
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ProjectWinTest, AFrameOutsideTheScreenIsBroughtBackOntoIt) {
    ScriptedPrompts prompts;
    CoreHooks::MainScreenArea = [] { return QRect(100, 50, 800, 600); };
    QPGlobals::winleft = 5000;
    QPGlobals::wintop = -300;
    QPGlobals::winwidth = 3000;
    QPGlobals::winheight = 100;
    ASSERT_TRUE(open());
    // Left 5000 and top -300 move to the screen's corner at 100, 50. Width 3000 is cut to the
    // screen's 800, and height 100 is raised to the window's minimum of 400.
    EXPECT_EQ(win->geometry(), QRect(100, 50, 800, 400));
    // The hook is global, so it is cleared before another test opens a window.
    CoreHooks::MainScreenArea = nullptr;
}

TEST_F(ProjectWinTest, TheStatusLineShowsProjectTextAsPlainText) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Writes the markup straight into the XML, so the rows do not show it until PopulateTOCList()
    // rebuilds them.
    helpbook().find_child_by_attribute("page", "name", "Welcome").attribute("name").set_value(
        "<b>Bold</b>");
    win->PopulateTOCList();
    win->ListTOC_CellClick(tocRow("<b>Bold</b>"), 0, false, QPoint());
    // With automatic detection, a label would take such a name for rich text and show Bold without
    // its tags.
    EXPECT_EQ(win->StatusBar->textFormat(), Qt::PlainText);
    EXPECT_EQ(win->status(), "Selected Topic \"<b>Bold</b>\" = Source Path: 01.%20Welcome.html");
}

// --- The close question -------------------------------------------------------

struct CloseCase {
    // The button chosen at the close question: 1 is Save, 2 Cancel, 3 Don't Save.
    int answer;
    // What close() must return, and so whether the window goes.
    bool closes;
    // Whether the changed name must be found in the project file afterwards.
    bool saved;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the fixture's.
class CloseQuestionTest : public ProjectWinTest,
                          public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestionTest, ModifiedProjectAsksAndActsOnTheAnswer) {
    const CloseCase c = GetParam();
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QByteArray before = testfiles::read(projectFile);
    // Editing the XML directly does not go through the window, so the document is marked as
    // modified by hand on the next line.
    helpbook().attribute("name").set_value("Changed");
    win->doc.NeedSaving(true);
    EXPECT_TRUE(win->isWindowModified());

    prompts.answer(c.answer);
    const bool closed = win->close();
    EXPECT_EQ(closed, c.closes);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "Do you want to save the changes made to the current open project?");
    EXPECT_EQ(prompts.alerts()[0].action, "Save");
    const QByteArray after = testfiles::read(projectFile);
    EXPECT_EQ(after.contains("name=\"Changed\""), c.saved);
    if (!c.saved) {
        // Without a save the file must stay the same byte for byte, not merely lack the new name.
        EXPECT_EQ(after, before);
    }
    if (c.closes) {
        // Closing stores the frame. The window was not moved, so the values equal those preset in
        // SetUp.
        EXPECT_EQ(QPGlobals::winleft, 30);
        EXPECT_EQ(QPGlobals::wsplitleft, 200);
        // A closed window left among the listeners would still be sent messages.
        EXPECT_FALSE(LKDataCaster::Listeners().contains(win));
        // The window may be deleted from here on, so the pointer is dropped.
        win = nullptr;
    } else {
        EXPECT_TRUE(win->isVisible());
        // Cancel must leave the change pending as well as the window open, or the next close would
        // lose it without asking.
        EXPECT_TRUE(QPGlobals::needtosave);
        EXPECT_TRUE(LKDataCaster::Listeners().contains(win));
    }
}

// Save closes and writes, Cancel does neither, and Don't Save closes without writing.
INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestionTest,
                         ::testing::Values(CloseCase{1, true, true}, CloseCase{2, false, false},
                                           CloseCase{3, true, false}));

TEST_F(ProjectWinTest, ASaveThatFailsAtTheCloseQuestionKeepsTheWindowOpenAndModified) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // The project file's folder is a regular file: the save cannot succeed,
    // whatever the user's rights.
    ASSERT_TRUE(testfiles::write(path("blocker"), "x"));
    // Redirects the save after the project was opened normally, so opening works and just the
    // writing fails.
    win->doc.qpjfile = path("blocker/Manual.qpj");
    win->doc.NeedSaving(true);
    // The first 1 chooses Save, the second dismisses the alert that reports the failure.
    prompts.answer(1).answer(1);
    EXPECT_FALSE(win->close());
    EXPECT_EQ(headlines(prompts), QStringList({"Do you want to save the changes made to the "
                                               "current open project?",
                                               "The project could not be saved."}));
    // After the failed save the changes exist in memory only, so the window and its modified mark
    // have to stay.
    EXPECT_TRUE(win->isVisible());
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());
}

TEST_F(ProjectWinTest, ANewProjectWhoseSaveFailsIsShownModifiedAndIsTheOnlyReceiver) {
    ScriptedPrompts prompts;
    // The project file's folder is a regular file: the save cannot succeed.
    ASSERT_TRUE(testfiles::write(path("blocker"), "x"));
    const QString folder = path("blocker/New");
    prompts.answer(1);
    QPGlobals::NewQPProject(folder, "New", QString(), 0);
    EXPECT_EQ(headlines(prompts), QStringList{"A new Quillpath project could not be created."});
    // open() was not used, so win is not set. All project windows are collected, hidden ones too,
    // to show that the failed creation left exactly one.
    QList<ProjectWin*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProjectWin*>(w))
            windows << p;
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_TRUE(windows[0]->isWindowModified());
    EXPECT_EQ(windows[0]->windowTitle(), "Quillpath Project: New[*]");
    // Two receivers would mean that a window no longer in use still gets the messages.
    EXPECT_EQ(LKDataCaster::Listeners().size(), 1);

    // Opening another project asks about it and leaves one receiver.
    prompts.answer(3);  // Don't Save
    ASSERT_TRUE(open());
    // The first window may still be waiting for its deletion, so that is carried out before
    // anything is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Alerts add up over the test: the failed creation and the close question.
    EXPECT_EQ(headlines(prompts).size(), 2);
    EXPECT_EQ(LKDataCaster::Listeners().size(), 1);
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ProjectWin*>(w) && w->isVisible())
            ++visible;
    EXPECT_EQ(visible, 1);
}

TEST_F(ProjectWinTest, AnUnmodifiedProjectClosesWithoutAQuestionAndStoresItsFrame) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->setGeometry(40, 120, 700, 500);
    // At a width of 700 this leaves the contents well over their minimum of 250, so the splitter
    // stays where it is put.
    win->setVertSplitterPosition(260);
    EXPECT_TRUE(win->close());
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(QPGlobals::winleft, 40);
    EXPECT_EQ(QPGlobals::wintop, 120);
    EXPECT_EQ(QPGlobals::winwidth, 700);
    EXPECT_EQ(QPGlobals::winheight, 500);
    EXPECT_EQ(QPGlobals::wsplitleft, 260);
    // The Window menu must not keep an entry for a window that is gone.
    for (QAction* a : MenuGlobals::entries(MenuProj().menu("ViewMenuP")))
        EXPECT_NE(a->text(), "Quillpath Project: Manual");
    win = nullptr;
}

TEST_F(ProjectWinTest, OpeningAnotherProjectGivesUpWhenTheOpenOneStaysOpen) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // The second project is opened without open(), so this pointer keeps standing for the first
    // window.
    ProjectWin* first = win;
    first->doc.NeedSaving(true);
    prompts.answer(2);  // Cancel
    EXPECT_TRUE(copyTree(testfiles::fixture("projectwindow/NoToc"), path("Other")));
    // Opening a project first closes the one that is open. The Cancel queued above refuses that,
    // so the new project must not appear.
    QPGlobals::OpenQPProject(path("Other/NoToc.qpj"));
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ProjectWin*>(w) && w->isVisible())
            ++visible;
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Quillpath Project: Manual[*]");
}

// --- Menus --------------------------------------------------------------------

TEST_F(ProjectWinTest, EnablingFollowsTheSelectionsTheFocusAndTheModifiedFlag) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    MenuBar& bar = MenuProj();
    // The enabled state is worked out on request: the menu bar updates first, then the window
    // applies its own rules. Reading an item without both calls could show an earlier state.
    auto enabled = [&](const char* name) {
        MenuProj().updateEnabled();
        win->Event_EnableMenuItems();
        return bar.item(name)->isEnabled();
    };
    // Leaves separators out, so each value in the result stands for one entry that can be chosen.
    auto editEntries = [&](const char* submenu) {
        MenuProj().updateEnabled();
        win->Event_EnableMenuItems();
        QList<bool> out;
        for (QAction* a : MenuGlobals::entries(bar.menu(submenu)))
            if (!a->isSeparator())
                out << a->isEnabled();
        return out;
    };

    // Nothing selected, nothing changed.
    for (const char* name : {"FileSaveP", "SourceRename", "SourceMove", "SourceDelete",
                             "TopicsEdit", "TopicsRename", "TopicsDelete", "WorkEdit",
                             "WorkDelete", "FilePrintP"})
        EXPECT_FALSE(enabled(name)) << name;
    for (const char* name : {"FilePubWeb", "FilePubApple", "FilePubMSHH", "FilePubTes",
                             "FilePubPDF", "TopicsExport", "TopicsReplace", "WorkNewCat",
                             "EditFind", "SourceRefresh"})
        EXPECT_TRUE(enabled(name)) << name;
    // Only "Modify Editor List" and "Modify Viewer List" can be chosen.
    EXPECT_EQ(editEntries("SourceEdit"), QList<bool>({false, true}));
    EXPECT_EQ(editEntries("FilePreview"), QList<bool>({false, false, true}));

    win->doc.NeedSaving(true);
    EXPECT_TRUE(enabled("FileSaveP"));
    // Saving clears the modified flag, which is what turns the Save item off again.
    win->SaveCommand();
    EXPECT_FALSE(enabled("FileSaveP"));

    // The table of contents focused with no row of it, one source row.
    win->tocfocus = true;
    // No contents row is selected, so the choice falls back on the source row although tocfocus is
    // set; the editor and preview entries come alive.
    topRow(win->ListFiles, "style.css")->setSelected(true);
    EXPECT_TRUE(enabled("SourceRename"));
    EXPECT_FALSE(enabled("TopicsEdit"));
    EXPECT_EQ(editEntries("SourceEdit"), QList<bool>({true, true}));
    EXPECT_EQ(editEntries("FilePreview"), QList<bool>({true, true, true}));

    win->ListFiles->clearSelection();
    tocRow("Styles")->setSelected(true);
    win->ListTasks->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(enabled("TopicsEdit"));
    EXPECT_TRUE(enabled("WorkEdit"));
    EXPECT_EQ(editEntries("SourceEdit"), QList<bool>({true, true}));
    // Now the files list counts, and its selection was cleared, so the editor entry goes off
    // although Styles is still selected in the contents.
    win->tocfocus = false;
    EXPECT_EQ(editEntries("SourceEdit"), QList<bool>({false, true}));
}

TEST_F(ProjectWinTest, ToolbarAndTitleBarsPopUpTheMenubarsOwnMenus) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QStringList names;
    for (QAction* a : win->ProjToolbar1->actions())
        names << a->objectName();
    EXPECT_EQ(names, QStringList({"TBAddFile", "TBEditPage", "TBSepLine1", "TBAddTopic",
                                  "TBEditTopic", "TBSepLine2", "TBToolbox", "TBPreview",
                                  "TBSpacer", "TBExport"}));
    win->ProjToolbar1_Action("TBExport");
    ASSERT_EQ(popupMenus.size(), 1);
    // Compares pointers: the toolbar has to pop up the menu bar's own menu, not a copy whose items
    // would need enabling separately.
    EXPECT_EQ(popupMenus[0], MenuProj().menu("FilePublish"));
    win->ProjToolbar1_Action("TBToolbox");
    EXPECT_EQ(popups.last(), "TBToolboxMenu");
    // A press and release on the arrow button.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt reports the buttons still held in the last but one argument, so a release carries
        // NoButton there and names the left button just as the one that changed.
        QMouseEvent event(type, QPointF(7, 7), win->TitleTOC->arrow()->mapToGlobal(QPointF(7, 7)),
                          Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(win->TitleTOC->arrow(), &event);
    }
    // The arrow pops up its menu through the same hook, so it is now the last one recorded.
    EXPECT_EQ(popupMenus.last(), win->ConMenuTOC);
    QStringList entries;
    for (QAction* a : win->ConMenuTOC->actions())
        entries << (a->isSeparator() ? QString("-") : a->objectName());
    EXPECT_EQ(entries, QStringList({"TopicsEdit", "TopicsRename", "TopicsDelete", "-",
                                    "TopicsExport", "TopicsReplace", "TopicsRefresh"}));
    // The context menu shows the menubar's own item.
    EXPECT_EQ(win->ConMenuTOC->actions().first(), MenuProj().item("TopicsEdit"));

    // Edit Topic with nothing selected asks for a selection.
    prompts.answer(1);
    win->ProjToolbar1_Action("TBEditTopic");
    EXPECT_EQ(headlines(prompts), QStringList({"Please select an item."}));
}

TEST_F(ProjectWinTest, CommandsOfLaterPartsSayTheyAreNotAvailableYet) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // While a window's hook is empty, its command says so.
    ProjectWinHooks::PageTemplates = nullptr;
    // Queued in advance, because the alert is answered during the call below.
    prompts.answer(1);
    win->ToolsActions("Page Templates");
    EXPECT_EQ(headlines(prompts), QStringList({"This command is not available yet."}));
    // An unknown command does nothing.
    win->TOCActions("Edit Item");
    win->SourceActions("Edit Topic");
    // Both names above are unknown to the method they were given to, so the count stays at the one
    // alert from before.
    EXPECT_EQ(prompts.alerts().size(), 1u);
}

TEST_F(ProjectWinTest, TheWindowDrawsItsListsAndToolbar) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Expanded rows bring children and their indentation into the drawing, which a freshly opened
    // window would not cover.
    win->ListTOC->expandRow(tocRow("Getting Started"));
    win->ListTasks->expandRow(topRow(win->ListTasks, "Notes"));
    win->ListFiles->expandRow(topRow(win->ListFiles, "Getting Started"));
    win->ListTOC_CellClick(tocRow("Welcome"), 0, false, QPoint());
    const QImage image = win->grab().toImage();
    // grab() returns device pixels: at a ratio of 2, a window of 620 by 450 gives an image of 1240
    // by 900.
    EXPECT_EQ(image.size(), win->size() * image.devicePixelRatio());
    // Set QP_SCREENSHOT to a file name to look at the window.
    const QString shot = qEnvironmentVariable("QP_SCREENSHOT");
    if (!shot.isEmpty())
        image.save(shot);
}

TEST_F(ProjectWinTest, TheMenubarsCommandItemsAreBoundAndTheArrowsFollowTheSplitter) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    int bound = 0;
    for (QAction* item : MenuProj().fixedItems())
        if (win->hasMenuHandler(MenuBar::itemName(item)))
            ++bound;
    // An exact count, so adding or removing a menu item with a handler means changing this number.
    EXPECT_EQ(bound, 43);
    EXPECT_FALSE(win->hasMenuHandler("FilePrintP"));
    // SourceEdit is a submenu; its entries are what can be chosen, so the name itself has no
    // handler.
    EXPECT_FALSE(win->hasMenuHandler("SourceEdit"));
    EXPECT_FALSE(win->hasMenuHandler("FileQuit"));

    win->setVertSplitterPosition(260);
    // Gives the layout a chance to move the arrow buttons before their positions are read.
    QCoreApplication::processEvents();
    const QWidget* central = win->centralWidget();
    EXPECT_EQ(win->vertSplitterPosition(), 260);
    // 20 pixels left of the splitter again: 260 - 20 = 240.
    EXPECT_EQ(win->TitleFiles->arrow()->mapTo(central, QPoint(0, 0)).x(), 240);
    EXPECT_EQ(win->TitleTasks->arrow()->mapTo(central, QPoint(0, 0)).x(), 240);
    // The left column never gets narrower than 100 pixels, the table of
    // contents never narrower than 250.
    win->setVertSplitterPosition(20);
    EXPECT_EQ(win->vertSplitterPosition(), 100);
    win->setVertSplitterPosition(600);
    // At a width of 620 a position of 600 would leave 20 pixels at most, so the splitter stops
    // where the part right of its handle is exactly 250 wide.
    EXPECT_EQ(win->width() - win->vertSplitterPosition() - win->VertSplitter1->handleWidth(), 250);
}

// Closing the project window closes the code, editor, media and publisher
// windows it owns; any other window stays.
TEST_F(ProjectWinTest, ClosingTheWindowClosesTheWindowsItOwns) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    MediaWin::open(win->pjdir() + "/images/logo.png", QStringLiteral("image"));
    ASSERT_EQ(MediaWin::windows().size(), 1);
    CodeWin* code = CodeWin::open(win->pjdir() + "/style.css", win->doc.qpjxmltoc, win->pjdir());
    ASSERT_NE(code, nullptr);
    // Some of these windows may delete themselves on closing. A QPointer then turns null, where a
    // plain pointer would dangle in the loop below.
    const QList<QPointer<QWidget>> owned{code, MediaWin::windows().first(), new TPageWin(win),
                                         new TChapWin(win), new PubWebWin(win)};
    for (QWidget* w : owned)
        w->show();
    // Has no parent and no tie to the project window, so it must survive the close.
    QWidget other;
    other.show();
    // An unsaved project would ask first, and no answer is scripted here.
    win->doc.NeedSaving(false);
    EXPECT_TRUE(win->close());
    for (const QPointer<QWidget>& w : owned)
        EXPECT_TRUE(!w || !w->isVisible()) << w->metaObject()->className();
    EXPECT_TRUE(other.isVisible());
    EXPECT_TRUE(prompts.asked().empty());
}

// Opening a project whose page a killed write left torn puts it back and
// says so in the project window's listing, not in some later report.
TEST_F(ProjectWinTest, OpeningAProjectNamesThePageItsListingPutBack) {
    ScriptedPrompts prompts;
    // Queued before the project opens, because the alert comes up during the opening.
    prompts.answer(1);
    // Copies and opens by hand, since open() does both in one go and the page has to be damaged in
    // between.
    const QString folder = path("Manual");
    ASSERT_TRUE(copyTree(testfiles::fixture("projectwindow/Manual"), folder));
    const QString page = folder + "/Source/style.css";
    const QByteArray old = testfiles::read(page);
    // Gives the page a second name on disk. Replacing the file would part the two names, while
    // writing in place keeps them on one file.
    ASSERT_EQ(::link(QFile::encodeName(page).constData(), QFile::encodeName(path("twin.css")).constData()), 0);
    ASSERT_TRUE(testfiles::killInsideWriteInPlace(page, "torn"));
    // Makes sure the page is really damaged; otherwise the final comparison would pass without any
    // recovery.
    ASSERT_NE(testfiles::read(page), old);

    projectFile = folder + "/Manual.qpj";
    QPGlobals::OpenQPProject(projectFile);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProjectWin*>(w); p && p->isVisible())
            win = p;
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(prompts.headlines(), QStringList{page + " was put back as it was before a save that did not finish."});
    EXPECT_EQ(testfiles::read(page), old);
    // The recovery must leave no extra file behind in the list.
    EXPECT_EQ(topTexts(win->ListFiles), QStringList({"01. Welcome.html", "Getting Started", "images", "style.css"}));
}
