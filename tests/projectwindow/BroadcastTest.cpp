/*
 * Sends LKDataCaster messages to an open project window and checks that its rows, selection,
 * status line and modified flag follow. A test usually plays the editor's part first by changing
 * the XML or the disk, then sends the message that reports the change. The window reacts within
 * Send, so the assertions can come straight after it. Child rows exist only once their parent is
 * expanded, which is why many tests expand rows first or check that a collapsed parent gains none.
 * QPGlobals::needtosave is shared and stays set once raised, so checks that it is still false come
 * before the messages that raise it.
 */
#include "ProjectWinFixture.h"

#include "editor/control/CodeEditField.h"

#include <QFileInfo>
#include <QLineEdit>

using namespace pwtest;

namespace {
// Strings and numbers convert to QVariant by themselves in a message's value list; an XmlRef has
// to be wrapped explicitly.
QVariant v(const XmlRef& ref) {
    return QVariant::fromValue(ref);
}
}  // namespace

TEST_F(ProjectWinTest, UnknownCodesAndTheOpenRequestsLeaveTheProjectUnmodified) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // The messages that must leave the flag alone go first, since the settings message below
    // raises it and would hide a wrong result.
    LKDataCaster::Send(999, {QString()});
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {path("nothing.html"), 0});
    EXPECT_FALSE(QPGlobals::needtosave);
    LKDataCaster::Send(LKDataCaster::MsgPublisherSettingsSaved, {QString()});
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ProjectWinTest, EntryUpdatedRewritesTheEditedEntrysRowNotTheSelectedOne) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // Selects a different row from the one the message names. A handler that worked on the
    // selection would overwrite Welcome, which the checks below would catch.
    tocRow("Welcome")->setSelected(true);
    pugi::xml_node styles = page(helpbook(), "Styles");
    styles.attribute("name").set_value("Style Sheet");
    styles.attribute("source").set_value("css/site.css");
    LKDataCaster::Send(LKDataCaster::MsgTocEntryUpdated, {v(ref(styles))});
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_EQ(topTexts(win->ListTOC),
              QStringList({"Welcome", "Getting Started", "Reference", "Style Sheet"}));
    EXPECT_EQ(TocList::hiddenText(tocRow("Style Sheet")), "css/site.css");
    EXPECT_EQ(TocList::hiddenText(tocRow("Welcome")), "01.%20Welcome.html");
    EXPECT_EQ(win->status(), "Selected Topic \"Style Sheet\" = Source Path: css/site.css");

    // A chapter: the name only, the status line stays.
    chapter("Reference").attribute("name").set_value("Appendix");
    // The lookup uses the new name because the attribute has already been changed; the row still
    // shows the old one until the message arrives.
    LKDataCaster::Send(LKDataCaster::MsgTocEntryUpdated, {v(ref(chapter("Appendix")))});
    EXPECT_NE(tocRow("Appendix"), nullptr);
    EXPECT_EQ(win->status(), "Selected Topic \"Style Sheet\" = Source Path: css/site.css");
}

