/*
 * Tests the modal editors for table-of-contents and workshop items, from the opener call through
 * to the XML they write. A test queues a script for the dialog, calls an ItemOpeners function that
 * blocks while the script fills fields and clicks, then checks the result code, the broadcast
 * message and the document. Answers are used in the order they are asked for, so an alert raised
 * inside an editor is queued after that editor's script. Refusals and cancellations are checked by
 * comparing the serialized document before and after. The last tests show editors directly to
 * check focus and tab order, which need an active window.
 */
#include <QAction>
#include <QMenuBar>
#include "app/MenuBars.h"
#include "app/MenuBar.h"
#include "items/ItemOpeners.h"
#include "items/TChapWin.h"
#include "items/TPageWin.h"
#include "items/WorkCatWin.h"
#include "items/WorkDocWin.h"
#include "items/WorkURLWin.h"

#include "ItemsFixture.h"
#include "core/QPGlobals.h"
#include "project/ProjectDocument.h"
#include "support/ScriptedPrompts.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include <functional>
#include <memory>

namespace {

// Opening words of the explanation in internal error alerts; the contact is appended from
// QPGlobals where it is compared.
const QString kReport = QStringLiteral("Please report this error to ");

class ItemEditors : public ::testing::Test {
protected:
    void SetUp() override {
        // A global flag that outlives the fixture, so it is cleared here for the tests that check
        // it.
        QPGlobals::needtosave = false;
        doc = parseProject();
        project.qpjxmldoc = doc;
        project.qpjxmltoc = select(doc, "//helpbook");
        project.qpjxmlworkshop = select(doc, "//Workshop");
        // Sources are stored relative to this folder; the temporary directory gives each test an
        // empty one.
        project.pjdir = sourceDir.path();
        window.resize(620, 450);
    }

    // Runs a modal script that must see a dialog of type W.
    template <class W>
    ScriptedPrompts::ModalScript drive(std::function<void(W*)> body) {
        // The body is copied into the script because it runs later, once the opener shows the
        // dialog. A dialog of another type fails the check and skips the body. The result handed
        // back is whatever the body's clicks left in the dialog.
        return [body](QDialog* dialog) {
            auto* editor = qobject_cast<W*>(dialog);
            EXPECT_NE(editor, nullptr);
            if (editor)
                body(editor);
            return dialog->result();
        };
    }

    // Sends the key straight to a widget in the editor, so it tests the shortcut as pressed from
    // inside a field.
    static void pressCtrlW(QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, QStringLiteral("w"));
        QApplication::sendEvent(target, &press);
    }

    std::shared_ptr<pugi::xml_document> doc;
    ProjectDocument project;
    QTemporaryDir sourceDir;
    QWidget window;
    BroadcastRecorder broadcasts;
};

