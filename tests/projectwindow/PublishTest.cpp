/*
 * Checks what the project window does around a publishing run: which conditions stop it, what the
 * publisher is given, and what is shown and restored afterwards. PublishActions takes a format
 * name, and the same name is the key of the factory in ProjectWinHooks that builds the publisher
 * window. Most tests put in small factories that count or record their calls, while three call
 * connectProgramHooks() to get the program's own windows. Replies to modal dialogs are queued
 * before the action that raises them. The outcome of a run travels through the finish fields of
 * QPGlobals, which keep their values until something writes them again.
 */
#include "ProjectWinFixture.h"

#include "publish/common/FinishedWin.h"

#include <QLabel>
#include <QPushButton>

using namespace pwtest;

namespace {

// A stand-in publisher window: the test's modal script plays the run.
QDialog* makePublisher(const PublishInputs& inputs, QList<PublishInputs>* seen) {
    *seen << inputs;
    auto* dialog = new QDialog(inputs.parent);
    dialog->setWindowTitle(QStringLiteral("Publisher"));
    return dialog;
}

// Writes the finish state that a completed run leaves behind. The test uses it twice: to plant the
// leftovers of an earlier run, and to play the run itself.
void completeRun(const QString& text1, const QString& text2, const QString& folder) {
    QPGlobals::pubfintext1 = text1;
    QPGlobals::pubfintext2 = text2;
    QPGlobals::pubfinfolder = folder;
    QPGlobals::pubfinsuccess = true;
}

}  // namespace

// One way a run can end. The label becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores; text1 is read only when completes is true.
struct RunCase {
    const char* label;
    bool completes;  // the run sets the finish flag
    const char* text1;
};

class PublishRunTest : public ProjectWinTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PublishRunTest, TheFinishedDialogFollowsOnlyACompletedRun) {
    const RunCase c = GetParam();
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QList<PublishInputs> seen;
    ProjectWinHooks::ModalPublishers.insert(
        "Web-based Help", [&](const PublishInputs& in) { return makePublisher(in, &seen); });
    // An earlier run's texts are still in the finish state.
    completeRun("Old run", "Old text", path("old"));
    // Expanded before publishing, so that the check after the run can tell a restored row from a
    // fresh, collapsed one.
    win->ListTOC->expandRow(tocRow("Getting Started"));

    // Plays the publisher dialog. A run that does not complete leaves the finish state alone, so
    // the planted success flag would bring up "Old run" unless the window resets it before the
    // run.
    prompts.answer([&](QDialog*) {
        if (c.completes)
            completeRun(QString::fromUtf8(c.text1), "See the help folder.", win->pjdir());
        return int(c.completes ? QDialog::Accepted : QDialog::Rejected);
    });
    QString title, text, button;
    QStringList opened;
    // Records the path instead of opening it, so the click on ShowBtn has no effect outside the
    // test.
    FinishedWin::OpenLocal = [&](const QString& p) { opened << p; };
    if (c.completes)
        prompts.answer([&](QDialog* dialog) {
            auto* finished = qobject_cast<FinishedWin*>(dialog);
            EXPECT_NE(finished, nullptr);
            title = finished->FinTitle->text();
            text = finished->FinText->text();
            // The ampersand only marks the button's shortcut letter, so it is removed before the
            // wording is compared.
            button = finished->ShowBtn->text().remove('&');
            finished->ShowBtn->click();
            return finished->result();
        });
    EXPECT_TRUE(win->menuAction("FilePubWeb"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].settings.name(), "WebHelp");
    // The window's table of contents is fetched after the run, so inputs that still pointed into
    // the document from before the reread would not match.
    EXPECT_EQ(seen[0].toc, win->qpjxmltoc());
    EXPECT_EQ(seen[0].sourceFolder, win->pjdir());
    EXPECT_EQ(seen[0].settings.document(), win->doc.qpjxmldoc);
    // The document was parsed again and the lists filled anew, the expanded
    // chapter still expanded.
    EXPECT_EQ(win->ListTOC->allRows().size(), 7);
    EXPECT_TRUE(tocRow("Getting Started")->isExpanded());
    // A completed run raises two dialogs, the publisher and the finished window; any other run
    // raises the publisher alone.
    EXPECT_EQ(prompts.asked().size(), c.completes ? 2u : 1u);
    EXPECT_TRUE(prompts.allAnswered());
    if (c.completes) {
        EXPECT_EQ(title, QString::fromUtf8(c.text1));
        EXPECT_EQ(text, "See the help folder.");
        EXPECT_EQ(button, "Locate Your Published Help Files");
        EXPECT_EQ(opened, QStringList({win->pjdir()}));
    }
    // The hook refers to the local list opened, so it is cleared before that list goes out of
    // scope.
    FinishedWin::OpenLocal = nullptr;
}