TEST_F(ProjectWinTest, EntryMovedMovesTheEditedEntrysRowWithItsChildRows) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* started = tocRow("Getting Started");
    // Both levels are expanded so that the moved row has a parent row to leave and child rows to
    // take along.
    win->ListTOC->expandRow(started);
    win->ListTOC->expandRow(childRow(started, "Advanced"));
    tocRow("Welcome")->setSelected(true);

    // The chapter "Advanced" moves to the top level.
    pugi::xml_node advanced = chapter("Getting Started").find_child_by_attribute("chapter", "name",
                                                                                 "Advanced");
    // append_move relocates the node within its document, so the handle stays valid and can be
    // sent afterwards. The message carries the entry first and its new parent second, here the
    // root.
    helpbook().append_move(advanced);
    LKDataCaster::Send(LKDataCaster::MsgTocEntryMoved, {v(ref(advanced)), v(win->qpjxmltoc())});
    EXPECT_EQ(childTexts(started), QStringList({"Install & Setup", "Next Steps"}));
    EXPECT_EQ(topTexts(win->ListTOC), QStringList({"Welcome", "Getting Started", "Reference",
                                                   "Styles", "Advanced"}));
    // Advanced was expanded before the move but arrives collapsed, while the unrelated selection
    // on Welcome survives.
    EXPECT_FALSE(tocRow("Advanced")->isExpanded());
    EXPECT_TRUE(tocRow("Welcome")->isSelected());

    // A page into a collapsed chapter: no row until it is expanded.
    pugi::xml_node styles = page(helpbook(), "Styles");
    chapter("Reference").append_move(styles);
    LKDataCaster::Send(LKDataCaster::MsgTocEntryMoved, {v(ref(styles)), v(ref(chapter("Reference")))});
    EXPECT_EQ(tocRow("Styles"), nullptr);
    // Expanding builds the child rows from the document, which is where the moved page has been
    // since before the message.
    win->ListTOC->expandRow(tocRow("Reference"));
    EXPECT_EQ(childTexts(tocRow("Reference")), QStringList({"Styles"}));
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, AMovedSelectedEntryLeavesNoNeighbourSelected) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    // "Styles", the last row, was being edited: its neighbour is a chapter.
    QTreeWidgetItem* styles = tocRow("Styles");
    // Makes the row current as well as selected. When Qt removes the current row it passes that
    // role to a neighbour, which can select it, so the window has to clear the selection itself.
    win->ListTOC->setCurrentItem(styles);
    ASSERT_EQ(win->ListTOC->selectedRow(), styles);
    pugi::xml_node node = page(helpbook(), "Styles");
    chapter("Getting Started").append_move(node);
    LKDataCaster::Send(LKDataCaster::MsgTocEntryMoved,
                       {v(ref(node)), v(ref(chapter("Getting Started")))});
    EXPECT_EQ(topTexts(win->ListTOC), QStringList({"Welcome", "Getting Started", "Reference"}));
    EXPECT_TRUE(win->ListTOC->selectedItems().isEmpty());

    // The next Delete then has nothing to act on.
    prompts.answer(1);
    // Shows why a stray selection matters: with Getting Started selected by accident, the queued
    // answer 1 would have confirmed deleting that whole chapter.
    win->TOCActions("Delete Item");
    EXPECT_EQ(headlines(prompts), QStringList{"Please select an item."});
    EXPECT_EQ(entryNames(helpbook()), QStringList({"Welcome", "Getting Started", "Reference"}));
}

TEST_F(ProjectWinTest, EntryAddedShowsUnderTheRootOrAnExpandedChapterOnly) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    pugi::xml_node fresh = helpbook().append_child("page");
    fresh.append_attribute("name") = "Fresh";
    fresh.append_attribute("source") = "fresh.html";
    LKDataCaster::Send(LKDataCaster::MsgTocEntryAdded, {v(ref(fresh)), v(win->qpjxmltoc())});
    EXPECT_EQ(topTexts(win->ListTOC).last(), "Fresh");

    pugi::xml_node inner = chapter("Getting Started").append_child("chapter");
    inner.append_attribute("name") = "Inner";
    LKDataCaster::Send(LKDataCaster::MsgTocEntryAdded,
                       {v(ref(inner)), v(ref(chapter("Getting Started")))});
    // The collapsed chapter gets no row from the message. Inner appears only on expansion, which
    // reads the chapter's children from the document.
    EXPECT_EQ(tocRow("Getting Started")->childCount(), 0);
    win->ListTOC->expandRow(tocRow("Getting Started"));
    EXPECT_EQ(childTexts(tocRow("Getting Started")).last(), "Inner");
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, AMissingValueIsReportedAfterTheProjectIsMarked) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    prompts.answer(1);
    // Sends the new entry's message with one value where the other tests send two. The flag must
    // already be raised when the missing parent is noticed, so the change is not lost from view.
    LKDataCaster::Send(LKDataCaster::MsgTocEntryAdded, {v(win->qpjxmltoc())});
    EXPECT_TRUE(QPGlobals::needtosave);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "Error in LKDataReceive");
    // The explanation carries the message's number. Only the start of the text is compared, up to
    // the contact that follows.
    EXPECT_TRUE(prompts.alerts()[0].explanation.startsWith("Data ID: 200, Please report this error to "));
}

