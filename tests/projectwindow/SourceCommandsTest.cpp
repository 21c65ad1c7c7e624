#include "ProjectWinFixture.h"

#include "app/ProjectBrowser.h"
#include "projectwindow/ListTitleBar.h"
#include "projectwindow/SourceFileOps.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

using namespace pwtest;

// The source-file list's commands and events through the project window:
// the menus, the keys and the list's own events reach the file operations,
// and the rows follow what each operation did.
namespace {

struct Offered {
    int kind = -1;
    QString oldPath, newPath, file;
};

class SourceCommandsTest : public ProjectWinTest {
protected:
    void TearDown() override {
        ProjectWinHooks::LinkManager = nullptr;
        ProjectWinTest::TearDown();
    }

    void command(const char* name) {
        QAction* item = MenuProj().item(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        win->Event_EnableMenuItems();
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }

    QTreeWidgetItem* select(const QString& text, QTreeWidgetItem* folder = nullptr) {
        win->ListFiles->clearSelection();
        QTreeWidgetItem* row = folder ? childRow(folder, text) : topRow(win->ListFiles, text);
        EXPECT_NE(row, nullptr) << text.toStdString();
        if (row)
            row->setSelected(true);
        return row;
    }

    // Types the name into the cell editor that "Rename Item" opened and
    // ends the edit with Return.
    void typeName(const QString& name) {
        auto* editor = win->ListFiles->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(name);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        // The delegate commits and closes the editor from the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString src(const QString& relative) const { return win->pjdir() + "/" + relative; }
};

}  // namespace

// "Yes" renames the file, the row keeps its place with the new reference,
// and the link updater gets the change; what it changes reaches the table
// of contents through its broadcast and marks the project modified.
TEST_F(SourceCommandsTest, RenameInPlaceWithTheLinkCheck) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    Offered offered;
    ProjectWinHooks::LinkManager = [&](QWidget* window, const LinkChange& change, const XmlRef& toc) {
        EXPECT_EQ(window, win);
        offered = {change.kind, change.oldPath, change.newPath, change.file};
        // What the link updater does with a page's source.
        pugi::xml_node page = toc->find_child_by_attribute("page", "name", "Welcome");
        page.attribute("source").set_value("Welcome.html");
        LKDataCaster::Send(LKDataCaster::MsgLinksUpdated,
                           {QStringLiteral("01.%20Welcome.html"), QStringLiteral("Welcome.html")});
    };
    QTreeWidgetItem* row = select("01. Welcome.html");
    const int place = win->ListFiles->indexOfTopLevelItem(row);
    command("SourceRename");
    EXPECT_EQ(QPGlobals::origsrctext, "01. Welcome.html");
    prompts.answer(1);
    typeName("Welcome.html");

    EXPECT_TRUE(QFileInfo::exists(src("Welcome.html")));
    EXPECT_FALSE(QFileInfo::exists(src("01. Welcome.html")));
    EXPECT_EQ(win->ListFiles->topLevelItem(place), row);
    EXPECT_EQ(row->text(0), "Welcome.html");
    EXPECT_EQ(SourceBrowser::itemRef(row), src("Welcome.html"));
    EXPECT_FALSE(row->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(offered.kind, LinkChange::LinkChangeRename);
    EXPECT_EQ(offered.oldPath, src("01. Welcome.html"));
    EXPECT_EQ(offered.newPath, src("Welcome.html"));
    EXPECT_EQ(TocList::hiddenText(tocRow("Welcome")), "Welcome.html");
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());
    EXPECT_EQ(headlines(prompts), QStringList({"Renaming this file may affect your link references."}));
    EXPECT_TRUE(prompts.allAnswered());
}

// "No" renames without the link check and without marking the project;
// refused names and "Don't Rename" give the cell its old name back.
TEST_F(SourceCommandsTest, RenameAnswersAndRefusedNames) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    int offers = 0;
    ProjectWinHooks::LinkManager = [&](QWidget*, const LinkChange&, const XmlRef&) { ++offers; };
    struct Case {
        const char* typed;
        int answer;  // 0: no question
        const char* headline;
        bool renamed;
    };
    const Case cases[] = {
        {"a:b.css", 0, "That filename is invalid or contains illegal characters.", false},
        {"images", 0, "That filename is already taken by a file in that location.", false},
        {"other.css", 3, "Renaming this file may affect your link references.", false},
        {"STYLE.css", 2, "Renaming this file may affect your link references.", true},
    };
    QString current = "style.css";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTreeWidgetItem* row = select(current);
        ASSERT_NE(row, nullptr);
        win->SourceActions("Rename Item");
        prompts.answer(c.answer ? c.answer : 1);
        const size_t before = prompts.alerts().size();
        typeName(c.typed);
        ASSERT_EQ(prompts.alerts().size(), before + 1);
        EXPECT_EQ(prompts.alerts().back().message, c.headline);
        if (c.renamed)
            current = c.typed;
        EXPECT_EQ(row->text(0), current);
        EXPECT_EQ(SourceBrowser::itemRef(row), src(current));
        EXPECT_TRUE(QFileInfo(src(current)).isFile());
    }
    EXPECT_EQ(offers, 0);
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
}