// "CompletedWithFailedSteps" also sets the finish flag, which shows that the dialog depends on the
// flag and not on the wording. The labels give names such as
// Runs/PublishRunTest.TheFinishedDialogFollowsOnlyACompletedRun/Cancelled.
INSTANTIATE_TEST_SUITE_P(
    Runs, PublishRunTest,
    ::testing::Values(
        RunCase{"Completed", true,
                "Publication is complete! Your new Web-based Help system is now ready to use."},
        RunCase{"CompletedWithFailedSteps", true,
                "One or more help files could not be published."},
        RunCase{"Cancelled", false, ""}, RunCase{"StoppedAtTheLinkCheck", false, ""}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

TEST_F(ProjectWinTest, ReservedNamesStopTheWebFormatsButNotTesseraOrPdf) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    ASSERT_TRUE(testfiles::write(win->pjdir() + "/index.html", "x"));
    // Shared by all four factories: it must still be 0 after the three refused formats, and 1 once
    // Tessera has opened.
    int created = 0;
    for (const char* kind : {"Web-based Help", "Apple Help", "Microsoft HTML Help", "Tessera 4"})
        ProjectWinHooks::ModalPublishers.insert(kind, [&](const PublishInputs& in) {
            ++created;
            return new QDialog(in.parent);
        });
    QWidget* pdf = nullptr;
    ProjectWinHooks::PdfPublisher = [&](const PublishInputs& in) {
        EXPECT_EQ(in.projectName, "Manual");
        EXPECT_EQ(in.settings.name(), "PDF");
        pdf = new QWidget;
        pdf->setAttribute(Qt::WA_DeleteOnClose);
        return pdf;
    };
    // One reply for each of the three alerts; no publisher dialog is expected to use one.
    prompts.answer(1).answer(1).answer(1);
    win->PublishActions("Web-based Help");
    win->PublishActions("Apple Help");
    win->PublishActions("Microsoft HTML Help");
    EXPECT_EQ(created, 0);
    const QStringList h = headlines(prompts);
    // Must hold before alerts()[2] is read below, since a shorter list would be indexed past its
    // end.
    ASSERT_EQ(h.size(), 3);
    for (const QString& headline : h)
        EXPECT_EQ(headline, "One or more source filenames conflict with reserved filenames of "
                            "Quillpath components.");
    EXPECT_TRUE(prompts.alerts()[2].explanation.contains(QStringLiteral("\"qpproject\"")));

    prompts.answer(int(QDialog::Rejected));
    win->PublishActions("Tessera 4");
    EXPECT_EQ(created, 1);
    // No reply is queued for the PDF window, because it is shown as an ordinary window and not run
    // as a dialog.
    win->PublishActions("PDF");
    ASSERT_NE(pdf, nullptr);
    EXPECT_TRUE(pdf->isVisible());
    // The window was made without a parent and is never closed here, so neither a parent nor
    // WA_DeleteOnClose would free it.
    delete pdf;
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ProjectWinTest, AMissingSourceFolderAtPublishGivesOneAlert) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    int created = 0;
    ProjectWinHooks::ModalPublishers.insert("Web-based Help", [&](const PublishInputs& in) {
        ++created;
        return new QDialog(in.parent);
    });
    // Removed only after the project has opened, so the loss has to be noticed when publishing
    // starts.
    ASSERT_TRUE(QDir(win->pjdir()).removeRecursively());
    prompts.answer(1);
    win->PublishActions("Web-based Help");
    // Comparing the whole list also proves that there was just one alert.
    EXPECT_EQ(headlines(prompts), QStringList{"There was a problem accessing either your TOC or "
                                              "one of its linked HTML source files."});
    EXPECT_EQ(created, 0);
}

TEST_F(ProjectWinTest, GeneratedPageNamesInTheSourceFolderStopTheWebFormats) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    int created = 0;
    ProjectWinHooks::ModalPublishers.insert("Web-based Help", [&](const PublishInputs& in) {
        ++created;
        return new QDialog(in.parent);
    });
    // The names are tried one at a time, and each file is removed before the next round, so every
    // alert comes from a single name. The last one shows that a text file can conflict as well.
    for (const char* name : {"toc1.html", "IndexHelp.html", "Context-Sensitive Help.txt"}) {
        const QString file = win->pjdir() + "/" + name;
        ASSERT_TRUE(testfiles::write(file, "x"));
        prompts.answer(1);
        win->PublishActions("Web-based Help");
        // Headlines pile up over the rounds, so the last one belongs to the current name; the
        // total of three is checked after the loop.
        EXPECT_EQ(headlines(prompts).last(), "One or more source filenames conflict with reserved "
                                             "filenames of Quillpath components.")
            << name;
        ASSERT_TRUE(QFile::remove(file));
    }
    EXPECT_EQ(prompts.alerts().size(), 3u);
    EXPECT_EQ(created, 0);
}