TEST_F(ProjectWinTest, LinksUpdatedShowsEachPageRowsCurrentSource) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* started = tocRow("Getting Started");
    win->ListTOC->expandRow(started);
    // The link updater moved "Next.html" into a subfolder whose name
    // contains the old path; both pages were rewritten before the messages.
    pugi::xml_node gs = chapter("Getting Started");
    page(gs, "Next Steps").attribute("source").set_value("Getting%20Started/Next.html/Next.html");
    page(helpbook(), "Welcome").attribute("source").set_value("moved/01.%20Welcome.html");
    // Sent twice on purpose. Replacing the old path inside the row's text would pass the first
    // time, but the new path begins with the old one, so a second replacement would give
    // "Getting%20Started/Next.html/Next.html/Next.html". Reading the source from the element gives
    // the same result however often the message comes.
    for (int i = 0; i < 2; ++i)
        LKDataCaster::Send(LKDataCaster::MsgLinksUpdated,
                           {"Getting%20Started/Next.html", "Getting%20Started/Next.html/Next.html"});
    EXPECT_EQ(TocList::hiddenText(childRow(started, "Next Steps")),
              "Getting%20Started/Next.html/Next.html");
    // The message does not mention this page, yet its row is refreshed too. A chapter has no
    // source, and its hidden column keeps the word Chapter.
    EXPECT_EQ(TocList::hiddenText(tocRow("Welcome")), "moved/01.%20Welcome.html");
    EXPECT_EQ(TocList::hiddenText(started), "Chapter");
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, DeletingAnEntryRemovesItsRowsBeforeItsElement) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* started = tocRow("Getting Started");
    win->ListTOC->expandRow(started);
    // Opens the nested chapter as well, so the deletion has rows on several levels to clear before
    // the elements they refer to disappear.
    win->ListTOC->expandRow(childRow(started, "Advanced"));
    started->setSelected(true);
    // Answer 1 confirms the deletion; answer 2, used further down, cancels it.
    prompts.answer(1);
    win->TOCActions("Delete Item");
    EXPECT_EQ(topTexts(win->ListTOC), QStringList({"Welcome", "Reference", "Styles"}));
    // Counts nested rows too, so three means that nothing from below Getting Started was left
    // behind.
    EXPECT_EQ(win->ListTOC->allRows().size(), 3);
    EXPECT_EQ(entryNames(helpbook()), QStringList({"Welcome", "Reference", "Styles"}));
    EXPECT_TRUE(QPGlobals::needtosave);

    // Cancel changes nothing.
    QPGlobals::needtosave = false;
    tocRow("Styles")->setSelected(true);
    prompts.answer(2);
    win->TOCActions("Delete Item");
    EXPECT_EQ(entryNames(helpbook()), QStringList({"Welcome", "Reference", "Styles"}));
    EXPECT_FALSE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, ProjectReplacedRefillsTheTableOfContentsCollapsed) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->ListTOC->expandRow(tocRow("Getting Started"));
    tocRow("Welcome")->setSelected(true);
    LKDataCaster::Send(LKDataCaster::MsgProjectReplaced, {QString()});
    // Four rows means top-level entries only. Had Getting Started stayed expanded, its three
    // children would bring the count to seven.
    EXPECT_EQ(win->ListTOC->allRows().size(), 4);
    EXPECT_EQ(win->ListTOC->selectedCount(), 0);
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, WorkshopCodesUpdateTheWorkshopRows) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const XmlRef workshop = win->qpjxmlworkshop();
    QTreeWidgetItem* notes = topRow(win->ListTasks, "Notes");
    win->ListTasks->expandRow(notes);
    EXPECT_EQ(childTexts(notes), QStringList({"Review wording", "Project site"}));
    EXPECT_EQ(WorkList::priorityText(notes->child(0)), "High");
    EXPECT_EQ(WorkList::priorityText(notes->child(1)), "Medium");

    pugi::xml_node category = workshop->find_child_by_attribute("Category", "name", "Notes");
    pugi::xml_node item = category.append_child("DocItem");
    item.append_attribute("name") = "New idea";
    item.append_attribute("status") = "2";
    // The item is already in the document, and the message names its category so that the rows
    // below it can be brought up to date. Status "2" shows as Low.
    LKDataCaster::Send(LKDataCaster::MsgWorkItemSaved, {v(workshop.at(category)), false});
    EXPECT_EQ(childTexts(notes), QStringList({"Review wording", "Project site", "New idea"}));
    EXPECT_EQ(WorkList::priorityText(notes->child(2)), "Low");

    // An item moved to another category by its editor: its row goes and no
    // neighbour takes the selection.
    win->ListTasks->setCurrentItem(notes->child(2));
    pugi::xml_node other = workshop->find_child_by_attribute("Category", "name", "To Do Items");
    ASSERT_TRUE(other);
    other.append_move(item);
    // The category sent is the destination, and the second value is now true. The row must still
    // disappear from Notes, a category the message does not name.
    LKDataCaster::Send(LKDataCaster::MsgWorkItemSaved, {v(workshop.at(other)), true});
    EXPECT_EQ(childTexts(notes), QStringList({"Review wording", "Project site"}));
    EXPECT_TRUE(win->ListTasks->selectedItems().isEmpty());

    // 302 acts on a selected category only.
    notes->child(0)->setSelected(true);
    // The selected row is an item inside Notes, so the rename must not climb to its parent. The
    // same message takes effect below, once Notes itself is selected.
    LKDataCaster::Send(LKDataCaster::MsgWorkCategoryUpdated, {QString("Renamed"), 3});
    EXPECT_EQ(notes->text(0), "Notes");
    win->ListTasks->clearSelection();
    notes->setSelected(true);
    LKDataCaster::Send(LKDataCaster::MsgWorkCategoryUpdated, {QString("Renamed"), 3});
    EXPECT_EQ(notes->text(0), "Renamed");

    // An xml_node is a light handle, so this non-const copy appends to the same document that the
    // const reference points at.
    pugi::xml_node workshopNode = *workshop;
    pugi::xml_node added = workshopNode.append_child("Category");
    added.append_attribute("name") = "Bugs";
    added.append_attribute("icon") = "5";
    // The message repeats the name and icon number and adds the element itself, which lets the new
    // row refer to it.
    LKDataCaster::Send(LKDataCaster::MsgWorkCategoryAdded,
                       {QString("Bugs"), 5, v(workshop.at(added))});
    EXPECT_EQ(topTexts(win->ListTasks).last(), "Bugs");
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, ASourceFileAddedIsListedAtTheEndOrInItsExpandedFolder) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QString source = win->pjdir();
    // The files are put on disk before the messages are sent, as they would be after a real save.
    ASSERT_TRUE(testfiles::write(source + "/zz new.html", "x"));
    ASSERT_TRUE(testfiles::write(source + "/Getting Started/a new.html", "x"));
    ASSERT_TRUE(testfiles::write(source + "/images/sub/deep.html", "x"));
    QTreeWidgetItem* started = topRow(win->ListFiles, "Getting Started");
    // Only this folder is expanded. Its new file shows up at once, while the one deep under the
    // collapsed images folder adds no row.
    started->setExpanded(true);
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {source + "/zz new.html", 0});
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {source + "/Getting Started/a new.html", 0});
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {source + "/images/sub/deep.html", 0});
    EXPECT_EQ(topTexts(win->ListFiles).last(), "zz new.html");
    EXPECT_EQ(childTexts(started).first(), "a new.html");
    EXPECT_EQ(topRow(win->ListFiles, "images")->childCount(), 0);
    // Source files live on disk, not in the project document, so listing them leaves nothing to
    // save.
    EXPECT_FALSE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, ANewPageThatAsksForAnEntryOpensThePageEditorAndTheCodeWindowRequestOpensIt) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QString file = win->pjdir() + "/fresh page.html";
    ASSERT_TRUE(testfiles::write(file, "<html></html>"));
    QString sourceField, titleField;
    // The fields are found by object name and copied out, because the dialog cannot be relied on
    // after the script returns. Rejecting it keeps the new entry out of the project, so the flag
    // must still be down at the end.
    prompts.answer([&](QDialog* dialog) {
        if (auto* field = dialog->findChild<QLineEdit*>("SourceField"))
            sourceField = field->text();
        if (auto* field = dialog->findChild<QLineEdit*>("TitleField"))
            titleField = field->text();
        return int(QDialog::Rejected);
    });
    // The second value 1 asks for an entry, where 0 only lists the file. The optional third value,
    // sent below, prefills the title, which stays empty without it.
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {file, 1});
    EXPECT_EQ(topTexts(win->ListFiles).last(), "fresh page.html");
    EXPECT_EQ(sourceField, "fresh%20page.html");
    EXPECT_EQ(titleField, "");
    // The new-page dialog's title fills the entry's title.
    prompts.answer([&](QDialog* dialog) {
        if (auto* field = dialog->findChild<QLineEdit*>("TitleField"))
            titleField = field->text();
        return int(QDialog::Rejected);
    });
    LKDataCaster::Send(LKDataCaster::MsgSourceFileAdded, {file, 1, "Fresh Page"});
    EXPECT_EQ(titleField, "Fresh Page");
    EXPECT_FALSE(QPGlobals::needtosave);

    QStringList code;
    ProjectWinHooks::OpenCodeWindow = [&](const QString& f, const XmlRef&, const QString&) {
        code << f;
    };
    LKDataCaster::Send(LKDataCaster::MsgOpenInCodeEditor, {file});
    // This path was never created by the test, and the final list shows that no code window is
    // requested for it.
    LKDataCaster::Send(LKDataCaster::MsgOpenInCodeEditor, {path("gone.html")});
    EXPECT_EQ(code, QStringList({file}));
    EXPECT_FALSE(QPGlobals::needtosave);
}

