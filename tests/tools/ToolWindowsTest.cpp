/*
 * Drives the link update sheet and the search window as a user would, by clicks, keys and text,
 * and checks labels, focus, files on disk and broadcasts. The fixture writes a small source folder
 * and a table of contents for the test. The sheet is modal, so linkManager queues a scripted
 * answer that works it during the call; search windows come from project or SearchDocument and are
 * worked directly. Some tests set toolTurnIntervalMs to 0 so that a queued timer fires in the
 * middle of a pass. Windows are deleted late, hence settle before checking that a pointer has
 * become null.
 */
#include "tools/FRSearchWin.h"
#include "tools/LinkManWin.h"
#include "tools/ToolTestSupport.h"
#include "tools/ToolTurn.h"

#include "app/MenuGlobals.h"
#include "codewindow/CodeWin.h"
#include "core/QPGlobals.h"
#include "editor/control/CodeEditField.h"
#include "support/EventLoops.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using testfiles::read;
using testfiles::write;

namespace {

// Set QP_SCREENSHOT_DIR to look at the sheets.
void shoot(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        w->grab().save(folder + "/" + name + ".png");
}

// processEvents can leave deferred deletions in the queue, so they are sent explicitly. Without
// that a closed window could still exist when its QPointer is checked.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ToolWindowsTest : public ::testing::Test {
protected:
    // The word alpha stands in three places: the entry's name, index.htm and sub/e.htm, which is
    // where the search test gets its count of 3. No intro.htm is written, as a link that names it
    // is enough for the updater.
    void SetUp() override {
        src = dir.path() + "/Source";
        write(src + "/index.htm", "<a href=\"intro.htm\">i</a> alpha\n");
        write(src + "/sub/e.htm", "alpha beta\n");
        toc = tocOf(R"(<helpbook name="B"><page name="Intro alpha" source="intro.htm"/>
                       <chapter name="Chap"/></helpbook>)");
    }
    void TearDown() override {
        // The interval is global, so a test that set it to 0 must not pass that on to the next.
        toolTurnIntervalMs = 15;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<FRSearchWin*>(w) || qobject_cast<LinkManWin*>(w))
                w->deleteLater();
        settle();
    }

    // Runs the link updater the way the project window does; `drive` works
    // the sheet and returns its result.
    void linkManager(const QString& from, const QString& to,
                     const std::function<void(LinkManWin*)>& drive) {
        ScriptedPrompts prompts;
        // Queued before the call, because LinkManager does not return until the sheet has been
        // answered. The cast fails if some other dialog turns up, and then drive is not run.
        prompts.answer([&](QDialog* dialog) {
            auto* sheet = qobject_cast<LinkManWin*>(dialog);
            EXPECT_NE(sheet, nullptr);
            if (sheet)
                drive(sheet);
            return int(QDialog::Rejected);
        });
        LinkManWin::LinkManager(nullptr, src + "/" + to, src + "/" + from, src + "/" + to,
                                LinkUpdater::LinkChangeRename, toc, src);
        EXPECT_TRUE(prompts.allAnswered());
        settle();
    }

    QTemporaryDir dir;
    QString src;
    XmlRef toc;
};

