#include "ProjectTestSupport.h"

#include "project/DefaultWorkshop.h"
#include "project/ProjectFile.h"
#include "project/PublisherDefaults.h"

#include <QElapsedTimer>
#include <QProcess>
#include <sys/stat.h>
#include <QStandardPaths>

using namespace projecttest;

namespace {

const QString kNotAccessible =
    "The selected project or one of its components could not be accessed.";

class OpenProjectTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        ProjectHooks::ShowProjectWindow = [this](ProjectDocument&, const QString& title) {
            shownTitles << title;
        };
    }
    QStringList shownTitles;
};

QStringList childNames(pugi::xml_node node) {
    QStringList names;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            names << child.name();
    return names;
}

}  // namespace

TEST_F(OpenProjectTest, RealisticProjectOpensWithEverySectionBound) {
    const QString file = realisticProject(true);
    int sourceLists = 0, tocFills = 0, workFills = 0;
    std::unique_ptr<ProjectDocument> owned;
    ProjectDocument* opened = nullptr;
    ProjectHooks::CloseProjectWindows = [&] {
        owned.reset();
        return true;
    };
    ProjectHooks::NewProjectWindow = [&]() -> ProjectDocument* {
        owned = std::make_unique<ProjectDocument>();
        ProjectDocument* made = owned.get();
        made->hooks.Populate = [&] { ++sourceLists; };
        made->hooks.PopulateTOCList = [&] { ++tocFills; };
        made->hooks.PopulateWorkList = [&] { ++workFills; };
        opened = made;
        return made;
    };
    ScriptedPrompts prompts;
    QPGlobals::needtosave = true;
    QPGlobals::OpenQPProject(file);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(prompts.alerts().empty()) << headlines(prompts).join("|").toStdString();
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_EQ(opened->projectname, "Manual");
    EXPECT_EQ(opened->qpjfile, file);
    EXPECT_EQ(opened->pjdir, path("Manual/Source"));
    EXPECT_EQ(opened->qpjxmltoc.attr("name"), "Default");
    EXPECT_EQ(opened->qpjxmlpubpdf.name(), "PDF");
    EXPECT_EQ(opened->qpjxmlpubtes.name(), "Tessera");
    EXPECT_EQ(opened->qpjxmlworkshop.name(), "Workshop");
    EXPECT_EQ((std::vector<int>{sourceLists, tocFills, workFills}), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(shownTitles, QStringList{"Quillpath Project: Manual"});
    EXPECT_EQ(XMLGlobals::recentproj.value(0), file);
}

TEST_F(OpenProjectTest, BrokenProjectsGiveTheirAlertsAndRepairs) {
    struct Case {
        const char* fixture;
        bool sourceBeside;
        QStringList headlines;
        bool opens;
    };
    const QString noApple = kNotAccessible;
    const QString noPublishers = "Publisher XML Node could not be found in QPJ project file.";
    const std::vector<Case> cases = {
        {"not-xml.qpj", true, {"The project file's XML data could not be read."}, false},
        {"older-format.qpj", true,
         {"This older project format is not compatible with this Quillpath version."}, false},
        {"no-source.qpj", true, {}, true},
        {"no-source.qpj", false, {kNotAccessible}, true},
        {"no-toc.qpj", true, {kNotAccessible}, true},
        {"no-workshop.qpj", true, {kNotAccessible}, true},
        {"no-applehelp.qpj", true, {kNotAccessible}, true},
        {"no-publishers.qpj", true,
         {kNotAccessible, noPublishers, kNotAccessible, noPublishers, kNotAccessible,
          noPublishers, kNotAccessible, noPublishers, kNotAccessible, noPublishers},
         true},
        {"empty-source.qpj", false, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        releaseHeadlessProject();
        XMLGlobals::recentproj.clear();
        XMLGlobals::recentname.clear();
        const QString folder = path(QStringLiteral("case%1").arg(n++));
        const QString file = copyFixture(QString("broken/") + c.fixture,
                                         QFileInfo(folder).fileName() + "/" + c.fixture);
        if (c.sourceBeside) {
            ASSERT_TRUE(QDir().mkpath(folder + "/Source"));
        }
        const QByteArray before = testfiles::read(file);
        ScriptedPrompts prompts;
        answerAlerts(prompts, c.headlines.size());
        QPGlobals::OpenQPProject(file);
        EXPECT_EQ(headlines(prompts), c.headlines);
        EXPECT_EQ(headlessProject() != nullptr, c.opens);
        EXPECT_EQ(XMLGlobals::recentproj.size(), c.opens ? 1 : 0);
        EXPECT_FALSE(QPGlobals::needtosave);
        EXPECT_EQ(testfiles::read(file), before);
    }
}

TEST_F(OpenProjectTest, MissingSectionsAreRepairedOrLeftEmpty) {
    copyFixture("broken/no-applehelp.qpj", "P/no-applehelp.qpj");
    ASSERT_TRUE(QDir().mkpath(path("P/Source")));
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::OpenQPProject(path("P/no-applehelp.qpj"));
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Quillpath is unable to access the project's Apple Help settings, so default "
              "values will be assigned.");
    pugi::xml_node publishers = project->qpjxmldoc->child("QuillpathProject").child("Publishers");
    EXPECT_EQ(childNames(publishers),
              (QStringList{"WebHelp", "MSHH", "Tessera", "PDF", "AppleHelp"}));
    EXPECT_EQ(project->qpjxmlpubapple.node(), publishers.last_child());
    EXPECT_FALSE(QPGlobals::needtosave);

    // The repair reaches the file with the next save.
    project->SaveProject();
    QByteArray read;
    ASSERT_EQ(projectfile::readProjectText(path("P/no-applehelp.qpj"), &read),
              projectfile::ReadStatus::Ok);
    EXPECT_TRUE(read.contains("<AppleHelp>"));
}

TEST_F(OpenProjectTest, SectionAlertsNameTheirSection) {
    struct Case {
        const char* fixture;
        QString detail;
    };
    const std::vector<Case> cases = {
        {"no-toc.qpj",
         "Quillpath is unable to access the project's Table of Contents. Select \"Replace TOC\" "
         "from TOC menu to create a new TOC."},
        {"no-workshop.qpj", "Quillpath is unable to access the project's Workshop."},
        {"no-source.qpj",
         "Quillpath is unable to access the source files location. Select \"Change Source "
         "Folder\" from Source Files menu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString folder = QString("S-") + c.fixture;
        const QString file = copyFixture(QString("broken/") + c.fixture, folder + "/" + c.fixture);
        if (QString(c.fixture) != "no-source.qpj") {
            ASSERT_TRUE(QDir().mkpath(path(folder + "/Source")));
        }
        ScriptedPrompts prompts;
        prompts.answer(1);
        QPGlobals::OpenQPProject(file);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].explanation, c.detail);
        ASSERT_TRUE(headlessProject());
    }
    EXPECT_TRUE(headlessProject()->pjdir.isEmpty());
}