// The status line describes the selected row as it is now: a page saved in
// the code window shows its new size, a source path the link updater
// rewrote shows the new path.
TEST_F(ProjectWinTest, TheStatusLineFollowsASaveInTheCodeWindow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* css = topRow(win->ListFiles, "style.css");
    ASSERT_NE(css, nullptr);
    win->ListFiles->setCurrentItem(css);
    const QString file = SourceBrowser::itemRef(css);
    const QString before = win->status();
    // Checks the starting point: the line must already contain the size, or the comparison after
    // the save would prove nothing.
    ASSERT_TRUE(before.contains(QPGlobals::CalcFileSize(qint32(QFileInfo(file).size())))) << before.toStdString();

    CodeWin* code = CodeWin::open(file, win->qpjxmltoc(), win->pjdir());
    ASSERT_NE(code, nullptr);
    // Adds enough text for the displayed size to change even when it is rounded.
    code->DocField->Insert(0, QString(20000, QLatin1Char('x')));
    ASSERT_TRUE(code->SaveCodeFile());
    // The row was not selected again in between, so a new text can only come from the save
    // refreshing the line.
    const QString after = win->status();
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains(QPGlobals::CalcFileSize(qint32(QFileInfo(file).size())))) << after.toStdString();
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ProjectWinTest, TheStatusLineFollowsASourcePathTheLinkUpdaterRewrote) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* welcome = tocRow("Welcome");
    win->ListTOC->setCurrentItem(welcome);
    // Calls the click handler directly for column 1, which gives the "Source File" wording rather
    // than the "Source Path" one seen after an entry is edited.
    win->ListTOC_CellClick(welcome, 1, false, QPoint());
    EXPECT_EQ(win->status(), "Selected Topic Source File = 01.%20Welcome.html");
    page(helpbook(), "Welcome").attribute("source").set_value("start.html");
    // The element is rewritten before the message, and the line must show the element's value, not
    // the full path that the message carries.
    LKDataCaster::Send(LKDataCaster::MsgLinksUpdated,
                       {win->pjdir() + "/01. Welcome.html", win->pjdir() + "/start.html"});
    EXPECT_EQ(win->status(), "Selected Topic Source File = start.html");
    // A line that no list row gave stays as it is.
    win->setStatus("Working...");
    // Any links message refreshes a line that describes a row, so even empty paths would overwrite
    // this text if the window still tied it to Welcome.
    LKDataCaster::Send(LKDataCaster::MsgLinksUpdated, {QString(), QString()});
    EXPECT_EQ(win->status(), "Working...");
}