// The Delete key and the menu item run the delete command; the row goes
// only when the file went.
TEST_F(SourceCommandsTest, DeleteByKeyAndMenu) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    Offered offered;
    ProjectWinHooks::LinkManager = [&](QWidget*, const LinkChange& change, const XmlRef&) {
        offered = {change.kind, change.oldPath, change.newPath, change.file};
    };
    select("style.css");
    prompts.answer(3);  // Don't Delete
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(win->ListFiles, &backspace);
    EXPECT_TRUE(QFileInfo::exists(src("style.css")));
    EXPECT_NE(topRow(win->ListFiles, "style.css"), nullptr);

    prompts.answer(1);
    QApplication::sendEvent(win->ListFiles, &backspace);
    EXPECT_FALSE(QFileInfo::exists(src("style.css")));
    EXPECT_EQ(topRow(win->ListFiles, "style.css"), nullptr);
    // No neighbour is left selected for the next Delete key.
    EXPECT_TRUE(win->ListFiles->selectedItems().isEmpty());
    EXPECT_EQ(offered.kind, LinkChange::LinkChangeDelete);
    EXPECT_EQ(offered.oldPath, src("style.css"));
    EXPECT_EQ(offered.newPath, "#");
    EXPECT_EQ(offered.file, win->pjdir());
    EXPECT_EQ(win->status(), " ");

    // A populated folder is refused and keeps its row.
    select("images");
    prompts.answer(1);
    command("SourceDelete");
    EXPECT_EQ(headlines(prompts).last(),
              "Moving or deleting populated folders is not yet supported by Quillpath.");
    EXPECT_NE(topRow(win->ListFiles, "images"), nullptr);
    EXPECT_TRUE(QFileInfo::exists(src("images/logo.png")));
    // The table of contents keeps its page: only the link updater changes it.
    EXPECT_EQ(TocList::hiddenText(tocRow("Styles")), "style.css");
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(SourceCommandsTest, CreateAndImportAddTheirRows) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* images = topRow(win->ListFiles, "images");
    win->ListFiles->expandRow(images);
    const int topCount = win->ListFiles->topLevelItemCount();

    prompts.answer(src("new.css"));
    command("SourceAddCSS");
    EXPECT_EQ(testfiles::read(src("new.css")), QByteArray(" "));
    EXPECT_EQ(win->ListFiles->topLevelItem(topCount)->text(0), "new.css");

    prompts.answer(win->pjdir());
    command("SourceAddDir");
    EXPECT_TRUE(QFileInfo(src("untitled folder")).isDir());
    EXPECT_EQ(win->ListFiles->topLevelItem(topCount + 1)->text(0), "untitled folder");
    EXPECT_EQ(SourceBrowser::itemKind(win->ListFiles->topLevelItem(topCount + 1)), "folder");

    // A file from outside into the expanded images folder: its rows are
    // listed anew.
    const QString outside = path("outside/photo.png");
    testfiles::write(outside, "png");
    prompts.answer(outside).answer(src("images"));
    command("SourceImport");
    images = topRow(win->ListFiles, "images");
    EXPECT_EQ(childTexts(images), QStringList({"logo.png", "photo.png"}));
    EXPECT_EQ(SourceBrowser::itemKind(childRow(images, "photo.png")), "image");

    // A folder; the same one again is refused by its taken name.
    testfiles::write(path("outside/kit/a.txt"), "a");
    prompts.answer(path("outside/kit")).answer(win->pjdir());
    command("SourceImpDir");
    EXPECT_TRUE(QFileInfo(src("kit/a.txt")).isFile());
    EXPECT_EQ(win->ListFiles->topLevelItem(topCount + 2)->text(0), "kit");
    prompts.answer(path("outside/kit")).answer(win->pjdir()).answer(1);
    command("SourceImpDir");
    EXPECT_EQ(headlines(prompts), QStringList({"That filename is already taken by a file in that location."}));
    EXPECT_EQ(win->ListFiles->topLevelItemCount(), topCount + 3);

    // None of them changes the project.
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
}

