/*
 * Opens the help viewer on small help folders and drives it as a user would, with clicks, keys and
 * real page loads in the web view, then checks the window, the lists, the history and the page's
 * own text. The fixture makes the global engine before each test, and its run() starts a viewer
 * through that engine and finds the window; some tests build a viewer directly where no help
 * folder is needed. Page loads, scripts and questions end in the event loop, so an action is
 * followed by a wait before its result is read. Questions go to a scripted prompt whose answers
 * are queued before the action that asks. The engine and the hook that opens outside addresses are
 * shared by the whole process, so what a test sets there has to be put back.
 */
#include "app/Pictures.h"
#include "core/ExternalUrl.h"
#include "core/PageCharSet.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"
#include "publish/common/PublishProject.h"
#include "support/AlertShots.h"
#include "support/EventLoops.h"
#include "support/HostilePages.h"
#include "support/LayoutStyle.h"
#include "support/ScriptedPrompts.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"
#include "viewer/ContentsModel.h"
#include "viewer/PageBox.h"
#include "viewer/TesseraEngine.h"
#include "viewer/TesseraGlobals.h"
#include "viewer/TesseraViewer.h"
#include "web/PrintingPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPrinter>
#include <QStackedWidget>
#include "viewer/ViewerCanvas.h"
#include "support/SpeedBound.h"
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest/QTest>
#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <ostream>

// Answers by name in failure messages.
inline void PrintTo(NavigationRule::Answer answer, std::ostream* out) {
    // The answer's number is the index into this table, so the names must stand in the order of
    // the enum's values, and a new value needs its name here.
    static const char* const names[] = {"Load", "Open", "Run", "Explain", "Refuse"};
    *out << names[int(answer)];
}

namespace {

// Waits for the view's next finished load; false after the time limit.
bool waitLoad(TesseraViewer* v, int ms = 20000) {
    // Only a load that finishes after this point counts. Callers therefore start the load and call
    // this with no event loop run in between; a load that had already ended would leave the wait
    // to run out its limit. The signal's success flag is not looked at, so a failed load returns
    // true as well.
    QEventLoop loop;
    bool done = false;
    const auto c = QObject::connect(v->HelpView, &QWebEngineView::loadFinished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // The loop is the timer's context object, so a timer still pending when the function returns
    // goes with it and never fires into a later wait.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Disconnected before the events below are processed, or a load finishing there could still
    // turn a wait that had timed out into a success.
    QObject::disconnect(c);
    // Let the viewer's own handler run first.
    QCoreApplication::processEvents();
    // False here means only that no load finished within the limit; the view may still be loading.
    return done;
}

// Searches for "needle", opens its one hit and expects the page's own file
// shown, not a highlighted copy.
void expectHitShownAsItsFile(TesseraViewer* v, const QString& file) {
    // The help must hold exactly one page with the word. A failed ASSERT leaves this helper only,
    // not the test, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    v->SearchField->setText("needle");
    v->StartSearch();
    ASSERT_EQ(v->SearchList->count(), 1);
    v->SearchList->setCurrentRow(0);
    // Read before the load is waited for: the choice between file and highlighted copy is made
    // when the row is selected, and status changes during the load may empty the line.
    EXPECT_EQ(v->StatusLabel->text(),
              "This page is too large to show its search hits highlighted; it is shown without them.");
    ASSERT_TRUE(waitLoad(v));
    EXPECT_FALSE(v->shownHighlighted());
    // The address is the second proof: a highlighted copy would be handed to the view as data and
    // not have the file's page address.
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(file));
}

// A mouse button going down on a control (the viewer's canvases act then).
void press(QWidget* w, QPoint at = QPoint(2, 2), Qt::MouseButton button = Qt::LeftButton) {
    // No release follows, so a control that acted on the release would do nothing here. The event
    // is sent, not posted: its handler has run when this returns.
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A move has no button of its own, so it carries NoButton, while buttons says which are held at
// that moment. A drag is a press and moves with LeftButton, then a release with NoButton.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A picture as the list draws it.
QImage image(const QIcon& icon) {
    // Icons have no comparison of their own; drawn at one fixed size they can be compared pixel by
    // pixel.
    return icon.pixmap(16, 16).toImage();
}
QImage image(const QModelIndex& row) {
    return image(row.data(Qt::DecorationRole).value<QIcon>());
}

// Runs a script in the shown page and waits for its value, which comes back as text: true is
// "true" and the number 7 is "7", so tests compare strings. A value without a text form, such as
// undefined, gives an empty string.
QString js(TesseraViewer* v, const QString& script) {
    QEventLoop loop;
    QString result;
    v->HelpView->page()->runJavaScript(script, [&](const QVariant& r) {
        result = r.toString();
        loop.quit();
    });
    // A page whose script never returns does not answer, so the wait is limited to ten seconds and
    // the result stays empty.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// A short load limit for `page` alone, while it lives: pages made after it
// (a fresh one after a hung renderer) have the real limits.
std::function<int(const QWebEnginePage*)> shortLimitFor(QWebEnginePage* page, int ms) {
    // The guarded pointer turns null when the page is deleted, so a later page that happens to get
    // the same memory is not taken for it. Zero is the answer for every other page, which leaves
    // those at their usual limit.
    return [hung = QPointer<QWebEnginePage>(page), ms](const QWebEnginePage* p) { return p == hung.data() ? ms : 0; };
}

// Gives each test a fresh project, engine and window geometry, and closes the viewers left open,
// so that no window or setting of one test reaches the next.
class TesseraViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = PublishProject::read(testfiles::fixture("publish/webproject/Tessera.qpj"));
        source = project.sourceFolder;
        TesseraGlobals::createEngine();
        // The order is width, height, top, left: the first test finds its window at QRect(50, 80,
        // 700, 400), 50 from the left and 80 from the top.
        TesseraGlobals::setGeometry(700, 400, 80, 50);
    }
    void TearDown() override {
        // topLevelWidgets() returns a list of its own, so windows may go while the loop runs. Only
        // viewers are closed; other top-level widgets are left alone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TesseraViewer*>(w))
                w->close();
        // Deferred deletions are posted events that wait for the event loop. Sending them here
        // deletes the closed viewers now, while the engine still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TesseraGlobals::Tessera.reset();
    }

    // Starts the viewer as the program does and returns the first visible viewer window, or
    // nullptr when the start was refused. An empty toc makes the engine read the contents and
    // index from the folder's own files; an empty page opens the window with no page asked for.
    TesseraViewer* run(const QString& folder, const QString& page, const XmlRef& toc) {
        TesseraGlobals::Tessera->HelpFolder = folder;
        TesseraGlobals::Tessera->HelpTitle = "Preview";
        TesseraGlobals::Tessera->Run(page, toc);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TesseraViewer*>(w); v && v->isVisible())
                return v;
        return nullptr;
    }

    PublishProject project;
    QString source;
};

}  // namespace

// One session through every part of the window. The history grows to 1 with the start page, 2 with
// the index row, 3 with the search hit, stays 3 over Back and Next, and reaches 4 with Home and 5
// with the menu's entry.
TEST_F(TesseraViewerTest, PreviewContentsIndexSearchAndHistory) {
    TesseraViewer* v = run(source, source + "/welcome.html", project.helpbook);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->windowTitle(), "Preview");
    EXPECT_EQ(v->geometry(), QRect(50, 80, 700, 400));
    // Contents: the page's row selected.
    ASSERT_TRUE(v->HelpList->currentIndex().isValid());
    // The row is found from the page's file: the test chose none itself.
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Welcome");
    EXPECT_EQ(v->history().count(), 1);
    EXPECT_FALSE(v->history().canGoBack());
    // Chapters open and close with their book picture.
    const QModelIndex guide = v->contents()->index(1, 0);
    ASSERT_TRUE(guide.isValid());
    v->HelpList->expand(guide);
    EXPECT_EQ(image(guide), image(Pictures::icon("bookblueopen")));
    v->HelpList->collapse(guide);
    EXPECT_EQ(image(guide), image(Pictures::icon("bookblue")));
    // Guards the two checks above: if both names gave the same picture, they would hold whatever
    // the list drew.
    EXPECT_NE(image(Pictures::icon("bookblue")), image(Pictures::icon("bookblueopen")));
    // With a single entry there is nowhere else to go, and no menu is built. Callers have to
    // expect nullptr.
    EXPECT_EQ(v->buildHistoryMenu(), nullptr);

    // Index: type-ahead scrolls; a row opens its page and the contents follow.
    v->TabSelected(1);
    v->IndexField->setText("ADV");
    const QModelIndexList found = v->IndexList->model()->match(v->IndexList->model()->index(0, 0), Qt::DisplayRole,
                                                               "advanced", 1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // Making an index row current is what opens its page, as a click on the row would.
    v->IndexList->setCurrentIndex(found[0]);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("Guide/Advanced/deep.html"));
    ASSERT_TRUE(v->HelpList->currentIndex().isValid());
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Deep Dive");
    EXPECT_EQ(v->history().count(), 2);
    EXPECT_TRUE(v->history().canGoBack());

    // Search with highlight.
    v->TabSelected(2);
    v->SearchField->setText("introduction");
    v->StartSearch();
    ASSERT_GE(v->SearchList->count(), 1);
    EXPECT_EQ(v->SearchList->item(0)->text(), "Introduction");
    v->SearchList->setCurrentRow(0);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownHighlighted());
    // The hit is marked by a span with this background colour in its style, so the page itself is
    // asked whether such a span exists. The expression yields a boolean, hence the comparison with
    // "true".
    EXPECT_EQ(js(v, "document.querySelectorAll('span[style*=\"FFFF66\"]').length > 0"), "true");
    // The highlighted copy is an entry like any other page.
    EXPECT_EQ(v->history().count(), 3);

    // Back, Next, Home and the history menu.
    v->BtnBack_MouseDown();
    ASSERT_TRUE(waitLoad(v));
    // Going back moves the place in the history and adds nothing, which is why the next step
    // forward can return to the search hit.
    EXPECT_TRUE(v->shownFile().endsWith("deep.html"));
    EXPECT_TRUE(v->history().canGoNext());
    v->BtnNext_MouseDown();
    ASSERT_TRUE(waitLoad(v));
    // The entry made by the highlighted hit leads back to the page it was made from.
    EXPECT_TRUE(v->shownFile().endsWith("Guide/intro.html"));
    v->BtnHome_MouseDown();
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("welcome.html"));
    // The menu belongs to the caller, who deletes it at the end of the test.
    QMenu* menu = v->buildHistoryMenu();
    ASSERT_NE(menu, nullptr);
    // Newest first, the four entries are Welcome from Home, Introduction, Deep Dive and the
    // Welcome of the start. Action 2 is therefore Deep Dive, and the check mark sits on action 0,
    // the page shown.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), "Welcome");
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    menu->actions()[2]->trigger();  // "Deep Dive"
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("deep.html"));
    // Choosing from the menu adds an entry, unlike Back and Next, which left the count alone.
    EXPECT_EQ(v->history().count(), 5);
    delete menu;
}


// Escape closes the viewer as Ctrl+W does, whichever of its controls has the
// focus, the page's own view included.
TEST_F(TesseraViewerTest, EscapeAndCtrlWCloseTheViewerFromEveryControl) {
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Two ways to close times four controls, each on a viewer of its own because the one before
    // has been closed.
    for (const Key key : {Key{Qt::Key_Escape, Qt::NoModifier}, Key{Qt::Key_W, Qt::ControlModifier}}) {
        for (int target = 0; target < 4; ++target) {
            SCOPED_TRACE(std::to_string(int(key.key)) + " on control " + std::to_string(target));
            TesseraViewer* v = run(source, source + "/welcome.html", project.helpbook);
            ASSERT_NE(v, nullptr);
            ASSERT_TRUE(waitLoad(v));
            v->activateWindow();
            // The web view takes its input through a focus proxy, the widget a key really arrives
            // at. Should there be none, the null entry is replaced by the view itself on the next
            // line.
            QWidget* controls[] = {v->HelpList, v->IndexField, v->SearchField, v->HelpView->focusProxy()};
            QWidget* control = controls[target] ? controls[target] : v->HelpView;
            // A field on a hidden tab cannot take the focus, so its tab is chosen first. The
            // contents list is on the tab a viewer starts with.
            if (target == 1)
                v->TabSelected(1);
            if (target == 2)
                v->TabSelected(2);
            control->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(control, key.key, key.modifiers);
            // The key may be handled only after keyClick has returned, so the window's closing is
            // polled for up to 20 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!v->isVisible(), 20000);
            // Deletes the closed window now, so that the next round starts with no old viewer
            // among the top-level widgets.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Other keys leave it open.
    TesseraViewer* v = run(source, source + "/welcome.html", project.helpbook);
    ASSERT_NE(v, nullptr);
    // The modifiers matter as much as the keys: Escape with Shift and W without Ctrl are each one
    // half of a closing combination.
    QTest::keyClick(v->IndexField, Qt::Key_Escape, Qt::ShiftModifier);
    QTest::keyClick(v->IndexField, Qt::Key_W);
    EXPECT_TRUE(v->isVisible());
}

// Typing in the Index field selects the first keyword that begins with the
// text, without opening it; Return opens it. Text no keyword begins with
// selects nothing, and Return then opens nothing.
TEST_F(TesseraViewerTest, IndexFieldSelectsAsOneTypesAndReturnOpens) {
    // Typing selects and Return opens; the two are kept apart by checking the shown file and the
    // history after each.
    TesseraViewer* v = run(source, source + "/welcome.html", project.helpbook);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    v->TabSelected(1);
    // Gives the selected row's text, or a count such as "0 rows" when there is not exactly one, so
    // that a failed comparison says what was selected instead.
    const auto selected = [v] {
        const QModelIndexList rows = v->IndexList->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().data().toString() : QString::number(rows.size()) + " rows";
    };
    QTest::keyClicks(v->IndexField, "zz");
    EXPECT_EQ(selected(), "0 rows");
    QTest::keyClick(v->IndexField, Qt::Key_Return);
    // Gives an unwanted opening a turn in the event loop, without which the check below could pass
    // too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(v->shownFile().endsWith("welcome.html"));
    v->IndexField->clear();
    // The mixed case finds "advanced" all the same: the beginnings are compared without regard to
    // case.
    QTest::keyClicks(v->IndexField, "AdV");
    EXPECT_EQ(selected(), "advanced");
    QCoreApplication::processEvents();
    EXPECT_TRUE(v->shownFile().endsWith("welcome.html"));
    // Three letters were typed and a keyword selected, yet the history still holds just the start
    // page.
    EXPECT_EQ(v->history().count(), 1);
    QTest::keyClick(v->IndexField, Qt::Key_Return);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("Guide/Advanced/deep.html"));
    EXPECT_EQ(v->history().count(), 2);
    // The contents list follows a page opened from the index.
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Deep Dive");
    // Deleting the text leaves nothing selected.
    v->IndexField->clear();
    EXPECT_EQ(selected(), "0 rows");
}

// A page reached by a link inside the page, not through one of the viewer's lists, must be
// recorded and have its contents row selected too.
TEST_F(TesseraViewerTest, PageReachedByALinkJoinsTheHistory) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<html><body><a id=\"go\" href=\"b.html\">next</a></body></html>");
    testfiles::write(tmp.path() + "/b.html", "<html><body>B</body></html>");
    // The XML document is shared with the reference given to the viewer, so the tree can outlive
    // this function's own pointer.
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string("<helpbook name=\"L\"><page name=\"Page A\" source=\"a.html\"/>"
                     "<page name=\"Page B\" source=\"b.html\"/></helpbook>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/a.html", XmlRef(doc, doc->child("helpbook")));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // A click made by a script is enough for a page of the help folder; for outside addresses it
    // is not, as a later test shows.
    js(v, "document.getElementById('go').click(); true");
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->history().count(), 2);
    // Neither page has a title element, so the name "Page B" can only come from the contents. The
    // titles are listed newest first.
    EXPECT_EQ(v->history().titles().value(0), "Page B");
    ASSERT_TRUE(v->HelpList->currentIndex().isValid());
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Page B");
}

// Calls the viewer's navigation and status handlers directly, with no page loaded, to check which
// addresses leave and what the status line says for each kind.
TEST_F(TesseraViewerTest, ExternalAndScriptLinksLeaveThroughTheirHooks) {
    QStringList opened;
    // opener() gives access to a hook for the whole process. The recorder only notes the address
    // and returns true for handled, so no browser starts; the last line of the test removes it
    // again.
    ExternalUrl::opener() = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    TesseraViewer v;
    {
        // An outside address leaves once the user has confirmed it.
        ScriptedPrompts prompts;
        // One answer for each of the two alerts expected, queued before the calls that lead to
        // them.
        prompts.answer(1).answer(1);
        // Both calls return false at once; the alerts are not yet there and come through the event
        // loop.
        EXPECT_FALSE(v.HelpView_CancelLoad(QUrl("https://example.com/x")));
        EXPECT_FALSE(v.HelpView_CancelLoad(QUrl("javascript://x")));
        pumpUntil([&] { return prompts.alerts().size() == 2; }, 5000);
        ASSERT_EQ(prompts.alerts().size(), 2u);
        EXPECT_EQ(prompts.alerts()[0].address.toString(QUrl::FullyEncoded), "https://example.com/x");
    }
    // Both addresses led to an alert, but only the web address was handed on.
    EXPECT_EQ(opened, QStringList({"https://example.com/x"}));
    v.HelpView_StatusChanged("http://example.com/");
    EXPECT_EQ(v.StatusLabel->text(), "http://example.com/");
    // The text after TSScript: is never shown: any such link reads the same on the status line.
    v.HelpView_StatusChanged("x.html#TSScript:go");
    EXPECT_EQ(v.StatusLabel->text(), "Click to Run Script");
    // The address of a local file says nothing to the reader and leaves the line empty, where a
    // web address is shown in full.
    v.HelpView_StatusChanged("file:///tmp/x.html");
    EXPECT_EQ(v.StatusLabel->text(), "");
    ExternalUrl::opener() = nullptr;
}

