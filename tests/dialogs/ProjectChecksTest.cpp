#include "DialogsFixture.h"

#include "dialogs/ProjectChecks.h"

#include <pugixml.hpp>

using namespace dialogtest;

namespace {

class ProjectChecksTest : public DialogsTest {
protected:
    // The names of the pages of a saved project file's table of contents.
    static QStringList pages(const QString& projectFile) {
        pugi::xml_document doc;
        const QByteArray text = testfiles::read(projectFile);
        if (!doc.load_buffer(text.constData(), text.size()))
            return {QStringLiteral("(unreadable)")};
        QStringList out;
        for (const pugi::xpath_node& page : doc.select_nodes("//TOC/helpbook//page"))
            out << QString::fromUtf8(page.node().attribute("name").value());
        return out;
    }
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    ScriptedPrompts prompts;
};

}  // namespace

TEST_F(ProjectChecksTest, Names) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"", false},         {" ", false},         {"   ", false},          {" Manual ", true},
        {"\t \t", false},
        {"a:b", false},      {"a/b", false},       {"a\\b", false},        {"What?", true},
        {"Star*", true},     {"v1.2.", true},      {":", false},           {"Manual", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectChecks::isValidName(QString::fromUtf8(c.name)), c.valid) << c.name;
}

TEST_F(ProjectChecksTest, InsideIsDecidedOnCanonicalPathSegments) {
    const QString src = folder("a/src");
    folder("a/src/deep/er");
    folder("a/src2");
    ASSERT_TRUE(QFile::link(path("a/src/deep"), path("a/linkdeep")));
    ASSERT_TRUE(QFile::link(src, path("a/linksrc")));
    const struct {
        const char* location;
        bool inside;
    } cases[] = {
        {"a/src", true},     {"a/src/deep", true}, {"a/src/deep/er", true},
        {"a/src2", false},   {"a", false},         {"a/linkdeep", true},
        {"a/linksrc", true}, {"a/src/../src2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectChecks::isSameOrInside(path(c.location), src), c.inside) << c.location;
    // The source folder reached through a link is the same folder.
    EXPECT_TRUE(ProjectChecks::isSameOrInside(path("a/src/deep"), path("a/linksrc")));
    // A folder that does not exist is inside nothing.
    EXPECT_FALSE(ProjectChecks::isSameOrInside(path("a/src/missing"), src));
}

TEST_F(ProjectChecksTest, FolderDisplay) {
    EXPECT_EQ(ProjectChecks::folderDisplay("/home/ann/Site/pages"), ".../Site/pages");
    EXPECT_EQ(ProjectChecks::folderDisplay("/home/ann/Site/pages/"), ".../Site/pages");
    EXPECT_EQ(ProjectChecks::folderDisplay("/media"), "/media");
    EXPECT_EQ(ProjectChecks::folderDisplay("/"), "/");
}

TEST_F(ProjectChecksTest, NewProjectRefusalsComeInOrderAndMakeNothing) {
    const QString where = folder("where");
    ASSERT_TRUE(testfiles::write(path("where/Taken"), "x"));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("where/Dangling")));
    const QString invalid = "That project name contains invalid characters.";
    const QString noName = "Please enter a name for the new project.";
    const QString noLocation = "Project file location has not yet been selected.";
    const QString cannot = "A new Quillpath project could not be created.";
    const QString taken = "That filename is already taken by a file in that location.";
    const struct {
        const char* name;
        QString location;
        QString message;
    } cases[] = {
        {"", "", noName},
        {" ", where, noName},
        {"   ", where, noName},
        {"a\\b", "", invalid},
        {"Good", "", noLocation},
        {"Good", path("missing"), cannot},
        {"Good", "/proc", cannot},  // no folder can be made there, not even by root
        {"Taken", where, taken},
        {"Dangling", where, taken},
    };
    for (const auto& c : cases) {
        const auto refusal = ProjectChecks::createNewProject(QString::fromUtf8(c.name), c.location);
        ASSERT_TRUE(refusal.has_value()) << c.name;
        EXPECT_EQ(refusal->message, c.message) << c.name;
        EXPECT_EQ(refusal->focus == ProjectChecks::Refusal::Focus::Name, c.message == taken) << c.name;
    }
    EXPECT_EQ(entries(where), QStringList({"Dangling", "Taken"}));
}