// The examples of the reorder event: the file goes into the folder of the
// row now at the new position (counted with the dragged row in the list).
TEST_F(SourceCommandsTest, DragReorderMovesIntoTheTargetRowsFolder) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    int offers = 0;
    ProjectWinHooks::LinkManager = [&](QWidget*, const LinkChange& change, const XmlRef&) {
        ++offers;
        EXPECT_EQ(change.kind, LinkChange::LinkChangeMove);
    };
    // Rows: 01. Welcome.html, Getting Started, Advanced, Install & Setup.html,
    // Next.html, images, style.css.
    QTreeWidgetItem* started = topRow(win->ListFiles, "Getting Started");
    win->ListFiles->expandRow(started);
    ASSERT_EQ(texts(win->ListFiles->allRows()),
              QStringList({"01. Welcome.html", "Getting Started", "Advanced", "Install & Setup.html",
                           "Next.html", "images", "style.css"}));

    // style.css to just before Next.html: position 4, whose row is Next.html.
    QTreeWidgetItem* css = select("style.css");
    prompts.answer(2);
    win->ListFiles_DragReorderRows(css, 4);
    EXPECT_TRUE(QFileInfo::exists(src("Getting Started/style.css")));
    EXPECT_EQ(topRow(win->ListFiles, "style.css"), nullptr);
    EXPECT_TRUE(win->ListFiles->selectedItems().isEmpty());
    started = topRow(win->ListFiles, "Getting Started");
    EXPECT_EQ(childTexts(started), QStringList({"Advanced", "Install & Setup.html", "Next.html", "style.css"}));

    // Next.html to just before style.css: position 4 counted without it,
    // whose row is Next.html itself: nothing happens, nothing is asked.
    QTreeWidgetItem* next = select("Next.html", started);
    win->ListFiles_DragReorderRows(next, 4);
    EXPECT_TRUE(QFileInfo::exists(src("Getting Started/Next.html")));
    EXPECT_EQ(prompts.asked().size(), 1u);

    // Dropped below every row: to the top level, listed last, with "Yes".
    prompts.answer(1);
    win->ListFiles_DropOnFolder(next, nullptr);
    EXPECT_TRUE(QFileInfo::exists(src("Next.html")));
    const int count = win->ListFiles->topLevelItemCount();
    EXPECT_EQ(win->ListFiles->topLevelItem(count - 1)->text(0), "Next.html");
    EXPECT_EQ(offers, 1);

    // A row number outside the list.
    select("Next.html");
    prompts.answer(1);
    win->ListFiles_DragReorderRows(topRow(win->ListFiles, "Next.html"), 99);
    EXPECT_EQ(headlines(prompts).last(), "Bounds Error with Source Files Drag Reorder");
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
}

