/*
 * Runs QPGlobals::NewQPProject from start to end and checks what it leaves on disk, in the alerts
 * and in the open project. A run takes the project folder, the name, the folder with the pages and
 * a mode; pages from elsewhere are copied into Source, and the project is saved, listed as recent
 * and shown. The fixture puts in a window hook that records titles, and ScriptedPrompts supplies
 * the replies to alerts, which are queued before the call that raises them.
 */
#include "ProjectTestSupport.h"

#include "project/DefaultWorkshop.h"

#include <QDirIterator>
#include <unistd.h>

using namespace projecttest;

namespace {

class NewProjectTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // The hook captures this test object, so it must not be called once the test has ended.
        ProjectHooks::ShowProjectWindow = [this](ProjectDocument&, const QString& title) {
            shownTitles << title;
        };
    }
    QStringList shownTitles;
};

QStringList entryNames(const QString& folder) {
    // Hidden entries are included, so a leftover dot file would show up in the comparisons below;
    // sorting by name gives the lists a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

TEST_F(NewProjectTest, NewProjectFromTheNewProjectWindow) {
    const QString folder = path("My Help");
    ASSERT_TRUE(QDir().mkpath(folder + "/Source"));
    ScriptedPrompts prompts;
    // The page folder is the project's own Source folder, so there is nothing to copy and it stays
    // empty.
    QPGlobals::NewQPProject(folder, "My Help", folder + "/Source", 0);
    EXPECT_TRUE(prompts.alerts().empty()) << headlines(prompts).join("|").toStdString();
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);

    EXPECT_EQ(entryNames(folder), (QStringList{"My Help.qpj", "Source"}));
    EXPECT_TRUE(entryNames(folder + "/Source").isEmpty());
    EXPECT_EQ(project->projectname, "My Help");
    EXPECT_EQ(project->pjdir, folder + "/Source");
    EXPECT_EQ(shownTitles, QStringList{"Quillpath Project: My Help"});
    EXPECT_EQ(XMLGlobals::recentproj.value(0), folder + "/My Help.qpj");
    EXPECT_FALSE(QPGlobals::needtosave);

    EXPECT_EQ(project->qpjxmltoc.attr("name"), "Default");
    EXPECT_TRUE(project->qpjxmltoc->first_child().empty());
    QStringList categories;
    for (pugi::xml_node c : project->qpjxmlworkshop->children("Category"))
        categories << QString("%1:%2").arg(c.attribute("name").value(), c.attribute("icon").value());
    EXPECT_EQ(categories,
              (QStringList{"Notes:1", "To Do Items:2", "Testing:3", "Feature Requests:4",
                           "Bug Reports:5", "Known Limitations:6", "Code Snippets:7",
                           "URL Bookmarks:8", "History Archive:9"}));

    // The saved Source reference: one Base64 text in lines of at most 76.
    const QByteArray saved = testfiles::read(folder + "/My Help.qpj");
    // 8 is the length of the opening tag, so start is the first character of the reference.
    const int start = saved.indexOf("<Source>") + 8;
    const QByteArray reference = saved.mid(start, saved.indexOf("</Source>") - start);
    for (const QByteArray& line : reference.split('\n'))
        EXPECT_LE(line.size(), 76);
    // The line breaks are left in the text, so LoadFileRef has to cope with them and still return
    // the path.
    EXPECT_EQ(QPGlobals::LoadFileRef(QString::fromUtf8(reference)), folder + "/Source");
}

