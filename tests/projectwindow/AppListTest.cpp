// The application-list editor reached from the project window and, as the
// code window reaches it, through the hook alone.
#include "ProjectWinFixture.h"

#include "dialogs/ArrayWin.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace pwtest;

namespace {

// Turns a submenu into its texts with "-" for a separator, so that one comparison covers both the
// entries and their order.
QStringList submenu(QMenu* menu) {
    QStringList texts;
    for (QAction* a : MenuGlobals::entries(menu))
        texts << (a->isSeparator() ? QString("-") : a->text());
    return texts;
}

class AppListTest : public ProjectWinTest {
protected:
    void SetUp() override {
        ProjectWinTest::SetUp();
        // The application to be added. The submenus later show "Kate", as in its Name line.
        ASSERT_TRUE(testfiles::write(path("apps/kate.desktop"), "[Desktop Entry]\nName=Kate\n"));
    }
    // Drives the sheet: checks what the opener set, adds the application
    // and presses Done.
    ScriptedPrompts::ModalScript addAndDone(QWidget* over, const QString& title, int kind) {
        // over is the widget the sheet must belong to. kind is 0 for editors and 1 for viewers.
        return [this, over, title, kind](QDialog* dialog) {
            auto* sheet = qobject_cast<ArrayWin*>(dialog);
            EXPECT_NE(sheet, nullptr);
            // An ASSERT cannot be used in a lambda that returns a value, so a wrong dialog is
            // reported above and rejected here before sheet is used.
            if (!sheet)
                return int(QDialog::Rejected);
            EXPECT_EQ(sheet->parentWidget(), over);
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            EXPECT_EQ(sheet->windowTitle(), title);
            EXPECT_EQ(sheet->dictkind, kind);
            sheet->AddBtn->click();  // answered by the queued path
            sheet->SaveBtn->click();
            return sheet->result();
        };
    }
};

}  // namespace

TEST_F(AppListTest, ModifyEditorListOpensTheRealSheetAndRebuildsEditPage) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // The order matters: the script answers the sheet itself, and the path answers the file
    // question that the Add button raises while the script is running.
    prompts.answer(addAndDone(win, "Modify Editor List", 0));
    prompts.answer(path("apps/kate.desktop"));
    win->EditPageActions("Modify Editor List");
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(submenu(MenuProj().menu("SourceEdit")),
              QStringList({"Quillpath Code Editor", "Kate", "-", "Modify Editor List"}));
    // The list is also written to the preferences folder, which the fixture places in the
    // temporary directory.
    EXPECT_TRUE(testfiles::read(XMLGlobals::prefsqpdir + "/" + XMLGlobals::kEditorsFileName)
                    .contains("<editors><app>"));
}

TEST_F(AppListTest, AViewerListEditedFromACodeWindowRebuildsBothPreviewSubmenus) {
    ScriptedPrompts prompts;
    // A plain widget is enough, since the hook only needs a parent for the sheet. No project is
    // opened in this test.
    QWidget codeWindow;
    prompts.answer(addAndDone(&codeWindow, "Modify Viewer List", 1));
    prompts.answer(path("apps/kate.desktop"));
    // Stops the test here if the hook is not set, before it is called.
    ASSERT_TRUE(AppHooks::EditAppList);
    AppHooks::EditAppList(&codeWindow, 1);
    EXPECT_TRUE(prompts.allAnswered());
    const QStringList expected = {"Apple Help Viewer", "Tessera 4 Viewer", "Kate", "-",
                                  "Modify Viewer List"};
    EXPECT_EQ(submenu(MenuProj().menu("FilePreview")), expected);
    // Both windows' menus offer the viewers, so one edit has to rebuild both.
    EXPECT_EQ(submenu(MenuCode().menu("FilePreview")), expected);
}
