#include "ProjectTestSupport.h"

#include "project/ProjectFile.h"
#include <csignal>
#include <cstring>
#include <sstream>
#include <sys/resource.h>

using namespace projecttest;

namespace {

// Element names and attributes in document order, text other than
// whitespace included; comments and whitespace left out.
void dump(pugi::xml_node node, int depth, QStringList& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) {
            QString line = QString(depth * 2, ' ') + child.name();
            for (pugi::xml_attribute a : child.attributes())
                line += QStringLiteral(" %1=\"%2\"").arg(a.name(), QString::fromUtf8(a.value()));
            out << line;
            dump(child, depth + 1, out);
        } else if (child.type() == pugi::node_pcdata &&
                   !QString::fromUtf8(child.value()).trimmed().isEmpty()) {
            out << QString(depth * 2, ' ') + "#text " + QString::fromUtf8(child.value());
        }
    }
}

QStringList dump(const pugi::xml_document& document) {
    QStringList out;
    dump(document, 0, out);
    return out;
}

// The file's bytes with the text of its Source element left out.
QByteArray withoutSource(QByteArray text) {
    const int start = text.indexOf("<Source>");
    const int end = text.indexOf("</Source>");
    if (start >= 0 && end > start)
        text.remove(start + 8, end - start - 8);
    return text;
}

class ProjectDocumentTest : public ProjectTest {};

}  // namespace

TEST_F(ProjectDocumentTest, SavedProjectWritesBackCommentsAndLineEndsUnchanged) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    EXPECT_TRUE(prompts.alerts().empty()) << headlines(prompts).join("|").toStdString();

    project->NeedSaving(true);
    project->SaveProject();
    EXPECT_FALSE(QPGlobals::needtosave);
    const QByteArray saved = testfiles::read(file);
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_EQ(withoutSource(saved),
              withoutSource(testfiles::read(testfiles::fixture("project/realistic/Manual.qpj"))));
}