TEST_F(NewProjectTest, ImportCopiesThePageSetHiddenItemsIncluded) {
    const QString pages = path("pages");
    ASSERT_TRUE(testfiles::write(pages + "/.hidden.html", "h"));
    ASSERT_TRUE(testfiles::write(pages + "/Intro Page.html", "i"));
    ASSERT_TRUE(testfiles::write(pages + "/Part & Two/Details.htm", "d"));
    ASSERT_TRUE(testfiles::write(pages + "/Part & Two/.secret/s.html", "s"));
    const QString folder = path("Imported");
    ASSERT_TRUE(QDir().mkpath(folder));

    ScriptedPrompts prompts;
    // Mode 1 fills the table of contents from the pages. As they lie outside the project folder,
    // they are copied into Source as well.
    QPGlobals::NewQPProject(folder, "Imported", pages, 1);
    EXPECT_TRUE(prompts.alerts().empty()) << headlines(prompts).join("|").toStdString();
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(entryNames(folder + "/Source"),
              (QStringList{".hidden.html", "Intro Page.html", "Part & Two"}));
    EXPECT_EQ(testfiles::read(folder + "/Source/Part & Two/.secret/s.html"), "s");
    EXPECT_EQ(entryNames(pages), (QStringList{".hidden.html", "Intro Page.html", "Part & Two"}));
    // The project's reference must lead to the copy, not to the folder the pages came from.
    EXPECT_EQ(QPGlobals::LoadFileRef(project->qpjxmlsource.node()), folder + "/Source");

    // The generated contents leave hidden items out.
    pugi::xml_node toc = project->qpjxmltoc.node();
    pugi::xml_node page = toc.child("page");
    // The first four characters are dropped from a title: "Intro Page" gives "o Page", and below
    // "Part & Two" gives " & Two".
    EXPECT_STREQ(page.attribute("name").value(), "o Page");
    EXPECT_STREQ(page.attribute("source").value(), "Intro%20Page.html");
    pugi::xml_node chapter = toc.child("chapter");
    EXPECT_STREQ(chapter.attribute("name").value(), " & Two");
    EXPECT_STREQ(chapter.child("page").attribute("source").value(),
                 "Part%20%26%20Two/Details.htm");
    EXPECT_FALSE(chapter.child("chapter"));
}