// "Move Item" asks first, then for the folder; a folder outside the source
// folder is refused and nothing changes.
TEST_F(SourceCommandsTest, MoveItemIntoAFolderAndOutsideRefused) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QDir().mkpath(path("elsewhere"));
    select("style.css");
    prompts.answer(2).answer(path("elsewhere")).answer(1);
    command("SourceMove");
    EXPECT_TRUE(QFileInfo::exists(src("style.css")));
    EXPECT_NE(topRow(win->ListFiles, "style.css"), nullptr);
    EXPECT_EQ(prompts.alerts().size(), 2u);

    select("style.css");
    prompts.answer(2).answer(src("images"));
    command("SourceMove");
    EXPECT_TRUE(QFileInfo::exists(src("images/style.css")));
    EXPECT_EQ(topRow(win->ListFiles, "style.css"), nullptr);
    QTreeWidgetItem* images = topRow(win->ListFiles, "images");
    win->ListFiles->expandRow(images);
    EXPECT_EQ(childTexts(images), QStringList({"logo.png", "style.css"}));
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(SourceCommandsTest, ChangeSourceFolderListsTheNewFolderAndMarksTheProject) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    const QString other = path("Other Source");
    testfiles::write(other + "/one.html", "1");
    testfiles::write(other + "/two.css", "2");
    prompts.answer(2);
    command("SourceChange");
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_NE(topRow(win->ListFiles, "style.css"), nullptr);

    prompts.answer(1).answer(other);
    command("SourceChange");
    EXPECT_EQ(win->pjdir(), other);
    EXPECT_EQ(win->ListFiles->pjdir, other);
    EXPECT_EQ(topTexts(win->ListFiles), QStringList({"one.html", "two.css"}));
    EXPECT_EQ(QPGlobals::LoadFileRef(QString::fromUtf8(win->doc.qpjxmlsource->text().get())), other);
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(win->isWindowModified());
    EXPECT_TRUE(prompts.allAnswered());
}

// The status line, the "Edit Item" action and the double-click.
TEST_F(SourceCommandsTest, StatusLineEditItemAndDoubleClick) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QStringList media, code;
    ProjectWinHooks::OpenMediaWindow = [&](const QString& f, const QString& kind) {
        media << kind + ":" + QFileInfo(f).fileName();
    };
    ProjectWinHooks::OpenCodeWindow = [&](const QString& f, const XmlRef&, const QString&) {
        code << QFileInfo(f).fileName();
    };
    select("style.css");
    EXPECT_TRUE(win->status().startsWith("Selected Source \"style.css\" = Size: "))
        << win->status().toStdString();
    EXPECT_TRUE(win->status().contains(", Modified: "));
    win->SourceActions("Edit Item");
    win->ListFiles_DoubleClick();
    QTreeWidgetItem* images = topRow(win->ListFiles, "images");
    win->ListFiles->expandRow(images);
    select("logo.png", images);
    win->SourceActions("Edit Item");
    select("images");
    win->ListFiles_DoubleClick();  // a folder opens nothing
    win->ListFiles->clearSelection();
    EXPECT_EQ(win->status(), " ");
    prompts.answer(1);
    win->SourceActions("Edit Item");
    EXPECT_EQ(code, QStringList({"style.css", "style.css"}));
    EXPECT_EQ(media, QStringList({"image:logo.png"}));
    EXPECT_EQ(headlines(prompts), QStringList({"Please select an item."}));
    ProjectWinHooks::OpenMediaWindow = nullptr;
}

// A drop above or below a row gives the reorder event the number the row is
// to have without it; the handler then takes the row now at that number.
TEST_F(SourceCommandsTest, DropPositionsFollowTheReorderEventsCounting) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* started = topRow(win->ListFiles, "Getting Started");
    win->ListFiles->expandRow(started);
    QTreeWidgetItem* css = topRow(win->ListFiles, "style.css");
    QTreeWidgetItem* install = childRow(started, "Install & Setup.html");
    QTreeWidgetItem* images = topRow(win->ListFiles, "images");
    using P = SourceBrowser::DropAt;
    // style.css just before Install & Setup.html: 3, whose row is that page.
    EXPECT_EQ(win->ListFiles->dropPosition(css, install, P::Above), 3);
    EXPECT_EQ(win->ListFiles->dropPosition(css, install, P::Below), 4);
    // The page just before images: 4 without it, whose row is Next.html, in
    // the page's own folder: nothing moves.
    EXPECT_EQ(win->ListFiles->dropPosition(install, images, P::Above), 4);
    install->setSelected(true);
    win->ListFiles_DragReorderRows(install, 4);
    EXPECT_TRUE(QFileInfo::exists(src("Getting Started/Install & Setup.html")));
    EXPECT_TRUE(prompts.asked().empty());
    // Onto style.css's place from inside the folder: to the top level.
    prompts.answer(2);
    win->ListFiles_DragReorderRows(install, win->ListFiles->dropPosition(install, css, P::Above));
    EXPECT_TRUE(QFileInfo::exists(src("Install & Setup.html")));
    EXPECT_EQ(texts(win->ListFiles->allRows()).last(), "Install & Setup.html");
}