TEST_F(ItemEditors, NewPageFromCommandAppendsToPresetChapter) {
    ScriptedPrompts prompts;
    const XmlRef setup = select(doc, "//chapter[@name='Setup']");
    // A selected page presets the chapter that holds it. The opener below is given Setup instead,
    // so the two steps are checked apart.
    const XmlRef preset = ItemOpeners::tocPreset(project.qpjxmltoc, {select(doc, "//page[@name='Deep page']")});
    EXPECT_TRUE(preset == select(doc, "//chapter[@name='Deep']"));
    prompts.answer(drive<TPageWin>([&](TPageWin* w) {
        EXPECT_EQ(w->windowTitle(), "Page Topic");
        EXPECT_TRUE(w->brandnew);
        EXPECT_EQ(w->sourcewell, project.pjdir);
        EXPECT_EQ(w->LocMenu->currentText(), "Basics/Setup");
        // The entries are the root at 0, the first Basics at 1, Basics/Setup at 2, one more at 3
        // and the second Basics at 4. Other tests choose by these positions.
        EXPECT_EQ(w->LocMenu->count(), 5);
        w->TitleField->setText(" New ");
        w->SourceField->setText("new.htm");
        w->KeyField->setText("new");
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::TOCTopicPageNew(project, &window, setup), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_EQ(broadcasts.messages[0].code, 200);
    // The message carries the new page first and its parent second, and both must be the very
    // nodes in the document.
    const XmlRef page = refAt(broadcasts.messages[0].values[0]);
    EXPECT_TRUE(refAt(broadcasts.messages[0].values[1]) == setup);
    EXPECT_TRUE(setup->last_child() == page.node());
    EXPECT_STREQ(page->attribute("name").value(), " New ");  // kept as typed
    EXPECT_STREQ(page->attribute("desc").value(), "");
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ItemEditors, AnEditorShowsNoMenubarAndKeepsTheMenubarsShortcuts) {
    ScriptedPrompts prompts;
    const XmlRef setup = select(doc, "//chapter[@name='Setup']");
    prompts.answer(drive<TPageWin>([&](TPageWin* w) {
        // isVisibleTo asks whether a bar would show along with the editor; isVisible would also be
        // false merely because the editor is not shown.
        for (QMenuBar* bar : w->findChildren<QMenuBar*>())
            EXPECT_FALSE(bar->isVisibleTo(w));
        EXPECT_EQ(MenuBar::installedOn(w), &MenuBasic());
        QStringList keys;
        // The shortcuts are read from the editor's own actions, since a hidden menu bar cannot be
        // relied on to react to keys.
        for (QAction* a : w->actions())
            keys << a->shortcut().toString();
        for (const char* key : {"Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A"})
            EXPECT_TRUE(keys.contains(key)) << key;
        w->CancelBtn->click();
    }));
    ItemOpeners::TOCTopicPageNew(project, &window, setup);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ItemEditors, PageCheckRefusalKeepsEditorOpenAndFields) {
    ScriptedPrompts prompts;
    const std::string before = serialize(*doc);
    // Counts how often the dialog ends: still 0 after the refused save, and 1 after Cancel.
    int finished = 0;
    prompts.answer(drive<TPageWin>([&](TPageWin* w) {
        QObject::connect(w, &QDialog::finished, [&] { ++finished; });
        w->TitleField->setText("Title");
        w->SourceField->setText("http://example.org/a.htm");
        w->KeyField->setText("k");
        w->SaveBtn->click();
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(w->SourceField->text(), "http://example.org/a.htm");
        w->CancelBtn->click();
    }));
    // Queued second because the alert comes up while the editor's script is still running.
    prompts.answer(1);
    EXPECT_EQ(ItemOpeners::TOCTopicPageNew(project, &window, project.qpjxmltoc), QDialog::Rejected);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The source field contains illegal double slash characters.");
    EXPECT_TRUE(broadcasts.messages.empty());
    EXPECT_EQ(serialize(*doc), before);
}

TEST_F(ItemEditors, EditPageMovesToChosenChapter) {
    ScriptedPrompts prompts;
    const XmlRef page = select(doc, "//page[@name='Welcome']");
    // The parentheses make [2] pick from the whole result; without them it would mean the second
    // such chapter within one parent.
    const XmlRef second = select(doc, "(//chapter[@name='Basics'])[2]");
    prompts.answer(drive<TPageWin>([&](TPageWin* w) {
        EXPECT_FALSE(w->brandnew);
        // Welcome lies directly under the help book, so its location is the root entry.
        EXPECT_EQ(w->LocMenu->currentIndex(), 0);
        EXPECT_EQ(w->TitleField->text(), "Welcome");
        EXPECT_EQ(w->SourceField->text(), "welcome.htm");
        EXPECT_EQ(w->KeyField->text(), "welcome");
        w->LocMenu->setCurrentIndex(4);
        w->DescField->setText("now described");
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::TOCTopicEdit(project, &window, page), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_EQ(broadcasts.messages[0].code, 202);
    EXPECT_TRUE(refAt(broadcasts.messages[0].values[1]) == second);
    // The page is moved, not rebuilt: the reference taken before the edit still names the node now
    // last in the new chapter.
    EXPECT_TRUE(second->last_child() == page.node());
    EXPECT_STREQ(page->attribute("desc").value(), "now described");
}

TEST_F(ItemEditors, SelectButtonFillsSourceFromChosenFile) {
    ScriptedPrompts prompts;
    const QString file = sourceDir.path() + "/Guide/My Page & Notes.html";
    ASSERT_TRUE(testfiles::write(file, "<html></html>"));
    // Two file dialogs open inside this script. The first is answered with an empty path, which
    // counts as cancelling and keeps the text; the second gets the file.
    prompts.answer(drive<TPageWin>([&](TPageWin* w) {
        w->SourceField->setText("kept.htm");
        w->SelectBtn->click();  // cancelled
        EXPECT_EQ(w->SourceField->text(), "kept.htm");
        w->SelectBtn->click();
        // The path is taken relative to the source folder and each part is escaped: blanks become
        // %20 and the ampersand %26, while the slash stays.
        EXPECT_EQ(w->SourceField->text(), "Guide/My%20Page%20%26%20Notes.html");
        w->CancelBtn->click();
    }));
    prompts.answer(QString());
    prompts.answer(file);
    ItemOpeners::TOCTopicPageNew(project, &window, project.qpjxmltoc);
    // The editor counts as the first question, so index 1 is the first file dialog.
    ASSERT_EQ(prompts.asked().size(), 3u);
    EXPECT_EQ(prompts.asked()[1].dialog.title, "Select Source File");
    EXPECT_EQ(prompts.asked()[1].dialog.prompt,
              "Choose a file (HTML, etc.) within your source help folder.");
    EXPECT_EQ(prompts.asked()[1].dialog.acceptLabel, "Select");
    EXPECT_EQ(prompts.asked()[1].dialog.directory, sourceDir.path());
    EXPECT_TRUE(prompts.asked()[1].dialog.filter.contains("*.htm"));
}

// A chosen file whose path holds blanks, "&", "%", "#", non-ASCII letters or
// an escape's text is stored as a source that resolves to that very file.
TEST_F(ItemEditors, FillSourceFieldNamesTheChosenFileAtAnyName) {
    QTemporaryDir tmp;
    const QString sourceFolder = tmp.path() + "/Source";
    TPageWin w;
    w.sourcewell = sourceFolder;
    for (const sourcenames::Row& row : sourcenames::rows()) {
        const QString file = sourceFolder + '/' + row.path;
        // The file has to exist, because found() below depends on it.
        ASSERT_TRUE(testfiles::write(file, "x"));
        w.FillSourceField(file);
        EXPECT_EQ(w.SourceField->text(), row.source()) << row.label;
        // Comparing the text alone would not show that it works as a source, so it is resolved
        // again and must lead back to the same file.
        const ResolvedSource resolved = resolveSourcePath(sourceFolder, w.SourceField->text());
        EXPECT_TRUE(resolved.found()) << row.label;
        EXPECT_EQ(resolved.path, file) << row.label;
    }
}

TEST_F(ItemEditors, FillSourceFieldTable) {
    QTemporaryDir tmp;
    // The trailing slash is deliberate; the test above gives the folder without one, and both
    // forms must work.
    const QString sourceFolder = tmp.path() + "/proj/Source/";
    ASSERT_TRUE(testfiles::write(tmp.path() + "/proj/Source/x.htm", "x"));
    ASSERT_TRUE(testfiles::write(tmp.path() + "/backup/proj/Source/x.htm", "x"));
    ASSERT_TRUE(testfiles::write(tmp.path() + "/proj/Source/a b/c&d.htm", "x"));
    struct Case {
        QString file;
        QString expected;
    };
    // The first two files lie in the source folder and become relative. The last two lie outside
    // and keep their whole path; Source2 begins with the same letters as Source but is another
    // folder.
    const std::vector<Case> cases = {
        {tmp.path() + "/proj/Source/x.htm", "x.htm"},
        {tmp.path() + "/proj/Source/a b/c&d.htm", "a%20b/c%26d.htm"},
        // Contains the source folder's path, but not as a leading prefix.
        {tmp.path() + "/backup/proj/Source/x.htm", tmp.path() + "/backup/proj/Source/x.htm"},
        {tmp.path() + "/proj/Source2/x.htm", tmp.path() + "/proj/Source2/x.htm"},
    };
    TPageWin w;
    w.sourcewell = sourceFolder;
    for (const Case& c : cases) {
        w.FillSourceField(c.file);
        // The temporary folder's own path may hold blanks or ampersands, so the expectation is
        // escaped as well. The relative entries are already escaped and hold neither character, so
        // this leaves them as they are.
        EXPECT_EQ(w.SourceField->text(), QString(c.expected).replace(" ", "%20").replace("&", "%26"))
            << c.file.toStdString();
    }
    // An empty path leaves the field as the last case filled it.
    w.FillSourceField(QString());
    EXPECT_EQ(w.SourceField->text(), QString(cases.back().expected));
}

TEST_F(ItemEditors, ChapterIntoOwnSubtreeIsRefusedAndChangesNothing) {
    ScriptedPrompts prompts;
    const XmlRef basics = select(doc, "//chapter[@name='Basics']");
    const std::string before = serialize(*doc);
    prompts.answer(drive<TChapWin>([&](TChapWin* w) {
        EXPECT_EQ(w->windowTitle(), "Chapter Topic");
        EXPECT_EQ(w->TitleField->text(), "Basics");
        EXPECT_EQ(w->LocMenu->currentIndex(), 0);
        w->TitleField->setText("Renamed");
        w->LocMenu->setCurrentIndex(2);  // Basics/Setup, inside the chapter
        w->SaveBtn->click();
        // Rejected is also a dialog's result before it has ended, so this shows that the save was
        // not accepted, not that the editor closed.
        EXPECT_EQ(w->result(), QDialog::Rejected);
        w->LocMenu->setCurrentIndex(1);  // the chapter itself
        // A chapter cannot become its own parent either. The editor is still open after the first
        // refusal, which is what makes this second attempt possible.
        w->SaveBtn->click();
        pressCtrlW(w->TitleField);
    }));
    prompts.answer(1).answer(1);
    EXPECT_EQ(ItemOpeners::TOCTopicEdit(project, &window, basics), QDialog::Rejected);
    ASSERT_EQ(prompts.alerts().size(), 2u);
    for (const Prompts::Alert& alert : prompts.alerts()) {
        EXPECT_EQ(alert.message, "ERROR Accessing XML Database in TChapWin.UpdateChap");
        EXPECT_EQ(alert.explanation, kReport + QPGlobals::supportcontact);
    }
    EXPECT_TRUE(broadcasts.messages.empty());
    // The new title must not reach the document either: a refused move may not leave the chapter
    // half changed.
    EXPECT_EQ(serialize(*doc), before);
}

TEST_F(ItemEditors, NewChapterAtRootAndEditedChapterInPlace) {
    ScriptedPrompts prompts;
    prompts.answer(drive<TChapWin>([&](TChapWin* w) {
        EXPECT_EQ(w->LocMenu->currentText(), "Main (Root Directory)");
        w->TitleField->setText(" Spaced ");
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::TOCTopicChapNew(project, &window, project.qpjxmltoc), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_EQ(broadcasts.messages[0].code, 200);
    const XmlRef chapter = refAt(broadcasts.messages[0].values[0]);
    EXPECT_TRUE(project.qpjxmltoc->last_child() == chapter.node());
    EXPECT_STREQ(chapter->attribute("name").value(), " Spaced ");

    // Saves without touching a field. The chapter keeps its parent, so the message has a code of
    // its own and carries a single value.
    prompts.answer(drive<TChapWin>([&](TChapWin* w) { w->SaveBtn->click(); }));
    EXPECT_EQ(ItemOpeners::TOCTopicEdit(project, &window, chapter), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 2u);
    EXPECT_EQ(broadcasts.messages[1].code, 201);
    EXPECT_EQ(broadcasts.messages[1].values.size(), 1);
}

TEST_F(ItemEditors, NewDocumentPresetsAndSave) {
    ScriptedPrompts prompts;
    const XmlRef todo = select(doc, "//Category[@name='To Do Items']");
    // A selected item presets the category that holds it.
    const XmlRef preset = ItemOpeners::workshopPreset(project.qpjxmlworkshop, {select(doc, "//DocItem[@name='Second']")});
    EXPECT_TRUE(preset == todo);
    prompts.answer(drive<WorkDocWin>([&](WorkDocWin* w) {
        EXPECT_EQ(w->windowTitle(), "New Document");
        EXPECT_EQ(w->StatusPMenu->currentText(), "Low");
        EXPECT_EQ(w->PlatformField->currentText(), "");
        EXPECT_EQ(w->BrowserField->currentText(), "");
        EXPECT_EQ(w->ModifyLabel->text(), "");
        EXPECT_EQ(w->ParentPMenu->currentText(), "To Do Items");
        EXPECT_EQ(w->PlatformField->count(), 18);
        EXPECT_EQ(w->BrowserField->count(), 15);
        // A single blank does not count as a title. The alert is answered by the second queued
        // answer, and the script then goes on in the same editor.
        w->TitleField->setText(" ");
        w->SaveBtn->click();  // refused
        w->TitleField->setText("Crash on start");
        // The list offers 18 entries, but the field can be edited and free text is stored as
        // typed.
        w->PlatformField->setEditText("Debian 12");
        w->DetailsField->setPlainText("one\ntwo");
        w->SaveBtn->click();
    }));
    prompts.answer(1);
    EXPECT_EQ(ItemOpeners::WorkshopDocNew(project, &window, preset), QDialog::Accepted);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Required Field: Title");
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_EQ(broadcasts.messages[0].code, 301);
    EXPECT_TRUE(refAt(broadcasts.messages[0].values[0]) == todo);
    // The flag is false for a new item and for one edited in place, and true when an edit moves
    // the item to another category.
    EXPECT_EQ(broadcasts.messages[0].values[1], QVariant(false));
    const pugi::xml_node item = todo->last_child();
    EXPECT_STREQ(item.attribute("name").value(), "Crash on start");
    // Low is stored as 2, and the link test below stores menu index 1 as 1.
    EXPECT_STREQ(item.attribute("status").value(), "2");
    EXPECT_EQ(QString::fromUtf8(item.attribute("date").value()),
              QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_STREQ(item.child("Platform").attribute("name").value(), "Debian 12");
    // Line breaks in the details are stored as "#|#", so "one", newline, "two" becomes one line;
    // the editor turns the mark back into a newline on loading.
    EXPECT_STREQ(item.child("Notes").text().get(), "one#|#two");
}

// The new-document editor opens in its title: typed letters make the title
// and leave the category as the opener chose it.
TEST_F(ItemEditors, NewDocumentOpensWithTheTitleFocused) {
    ScriptedPrompts prompts;
    const XmlRef preset = ItemOpeners::workshopPreset(project.qpjxmlworkshop, {select(doc, "//DocItem[@name='Second']")});
    prompts.answer(drive<WorkDocWin>([&](WorkDocWin* w) {
        // Stops the script here if the focus is elsewhere, since the typing below goes to
        // whichever widget has it.
        ASSERT_EQ(w->focusWidget(), w->TitleField);
        QTest::keyClicks(w->focusWidget(), "Code sample");
        EXPECT_EQ(w->TitleField->text(), "Code sample");
        EXPECT_EQ(w->ParentPMenu->currentText(), "To Do Items");
        EXPECT_EQ(w->TitleField->nextInFocusChain(), w->ParentPMenu);
        w->CancelBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::WorkshopDocNew(project, &window, preset), QDialog::Rejected);
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ItemEditors, EditDocumentMovesToAnotherCategory) {
    ScriptedPrompts prompts;
    // First starts in Notes with two lines of details, so the test covers both reading the stored
    // form and writing it again.
    const XmlRef item = select(doc, "//DocItem[@name='First']");
    const XmlRef bugs = select(doc, "//Category[@name='Bugs']");
    prompts.answer(drive<WorkDocWin>([&](WorkDocWin* w) {
        EXPECT_EQ(w->windowTitle(), "Edit Document");
        EXPECT_FALSE(w->newdocrec);
        EXPECT_EQ(w->ParentPMenu->currentText(), "Notes");
        EXPECT_EQ(w->StatusPMenu->currentText(), "Medium");
        EXPECT_EQ(w->ModifyLabel->text(), "Last Modified: 2008-01-02");
        EXPECT_EQ(w->PlatformField->currentText(), "Linux");
        EXPECT_EQ(w->BrowserField->currentText(), "PDF");
        EXPECT_EQ(w->URLField->text(), "http://a.example");
        EXPECT_EQ(w->ReporterField->text(), "Ann");
        EXPECT_EQ(w->EmailField->text(), "ann@example.org");
        EXPECT_EQ(w->DetailsField->toPlainText(), "line one\nline two");
        // Entry 2 is Bugs; the item must end up as the last child there.
        w->ParentPMenu->setCurrentIndex(2);
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::WorkshopDocEdit(project, &window, item), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_TRUE(refAt(broadcasts.messages[0].values[0]) == bugs);
    EXPECT_EQ(broadcasts.messages[0].values[1], QVariant(true));
    EXPECT_TRUE(bugs->last_child() == item.node());
    EXPECT_STREQ(item->child("Notes").text().get(), "line one#|#line two");
}

TEST_F(ItemEditors, WorkshopWithoutCategoriesCreatesNothing) {
    ScriptedPrompts prompts;
    // A workshop without any category leaves the parent menu empty, so there is no place to put
    // the link.
    auto empty = parseProject("<QuillpathProject><Workshop/></QuillpathProject>");
    project.qpjxmlworkshop = select(empty, "//Workshop");
    prompts.answer(drive<WorkURLWin>([&](WorkURLWin* w) {
        EXPECT_EQ(w->ParentPMenu->count(), 0);
        w->TitleField->setText("t");
        // The save raises the internal error alert and the editor stays open, so Cancel has to end
        // it.
        w->SaveBtn->click();
        w->CancelBtn->click();
    }));
    prompts.answer(1);
    EXPECT_EQ(ItemOpeners::WorkshopURLNew(project, &window, project.qpjxmlworkshop), QDialog::Rejected);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "ERROR Accessing XML Database in WorkURLWin.AddNewURL");
    EXPECT_FALSE(project.qpjxmlworkshop->first_child());
    EXPECT_TRUE(broadcasts.messages.empty());
}

TEST_F(ItemEditors, UrlItemNewAndEdit) {
    ScriptedPrompts prompts;
    const XmlRef notes = select(doc, "//Category[@name='Notes']");
    prompts.answer(drive<WorkURLWin>([&](WorkURLWin* w) {
        EXPECT_EQ(w->windowTitle(), "New URL");
        EXPECT_EQ(w->URLField->text(), "http://");
        EXPECT_EQ(w->ParentPMenu->currentText(), "Notes");
        w->TitleField->setText("  ");
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::WorkshopURLNew(project, &window, project.qpjxmlworkshop), QDialog::Accepted);
    const pugi::xml_node added = notes->last_child();
    EXPECT_STREQ(added.name(), "URLItem");
    EXPECT_STREQ(added.attribute("name").value(), "  ");
    EXPECT_STREQ(added.child("Url").attribute("link").value(), "http://");

    const XmlRef site = select(doc, "//URLItem[@name='Site']");
    prompts.answer(drive<WorkURLWin>([&](WorkURLWin* w) {
        EXPECT_EQ(w->windowTitle(), "Edit URL");
        EXPECT_EQ(w->StatusPMenu->currentText(), "High");
        EXPECT_EQ(w->URLField->text(), "http://b.example");
        EXPECT_EQ(w->DetailsField->toPlainText(), "note");
        w->StatusPMenu->setCurrentIndex(1);
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::WorkshopURLEdit(project, &window, site), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 2u);
    // False, as the link stayed in its category; its place after First is checked below as well,
    // because an edit in place may not reorder items.
    EXPECT_EQ(broadcasts.messages[1].values[1], QVariant(false));
    EXPECT_STREQ(site->attribute("status").value(), "1");
    EXPECT_TRUE(site->previous_sibling() == select(doc, "//DocItem[@name='First']").node());
}

TEST_F(ItemEditors, CategoryNewWithChosenIconAndEditKeepsUnknownIcon) {
    ScriptedPrompts prompts;
    prompts.answer(drive<WorkCatWin>([&](WorkCatWin* w) {
        EXPECT_EQ(w->windowTitle(), "New Category");
        EXPECT_EQ(w->IconBtn->text(), "New Folder");
        EXPECT_EQ(w->currenticon, 0);
        const QList<QAction*> rows = w->IconBtn->menu()->actions();
        // Asserted because rows[5] is used next.
        ASSERT_EQ(rows.size(), 10);
        EXPECT_EQ(rows[5]->text(), "Bug Reports");
        // The row number is the icon number: triggering row 5 changes the button's text, and "5"
        // is what the category stores.
        rows[5]->trigger();
        EXPECT_EQ(w->IconBtn->text(), "Bug Reports");
        w->TitleField->setText("Regressions");
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::WorkshopCatNew(project, &window), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_EQ(broadcasts.messages[0].code, 303);
    EXPECT_EQ(broadcasts.messages[0].values[0], QVariant(QString("Regressions")));
    EXPECT_EQ(broadcasts.messages[0].values[1], QVariant(5));
    const XmlRef added = refAt(broadcasts.messages[0].values[2]);
    EXPECT_TRUE(project.qpjxmlworkshop->last_child() == added.node());
    EXPECT_STREQ(added->attribute("icon").value(), "5");

    const XmlRef bugs = select(doc, "//Category[@name='Bugs']");
    prompts.answer(drive<WorkCatWin>([&](WorkCatWin* w) {
        EXPECT_EQ(w->windowTitle(), "Edit Category");
        EXPECT_EQ(w->IconBtn->text(), "New Folder");
        // Icon 12 lies beyond the ten rows, so the button shows "New Folder" while currenticon
        // keeps the number. Saving must write 12 back, not the 0 that belongs to the shown name.
        EXPECT_EQ(w->currenticon, 12);
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::WorkshopCatEdit(project, &window, bugs), QDialog::Accepted);
    ASSERT_EQ(broadcasts.messages.size(), 2u);
    EXPECT_EQ(broadcasts.messages[1].code, 302);
    // An edit announces the name and icon alone; a new category adds its node as a third value.
    EXPECT_EQ(broadcasts.messages[1].values, (QVariantList{QString("Bugs"), 12}));
    EXPECT_STREQ(bugs->attribute("icon").value(), "12");
}

TEST_F(ItemEditors, CancelAndCtrlWChangeNothing) {
    ScriptedPrompts prompts;
    const std::string before = serialize(*doc);
    const XmlRef item = select(doc, "//DocItem[@name='First']");
    // Three editors are left in three ways: Ctrl+W, Ctrl+Shift+W and the Cancel button. Each has a
    // changed field first, so a write on closing would show in the document.
    prompts.answer(drive<WorkDocWin>([&](WorkDocWin* w) {
        w->TitleField->setText("changed");
        w->ParentPMenu->setCurrentIndex(1);
        pressCtrlW(w->DetailsField);
    }));
    prompts.answer(drive<WorkCatWin>([&](WorkCatWin* w) {
        w->TitleField->setText("changed");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(w->TitleField, &press);
    }));
    prompts.answer(drive<TPageWin>([&](TPageWin* w) {
        w->TitleField->setText("changed");
        w->CancelBtn->click();
    }));
    // The openers must run in the order of the scripts above, as each script expects its own
    // editor type.
    EXPECT_EQ(ItemOpeners::WorkshopDocEdit(project, &window, item), QDialog::Rejected);
    EXPECT_EQ(ItemOpeners::WorkshopCatEdit(project, &window, select(doc, "//Category")), QDialog::Rejected);
    EXPECT_EQ(ItemOpeners::TOCTopicEdit(project, &window, select(doc, "//page")), QDialog::Rejected);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(broadcasts.messages.empty());
    EXPECT_EQ(serialize(*doc), before);
    EXPECT_FALSE(QPGlobals::needtosave);
}

TEST_F(ItemEditors, ChangeWithNoReceiverMarksProjectModified) {
    ScriptedPrompts prompts;
    // Takes away the fixture's recorder so that the change is broadcast with nobody listening. The
    // project must then be marked as modified directly, through the window hook and the global
    // flag.
    LKDataCaster::RemoveListener(&broadcasts);
    bool marked = false;
    project.hooks.SetWindowModified = [&](bool modified) { marked = modified; };
    prompts.answer(drive<WorkCatWin>([&](WorkCatWin* w) {
        w->TitleField->setText("Alone");
        w->SaveBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::WorkshopCatNew(project, &window), QDialog::Accepted);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ItemEditors, ReturnSavesAndEscapeCancels) {
    ScriptedPrompts prompts;
    prompts.answer(drive<TChapWin>([&](TChapWin* w) {
        w->show();  // Return presses only a visible default button
        w->TitleField->setText("By Return");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The line edit gets the key, and the dialog turns it into a press of its default button.
        QApplication::sendEvent(w->TitleField, &press);
    }));
    prompts.answer(drive<WorkCatWin>([&](WorkCatWin* w) {
        w->TitleField->setText("By Escape");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w->TitleField, &press);
    }));
    EXPECT_EQ(ItemOpeners::TOCTopicChapNew(project, &window, project.qpjxmltoc), QDialog::Accepted);
    EXPECT_EQ(ItemOpeners::WorkshopCatNew(project, &window), QDialog::Rejected);
    // One message for two editors: the chapter was saved, while the category left with Escape
    // announced nothing.
    ASSERT_EQ(broadcasts.messages.size(), 1u);
    EXPECT_STREQ(project.qpjxmltoc->last_child().attribute("name").value(), "By Return");
    EXPECT_STRNE(project.qpjxmlworkshop->last_child().attribute("name").value(), "By Escape");
}

TEST_F(ItemEditors, MenuFillersReportTheirFailures) {
    ScriptedPrompts prompts;
    // Stray is a chapter outside the help book, so no path leads from it up to the book's root.
    auto stray = parseProject(R"(<QuillpathProject><TOC><helpbook name="H"><chapter name="A"/></helpbook></TOC>)"
                              R"(<Old><chapter name="Stray"/></Old></QuillpathProject>)");
    prompts.answer(1).answer(1).answer(1);
    TPageWin page;
    page.PopLocMenu(select(stray, "//helpbook"), XmlRef());
    // The entries are the root, A and Stray. Stray is still listed, but with an empty text because
    // its path could not be built, and that failure raises the first alert.
    EXPECT_EQ(page.LocMenu->count(), 3);
    EXPECT_EQ(page.LocMenu->itemText(2), "");
    WorkDocWin docWin;
    // An empty reference gives the filler no document to read, which it must report with an alert
    // instead of failing; the same holds for the chapter menu below.
    docWin.PopCatMenu(XmlRef(), XmlRef());
    TChapWin chap;
    chap.PopLocMenu(XmlRef(), XmlRef());
    ASSERT_EQ(prompts.alerts().size(), 3u);
    EXPECT_EQ(prompts.alerts()[0].message, "Error in TPageWin.GetChapPath");
    EXPECT_EQ(prompts.alerts()[1].message, "Error in WorkDocWin.PopCatMenu");
    EXPECT_EQ(prompts.alerts()[2].message, "Error in TChapWin.PopLocMenu");
    EXPECT_EQ(prompts.alerts()[2].explanation, kReport + QPGlobals::supportcontact);
}

TEST_F(ItemEditors, PopulateWithAnotherKindOpensNewMode) {
    WorkURLWin url;
    // A document item handed to the link editor cannot be edited there, so the editor falls back
    // to a new link with its preset address.
    url.Populate(project.qpjxmlworkshop, select(doc, "//DocItem"));
    EXPECT_TRUE(url.newurlrec);
    EXPECT_EQ(url.ParentPMenu->currentIndex(), 0);
    EXPECT_EQ(url.URLField->text(), "http://");
    TChapWin chap;
    chap.Populate(project.qpjxmltoc, select(doc, "//page"));
    EXPECT_TRUE(chap.brandnew);
    EXPECT_EQ(chap.LocMenu->currentIndex(), 0);
    EXPECT_TRUE(chap.TitleField->text().isEmpty());
    WorkCatWin cat;
    cat.Populate(project.qpjxmlworkshop, select(doc, "//DocItem"));
    EXPECT_TRUE(cat.newcatrec);
    // The workshop node is kept even when the item is refused, because a new category needs it as
    // its parent.
    EXPECT_TRUE(cat.mainworknode == project.qpjxmlworkshop);
}

TEST_F(ItemEditors, DroppedFileFillsTheSourceField) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(testfiles::write(sourceDir.path() + "/dropped page.htm", "x"));
    prompts.answer(drive<TPageWin>([&](TPageWin* w) {
        // The source is filled in before the script sees the editor, relative and escaped like a
        // file chosen with Select. The title is left for the user.
        EXPECT_EQ(w->SourceField->text(), "dropped%20page.htm");
        EXPECT_TRUE(w->TitleField->text().isEmpty());
        w->CancelBtn->click();
    }));
    EXPECT_EQ(ItemOpeners::AddTopicPage(project, &window, project.qpjxmltoc,
                                        sourceDir.path() + "/dropped page.htm"),
              QDialog::Rejected);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ItemEditors, TocPresetRule) {
    const XmlRef root = project.qpjxmltoc;
    const XmlRef basics = select(doc, "//chapter[@name='Basics']");
    // No selection or several selected nodes give the root. A single chapter gives itself and a
    // single page gives its parent, so Welcome leads to the root and Install to Basics.
    EXPECT_TRUE(ItemOpeners::tocPreset(root, {}) == root);
    EXPECT_TRUE(ItemOpeners::tocPreset(root, {basics, select(doc, "//page")}) == root);
    EXPECT_TRUE(ItemOpeners::tocPreset(root, {basics}) == basics);
    EXPECT_TRUE(ItemOpeners::tocPreset(root, {select(doc, "//page[@name='Welcome']")}) == root);
    EXPECT_TRUE(ItemOpeners::tocPreset(root, {select(doc, "//page[@name='Install']")}) == basics);
    const XmlRef ws = project.qpjxmlworkshop;
    // The workshop follows the same idea: nothing selected gives the workshop itself, and one link
    // gives its category.
    EXPECT_TRUE(ItemOpeners::workshopPreset(ws, {}) == ws);
    EXPECT_TRUE(ItemOpeners::workshopPreset(ws, {select(doc, "//URLItem")}) ==
                select(doc, "//Category[@name='Notes']"));
}

}  // namespace

namespace {

// Shows the editor, waits until it is the active window and gives the
// widget with the keyboard focus.
QWidget* focusWhenActive(QWidget* editor) {
    editor->show();
    editor->activateWindow();
    // Focus is not settled until the window system has made the editor active. If that does not
    // happen in time the result is null, and the caller's comparison fails.
    if (!QTest::qWaitForWindowActive(editor))
        return nullptr;
    return QApplication::focusWidget();
}

}  // namespace

namespace {

// Tab from the first field visits the fields in order, then the buttons (in
// the desktop's order), then comes back to the first field.
void expectTabs(QWidget* first, const QList<QWidget*>& fields, const QList<QWidget*>& buttons) {
    for (QWidget* next : fields) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    QList<QWidget*> pressed;
    // One Tab per button, collecting where the focus lands. The comparison ignores order because
    // the platform decides which of Save and Cancel comes first.
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        pressed << QApplication::focusWidget();
    }
    EXPECT_TRUE(std::is_permutation(pressed.begin(), pressed.end(), buttons.begin(), buttons.end()));
    // One more Tab must close the ring, which also shows that no further widget sits between the
    // last button and the first field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

}  // namespace

// Each editor lives in a block of its own, so it is destroyed before the next one needs to become
// the active window. Title comes first in four of the editors, the address in the link editor.
TEST(ItemEditorFocus, EachEditorOpensWithItsFirstFieldFocused) {
    {
        TPageWin w;
        EXPECT_EQ(focusWhenActive(&w), w.TitleField);
        // Tab goes through the fields, then Save and Cancel.
        const QList<QWidget*> order{w.SourceField, w.SelectBtn, w.KeyField, w.DescField,
                                    w.LocMenu,     w.SaveBtn,   w.CancelBtn, w.TitleField};
        // Unlike expectTabs, this loop also fixes the order of Save and Cancel, and its last entry
        // is the return to the title.
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        }
    }
    {
        TChapWin w;
        EXPECT_EQ(focusWhenActive(&w), w.TitleField);
    }
    {
        WorkCatWin w;
        EXPECT_EQ(focusWhenActive(&w), w.TitleField);
    }
    {
        // The title, not the Category pop-up that typing would change; Tab
        // goes down the left column, the picture buttons beside their
        // fields, on to the details at its right, then the buttons.
        WorkDocWin w;
        EXPECT_EQ(focusWhenActive(&w), w.TitleField);
        expectTabs(w.TitleField, {w.ParentPMenu, w.StatusPMenu, w.PlatformField, w.BrowserField, w.URLField, w.URLBtn,
                                  w.ReporterField, w.EmailField, w.EmailBtn, w.DetailsField},
                   {w.SaveBtn, w.CancelBtn});
    }
    {
        WorkURLWin w;
        EXPECT_EQ(focusWhenActive(&w), w.URLField);
        expectTabs(w.URLField, {w.URLBtn, w.TitleField, w.ParentPMenu, w.StatusPMenu, w.DetailsField},
                   {w.SaveBtn, w.CancelBtn});
    }
}

// After a refusal that names fields, the first one it names has the focus,
// its text selected, wherever the focus was.
TEST(ItemEditorFocus, ARefusalFocusesAndSelectsTheFirstFieldItNames) {
    // One refusal case. The editor comes from a function so that each row gets a fresh one, and
    // its fields are looked up by object name; fields not listed in typed keep what the editor
    // opened with.
    struct Row {
        const char* label;
        std::function<ItemEditor*()> make;
        std::vector<std::pair<const char*, const char*>> typed;  // field, text
        const char* focused;                                     // the field named first
        const char* headline;
    };
    const char* incomplete = "One or more fields are incomplete.";
    // The rows with two bad fields settle which one is first: source before keywords, and address
    // before title. A keyword text of blanks and commas counts as empty.
    const std::vector<Row> rows = {
        {"page title of blanks", [] { return new TPageWin; },
         {{"TitleField", "   "}, {"SourceField", "a.htm"}, {"KeyField", "k"}}, "TitleField", incomplete},
        {"page source and keywords", [] { return new TPageWin; },
         {{"TitleField", "T"}, {"SourceField", ""}, {"KeyField", " , "}}, "SourceField", incomplete},
        {"page keywords of blanks and commas", [] { return new TPageWin; },
         {{"TitleField", "T"}, {"SourceField", "a.htm"}, {"KeyField", " , "}}, "KeyField", incomplete},
        {"chapter title", [] { return new TChapWin; }, {{"TitleField", "\t "}}, "TitleField", incomplete},
        {"category", [] { return new WorkCatWin; }, {{"TitleField", " "}}, "TitleField", "Required Field: Category"},
        {"document title", [] { return new WorkDocWin; }, {{"TitleField", " "}}, "TitleField", "Required Field: Title"},
        {"address", [] { return new WorkURLWin; }, {{"URLField", " "}, {"TitleField", ""}}, "URLField",
         "Required Field: URL"},
        {"address title", [] { return new WorkURLWin; }, {{"URLField", "http://a.example"}, {"TitleField", " "}},
         "TitleField", "Required Field: Title"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedPrompts prompts;
        // Exactly one alert is expected, even where two fields are wrong.
        prompts.answer(1);
        std::unique_ptr<ItemEditor> w(row.make());
        // The focus checks mean nothing in an inactive window, so the row stops here if activation
        // fails.
        ASSERT_NE(focusWhenActive(w.get()), nullptr);
        for (const auto& [name, text] : row.typed)
            w->findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
        // The focus starts on the button, as after a click on it.
        w->SaveBtn->setFocus(Qt::MouseFocusReason);
        w->SaveBtn->click();
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, row.headline);
        auto* field = w->findChild<QLineEdit*>(row.focused);
        EXPECT_EQ(QApplication::focusWidget(), field);
        // The whole content is selected, ready to be typed over. For an empty field both sides are
        // empty, so there the focus check above carries the test.
        EXPECT_EQ(field->selectedText(), field->text());
        EXPECT_TRUE(w->isVisible());
    }
}