TEST_F(OpenProjectTest, StaleSourceReferenceIsRepairedWithTheFolderBesideTheFile) {
    const QString file = realisticProject(false);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(project->pjdir, path("Manual/Source"));
    EXPECT_EQ(QPGlobals::LoadFileRef(project->qpjxmlsource.node()), path("Manual/Source"));
    EXPECT_FALSE(QPGlobals::needtosave);
}

TEST_F(OpenProjectTest, NoSourceElementUsesTheFolderBesideWithoutChangingTheDocument) {
    const QString file = copyFixture("broken/no-source.qpj", "P/no-source.qpj");
    ASSERT_TRUE(QDir().mkpath(path("P/Source")));
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->pjdir, path("P/Source"));
    EXPECT_TRUE(project->qpjxmlsource.isNull());
    EXPECT_FALSE(project->serialized().contains("<Source"));
}

TEST_F(OpenProjectTest, FirstLineRules) {
    struct Case {
        QByteArray text;
        bool opens;
        QString headline;
    };
    const QByteArray body = "<QuillpathProject><TOC><helpbook name=\"Default\"/></TOC>"
                            "<Workshop/><Publishers/></QuillpathProject>\n";
    const QString older = "This older project format is not compatible with this Quillpath version.";
    const QString unreadable = "The project file's XML data could not be read.";
    const std::vector<Case> cases = {
        {"<?xml version=\"1.0\"?>\n" + body, true, {}},
        {"<?xml version=\"1.0\"?>\r\n" + body, true, {}},
        {"<?xml version=\"1.0\"?>\r" + body, true, {}},
        {"<?XML VERSION=\"1.0\"?>\n" + body, true, {}},
        {"", false, older},
        {"\n<?xml version=\"1.0\"?>\n" + body, false, older},
        // The first line end is dropped, so these attributes run together.
        {"<?xml version=\"1.0\"?><QuillpathProject><TOC><helpbook name=\"a\"\nid=\"b\"/></TOC>"
         "</QuillpathProject>",
         false, unreadable},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        releaseHeadlessProject();
        const QString file = path(QStringLiteral("first%1/P.qpj").arg(n++));
        ASSERT_TRUE(testfiles::write(file, c.text));
        ScriptedPrompts prompts;
        // Opening a project without Source or publisher settings alerts for
        // each; only the first-line alert matters here.
        answerAlerts(prompts, 20);
        QPGlobals::OpenQPProject(file);
        EXPECT_EQ(headlessProject() != nullptr, c.opens);
        if (!c.opens) {
            EXPECT_EQ(headlines(prompts), QStringList{c.headline});
        }
    }
}

