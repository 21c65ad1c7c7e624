#include "AuthoringFixture.h"

#include "authoring/TemplateWin.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace authoringtest;

namespace {

class TemplateWinTest : public AuthoringTest {
protected:
    // RunMenu is static and the function set by choose() captures this fixture, so it has to be
    // cleared before the fixture goes. Otherwise a later test that opens the pop-up would call
    // into a destroyed object.
    void TearDown() override {
        TemplateWin::RunMenu = nullptr;
        AuthoringTest::TearDown();
    }
    // Populate() runs before show(), so an alert about the folder needs its answer queued before
    // this call. Tests ask isVisible() right after the window closes, so closing must not destroy
    // the object on the spot.
    TemplateWin* manager() {
        auto* w = new TemplateWin;
        w->Populate();
        w->show();
        return w;
    }
    static QStringList rows(const TemplateWin* w) {
        QStringList out;
        for (int i = 0; i < w->PTList->count(); ++i)
            out << w->PTList->item(i)->text();
        return out;
    }
    // Fails unless exactly one row carries the name, so a duplicate row is caught as well as a
    // missing one. The ASSERT leaves only this helper; the calling test runs on with the old
    // selection.
    static void select(TemplateWin* w, const QString& name) {
        const QList<QListWidgetItem*> found = w->PTList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w->PTList->setCurrentItem(found.first());
    }
    // Chooses the pop-up's row of that text (nothing for an empty text) and
    // records the rows offered.
    void choose(const QString& text) {
        // The text is captured by value because the function runs later, at the click, when the
        // caller's argument is gone. Returning null counts as dismissing the pop-up.
        TemplateWin::RunMenu = [this, text](QMenu& menu, const QPoint&) -> QAction* {
            // Cleared on each pop-up, so the list holds the rows of the latest one only.
            offered.clear();
            QAction* chosen = nullptr;
            for (QAction* a : menu.actions()) {
                offered << a->text();
                if (!text.isEmpty() && a->text() == text)
                    chosen = a;
            }
            return chosen;
        };
    }
    // Files moved to the Trash land in Trash/files under the user's data folder, the layout of the
    // freedesktop.org Trash specification.
    static QString trashFiles() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    }
    ScriptedPrompts prompts;
    QStringList offered;
};

}  // namespace