TEST_F(ToolWindowsTest, TheLinkUpdaterChecksOffersTheUpdateAndEndsDone) {
    Broadcasts heard;
    QPointer<LinkManWin> seen;
    linkManager("intro.htm", "start.htm", [&](LinkManWin* w) {
        seen = w;
        EXPECT_EQ(w->windowTitle(), "Update Links");
        // A title bar without minimise, maximise or close boxes.
        EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                         Qt::WindowCloseButtonHint));
        EXPECT_TRUE(w->windowFlags() & Qt::WindowTitleHint);
        EXPECT_EQ(w->engine->sourcewell, src);
        pumpUntil([&] { return w->engine->checkdone; }, 5000);
        EXPECT_EQ(w->StatusLabel->text(), "Do you want to update these affected links?");
        EXPECT_TRUE(w->StatusLabel->font().bold());
        EXPECT_TRUE(w->UpdateBtn->isEnabled());
        EXPECT_TRUE(w->CancelBtn->isEnabled());
        EXPECT_EQ(w->LogField->toPlainText(),
                  "TABLE OF CONTENTS:\n...Intro alpha\n\nSOURCE FILES:\n...index.htm\n"
                  "    line 1: \"intro.htm\" -> \"start.htm\"");
        EXPECT_EQ(read(src + "/index.htm"), "<a href=\"intro.htm\">i</a> alpha\n");
        // One button serves twice: this click updates the links and turns it into Done, the next
        // closes the sheet.
        w->UpdateBtn->click();
        EXPECT_EQ(w->StatusLabel->text(), "All affected links are now updated.");
        EXPECT_EQ(w->UpdateBtn->text(), "&Done");
        EXPECT_EQ(w->StatusProgress->value(), 0);
        EXPECT_EQ(w->StatusProgress->maximum(), 100);
        shoot(w, "linkmanwin");
        w->UpdateBtn->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(read(src + "/index.htm"), "<a href=\"start.htm\">i</a> alpha\n");
    EXPECT_EQ(heard.sent.size(), 1u);
    EXPECT_TRUE(seen.isNull());
}

TEST_F(ToolWindowsTest, DuringAPassNeitherButtonNorEscapeResponds) {
    toolTurnIntervalMs = 0;
    bool looked = false;
    linkManager("intro.htm", "start.htm", [&](LinkManWin* w) {
        // Queued before the pump, so it fires when the check gives the event loop a turn.
        QTimer::singleShot(0, w, [&, w] {
            looked = true;
            EXPECT_TRUE(w->running());
            EXPECT_FALSE(w->UpdateBtn->isEnabled());
            EXPECT_FALSE(w->CancelBtn->isEnabled());
            EXPECT_EQ(w->StatusLabel->text(), "Checking Links...");
            // Called directly, since the buttons are disabled: Escape ends in reject, and both
            // calls must be ignored while the pass runs. Otherwise the checks after the pump would
            // find the update already done or the sheet closed.
            w->reject();
            w->UpdateBtn_Action();
        });
        pumpUntil([&] { return w->engine->checkdone; }, 5000);
        EXPECT_TRUE(looked);
        EXPECT_FALSE(w->engine->updatedone);
        EXPECT_EQ(w->result(), int(QDialog::Rejected));
        EXPECT_EQ(w->StatusLabel->text(), "Do you want to update these affected links?");
        w->CancelBtn->click();
    });
    EXPECT_EQ(read(src + "/index.htm"), "<a href=\"intro.htm\">i</a> alpha\n");
}

TEST_F(ToolWindowsTest, NothingToUpdateAndLoggedErrorsSayTheirOwnLabel) {
    // No link or entry names none.htm, so the check ends with nothing to offer and the button goes
    // straight to Done.
    linkManager("none.htm", "other.htm", [&](LinkManWin* w) {
        pumpUntil([&] { return w->engine->checkdone; }, 5000);
        EXPECT_EQ(w->StatusLabel->text(), "No affected links found. No update needed.");
        EXPECT_EQ(w->UpdateBtn->text(), "&Done");
        w->UpdateBtn->click();
    });
    // Here plain is a file, so plain/Source cannot be opened as a folder and the update has to log
    // an error. linkManager reads the member src, hence the swap until the end of the test.
    write(dir.path() + "/plain", "x");
    const QString real = src;
    src = dir.path() + "/plain/Source";
    linkManager("intro.htm", "start.htm", [&](LinkManWin* w) {
        pumpUntil([&] { return w->engine->checkdone; }, 5000);
        w->UpdateBtn->click();
        EXPECT_EQ(w->StatusLabel->text(),
                  "Not all affected links could be updated. See the errors in the log.");
        // The message wraps within the label, above the progress bar.
        EXPECT_TRUE(w->StatusLabel->wordWrap());
        // heightForWidth is what the wrapped text needs, so this shows that the message is not cut
        // off.
        EXPECT_LE(w->StatusLabel->heightForWidth(w->StatusLabel->width()), w->StatusLabel->height());
        EXPECT_LT(w->StatusLabel->geometry().bottom(), w->StatusProgress->geometry().top());
        shoot(w, "linkmanwin-error");
        EXPECT_TRUE(w->LogField->toPlainText().contains(">> Error: Source"));
        EXPECT_TRUE(w->CancelBtn->isEnabled());
        w->CancelBtn->click();
    });
    src = real;
}