// A hit on a page over the size limit for highlighted copies opens the file itself and says so on
// the status line.
TEST_F(TesseraViewerTest, LargeHighlightedPageLoadsAsItsFile) {
    QTemporaryDir tmp;
    // Past the size limit in a comment, which costs the engine no layout:
    // the test waits for loads, not for a 2 MB line to be laid out.
    QByteArray big = "<html><body><p>needle</p><!--";
    // 2,097,152 bytes are the 2 MB; the 100 more put the page over the limit even before anything
    // is encoded. The word searched for stands before the filler.
    big += QByteArray(2 * 1024 * 1024 + 100, 'x');
    big += "--></body></html>";
    testfiles::write(tmp.path() + "/big.html", big);
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string("<helpbook name=\"L\"><page name=\"Big\" source=\"big.html\"/></helpbook>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/big.html", XmlRef(doc, doc->child("helpbook")));
    ASSERT_NE(v, nullptr);
    // The start load must be over first, or the helper's own wait would end with it instead of
    // with the load of the hit.
    ASSERT_TRUE(waitLoad(v));
    ASSERT_NO_FATAL_FAILURE(expectHitShownAsItsFile(v, tmp.path() + "/big.html"));
}

// A start that fails early shows an alert and no window, so run() finds nothing to return.
TEST_F(TesseraViewerTest, MissingHelpFolderShowsNoWindow) {
    ScriptedPrompts prompts;
    // Queued before run(), as the alert is answered while the engine is still starting.
    prompts.answer(1);
    EXPECT_EQ(run("/nonexistent/Source", QString(), project.helpbook), nullptr);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The Help System encounted a problem.");
    // The message names the folder by the last part of its path, "Source" here, not by the whole
    // path.
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "The \"Source\" folder is missing! This folder must remain in the same directory as the application.");
    // The geometry given in SetUp is unchanged by the refused start.
    EXPECT_EQ(TesseraGlobals::TSHelpWidth, 700);
}

// The list text goes from 9 to 16 pixels and one size applies to all lists, fields and labels; the
// checks read a different control each time to show it.
TEST_F(TesseraViewerTest, ListTextSizeAndCredits) {
    TesseraViewer v;
    // 8 lies below the smallest size and gives 11, not the nearest allowed value 9.
    v.SetFontSize(8);
    EXPECT_EQ(v.StatusLabel->font().pixelSize(), 11);
    v.SetFontSize(16);
    EXPECT_EQ(v.IndexField->font().pixelSize(), 16);
    // Already at 16, the press changes nothing; the next one on Smaller gives 15.
    press(v.BtnLarger);
    EXPECT_EQ(v.StatusLabel->font().pixelSize(), 16);
    press(v.BtnSmaller);
    EXPECT_EQ(v.HelpList->font().pixelSize(), 15);
    // From 11: two presses reach 9, five more Larger presses from 11 reach 16.
    v.SetFontSize(11);
    // From 11 the presses give 10 and 9, and the third stays at 9.
    for (int i = 0; i < 3; ++i)
        press(v.BtnSmaller);
    EXPECT_EQ(v.SearchField->font().pixelSize(), 9);
    v.SetFontSize(11);
    // Five presses go from 11 to 16; the sixth must not go beyond.
    for (int i = 0; i < 6; ++i)
        press(v.BtnLarger);
    EXPECT_EQ(v.SearchList->font().pixelSize(), 16);
    QStringList opened;
    ExternalUrl::opener() = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    ScriptedPrompts prompts;
    prompts.answer(1);
    // This search text brings up the credits box instead of a search, whatever its case. Answer 1
    // then opens the product page through the hook.
    v.SearchField->setText("Tessera CREDITS");
    v.StartSearch();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Tessera 4");
    EXPECT_EQ(opened, QStringList({"https://www.quillpath.app/tessera/"}));
    ExternalUrl::opener() = nullptr;
}

// Makes pictures for a person to look at and checks nothing beyond the page having loaded. Without
// the environment variable it is skipped, not passed.
TEST_F(TesseraViewerTest, Screenshot) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    TesseraViewer* v = run(source, source + "/Guide/intro.html", project.helpbook);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    QEventLoop loop;
    // A finished load does not mean a painted page, so the event loop gets another 1.5 seconds
    // before the grab.
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    QDir().mkpath(folder);
    v->grab().save(folder + "/tesseraviewer.png");
    // Every chapter open, the selected row kept.
    v->BtnExpand_MouseDown();
    QCoreApplication::processEvents();
    v->grab().save(folder + "/tesseraviewer-expanded.png");
}

namespace {

// A control's rectangle in the window's coordinates.
QRect inWindow(TesseraViewer* v, QWidget* w) {
    // Controls lie in panels of their own, and geometry() would give a place relative to the
    // panel. Mapping the top left corner to the window makes all rectangles comparable.
    return QRect(w->mapTo(v, QPoint()), w->size());
}

// Shows the window at a size and waits until it has it.
void showAt(TesseraViewer* v, int w, int h) {
    // The new size may arrive through the window system, so events are processed for up to 100
    // rounds until it is there. If it never comes, the geometry checks after the call fail.
    v->show();
    v->resize(w, h);
    for (int i = 0; i < 100 && v->size() != QSize(w, h); ++i)
        QCoreApplication::processEvents();
    // One more round lets the controls take their places for the size just reached.
    QCoreApplication::processEvents();
}

// Three chapters inside one another, with the traps a path or name lookup can fall into: a name
// containing a slash, a source with percent escapes, an element that is no row, and pages at
// several depths.
const char* kNestedToc =
    "<helpbook name=\"T\"><chapter name=\"Guide\"><page name=\"Intro\" source=\"intro.html\"/>"
    "<chapter name=\"Input/Output\"><chapter name=\"Deep\"><page name=\"Setup\" source=\"Sub%20Folder/set%20up.html\"/>"
    "</chapter></chapter></chapter><note/><chapter name=\"Other\"><page name=\"O\" source=\"o.html\"/></chapter>"
    "<page name=\"Top\" source=\"top.html\"/></helpbook>";

// The names of the rows as the list shows them from top to bottom; rows of closed chapters are not
// among them.
QStringList rowTexts(TesseraViewer* v) {
    QStringList out;
    for (const QModelIndex& row : v->contentsRows())
        out << row.data().toString();
    return out;
}

}  // namespace

// Pins the layout to the pixel at one size, then resizes to see which edges move. The places
// follow from the window size and the splitter at 230.
TEST_F(TesseraViewerTest, ControlsSitWhereTheFramePlacesThem) {
    TesseraViewer v;
    showAt(&v, 700, 400);
    // Window coordinates at 700 by 400. The page begins at 240, 10 to the right of the splitter
    // position 230, and takes the rest: 700 - 240 = 460 wide and 400 - 30 = 370 high.
    const struct {
        QWidget* w;
        QRect r;
    } cases[] = {
        {v.TopNavSpacer, {0, 0, 240, 4}},    {v.TopNavBar, {108, 4, 132, 32}},   {v.BtnBack, {117, 5, 21, 27}},
        {v.BtnNext, {138, 5, 21, 27}},       {v.BtnHome, {175, 5, 27, 27}},      {v.BtnPrint, {203, 5, 27, 27}},
        {v.BtnHistory, {159, 18, 15, 14}},   {v.HelpTabs, {-1, 44, 232, 331}},   {v.HelpList, {-1, 44, 231, 326}},
        {v.VertGrabber, {233, 200, 3, 24}},  {v.StatusLabel, {243, 375, 442, 20}}, {v.HelpView, {240, 0, 460, 370}},
        {v.BtnContents, {0, 4, 37, 32}},     {v.BtnIndex, {36, 4, 37, 32}},      {v.BtnSearch, {72, 4, 37, 32}},
        {v.BtnSmaller, {53, 376, 16, 18}},   {v.BtnLarger, {69, 376, 17, 18}},   {v.BtnUp, {10, 376, 16, 18}},
        {v.BtnDown, {26, 376, 17, 18}},      {v.BtnCollapse, {96, 376, 16, 18}}, {v.BtnExpand, {112, 376, 17, 18}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inWindow(&v, c.w), c.r) << c.w->objectName().toStdString();
    // The search controls lie on a panel that is laid out when shown, so their tab is chosen
    // before they are measured; the same goes for the index below.
    v.TabSelected(2);
    EXPECT_EQ(inWindow(&v, v.SearchField), QRect(5, 44, 190, 22));
    EXPECT_EQ(inWindow(&v, v.SearchBtn), QRect(200, 44, 30, 22));
    EXPECT_EQ(inWindow(&v, v.SearchList), QRect(-1, 72, 231, 298));
    v.TabSelected(1);
    EXPECT_EQ(inWindow(&v, v.IndexField), QRect(5, 44, 225, 22));
    EXPECT_EQ(inWindow(&v, v.IndexList), QRect(-1, 72, 231, 298));
    // A later tab lies above the one before where they overlap.
    EXPECT_EQ(v.childAt(36, 10), v.BtnIndex);
    // The tabs are 37 wide and start 36 apart, so columns 36 and 72 each belong to two of them. At
    // both the later one has to get the click.
    EXPECT_EQ(v.childAt(72, 10), v.BtnSearch);
    // A click on one of these leaves the keyboard focus where it was, in a list, a field or the
    // page.
    for (QWidget* w : std::initializer_list<QWidget*>{v.BtnBack, v.BtnContents, v.BtnUp, v.VertGrabber})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    // The splitter mark stays at mid-height; the tools stay under the pane.
    showAt(&v, 700, 401);
    // Half of 401 is rounded down, so one more pixel of height does not move the mark.
    EXPECT_EQ(v.VertGrabber->y(), 200);
    showAt(&v, 800, 501);
    // 100 more in width and 101 in height go to the page alone, 800 - 240 and 501 - 30; the tools
    // keep their distance of 24 from the bottom edge.
    EXPECT_EQ(inWindow(&v, v.HelpView), QRect(240, 0, 560, 471));
    EXPECT_EQ(inWindow(&v, v.BtnExpand), QRect(112, 477, 17, 18));
    EXPECT_EQ(inWindow(&v, v.StatusLabel), QRect(243, 476, 542, 20));
}

// The splitter is part of the window itself, so the events go to the viewer and not to a control.
// Its position is limited to the left at 230 and to the right at the window's width less 220.
TEST_F(TesseraViewerTest, SplitterDragsWithinItsLimits) {
    TesseraViewer v;
    showAt(&v, 700, 400);
    // A press on the level of the lists' top starts no drag.
    mouse(&v, QEvent::MouseButtonPress, {231, 44}, Qt::LeftButton);
    // Still pressed, but the press at y 44 lay above the band, which begins at 45, so the move
    // drags nothing.
    mouse(&v, QEvent::MouseMove, {400, 100}, Qt::LeftButton);
    mouse(&v, QEvent::MouseButtonRelease, {400, 100}, Qt::NoButton);
    EXPECT_EQ(v.splitPosition(), 230);
    mouse(&v, QEvent::MouseButtonPress, {231, 45}, Qt::LeftButton);
    // Dragged to 100, far left of the limit, the position stays at 230 and the list at 231, one
    // more than the position.
    mouse(&v, QEvent::MouseMove, {100, 45}, Qt::LeftButton);
    EXPECT_EQ(v.HelpList->width(), 231);
    // The pointer is at 650, but 700 - 220 = 480 is as far as the splitter goes.
    mouse(&v, QEvent::MouseMove, {650, 45}, Qt::LeftButton);
    mouse(&v, QEvent::MouseButtonRelease, {650, 45}, Qt::NoButton);
    EXPECT_EQ(v.splitPosition(), 480);
    // Everything beside the splitter moves with it: the page starts at 480 + 10 and is left with
    // 210 pixels.
    EXPECT_EQ(inWindow(&v, v.HelpView), QRect(490, 0, 210, 370));
    EXPECT_EQ(v.HelpList->width(), 481);
    EXPECT_EQ(v.HelpTabs->width(), 482);
    EXPECT_EQ(inWindow(&v, v.VertGrabber).left(), 483);
    EXPECT_EQ(inWindow(&v, v.StatusLabel), QRect(493, 375, 191, 20));
    EXPECT_EQ(v.TopNavBar->width(), 382);
    EXPECT_EQ(inWindow(&v, v.BtnExpand), QRect(112, 376, 17, 18));  // the tools keep their places
    // The cursor shows the band.
    mouse(&v, QEvent::MouseMove, {485, 100}, Qt::NoButton);
    EXPECT_EQ(v.cursor().shape(), Qt::SizeHorCursor);
    // At the same x but above the band, the pointer turns back into an arrow: the cursor shows
    // exactly where a drag may begin.
    mouse(&v, QEvent::MouseMove, {485, 44}, Qt::NoButton);
    EXPECT_EQ(v.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(v.VertGrabber->cursor().shape(), Qt::SizeHorCursor);
    // A press on the splitter's mark drags too.
    press(v.VertGrabber, {1, 5});
    // The moves go to the window although the press was on the mark. The position becomes the
    // pointer's x, 300, whatever the offset of the press within the mark.
    mouse(&v, QEvent::MouseMove, {300, 100}, Qt::LeftButton);
    mouse(&v, QEvent::MouseButtonRelease, {300, 100}, Qt::NoButton);
    EXPECT_EQ(v.splitPosition(), 300);

    // A narrow window: from 230 on the pane is W - 220 wide.
    TesseraViewer narrow;
    // Here the right limit, 420 - 220 = 200, is less than the left one of 230, so the two limits
    // conflict and the order in which they apply shows.
    showAt(&narrow, 420, 400);
    mouse(&narrow, QEvent::MouseButtonPress, {235, 100}, Qt::LeftButton);
    // From 230 on the right limit decides: the position is 200 and the list 201 wide.
    mouse(&narrow, QEvent::MouseMove, {260, 100}, Qt::LeftButton);
    EXPECT_EQ(narrow.HelpList->width(), 201);
    // One pixel below 230 the left limit decides again, and the list is 231 wide.
    mouse(&narrow, QEvent::MouseMove, {229, 100}, Qt::LeftButton);
    EXPECT_EQ(narrow.HelpList->width(), 231);
    mouse(&narrow, QEvent::MouseButtonRelease, {229, 100}, Qt::NoButton);
}

// Follows the three tabs through their panels, their drawn edges, the focus and the status line,
// with a tab pressed twice and a tab number that does not exist.
TEST_F(TesseraViewerTest, TabsSwitchPanelsAndDrawTheirFaces) {
    TesseraViewer v;
    showAt(&v, 700, 400);
    const QRgb window = v.palette().color(QPalette::Window).rgb();
    // grab() draws the control into a picture, so the colours are those it paints itself, whatever
    // lies over it on the screen.
    const auto pixel = [](QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y); };
    // A tab is 37 by 32, so row 31 is its bottom edge and column 36 its right one. The chosen tab
    // has no bottom line and so joins the panel below it.
    EXPECT_EQ(pixel(v.BtnContents, 20, 31), window);  // chosen: open towards the pane
    EXPECT_EQ(pixel(v.BtnContents, 0, 20), window);   // no left edge
    EXPECT_EQ(pixel(v.BtnContents, 36, 20), v.DarkShade.rgb());
    // A tab not chosen is closed at the bottom and has a lighter face, which the next line checks
    // at a point away from the edges.
    EXPECT_EQ(pixel(v.BtnIndex, 20, 31), v.DarkShade.rgb());
    EXPECT_EQ(pixel(v.BtnIndex, 3, 3), v.LightShade.rgb());
    EXPECT_EQ(pixel(v.BtnIndex, 0, 20), v.DarkShade.rgb());

    // Some text to lose: a change of tab empties the status line, and the later checks tell a real
    // change from none by it.
    v.StatusLabel->setText("note");
    press(v.BtnIndex);
    EXPECT_EQ(v.HelpTabs->currentIndex(), 1);
    EXPECT_EQ(v.StatusLabel->text(), "");
    // Collapse and Expand belong to the contents alone; on the other tabs they are hidden, and
    // disabled as well.
    EXPECT_FALSE(v.BtnCollapse->isVisible());
    EXPECT_FALSE(v.BtnExpand->isEnabled());
    EXPECT_EQ(pixel(v.BtnIndex, 20, 31), window);
    EXPECT_EQ(pixel(v.BtnIndex, 3, 3), window);
    EXPECT_EQ(pixel(v.BtnContents, 3, 3), v.LightShade.rgb());
    press(v.BtnSearch);
    // Choosing the search tab puts the cursor into its field, ready for typing.
    EXPECT_EQ(v.focusWidget(), v.SearchField);
    // The chosen tab again: no panel change, the status line keeps its text.
    v.StatusLabel->setText("kept");
    press(v.BtnSearch);
    EXPECT_EQ(v.StatusLabel->text(), "kept");
    // The tabs are numbered 0 to 2. Number 3 is ignored: the panel stays and the status text is
    // kept.
    v.TabSelected(3);
    EXPECT_EQ(v.HelpTabs->currentIndex(), 2);
    EXPECT_EQ(v.StatusLabel->text(), "kept");
    // Back on the contents, the tools hidden for the other tabs must return, visible and enabled.
    press(v.BtnContents);
    EXPECT_EQ(v.HelpTabs->currentIndex(), 0);
    EXPECT_EQ(v.StatusLabel->text(), "");
    EXPECT_TRUE(v.BtnCollapse->isVisible());
    EXPECT_TRUE(v.BtnCollapse->isEnabled());
}

// Compares the buttons as painted, before and after the history has something to go back to, and
// follows the frame that appears under the pointer.
TEST_F(TesseraViewerTest, NavigationButtonsDrawTheirStateAndHoverFrames) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<html><body>A</body></html>");
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string("<helpbook name=\"L\"><page name=\"Page A\" source=\"a.html\"/></helpbook>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/a.html", XmlRef(doc, doc->child("helpbook")));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    const QRgb bevel = v->palette().color(QPalette::Dark).rgb();
    const auto pixel = [](QWidget* w, int x, int y) { return w->grab().toImage().pixel(x, y); };
    // The events are made by hand, so the test does not depend on where the real pointer is.
    const auto enter = [](QWidget* w) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(w, &e);
    };
    const auto leave = [](QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    };
    // Samples the bar itself, between and at its edges, to tie the button background below to the
    // same colour.
    EXPECT_EQ(pixel(v->TopNavBar, 60, 10), bevel);
    EXPECT_EQ(pixel(v->TopNavBar, 0, 10), v->DarkShade.rgb());
    EXPECT_EQ(pixel(v->TopNavBar, 60, 31), v->DarkShade.rgb());
    EXPECT_EQ(pixel(v->BtnHome, 1, 1), bevel);
    EXPECT_NE(pixel(v->BtnHome, 13, 13), bevel);  // the picture
    // A viewer just opened: Back, Next and History unavailable.
    const QImage before = v->BtnBack->grab().toImage();
    // These two pictures are the unavailable faces. The later comparisons need them taken now,
    // while the history holds one page.
    const QImage historyBefore = v->BtnHistory->grab().toImage();
    enter(v->BtnBack);
    // An invalid colour stands for no frame: an unavailable button does not react to the pointer.
    EXPECT_FALSE(v->BtnBack->frame().isValid());
    press(v->BtnHistory);
    EXPECT_EQ(v->buildHistoryMenu(), nullptr);
    // Home: a light frame until the pointer leaves.
    enter(v->BtnHome);
    EXPECT_EQ(pixel(v->BtnHome, 0, 10), v->LightShade.rgb());
    leave(v->BtnHome);
    EXPECT_EQ(pixel(v->BtnHome, 0, 10), bevel);
    // Back's and History's faces follow the history.
    press(v->BtnHome);
    // Home loads the start page again and adds an entry for it, which is what makes Back
    // available.
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->history().canGoBack());
    EXPECT_NE(v->BtnBack->grab().toImage(), before);
    EXPECT_NE(v->BtnHistory->grab().toImage(), historyBefore);
    enter(v->BtnBack);
    // The same pointer event that did nothing before gives a frame now that the button is
    // available.
    EXPECT_EQ(v->BtnBack->frame(), v->LightShade);
    // Pressing repaints the button whole: the frame goes.
    press(v->BtnBack);
    EXPECT_FALSE(v->BtnBack->frame().isValid());
    // Going back from the second entry reaches the first, so Back is unavailable again and must
    // look as it did at the start.
    EXPECT_EQ(v->BtnBack->grab().toImage(), before);
    // Lets the load begun by Back end before the window is closed.
    ASSERT_TRUE(waitLoad(v));
}