TEST_F(ProjectDocumentTest, CarriageReturnsAndOtherLineEndsStayAsRead) {
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QuillpathProject>\r\n<!-- a -->\r\n"
        "<TOC>\r\n\t<helpbook name=\"Default\">\n  <page name=\"a\" source=\"a.html\"/>\r\n"
        "</helpbook></TOC>\n</QuillpathProject>\r\n";
    const QString file = path("Crlf.qpj");
    ASSERT_TRUE(testfiles::write(file, text));
    ProjectDocument project;
    QByteArray read;
    ASSERT_EQ(projectfile::readProjectText(file, &read), projectfile::ReadStatus::Ok);
    project.SetXMLDocProject(read);
    project.qpjfile = file;
    project.SaveProject();
    QByteArray expected = text;
    expected.replace(0, expected.indexOf("<Quill"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    EXPECT_EQ(testfiles::read(file), expected);
}

TEST_F(ProjectDocumentTest, SaveWithoutProjectFileWritesNothingAndKeepsTheFlag) {
    ProjectDocument project;
    project.SetXMLDocProject("<?xml version=\"1.0\"?><QuillpathProject/>");
    project.NeedSaving(true);
    project.SaveProject();
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectDocumentTest, FailedSaveKeepsProjectModifiedAndTheOldFile) {
    const QString file = realisticProject(true);
    const QByteArray before = testfiles::read(file);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    project->qpjxmltoc->attribute("name").set_value("Changed");
    project->NeedSaving(true);

    // The project file's folder is replaced by a plain file: nothing can be
    // written there.
    const QString blocked = path("blocked");
    ASSERT_TRUE(testfiles::write(blocked, "not a folder"));
    project->qpjfile = blocked + "/Manual.qpj";
    EXPECT_THROW(project->SaveProject(), QPError);
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_EQ(testfiles::read(blocked), "not a folder");

    // A project file that is a folder is not replaced either.
    project->qpjfile = path("Manual");
    EXPECT_THROW(project->SaveProject(), QPError);
    EXPECT_TRUE(QFileInfo(path("Manual")).isDir());
    EXPECT_EQ(testfiles::read(file), before);
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectDocumentTest, NeedSavingSetsTheFlagAndTheWindowMark) {
    ProjectDocument project;
    std::vector<bool> marks;
    project.hooks.SetWindowModified = [&](bool modified) { marks.push_back(modified); };
    project.NeedSaving(true);
    EXPECT_TRUE(QPGlobals::needtosave);
    project.NeedSaving(false);
    EXPECT_FALSE(QPGlobals::needtosave);
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
}

TEST_F(ProjectDocumentTest, CloseQuestionSavesKeepsOrDiscards) {
    struct Case {
        int answer;
        bool closes;
        bool saved;
    };
    for (const Case& c : {Case{1, true, true}, Case{2, false, false}, Case{3, true, false},
                          Case{0, true, false}}) {
        const QString file = path(QStringLiteral("Close%1.qpj").arg(c.answer));
        ProjectDocument project;
        project.SetXMLDocProject("<?xml version=\"1.0\"?><QuillpathProject/>");
        project.qpjfile = file;
        project.NeedSaving(true);
        ScriptedPrompts prompts;
        prompts.answer(c.answer);
        EXPECT_EQ(project.ConfirmClose(), c.closes) << c.answer;
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "Do you want to save the changes made to the current open project?");
        EXPECT_EQ(prompts.alerts()[0].action, "Save");
        EXPECT_EQ(QFileInfo::exists(file), c.saved) << c.answer;
    }
}

TEST_F(ProjectDocumentTest, CloseQuestionKeepsTheWindowWhenSavingFails) {
    ProjectDocument project;
    project.SetXMLDocProject("<?xml version=\"1.0\"?><QuillpathProject/>");
    project.qpjfile = path("missing-folder/x/P.qpj");
    ASSERT_TRUE(testfiles::write(path("missing-folder"), "file"));
    project.NeedSaving(true);
    ScriptedPrompts prompts;
    prompts.answer(1).answer(1);
    EXPECT_FALSE(project.ConfirmClose());
    EXPECT_EQ(headlines(prompts).value(1), "The project could not be saved.");
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectDocumentTest, ReferencesTakenBeforeResetStayInTheOldDocument) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    XmlRef oldToc = project->qpjxmltoc;
    XmlRef oldPdf = project->qpjxmlpubpdf;
    const auto oldDocument = project->qpjxmldoc;

    project->ResetXMLProjectAll(project->serialized());
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_NE(project->qpjxmldoc, oldDocument);
    // Every section now points into the new document.
    for (const XmlRef* ref :
         {&project->qpjxmlsource, &project->qpjxmltoc, &project->qpjxmlworkshop,
          &project->qpjxmlpubweb, &project->qpjxmlpubapple, &project->qpjxmlpubmshh,
          &project->qpjxmlpubtes, &project->qpjxmlpubpdf}) {
        ASSERT_FALSE(ref->isNull());
        EXPECT_EQ(ref->document(), project->qpjxmldoc);
    }
    // The old references keep the replaced document alive and usable.
    releaseHeadlessProject();
    EXPECT_EQ(oldToc.attr("name"), "Default");
    EXPECT_EQ(oldToc.document(), oldDocument);
    EXPECT_STREQ(oldPdf->child("HelpInfo").attribute("folder").value(), "Jane Doe");
    oldToc->attribute("name").set_value("Old");
    EXPECT_EQ(oldToc.attr("name"), "Old");
}

TEST_F(ProjectDocumentTest, ResetWithSourceFolderMissingStillSavesSourceChanges) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    ASSERT_TRUE(QDir().rename(path("Manual/Source"), path("Moved")));

    project->ResetXMLProjectAll(project->serialized());
    EXPECT_TRUE(prompts.alerts().empty());
    ASSERT_FALSE(project->qpjxmlsource.isNull());
    EXPECT_EQ(project->qpjxmlsource.document(), project->qpjxmldoc);

    const QString moved = QPGlobals::SaveFileRef(path("Moved"));
    project->qpjxmlsource->first_child().set_value(moved.toUtf8().constData());
    project->NeedSaving(true);
    project->SaveProject();
    EXPECT_TRUE(testfiles::read(file).contains(moved.toUtf8()));
}

TEST_F(ProjectDocumentTest, ResetThatDoesNotParseKeepsAndRebindsTheDocument) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    int tocFills = 0;
    project->hooks.PopulateTOCList = [&] { ++tocFills; };
    const auto document = project->qpjxmldoc;
    project->NeedSaving(true);

    prompts.answer(1);
    project->ResetXMLProjectAll("<?xml version=\"1.0\"?><QuillpathProject><TOC>");
    EXPECT_EQ(headlines(prompts), QStringList{"QPJ Project XML data could not be loaded."});
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Please report this SetXMLDocProject error to " + QPGlobals::supportcontact);
    EXPECT_EQ(project->qpjxmldoc, document);
    EXPECT_EQ(tocFills, 1);
    EXPECT_TRUE(QPGlobals::needtosave);
}

