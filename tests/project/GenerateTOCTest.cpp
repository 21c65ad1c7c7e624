/*
 * Checks how a table of contents is generated from a folder of pages. touch() makes the files,
 * prepare() loads an empty project and sets its source folder, and GenerateTSTOC then writes pages
 * and chapters below the project's TOC element. generated() flattens that tree into indented text
 * lines, so one list comparison covers titles, sources, nesting and order. The files must be on
 * disk before the generation runs.
 */
#include "ProjectTestSupport.h"

#include "project/DefaultWorkshop.h"

using namespace projecttest;

namespace {

// One line per entry: "page name|source|key|desc" or "chapter name",
// indented by depth.
void describe(pugi::xml_node node, int depth, QStringList& out) {
    for (pugi::xml_node child : node.children()) {
        const QString indent(depth * 2, ' ');
        if (QString(child.name()) == "page") {
            // The four-value arg() replaces all markers in one pass. Chained calls would take the
            // "%20" inside an encoded source for another marker and damage the text.
            out << indent + QStringLiteral("page %1|%2|%3|%4")
                                .arg(QString::fromUtf8(child.attribute("name").value()),
                                     QString::fromUtf8(child.attribute("source").value()),
                                     QString::fromUtf8(child.attribute("key").value()),
                                     QString::fromUtf8(child.attribute("desc").value()));
        } else if (QString(child.name()) == "chapter") {
            out << indent + "chapter " + QString::fromUtf8(child.attribute("name").value());
            describe(child, depth + 1, out);
        }
    }
}

class GenerateTOCTest : public ProjectTest {
protected:
    // A new document with the source folder set, as a new project has it.
    void prepare(const QString& source) {
        project.SetXMLDocProject(newProjectSkeleton());
        project.pjdir = source;
    }
    QStringList generated() {
        QStringList out;
        describe(project.qpjxmltoc.node(), 0, out);
        return out;
    }
    // ASSERT needs a function returning void, and a failure here leaves touch() but not the test
    // that called it.
    void touch(const QString& relative) { ASSERT_TRUE(testfiles::write(path("src/" + relative), "<p>x</p>")); }

    ProjectDocument project;
};

const QString kKeys = "undefined, replace, with, keywords";

}  // namespace

TEST_F(GenerateTOCTest, WorkedExample) {
    for (const char* item :
         {".DS_Store", "01. Welcome.html", "02. Installing.htm", "03. Using/01. Basics.html",
          "03. Using/02. Tips & Tricks.txt", "03. Using/images/shot.html", "04. FAQ %Q.html",
          "Images/logo.html", "media/clip.html", "Readme.txt", "style.css"})
        touch(item);
    prepare(path("src"));
    ScriptedPrompts prompts;
    project.GenerateTSTOC("Default");
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(project.qpjxmltoc.attr("name"), "Default");
    EXPECT_EQ(project.qpjxmltoc->parent(),
              project.qpjxmldoc->child("QuillpathProject").child("TOC"));
    // A title loses the name's first four characters and the page extension: "01. Welcome.html"
    // gives "Welcome", but Readme.txt gives "me". In titles "%Q" becomes "?", while the source
    // keeps it and encodes spaces and "&". Hidden files, the style sheet and the images and media
    // folders leave no entry.
    EXPECT_EQ(generated(),
              (QStringList{
                  "page Welcome|01.%20Welcome.html|" + kKeys + "|Welcome",
                  "page Installing|02.%20Installing.htm|" + kKeys + "|Installing",
                  "chapter Using",
                  "  page Basics|03.%20Using/01.%20Basics.html|" + kKeys + "|Basics",
                  "  page Tips & Tricks|03.%20Using/02.%20Tips%20%26%20Tricks.txt|" + kKeys +
                      "|Tips & Tricks",
                  "page FAQ ?|04.%20FAQ%20%Q.html|" + kKeys + "|FAQ ?",
                  "page me|Readme.txt|" + kKeys + "|me",
              }));
}