// The received folder is the link folder of the whole import: a link to a
// file anywhere in it (across top-level folders too) is copied as that
// file's content, a link out of it (relative, absolute, a chain, through a
// linked folder, of any kind of file) is left out and named, and no outside
// byte reaches the new project.
TEST_F(NewProjectTest, ImportCopiesLinksInsideTheReceivedFolderAndNamesLinksOut) {
    const QString outside = path("outside");
    ASSERT_TRUE(testfiles::write(outside + "/secret.htm", "OUTSIDE page"));
    ASSERT_TRUE(testfiles::write(outside + "/notes.txt", "OUTSIDE notes"));
    ASSERT_TRUE(testfiles::write(outside + "/look.css", "OUTSIDE style"));
    ASSERT_TRUE(testfiles::write(outside + "/far/deep.htm", "OUTSIDE deep"));
    const QString pages = path("received");
    ASSERT_TRUE(testfiles::write(pages + "/good.htm", "good page"));
    ASSERT_TRUE(testfiles::write(pages + "/css/site.css", "site style"));
    ASSERT_TRUE(QDir().mkpath(pages + "/sub"));
    ASSERT_TRUE(QDir().mkpath(pages + "/deeper/still"));
    // A relative target counts from the folder of the link itself: in sub, "../good.htm" is the
    // good.htm at the top. chain.htm goes out by way of another link, and sub/through.htm by way
    // of the linked folder far, so looking at the first target alone wouldn't show that they lead
    // out.
    const struct {
        const char* at;
        QByteArray target;  // as written in the link
        QByteArray copied;  // the content copied; empty: left out and named
    } links[] = {
        {"sub/rel_in.htm", "../good.htm", "good page"},
        {"deeper/still/style.css", "../../css/site.css", "site style"},
        {"abs_in.htm", QFile::encodeName(pages + "/good.htm"), "good page"},
        {"top_in.css", "css/site.css", "site style"},
        {"out_rel.htm", "../outside/secret.htm", ""},
        {"out_abs.htm", QFile::encodeName(outside + "/secret.htm"), ""},
        {"sub/out_up.txt", "../../outside/notes.txt", ""},
        {"out.css", QFile::encodeName(outside + "/look.css"), ""},
        {"chain.htm", "out_rel.htm", ""},
        {"far", QFile::encodeName(outside + "/far"), ""},
        {"sub/through.htm", "../far/deep.htm", ""},
    };
    for (const auto& link : links)
        ASSERT_EQ(::symlink(link.target.constData(), QFile::encodeName(pages + "/" + link.at).constData()), 0)
            << link.at;
    const QString folder = path("Imported");
    ASSERT_TRUE(QDir().mkpath(folder));

    ScriptedPrompts prompts;
    answerAlerts(prompts, 1);
    QPGlobals::NewQPProject(folder, "Imported", pages, 0);
    ASSERT_TRUE(headlessProject());
    ASSERT_EQ(headlines(prompts),
              QStringList{"Some items could not be copied into the new project's Source folder."});
    const QStringList named = prompts.alerts()[0].explanation.split('\n');
    const QString source = folder + "/Source";
    for (const auto& link : links) {
        SCOPED_TRACE(link.at);
        const QFileInfo copy(source + "/" + link.at);
        if (!link.copied.isEmpty()) {
            // The copy has to be a plain file; a link kept as a link could give the same content
            // when read.
            EXPECT_TRUE(copy.isFile() && !copy.isSymLink());
            EXPECT_EQ(testfiles::read(copy.filePath()), link.copied);
        } else {
            // exists() follows links and is false for a broken one, so isSymLink() is needed to
            // notice a link that was copied as such.
            EXPECT_FALSE(copy.exists() || copy.isSymLink());
            EXPECT_EQ(named.filter(pages + "/" + link.at + " is a link to").size(), 1)
                << named.join("\n").toStdString();
        }
    }
    // One line for each of the seven table entries with empty content, and no line besides.
    EXPECT_EQ(named.size(), 7) << named.join("\n").toStdString();
    // Searches the copied files themselves, hidden ones too, in case outside content arrived under
    // a name that isn't in the table. The files made in the outside folder all contain the word
    // OUTSIDE.
    QDirIterator all(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext())
        EXPECT_FALSE(testfiles::read(all.next()).contains("OUTSIDE")) << all.filePath().toStdString();
}

TEST_F(NewProjectTest, ModesOtherThanOneGiveAnEmptyTableOfContents) {
    for (int mode : {0, 2, -1}) {
        SCOPED_TRACE(mode);
        const QString folder = path(QStringLiteral("mode%1").arg(mode));
        // A page is there to be listed, so an empty result comes from the mode and not from an
        // empty folder.
        ASSERT_TRUE(testfiles::write(folder + "/Source/a.html", "a"));
        ScriptedPrompts prompts;
        QPGlobals::NewQPProject(folder, "P", folder + "/Source", mode);
        ASSERT_TRUE(headlessProject());
        EXPECT_EQ(headlessProject()->qpjxmltoc.attr("name"), "Default");
        EXPECT_FALSE(headlessProject()->qpjxmltoc->first_child());
    }
}

TEST_F(NewProjectTest, NamesThatCannotBeFilesCreateNothing) {
    // The last name is joined from parts, because a plain literal would end at the null character.
    for (const QString& name :
         {QString("a/b"), QString("."), QString(".."), QString("x") + QChar(0) + "y"}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = path("bad");
        // Clears the folder between rounds, so that the check for no entries speaks about this
        // name alone.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ScriptedPrompts prompts;
        prompts.answer(1);
        QPGlobals::NewQPProject(folder, name, path("nowhere"), 0);
        EXPECT_EQ(headlines(prompts), QStringList{"A new Quillpath project could not be created."});
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  "Please check your user permissions and try again.");
        EXPECT_TRUE(entryNames(folder).isEmpty());
        EXPECT_FALSE(headlessProject());
    }
}