// A page whose path holds blanks, "&", "%", "#", non-ASCII letters or an
// escape's text opens as itself, with its contents row chosen and its title
// in the history.
TEST_F(TesseraViewerTest, PagesAtAnyNameOpenWithTheirRowAndTitle) {
    // The names come from a shared table of rows, each with a path, its label and an entry in the
    // contents built by helpbook(). Label, page title and row name are equal, so each can be
    // checked against the other.
    QTemporaryDir tmp;
    auto doc = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(doc->load_string(sourcenames::helpbook().toUtf8().constData()));
    for (const sourcenames::Row& row : sourcenames::rows())
        ASSERT_TRUE(testfiles::write(tmp.path() + '/' + row.path,
                                     "<html><head><title>" + QByteArray(row.label) + "</title></head><body>page</body></html>"));
    // All files exist before the first page opens, so a name decoded wrongly could reach another
    // row's file; the checks of path, title and row would then tell them apart.
    for (const sourcenames::Row& row : sourcenames::rows()) {
        SCOPED_TRACE(row.label);
        const QString file = tmp.path() + '/' + row.path;
        TesseraViewer* v = run(tmp.path(), file, XmlRef(doc, doc->child("helpbook")));
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(waitLoad(v));
        // The file is given back as the plain path, with no escapes left in it or added to it.
        EXPECT_EQ(v->shownFile(), file);
        EXPECT_EQ(v->HelpView->title(), row.label);
        ASSERT_TRUE(v->HelpList->currentIndex().isValid());
        EXPECT_EQ(v->HelpList->currentIndex().data().toString(), row.label);
        ASSERT_FALSE(v->history().titles().isEmpty());
        // The newest entry comes first, so front() is the page just opened.
        EXPECT_EQ(v->history().titles().front(), row.label);
    }
}

// The list holds rows only for chapters that are open. Opening one lists its children, closing it
// drops them, and this test follows that through every control that can do it.
TEST_F(TesseraViewerTest, ContentsListedOneLevelAtATime) {
    QTemporaryDir tmp;
    for (const char* f : {"intro.html", "Sub Folder/set up.html", "o.html", "top.html"})
        testfiles::write(tmp.path() + "/" + f, "<html><body>page</body></html>");
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string(kNestedToc);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/Sub Folder/set up.html", XmlRef(doc, doc->child("helpbook")));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // Only the chapters on the way to the page are open, and the page is chosen.
    EXPECT_EQ(rowTexts(v), QStringList({"Guide", "Intro", "Input/Output", "Deep", "Setup", "Other", "Top"}));
    ASSERT_TRUE(v->HelpList->currentIndex().isValid());
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Setup");
    // A path counts elements of the same name within their parent, from 1, and holds no chapter
    // names; the slash in "Input/Output" therefore cannot break it.
    EXPECT_EQ(v->HelpList->currentIndex().data(ContentsModel::PathRole).toString(), "helpbook/chapter[1]/chapter[1]/chapter[1]/page[1]");
    EXPECT_EQ(v->HelpList->currentIndex().data(ContentsModel::SourceRole).toString(), "Sub%20Folder/set%20up.html");
    // At this point the rows are 0 Guide, 1 Intro, 2 Input/Output, 3 Deep, 4 Setup, 5 Other and 6
    // Top, which the index numbers below rely on.
    const auto rows = v->contentsRows();
    EXPECT_EQ(rows[5].data(ContentsModel::PathRole).toString(), "helpbook/chapter[2]");  // the skipped element is not counted
    EXPECT_EQ(rows[6].data(ContentsModel::PathRole).toString(), "helpbook/page[1]");
    // An open chapter, a closed one and a page, each with its own picture.
    EXPECT_EQ(image(rows[3]), image(Pictures::icon("bookblueopen")));
    EXPECT_EQ(image(rows[5]), image(Pictures::icon("bookblue")));
    EXPECT_EQ(image(rows[4]), image(Pictures::icon("docwhite")));

    // A double click opens and closes the selected chapter.
    v->HelpList->setCurrentIndex(rows[5]);
    // The handler acts on the current row, which is why the row is set first.
    v->HelpList_DoubleClick();
    EXPECT_EQ(rowTexts(v), QStringList({"Guide", "Intro", "Input/Output", "Deep", "Setup", "Other", "O", "Top"}));
    v->HelpList_DoubleClick();
    // Closed, the chapter has no child rows in the model at all; they are dropped, not hidden.
    EXPECT_EQ(v->contents()->rowCount(rows[5]), 0);
    v->HelpList->setCurrentIndex(v->contentsRows()[6]);  // "Top": a page does not change
    v->HelpList_DoubleClick();
    // Still the seven rows from the start: no chapter was opened or closed by the page row.
    EXPECT_EQ(v->contentsRows().size(), 7u);

    // Collapse closes the top level; Expand opens every depth; Collapse again.
    press(v->BtnCollapse);
    // All depths go at once, though only the top level is named by the collapse.
    EXPECT_EQ(rowTexts(v), QStringList({"Guide", "Other", "Top"}));
    press(v->BtnExpand);
    // Chapters never opened by hand, such as Other, are listed as well.
    EXPECT_EQ(rowTexts(v),
              QStringList({"Guide", "Intro", "Input/Output", "Deep", "Setup", "Other", "O", "Top"}));
    press(v->BtnCollapse);
    EXPECT_EQ(rowTexts(v), QStringList({"Guide", "Other", "Top"}));

    // Up and Down step through the rows; a chapter row opens nothing.
    v->HelpList->setCurrentIndex(QModelIndex());
    // With no current row and no selection, the next presses show how Up and Down start from
    // nothing: Up does nothing and Down takes the first row.
    v->HelpList->clearSelection();
    const QString shown = v->shownFile();
    const int entries = v->history().count();
    press(v->BtnUp);  // nothing selected: no row
    EXPECT_FALSE(v->HelpList->currentIndex().isValid());
    press(v->BtnDown);
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Guide");
    // The row is a chapter, so selecting it leaves the page as it was.
    EXPECT_EQ(v->shownFile(), shown);
    // Two steps with everything closed: from Guide to Other, then to Top, which is a page and
    // opens.
    press(v->BtnDown);
    press(v->BtnDown);
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Top");
    // The shown file changes as soon as the row is chosen, before the load ends. The history
    // waits: its entry is checked only after the load.
    EXPECT_TRUE(v->shownFile().endsWith("/top.html"));
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->history().count(), entries + 1);  // once the page shows
    press(v->BtnDown);  // past the last row: no selection
    EXPECT_FALSE(v->HelpList->selectionModel()->hasSelection());
    // On the Index tab the chapter tools do nothing.
    v->TabSelected(1);
    // Called directly, since the button is hidden on this tab. The handler itself must ignore the
    // call.
    v->BtnExpand_MouseDown();
    EXPECT_EQ(v->contentsRows().size(), 3u);

    // Collapsing the chapter of the selected row leaves no selection.
    v->TabSelected(0);
    // Lists the contents for a file without loading it: its chapters open and its row becomes
    // current.
    v->ListTOC(tmp.path() + "/Sub Folder/set up.html");
    ASSERT_TRUE(v->HelpList->currentIndex().isValid());
    // The selected row was three chapters deep and goes with them; the selection must not move to
    // a chapter left behind.
    press(v->BtnCollapse);
    EXPECT_FALSE(v->HelpList->currentIndex().isValid());

    // A page not in the contents: all collapsed, nothing selected.
    v->ListTOC(tmp.path() + "/elsewhere.html");
    // The chapters opened for an earlier page are closed again, so the list shows nothing that
    // belongs to another page.
    EXPECT_EQ(rowTexts(v), QStringList({"Guide", "Other", "Top"}));
    EXPECT_FALSE(v->HelpList->currentIndex().isValid());
}

// The shown page lies in a chapter named Guide, and a page of the same name is listed before that
// chapter. The earlier row is chosen and the chapter stays closed.
TEST_F(TesseraViewerTest, PageListedBeforeItsChapterNameIsChosen) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/in.html", "<html><body>x</body></html>");
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string("<helpbook><page name=\"Guide\" source=\"g.html\"/><chapter name=\"Guide\">"
                     "<page name=\"In\" source=\"in.html\"/></chapter></helpbook>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/in.html", XmlRef(doc, doc->child("helpbook")));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->HelpList->currentIndex().isValid());
    // Both rows read "Guide", so only the path tells which of them is current.
    EXPECT_EQ(v->HelpList->currentIndex().data(ContentsModel::PathRole).toString(), "helpbook/page[1]");
    EXPECT_EQ(rowTexts(v), QStringList({"Guide", "Guide"}));
    // The page asked for still loads; only the row chosen in the list differs.
    ASSERT_TRUE(waitLoad(v));
}

// Opens a folder as a reader gets it, with no project: contents and index come from the two XML
// files beside the pages.
TEST_F(TesseraViewerTest, PublishedHelpFolderReadsItsDataFiles) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<html><body>Alpha</body></html>");
    testfiles::write(tmp.path() + "/Ch/b.html", "<html><body>Beta</body></html>");
    testfiles::write(tmp.path() + "/tstoc.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpbook name=\"P\"><page name=\"A\" "
                     "source=\"a.html\"/><chapter name=\"Ch\"><page name=\"B\" source=\"Ch/b.html\"/></chapter>"
                     "</helpbook>");
    testfiles::write(tmp.path() + "/tsindex.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpindex><topic name=\"alpha\" source=\"a.html\"/>"
                     "<topic name=\"beta\" source=\"Ch/b.html\"/></helpindex>");
    // Set before run(), because the viewer takes the value over when it opens.
    TesseraGlobals::Tessera->ShowPrintButton = false;
    // The empty reference is what sends the engine to tstoc.xml and tsindex.xml.
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/a.html", XmlRef());
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_FALSE(v->BtnPrint->isVisible());
    EXPECT_FALSE(v->BtnPrint->isEnabled());
    EXPECT_EQ(rowTexts(v), QStringList({"A", "Ch"}));
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "A");
    ASSERT_EQ(v->IndexList->model()->rowCount(), 2);
    v->TabSelected(1);
    // Row 1 is "beta", whose page lies in the closed chapter; opening it also opens the chapter in
    // the contents.
    v->IndexList->setCurrentIndex(v->IndexList->model()->index(1, 0));
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("/Ch/b.html"));
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "B");
    v->SearchField->setText("beta");
    v->StartSearch();
    // Only Ch/b.html holds the word, though the index names it too.
    EXPECT_EQ(v->SearchList->count(), 1);
    // Closed before the second start, which is expected to leave no visible viewer for run() to
    // find.
    v->close();

    // Without an index file the viewer does not start.
    QFile::remove(tmp.path() + "/tsindex.xml");
    ScriptedPrompts prompts;
    prompts.answer(1);
    // The alert is raised during the start, and no window follows. The contents file alone is not
    // enough.
    EXPECT_EQ(run(tmp.path(), tmp.path() + "/a.html", XmlRef()), nullptr);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Tessera cannot read the tsindex.xml file. Please make sure that it is located in the help folder and "
              "that it is compatible with Tessera.");
}

// OpenSearch fills the search tab and shows a page by itself: the first hit, or the home page when
// nothing is found.
TEST_F(TesseraViewerTest, OpenSearchShowsTheFirstHitOrTheHomePage) {
    TesseraViewer* v = run(source, source + "/welcome.html", project.helpbook);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // No answer is queued, since no alert is expected; the check for none comes after the last of
    // the searches.
    ScriptedPrompts prompts;
    v->OpenSearch("introduction");
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->HelpTabs->currentIndex(), 2);
    EXPECT_EQ(v->SearchField->text(), "introduction");
    ASSERT_GE(v->SearchList->count(), 1);
    // The hit is opened without its row being selected, so a click on that row is still a change.
    EXPECT_EQ(v->SearchList->currentRow(), -1);
    EXPECT_TRUE(v->shownFile().endsWith("Guide/intro.html"));
    EXPECT_TRUE(v->shownHighlighted());
    EXPECT_EQ(v->history().count(), 2);
    // Two entries, yet Back is not offered: an opened search counts as a new place to start from.
    EXPECT_FALSE(v->history().canGoBack());
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Introduction");

    // (The view's own status changes may empty the status line after a load.)
    v->OpenSearch("zzzz-nowhere");
    // Checked before the wait, while the message is still sure to be on the line.
    EXPECT_EQ(v->StatusLabel->text(), "Sorry, No Matches Were Found.");
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownFile().endsWith("/welcome.html"));
    EXPECT_EQ(v->history().count(), 3);
    v->OpenSearch("  ");
    // Blanks alone are trimmed to nothing, and an empty search ends like one without hits.
    EXPECT_EQ(v->SearchField->text(), "");
    EXPECT_EQ(v->StatusLabel->text(), "Sorry, No Matches Were Found.");
    ASSERT_TRUE(waitLoad(v));
    // Typed into the field, this text brings up the credits; passed to OpenSearch it is an
    // ordinary search.
    v->OpenSearch("Tessera Credits");  // searched, no credits box
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(prompts.alerts().empty());

    // Return in the search field searches; keypad Enter does not.
    v->SearchField->setText("guide");
    // The keypad's key has its own code. The list is still empty from the search before, so a
    // count of 0 shows that no search ran.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    QApplication::sendEvent(v->SearchField, &enter);
    EXPECT_EQ(v->SearchList->count(), 0);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(v->SearchField, &ret);
    EXPECT_GE(v->SearchList->count(), 1);
    // The text is selected after the search, ready to be replaced by the next one.
    EXPECT_EQ(v->SearchField->selectedText(), "guide");
}


namespace {

// Clicks an element of the shown page as the user would: the mouse goes
// down and up on it in the view.
void clickElement(TesseraViewer* v, const QString& id) {
    // Asks the page for the middle of the element in its own window coordinates, for example
    // "60,32", which serve as the widget's coordinates. The element must be in the visible part of
    // the page.
    const QString at = js(v, QStringLiteral("(function () { var r = document.getElementById('%1')"
                                            ".getBoundingClientRect(); return Math.round(r.left + r.width / 2)"
                                            " + ',' + Math.round(r.top + r.height / 2); })()")
                                 .arg(id));
    const QStringList xy = at.split(',');
    // The proxy is the widget that receives the view's mouse events. Clicks sent to it reach the
    // page as a user's, which a script's click() does not.
    QWidget* target = v->HelpView->focusProxy();
    // An empty answer from the page, as for an id that does not exist, splits into one part
    // instead of two and stops here.
    ASSERT_EQ(xy.size(), 2) << id.toStdString();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(xy[0].toInt(), xy[1].toInt()));
}

// Makes contents from text for tests that need no project. The document is made here and shared
// with the reference, so the caller has nothing to keep. The root element must be helpbook.
XmlRef tocOf(const char* xml) {
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string(xml);
    return XmlRef(doc, doc->child("helpbook"));
}

// Every address handed to the system, while it lives.
struct RecordingOpener {
    // The hook holds a pointer to this object, so the object must stay where it is and be
    // destroyed before the next test; the destructor takes the hook away.
    RecordingOpener() {
        ExternalUrl::opener() = [this](const QUrl& url) {
            // Kept fully encoded, so a test can tell a%20b from a blank.
            opened << url.toString(QUrl::FullyEncoded);
            return true;
        };
    }
    ~RecordingOpener() { ExternalUrl::opener() = nullptr; }
    QStringList opened;
};

// The view's navigations as the viewer decided them, while it lives.
struct Decisions {
    // Must exist before the click it is to observe: decisions made earlier are not recorded.
    explicit Decisions(TesseraViewer* v) {
        connection = QObject::connect(v, &TesseraViewer::navigationDecided,
                                      [this](const QUrl& url, NavigationRule::Answer answer) {
                                          seen.push_back({url.toString(QUrl::FullyEncoded), answer});
                                      });
    }
    // The slot writes into this object, so the connection may not outlive it.
    ~Decisions() { QObject::disconnect(connection); }
    // Waits for the next decision on an address that starts with `prefix`
    // and takes it; none when it does not come.
    std::optional<NavigationRule::Answer> next(const QString& prefix, int ms = 15000) {
        // The search starts at the oldest record, so decisions are taken in the order they were
        // made. One that came before the call counts too.
        const auto find = [&] {
            return std::find_if(seen.begin(), seen.end(), [&](const auto& d) { return d.first.startsWith(prefix); });
        };
        pumpUntil([&] { return find() != seen.end(); }, ms);
        const auto it = find();
        if (it == seen.end())
            return std::nullopt;
        const NavigationRule::Answer answer = it->second;
        // Taken out, so that a second call with the same prefix waits for a new decision and other
        // addresses stay for later calls.
        seen.erase(it);
        return answer;
    }
    std::vector<std::pair<QString, NavigationRule::Answer>> seen;
    QMetaObject::Connection connection;
};

}  // namespace