// A renamed folder's rows are listed anew from its new place; a list filled
// again while a name is being edited ends that rename without a question.
TEST_F(SourceCommandsTest, RenamedFolderRowsAndARefillDuringTheEdit) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* images = topRow(win->ListFiles, "images");
    win->ListFiles->expandRow(images);
    select("images");
    win->SourceActions("Rename Item");
    prompts.answer(2);
    typeName("pictures");
    ASSERT_TRUE(QFileInfo(src("pictures/logo.png")).isFile());
    images = topRow(win->ListFiles, "pictures");
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(SourceBrowser::itemRef(childRow(images, "logo.png")), src("pictures/logo.png"));

    select("style.css");
    win->SourceActions("Rename Item");
    win->SourceActions("Refresh List");
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The new rows are not the one being renamed: a change asks nothing.
    topRow(win->ListFiles, "style.css")->setText(0, "other.css");
    EXPECT_TRUE(QFileInfo::exists(src("style.css")));
    EXPECT_EQ(prompts.asked().size(), 1u);
    EXPECT_TRUE(prompts.allAnswered());
}

// The title bar's arrow and a right-click on a row pop up the source menu;
// its items are the menubar's, and "Delete Item" chosen there deletes.
TEST_F(SourceCommandsTest, TitleBarAndContextMenusOfferTheSourceCommands) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QTreeWidgetItem* css = topRow(win->ListFiles, "style.css");
    const QPoint at = win->ListFiles->visualItemRect(css).center();
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(at), QPointF(win->ListFiles->viewport()->mapToGlobal(at)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(win->ListFiles->viewport(), &right);
    ASSERT_EQ(popupMenus.size(), 1);
    EXPECT_EQ(popupMenus.first(), win->ConMenuSource);
    EXPECT_EQ(win->ListFiles->selectedRow(), css);
    EXPECT_TRUE(win->status().startsWith("Selected Source \"style.css\""));
    win->TitleFiles->arrowPressed();
    ASSERT_EQ(popupMenus.size(), 2);
    EXPECT_EQ(popupMenus.last(), win->ConMenuSource);

    const QList<QAction*> items = win->ConMenuSource->actions();
    for (const char* name : {"SourceRename", "SourceMove", "SourceDelete", "SourceChange", "SourceRefresh"}) {
        QAction* item = MenuProj().item(QString::fromLatin1(name));
        EXPECT_TRUE(items.contains(item)) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
    prompts.answer(2);
    items.at(items.indexOf(MenuProj().item("SourceDelete")))->trigger();
    EXPECT_FALSE(QFileInfo::exists(src("style.css")));
    EXPECT_EQ(topRow(win->ListFiles, "style.css"), nullptr);
    EXPECT_TRUE(prompts.allAnswered());
}

// Pictures open in a media window: one per file, the kind compared ignoring
// case; other kinds open nothing.
TEST_F(SourceCommandsTest, PictureOpensInTheMediaWindow) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    QStringList system;
    AppHooks::OpenWithSystem = [&](const QString& f) { system << f; };
    QTreeWidgetItem* images = topRow(win->ListFiles, "images");
    win->ListFiles->expandRow(images);
    select("logo.png", images);
    win->ListFiles_DoubleClick();
    EXPECT_TRUE(system.isEmpty());
    ASSERT_EQ(MediaWin::windows().size(), 1);
    MediaWin* media = MediaWin::windows().first();
    EXPECT_EQ(media->mediafile, src("images/logo.png"));
    EXPECT_EQ(media->windowTitle(), "logo.png");
    EXPECT_TRUE(prompts.alerts().empty());

    win->ViewProjectFile(src("images/logo.png"), "IMAGE");
    win->ViewProjectFile(src("images/../images/logo.png"), "video");
    EXPECT_EQ(MediaWin::windows().size(), 1);
    win->ViewProjectFile(src("images"), "folder");
    win->ViewProjectFile(src("style.css"), "");
    EXPECT_EQ(MediaWin::windows().size(), 1);
    EXPECT_TRUE(prompts.alerts().empty());

    // Not a picture: the alert and no window; a picture afterwards opens.
    testfiles::write(src("images/broken.png"), "not a picture");
    prompts.answer(1);
    win->ViewProjectFile(src("images/broken.png"), "image");
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The selected file cannot be opened.");
    EXPECT_EQ(MediaWin::windows().size(), 1);
    delete media;
    prompts.answer(1);
    QFile::remove(src("images/logo2.png"));
    win->ViewProjectFile(src("images/logo2.png"), "image");  // missing file
    EXPECT_EQ(prompts.alerts().size(), 2u);
    win->ViewProjectFile(src("images/logo.png"), "Image");
    EXPECT_EQ(MediaWin::windows().size(), 1);
    EXPECT_TRUE(prompts.allAnswered());
}