TEST_F(OpenProjectTest, ProjectNameDropsEveryQpj) {
    struct Case {
        const char* file;
        const char* name;
    };
    for (const Case& c : {Case{"Manual.qpj", "Manual"}, Case{"Guide.QPJ", "Guide"},
                          Case{"Plan.qpj.old.qpj", "Plan.old"}}) {
        const QString file = path(QString("names/") + c.file);
        ASSERT_TRUE(testfiles::write(
            file, testfiles::read(testfiles::fixture("project/realistic/Manual.qpj"))));
        ASSERT_TRUE(QDir().mkpath(path("names/Source")));
        ScriptedPrompts prompts;
        QPGlobals::OpenQPProject(file);
        ASSERT_TRUE(headlessProject());
        EXPECT_EQ(headlessProject()->projectname, c.name);
        EXPECT_EQ(shownTitles.last(), QString("Quillpath Project: ") + c.name);
    }
}

TEST_F(OpenProjectTest, MissingFileClosesTheOpenProjectFirst) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ASSERT_TRUE(headlessProject());
    prompts.answer(1);
    QPGlobals::OpenQPProject(path("gone.qpj"));
    EXPECT_EQ(headlines(prompts), QStringList{"The Quillpath project file could not be opened."});
    EXPECT_FALSE(headlessProject());
}

TEST_F(OpenProjectTest, CancellingTheSaveQuestionOpensNothing) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    project->NeedSaving(true);
    prompts.answer(2);
    QPGlobals::OpenQPProject(path("Manual/Manual.qpj"));
    EXPECT_EQ(headlines(prompts),
              QStringList{"Do you want to save the changes made to the current open project?"});
    EXPECT_EQ(headlessProject(), project);
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_EQ(shownTitles.size(), 1);
}