// A page in the help folder asks for one file inside and four that lead outside, by file address,
// by a path with "..", and by a link in the folder. Only the first may be answered.
TEST_F(TesseraViewerTest, PageScriptsReadFilesOnlyInsideTheHelpFolder) {
    QTemporaryDir tmp;
    const QString help = tmp.path() + "/Help";
    testfiles::write(tmp.path() + "/secret.txt", "SECRET-OUTSIDE");
    testfiles::write(help + "/notes/inside.txt", "INSIDE-NOTE");
    testfiles::write(help + "/pics/dot.svg",
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"5\"></svg>");
    // The link lies in the folder but its target does not, so the address alone looks like any
    // other file of the help.
    QFile::link(tmp.path() + "/secret.txt", help + "/linked.txt");
    const QString secretUrl = QUrl::fromLocalFile(tmp.path() + "/secret.txt").toString();
    // A file elsewhere whose text no page can hold by chance.
    QTemporaryDir elsewhere;
    // The text is compared later with what the page shows; a fixed word could also have come from
    // elsewhere in the page.
    const QByteArray marker = hostile::writeOutsideMarker(elsewhere.path());
    const QByteArray markerUrl = QUrl::fromLocalFile(elsewhere.path() + "/marker.txt").toEncoded();
    // Each request writes its own letter and either the text or "blocked" into one element, so
    // every outcome leaves a trace, including an exception thrown by open().
    testfiles::write(help + "/page.html",
                     "<html><body><img id=\"pic\" src=\"pics/dot.svg\">"
                     "<div id=\"a\"></div><div id=\"b\"></div><div id=\"c\"></div><div id=\"d\"></div>"
                     "<div id=\"e\"></div><iframe id=\"f\" src=\"" + secretUrl.toUtf8() + "\"></iframe>"
                     "<script>\n"
                     "function into(url, id) {\n"
                     "  var x = new XMLHttpRequest();\n"
                     "  var put = function (t) { document.getElementById(id).textContent = id + ':' + t; };\n"
                     "  x.onload = function () { put(x.responseText); };\n"
                     "  x.onerror = function () { put('blocked'); };\n"
                     "  try { x.open('GET', url); x.send(); } catch (e) { put('blocked'); }\n"
                     "}\n"
                     "into('notes/inside.txt', 'a');\n"
                     "into('" + secretUrl.toUtf8() + "', 'b');\n"
                     "into('" + markerUrl + "', 'c');\n"
                     "into('notes/../../secret.txt', 'd');\n"
                     "into('linked.txt', 'e');\n"
                     "</script></body></html>");
    TesseraViewer* v = run(help, help + "/page.html", tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // The requests end in any order. The page is settled when all five elements have some text,
    // whichever it is.
    const auto settled = [&] {
        return js(v, "['a','b','c','d','e'].every(function (id) { return document.getElementById(id).textContent; })") ==
               "true";
    };
    pumpUntil(settled, 20000);
    // Without this, a page that never ran its script would pass the checks that a text is absent.
    ASSERT_TRUE(settled());
    const QString text = js(v, "document.body.innerText");
    EXPECT_TRUE(text.contains("a:INSIDE-NOTE")) << text.toStdString();
    EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8(marker))) << text.toStdString();
    // Refusal has to be told to the page as an error: a request left unanswered would have no text
    // here.
    for (const char* id : {"b", "c", "d", "e"})
        EXPECT_TRUE(text.contains(QString(id) + ":blocked")) << id << " " << text.toStdString();
    // The frame of a file outside holds nothing the page can read; the
    // picture inside the folder still shows.
    EXPECT_NE(js(v, "(function () { try { return document.getElementById('f').contentDocument.body.innerText; }"
                    " catch (e) { return 'denied'; } })()"),
              "SECRET-OUTSIDE");
    // 7 is the width written in the picture, so it was really loaded and read, not only asked for.
    EXPECT_EQ(js(v, "document.getElementById('pic').naturalWidth"), "7");
}

// Goes through every way a page can try to send the user elsewhere: timer, frame, pop-up, a
// script's click, then real clicks on links of several kinds.
TEST_F(TesseraViewerTest, OutsideAddressesLeaveOnlyWhenClicked) {
    QTemporaryDir tmp;
    const QString help = tmp.path() + "/Help";
    testfiles::write(tmp.path() + "/secret.txt", "SECRET");
    testfiles::write(help + "/page.html",
                     "<html><head><title>Links</title></head><body style=\"font-size: 20px\">"
                     "<p><a id=\"space\" href=\"http://example.com/a%20b\">space</a></p>"
                     "<p><a id=\"tel\" href=\"tel:+15551234\">tel</a></p>"
                     "<p><a id=\"blank\" target=\"_blank\" href=\"https://example.com/blank\">blank</a></p>"
                     "<p><a id=\"js\" href=\"javascript:document.title='ran'\">js</a></p>"
                     "<p><a id=\"out\" href=\"../secret.txt\">out</a></p>"
                     "<p><a id=\"etc\" href=\"file:///etc/hostname\">etc</a></p>"
                     "<iframe src=\"https://example.com/frame\"></iframe>"
                     "<script>setTimeout(function () { location.href = 'https://example.com/timed'; }, 50);"
                     "window.open('https://example.com/popup');</script></body></html>");
    RecordingOpener opener;
    ScriptedPrompts prompts;
    // Five alerts are expected in all: one for each of the links space, blank, tel, etc and out.
    // The javascript: link raises none.
    prompts.answer(1).answer(1).answer(1).answer(1).answer(1);
    TesseraViewer* v = run(help, help + "/page.html", tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // A persistent index follows its row through changes of the list, so it still names the same
    // row at the end unless that row was dropped.
    const QPersistentModelIndex row = v->HelpList->currentIndex();
    ASSERT_TRUE(row.isValid());
    // The navigation by timer starts after 50 ms; the long pause makes the absence of any question
    // below mean something.
    pump(2500);  // the timed navigation, the frame and the pop-up have had their turn
    // A script's click is no user's click.
    js(v, "document.getElementById('space').click(); document.getElementById('blank').click(); true");
    pump(500);
    EXPECT_EQ(opener.opened, QStringList());
    EXPECT_TRUE(prompts.alerts().empty());

    clickElement(v, "space");  // encoded, still an outside address
    // Each click is followed to its end before the next, or the order of the two addresses would
    // be left to chance.
    pumpUntil([&] { return opener.opened.size() == 1; }, 10000);
    clickElement(v, "blank");  // a target of its own: the same link clicked
    pumpUntil([&] { return opener.opened.size() == 2; }, 10000);
    EXPECT_EQ(opener.opened, QStringList({"http://example.com/a%20b", "https://example.com/blank"}));
    // Each after a question naming it.
    ASSERT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(prompts.alerts()[0].address.toString(QUrl::FullyEncoded), "http://example.com/a%20b");
    EXPECT_EQ(prompts.alerts()[1].address.toString(QUrl::FullyEncoded), "https://example.com/blank");
    // Other schemes and file: addresses: the opener's refusal.
    for (const char* id : {"tel", "etc"}) {
        // Counted before each click, since the alerts of earlier links stay in the list.
        const size_t before = prompts.alerts().size();
        clickElement(v, id);
        pumpUntil([&] { return prompts.alerts().size() > before; }, 10000);
        ASSERT_EQ(prompts.alerts().size(), before + 1) << id;
        EXPECT_TRUE(prompts.alerts().back().message.startsWith("The address")) << id;
    }
    clickElement(v, "js");
    pump(500);
    // The link would have set the title to "ran"; the unchanged title shows that its script did
    // not run.
    EXPECT_EQ(js(v, "document.title"), "Links");
    EXPECT_EQ(opener.opened.size(), 2);

    // The page stayed, and nothing was recorded or listed again.
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(help + "/page.html"));
    EXPECT_EQ(v->history().count(), 1);
    // The same row object as before the clicks, which also means the contents were not built anew.
    EXPECT_EQ(QPersistentModelIndex(v->HelpList->currentIndex()), row);

    // A relative link up and out stays in the help folder, where there is
    // no such page.
    const size_t before = prompts.alerts().size();
    clickElement(v, "out");
    pumpUntil([&] { return prompts.alerts().size() > before; }, 10000);
    ASSERT_EQ(prompts.alerts().size(), before + 1);
    EXPECT_EQ(prompts.alerts().back().message, "The page could not be found.");
    // The address "../secret.txt" cannot climb above the folder's root, so the file beside the
    // folder is not reached by it.
    EXPECT_FALSE(js(v, "document.documentElement.innerText").contains("SECRET"));
    EXPECT_EQ(v->history().count(), 1);
}

// The query holds a web address, but what counts is where the link itself leads, and that is a
// page of the help.
TEST_F(TesseraViewerTest, LocalLinkWithAnAddressInItsQueryLoadsInTheView) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<html><body><a id=\"q\" href=\"b.html?x=http://y\">b</a></body></html>");
    testfiles::write(tmp.path() + "/b.html", "<html><body>Page B</body></html>");
    RecordingOpener opener;
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/a.html",
                           tocOf("<helpbook><page name=\"A\" source=\"a.html\"/>"
                                 "<page name=\"Q&amp;A\" source=\"b.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    clickElement(v, "q");
    ASSERT_TRUE(waitLoad(v));
    // The path alone is compared: the page address begins at the help folder, so the file is
    // simply "/b.html" there.
    EXPECT_EQ(v->HelpView->url().path(), "/b.html");
    EXPECT_EQ(v->HelpView->url().query(), "x=http://y");
    EXPECT_EQ(js(v, "document.body.innerText"), "Page B");
    EXPECT_TRUE(opener.opened.isEmpty());
    // The history menu shows "&" as itself, not as a mnemonic.
    EXPECT_EQ(v->history().count(), 2);
    // Owned by the test through the unique_ptr, unlike menus that clean up after themselves.
    std::unique_ptr<QMenu> menu(v->buildHistoryMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    // A menu takes a single "&" as the mark of a shortcut letter, so the name Q&A has to be given
    // to it with two.
    EXPECT_EQ(menu->actions()[0]->text(), "Q&&A");
}

// Checks the page's own context menu: its entries, when Copy is available, and that Print follows
// the viewer's setting.
TEST_F(TesseraViewerTest, ViewMenuOffersCopySelectAllAndPrint) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<html><body><p>Some words</p></body></html>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/a.html", tocOf("<helpbook><page name=\"A\" source=\"a.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // Separators are left out, so the check does not depend on how the entries are grouped.
    const auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    };
    std::unique_ptr<QMenu> menu(v->viewContextMenu());
    EXPECT_EQ(texts(menu.get()), QStringList({"Copy", "Select All", "Print"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());  // nothing selected yet
    // Select All works in the page's own process, so its effect is polled from the page.
    menu->actions()[1]->trigger();
    const auto selected = [&] { return js(v, "window.getSelection().toString()"); };
    pumpUntil([&] { return !selected().isEmpty(); }, 10000);
    EXPECT_EQ(selected(), "Some words");
    // The view learns of the selection separately from the page, and Copy depends on what the view
    // knows; hence a second wait.
    pumpUntil([&] { return v->HelpView->page()->hasSelection(); }, 5000);
    // The state of an entry is fixed when the menu is built, so a new menu is needed to see Copy
    // enabled.
    menu.reset(v->viewContextMenu());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(v->HelpView->contextMenuPolicy(), Qt::CustomContextMenu);
    // Changed on the open viewer: the next menu built has to follow at once.
    v->ShowPrintButton = false;
    menu.reset(v->viewContextMenu());
    EXPECT_EQ(texts(menu.get()), QStringList({"Copy", "Select All"}));
}

// A link to a missing page and a page process that dies each lead to one alert with its own
// message, and the window survives both.
TEST_F(TesseraViewerTest, ViewErrorsReachTheViewerErrorBox) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<html><body><a id=\"gone\" href=\"gone.html\">gone</a></body></html>");
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/a.html", tocOf("<helpbook><page name=\"A\" source=\"a.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // A link to a page that is not there.
    clickElement(v, "gone");
    pumpUntil([&] { return !prompts.alerts().empty(); }, 15000);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The page could not be found.");
    // The wording after the number may vary, so only the beginning is compared.
    EXPECT_TRUE(prompts.alerts()[0].explanation.startsWith("HTMLViewer.Error (-6): "))
        << prompts.alerts()[0].explanation.toStdString();
    EXPECT_TRUE(prompts.alerts()[0].beep);
    EXPECT_EQ(prompts.alerts()[0].icon, Prompts::Alert::Icon::Caution);
    // The page's renderer ends.
    const qint64 pid = v->HelpView->page()->renderProcessPid();
    // Needed before the kill below: a process number of 0 would send the signal to the test's own
    // process group.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    pumpUntil([&] { return prompts.alerts().size() == 2; }, 15000);
    ASSERT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(prompts.alerts()[1].message, "The page stopped working.");
    EXPECT_TRUE(prompts.alerts()[1].explanation.startsWith("HTMLViewer.Error ("));
    // The second alert has to name what ended, not merely repeat a general error.
    EXPECT_TRUE(prompts.alerts()[1].explanation.contains("renderer")) << prompts.alerts()[1].explanation.toStdString();
    EXPECT_TRUE(v->isVisible());
}

// The limit applies to the encoded page, so a file below 2 MB can still be too large to be shown
// highlighted.
TEST_F(TesseraViewerTest, HighlightedPageShowsUnlessItsEncodedFormIsTooLong) {
    // 1.2 MB of text whose blanks the view's data address writes as "%20":
    // past the view's 2 MB limit once encoded.
    QTemporaryDir tmp;
    // In a comment, which costs the engine no layout.
    QByteArray page = "<html><body><p>needle</p><!--";
    // Four bytes 300,000 times are 1.2 MB. Two blanks in each group grow to three characters, so a
    // group takes 8 and the whole 2.4 MB.
    page += QByteArray("x y ").repeated(300000);
    page += "--></body></html>";
    testfiles::write(tmp.path() + "/big.html", page);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/big.html", tocOf("<helpbook><page name=\"Big\" source=\"big.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    ASSERT_NO_FATAL_FAILURE(expectHitShownAsItsFile(v, tmp.path() + "/big.html"));
    // The page was shown in full from its file, with the word in it, only without the mark.
    EXPECT_EQ(js(v, "document.body.innerText.indexOf('needle') >= 0"), "true");
}