// The log is only shown and the focus stays on the default button, so
// Return presses it; Ctrl+. is the cancel button's key, as Escape is.
TEST_F(ToolWindowsTest, ReturnPressesTheDefaultButtonAndCtrlPeriodCancels) {
    linkManager("intro.htm", "start.htm", [&](LinkManWin* w) {
        w->show();
        pumpUntil([&] { return w->engine->checkdone; }, 5000);
        EXPECT_TRUE(w->LogField->isReadOnly());
        EXPECT_EQ(w->focusWidget(), w->UpdateBtn);
        const QString log = w->LogField->toPlainText();
        // The keys go to the log itself, although the button has the focus: the log must take no
        // text and must let Return through to the default button.
        QTest::keyClicks(w->LogField, "x");
        QTest::keyClick(w->LogField, Qt::Key_Return);  // Update
        EXPECT_TRUE(w->engine->updatedone);
        EXPECT_EQ(w->LogField->toPlainText(), log);
        EXPECT_EQ(w->focusWidget(), w->UpdateBtn);
        QTest::keyClick(w->LogField, Qt::Key_Return);  // Done
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(read(src + "/index.htm"), "<a href=\"start.htm\">i</a> alpha\n");

    toolTurnIntervalMs = 0;
    bool looked = false;
    // The first run left the page linking to start.htm, so this one goes the other way, from
    // start.htm to intro.htm; the final read shows that cancelling kept start.htm.
    linkManager("start.htm", "intro.htm", [&](LinkManWin* w) {
        w->show();
        QTimer::singleShot(0, w, [&, w] {
            looked = true;
            QTest::keyClick(w->LogField, Qt::Key_Period, Qt::ControlModifier);
            QTest::keyClick(w->LogField, Qt::Key_Return);
        });
        pumpUntil([&] { return w->engine->checkdone; }, 5000);
        EXPECT_TRUE(looked);
        EXPECT_TRUE(w->isVisible());  // nothing while the pass ran
        EXPECT_FALSE(w->engine->updatedone);
        QTest::keyClick(w->LogField, Qt::Key_Period, Qt::ControlModifier);
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->engine->updatedone);
    });
    EXPECT_EQ(read(src + "/index.htm"), "<a href=\"start.htm\">i</a> alpha\n");
}

// Opens the project scope. The two callbacks keep the raw pointers, so the lists must live as long
// as the window can report to them; with null they drop what they are given.
FRSearchWin* project(const XmlRef& toc, const QString& src, QStringList* opened = nullptr,
                     QList<XmlRef>* entries = nullptr) {
    return FRSearchWin::FindAndReplace(
        nullptr, toc, src,
        [opened](const QString& f) {
            if (opened)
                *opened << f;
        },
        [entries](const XmlRef& e) {
            if (entries)
                *entries << e;
        });
}

TEST_F(ToolWindowsTest, FindAllListsRowsThatShowAndOpenTheirPlace) {
    QStringList opened;
    QList<XmlRef> entries;
    FRSearchWin* w = project(toc, src, &opened, &entries);
    EXPECT_EQ(w->windowTitle(), "Search Project");
    EXPECT_EQ(w->SelOnlyCheck->text(), "Search Source Files Only");
    EXPECT_FALSE(w->FindAllBtn->isEnabled());
    w->FindField->setPlainText("alpha");
    EXPECT_TRUE(w->FindAllBtn->isEnabled());
    EXPECT_TRUE(w->ReplaceAllBtn->isEnabled());
    EXPECT_FALSE(w->FindBtn->isEnabled());
    EXPECT_FALSE(w->ReplaceBtn->isEnabled());
    EXPECT_FALSE(w->RgExMenu->isEnabled());
    w->RgExCheck->setChecked(true);
    EXPECT_TRUE(w->RgExMenu->isEnabled());
    w->RgExCheck->setChecked(false);

    w->FindAllBtn->click();
    // One row for the entry and one for each of the two pages, the table of contents first. A
    // page's row shows the bare name; its path below the source folder appears in the label once
    // the row is selected.
    ASSERT_EQ(w->ResultsList->count(), 3);
    EXPECT_EQ(w->ResultsList->item(0)->text(), "Intro alpha (TOC)");
    EXPECT_EQ(w->ResultsList->item(2)->text(), "e.htm");
    EXPECT_EQ(w->FRProgLabel->text(), "Matching Files Found: 3");
    EXPECT_TRUE(w->ResultsArrow->isEnabled());
    EXPECT_EQ(w->height(), 470);
    EXPECT_FALSE(w->IsSearchProg);

    w->ResultsList->setCurrentRow(2);
    EXPECT_EQ(w->ResultsLabel->text(), "sub/e.htm");
    shoot(w, "frsearchwin");
    w->ResultsList->setCurrentRow(0);
    EXPECT_EQ(w->ResultsLabel->text(), "TOC: Page Topic");
    w->ResultsList->clearSelection();
    EXPECT_EQ(w->ResultsLabel->text(), "");

    // The preference decides who opens the page. This name goes to the callback, an unknown one
    // ends in an alert, and an expected alert needs its answer queued beforehand.
    QPGlobals::defcedit = "Quillpath Code Editor";
    w->ResultsList->setCurrentRow(1);
    w->ResultsList_DoubleClick();
    EXPECT_EQ(opened, QStringList({src + "/index.htm"}));
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::defcedit = "Nope";
    w->ResultsList_DoubleClick();
    EXPECT_EQ(prompts.headlines(), QStringList({"Default editor (Key: Nope) not found in editor dictionary."}));
    // A file gone since the search.
    prompts.answer(1);
    QPGlobals::defcedit = "Quillpath Code Editor";
    QFile::remove(src + "/index.htm");
    w->ResultsList_DoubleClick();
    EXPECT_EQ(prompts.headlines().last(), "The selected file cannot be opened.");
    EXPECT_EQ(opened.size(), 1);
    w->ResultsList->setCurrentRow(0);
    w->ResultsList_DoubleClick();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].attr("name"), "Intro alpha");

    w->ResultsArrow->click();
    EXPECT_EQ(w->height(), 346);
}