TEST_F(ProjectWinTest, WebBasedHelpOpensTheWebPublisherWindow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Registers the program's own publisher factories, so the dialog met below is the real window.
    connectProgramHooks();
    ASSERT_TRUE(ProjectWinHooks::ModalPublishers.contains("Web-based Help"));
    QString title;
    prompts.answer([&](QDialog* dialog) {
        title = dialog->windowTitle();
        return int(QDialog::Rejected);
    });
    win->PublishActions("Web-based Help");
    EXPECT_EQ(title, "Publish: Web-based Help");
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(ProjectWinTest, AppleHelpOpensTheAppleHelpPublisherWindow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    connectProgramHooks();
    ASSERT_TRUE(ProjectWinHooks::ModalPublishers.contains("Apple Help"));
    QString title, className;
    prompts.answer([&](QDialog* dialog) {
        title = dialog->windowTitle();
        // The class name is read through the meta-object, so the test needs no header for the
        // publisher's class.
        className = dialog->metaObject()->className();
        return int(QDialog::Rejected);
    });
    win->PublishActions("Apple Help");
    EXPECT_EQ(title, "Publish: Apple Help");
    EXPECT_EQ(className, "PubAppleWin");
    EXPECT_TRUE(prompts.allAnswered());
    // The publisher dialog was the only prompt; no alert came with it.
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ProjectWinTest, MicrosoftHtmlHelpOpensItsPublisherWindow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    connectProgramHooks();
    ASSERT_TRUE(ProjectWinHooks::ModalPublishers.contains("Microsoft HTML Help"));
    QString title;
    prompts.answer([&](QDialog* dialog) {
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->objectName(), "PubMSHHWin");
        return int(QDialog::Rejected);
    });
    win->PublishActions("Microsoft HTML Help");
    EXPECT_EQ(title, "Publish: Microsoft HTML Help");
    EXPECT_TRUE(prompts.allAnswered());
}

// Publishing reads the project again and builds the lists anew: the rows
// that were expanded and the selection come back as they were.
TEST_F(ProjectWinTest, TheListsKeepTheirExpandedRowsAndSelectionThroughThePublishReread) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    ProjectWinHooks::ModalPublishers.insert(
        "Tessera 4", [&](const PublishInputs& in) { return new QDialog(in.parent); });
    QTreeWidgetItem* started = tocRow("Getting Started");
    win->ListTOC->expandRow(started);
    win->ListTOC->expandRow(childRow(started, "Advanced"));
    childRow(childRow(started, "Advanced"), "Deep Dive")->setSelected(true);
    QTreeWidgetItem* folder = topRow(win->ListFiles, "Getting Started");
    win->ListFiles->expandRow(folder);
    win->ListFiles->expandRow(childRow(folder, "Advanced"));
    childRow(folder, "Next.html")->setSelected(true);
    QTreeWidgetItem* notes = topRow(win->ListTasks, "Notes");
    win->ListTasks->expandRow(notes);
    childRow(notes, "Project site")->setSelected(true);

    // Turns a list into one string per row: two spaces for each level, " +" if expanded, " *" if
    // selected. Deep Dive lies two levels down and is selected, so it reads "    Deep Dive *".
    // Text is compared because the row objects themselves are replaced by the reread.
    auto state = [](const QTreeWidget* list) {
        QStringList out;
        // A std::function, because the lambda has to call itself by name for the child rows.
        std::function<void(QTreeWidgetItem*, const QString&)> walk =
            [&](QTreeWidgetItem* row, const QString& indent) {
                out << indent + row->text(0) + (row->isExpanded() ? " +" : "") +
                           (row->isSelected() ? " *" : "");
                for (int i = 0; i < row->childCount(); ++i)
                    walk(row->child(i), indent + "  ");
            };
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            walk(list->topLevelItem(i), "");
        return out;
    };
    const QStringList toc = state(win->ListTOC), files = state(win->ListFiles),
                      tasks = state(win->ListTasks);
    // Makes sure the selections took hold first; otherwise two states with nothing selected would
    // match and prove nothing.
    ASSERT_TRUE(toc.contains("    Deep Dive *"));
    ASSERT_TRUE(files.contains("  Next.html *"));
    ASSERT_TRUE(tasks.contains("  Project site *"));
    // pugixml compares node handles by identity, so this one can equal a later handle only if the
    // tree was not loaded again.
    const pugi::xml_node before = helpbook();

    prompts.answer(int(QDialog::Rejected));
    win->PublishActions("Tessera 4");
    EXPECT_NE(helpbook(), before);  // read again
    EXPECT_EQ(state(win->ListTOC), toc);
    EXPECT_EQ(state(win->ListFiles), files);
    EXPECT_EQ(state(win->ListTasks), tasks);
    // The commands act on the kept selection.
    EXPECT_EQ(TocList::hiddenText(win->ListTOC->selectedRow()),
              "Getting%20Started/Advanced/Deep%20Dive.htm");
    EXPECT_TRUE(prompts.allAnswered());
}
