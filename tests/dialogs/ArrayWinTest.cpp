/*
 * Checks the sheet that edits the lists of editors and viewers. Its dictkind picks the dictionary,
 * editordict for 0 and previewdict otherwise; Populate() turns that into rows, Add and Delete
 * change it in memory at once, and the list file is written only by Done. SetUp() puts a marker
 * text into the editors file, so that a test can tell an untouched file from a written one. File
 * choices and alerts are answered by ScriptedPrompts, whose answers must be queued before the
 * click that needs them.
 */
#include "DialogsFixture.h"

#include "dialogs/ArrayWin.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace dialogtest;

namespace {

class ArrayWinTest : public DialogsTest {
protected:
    void SetUp() override {
        // This comes first because path() and prefsqpdir, from which the names below are built,
        // depend on it.
        DialogsTest::SetUp();
        ASSERT_TRUE(testfiles::write(path("apps/kate.desktop"),
                                     "[Desktop Entry]\nName=Kate\nExec=kate %U\n"));
        // The same Name as the first file but another Exec, to see what a clash of display names
        // does.
        ASSERT_TRUE(testfiles::write(path("apps/other-kate.desktop"),
                                     "[Desktop Entry]\nName=Kate\nExec=kate2 %U\n"));
        ASSERT_TRUE(testfiles::write(path("apps/mytool"), "#!/bin/sh\n"));
        // Made executable so that it counts as a program.
        QFile::setPermissions(path("apps/mytool"), QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_TRUE(testfiles::write(path("apps/notes.txt"), "x"));
        listFile = XMLGlobals::prefsqpdir + "/" + XMLGlobals::kEditorsFileName;
        testfiles::write(listFile, "before");
    }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < sheet.ArrayLister->count(); ++i)
            out << sheet.ArrayLister->item(i)->text();
        return out;
    }
    // The click asks for the file before it returns, so the answer is queued first. An empty
    // string stands for a cancelled choice.
    void add(const QString& chosen) {
        prompts.answer(chosen);
        sheet.AddBtn->click();
    }
    // Deleted with the other windows by the fixture.
    ArrayWin& sheet = *new ArrayWin;
    QString listFile;
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(ArrayWinTest, AddTakesDesktopFilesAndProgramsAtOnce) {
    sheet.Populate();
    EXPECT_TRUE(rows().isEmpty());
    add(path("apps/kate.desktop"));
    ASSERT_EQ(prompts.asked().size(), 1u);
    const Prompts::FileDialog& asked = prompts.asked()[0].dialog;
    EXPECT_EQ(asked.title, "Modify Editor List");
    EXPECT_EQ(asked.acceptLabel, "Select");
    EXPECT_EQ(asked.directory, "/usr/share/applications");
    EXPECT_TRUE(asked.prompt.isEmpty());
    EXPECT_EQ(XMLGlobals::editordict.value("Kate"), path("apps/kate.desktop"));

    add(path("apps/mytool"));
    add(path("apps/notes.txt"));  // neither: ignored like a cancel
    add(QString());               // cancelled
    add(path("apps/missing.desktop"));
    EXPECT_EQ(rows(), QStringList({"Kate", "mytool"}));

    // The same display name replaces the entry's file.
    add(path("apps/other-kate.desktop"));
    // Entries are keyed by display name: both files say Kate, so the rows stay at two and only the
    // stored path changes.
    EXPECT_EQ(rows(), QStringList({"Kate", "mytool"}));
    EXPECT_EQ(XMLGlobals::editordict.value("Kate"), path("apps/other-kate.desktop"));
    EXPECT_TRUE(XMLGlobals::previewdict.isEmpty());
    EXPECT_EQ(testfiles::read(listFile), "before");  // Add writes nothing
}

TEST_F(ArrayWinTest, DeleteRemovesTheSelectedEntryWithoutAQuestion) {
    XMLGlobals::previewdict.insert("Kate", path("apps/kate.desktop"));
    // No such file is created, which leaves the row without an icon. It is inserted second but
    // listed first, since rows follow the order of the keys.
    XMLGlobals::previewdict.insert("Gone", path("apps/gone"));
    sheet.dictkind = 1;
    sheet.Populate();
    EXPECT_EQ(rows(), QStringList({"Gone", "Kate"}));
    EXPECT_TRUE(sheet.ArrayLister->item(0)->icon().isNull());  // its file no longer exists
    sheet.DeleteBtn->click();  // nothing selected
    EXPECT_EQ(XMLGlobals::previewdict.size(), 2);
    sheet.ArrayLister->setCurrentRow(0);
    sheet.DeleteBtn->click();
    EXPECT_EQ(rows(), QStringList({"Kate"}));
    // No neighbouring row becomes selected, so a second click on Delete cannot take another entry
    // with it.
    EXPECT_TRUE(sheet.ArrayLister->selectedItems().isEmpty());
    EXPECT_TRUE(prompts.asked().empty());

    // A row whose key the list no longer holds.
    sheet.ArrayLister->setCurrentRow(0);
    // Emptying the dictionary behind the sheet's back leaves a row without an entry. Delete then
    // raises an alert and keeps the row.
    XMLGlobals::previewdict.clear();
    prompts.answer(1);
    sheet.DeleteBtn->click();
    EXPECT_EQ(prompts.headlines(), QStringList({"ArrayLister Item (Key: Kate) not in preview dictionary."}));
    EXPECT_EQ(rows(), QStringList({"Kate"}));
}

TEST_F(ArrayWinTest, OnlyDoneWritesAndReturnAndEscapeBothPressIt) {
    XMLGlobals::editordict.insert("Kate", path("apps/kate.desktop"));
    // The expected bytes come from the writer itself, so this test does not depend on the file's
    // exact format.
    const QByteArray written = [] {
        XMLGlobals::UpdateEditorList();
        return testfiles::read(XMLGlobals::prefsqpdir + "/" + XMLGlobals::kEditorsFileName);
    }();
    ASSERT_TRUE(written.contains("<editors>"));
    // Key 0 stands for a click on the button. Ctrl+W closes the window too, but must leave the
    // marker in the file.
    for (int key : {0, int(Qt::Key_W), int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        // The marker is put back each round; otherwise a round that wrote nothing would pass on
        // the file left by the previous one.
        testfiles::write(listFile, "before");
        ArrayWin w;
        w.Populate();
        w.show();
        if (key == 0)
            w.SaveBtn->click();
        else
            QTest::keyClick(&w, Qt::Key(key), key == Qt::Key_W ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_FALSE(w.isVisible()) << key;
        EXPECT_EQ(testfiles::read(listFile), key == Qt::Key_W ? QByteArray("before") : written) << key;
    }
}

TEST_F(ArrayWinTest, AnyKindButZeroIsTheViewerList) {
    sheet.dictkind = 7;
    add(path("apps/kate.desktop"));
    EXPECT_EQ(prompts.asked()[0].dialog.title, "Modify Viewer List");
    EXPECT_TRUE(XMLGlobals::editordict.isEmpty());
    EXPECT_TRUE(XMLGlobals::previewdict.contains("Kate"));
    sheet.SaveBtn->click();
    EXPECT_TRUE(testfiles::read(XMLGlobals::prefsqpdir + "/" + XMLGlobals::kViewersFileName)
                    .contains("<viewers>"));
}

TEST_F(ArrayWinTest, AFailedWriteIsReportedByTheWriterAndTheSheetClosesAllTheSame) {
    XMLGlobals::editordict.insert("Kate", path("apps/kate.desktop"));
    // This folder is never created, so the writer cannot open its file there.
    XMLGlobals::prefsqpdir = path("no such folder");
    sheet.show();
    prompts.answer(1);
    sheet.SaveBtn->click();
    EXPECT_EQ(prompts.headlines(), QStringList({"Quillpath Preferences could not be opened or saved."}));
    EXPECT_FALSE(sheet.isVisible());
    // The failed write does not undo the change in memory.
    EXPECT_EQ(XMLGlobals::editordict.size(), 1);
}