TEST_F(NewProjectTest, FailedSaveSkipsTheRecentListAndShowsTheWindowModified) {
    // A regular file stands where a parent folder is needed, so creating anything below it fails
    // whatever the user's permissions.
    ASSERT_TRUE(testfiles::write(path("plain-file"), "x"));
    const QString folder = path("plain-file/Project");
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::NewQPProject(folder, "Project", folder + "/Source", 0);
    EXPECT_EQ(headlines(prompts), QStringList{"A new Quillpath project could not be created."});
    EXPECT_EQ(prompts.alerts()[0].explanation, "Please check your user permissions and try again.");
    EXPECT_TRUE(XMLGlobals::recentproj.isEmpty());
    // The window made before the failure is shown with what it has, modified.
    EXPECT_EQ(shownTitles, QStringList{"Quillpath Project: Project"});
    ASSERT_TRUE(headlessProject());
    // Nothing reached the disk, so the project counts as unsaved. A refused name, in contrast,
    // opens no project at all.
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(NewProjectTest, CancelledCloseCreatesNothing) {
    const QString first = path("First");
    ASSERT_TRUE(QDir().mkpath(first + "/Source"));
    ScriptedPrompts prompts;
    QPGlobals::NewQPProject(first, "First", first + "/Source", 0);
    ProjectDocument* open = headlessProject();
    ASSERT_TRUE(open);
    // Unsaved changes make the next creation ask before it closes this project.
    open->NeedSaving(true);

    const QString second = path("Second");
    ASSERT_TRUE(QDir().mkpath(second));
    // Answer 2 cancels, and the question comes before anything is written: the same document stays
    // open and the second folder stays empty.
    prompts.answer(2);
    QPGlobals::NewQPProject(second, "Second", second + "/Source", 0);
    EXPECT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(headlessProject(), open);
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_TRUE(entryNames(second).isEmpty());
}

TEST_F(NewProjectTest, SkeletonListsTheNineCategoriesOnePerLine) {
    const QList<QByteArray> lines = newProjectSkeleton().split('\n');
    ASSERT_EQ(lines.size(), 18);  // 17 lines, each ended
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The nine categories fill indexes 5 to 13, so the index less 4 is the icon number: 5 gives 1
    // and 13 gives 9.
    EXPECT_EQ(lines[5], "<Category name=\"Notes\" icon=\"1\" />");
    EXPECT_EQ(lines[13], "<Category name=\"History Archive\" icon=\"9\" />");
    EXPECT_EQ(lines[16], "</QuillpathProject>");
    EXPECT_EQ(lines[17], "");
}

TEST_F(NewProjectTest, ItemsThatCannotBeCopiedAreReportedAndTheRunGoesOn) {
    const QString pages = path("pages");
    ASSERT_TRUE(testfiles::write(pages + "/a.html", "a"));
    ASSERT_TRUE(testfiles::write(path("elsewhere/b.html"), "b"));
    // The link leads out of the page folder, so it is left out and named in the alert. Such an
    // item doesn't stop the rest: a.html is copied, the project file is written and the window is
    // shown.
    ASSERT_TRUE(QFile::link(path("elsewhere"), pages + "/linked folder"));
    const QString folder = path("Imported");
    ASSERT_TRUE(QDir().mkpath(folder));
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::NewQPProject(folder, "Imported", pages, 0);
    EXPECT_EQ(headlines(prompts),
              QStringList{"Some items could not be copied into the new project's Source folder."});
    EXPECT_TRUE(prompts.alerts()[0].explanation.contains("linked folder"));
    EXPECT_EQ(testfiles::read(folder + "/Source/a.html"), "a");
    EXPECT_TRUE(QFileInfo::exists(folder + "/Imported.qpj"));
    EXPECT_EQ(shownTitles, QStringList{"Quillpath Project: Imported"});
}
