#include "DialogsFixture.h"

#include "dialogs/ImpProjWin.h"
#include "dialogs/ImpSelectWin.h"
#include "dialogs/IntroWin.h"
#include "dialogs/NewProjWin.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace dialogtest;

namespace {

class ProjectDialogsTest : public DialogsTest {
protected:
    template <class W>
    W* show(const QString& className) {
        MenuGlobals::createWindow(className);
        const QList<W*> found = open<W>();
        return found.size() == 1 ? found.first() : nullptr;
    }
    ImpProjWin* importer(int row) {
        auto* select = show<ImpSelectWin>(QStringLiteral("ImpSelectWin"));
        if (!select)
            return nullptr;
        select->ImportList->setCurrentRow(row);
        select->SelectBtn->click();
        settle();
        const QList<ImpProjWin*> found = open<ImpProjWin>();
        return found.size() == 1 ? found.first() : nullptr;
    }
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(ProjectDialogsTest, NewProjectOpensEmptyWithTheNameFocused) {
    auto* w = show<NewProjWin>(QStringLiteral("NewProjWin"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "New Project");
    EXPECT_EQ(w->content()->size(), QSize(500, 164));
    EXPECT_TRUE(w->NameField->text().isEmpty());
    EXPECT_TRUE(w->QPJField->text().isEmpty());
    EXPECT_EQ(w->NameLabel->buddy(), w->NameField);
    EXPECT_EQ(w->focusWidget(), w->NameField);
    EXPECT_EQ(w->NameField->nextInFocusChain(), w->QPJBtn);
    EXPECT_TRUE(windowMenu().contains("New Project"));
    // The command again brings the same window.
    MenuGlobals::MShowNewProj();
    EXPECT_EQ(open<NewProjWin>(), QList<NewProjWin*>({w}));
}

TEST_F(ProjectDialogsTest, TheLocationDialogAndItsDisplay) {
    auto* w = show<NewProjWin>(QStringLiteral("NewProjWin"));
    ASSERT_NE(w, nullptr);
    const QString start = QPGlobals::mostrecentdir;
    const QString chosen = folder("Site/pages");
    prompts.answer(chosen);
    w->QPJBtn->click();
    ASSERT_EQ(prompts.asked().size(), 1u);
    const Prompts::FileDialog& asked = prompts.asked()[0].dialog;
    EXPECT_EQ(prompts.asked()[0].kind, ScriptedPrompts::Asked::Kind::ChooseFolder);
    EXPECT_EQ(asked.title, "Select Location for Project");
    EXPECT_EQ(asked.prompt, "Where do you want to save the project?");
    EXPECT_EQ(asked.acceptLabel, "Select");
    EXPECT_EQ(asked.directory, start);
    EXPECT_EQ(w->QPJField->text(), ".../Site/pages");
    EXPECT_EQ(w->qpjfolder, chosen);
    EXPECT_EQ(QPGlobals::mostrecentdir, chosen);

    // Cancelled: the earlier choice stays, and so does its display.
    prompts.answer(QString());
    w->QPJBtn->click();
    EXPECT_EQ(w->qpjfolder, chosen);
    EXPECT_EQ(w->QPJField->text(), ".../Site/pages");
}

TEST_F(ProjectDialogsTest, NewProjectCreateRefusesKeepsTheWindowAndThenCreates) {
    auto* w = show<NewProjWin>(QStringLiteral("NewProjWin"));
    ASSERT_NE(w, nullptr);
    QPointer<NewProjWin> guard(w);
    prompts.answer(1);
    w->CreateBtn->click();  // empty name
    prompts.answer(folder("where"));
    w->QPJBtn->click();
    folder("where/Manual");
    w->NameField->setText("Manual");
    prompts.answer(1);
    QTest::keyClick(w->NameField, Qt::Key_Return);  // Return presses Create
    EXPECT_EQ(prompts.headlines(),
              QStringList({"Please enter a name for the new project.",
                           "That filename is already taken by a file in that location."}));
    ASSERT_FALSE(guard.isNull());
    EXPECT_EQ(w->NameField->selectedText(), "Manual");

    w->NameField->setText("Guide");
    w->CreateBtn->click();
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(QFileInfo::exists(path("where/Guide/Guide.qpj")));
    EXPECT_TRUE(prompts.allAnswered());
}

// A refusal for a missing folder leaves the focus on the button that chooses
// it, wherever Create was pressed from.
TEST_F(ProjectDialogsTest, AMissingFolderRefusalFocusesItsSelectButton) {
    {
        auto* w = show<NewProjWin>(QStringLiteral("NewProjWin"));
        ASSERT_NE(w, nullptr);
        w->NameField->setText("Manual");
        prompts.answer(1);
        QTest::keyClick(w->NameField, Qt::Key_Return);
        EXPECT_EQ(prompts.headlines(), QStringList({"Project file location has not yet been selected."}));
        EXPECT_EQ(w->focusWidget(), w->QPJBtn);
        w->close();
        settle();
    }
    ImpProjWin* w = importer(1);
    ASSERT_NE(w, nullptr);
    w->NameField->setText("Imported");
    prompts.answer(1);
    QTest::keyClick(w->NameField, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->BrowseBtn);
    prompts.answer(folder("site"));
    w->BrowseBtn->click();
    w->NameField->setFocus();
    prompts.answer(1);
    QTest::keyClick(w->NameField, Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->QPJBtn);
    EXPECT_EQ(prompts.headlines(), QStringList({"Project file location has not yet been selected.",
                                                "Source files location has not yet been selected.",
                                                "Project file location has not yet been selected."}));
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ProjectDialogsTest, CancelBringsTheWelcomeWindowBackOnlyWhenNothingElseIsOpen) {
    for (bool projectOpen : {false, true}) {
        for (const char* cls : {"NewProjWin", "ImpSelectWin", "ImpProjWin"}) {
            SCOPED_TRACE(std::string(cls) + (projectOpen ? " with a project window" : ""));
            std::unique_ptr<ProjectWin> project;
            if (projectOpen) {
                project = std::make_unique<ProjectWin>();
                project->show();
            }
            QPushButton* cancel = nullptr;
            QPointer<QWidget> dialog;
            if (QLatin1String(cls) == QLatin1String("NewProjWin")) {
                auto* w = show<NewProjWin>(cls);
                dialog = w, cancel = w->CancelBtn;
            } else if (QLatin1String(cls) == QLatin1String("ImpSelectWin")) {
                auto* w = show<ImpSelectWin>(cls);
                dialog = w, cancel = w->CancelBtn;
            } else {
                auto* w = importer(0);
                dialog = w, cancel = w ? w->CancelBtn : nullptr;
            }
            ASSERT_NE(cancel, nullptr);
            cancel->click();
            settle();
            EXPECT_TRUE(dialog.isNull());
            EXPECT_EQ(open<IntroWin>().size(), projectOpen ? 0 : 1);
            for (IntroWin* w : open<IntroWin>())
                delete w;
        }
    }
}

TEST_F(ProjectDialogsTest, ImportOptionsNeedARowAndOpenAFreshImportWindow) {
    auto* select = show<ImpSelectWin>(QStringLiteral("ImpSelectWin"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->windowTitle(), "Import Options");
    EXPECT_FALSE(windowMenu().contains("Import Options"));
    ASSERT_EQ(select->ImportList->count(), 2);
    EXPECT_EQ(select->ImportList->item(0)->text(), "Import Existing Set of HTML Pages");
    EXPECT_EQ(select->ImportList->item(1)->text(), "Import Tessera 1.x Pages (Generate TOC)");
    select->ImportList->clearSelection();
    prompts.answer(1);
    QTest::keyClick(select, Qt::Key_Return);
    EXPECT_EQ(prompts.headlines(), QStringList({"Please select an Import Option."}));
    EXPECT_EQ(open<ImpSelectWin>().size(), 1);
    select->close();
    settle();

    ImpProjWin* first = importer(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(open<ImpSelectWin>().isEmpty());
    EXPECT_EQ(first->windowTitle(), "Import Set -> Tessera 1.x -> New Project");
    EXPECT_EQ(first->LocationLabel->text(), "&Location of Tessera Files (HTML Pages, Graphics, etc.)");
    EXPECT_EQ(first->tocgen, 1);
    EXPECT_EQ(first->content()->size(), QSize(500, 218));
    EXPECT_TRUE(windowMenu().contains("Import Set"));
    EXPECT_FALSE(windowMenu().contains(first->windowTitle()));
    first->NameField->setText("typed");

    QPointer<ImpProjWin> old(first);
    ImpProjWin* second = importer(0);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(second->windowTitle(), "Import Set -> HTML -> New Project");
    EXPECT_EQ(second->tocgen, 0);
    EXPECT_TRUE(second->NameField->text().isEmpty());
}

TEST_F(ProjectDialogsTest, AProjectLocationInsideTheSourcesIsRefusedAndForgotten) {
    ImpProjWin* w = importer(0);
    ASSERT_NE(w, nullptr);
    const QString src = folder("a/src");
    folder("a/src/sub");
    prompts.answer(src);
    w->BrowseBtn->click();
    EXPECT_EQ(w->LocationField->text(), ".../a/src");
    EXPECT_EQ(prompts.asked().back().dialog.title, "Select Location of Source Files");
    EXPECT_EQ(prompts.asked().back().dialog.prompt,
              "Choose the existing location of your source files.");

    prompts.answer(path("a/src/sub"));
    prompts.answer(1);
    w->QPJBtn->click();
    // The location dialog started inside the source-files folder.
    EXPECT_EQ(prompts.asked()[1].dialog.directory, src);
    EXPECT_EQ(prompts.headlines(),
              QStringList({"Please choose another location. Do NOT save your project within your "
                           "source files folder."}));
    EXPECT_TRUE(w->QPJField->text().isEmpty());
    EXPECT_TRUE(w->LocationField->text().isEmpty());
    EXPECT_TRUE(w->qpjfolder.isEmpty());
    EXPECT_TRUE(w->npfolder.isEmpty());
    EXPECT_EQ(QPGlobals::mostrecentdir, src);

    // The other order: a source-files folder that holds the location.
    prompts.answer(path("a/src/sub"));
    w->QPJBtn->click();
    prompts.answer(src);
    prompts.answer(1);
    w->BrowseBtn->click();
    EXPECT_EQ(prompts.alerts().size(), 2u);
    EXPECT_TRUE(w->qpjfolder.isEmpty());

    // "/a/src2" is beside "/a/src", not inside it.
    prompts.answer(src);
    w->BrowseBtn->click();
    prompts.answer(folder("a/src2"));
    w->QPJBtn->click();
    EXPECT_EQ(prompts.alerts().size(), 2u);
    EXPECT_EQ(w->QPJField->text(), ".../a/src2");
}

TEST_F(ProjectDialogsTest, ImportCreateMakesTheProjectAndCloses) {
    ASSERT_TRUE(testfiles::write(path("site/index.html"), "<p>x</p>"));
    ImpProjWin* w = importer(1);
    ASSERT_NE(w, nullptr);
    QPointer<ImpProjWin> guard(w);
    w->NameField->setText("Imported");
    prompts.answer(1);
    w->CreateBtn->click();
    EXPECT_EQ(prompts.headlines(), QStringList({"Source files location has not yet been selected."}));
    prompts.answer(path("site"));
    w->BrowseBtn->click();
    prompts.answer(folder("projects"));
    w->QPJBtn->click();
    w->CreateBtn->click();
    settle();
    EXPECT_TRUE(guard.isNull());
    ASSERT_NE(headlessProject(), nullptr);
    EXPECT_EQ(headlessProject()->qpjfile, path("projects/Imported/Imported.qpj"));
    EXPECT_TRUE(QFileInfo::exists(path("projects/Imported/Source/index.html")));
}

// The list opens with its first row chosen and focused: Down moves to the
// second row, Return imports the chosen kind.
TEST_F(ProjectDialogsTest, ImportOptionsOpenWithTheFirstRowChosen) {
    auto* select = show<ImpSelectWin>(QStringLiteral("ImpSelectWin"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->focusWidget(), select->ImportList);
    ASSERT_EQ(select->ImportList->selectedItems().size(), 1);
    EXPECT_EQ(select->ImportList->selectedItems().first()->text(), "Import Existing Set of HTML Pages");
    QTest::keyClick(select->ImportList, Qt::Key_Down);
    ASSERT_EQ(select->ImportList->selectedItems().size(), 1);
    EXPECT_EQ(select->ImportList->selectedItems().first()->text(),
              "Import Tessera 1.x Pages (Generate TOC)");
    QTest::keyClick(select->ImportList, Qt::Key_Return);
    settle();
    const QList<ImpProjWin*> importers = open<ImpProjWin>();
    ASSERT_EQ(importers.size(), 1);
    EXPECT_EQ(importers.first()->tocgen, 1);
    EXPECT_TRUE(prompts.alerts().empty());
}