TEST_F(GenerateTOCTest, TitleAndPageRules) {
    for (const char* item :
         {"2010 Report 2010.html", "Misc/a.css", "05. Guide.html/x.png", "notes.txt.bak",
          "page.HTML", "picture.png", "noextension", "MEDIA", "Sub/.hidden.html",
          "Sub/iMaGeS/in.html", "Sub/Grüße.html"})
        touch(item);
    prepare(path("src"));
    ScriptedPrompts prompts;
    project.GenerateTSTOC("Book");
    EXPECT_EQ(project.qpjxmltoc.attr("name"), "Book");
    // The first four characters are removed wherever they occur: "2010 Report 2010" leaves "
    // Report ". A folder keeps its extension, and Misc and Sub end up with an empty title, Misc
    // even without a page in it. The ".txt" inside notes.txt.bak makes it a page and is cut out,
    // giving "s.bak". Files and folders are sorted together without regard to letter case.
    EXPECT_EQ(generated(),
              (QStringList{
                  "chapter Guide.html",
                  "page  Report |2010%20Report%202010.html|" + kKeys + "| Report ",
                  "chapter ",
                  "page s.bak|notes.txt.bak|" + kKeys + "|s.bak",
                  "page |page.HTML|" + kKeys + "|",
                  "chapter ",
                  "  page e|Sub/Grüße.html|" + kKeys + "|e",
              }));
}

TEST_F(GenerateTOCTest, EmptyFolderGivesAnEmptyHelpbook) {
    ASSERT_TRUE(QDir().mkpath(path("src")));
    prepare(path("src"));
    ScriptedPrompts prompts;
    project.GenerateTSTOC("Default");
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(project.qpjxmltoc.attr("name"), "Default");
    EXPECT_FALSE(project.qpjxmltoc->first_child());
}

TEST_F(GenerateTOCTest, MissingFolderWarnsAndGivesAnEmptyHelpbook) {
    for (const QString& folder : {QString(), path("gone")}) {
        // Each round loads a new skeleton, so the second can't pass on the first one's result. The
        // alert tells a missing folder from an empty one, as both end with a named, childless
        // helpbook.
        prepare(folder);
        ScriptedPrompts prompts;
        prompts.answer(1);
        project.GenerateTSTOC("Default");
        EXPECT_EQ(headlines(prompts), QStringList{"Tessera TOC XML data could not be generated."});
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  "An empty new TOC was generated instead. Please report this error to " +
                      QPGlobals::supportcontact);
        EXPECT_EQ(project.qpjxmltoc.attr("name"), "Default");
        EXPECT_FALSE(project.qpjxmltoc->first_child());
    }
}

TEST_F(GenerateTOCTest, LinkLoopIsNotFollowed) {
    touch("Alpha/page.html");
    ASSERT_TRUE(QFile::link(path("src"), path("src/Alpha/Back")));
    // Back leads to the folder above and Self to the folder itself. Following either would go
    // round in circles, so linked folders like these give no chapter.
    ASSERT_TRUE(QFile::link(path("src/Alpha"), path("src/Alpha/Self")));
    prepare(path("src"));
    ScriptedPrompts prompts;
    project.GenerateTSTOC("Default");
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(generated(), (QStringList{"chapter a", "  page |Alpha/page.html|" + kKeys + "|"}));
}

TEST_F(GenerateTOCTest, MissingTOCElementIsReported) {
    touch("a.html");
    // The root has no TOC element to write into. Both functions raise the same headline, the
    // explanation names the one that failed, and the reference stays null.
    project.SetXMLDocProject("<?xml version=\"1.0\"?><QuillpathProject/>");
    project.pjdir = path("src");
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    project.GenerateTSTOC("Default");
    project.GenerateNewTOC("Default");
    EXPECT_EQ(headlines(prompts),
              (QStringList{"TOC XML Node could not be found in QPJ project file.",
                           "TOC XML Node could not be found in QPJ project file."}));
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Please report this GenerateTSTOC error to " + QPGlobals::supportcontact);
    EXPECT_EQ(prompts.alerts()[1].explanation,
              "Please report this GenerateNewTOC error to " + QPGlobals::supportcontact);
    EXPECT_TRUE(project.qpjxmltoc.isNull());
}

TEST_F(GenerateTOCTest, SubWalkAppendsToTheGivenChapter) {
    touch("Part/One Two.html");
    prepare(path("src"));
    ScriptedPrompts prompts;
    project.GenerateNewTOC("Default");
    pugi::xml_node chapter = project.qpjxmltoc.node().append_child("chapter");
    // The folder to read and the prefix for the sources are given separately, and the prefix
    // brings its own slash. "One Two" loses "One " and becomes "Two".
    project.GenerateTSTOCSub(project.qpjxmltoc.at(chapter), path("src/Part"), "Part/");
    EXPECT_STREQ(chapter.child("page").attribute("source").value(), "Part/One%20Two.html");
    EXPECT_STREQ(chapter.child("page").attribute("name").value(), "Two");
}