TEST_F(ToolWindowsTest, ClosingOrReplacingTheWindowStopsARunCleanly) {
    // Names run from p00.htm to p39.htm, padded to two digits. That many pages leave work undone
    // when the window closes early in the run, as the untouched p39.htm shows below.
    for (int i = 0; i < 40; ++i)
        write(src + QString("/bulk/p%1.htm").arg(i, 2, 10, QChar('0')), "alpha\n");
    toolTurnIntervalMs = 0;
    Broadcasts heard;
    QPointer<FRSearchWin> w = project(toc, src);
    w->FindField->setPlainText("alpha");
    w->ReplaceField->setPlainText("omega");
    QTimer::singleShot(0, w, [w] { w->close(); });
    // The click does not return until the run ends; the queued close arrives inside it, when the
    // run gives the event loop a turn.
    w->ReplaceAllBtn->click();
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(heard.sent.size(), 1u);  // the first entry changed before the stop
    EXPECT_EQ(read(src + "/bulk/p39.htm"), "alpha\n");

    // A new "Find and Replace" mid-run closes the old window first.
    heard.sent.clear();
    QPointer<FRSearchWin> first = project(toc, src);
    first->FindField->setPlainText("alpha");
    QPointer<FRSearchWin> second;
    // The timer closes the first window and opens the second while the first is still searching.
    // None of the first run's rows may end up in the new list, and a search changes nothing, so no
    // broadcast is expected.
    QTimer::singleShot(0, [&] {
        MenuGlobals::closeWindows("FRSearchWin");
        second = project(toc, src);
    });
    first->FindAllBtn->click();
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->ResultsList->count(), 0);
    EXPECT_TRUE(heard.sent.empty());
}