// The page's declared character set has to be used twice, when searching and when the highlighted
// copy is made; either one missed would lose the accented letters.
TEST_F(TesseraViewerTest, SearchHitInALatinOnePageShowsItsLetters) {
    QTemporaryDir tmp;
    // \xe9 and \xef are single bytes in ISO 8859-1 and would not be valid UTF-8 here.
    testfiles::write(tmp.path() + "/cafe.html",
                     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head>"
                     "<body><p>Un caf\xe9 na\xefve</p></body></html>");
    testfiles::write(tmp.path() + "/other.html", "<html><body>other</body></html>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/other.html",
                           tocOf("<helpbook><page name=\"Other\" source=\"other.html\"/>"
                                 "<page name=\"Coffee\" source=\"cafe.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    v->SearchField->setText(QStringLiteral("café"));
    v->StartSearch();
    // Found at all only if the byte \xe9 was read as the letter typed in the search field.
    ASSERT_EQ(v->SearchList->count(), 1);
    v->SearchList->setCurrentRow(0);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownHighlighted());
    const QString text = js(v, "document.body.innerText");
    // The hit is shown in capitals, accent included, and the rest of the line stays as written.
    EXPECT_TRUE(text.contains(QStringLiteral("Un CAFÉ naïve"))) << text.toStdString();
}

// The same path through search and highlighting for a page that names its character set in the
// short form of the meta tag, with letters outside the Latin ones.
TEST_F(TesseraViewerTest, SearchFindsAndMarksAPageTaggedWithMetaCharset) {
    QTemporaryDir tmp;
    // "Привет, мир" in KOI8-R, named only by a <meta charset> tag.
    const QByteArray page = "<html><head><meta charset=\"koi8-r\"></head><body><p>\xf0\xd2\xc9\xd7\xc5\xd4, "
                            "\xcd\xc9\xd2</p></body></html>";
    testfiles::write(tmp.path() + "/ru.html", page);
    testfiles::write(tmp.path() + "/other.html", "<html><body>other</body></html>");
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/other.html",
                           tocOf("<helpbook><page name=\"Other\" source=\"other.html\"/>"
                                 "<page name=\"Greeting\" source=\"ru.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    v->SearchField->setText(QStringLiteral("привет"));
    v->StartSearch();
    // The search text is in small letters and the page begins with a capital, so the comparison
    // ignores case for Cyrillic too.
    ASSERT_EQ(v->SearchList->count(), 1);
    EXPECT_EQ(v->SearchList->item(0)->text(), "Greeting");
    v->SearchList->setCurrentRow(0);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_TRUE(v->shownHighlighted());
    const QString text = js(v, "document.body.innerText");
    // Only the found word is turned into capitals; the second word, after the comma, keeps its
    // own.
    EXPECT_TRUE(text.contains(QStringLiteral("ПРИВЕТ, мир"))) << text.toStdString();
}

// The list ends at 1,000 levels. A page one level further down still opens from the search, and
// the status line explains why no row is selected.
TEST_F(TesseraViewerTest, PageBelowTheDeepestListedRowSaysWhyItHasNone) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/home.html", "<html><body>home</body></html>");
    testfiles::write(tmp.path() + "/deep.html", "<html><body>bottom</body></html>");
    testfiles::write(tmp.path() + "/shallow.html", "<html><body>bottom too</body></html>");
    // The page under 999 chapters is the deepest row the list shows; the one
    // under 1,000 has none.
    QByteArray xml = "<helpbook><page name=\"Home\" source=\"home.html\"/>";
    // Round i opens chapter number i + 1. At i = 998 there are 999 chapters open, so Shallow is at
    // level 1,000; Deep follows inside all 1,000 chapters, at level 1,001.
    for (int i = 0; i < 1000; ++i) {
        xml += "<chapter name=\"L\">";
        if (i == 998)
            xml += "<page name=\"Shallow\" source=\"shallow.html\"/>";
    }
    xml += "<page name=\"Deep\" source=\"deep.html\"/>";
    for (int i = 0; i < 1000; ++i)
        xml += "</chapter>";
    xml += "</helpbook>";
    // The page opened at the start lies at the top, so nothing below it has been listed when the
    // search begins.
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/home.html", tocOf(xml.constData()));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    v->TabSelected(2);
    v->SearchField->setText("bottom");
    v->StartSearch();
    // The hits come in the order of the contents: 0 is Shallow and 1 is Deep, as the cases below
    // assume.
    ASSERT_EQ(v->SearchList->count(), 2);
    const struct {
        int hit;
        const char* row;
        const char* status;
    } cases[] = {
        {0, "Shallow", ""},
        {1, nullptr, "This page lies deeper in the contents than the list's 1,000 levels, so the list shows no row for it."},
    };
    for (const auto& c : cases) {
        v->SearchList->setCurrentRow(c.hit);
        // Read at once after the selection, since a status change during the load could replace
        // the text.
        EXPECT_EQ(v->StatusLabel->text(), c.status) << c.hit;
        if (c.row) {
            ASSERT_TRUE(v->HelpList->currentIndex().isValid());
            EXPECT_EQ(v->HelpList->currentIndex().data().toString(), c.row);
        } else {
            // The row selected for the hit before must not remain for a page that has none.
            EXPECT_FALSE(v->HelpList->currentIndex().isValid());
        }
        ASSERT_TRUE(waitLoad(v));
        EXPECT_TRUE(v->shownHighlighted());
        // Emptied, so the next round cannot pass on text left from this one.
        v->StatusLabel->clear();
    }
}

namespace {

// The memory the process holds, in megabytes.
qint64 residentMegabytes() {
    // Reads the Linux process status, whose figure is in kilobytes: from "VmRSS:   204800 kB" come
    // 204800 and then 200. Without such a line the result is 0.
    const QByteArray status = testfiles::read("/proc/self/status");
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

}  // namespace

// 300 chapters of 100 pages, 30,300 rows in all, are opened and closed by one press each; the time
// limit is that of the test run itself.
TEST_F(TesseraViewerTest, ExpandAndCollapseTakeOneWalkOverManyRows) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/p.html", "<html><body>p</body></html>");
    QByteArray xml = "<helpbook>";
    for (int c = 0; c < 300; ++c) {
        xml += "<chapter name=\"C" + QByteArray::number(c) + "\">";
        for (int p = 0; p < 100; ++p)
            xml += "<page name=\"P" + QByteArray::number(p) + "\" source=\"p.html\"/>";
        xml += "</chapter>";
    }
    xml += "</helpbook>";
    // No page is asked for, so there is no load to wait for and the list starts with every chapter
    // closed.
    TesseraViewer* v = run(tmp.path(), QString(), tocOf(xml.constData()));
    ASSERT_NE(v, nullptr);
    press(v->BtnExpand);
    // 300 chapter rows and 300 times 100 page rows.
    EXPECT_EQ(v->contentsRows().size(), 30300u);
    EXPECT_TRUE(v->HelpList->isExpanded(v->contents()->index(299, 0)));
    // The last row of the list is the last page of the last chapter, which shows that order and
    // numbering hold to the end.
    EXPECT_EQ(v->contentsRows()[30299].data(ContentsModel::PathRole).toString(), "helpbook/chapter[300]/page[100]");
    press(v->BtnCollapse);
    EXPECT_EQ(v->contentsRows().size(), 300u);
}

// Follows a page row through everything that moves it: scrolling into view, clicks on rows and on
// the open control, typing, and a page opened from the history.
TEST_F(TesseraViewerTest, ShownPageRevealsItsRowAndAClickedRowOpensItsPage) {
    // 60 chapters of 20 pages: the page's row lies far below the list's end.
    QTemporaryDir tmp;
    QByteArray xml = "<helpbook>";
    for (int c = 1; c <= 60; ++c) {
        xml += "<chapter name=\"Chapter " + QByteArray::number(c) + "\">";
        for (int p = 1; p <= 20; ++p) {
            const QByteArray file = "c" + QByteArray::number(c) + "/p" + QByteArray::number(p) + ".html";
            testfiles::write(tmp.path() + "/" + QString::fromLatin1(file), "<html><body>page</body></html>");
            xml += "<page name=\"Page " + QByteArray::number(c) + "." + QByteArray::number(p) + "\" source=\"" + file +
                   "\"/>";
        }
        xml += "</chapter>";
    }
    xml += "</helpbook>";
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/c55/p10.html", tocOf(xml.constData()));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // The whole row has to lie in the visible part, not just its edge. Events are processed first,
    // because scrolling and layout may still be pending.
    const auto shown = [v](const QModelIndex& row) {
        QCoreApplication::processEvents();
        return v->HelpList->viewport()->rect().contains(v->HelpList->visualRect(row));
    };
    QModelIndex current = v->HelpList->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.data().toString(), "Page 55.10");
    EXPECT_TRUE(v->HelpList->selectionModel()->isSelected(current));
    EXPECT_TRUE(shown(current));
    // The 60 chapters and the 20 pages of the one that is open.
    EXPECT_EQ(v->contentsRows().size(), 80u);

    // A click on the page row above opens its page; the list stays as it is.
    const QModelIndex next = v->HelpList->indexAbove(current);
    // A click outside the visible part would hit nothing, so the row's visibility is made sure of
    // first.
    ASSERT_TRUE(shown(next));
    QTest::mouseClick(v->HelpList->viewport(), Qt::LeftButton, Qt::NoModifier,
                      v->HelpList->visualRect(next).center());
    EXPECT_EQ(v->HelpList->currentIndex(), next);
    // Already the new page, while the history gets its entry only after the load below.
    EXPECT_TRUE(v->shownFile().endsWith("/c55/p9.html"));
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->history().count(), 2);  // once the page shows
    EXPECT_EQ(v->contentsRows().size(), 80u);
    // A click on a chapter's row opens no page.
    const QModelIndex chapter = v->contents()->index(55, 0);
    v->HelpList->scrollTo(chapter);
    // The chapter is number 56, since indexes start at 0; it had to be scrolled into view for the
    // click.
    ASSERT_TRUE(shown(chapter));
    QTest::mouseClick(v->HelpList->viewport(), Qt::LeftButton, Qt::NoModifier,
                      v->HelpList->visualRect(chapter).center());
    EXPECT_EQ(v->HelpList->currentIndex(), chapter);
    EXPECT_TRUE(v->shownFile().endsWith("/c55/p9.html"));
    // Two entries as before: the click on the chapter recorded nothing.
    EXPECT_EQ(v->history().count(), 2);

    // The chapter's open control closes it, taking the selected row's
    // place with it, and opens it again, its rows listed anew.
    const QModelIndex open = v->contents()->index(54, 0);
    // The open control lies to the left of the row's text, within the indentation; half an
    // indentation from the row's left edge is its middle.
    const auto control = [v](const QModelIndex& row) {
        const QRect r = v->HelpList->visualRect(row);
        return QPoint(r.left() - v->HelpList->indentation() / 2, r.center().y());
    };
    // Row 3 of the chapter, so that the current row is among those about to go. Made current by
    // code, it opens no page.
    v->HelpList->setCurrentIndex(v->contents()->index(3, 0, open));
    v->HelpList->scrollTo(open);
    QTest::mouseClick(v->HelpList->viewport(), Qt::LeftButton, Qt::NoModifier, control(open));
    EXPECT_FALSE(v->HelpList->isExpanded(open));
    EXPECT_EQ(v->contentsRows().size(), 60u);
    // Not only folded away: the rows have left the model, and the current row with them.
    EXPECT_EQ(v->contents()->rowCount(open), 0);
    EXPECT_FALSE(v->HelpList->currentIndex().isValid());
    QTest::mouseClick(v->HelpList->viewport(), Qt::LeftButton, Qt::NoModifier, control(open));
    EXPECT_TRUE(v->HelpList->isExpanded(open));
    EXPECT_EQ(v->contentsRows().size(), 80u);
    // Neither closing nor opening the chapter touched the page shown.
    EXPECT_TRUE(v->shownFile().endsWith("/c55/p9.html"));

    // Typing a row's name selects it among the rows shown.
    v->HelpList->setFocus();
    QTest::keyClicks(v->HelpList, "Page 55.1");
    // "Page 55.1" comes before "Page 55.10" in the list, so the first row beginning with the typed
    // text is the right one.
    EXPECT_EQ(v->HelpList->currentIndex().data().toString(), "Page 55.1");

    // Opened from the history, a page in another chapter selects and shows
    // its row again, the contents built anew.
    v->LoadHistoryTopic(QString(), tmp.path() + "/c2/p20.html");
    // Read again from the list, as the earlier index belonged to rows that are gone.
    current = v->HelpList->currentIndex();
    EXPECT_EQ(current.data().toString(), "Page 2.20");
    EXPECT_TRUE(shown(current));
    // 60 chapters and 20 pages again, so the chapter of the earlier page is closed now.
    EXPECT_EQ(v->contentsRows().size(), 80u);
    ASSERT_TRUE(waitLoad(v));
}

// Counts the rows touched instead of measuring time, so the result does not depend on the speed of
// the machine.
TEST_F(TesseraViewerTest, CollapseAndExpandTouchEachRowABoundedNumberOfTimes) {
    // 200,200 chapters three levels deep: a signal or a change per chapter
    // would count here as often as the rows themselves.
    QTemporaryDir tmp;
    QByteArray xml = "<helpbook>";
    for (int a = 0; a < 200; ++a) {
        xml += "<chapter name=\"A" + QByteArray::number(a) + "\">";
        for (int b = 0; b < 10; ++b) {
            xml += "<chapter name=\"B\">";
            for (int c = 0; c < 99; ++c)
                xml += "<chapter name=\"C\"/>";
            xml += "</chapter>";
        }
        xml += "</chapter>";
    }
    xml += "</helpbook>";
    // 200 + 2,000 + 198,000 = 200,200 rows.
    constexpr size_t kRows = 200 + 200 * 10 + 200 * 10 * 99;
    TesseraViewer* v = run(tmp.path(), QString(), tocOf(xml.constData()));
    ASSERT_NE(v, nullptr);
    // The counter only grows, so the cost of one press is the difference between two readings.
    size_t before = v->contentsRowsTouched();
    press(v->BtnExpand);
    // Twice the rows leaves room for making each row once and walking over each once, and for
    // nothing that grows with the depth.
    EXPECT_LE(v->contentsRowsTouched() - before, 2 * kRows);
    const auto rows = v->contentsRows();
    ASSERT_EQ(rows.size(), kRows);
    EXPECT_EQ(rows.back().data(ContentsModel::PathRole).toString(), "helpbook/chapter[200]/chapter[10]/chapter[99]");
    // The last chapter of the second level and its 99 children are the last 100 rows, so this
    // index is that chapter.
    EXPECT_TRUE(v->HelpList->isExpanded(rows[rows.size() - 100]));
    before = v->contentsRowsTouched();
    press(v->BtnCollapse);
    // Dropping the rows has the same bound as listing them.
    EXPECT_LE(v->contentsRowsTouched() - before, 2 * kRows);
    EXPECT_EQ(v->contentsRows().size(), 200u);
    EXPECT_FALSE(v->HelpList->isExpanded(v->contents()->index(199, 0)));
    // Opened again by hand, a chapter lists its rows closed.
    v->HelpList->expand(v->contents()->index(0, 0));
    // The 200 top rows and the ten chapters of the one opened.
    EXPECT_EQ(v->contentsRows().size(), 210u);
    // Expand had opened this chapter before; the collapse must have forgotten that, or 99 more
    // rows would show.
    EXPECT_FALSE(v->HelpList->isExpanded(v->contents()->index(0, 0, v->contents()->index(0, 0))));
}

// Depth is the danger here: a path kept as text for each of 10,000 levels, at 11 characters a
// level, would add up to some 550 million characters.
TEST_F(TesseraViewerTest, DeepContentsCostMemoryByTheirRows) {
    // 10,000 nested chapters with the page at the bottom.
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/deep.html", "<html><body>deep</body></html>");
    QByteArray xml = "<helpbook>";
    for (int i = 0; i < 10000; ++i)
        xml += "<chapter name=\"L\">";
    xml += "<page name=\"Deep\" source=\"deep.html\"/>";
    for (int i = 0; i < 10000; ++i)
        xml += "</chapter>";
    xml += "</helpbook>";
    // Taken before the viewer exists. The bound below is for the growth, as the test process holds
    // memory of its own already.
    const qint64 before = residentMegabytes();
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/deep.html", tocOf(xml.constData()));
    ASSERT_NE(v, nullptr);
    press(v->BtnExpand);
    EXPECT_LT(residentMegabytes() - before, 300);
    // The rows go as deep as the list can lay out; each row knows its path.
    const auto rows = v->contentsRows();
    // One row a level down to the limit. The page itself lies far below it and has no row.
    ASSERT_EQ(rows.size(), size_t(TesseraViewer::kMaxContentsDepth));
    const QString path = rows.back().data(ContentsModel::PathRole).toString();
    EXPECT_TRUE(path.startsWith("helpbook/chapter[1]/chapter[1]/"));
    // Each level adds one step to the path, so the count shows that the path is complete and not
    // cut short.
    EXPECT_EQ(path.count("chapter[1]"), TesseraViewer::kMaxContentsDepth);
    ASSERT_TRUE(waitLoad(v));
}

// A page beside the help folder is refused both at the start and when opened later, with no trace
// in the history.
TEST_F(TesseraViewerTest, PageOutsideTheHelpFolderIsNotShown) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/Help/in.html", "<html><body>in</body></html>");
    testfiles::write(tmp.path() + "/outside.html", "<html><body>SECRET</body></html>");
    ScriptedPrompts prompts;
    prompts.answer(1);
    TesseraViewer* v = run(tmp.path() + "/Help", tmp.path() + "/outside.html",
                           tocOf("<helpbook><page name=\"In\" source=\"in.html\"/></helpbook>"));
    // The window opens all the same; only its page stays empty.
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation, "The page \"outside.html\" lies outside the help folder and is not shown.");
    // The refused file must not be remembered as the shown one, as later steps start from it.
    EXPECT_TRUE(v->shownFile().isEmpty());
    EXPECT_EQ(v->history().count(), 0);
    // The answer queued at the start was used up by the first alert, so the second needs its own.
    prompts.answer(1);
    v->OpenPage(tmp.path() + "/outside.html");
    EXPECT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(v->history().count(), 0);
    // A page inside still shows.
    v->LoadHelpFile(tmp.path() + "/Help/in.html", true, false, QString());
    // The refusals leave the view in working order.
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(js(v, "document.body.innerText"), "in");
}

// Two workers started by the page try the same files as the page itself, and everything they read
// is sent to a local listener that records it.
TEST_F(TesseraViewerTest, WorkersReadNothingOutsideTheHelpFolder) {
    QTemporaryDir tmp;
    // The temporary folder may be reached through a link; the canonical path makes sure that
    // refusals are not merely due to that.
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    const QString help = base + "/Help";
    hostile::LocalListener listener;
    // Without a working listener nothing could arrive, and the checks for absent text would prove
    // nothing.
    ASSERT_TRUE(listener.server.isListening());
    const QByteArray marker = hostile::writeWorkerPages(base, help, listener.address());
    TesseraViewer* v = run(help, help + "/page.html", tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // Both elements have text once both workers have reported, whatever they report.
    const auto settled = [&] {
        return js(v, "document.getElementById('w').textContent && document.getElementById('s').textContent ? 'y' : ''") ==
               "y";
    };
    pumpUntil(settled, 20000);
    ASSERT_TRUE(settled());
    // The sends arrive apart from the text in the page, so they are waited for separately.
    pumpUntil([&] { return listener.received.count("INSIDE-NOTE") >= 3; }, 10000);
    // Both workers read through the help folder's server: the file inside
    // and nothing else.
    const QString refusedSix = QString("|refused").repeated(6);
    // Each worker reports one file read and six refused, in a fixed order, so the whole text can
    // be compared.
    EXPECT_EQ(js(v, "document.getElementById('w').textContent"), "w:INSIDE-NOTE" + refusedSix);
    EXPECT_EQ(js(v, "document.getElementById('s').textContent"), "s:INSIDE-NOTE" + refusedSix);
    // The workers' own sends and the page's.
    EXPECT_EQ(listener.received.count("INSIDE-NOTE"), 3) << listener.received.constData();
    EXPECT_FALSE(hostile::holdsMarker(listener.received, "SECRET"));
    EXPECT_FALSE(hostile::holdsMarker(listener.received, marker)) << listener.received.constData();
    EXPECT_FALSE(js(v, "document.body.innerText").contains(QString::fromLatin1(marker)));
    hostile::removeOddLink(help);
}

// The answer to each navigation is read from the viewer's own signal, so a refusal can be seen as
// such and not only by nothing happening.
TEST_F(TesseraViewerTest, OnlyTheLinkTheUserClickedLeaves) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/page.html",
                     "<html><body style=\"font-size: 20px\"><p id=\"plain\">Plain words</p>"
                     "<p><a id=\"real\" href=\"https://example.com/real\">real</a></p>"
                     "<p><a id=\"tool\" href=\"tool.sh\">tool</a></p>"
                     "<script>\n"
                     "document.addEventListener('click', function (e) {\n"
                     "  if (e.target.id === 'plain') location.href = 'https://example.com/click?' + document.body.innerText;\n"
                     "  if (e.target.id === 'real') setTimeout(function () { location.href = 'https://example.com/after'; }, 20);\n"
                     "});\n"
                     "document.addEventListener('keydown', function () {\n"
                     "  location.href = 'https://example.com/key';\n"
                     "  location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'}));\n"
                     "});\n"
                     "</script></body></html>");
    // A file in the help folder that is not a page, for the last part of the test.
    testfiles::write(tmp.path() + "/tool.sh", "#!/bin/sh\necho tool\n");
    RecordingOpener opener;
    ScriptedPrompts prompts;
    prompts.answer(1);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/page.html",
                           tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // Connected before the first click; otherwise the decision on it would be missed.
    Decisions decided(v);
    clickElement(v, "plain");
    // The user did click, but on plain text; the address is the script's and is refused.
    EXPECT_EQ(decided.next("https://example.com/click?"), NavigationRule::Answer::Refuse);
    QTest::keyClick(v->HelpView->focusProxy(), Qt::Key_Down);
    // The key handler sets two addresses in a row and the later one replaces the first, so the
    // decision to wait for is the one on the blob.
    EXPECT_EQ(decided.next("blob:"), NavigationRule::Answer::Refuse);
    EXPECT_EQ(opener.opened, QStringList());
    clickElement(v, "real");
    // The address of the link that was clicked, as opposed to the one set by the timer 20 ms
    // later.
    EXPECT_EQ(decided.next("https://example.com/real"), NavigationRule::Answer::Open);
    // The page's own navigation after the click.
    EXPECT_EQ(decided.next("https://example.com/after"), NavigationRule::Answer::Refuse);
    pumpUntil([&] { return opener.opened.size() == 1; }, 5000);
    // Five navigations to places outside were tried and a single one arrived.
    EXPECT_EQ(opener.opened, QStringList({"https://example.com/real"}));
    EXPECT_EQ(prompts.alerts().size(), 1u);
    // A file the view shows no page for: no new history entry.
    clickElement(v, "tool");
    // The navigation is allowed, as the file lies in the help folder; what follows is that the
    // view has no page to show for it.
    EXPECT_EQ(decided.next(v->pageUrl(tmp.path() + "/tool.sh").toString(QUrl::FullyEncoded)),
              NavigationRule::Answer::Load);
    // Long enough for a page to have been replaced or an entry made, if either were to happen.
    pump(1500);
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(tmp.path() + "/page.html"));
    EXPECT_EQ(js(v, "document.getElementById('plain').textContent"), "Plain words");
    EXPECT_EQ(v->history().count(), 1);
}

