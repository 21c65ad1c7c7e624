/*
 * Runs the page authoring dialogs from a project window or code window and checks what they leave
 * in the files, lists and change flags. Answers are queued in a ScriptedPrompts before the command
 * that needs them, because the scripts run inside that command's call. They are consumed in order,
 * so a path for the save dialog comes ahead of the script for the dialog it leads to. Locals
 * captured by reference carry results out of a script, and the assertions after the call read
 * them.
 */
#include "ProjectWinFixture.h"

#include "authoring/HTMLDefWin.h"
#include "authoring/SpCharPal.h"
#include "authoring/TemplateWin.h"
#include "app/BevelHeader.h"
#include "codewindow/CodeWin.h"
#include "editor/control/CodeEditField.h"
#include "items/TPageWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace pwtest;

// The page authoring aids reached from the project window: the new-page
// dialog after its save dialog, and the page-templates manager.
namespace {

class AuthoringFromWindowTest : public ProjectWinTest {
protected:
    // templatesdir is global state, so it is pointed at a folder under the test's own path before
    // a project opens. The template test counts on this folder holding nothing but the file it
    // writes itself.
    void SetUp() override {
        ProjectWinTest::SetUp();
        QPGlobals::templatesdir = path("Page Templates");
        QDir().mkpath(QPGlobals::templatesdir);
    }
    // An ASSERT in this helper returns from the helper alone, so a failure here does not stop the
    // calling test. The enabled states are refreshed by hand before they are checked.
    void trigger(const char* name) {
        QAction* item = MenuProj().item(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        win->Event_EnableMenuItems();
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }
    QString src(const QString& relative) const { return win->pjdir() + "/" + relative; }
};

}  // namespace

TEST_F(AuthoringFromWindowTest, NewHtmlPageAsksWhereThenWritesTheShell) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Taken before the page is made. The equal count afterwards shows that a page saved without
    // the topic box ticked leaves the table of contents, and so the modified flag, alone.
    const int topics = entryNames(helpbook()).size();
    prompts.answer(src("Glossary.html"));
    prompts.answer([&](QDialog* dialog) {
        auto* d = qobject_cast<HTMLDefWin*>(dialog);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(d->defpage, src("Glossary.html"));
        d->show();
        d->TitleField->setText("Glossary");
        d->SaveBtn->click();
        return d->result();
    });
    trigger("SourceAddHTML");
    // One command asks twice: entry 0 is the save dialog and entry 1 the new-page dialog, whose
    // window title is the chosen file name.
    ASSERT_EQ(prompts.asked().size(), 2u);
    const Prompts::FileDialog& asked = prompts.asked()[0].dialog;
    EXPECT_EQ(asked.title, "New HTML Page");
    EXPECT_EQ(asked.prompt, "Enter a filename with file extension (.htm or .html)");
    EXPECT_EQ(asked.suggestedName, "untitled.html");
    EXPECT_EQ(asked.acceptLabel, "Save");
    EXPECT_EQ(asked.directory, win->pjdir());
    EXPECT_EQ(prompts.asked()[1].windowTitle, "Glossary.html");
    EXPECT_TRUE(testfiles::read(src("Glossary.html")).contains("<title>Glossary</title>"));
    EXPECT_NE(topRow(win->ListFiles, "Glossary.html"), nullptr);
    EXPECT_EQ(entryNames(helpbook()).size(), topics);
    EXPECT_FALSE(QPGlobals::needtosave);