// Tab goes Find field, Replace field, the options, then the buttons (no
// button between the fields); Ctrl+. closes the window.
TEST_F(ToolWindowsTest, TabMovesTheFocusAndCtrlPeriodCloses) {
    QPointer<FRSearchWin> w = project(toc, src);
    w->activateWindow();
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // test waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->FindField->setPlainText("alpha");
    w->FindField->setFocus();
    // A plain text field would normally take Tab as a character; the unchanged text shows that it
    // moves the focus instead.
    QTest::keyClick(w->FindField, Qt::Key_Tab);
    EXPECT_EQ(w->FindField->toPlainText(), "alpha");
    EXPECT_EQ(QApplication::focusWidget(), w->ReplaceField);
    QTest::keyClick(w->ReplaceField, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->CaseCheck);
    QWidget* at = QApplication::focusWidget();
    QList<QWidget*> visited;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        visited << at;
    }
    // The options before any button.
    qsizetype firstButton = 0;
    while (firstButton < visited.size() && !qobject_cast<QPushButton*>(visited[firstButton]))
        ++firstButton;
    ASSERT_LT(firstButton, visited.size());
    // indexOf gives -1 for a widget that was not visited, which would pass the next comparison.
    EXPECT_GE(visited.indexOf(w->SelOnlyCheck), 0);
    EXPECT_LT(visited.indexOf(w->SelOnlyCheck), firstButton);
    EXPECT_LT(visited.indexOf(w->RgExCheck), firstButton);
    w->ReplaceField->setFocus();
    QTest::keyClick(w->ReplaceField, Qt::Key_Tab);
    EXPECT_EQ(w->ReplaceField->toPlainText(), "");
    EXPECT_NE(QApplication::focusWidget(), w->ReplaceField);
    QTest::keyClick(w->ReplaceField, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w->ReplaceField->toPlainText(), "");

    w->ReplaceField->setFocus();
    QTest::keyClick(w->ReplaceField, Qt::Key_Period, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(w.isNull());
}

TEST_F(ToolWindowsTest, TheDocumentScopeWorksOnTheEditorsText) {
    CodeEditField field;
    field.resize(400, 200);
    field.setText("one\ntwo\nthree two\n");
    // Offset 8 is where three starts: one and two take four characters each with their line
    // breaks.
    field.setSelStart(8);
    field.setSelLength(5);
    int modified = 0;
    QPointer<FRSearchWin> w = FRSearchWin::SearchDocument(nullptr, &field, [&] { ++modified; });
    EXPECT_EQ(w->windowTitle(), "Search Document");
    EXPECT_EQ(w->SelOnlyCheck->text(), "Search Selection Only");
    w->FindField->setPlainText("two");
    EXPECT_TRUE(w->FindBtn->isEnabled());
    EXPECT_FALSE(w->FindAllBtn->isEnabled());
    w->FindAllBtn->click();  // not in this scope
    EXPECT_EQ(w->FRProgLabel->text(), "");

    w->FindField->setPlainText("four");
    w->FindBtn->click();
    EXPECT_EQ(w->FRProgLabel->text(), "Occurrences Found: 0");
    EXPECT_EQ(field.SelStart(), 8);

    w->FindField->setPlainText("two");
    w->ReplaceField->setPlainText("2");
    // With the selection option off, two is replaced in both places although three is selected.
    // The callback counts write-backs, not matches: two replacements make one, and the second
    // press, which finds nothing, makes none.
    w->ReplaceAllBtn->click();
    EXPECT_EQ(field.Text(), "one\n2\nthree 2\n");
    EXPECT_EQ(w->FRProgLabel->text(), "Occurrences Replaced: 2");
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(field.SelStart(), 0);
    w->ReplaceAllBtn->click();
    EXPECT_EQ(w->FRProgLabel->text(), "Occurrences Replaced: 0");
    EXPECT_EQ(modified, 1);

    w->FindField->setPlainText("three");
    // A match closes the window and leaves the caret on it. The lines are now one, 2 and three 2,
    // so three starts at 4 + 2 = 6.
    w->FindBtn->click();
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(field.SelStart(), 6);
    EXPECT_EQ(field.SelLength(), 0);

    // A selection at offset 0: the range starts there.
    field.setText("ab ab");
    field.setSelStart(0);
    field.setSelLength(2);
    w = FRSearchWin::SearchDocument(nullptr, &field, [&] { ++modified; });
    // The range is the first two characters, so the second ab stays and the selection shrinks to
    // the single c that replaced the first.
    w->SelOnlyCheck->setChecked(true);
    w->FindField->setPlainText("ab");
    w->ReplaceField->setPlainText("c");
    w->ReplaceAllBtn->click();
    EXPECT_EQ(field.Text(), "c ab");
    EXPECT_EQ(field.SelStart(), 0);
    EXPECT_EQ(field.SelLength(), 1);
}

}  // namespace