TEST_F(ProjectChecksTest, NewProjectMakesTheFolderWithAnEmptySourceAndAnEmptyContents) {
    const QString where = folder("where");
    // Outer spaces are part of the name, used as typed.
    for (const QString& name : {QStringLiteral(" My Manual ")}) {
        EXPECT_FALSE(ProjectChecks::createNewProject(name, where).has_value()) << name.toStdString();
        releaseHeadlessProject();
        const QString project = where + "/" + name;
        EXPECT_EQ(entries(project), QStringList({name + ".qpj", "Source"}));
        EXPECT_TRUE(entries(project + "/Source").isEmpty());
        EXPECT_TRUE(pages(project + "/" + name + ".qpj").isEmpty());
        EXPECT_EQ(XMLGlobals::recentproj.value(0), project + "/" + name + ".qpj");
    }
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ProjectChecksTest, NewProjectThroughALinkedLocationLandsInItsTarget) {
    folder("real");
    ASSERT_TRUE(QFile::link(path("real"), path("linked")));
    EXPECT_FALSE(ProjectChecks::createNewProject("Manual", path("linked")).has_value());
    releaseHeadlessProject();
    EXPECT_TRUE(QFileInfo::exists(path("real/Manual/Manual.qpj")));
    EXPECT_TRUE(QFileInfo(path("real/Manual/Source")).isDir());
}

TEST_F(ProjectChecksTest, ImportRefusalsComeInOrder) {
    const QString where = folder("where");
    const QString src = folder("src");
    folder("where/Taken");
    const struct {
        const char* name;
        QString source;
        QString location;
        QString message;
    } cases[] = {
        {"a:b", "", "", "That project name contains invalid characters."},
        {"", src, where, "Please enter a name for the new project."},
        {"Good", "", "", "Source files location has not yet been selected."},
        {"Good", "", where, "Source files location has not yet been selected."},
        {"Good", src, "", "Project file location has not yet been selected."},
        {"Taken", src, where, "That filename is already taken by a file in that location."},
    };
    for (const auto& c : cases) {
        const auto refusal = ProjectChecks::createImportedProject(QString::fromUtf8(c.name), c.source,
                                                                  c.location, 0);
        ASSERT_TRUE(refusal.has_value()) << c.name;
        EXPECT_EQ(refusal->message, c.message) << c.name;
    }
    EXPECT_EQ(entries(where), QStringList({"Taken"}));
}

TEST_F(ProjectChecksTest, EachImportRowMakesItsProject) {
    // Tessera 1.x names start with four characters of order.
    ASSERT_TRUE(testfiles::write(path("site/01. Home.html"), "<p>Home</p>"));
    ASSERT_TRUE(testfiles::write(path("site/02. Guide/01. Start.html"), "<p>Start</p>"));
    const QString where = folder("projects");
    struct Row {
        int tocgen;
        QStringList pages;
    };
    const Row rows[] = {{0, {}}, {1, {"Home", "Start"}}};
    for (const Row& row : rows) {
        const QString name = QStringLiteral("Set%1").arg(row.tocgen);
        EXPECT_FALSE(ProjectChecks::createImportedProject(name, path("site"), where, row.tocgen));
        releaseHeadlessProject();
        const QString project = where + "/" + name;
        EXPECT_EQ(entries(project + "/Source"), QStringList({"01. Home.html", "02. Guide"}));
        EXPECT_TRUE(QFileInfo::exists(project + "/Source/02. Guide/01. Start.html"));
        EXPECT_EQ(pages(project + "/" + name + ".qpj"), row.pages) << row.tocgen;
    }
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(ProjectChecksTest, ImportBesideTheSourcesIsAcceptedAndAnUnusableLocationIsReported) {
    ASSERT_TRUE(testfiles::write(path("a/src/index.html"), "<p>x</p>"));
    // The source-files folder inside the project location.
    EXPECT_FALSE(ProjectChecks::createImportedProject("Manual", path("a/src"), path("a"), 0));
    releaseHeadlessProject();
    EXPECT_TRUE(QFileInfo::exists(path("a/Manual/Source/index.html")));

    // No folder can be made in /proc: the creation routine says so.
    prompts.answer(1);
    EXPECT_FALSE(ProjectChecks::createImportedProject("Manual", path("a/src"), "/proc", 0));
    EXPECT_EQ(prompts.headlines(), QStringList({"A new Quillpath project could not be created."}));
}