    // Cancelled save dialog: no dialog, nothing written.
    prompts.answer(QString());
    // The record of prompts keeps growing: two from the first run plus this save dialog make
    // three. A fourth would mean the new-page dialog had opened despite the cancel.
    trigger("SourceAddHTML");
    EXPECT_EQ(prompts.asked().size(), 3u);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(AuthoringFromWindowTest, WithATocPageTheDialogIsGoneBeforeThePageEditorShows) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // A QPointer turns null when its object is destroyed, which lets the test tell a hidden dialog
    // from a deleted one.
    QPointer<HTMLDefWin> seen;
    prompts.answer(src("Getting Started/Howto.html"));
    prompts.answer([&](QDialog* dialog) {
        seen = qobject_cast<HTMLDefWin*>(dialog);
        EXPECT_NE(seen, nullptr);
        // Shown explicitly, so that finding it invisible later proves it was closed.
        seen->show();
        seen->RadioBlank->click();
        seen->AddTopicCheck->setChecked(true);
        seen->SaveBtn->click();
        return seen ? seen->result() : int(QDialog::Rejected);
    });
    prompts.answer([&](QDialog* dialog) {
        auto* editor = qobject_cast<TPageWin*>(dialog);
        EXPECT_NE(editor, nullptr);
        EXPECT_TRUE(seen);  // not deleted inside the broadcast
        EXPECT_FALSE(seen && seen->isVisible());
        if (editor) {
            EXPECT_TRUE(editor->brandnew);
            // The entry stores the path relative to the project folder with its space
            // percent-encoded, while the file on disk keeps the plain space.
            EXPECT_EQ(editor->SourceField->text(), "Getting%20Started/Howto.html");
            editor->TitleField->setText("How to");
            editor->KeyField->setText("howto");
            editor->SaveBtn->click();
        }
        return dialog->result();
    });
    trigger("SourceAddHTML");
    EXPECT_TRUE(prompts.allAnswered());
    // The blank choice writes a single space, not an empty file.
    EXPECT_EQ(testfiles::read(src("Getting Started/Howto.html")), QByteArray(" "));
    EXPECT_TRUE(page(helpbook(), "How to"));
    EXPECT_TRUE(QPGlobals::needtosave);
    // The dialog is removed by a deferred delete, which waits for the event loop. Sending those
    // events here makes the deletion happen now, so the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(seen);
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(AuthoringFromWindowTest, PageTemplatesOpensTheManagerAndEditReachesTheCodeWindow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    ASSERT_TRUE(testfiles::write(QPGlobals::templatesdir + "/Topic.html", "t"));
    QStringList opened;
    // Records the file and folder handed to the hook, so the request can be checked without
    // looking for a window.
    ProjectWinHooks::OpenCodeWindow = [&](const QString& file, const XmlRef&, const QString& folder) {
        opened << file;
        EXPECT_EQ(folder, win->pjdir());
    };
    prompts.answer([&](QDialog* dialog) {
        auto* manager = qobject_cast<TemplateWin*>(dialog);
        EXPECT_NE(manager, nullptr);
        // EXPECT_NE does not stop the script, and ASSERT_NE cannot be used in a lambda that
        // returns a value, so a wrong dialog type is left by hand before the pointer is used.
        if (!manager)
            return int(QDialog::Rejected);
        EXPECT_EQ(manager->parentWidget(), win);
        manager->show();
        EXPECT_EQ(manager->PTList->count(), 1);
        manager->PTList->setCurrentRow(0);
        manager->EditWith("Quillpath Code Editor");
        EXPECT_FALSE(manager->isVisible());
        return manager->result();
    });
    trigger("SourceTemplates");
    EXPECT_EQ(opened, QStringList({QPGlobals::templatesdir + "/Topic.html"}));
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(prompts.alerts().empty());
}

// "Special Characters" in a code window's Insert menu: the palette is a sheet
// over that window and its edit marks the page changed.
TEST_F(AuthoringFromWindowTest, SpecialCharactersWritesIntoTheCodeWindowsEditor) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QPointer<CodeWin> code = CodeWin::open(src("01. Welcome.html"), win->doc.qpjxmltoc, win->pjdir());
    ASSERT_TRUE(code);
    const QString before = code->DocField->Text();
    // With the caret at 0 the entity lands in front of the old text, which makes the expected
    // result simply the entity followed by the earlier text.
    code->DocField->setSelStart(0);
    prompts.answer([&](QDialog* dialog) {
        auto* palette = qobject_cast<SpCharPal*>(dialog);
        EXPECT_NE(palette, nullptr);
        if (!palette)
            return int(QDialog::Rejected);
        EXPECT_EQ(palette->parentWidget(), code.data());
        EXPECT_EQ(palette->windowModality(), Qt::WindowModal);
        // The index depends on the palette's order, so a row inserted above the tenth breaks this
        // test.
        palette->SpecList->setCurrentItem(palette->SpecList->topLevelItem(9));  // &copy;
        palette->InsertBtn->click();
        return palette->result();
    });
    code->menuAction("SCharMenu");
    EXPECT_EQ(code->DocField->Text(), "&copy;" + before);
    EXPECT_TRUE(code->needsavecode);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(prompts.alerts().empty());
}

// Every shell the new-page dialog writes opens in a code window under the
// set its tag names.
TEST_F(AuthoringFromWindowTest, EachShellOpensInACodeWindowUnderItsSet) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QStringList sets = {"ISO-8859-1", "Shift_JIS", "ISO-2022-JP", "EUC-JP", "Big5", "UTF-8",
                              "UTF-16"};
    for (const QString& set : sets) {
        const QString file = src("shell " + set + ".html");
        prompts.answer(file);
        prompts.answer([&](QDialog* dialog) {
            auto* d = qobject_cast<HTMLDefWin*>(dialog);
            EXPECT_NE(d, nullptr);
            if (!d)
                return int(QDialog::Rejected);
            d->show();
            d->CharSetMenu->setCurrentText(set);
            // The ampersand and the bracket are expected back unescaped. This title has the same
            // bytes in all the listed sets but UTF-16, so for those it is the charsetstr check
            // that tells one set from another.
            d->TitleField->setText("A&B<C");
            d->SaveBtn->click();
            return d->result();
        });
        win->CreateHTMLPage();  // the code window opened last is in front of the menu's window
        CodeWin* code = CodeWin::open(file, win->doc.qpjxmltoc, win->pjdir());
        ASSERT_NE(code, nullptr) << set.toStdString();
        EXPECT_EQ(code->charsetstr, set);
        EXPECT_EQ(code->BarCharSet->Caption, set);
        EXPECT_TRUE(code->DocField->Text().contains("<title>A&B<C</title>")) << set.toStdString();
        // Reading and decoding a file must not count as an edit.
        EXPECT_FALSE(code->needsavecode);
    }
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(prompts.alerts().empty());
}