namespace {

TEST_F(ToolWindowsTest, CodeWindowsAreFoundByTheirFile) {
    ScriptedPrompts prompts;  // no question may block
    const QString plugins = QPGlobals::codepluginsdir;
    // This setting is shared by the whole process, so the old value is kept and put back at the
    // end.
    QPGlobals::codepluginsdir = QStringLiteral(QP_SOURCE_DIR "/resources/Code Plugins");
    write(src + "/other.htm", "<a href=\"intro.htm\">o</a>\n");
    QPointer<CodeWin> unsaved = CodeWin::open(src + "/index.htm", toc, src);
    QPointer<CodeWin> saved = CodeWin::open(src + "/other.htm", toc, src);
    ASSERT_TRUE(unsaved && saved);
    unsaved->StatusCode(true);

    LinkUpdater up;
    up.origsource = src + "/intro.htm";
    up.newsource = src + "/start.htm";
    up.thischange = LinkUpdater::LinkChangeRename;
    up.sourcewell = src;
    up.maintocnode = toc;
    QStringList log;
    up.logLine = [&](const QString& line) { log << line; };
    up.check();
    up.update();
    // The page with unsaved changes is left alone and reported. The other is rewritten on disk,
    // and its window shows the new text without counting it as an unsaved change.
    EXPECT_EQ(read(src + "/index.htm"), "<a href=\"intro.htm\">i</a> alpha\n");
    EXPECT_TRUE(log.contains(">> Error: index.htm is open with unsaved changes"));
    EXPECT_EQ(read(src + "/other.htm"), "<a href=\"start.htm\">o</a>\n");
    EXPECT_EQ(saved->DocField->Text(), "<a href=\"start.htm\">o</a>\n");
    EXPECT_FALSE(saved->needsavecode);

    // The document scope over a code window marks it changed on a write-back.
    QPointer<FRSearchWin> w = FRSearchWin::SearchDocument(saved.data());
    w->FindField->setPlainText("start");
    w->ReplaceField->setPlainText("begin");
    w->ReplaceAllBtn->click();
    EXPECT_EQ(saved->DocField->Text(), "<a href=\"begin.htm\">o</a>\n");
    EXPECT_TRUE(saved->needsavecode);
    w->close();
    for (CodeWin* open : CodeWin::openWindows()) {
        // Cleared first, so that deleting the window cannot lead to a question about saving, for
        // which no answer is queued.
        open->needsavecode = false;
        delete open;
    }
    settle();
    QPGlobals::codepluginsdir = plugins;
    EXPECT_TRUE(prompts.asked().empty());
}

}  // namespace