TEST_F(TemplateWinTest, ListsTheVisibleItemsFoldersIncluded) {
    ASSERT_TRUE(testfiles::write(tpl("Topic.html"), "t"));
    ASSERT_TRUE(testfiles::write(tpl(".DS_Store"), "x"));
    ASSERT_TRUE(QDir().mkpath(tpl("Drafts")));
    ASSERT_TRUE(QDir().mkpath(tpl(".git")));
    ASSERT_TRUE(testfiles::write(tpl("about.htm"), "a"));
    TemplateWin* w = manager();
    EXPECT_EQ(w->windowTitle(), "Page Templates");
    EXPECT_EQ(w->TmpLabel->text(), "Add a new page template or select one to edit.");
    // Names that begin with a dot are left out, and the order ignores case: byte order would put
    // "Drafts" and "Topic.html" before "about.htm".
    EXPECT_EQ(rows(w), QStringList({"about.htm", "Drafts", "Topic.html"}));
    EXPECT_FALSE(w->EditBtn->isEnabled());
    EXPECT_FALSE(w->DeleteBtn->isEnabled());
    select(w, "Drafts");
    EXPECT_TRUE(w->EditBtn->isEnabled());
    EXPECT_TRUE(w->DeleteBtn->isEnabled());
    // A second Populate() rebuilds the list instead of adding to it, and drops the selection,
    // which disables Edit and Delete again.
    w->Populate();
    EXPECT_EQ(rows(w).size(), 3);
    EXPECT_FALSE(w->EditBtn->isEnabled());
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(TemplateWinTest, AMissingFolderAlertsAtOpeningAndOnEveryAction) {
    QPGlobals::templatesdir = path("gone");
    // This answer is for the alert that Populate() raises while the window opens; the three queued
    // below belong to Add, Edit and Delete in that order.
    prompts.answer(1);
    TemplateWin* w = manager();
    EXPECT_TRUE(rows(w).isEmpty());
    prompts.answer(1).answer(1).answer(1);
    w->AddBtn_Action();
    w->EditWith("Quillpath Code Editor");  // reached only with a row selected
    w->DeleteBtn_Action();
    // Inserting at index 2 gives folder, folder, select, folder: the alerts of opening, Add, Edit
    // and Delete. With no row selected, Edit asks for a selection before it looks at the folder,
    // while Delete reports the folder first.
    QStringList expected(3, QStringLiteral("The Page Templates folder cannot be found."));
    expected.insert(2, QStringLiteral("Please select an item."));
    EXPECT_EQ(prompts.headlines(), expected);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(TemplateWinTest, AddWritesOneSpaceUnderTheNameAsTyped) {
    TemplateWin* w = manager();
    prompts.answer(QString());  // cancelled
    w->AddBtn->click();
    // A name typed without an extension is kept as it is: the file is "notes", not "notes.html".
    prompts.answer(tpl("notes"));
    w->AddBtn->click();
    ASSERT_EQ(prompts.asked().size(), 2u);
    const Prompts::FileDialog& asked = prompts.asked()[0].dialog;
    EXPECT_EQ(asked.title, "New Text File");
    EXPECT_EQ(asked.prompt, "Enter a filename with file extension (.htm or .html)");
    EXPECT_EQ(asked.suggestedName, "untitled.html");
    EXPECT_EQ(asked.acceptLabel, "Save");
    EXPECT_EQ(asked.directory, QPGlobals::templatesdir);
    EXPECT_EQ(testfiles::read(tpl("notes")), QByteArray(" "));
    EXPECT_EQ(rows(w), QStringList({"notes"}));
    EXPECT_TRUE(w->isVisible());

    // A file that cannot be created: the template alert.
    prompts.answer(tpl("no folder/x.html")).answer(1);
    // Two answers are queued, the path for the file dialog and then the button of the alert that
    // follows when its folder does not exist.
    w->AddBtn->click();
    EXPECT_EQ(prompts.headlines(), QStringList({"The selected template cannot be opened."}));
}

TEST_F(TemplateWinTest, EditWithTheBuiltInEditorSendsOneOpenRequestAndCloses) {
    ASSERT_TRUE(testfiles::write(tpl("Topic.html"), "t"));
    XMLGlobals::editordict.insert("Kate", path("apps/kate.desktop"));
    TemplateWin* w = manager();
    select(w, "Topic.html");

    choose(QString());  // dismissed
    w->EditBtn->click();
    // The built-in editor comes first, then the names from editordict. Dismissing the pop-up sends
    // nothing and leaves the window open.
    EXPECT_EQ(offered, QStringList({"Quillpath Code Editor", "Kate"}));
    EXPECT_TRUE(recorder.heard.empty());
    EXPECT_TRUE(w->isVisible());

    choose("Quillpath Code Editor");
    w->EditBtn->click();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].first, LKDataCaster::MsgOpenInCodeEditor);
    // The message carries the full path of the template, not the row's text.
    EXPECT_EQ(recorder.heard[0].second, QVariantList({tpl("Topic.html")}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(prompts.asked().empty());

    // An editor application named like the built-in one counts as it.
    w = manager();
    select(w, "Topic.html");
    // The comparison with the built-in name ignores case, so this sends a second request instead
    // of looking for an application in editordict.
    w->EditWith("quillpath code editor");
    EXPECT_EQ(recorder.heard.size(), 2u);

    // The template gone meanwhile.
    w = manager();
    select(w, "Topic.html");
    // The row is still listed and selected although its file is gone, so the check has to happen
    // when the edit starts. On failure the window stays open.
    QFile::remove(tpl("Topic.html"));
    prompts.answer(1);
    w->EditWith("Quillpath Code Editor");
    EXPECT_EQ(prompts.headlines(), QStringList({"The selected template cannot be opened."}));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(TemplateWinTest, EditWithAnApplicationOpensTheTemplateAndCloses) {
    ASSERT_TRUE(testfiles::write(tpl("Topic.html"), "t"));
    // An application that leaves a trace of the file it was given.
    const QString trace = path("opened.txt");
    const QString app = path("apps/editor.sh");
    // The script writes its first argument to the trace file. Using printf '%s' adds no newline,
    // so the trace can be compared with the path exactly.
    ASSERT_TRUE(testfiles::write(app, ("#!/bin/sh\nprintf '%s' \"$1\" > '" + trace + "'\n").toUtf8()));
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    XMLGlobals::editordict.insert("Script Editor", app);
    TemplateWin* w = manager();

    // Nothing selected.
    prompts.answer(1);
    w->EditWith("Script Editor");
    EXPECT_EQ(prompts.headlines(), QStringList({"Please select an item."}));

    // A name the list no longer holds: a plain message, the manager stays.
    select(w, "Topic.html");
    prompts.answer(1);
    w->EditWith("Gone Editor");
    ASSERT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(prompts.alerts()[1].message, "Edit Menu Item (Key: Gone Editor) not in editor dictionary.");
    EXPECT_TRUE(prompts.alerts()[1].explanation.isEmpty());
    EXPECT_TRUE(w->isVisible());

    choose("Script Editor");
    w->EditBtn->click();
    EXPECT_FALSE(w->isVisible());
    // The editor is a separate process, so its trace appears some time after the click. The shell
    // creates the file before printf fills it, hence the wait for content as well as existence.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(trace) && !testfiles::read(trace).isEmpty(); }, 10000));
    EXPECT_EQ(testfiles::read(trace), tpl("Topic.html").toUtf8());
    EXPECT_TRUE(recorder.heard.empty());

    // An application that is gone: its alert, and the manager closes all the same.
    XMLGlobals::editordict.insert("Stale", path("apps/gone.desktop"));
    w = manager();
    select(w, "Topic.html");
    prompts.answer(1);
    w->EditWith("Stale");
    EXPECT_EQ(prompts.headlines().last(),
              "The selected file could not be opened in the requested application.");
    EXPECT_FALSE(w->isVisible());
}

TEST_F(TemplateWinTest, DeleteMovesTheStampedItemToTheTrash) {
    ASSERT_TRUE(testfiles::write(tpl("intro.html"), "i"));
    ASSERT_TRUE(testfiles::write(tpl("keep.html"), "k"));
    TemplateWin* w = manager();
    select(w, "intro.html");
    // Answers are button numbers: here 2 is Cancel and 1 is Delete.
    prompts.answer(2);  // Cancel
    w->DeleteBtn->click();
    EXPECT_TRUE(QFileInfo::exists(tpl("intro.html")));
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Are you sure you want to delete this item?");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "If deleted, this item will be permanently erased from the project.");
    EXPECT_EQ(prompts.alerts()[0].action, "Delete");

    prompts.answer(1);
    w->DeleteBtn->click();
    EXPECT_FALSE(QFileInfo::exists(tpl("intro.html")));
    EXPECT_EQ(rows(w), QStringList({"keep.html"}));
    EXPECT_FALSE(w->DeleteBtn->isEnabled());
    const QStringList trashed = QDir(trashFiles()).entryList({"intro.html *"}, QDir::Files);
    ASSERT_EQ(trashed.size(), 1);
    // The item gets a date and time after its name, such as "intro.html 2031-04-09 17-05-30", with
    // hyphens in the time where colons would be usual.
    EXPECT_TRUE(QRegularExpression("^intro\\.html \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d$")
                    .match(trashed.first())
                    .hasMatch())
        << trashed.first().toStdString();
    // One confirmation per press makes two alerts; a successful delete adds none.
    EXPECT_EQ(prompts.alerts().size(), 2u);
}

TEST_F(TemplateWinTest, ADeleteThatCannotReachTheTrashKeepsTheTemplatesName) {
    ASSERT_TRUE(testfiles::write(tpl("intro.html"), "i"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + "/Trash";
    QDir(trash).removeRecursively();
    // A plain file standing where the Trash folder belongs makes the move fail. The real folder is
    // removed first, since a file cannot be written over a folder.
    ASSERT_TRUE(testfiles::write(trash, "not a folder"));
    TemplateWin* w = manager();
    select(w, "intro.html");
    prompts.answer(1).answer(1);
    w->DeleteBtn->click();
    // The blocking file is removed before the checks, so that later tests can have a Trash folder
    // again.
    QFile::remove(trash);
    EXPECT_EQ(prompts.headlines(), QStringList({"Are you sure you want to delete this item?",
                                                "The template could not be moved to the Trash."}));
    EXPECT_EQ(prompts.alerts()[1].explanation, "It has been left in the Page Templates folder.");
    // The exact list shows that the template is back under, or never lost, its plain name and that
    // no stamped copy remains beside it.
    EXPECT_EQ(QDir(QPGlobals::templatesdir).entryList(QDir::Files), QStringList({"intro.html"}));
    EXPECT_EQ(rows(w), QStringList({"intro.html"}));
}

TEST_F(TemplateWinTest, DoneEscapeCtrlPeriodAndCtrlWClose) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Escape, Qt::NoModifier},
        {Qt::Key_Period, Qt::ControlModifier},
        {Qt::Key_W, Qt::ControlModifier},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier},
    };
    // Each key closes the window, so each needs a fresh one.
    for (const auto& [key, mods] : keys) {
        TemplateWin* w = manager();
        QTest::keyClick(w, key, mods);
        EXPECT_FALSE(w->isVisible()) << key;
    }
    TemplateWin* w = manager();
    // W without Ctrl and Return on its own must leave the window open.
    QTest::keyClick(w, Qt::Key_W);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    w->SaveBtn->click();
    EXPECT_FALSE(w->isVisible());
}
