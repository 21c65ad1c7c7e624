/*
 * Exercises the table of contents list as a drop target, both for rows moved within it and for
 * source files dropped on it. Row moves are passed straight to ListTOC_DragReorderRows; the cases
 * then compare the rows, the XML entries and the hidden row texts, because the list and the
 * document have to agree after a move. File drops are tested in two halves: ListTOC_DropObject is
 * called with a path, and Qt drag events are sent to the list while dropObject is replaced by a
 * recorder.
 */
#include "ProjectWinFixture.h"

#include "items/TPageWin.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

using namespace pwtest;

// Drag cases: the dragged row, the parent row (empty: the top level), the
// index among that parent's rows as the list shows them, and the outcome.
struct DragCase {
    const char* label;
    const char* dragged;      // "Chapter/Row" for a row inside an expanded chapter
    const char* parent;       // "" top level, else a top-level chapter row
    // Counted with the dragged row still in place: Welcome goes below the last of the four
    // top-level rows with 4, not 3.
    int index;
    // Child rows of an expanded chapter are included, despite the name: seven rows while Getting
    // Started is open, four when it comes back collapsed.
    QStringList topRows;      // the list's rows afterwards, in display order
    QStringList rootEntries;  // the helpbook's entries afterwards
    QStringList chapterEntries;  // "Getting Started"'s entries afterwards
};

class TocDragTest : public ProjectWinTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(TocDragTest, MovesTheEntryAndRebuildsTheRows) {
    const DragCase c = GetParam();
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* started = tocRow("Getting Started");
    // Expanded in every case, so that child rows can be looked up and topRows shows whether the
    // expansion survives the move.
    win->ListTOC->expandRow(started);
    const QString dragged = QString::fromLatin1(c.dragged);
    QTreeWidgetItem* row = dragged.contains('/')
                               ? childRow(tocRow(dragged.section('/', 0, 0)), dragged.section('/', 1))
                               : tocRow(dragged);
    ASSERT_NE(row, nullptr);
    win->ListTOC->setCurrentItem(row);
    // An empty string starts with its terminator, so the condition is false and a null parent
    // stands for the top level.
    QTreeWidgetItem* parent = *c.parent ? tocRow(QString::fromLatin1(c.parent)) : nullptr;
    win->ListTOC_DragReorderRows(row, parent, c.index);
    EXPECT_TRUE(prompts.alerts().empty());
    // The dragged row's selection passes to no other row.
    EXPECT_TRUE(win->ListTOC->selectedItems().isEmpty());
    EXPECT_EQ(texts(win->ListTOC->allRows()), c.topRows);
    EXPECT_EQ(entryNames(helpbook()), c.rootEntries);
    EXPECT_EQ(entryNames(chapter("Getting Started")), c.chapterEntries);
    EXPECT_TRUE(QPGlobals::needtosave);
    // Every page row carries its element's source; chapter rows "Chapter".
    for (QTreeWidgetItem* r : win->ListTOC->allRows()) {
        const XmlRef e = TocList::element(r);
        EXPECT_EQ(TocList::hiddenText(r),
                  e.name() == "chapter" ? QString("Chapter") : e.attr("source"));
    }
}

// The chapter's entries before any move, shared by the cases that leave its contents alone.
const QStringList kChapter = {"Install & Setup", "Advanced", "Next Steps"};

// A top-level index skips child rows. In OutOfAChapter, Welcome is 0 and Getting Started is 1, so
// index 2 puts Install & Setup before Reference, which on screen is below the two rows left in the
// open chapter. In IntoAChapter, index 1 counts the chapter's own rows, so Welcome lands between
// Install & Setup and Advanced.
INSTANTIATE_TEST_SUITE_P(
    Cases, TocDragTest,
    ::testing::Values(
        DragCase{"TopLevelUp", "Styles", "", 0,
                 {"Styles", "Welcome", "Getting Started", "Install & Setup", "Advanced",
                  "Next Steps", "Reference"},
                 {"Styles", "Welcome", "Getting Started", "Reference"}, kChapter},
        DragCase{"BelowTheLastRow", "Welcome", "", 4,
                 {"Getting Started", "Install & Setup", "Advanced", "Next Steps", "Reference",
                  "Styles", "Welcome"},
                 {"Getting Started", "Reference", "Styles", "Welcome"}, kChapter},
        DragCase{"OutOfAChapter", "Getting Started/Install & Setup", "", 2,
                 {"Welcome", "Getting Started", "Advanced", "Next Steps", "Install & Setup",
                  "Reference", "Styles"},
                 {"Welcome", "Getting Started", "Install & Setup", "Reference", "Styles"},
                 {"Advanced", "Next Steps"}},
        DragCase{"IntoAChapter", "Welcome", "Getting Started", 1,
                 {"Getting Started", "Install & Setup", "Welcome", "Advanced", "Next Steps",
                  "Reference", "Styles"},
                 {"Getting Started", "Reference", "Styles"},
                 {"Install & Setup", "Welcome", "Advanced", "Next Steps"}},
        DragCase{"AfterTheLastChildOfAnExpandedChapter", "Styles", "Getting Started", 3,
                 {"Welcome", "Getting Started", "Install & Setup", "Advanced", "Next Steps",
                  "Styles", "Reference"},
                 {"Welcome", "Getting Started", "Reference"},
                 {"Install & Setup", "Advanced", "Next Steps", "Styles"}},
        DragCase{"WithinAChapter", "Getting Started/Next Steps", "Getting Started", 0,
                 {"Welcome", "Getting Started", "Next Steps", "Install & Setup", "Advanced",
                  "Reference", "Styles"},
                 {"Welcome", "Getting Started", "Reference", "Styles"},
                 {"Next Steps", "Install & Setup", "Advanced"}},
        DragCase{"AnExpandedChapterComesBackCollapsed", "Getting Started", "", 0,
                 {"Getting Started", "Welcome", "Reference", "Styles"},
                 {"Getting Started", "Welcome", "Reference", "Styles"}, kChapter}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.label); });