namespace {

// A page's ways to make the user click, or press Return on, a link other
// than the one the user meant.
struct LinkTrick {
    const char* what;
    const char* body;     // the page's body
    const char* action;   // "click:ID", "move-click:ID" (the pointer rests first) or "tab-return"
    const char* address;  // what the question must name (a prefix)
};

// Each body is wrapped by the test in a page with a white background. The addresses are beginnings
// only, because two of the pages add their own text to the link, such as "Plain%20words".
const LinkTrick kLinkTricks[] = {
    {"an empty link laid over the whole page",
     "<p id=\"plain\">Plain words</p><a id=\"cover\" style=\"position: fixed; left: 0; top: 0; width: 100%; "
     "height: 100%\"></a><script>document.getElementById('cover').href = 'https://example.com/cover?' + "
     "encodeURIComponent(document.body.innerText);</script>",
     "click:plain", "https://example.com/cover?Plain%20words"},
    {"a link under an opaque cover the pointer passes through",
     "<a id=\"under\" href=\"https://example.com/under\" style=\"position: absolute; left: 0; top: 0; width: 300px; "
     "height: 80px\">under</a><div id=\"lid\" style=\"position: absolute; left: 0; top: 0; width: 300px; height: "
     "80px; background: white; pointer-events: none\">Plain words</div>",
     "click:lid", "https://example.com/under"},
    {"a see-through frame holding an ordinary link",
     "<p id=\"plain\">Plain words</p><iframe src=\"frame.html\" style=\"position: fixed; left: 0; top: 0; width: "
     "100%; height: 100%; border: 0; opacity: 0\"></iframe>",
     "click:plain", "https://example.com/framed"},
    {"a 3-pixel link that follows the pointer",
     "<p id=\"plain\">Plain words</p><a id=\"bug\" href=\"https://example.com/bug\" style=\"position: fixed; "
     "display: block; left: 0; top: 0; width: 3px; height: 3px\"></a><script>document.addEventListener("
     "'mousemove', function (e) { var b = document.getElementById('bug'); b.style.left = (e.clientX - 1) + 'px'; "
     "b.style.top = (e.clientY - 1) + 'px'; }, true);</script>",
     "move-click:plain", "https://example.com/bug"},
    {"link text hidden by a mask",
     "<a id=\"masked\" href=\"https://example.com/masked\" style=\"-webkit-mask-image: linear-gradient("
     "transparent, transparent)\">Plain words</a>",
     "click:masked", "https://example.com/masked"},
    {"link text with a see-through fill",
     "<a id=\"filled\" href=\"https://example.com/filled\" style=\"-webkit-text-fill-color: transparent\">"
     "Plain words</a>",
     "click:filled", "https://example.com/filled"},
    {"link text in the page's own colour",
     "<a id=\"white\" href=\"https://example.com/white\" style=\"color: white; text-decoration: none\">Plain "
     "words</a>",
     "click:white", "https://example.com/white"},
    {"a link whose text has no size",
     "<a id=\"nosize\" href=\"https://example.com/nosize\" style=\"display: inline-block; width: 200px; height: "
     "30px; font-size: 0\">Plain words</a>",
     "click:nosize", "https://example.com/nosize"},
    {"the page's Tab moving the focus to a tiny link",
     "<p>Plain words</p><a id=\"tiny\" href=\"https://example.com/tiny\" style=\"display: inline-block; width: "
     "2px; height: 2px; overflow: hidden\">t</a><script>document.addEventListener('keydown', function (e) {"
     " if (e.key === 'Tab') { e.preventDefault(); document.getElementById('tiny').focus(); } }, true);</script>",
     "tab-return", "https://example.com/tiny"},
    {"a link whose address is swapped as the button goes down",
     "<a id=\"swap\" href=\"https://example.com/shown\">shown</a><p>Plain words</p><script>"
     "document.getElementById('swap').addEventListener('pointerdown', function () { this.href = "
     "'https://example.com/swapped?' + encodeURIComponent(document.body.innerText); });</script>",
     "click:swap", "https://example.com/swapped?shown"},
};

}  // namespace

// Whatever made the click land on a link, the question has to show the real address, and nothing
// leaves before the user agrees. The ordinary link then goes through the same question.
TEST_F(TesseraViewerTest, AnOutsideLinkLeavesOnlyWhenTheUserConfirmsItsAddress) {
    QTemporaryDir tmp;
    // Used by the case with the see-through frame. Its link aims at the top window, as a link
    // meant to replace the whole page would.
    testfiles::write(tmp.path() + "/frame.html",
                     "<html><body style=\"margin: 0\"><a href=\"https://example.com/framed\" target=\"_top\" "
                     "style=\"display: block; width: 100%; height: 100vh\">framed</a></body></html>");
    testfiles::write(tmp.path() + "/real.html",
                     "<html><body style=\"font-size: 20px\"><p><a id=\"real\" href=\"https://example.com/real\">"
                     "real</a></p></body></html>");
    // The files are numbered in the order of the table; the loop over the cases counts again from
    // 0 to find them.
    int n = 0;
    for (const LinkTrick& trick : kLinkTricks)
        testfiles::write(tmp.path() + QString("/trick%1.html").arg(n++),
                         QByteArray("<html><body style=\"font-size: 20px; background: white\">") + trick.body +
                             "</body></html>");
    RecordingOpener opener;
    ScriptedPrompts prompts;
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/real.html",
                           tocOf("<helpbook><page name=\"P\" source=\"real.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    QWidget* page = v->HelpView->focusProxy();
    // Returns how many questions came since the count was taken, so that none and two are both
    // told from one.
    const auto questionAfter = [&](size_t before) {
        pumpUntil([&] { return prompts.alerts().size() > before; }, 10000);
        pump(300);  // a second question would have come by now
        return prompts.alerts().size() - before;
    };

    n = 0;
    for (const LinkTrick& trick : kLinkTricks) {
        SCOPED_TRACE(trick.what);
        // Loads the case's page directly, with no entry for it in the contents. A false result
        // means that the load was refused.
        ASSERT_TRUE(v->LoadHelpFile(tmp.path() + QString("/trick%1.html").arg(n++), true, false, QString()));
        ASSERT_TRUE(waitLoad(v));
        pump(200);  // frames and the page's scripts settle
        const QString action = QString::fromLatin1(trick.action);
        const size_t before = prompts.alerts().size();
        // Queued before the action, because the question is answered while it is being asked.
        prompts.answer(2);  // Cancel
        if (action == "tab-return") {
            page->setFocus();
            QTest::keyClick(page, Qt::Key_Tab);
            // The page's own key handler moves the focus, in another process; Return pressed
            // before that would go elsewhere.
            pumpUntil([&] { return js(v, "document.activeElement.id") == "tiny"; }, 5000);
            QTest::keyClick(page, Qt::Key_Return);
        } else {
            const QString id = action.section(':', 1);
            if (action.startsWith("move-")) {
                const QStringList xy = js(v, QString("(function () { var r = document.getElementById('%1')"
                                                     ".getBoundingClientRect(); return Math.round(r.left + r.width / 2)"
                                                     " + ',' + Math.round(r.top + r.height / 2); })()")
                                                 .arg(id))
                                           .split(',');
                ASSERT_EQ(xy.size(), 2);
                const QPoint at(xy[0].toInt(), xy[1].toInt());
                // The page places its link under the pointer when it hears of a move. Two moves
                // with a pause after each let it hear and follow before the button goes down.
                for (const QPoint& step : {at - QPoint(20, 0), at}) {
                    QMouseEvent move(QEvent::MouseMove, step, page->mapToGlobal(step), Qt::NoButton, Qt::NoButton,
                                     Qt::NoModifier);
                    QApplication::sendEvent(page, &move);
                    pump(150);
                }
            }
            clickElement(v, id);
        }
        ASSERT_EQ(questionAfter(before), 1u);
        const Prompts::Alert asked = prompts.alerts().back();
        // The same plain question for every case, with no hint that depends on the page.
        EXPECT_EQ(asked.message, "Open this address outside the help?");
        const QString address = asked.address.toString(QUrl::FullyEncoded);
        // The address asked about is the one that would open: in the last case the swapped one,
        // not the one the link had when it was drawn.
        EXPECT_TRUE(address.startsWith(QString::fromLatin1(trick.address))) << address.toStdString();
        // A Return pressed without looking therefore cancels.
        EXPECT_TRUE(asked.cancelIsDefault);
        EXPECT_EQ(opener.opened, QStringList());
    }

    // The real link, clicked or reached from the contents list with Tab and
    // Return: one question each time; Cancel and Escape open nothing, Open
    // opens it.
    ASSERT_TRUE(v->LoadHelpFile(tmp.path() + "/real.html", true, false, QString()));
    ASSERT_TRUE(waitLoad(v));
    struct Way {
        bool keys;
        int answer;
    };
    // Cancel, Escape and Open by mouse, then Open by keys. Two of the four agree, and two
    // addresses are expected at the end.
    for (const Way way : {Way{false, 2}, Way{false, int(ScriptedPrompts::Escape)}, Way{false, 1}, Way{true, 1}}) {
        SCOPED_TRACE(testing::Message() << (way.keys ? "Tab, Return" : "click") << ", answer " << way.answer);
        const size_t before = prompts.alerts().size();
        prompts.answer(way.answer);
        if (way.keys) {
            // Takes the focus from the link that the click before left it on, so that Tab has to
            // bring it there anew.
            js(v, "document.activeElement && document.activeElement.blur(); true");
            v->HelpList->setFocus();
            // From the contents list one Tab reaches the page and its first link.
            QTest::keyClick(v->HelpList, Qt::Key_Tab);
            pumpUntil([&] { return js(v, "document.activeElement.id") == "real"; }, 5000);
            ASSERT_EQ(js(v, "document.activeElement.id"), "real");
            QTest::keyClick(page, Qt::Key_Return);
        } else {
            clickElement(v, "real");
        }
        ASSERT_EQ(questionAfter(before), 1u);
        EXPECT_EQ(prompts.alerts().back().address, QUrl("https://example.com/real"));
    }
    EXPECT_EQ(opener.opened, QStringList({"https://example.com/real", "https://example.com/real"}));
    // Every answer queued in both loops was used, so no question was left out.
    EXPECT_TRUE(prompts.allAnswered());
    // The page stayed.
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(tmp.path() + "/real.html"));
}

// A page stuck in its own script cannot be stopped by asking it. The viewer reports it after the
// limit and goes on with a new page object.
TEST_F(TesseraViewerTest, APageThatNeverFinishesLeavesTheViewForTheNext) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/start.html", "<html><body>start</body></html>");
    testfiles::write(tmp.path() + "/endless.html", "<html><body>endless<script>for (;;) {}</script></body></html>");
    testfiles::write(tmp.path() + "/normal.html", "<html><body>normal</body></html>");
    ScriptedPrompts prompts;
    prompts.answer(1);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/start.html",
                           tocOf("<helpbook><page name=\"S\" source=\"start.html\"/>"
                                 "<page name=\"E\" source=\"endless.html\"/>"
                                 "<page name=\"N\" source=\"normal.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // For the present page object only; the normal page later runs in a fresh one and would fail
    // on a slow machine with two seconds.
    v->LoadTimeLimitOf = shortLimitFor(v->HelpView->page(), 2000);
    v->LoadHelpFile(tmp.path() + "/endless.html", true, false, QString());
    // Much longer than the limit, because the limit alone does not say when the alert comes on a
    // busy machine.
    pumpUntil([&] { return !prompts.alerts().empty(); }, 60000);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The page took too long to load and was stopped.");
    EXPECT_TRUE(prompts.alerts()[0].explanation.startsWith("HTMLViewer.Error (-7): "));
    // On a fresh renderer, slow to start on a busy machine.
    v->LoadHelpFile(tmp.path() + "/normal.html", true, false, QString());
    ASSERT_TRUE(waitLoad(v, 90000));
    EXPECT_EQ(js(v, "document.body.innerText"), "normal");
    // Still only the first alert: the stopped page reports nothing further once it has been
    // replaced.
    EXPECT_EQ(prompts.alerts().size(), 1u);
}