// A text file opens in one code window; while it is open it cannot be renamed.
TEST_F(SourceCommandsTest, TextFileOpensInACodeWindowAndIsNotRenamed) {
    ScriptedPrompts prompts;
    ASSERT_TRUE(open());
    select("style.css");
    win->ListFiles_DoubleClick();
    ASSERT_EQ(CodeWin::openWindows().size(), 1);
    CodeWin* code = CodeWin::openWindows().first();
    EXPECT_EQ(code->docfile, src("style.css"));
    EXPECT_EQ(code->prjsource, win->pjdir());
    EXPECT_EQ(code->maintocnode.node(), helpbook());
    EXPECT_EQ(QPGlobals::OpenCodeWindowFiles(), QStringList({src("style.css")}));
    QMenu* windows = MenuProj().menu("ViewMenuP");
    ASSERT_NE(windows, nullptr);
    const qsizetype entries = windows->actions().size();
    win->ViewProjectFile(src("./style.css"), "NONE");
    EXPECT_EQ(CodeWin::openWindows().size(), 1);
    EXPECT_EQ(windows->actions().size(), entries);

    select("style.css");
    prompts.answer(1);
    win->SourceActions("Rename Item");
    EXPECT_EQ(headlines(prompts), QStringList({"The selected file is currently open in the Code Editor."}));
    EXPECT_EQ(win->ListFiles->viewport()->findChild<QLineEdit*>(), nullptr);
    EXPECT_TRUE(QFileInfo(src("style.css")).isFile());

    // Closed, the file can be renamed again.
    code->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QPGlobals::OpenCodeWindowFiles().isEmpty());
    select("style.css");
    win->SourceActions("Rename Item");
    EXPECT_NE(win->ListFiles->viewport()->findChild<QLineEdit*>(), nullptr);
    EXPECT_TRUE(prompts.allAnswered());
}

TEST(SourceBrowserKinds, RowsFollowTheAppsOneFileKindRule) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* kind;
    };
    // The leftmost media extension of the name decides, letter case ignored.
    const Case cases[] = {
        {"song.m4p", "audio"},  {"book.m4b", "audio"},   {"clip.flv", "none"},
        {"clip.m4v", "none"},   {"movie.qt", "none"},    {"photo.png.txt", "image"},
        {"PHOTO.JPG", "image"}, {"film.MOV", "video"},   {"page.html", "none"},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(c.name);
        ASSERT_TRUE(testfiles::write(file, "x"));
        std::unique_ptr<QTreeWidgetItem> row(SourceBrowser::makeRow(file));
        EXPECT_EQ(SourceBrowser::itemKind(row.get()), QLatin1String(c.kind)) << c.name;
        EXPECT_EQ(SourceBrowser::itemKind(row.get()), ProjectBrowser::DetectFormat(file)) << c.name;
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
    std::unique_ptr<QTreeWidgetItem> folder(SourceBrowser::makeRow(dir.filePath("folder")));
    EXPECT_EQ(SourceBrowser::itemKind(folder.get()), "folder");
}
