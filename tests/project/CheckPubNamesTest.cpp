/*
 * Checks that a project notices names in its source folder which the published output needs for
 * itself. CheckPubNames gives the yes or no, firstReservedName gives the name found, and the table
 * runs both on the same folder to keep them in step. A clash is told by the return value alone,
 * while a missing folder also raises an alert.
 */
#include "ProjectTestSupport.h"

#include "project/ReservedNames.h"

using namespace projecttest;

namespace {
class CheckPubNamesTest : public ProjectTest {};
}  // namespace

TEST_F(CheckPubNamesTest, ReservedNamesInTheirOrder) {
    // The search follows this order, so moving an entry can change which name is reported. The
    // given extension applies to the pages; entries such as qpimages and qptoc.hhc keep their own
    // form.
    EXPECT_EQ(reservedOutputNames(".htm"),
              (QStringList{"index.htm", "toc.htm", "qpsearchform.htm", "qpsearch.htm",
                           "qpblank.htm", "qptoolbar_c.htm", "qptoolbar_i.htm",
                           "qptoolbar_s.htm", "qpwebdex.htm", "qpimages", "qptabs_c.htm",
                           "qptabs_i.htm", "qptabs_s.htm", "qpproject.hhp", "qptoc.hhc",
                           "qpindex.hhk", "indexhelp.htm", "Context-Sensitive Help.txt"}));
}

TEST_F(CheckPubNamesTest, TopLevelNamesOfTheSourceFolder) {
    struct Case {
        const char* name;
        QStringList files;    // created as files ("/" makes folders)
        QStringList folders;  // created as empty folders
        QStringList links;    // dangling links
        QString extension;
        bool free;
        QString first;  // the first reserved name found
    };
    // Letter case is ignored, but a listed name is reported in the list's spelling: Index.HTML
    // gives "index.html". TOC12.html matches as toc, digits and extension, and there the file's
    // own spelling is returned. That pattern comes after the list, which is why toc1.html loses to
    // index.html. An empty extension works as ".html".
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}, ".html", true, {}},
        {"index file", {"index.html"}, {}, {}, ".html", false, "index.html"},
        {"index folder", {}, {"index.html"}, {}, ".html", false, "index.html"},
        {"other letter case", {"Index.HTML"}, {}, {}, ".html", false, "index.html"},
        {"htm while .html", {"index.htm"}, {}, {}, ".html", true, {}},
        {"htm while .htm", {"index.htm"}, {}, {}, ".htm", false, "index.htm"},
        {"qpimages as a file", {"qpimages"}, {}, {}, ".html", false, "qpimages"},
        {"only in a subfolder", {"sub/index.html", "page.html"}, {}, {}, ".html", true, {}},
        {"dangling link", {}, {}, {"toc.html"}, ".html", false, "toc.html"},
        {"first wins", {"qpindex.hhk", "index.html"}, {}, {}, ".html", false, "index.html"},
        {"help files", {"QPToc.hhc"}, {}, {}, ".html", false, "qptoc.hhc"},
        {"no extension given", {"toc.html"}, {}, {}, "", false, "toc.html"},
        {"chapter contents page", {"TOC12.html"}, {}, {}, ".html", false, "TOC12.html"},
        {"toc and letters", {"toc1a.html", "tocs.html", "toc.html.txt"}, {}, {}, ".html", true, {}},
        {"toc digits other extension", {"toc1.htm"}, {}, {}, ".html", true, {}},
        {"alternative main page", {"IndexHelp.html"}, {}, {}, ".html", false, "indexhelp.html"},
        {"context-sensitive list", {"context-sensitive help.TXT"}, {}, {}, ".htm", false,
         "Context-Sensitive Help.txt"},
        {"named list first", {"toc1.html", "index.html"}, {}, {}, ".html", false, "index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString("src-") + c.name);
        ASSERT_TRUE(QDir().mkpath(source));
        for (const QString& f : c.files)
            ASSERT_TRUE(testfiles::write(source + "/" + f, "x"));
        for (const QString& d : c.folders)
            ASSERT_TRUE(QDir().mkpath(source + "/" + d));
        // The target is never created. A plain exists() follows links and would call such a name
        // free.
        for (const QString& l : c.links)
            ASSERT_TRUE(QFile::link(path("deleted-target"), source + "/" + l));
        // CheckPubNames takes the extension from this global, firstReservedName as an argument, so
        // both need the same value.
        QPGlobals::defhfext = c.extension;
        ProjectDocument project;
        project.pjdir = source;
        ScriptedPrompts prompts;
        EXPECT_EQ(project.CheckPubNames(), c.free);
        EXPECT_EQ(firstReservedName(source, c.extension), c.first);
        EXPECT_TRUE(prompts.alerts().empty());
    }
}

TEST_F(CheckPubNamesTest, MissingSourceFolderFailsWithTheSourceAlert) {
    // An unset folder and a vanished one are treated alike. Here false means that the check
    // couldn't run, and the alert tells that apart from a clash.
    for (const QString& folder : {QString(), path("gone")}) {
        ProjectDocument project;
        project.pjdir = folder;
        ScriptedPrompts prompts;
        prompts.answer(1);
        EXPECT_FALSE(project.CheckPubNames());
        EXPECT_EQ(headlines(prompts),
                  QStringList{"There was a problem accessing either your TOC or one of its "
                              "linked HTML source files."});
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  "ERROR: Your HTML source files could not be located.");
    }
}