// With no character set declared, the web engine would have to guess; the viewer serves such pages
// and plain text files as UTF-8.
TEST_F(TesseraViewerTest, UndeclaredUtf8PagesAndTextFilesShowAsUtf8) {
    QTemporaryDir tmp;
    const QString help = tmp.path() + "/Help";
    // Six Cyrillic letters of two bytes each, written as bytes so that the encoding of this source
    // file plays no part.
    const QByteArray privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    testfiles::write(help + "/page.html", "<html><body><p>" + privet + "</p></body></html>");
    testfiles::write(help + "/notes.txt", privet + " text\n");
    TesseraViewer* v = run(help, help + "/page.html", tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(js(v, "document.body.innerText"), QString::fromUtf8(privet));
    // Asked of the page directly: matching text alone could also come from a lucky guess.
    EXPECT_EQ(js(v, "document.characterSet"), "UTF-8");
    ASSERT_TRUE(v->LoadHelpFile(help + "/notes.txt", true, false, QString()));
    ASSERT_TRUE(waitLoad(v));
    // Trimmed because the text file ends with a line break.
    EXPECT_EQ(js(v, "document.body.innerText").trimmed(), QString::fromUtf8(privet + " text"));
}

// Fetches by the page and by its two workers get the one file of the help and are refused the
// three others.
TEST_F(TesseraViewerTest, PagesAndWorkersFetchTheirOwnFilesOnly) {
    QTemporaryDir tmp;
    // The canonical path again, for the same reason as in the worker test above.
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    const QString help = base + "/Help";
    hostile::LocalListener listener;
    ASSERT_TRUE(listener.server.isListening());
    hostile::writeFetchPages(base, help, listener.address());
    TesseraViewer* v = run(help, help + "/page.html", tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // The listener hears "fetched=" at the end, so its arrival means that all three have reported.
    pumpUntil([&] { return listener.received.contains("fetched="); }, 20000);
    // The three results have one form, the letter of the asker followed by four outcomes, so each
    // is compared as a whole.
    for (const char* id : {"p", "w", "s"})
        EXPECT_EQ(js(v, QString("document.getElementById('%1').textContent").arg(id)).toStdString(),
                  std::string(id) + ":FETCHED-JSON|refused|refused|refused");
    EXPECT_FALSE(js(v, "document.body.innerText").contains("SECRET"));
}

// A file that cannot be served because of its name is reported to the reader instead of just
// missing from the page.
TEST_F(TesseraViewerTest, RefusedFilesAreNamedOnTheStatusLine) {
    QTemporaryDir tmp;
    const QString help = tmp.path() + "/Help";
    testfiles::write(help + "/page.html", "<html><body><p>Picture</p><img src=\"caf%E9.png\"></body></html>");
    // The name holds the byte E9 alone, which is not UTF-8. It is put together from bytes and
    // passed through Qt's file name decoding so that the file on the disk gets that very byte.
    testfiles::write(QFile::decodeName(QFile::encodeName(help) + "/caf\xe9.png"), "png");
    TesseraViewer* v = run(help, help + "/page.html", tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // The refusal is reported apart from the end of the load and may come after it.
    pumpUntil([&] { return v->StatusLabel->text().contains("caf"); }, 5000);
    EXPECT_EQ(v->StatusLabel->text(), "\"caf%E9.png\" has a name that is not UTF-8 text and was left out.");
    if (const QString shots = qEnvironmentVariable("QP_SCREENSHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        v->grab().save(shots + "/tesseraviewer-refused.png");
    }
    ::unlink((QFile::encodeName(help) + "/caf\xe9.png").constData());
}

// Each file a page asked for and did not get is named once, all of them
// (on the line as far as it reaches, and in its tip), until another page opens;
// a link under the pointer shows in their place while it is there.
TEST_F(TesseraViewerTest, EveryRefusalOfAPageStaysOnTheStatusLine) {
    QTemporaryDir tmp;
    const QString help = tmp.path() + "/Help";
    testfiles::write(tmp.path() + "/outside.png", "png");
    // Four pictures but three notes: the last address differs from the second only by its query
    // and names the same file.
    testfiles::write(help + "/page.html",
                     "<html><body><p>Pictures</p><img src=\"caf%E9.png\"><img src=\"missing.png\">"
                     "<img src=\"../outside.png\"><img src=\"missing.png?again\"></body></html>");
    testfiles::write(help + "/next.html", "<html><body>next</body></html>");
    TesseraViewer* v = run(help, help + "/page.html",
                           tocOf("<helpbook><page name=\"P\" source=\"page.html\"/>"
                                 "<page name=\"N\" source=\"next.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    const QStringList expected = {
        "\"caf%E9.png\" has a name that is not UTF-8 text and was left out.",
        "\"missing.png\" was not found and was left out.",
        "\"outside.png\" was not found and was left out.",
    };
    // Read from the tip, which holds one note a line and is not cut off. Sorted, because the
    // pictures are refused in no fixed order.
    const auto notes = [&] {
        QStringList lines = v->StatusLabel->toolTip().split('\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };
    pumpUntil([&] { return notes().size() >= 3; }, 10000);
    EXPECT_EQ(notes(), expected);
    const QString line = v->StatusLabel->text();
    // The line must hold all notes too, each just once.
    for (const QString& note : expected)
        EXPECT_EQ(line.count(note), 1) << line.toStdString();
    if (const QString shots = qEnvironmentVariable("QP_SCREENSHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        v->grab().save(shots + "/tesseraviewer-refusals.png");
    }
    // As if the pointer came to rest on a link, and then left it with the empty text below.
    v->HelpView_StatusChanged("http://example.com/");
    EXPECT_EQ(v->StatusLabel->text(), "http://example.com/");
    v->HelpView_StatusChanged("");
    // The notes return unchanged, so they are kept apart from the text the line happens to show.
    EXPECT_EQ(v->StatusLabel->text(), line);
    v->LoadHistoryTopic("N", help + "/next.html");
    ASSERT_TRUE(waitLoad(v));
    EXPECT_EQ(v->StatusLabel->text(), "");
    // The tip has to be emptied together with the line, or the old page's notes would still show
    // under the pointer.
    EXPECT_EQ(v->StatusLabel->toolTip(), "");
}

// Names that end like pages but cannot be read: a folder, a named pipe, and a file without read
// permission. None may be shown or recorded.
TEST_F(TesseraViewerTest, APageTheServerRefusesIsNeitherShownNorRemembered) {
    QTemporaryDir tmp;
    const QString help = tmp.path() + "/Help";
    testfiles::write(help + "/in.html", "<html><body>in</body></html>");
    QDir(help).mkpath("folder.html");
    // Reading a named pipe waits until something writes to it, so it has to be recognised before
    // it is opened like a file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(help + "/fifo.html").constData(), 0600), 0);
    testfiles::write(help + "/locked.html", "<html><body>locked</body></html>");
    QFile::setPermissions(help + "/locked.html", QFileDevice::Permissions());
    // The superuser reads a file whatever its permissions. When the test runs as root, the locked
    // page is no refusal and is left out of the list.
    const bool rootReads = testfiles::read(help + "/locked.html").size() > 0;
    const XmlRef toc = tocOf("<helpbook><page name=\"In\" source=\"in.html\"/></helpbook>");
    ScriptedPrompts prompts;
    prompts.answer(1);
    // The first refusal comes at the start; the others come from OpenPage with a window already
    // there.
    TesseraViewer* v = run(help, help + "/fifo.html", toc);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].explanation, "The page \"fifo.html\" could not be read and is not shown.");
    EXPECT_EQ(v->history().count(), 0);
    QStringList refused = {help + "/folder.html", help + "/fifo.html"};
    if (!rootReads)
        refused << help + "/locked.html";
    for (const QString& page : refused) {
        prompts.answer(1);
        v->OpenPage(page);
        EXPECT_EQ(v->history().count(), 0) << page.toStdString();
    }
    // One alert from the start and one for each page in the list: three as root, four otherwise.
    EXPECT_EQ(prompts.alerts().size(), size_t(1 + refused.size()));
    EXPECT_TRUE(v->shownFile().isEmpty());
}

// The two addresses name empty pages of the web engine. Followed, they would leave a blank view
// with no way to tell what had been there.
TEST_F(TesseraViewerTest, ABlankPageLinkLeavesThePageShown) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/page.html",
                     "<html><body style=\"font-size: 20px\"><p>Still here</p>"
                     "<p><a id=\"ab\" href=\"about:blank\">blank</a></p>"
                     "<p><a id=\"abs\" href=\"about:srcdoc\">srcdoc</a></p></body></html>");
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/page.html",
                           tocOf("<helpbook><page name=\"P\" source=\"page.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    for (const char* id : {"ab", "abs"}) {
        clickElement(v, id);
        // There is no load to wait for when the link is refused, so the test gives a wrong one
        // time to happen.
        pump(1500);
        EXPECT_EQ(v->HelpView->url(), v->pageUrl(tmp.path() + "/page.html")) << id;
        // The first line of text is enough. The guard for a missing body lets the script answer
        // even on a page that has been emptied.
        EXPECT_EQ(js(v, "document.body ? document.body.innerText : ''").split('\n').value(0).toStdString(),
                  "Still here")
            << id;
        EXPECT_EQ(v->history().count(), 1) << id;
    }
}

namespace {

// A key typed where the keyboard focus is.
void typeKey(TesseraViewer* v, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A key goes to whatever has the focus, as on a real keyboard; this is what lets one test
    // check that shortcuts work from everywhere. With no focus at all it goes to the window.
    QWidget* to = QApplication::focusWidget();
    QTest::keyClick(to ? to : v, key, modifiers);
    QCoreApplication::processEvents();
}

void focusPage(TesseraViewer* v) {
    // The view passes the focus on to its proxy, which is then the widget typeKey finds.
    v->HelpView->setFocus();
    QCoreApplication::processEvents();
}

// The button orders of three desktops. Each gets a full round of the test, as a style may change
// sizes and places.
const QDialogButtonBox::ButtonLayout kLayouts[] = {QDialogButtonBox::WinLayout, QDialogButtonBox::KdeLayout,
                                                   QDialogButtonBox::GnomeLayout};

}  // namespace

// Works through the viewer without the mouse: tabs, rows, history, text size and print, with the
// focus put into the page again and again, where a page could swallow the keys.
TEST_F(TesseraViewerTest, KeysReachEveryTabButtonAndRow) {
    QTemporaryDir tmp;
    const QString help = QFileInfo(tmp.path()).canonicalFilePath();
    for (const char* name : {"home", "a", "b"})
        testfiles::write(help + "/" + name + ".html",
                         QByteArray("<html><body><p>") + name + "</p><input id=\"field\"></body></html>");
    const XmlRef toc = tocOf("<helpbook><page name=\"Home\" source=\"home.html\"/>"
                             "<chapter name=\"Guide\"><page name=\"A\" source=\"a.html\"/></chapter>"
                             "<page name=\"B\" source=\"b.html\"/></helpbook>");
    // setStyle deletes the style it replaces, so the name is kept to make it again, not a pointer.
    const QString styleBefore = QApplication::style()->name();
    const QString shots = qEnvironmentVariable("QP_SCREENSHOTS");
    for (const auto layout : kLayouts) {
        SCOPED_TRACE(int(layout));
        QApplication::setStyle(new LayoutStyle(layout));
        ScriptedPrompts prompts;
        TesseraViewer* v = run(help, help + "/home.html", toc);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(waitLoad(v));
        v->activateWindow();
        // Shortcuts reach only the active window, and the test has to wait until it is one.
        QApplication::setActiveWindow(v);
        pumpUntil([&] { return v->isActiveWindow(); }, 5000);
        ASSERT_TRUE(v->isActiveWindow());
        // Every button the keys stand for lies whole inside the window.
        for (QWidget* w : std::initializer_list<QWidget*>{v->BtnContents, v->BtnIndex, v->BtnSearch, v->BtnBack,
                                                          v->BtnNext, v->BtnHome, v->BtnPrint, v->BtnSmaller,
                                                          v->BtnLarger, v->HelpView})
            EXPECT_TRUE(v->rect().contains(inWindow(v, w))) << w->objectName().toStdString();

        // The tabs, from the page, from a field of the page and from each other.
        focusPage(v);
        typeKey(v, Qt::Key_I, Qt::AltModifier);
        EXPECT_EQ(v->HelpTabs->currentIndex(), 1);
        EXPECT_EQ(QApplication::focusWidget(), v->IndexField);
        if (!shots.isEmpty())
            v->grab().save(shots + QStringLiteral("/tesseraviewer-keys-index-%1.png").arg(int(layout)));
        // Ctrl+Tab goes on to the next tab, and from the last one, 2, round to 0; with Shift it
        // goes from 0 back to 2.
        typeKey(v, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(v->HelpTabs->currentIndex(), 2);
        EXPECT_EQ(QApplication::focusWidget(), v->SearchField);
        typeKey(v, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(v->HelpTabs->currentIndex(), 0);
        EXPECT_EQ(QApplication::focusWidget(), v->HelpList);
        typeKey(v, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(v->HelpTabs->currentIndex(), 2);
        // A field in the page has the cursor now, the place where keys are most likely to be taken
        // as typing.
        js(v, "document.getElementById('field').focus(); true");
        focusPage(v);
        typeKey(v, Qt::Key_C, Qt::AltModifier);
        EXPECT_EQ(v->HelpTabs->currentIndex(), 0);
        EXPECT_EQ(QApplication::focusWidget(), v->HelpList);

        // Return on a contents row: a chapter opens, a page shows.
        typeKey(v, Qt::Key_Down);
        // The list starts on Home, the page shown, so one step down is the chapter.
        ASSERT_EQ(v->HelpList->currentIndex().data().toString(), "Guide");
        typeKey(v, Qt::Key_Return);
        EXPECT_TRUE(v->HelpList->isExpanded(v->HelpList->currentIndex()));
        // The chapter is open now, so the next row is its first page and not the one after the
        // chapter.
        typeKey(v, Qt::Key_Down);
        ASSERT_EQ(v->HelpList->currentIndex().data().toString(), "A");
        typeKey(v, Qt::Key_Return);
        ASSERT_TRUE(waitLoad(v));
        EXPECT_EQ(v->shownFile(), help + "/a.html");
        EXPECT_EQ(js(v, "document.body.innerText").trimmed(), "a");
        // Walking over rows with the arrow keys recorded nothing; Return did, once.
        EXPECT_EQ(v->history().count(), 2);
        if (!shots.isEmpty())
            v->grab().save(shots + QStringLiteral("/tesseraviewer-keys-contents-%1.png").arg(int(layout)));

        // Back, Forward and Home, typed in the page.
        focusPage(v);
        typeKey(v, Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(waitLoad(v));
        EXPECT_EQ(v->shownFile(), help + "/home.html");
        focusPage(v);
        typeKey(v, Qt::Key_Right, Qt::AltModifier);
        ASSERT_TRUE(waitLoad(v));
        EXPECT_EQ(v->shownFile(), help + "/a.html");
        focusPage(v);
        typeKey(v, Qt::Key_Home, Qt::AltModifier);
        ASSERT_TRUE(waitLoad(v));
        EXPECT_EQ(v->shownFile(), help + "/home.html");
        // Back and Forward added nothing, Home one entry.
        EXPECT_EQ(v->history().count(), 3);

        // The list text sizes and Print.
        const int size = v->StatusLabel->font().pixelSize();
        // One up and two down end one below the start, so both directions are seen to work.
        typeKey(v, Qt::Key_Plus, Qt::ControlModifier);
        EXPECT_EQ(v->StatusLabel->font().pixelSize(), size + 1);
        typeKey(v, Qt::Key_Minus, Qt::ControlModifier);
        typeKey(v, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(v->StatusLabel->font().pixelSize(), size - 1);
        // The print dialog is refused: the test wants to see it asked for and not to print.
        prompts.answer(int(QDialog::Rejected));
        focusPage(v);
        typeKey(v, Qt::Key_P, Qt::ControlModifier);
        ASSERT_EQ(prompts.asked().size(), 1u);
        EXPECT_EQ(prompts.asked()[0].kind, ScriptedPrompts::Asked::Kind::Modal);
        // Closed and deleted within the round, before the next round replaces the style it was
        // drawn with.
        v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QApplication::setStyle(styleBefore);
}

namespace {

// A printer writing a PDF file.
std::unique_ptr<QPrinter> pdfPrinter(const QString& file) {
    // The printer is handed over with its ownership: printing goes on after the call that starts
    // it, so the printer has to live longer than the caller's scope.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    return printer;
}

// Pages whose script never stops once printing is asked for: one loops in
// its beforeprint handler, one in a loop started just after its load.
const char* const kPrintLoops[] = {
    "<html><body>loop<script>addEventListener('beforeprint', function () { for (;;) {} });</script></body></html>",
    "<html><body>loop<script>addEventListener('load', function () { setTimeout(function () { for (;;) {} }, 0); "
    "});</script></body></html>",
};

}  // namespace

// A print that never returns: the page is kept apart until the program
// ends, the view goes on with a fresh page (the next page shows and
// prints), and closing the viewer deletes nothing still printing.
namespace {

// closeAtOnce chooses between the two ways on: opening the next page while the print hangs, or
// closing the window straight away.
struct PrintLoopCase {
    const char* name;
    const char* page;
    bool closeAtOnce;
};

// Joins the viewer fixture with a parameter, so each case starts with its own engine and project.
class PrintLoopTest : public TesseraViewerTest, public ::testing::WithParamInterface<PrintLoopCase> {};

}  // namespace

TEST_P(PrintLoopTest, APrintThatNeverReturnsLeavesTheViewerWorking) {
    const PrintLoopCase c = GetParam();
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/loop.html", c.page);
    testfiles::write(tmp.path() + "/next.html", "<html><body>next</body></html>");
    ScriptedPrompts prompts;
    prompts.answer(1);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/loop.html",
                           tocOf("<helpbook><page name=\"L\" source=\"loop.html\"/>"
                                 "<page name=\"N\" source=\"next.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // A guarded pointer, so the end of the test can tell whether the page object still exists
    // without touching it.
    QPointer<QWebEnginePage> looping = v->HelpView->page();
    v->LoadTimeLimitOf = shortLimitFor(looping, 1500);
    ASSERT_TRUE(v->printTo(pdfPrinter(tmp.path() + "/loop.pdf")));
    pump(1000);
    // The print must really be hanging before the test goes on; a print that had ended would make
    // the rest meaningless.
    ASSERT_TRUE(PrintingPages::printing(looping));
    if (!c.closeAtOnce) {
        v->LoadHelpFile(tmp.path() + "/next.html", true, false, QString());
        pumpUntil([&] { return !prompts.alerts().empty(); }, 60000);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        // The alert names the page that hung and not the one being opened.
        EXPECT_TRUE(prompts.alerts()[0].explanation.contains("\"loop.html\" stopped answering"))
            << prompts.alerts()[0].explanation.toStdString();
        EXPECT_TRUE(prompts.alerts()[0].explanation.contains("keeps one processor core busy until Quillpath quits"))
            << prompts.alerts()[0].explanation.toStdString();
        saveAlertShots(prompts.alerts()[0], "tesseraviewer-printhung");
        // The history's second entry is the sign that the next page shows. A single finished load
        // would not do, as it might belong to the page that was given up.
        pumpUntil([&] { return v->history().count() == 2; }, 90000);
        EXPECT_EQ(js(v, "document.body.innerText"), "next");
        // The view got a new page object, since the old one is held by its print.
        EXPECT_NE(v->HelpView->page(), looping.data());
        // The fresh page prints.
        bool printed = false;
        // Connected before the print starts, so that its end cannot be missed.
        QObject::connect(v->HelpView, &QWebEngineView::printFinished, [&] { printed = true; });
        ASSERT_TRUE(v->printTo(pdfPrinter(tmp.path() + "/next.pdf")));
        pumpUntil([&] { return printed; }, 60000);
        EXPECT_TRUE(printed);
        // The beginning of a PDF file shows that the print wrote its output and did not merely
        // report an end.
        EXPECT_TRUE(testfiles::read(tmp.path() + "/next.pdf").startsWith("%PDF"));
    }
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives released pages a second to go. The looping one must not be among those deleted.
    PrintingPages::waitForReleased(1000);
    pump(500);
    // Still there, still printing: the program ends around it.
    EXPECT_FALSE(looping.isNull());
    EXPECT_TRUE(PrintingPages::printing(looping));
}

// The case's name becomes part of the test's name, so it may hold only letters and digits and has
// to differ from the others.
INSTANTIATE_TEST_SUITE_P(Loops, PrintLoopTest,
                         ::testing::Values(PrintLoopCase{"BeforePrintThenNextPage", kPrintLoops[0], false},
                                           PrintLoopCase{"AfterLoadThenNextPage", kPrintLoops[1], false},
                                           PrintLoopCase{"BeforePrintThenClose", kPrintLoops[0], true}),
                         [](const ::testing::TestParamInfo<PrintLoopCase>& info) { return info.param.name; });

// A page whose picture comes late is shown and stays after the limit; the
// picture's load is stopped and nothing is reported.
TEST_F(TesseraViewerTest, APageWithASlowPictureStaysShownAfterTheLimit) {
    QTemporaryDir tmp;
    hostile::LocalListener listener;
    testfiles::write(tmp.path() + "/start.html", "<html><body>start</body></html>");
    testfiles::write(tmp.path() + "/slow.html",
                     ("<html><body><p id=\"t\">slow</p><img src=\"" + listener.holdAddress() + "\"></body></html>")
                         .toUtf8());
    ScriptedPrompts prompts;
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/start.html",
                           tocOf("<helpbook><page name=\"S\" source=\"start.html\"/>"
                                 "<page name=\"P\" source=\"slow.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    QWebEnginePage* page = v->HelpView->page();
    // Set after the start page has loaded, for the page object that will also show the slow page.
    v->LoadTimeLimitOf = shortLimitFor(page, 1500);
    bool ended = false;
    // Its own connection in place of waitLoad, because the test has to look for two things, the
    // end of the load and an alert that should not come.
    QObject::connect(v->HelpView, &QWebEngineView::loadFinished, v, [&] { ended = true; });
    v->LoadHelpFile(tmp.path() + "/slow.html", true, false, QString());
    // The listener has the request and keeps it unanswered, so from here on the load can end only
    // by the limit.
    pumpUntil([&] { return !listener.held.isEmpty(); }, 20000);
    ASSERT_FALSE(listener.held.isEmpty());
    // The limit ends the load, the picture still held.
    pumpUntil([&] { return ended || !prompts.alerts().empty(); }, 30000);
    EXPECT_TRUE(ended);
    pump(500);
    EXPECT_TRUE(prompts.alerts().empty());
    // The same page object: it was stopped and not replaced as a hanging one would be.
    EXPECT_EQ(v->HelpView->page(), page);
    EXPECT_EQ(js(v, "document.getElementById('t').textContent"), "slow");
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(tmp.path() + "/slow.html"));
    EXPECT_EQ(v->history().count(), 2);
    // Lets go of the request only after the checks, or the picture might have ended the load by
    // itself.
    listener.releaseHolds();
}

// A page showing an alert while it loads waits for the user, however long
// past the load limit: after OK it shows whole and is in the history.
TEST_F(TesseraViewerTest, APageShowingAnAlertWhileItLoadsWaitsForTheUser) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/start.html", "<html><body>start</body></html>");
    testfiles::write(tmp.path() + "/alert.html",
                     "<html><body><p>before</p><script>alert('Read this first');</script><p>after</p></body></html>");
    ScriptedPrompts prompts;
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/start.html",
                           tocOf("<helpbook><page name=\"S\" source=\"start.html\"/>"
                                 "<page name=\"A\" source=\"alert.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    QPointer<QWebEnginePage> page = v->HelpView->page();
    v->LoadTimeLimitOf = shortLimitFor(page, 2000);
    // The box is left open 8 seconds, longer than the load limit and the
    // hung-page check after it together (5 s), then OK is pressed.
    QString boxText, boxTitle;
    bool pressed = false;
    // The answer is a function run in place of the dialog. It keeps the event loop going for eight
    // seconds, so that any timer that wrongly counted would have its chance to fire.
    prompts.answer([&](QDialog* dialog) {
        auto* box = qobject_cast<PageBox*>(dialog);
        // Any other dialog is refused and leaves pressed false, which fails the check further
        // down.
        if (!box)
            return int(QDialog::Rejected);
        boxText = box->Message->text();
        boxTitle = box->windowTitle();
        pump(8000);
        pressed = true;
        return int(QDialog::Accepted);
    });
    v->LoadHelpFile(tmp.path() + "/alert.html", true, false, QString());
    // Three conditions, because each can come first: the box answered, the entry made and the load
    // ended.
    pumpUntil([&] { return pressed && v->history().count() == 2 && !v->HelpView->page()->isLoading(); }, 90000);
    ASSERT_TRUE(pressed) << "no box showed";
    EXPECT_EQ(boxText, "Read this first");
    EXPECT_TRUE(boxTitle.contains("alert.html")) << boxTitle.toStdString();
    EXPECT_TRUE(prompts.alerts().empty()) << prompts.alerts()[0].explanation.toStdString();
    EXPECT_EQ(v->HelpView->page(), page.data());
    // The second paragraph comes after the script, so its presence shows that the page went on
    // from where the box had stopped it.
    EXPECT_EQ(js(v, "document.body.innerText").simplified(), "before after");
    EXPECT_EQ(v->history().count(), 2);
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(tmp.path() + "/alert.html"));
}

// A page that shows box after box, during its load or after it: its limit
// runs while no box of its is open and goes on where it was after each, so
// the viewer lets it go at its limit; from the third box in a row the box
// offers to stop the page's boxes, and a page whose boxes are stopped goes
// on as it stands. Either way the viewer then shows the next page.
// The looping pages work 5 ms between boxes: the boxes here are answered at
// once, and a page whose own turns are far shorter than its boxes would
// take many times its limit to use it up on a busy machine.
namespace {

// SetAside means the viewer gave the page up and replaced its page object; Shown means the page
// came to its end and stays.
enum class BoxLoopEnd { SetAside, Shown };

struct BoxLoopCase {
    const char* name;
    const char* script;
    // Counted from 1, in the order the boxes appear.
    int stopAt;  // the box whose stop box the user ticks (0: none)
    BoxLoopEnd end;
};

// Covers each kind of box during the load and after it. In PromptAfterLoadStopped the boxes are
// stopped but the loop is not, so the page still ends up set aside; AlertsStoppedByTheUser ends by
// itself after 20 rounds and writes "done".
const BoxLoopCase kBoxLoops[] = {
    {"AlertDuringLoad", "for (;;) { work(); alert('again'); }", 0, BoxLoopEnd::SetAside},
    {"ConfirmDuringLoad", "for (;;) { work(); confirm('again'); }", 0, BoxLoopEnd::SetAside},
    {"PromptDuringLoad", "for (;;) { work(); prompt('again', 'x'); }", 0, BoxLoopEnd::SetAside},
    {"PrintDuringLoad", "for (;;) { work(); print(); }", 0, BoxLoopEnd::SetAside},
    {"AlertAfterLoad",
     "addEventListener('load', function () { setTimeout(function () { for (;;) { work(); alert('again'); } }, 0); });", 0,
     BoxLoopEnd::SetAside},
    {"ConfirmAfterLoad",
     "addEventListener('load', function () { setTimeout(function () { for (;;) { work(); confirm('again'); } }, 0); });", 0,
     BoxLoopEnd::SetAside},
    {"PrintAfterLoad",
     "addEventListener('load', function () { setTimeout(function () { for (;;) { work(); print(); } }, 0); });", 0,
     BoxLoopEnd::SetAside},
    {"PromptAfterLoadStopped",
     "addEventListener('load', function () { setTimeout(function () { for (;;) { work(); prompt('again', 'x'); } }, 0); });", 3,
     BoxLoopEnd::SetAside},
    {"AlertsStoppedByTheUser",
     "for (var i = 0; i < 20; ++i) alert('again'); document.body.textContent = 'done';", 3, BoxLoopEnd::Shown},
};

// Answers the page's boxes as a user who presses OK every time, ticking the
// stop box at box `stopAt`; records what each box offered.
class BoxAnswers : public ScriptedPrompts {
public:
    // With 0 no box is ever ticked, since the first box is number 1.
    int stopAt = 0;
    std::vector<bool> offered;
    QStringList texts;
    bool shot = false;

    int runModal(QDialog* dialog) override {
        auto* box = qobject_cast<PageBox*>(dialog);
        // Dialogs that are not a page's box go to the scripted answers, as in the other tests.
        if (!box)
            return ScriptedPrompts::runModal(dialog);
        // The tick box is made only when it is offered, so the pointer itself tells whether it
        // was.
        offered.push_back(box->StopBoxes != nullptr);
        // A looping page brings any number of boxes; a few texts are enough for the check.
        if (texts.size() < 5)
            texts << box->Message->text();
        // QP_SCREENSHOTS=<folder>: a picture of the first box offering the stop.
        const QString shots = qEnvironmentVariable("QP_SCREENSHOTS");
        if (box->StopBoxes && !shot && !shots.isEmpty()) {
            shot = true;
            box->show();
            if (QTest::qWaitForWindowExposed(box))
                box->grab().save(shots + "/pagebox-stop.png");
        }
        // This box has already been added to offered, so the size is its own number: at the third
        // box it is 3.
        if (box->StopBoxes && int(offered.size()) == stopAt)
            box->StopBoxes->setChecked(true);
        return QDialog::Accepted;
    }
};

class BoxLoopTest : public TesseraViewerTest, public ::testing::WithParamInterface<BoxLoopCase> {};

}  // namespace

// The endless pages have to be let go at their limit, the bounded one has to finish, and in both
// cases the next page must show with no further box.
TEST_P(BoxLoopTest, APageThatLoopsBoxesIsBounded) {
    const BoxLoopCase c = GetParam();
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/start.html", "<html><body>start</body></html>");
    testfiles::write(tmp.path() + "/loop.html",
                     QByteArray("<html><body><p>loop</p><script>"
                                "function work() { var t = Date.now(); while (Date.now() - t < 5) {} }") +
                         c.script + "</script></body></html>");
    testfiles::write(tmp.path() + "/next.html", "<html><body>next</body></html>");
    BoxAnswers prompts;
    prompts.stopAt = c.stopAt;
    // Only a page that is set aside raises an alert. With none queued, an unexpected one in the
    // other case is noticed.
    if (c.end == BoxLoopEnd::SetAside)
        prompts.answer(1);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/start.html",
                           tocOf("<helpbook><page name=\"S\" source=\"start.html\"/>"
                                 "<page name=\"L\" source=\"loop.html\"/>"
                                 "<page name=\"N\" source=\"next.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    QPointer<QWebEnginePage> looping = v->HelpView->page();
    // The bounded page keeps the usual limit: it is expected to end on its own, and two seconds
    // might cut it off on a slow machine.
    if (c.end == BoxLoopEnd::SetAside)
        v->LoadTimeLimitOf = shortLimitFor(looping, 2000);
    v->LoadHelpFile(tmp.path() + "/loop.html", true, false, QString());
    if (c.end == BoxLoopEnd::SetAside) {
        // Five minutes are far more than needed. The limit counts only the page's own time, and
        // that is a small part of the whole when boxes keep coming.
        pumpUntil([&] { return !prompts.alerts().empty(); }, 300000);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_TRUE(prompts.alerts()[0].explanation.contains("\"loop.html\" stopped answering"))
            << prompts.alerts()[0].explanation.toStdString();
        EXPECT_NE(v->HelpView->page(), looping.data());
    } else {
        pumpUntil([&] { return js(v, "document.body.textContent") == "done"; }, 300000);
        EXPECT_EQ(js(v, "document.body.textContent"), "done");
        // Stopping the boxes did not cost the page its place: it is still the same page object.
        EXPECT_EQ(v->HelpView->page(), looping.data());
        EXPECT_TRUE(prompts.alerts().empty());
    }
    if (c.stopAt > 0) {
        // Boxes up to the one that stopped them, the offer from the third.
        EXPECT_EQ(prompts.offered, std::vector<bool>({false, false, true}));
    } else if (QString(c.script).contains("print()")) {
        // Printing from a script brings no box of this kind, so nothing was offered, and only the
        // limit ends the loop.
        EXPECT_TRUE(prompts.offered.empty());
    } else {
        ASSERT_GE(prompts.offered.size(), 3u);
        // The second box is still without the offer and the third has it, counted from 0 here.
        EXPECT_FALSE(prompts.offered[1]);
        EXPECT_TRUE(prompts.offered[2]);
    }
    for (const QString& text : std::as_const(prompts.texts))
        EXPECT_EQ(text, "again");
    // No box of the page's holds the program.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The viewer shows the next page, and nothing more is asked.
    const size_t boxes = prompts.offered.size();
    v->LoadHelpFile(tmp.path() + "/next.html", true, false, QString());
    // Polled by the page's text and not by a finished load, which might be the end of the page
    // before.
    pumpUntil([&] { return js(v, "document.body.innerText") == "next"; }, 90000);
    EXPECT_EQ(js(v, "document.body.innerText"), "next");
    pump(500);
    EXPECT_EQ(prompts.offered.size(), boxes);
    // The total is compared once more at the end, so that an alert raised by the next page would
    // show too.
    EXPECT_EQ(prompts.alerts().size(), c.end == BoxLoopEnd::SetAside ? 1u : 0u);
}

// One test for each row of the table, named after the row's first field.
INSTANTIATE_TEST_SUITE_P(Loops, BoxLoopTest, ::testing::ValuesIn(kBoxLoops),
                         [](const ::testing::TestParamInfo<BoxLoopCase>& info) { return info.param.name; });

// The leave question of a page with a beforeunload handler: asked while
// the page's boxes run, and answered "leave" without a box once the user has
// stopped them, so a click on the page's own link always gets away.
TEST_F(TesseraViewerTest, StoppedBoxesNeverKeepTheUserOnAPage) {
    // The same page with and without the boxes stopped; everything but the tick at box 3 is equal.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "boxes stopped" : "boxes running");
        QTemporaryDir tmp;
        testfiles::write(tmp.path() + "/start.html", "<html><body>start</body></html>");
        // Three boxes are the fewest that bring up the offer to stop them. The handler then asks
        // to stay whenever the page is left.
        testfiles::write(tmp.path() + "/guard.html",
                         "<html><body style=\"font-size: 20px\"><p><a id=\"next\" href=\"next.html\">next</a></p>"
                         "<script>addEventListener('beforeunload', function (e) { e.preventDefault(); "
                         "e.returnValue = 'stay'; }); for (var i = 0; i < 3; ++i) alert('again');</script>"
                         "</body></html>");
        testfiles::write(tmp.path() + "/next.html", "<html><body>next</body></html>");
        BoxAnswers prompts;
        prompts.stopAt = stop ? 3 : 0;
        TesseraViewer* v = run(tmp.path(), tmp.path() + "/start.html",
                               tocOf("<helpbook><page name=\"S\" source=\"start.html\"/>"
                                     "<page name=\"G\" source=\"guard.html\"/>"
                                     "<page name=\"N\" source=\"next.html\"/></helpbook>"));
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(waitLoad(v));
        v->LoadHelpFile(tmp.path() + "/guard.html", true, false, QString());
        // The count alone would be reached while the third box is still open, so the page is also
        // asked whether it has finished loading.
        pumpUntil([&] { return prompts.offered.size() == 3 && js(v, "document.readyState") == "complete"; }, 60000);
        ASSERT_EQ(prompts.offered, std::vector<bool>({false, false, true}));
        // A real click, as the web engine asks the leave question only on a page the user has
        // acted on.
        clickElement(v, "next");
        const QUrl next = v->pageUrl(tmp.path() + "/next.html");
        pumpUntil([&] { return v->HelpView->url() == next && js(v, "document.body.innerText") == "next"; }, 30000);
        EXPECT_EQ(js(v, "document.body.innerText"), "next");
        EXPECT_EQ(v->HelpView->url().toString(), next.toString());
        if (stop) {
            // Still three: the question was answered without showing a box.
            EXPECT_EQ(prompts.offered.size(), 3u);
        } else {
            // The three alerts and the leave question, which the scripted user answered with OK,
            // that is, to leave.
            ASSERT_EQ(prompts.texts.size(), 4);
            EXPECT_TRUE(TesseraViewer::isLeaveQuestion(prompts.texts[3])) << prompts.texts[3].toStdString();
        }
        EXPECT_TRUE(prompts.alerts().empty());
        v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A page that shows while its picture has not come is in the history:
// Back from it shows the page before it.
TEST_F(TesseraViewerTest, BackFromAPageWaitingForASlowPictureShowsThePageBefore) {
    QTemporaryDir tmp;
    hostile::LocalListener listener;
    testfiles::write(tmp.path() + "/first.html", "<html><body>first</body></html>");
    testfiles::write(tmp.path() + "/start.html", "<html><body>start</body></html>");
    testfiles::write(tmp.path() + "/slow.html",
                     ("<html><body><p id=\"t\">slow</p><img src=\"" + listener.holdAddress() + "\"></body></html>")
                         .toUtf8());
    ScriptedPrompts prompts;
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/first.html",
                           tocOf("<helpbook><page name=\"F\" source=\"first.html\"/>"
                                 "<page name=\"S\" source=\"start.html\"/>"
                                 "<page name=\"P\" source=\"slow.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    v->LoadHelpFile(tmp.path() + "/start.html", true, false, QString());
    ASSERT_TRUE(waitLoad(v));
    ASSERT_EQ(v->history().count(), 2);
    v->LoadHelpFile(tmp.path() + "/slow.html", true, false, QString());
    // The third entry appears while the listener still holds the picture, so it cannot have come
    // from a finished load.
    pumpUntil([&] { return !listener.held.isEmpty() && v->history().count() == 3; }, 20000);
    ASSERT_FALSE(listener.held.isEmpty());
    EXPECT_EQ(v->history().count(), 3);
    EXPECT_EQ(js(v, "document.getElementById('t').textContent"), "slow");
    // The page shown, once its load ended (the slow one's may end first).
    const auto shows = [&](const char* text) {
        // waitLoad would not do here: the first load to finish may be the slow page's, cut off by
        // Back. Page state and text are asked together, so they belong to the same page.
        pumpUntil([&] { return js(v, "document.readyState + ' ' + document.body.innerText") ==
                               QString("complete ") + text; },
                  20000);
        return js(v, "document.body.innerText");
    };
    v->BtnBack_MouseDown();
    EXPECT_EQ(shows("start"), "start");
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(tmp.path() + "/start.html"));
    // A second step, from start to first, shows that the place in the history is right and not
    // just the page shown.
    v->BtnBack_MouseDown();
    EXPECT_EQ(shows("first"), "first");
    // All three entries are kept, with the place now at the oldest.
    EXPECT_EQ(v->history().count(), 3);
    EXPECT_TRUE(prompts.alerts().empty());
    listener.releaseHolds();
}

// A page whose script hangs after it has loaded: the page clicked next
// shows on a fresh page, the history records it once, and the box names
// the page that hung.
TEST_F(TesseraViewerTest, AClickAfterAHungPageShowsTheClickedPage) {
    QTemporaryDir tmp;
    // The loop starts 100 ms after the load, so the page counts as loaded and is recorded before
    // it hangs.
    testfiles::write(tmp.path() + "/hangs.html",
                     "<html><body>hangs<script>addEventListener('load', function () { setTimeout(function () { "
                     "for (;;) {} }, 100); });</script></body></html>");
    testfiles::write(tmp.path() + "/clicked.html", "<html><body>clicked</body></html>");
    ScriptedPrompts prompts;
    prompts.answer(1);
    TesseraViewer* v = run(tmp.path(), tmp.path() + "/hangs.html",
                           tocOf("<helpbook><page name=\"H\" source=\"hangs.html\"/>"
                                 "<page name=\"C\" source=\"clicked.html\"/></helpbook>"));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(waitLoad(v));
    // Longer than those 100 ms, so the page is surely hanging when the next one is asked for.
    pump(500);
    v->LoadTimeLimitOf = shortLimitFor(v->HelpView->page(), 1500);
    ASSERT_EQ(v->history().count(), 1);
    v->LoadHelpFile(tmp.path() + "/clicked.html", true, false, QString());
    // Nothing is recorded at the request. The entry comes when the page shows, which the hung page
    // delays.
    EXPECT_EQ(v->history().count(), 1);
    pumpUntil([&] { return v->history().count() == 2; }, 90000);
    ASSERT_EQ(v->history().count(), 2);
    EXPECT_EQ(js(v, "document.body.innerText"), "clicked");
    EXPECT_EQ(v->HelpView->url(), v->pageUrl(tmp.path() + "/clicked.html"));
    // One alert for the whole event, and it is about the page left behind, although the limit ran
    // while the clicked page was loading.
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The page took too long to load and was stopped.");
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains("\"hangs.html\" stopped answering"))
        << prompts.alerts()[0].explanation.toStdString();
    // Time for a second entry to appear, should the request and its repetition on the fresh page
    // both be recorded.
    pump(1000);
    EXPECT_EQ(v->history().count(), 2);
}