TEST_F(OpenProjectTest, ProjectWindowThatStaysOpenStopsTheOpenSilently) {
    ProjectHooks::CloseProjectWindows = [] { return false; };
    bool created = false;
    ProjectHooks::NewProjectWindow = [&]() -> ProjectDocument* {
        created = true;
        return nullptr;
    };
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(realisticProject(true));
    EXPECT_FALSE(created);
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(OpenProjectTest, EachMissingSettingsElementIsRecreatedLast) {
    const QByteArray text = testfiles::read(testfiles::fixture("project/realistic/Manual.qpj"));
    for (const PublisherFormatInfo& info : publisherFormats()) {
        SCOPED_TRACE(info.element);
        releaseHeadlessProject();
        const QByteArray open = QByteArray("<") + info.element + ">";
        const QByteArray close = QByteArray("</") + info.element + ">\n";
        const int start = text.indexOf(open);
        const int end = text.indexOf(close, start) + close.size();
        ASSERT_GT(start, 0);
        const QString folder = path(QString("pub-") + info.element);
        ASSERT_TRUE(testfiles::write(folder + "/P.qpj", QByteArray(text).remove(start, end - start)));
        ASSERT_TRUE(QDir().mkpath(folder + "/Source"));

        ScriptedPrompts prompts;
        prompts.answer(1);
        QPGlobals::OpenQPProject(folder + "/P.qpj");
        ProjectDocument* project = headlessProject();
        ASSERT_TRUE(project);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].explanation,
                  QString("Quillpath is unable to access the project's %1 settings, so default "
                          "values will be assigned.")
                      .arg(info.label));
        const XmlRef& ref = project->publisherRef(info.format);
        EXPECT_EQ(ref.name(), info.element);
        EXPECT_EQ(ref.node(), ref->parent().last_child());
        EXPECT_EQ(ref->child("HelpInfo").attribute("folder").value(),
                  std::string(publisherDefault(info.format, "HelpInfo", "folder")));
        // The others keep the values the file holds.
        for (const PublisherFormatInfo& other : publisherFormats()) {
            if (other.format != info.format) {
                EXPECT_EQ(project->publisherRef(other.format)->child("SetInt").attribute("tocw").value(),
                          std::string("240"));
            }
        }
        EXPECT_FALSE(QPGlobals::needtosave);
    }
}

TEST_F(OpenProjectTest, GeneratedProjectOpensAndItsSourceFolderGivesTheSamePages) {
    const QString tool = QStringLiteral(QP_SOURCE_DIR "/tests/tools/make-project");
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is needed to run tests/tools/make-project";
    QProcess make;
    make.start(python, {tool, path("Big"), "--pages", "600", "--chapters", "4", "--depth", "3",
                        "--page-bytes", "300", "--name", "Big"});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(path("Big/Big.qpj"));
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(project->pjdir, path("Big/Source"));
    QStringList stored;
    for (const pugi::xpath_node& page : project->qpjxmltoc->select_nodes(".//page"))
        stored << QString::fromUtf8(page.node().attribute("source").value());
    ASSERT_EQ(stored.size(), 600);

    // The same tree, read back from the folder, names the same files.
    ProjectDocument generated;
    generated.SetXMLDocProject(newProjectSkeleton());
    generated.pjdir = project->pjdir;
    generated.GenerateTSTOC("Default");
    QStringList walked;
    for (const pugi::xpath_node& page : generated.qpjxmltoc->select_nodes(".//page"))
        walked << QString::fromUtf8(page.node().attribute("source").value());
    stored.sort();
    walked.sort();
    EXPECT_EQ(walked, stored);
    EXPECT_EQ(generated.qpjxmltoc->select_nodes(".//chapter").size(), 12u);
}

TEST_F(OpenProjectTest, AFifoADeviceLinkAndAFolderAreRefusedAtOnce) {
    const QString fifo = path("pipe.qpj");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = path("zero.qpj");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString folder = path("folder.qpj");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& file : {fifo, zero, folder}) {
        ScriptedPrompts prompts;
        prompts.answer(1);
        QElapsedTimer timer;
        timer.start();
        QPGlobals::OpenQPProject(file);
        EXPECT_LT(timer.elapsed(), 5000) << file.toStdString();
        EXPECT_EQ(headlines(prompts), QStringList{"The Quillpath project file could not be opened."})
            << file.toStdString();
        EXPECT_FALSE(headlessProject());
    }
}