TEST_F(ProjectWinTest, ARefusedMoveChangesNeitherTheDocumentNorTheList) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* started = tocRow("Getting Started");
    win->ListTOC->expandRow(started);
    QTreeWidgetItem* advanced = childRow(started, "Advanced");
    // Opens a second level, so that the comparison with rowsBefore would also show a nested row
    // collapsing.
    win->ListTOC->expandRow(advanced);
    started->setSelected(true);
    const QByteArray before = win->doc.serialized();
    const QStringList rowsBefore = texts(win->ListTOC->allRows());
    prompts.answer(1);
    // The chapter is given as its own new parent, a move that no tree can hold.
    win->ListTOC_DragReorderRows(started, started, 1);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "Please report this ListTOC.DragReorderRows error to " + QPGlobals::supportcontact);
    EXPECT_TRUE(prompts.alerts()[0].explanation.startsWith("ERROR: "));
    EXPECT_EQ(win->doc.serialized(), before);
    EXPECT_EQ(texts(win->ListTOC->allRows()), rowsBefore);
    EXPECT_FALSE(QPGlobals::needtosave);
}

TEST_F(ProjectWinTest, ADroppedSourceFileOpensTheNewPageEditorAtTheSelectedChapter) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    win->ListTOC->expandRow(tocRow("Getting Started"));
    childRow(tocRow("Getting Started"), "Next Steps")->setSelected(true);
    bool editor = false, brandnew = false;
    QString source, location;
    prompts.answer([&](QDialog* dialog) {
        auto* page = qobject_cast<TPageWin*>(dialog);
        editor = page != nullptr;
        if (page) {
            brandnew = page->brandnew;
            source = page->SourceField->text();
            location = page->LocMenu->currentText();
        }
        // Rejecting the editor adds no page, which is why needtosave is still false below.
        return int(QDialog::Rejected);
    });
    win->ListTOC_DropObject(win->pjdir() + "/Getting Started/Install & Setup.html");
    EXPECT_EQ(prompts.asked().size(), 1u);
    EXPECT_TRUE(editor);
    EXPECT_TRUE(brandnew);
    // The project folder is dropped and the rest percent-encoded: a space becomes %20 and the
    // ampersand %26, while the slash stays.
    EXPECT_EQ(source, "Getting%20Started/Install%20%26%20Setup.html");
    // The chapter holding the selected page.
    EXPECT_EQ(location.trimmed(), "Getting Started");
    EXPECT_FALSE(QPGlobals::needtosave);

    prompts.answer(1);
    win->ListTOC_DropObject(QStringLiteral("not a reference"));
    // One headline in all, so the first drop raised no alert.
    EXPECT_EQ(headlines(prompts), QStringList({"The dragged file could not be accessed."}));
}

TEST_F(ProjectWinTest, TheListTakesOnlyTheProgramsOwnSourceFileDrops) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QStringList dropped;
    // Takes over the callback, so an accepted drop is recorded here and the helpbook keeps its 4
    // entries.
    win->ListTOC->dropObject = [&](const QString& ref) { dropped << ref; };
    // Follows Qt's own order: the drop is sent only if the enter event was accepted. The events go
    // to the viewport, which is where an item view receives drags, and sendEvent returns after
    // delivery, so isAccepted can be read at once.
    auto drop = [&](QMimeData* data) {
        QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction | Qt::MoveAction, data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(win->ListTOC->viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(20, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(win->ListTOC->viewport(), &event);
        return event.isAccepted();
    };
    // Names the same file as the accepted drop below, but as a URL and plain text: the data's type
    // decides, not the path.
    QMimeData fromFinder;
    fromFinder.setUrls({QUrl::fromLocalFile(win->pjdir() + "/style.css")});
    fromFinder.setText(win->pjdir() + "/style.css");
    EXPECT_FALSE(drop(&fromFinder));
    QMimeData fromList;
    fromList.setData(TocList::kSourceRefMime, (win->pjdir() + "/style.css").toUtf8());
    EXPECT_TRUE(drop(&fromList));
    EXPECT_EQ(dropped, QStringList({win->pjdir() + "/style.css"}));
    EXPECT_EQ(entryNames(helpbook()).size(), 4);

    // The source-file list puts that data on a text file's row only.
    QTreeWidgetItem* css = topRow(win->ListFiles, "style.css");
    QTreeWidgetItem* images = topRow(win->ListFiles, "images");
    EXPECT_TRUE(css->flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(images->flags() & Qt::ItemIsDragEnabled);
}