TEST_F(ProjectDocumentTest, ResetLeavesAnUnmodifiedProjectUnmodified) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    project->ResetXMLProjectAll(project->serialized());
    EXPECT_FALSE(QPGlobals::needtosave);
}

TEST_F(ProjectDocumentTest, NewProjectSavedAndReopenedHasTheSameContent) {
    const QString folder = path("Guide");
    ASSERT_TRUE(QDir().mkpath(folder + "/Source"));
    ASSERT_TRUE(testfiles::write(folder + "/Source/a page.html", "<html></html>"));
    ScriptedPrompts prompts;
    QPGlobals::NewQPProject(folder, "Guide", folder + "/Source", 1);
    ASSERT_TRUE(headlessProject());
    const QStringList created = dump(*headlessProject()->qpjxmldoc);

    QPGlobals::OpenQPProject(folder + "/Guide.qpj");
    ASSERT_TRUE(headlessProject());
    EXPECT_TRUE(prompts.alerts().empty()) << headlines(prompts).join("|").toStdString();
    EXPECT_EQ(dump(*headlessProject()->qpjxmldoc), created);
    EXPECT_TRUE(testfiles::read(folder + "/Guide.qpj")
                    .startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillpathProject>"));
}

TEST_F(ProjectDocumentTest, OnlyOneRootElementWithCommentsAndWhitespaceAroundIt) {
    struct Case {
        QByteArray text;
        bool parses;
    };
    const std::vector<Case> cases = {
        {"<?xml version=\"1.0\"?>\n<!-- before -->\n<QuillpathProject/>\n<!-- after -->\n", true},
        {"<?xml version=\"1.0\"?><QuillpathProject/><QuillpathProject/>", false},
        {"<?xml version=\"1.0\"?>text<QuillpathProject/>", false},
        {"<?xml version=\"1.0\"?><QuillpathProject/><![CDATA[x]]>", false},
        {"<?xml version=\"1.0\"?><!-- only a comment -->", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ProjectDocument project;
        ScriptedPrompts prompts;
        if (!c.parses)
            prompts.answer(1);
        project.SetXMLDocProject(c.text);
        EXPECT_EQ(project.qpjxmldoc != nullptr, c.parses);
        if (c.parses) {
            EXPECT_EQ(project.serialized(),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<!-- before -->\n"
                      "<QuillpathProject/>\n<!-- after -->\n");
        }
    }
}

TEST_F(ProjectDocumentTest, ResetWithoutContentsOrWorkshopDropsTheOldReferences) {
    const QString file = realisticProject(true);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    ASSERT_FALSE(project->qpjxmltoc.isNull());

    pugi::xml_document copy;
    ASSERT_TRUE(copy.load_string(project->serialized().constData()));
    pugi::xml_node root = copy.child("QuillpathProject");
    root.child("TOC").remove_child("helpbook");
    root.remove_child("Workshop");
    std::ostringstream out;
    copy.save(out);

    prompts.answer(1).answer(1);
    project->ResetXMLProjectAll(QByteArray::fromStdString(out.str()));
    EXPECT_EQ(prompts.alerts().size(), 2u);
    // An edit through a stale reference would be lost on the next save.
    EXPECT_TRUE(project->qpjxmltoc.isNull());
    EXPECT_TRUE(project->qpjxmlworkshop.isNull());
}

// Out of room (here: the file-size limit, as on a full disk): the save names
// the system's reason and leaves the old file.
TEST_F(ProjectDocumentTest, ASaveOutOfRoomReportsTheSystemsReason) {
    const QString file = realisticProject(true);
    const QByteArray before = testfiles::read(file);
    ScriptedPrompts prompts;
    QPGlobals::OpenQPProject(file);
    ProjectDocument* project = headlessProject();
    ASSERT_TRUE(project);
    project->NeedSaving(true);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        project->SaveProject();
    } catch (const QPError& e) {
        message = QString::fromUtf8(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_TRUE(QPGlobals::needtosave);
    EXPECT_EQ(testfiles::read(file), before);
}
