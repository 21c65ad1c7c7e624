/*
 * Checks how a ProjectDocument creates its publisher elements, one per output format, and which
 * defaults they carry. An expected table with a row per child attribute and a column per format is
 * compared with elements that were created, serialized and parsed again. The other tests give the
 * creation calls no Publishers element, two of them, a repeated call, or no document at all.
 * ScriptedPrompts records the alerts, and answers are queued ahead of the calls that raise them.
 */
#include "ProjectTestSupport.h"

#include "project/DefaultWorkshop.h"
#include "project/PublisherDefaults.h"

using namespace projecttest;

namespace {

// One attribute of one child element and its expected value in each format. The index into values
// is also the position of the format's element under Publishers, so the columns must keep the
// order of the names array in the first test. For SetInt/tocw, values[0] is 220 for WebHelp and
// values[4] is 8.5 for PDF.
struct Row {
    const char* child;
    const char* attribute;
    std::array<const char*, 5> values;  // WebHelp, AppleHelp, MSHH, Tessera, PDF
};

// The defaults as the settings format documents them, child by child and
// attribute by attribute in their order.
const std::vector<Row> kExpected = {
    {"HelpInfo", "title", {"", "", "", "", ""}},
    {"HelpInfo", "folder", {"Help", "Help", "Help", "Help", ""}},
    {"Config", "bgc", {"#FFFFFF", "#FFFFFF", "", "50", ""}},
    {"Config", "textc", {"#000000", "#000000", "", "80", ""}},
    {"Config", "linkc", {"#0000CC", "#0000CC", "", "700", ""}},
    {"Config", "start", {"#FFFFFF", "", "", "", ""}},
    {"SetInt", "tocw", {"220", "220", "", "400", "8.5"}},
    {"SetInt", "chicon", {"0", "0", "1", "0", "7"}},
    {"SetInt", "pgicon", {"0", "0", "11", "0", "2"}},
    {"FontName", "main",
     {"Arial, Helvetica, sans-serif", "Arial, Helvetica, sans-serif", "Arial", "", "Arial"}},
    {"FontName", "alt", {"#DDDDDD", "", "0x409 English (United States)", "", "Arial"}},
    {"FontSize", "reg", {"11", "11", "8", "12", "11"}},
    {"FontSize", "sm", {"", "", "0 = ANSI", "9", "0.5"}},
    {"FontSize", "f1", {"#000000", "#000000", "Help Reference", "22", "0.5"}},
    {"FontSize", "f2", {"18", "18", "", "18", "0.5"}},
    {"FontSize", "f3", {"0", "", "", "14", "0.5"}},
    {"Switch", "remico", {"F", "F", "F", "F", "F"}},
    {"Switch", "logo", {"F", "F", "F", "F", "F"}},
    {"Switch", "border", {"F", "F", "F", "F", "F"}},
    {"Switch", "remtb", {"F", "F", "F", "F", "F"}},
    {"Switch", "usesr", {"F", "F", "F", "F", "F"}},
    {"ExBoo", "val1", {"F", "F", "F", "F", "F"}},
    {"ExBoo", "val2", {"F", "F", "F", "F", "F"}},
    {"ExBoo", "val3", {"F", "F", "F", "F", "F"}},
    {"ExStr", "val1", {"30", "", "", "", ""}},
    {"ExStr", "val2", {"Contents|Index|Search", "", "Contents|Index|Search", "", ""}},
    {"ExStr", "val3", {"ISO-8859-1", "ISO-8859-1", "ISO-8859-1", "", ""}},
    {"ExInt", "val1", {"0", "0", "0", "0", "0"}},
    {"ExInt", "val2", {"0", "0", "0", "0", "0"}},
    {"ExInt", "val3", {"0", "0", "0", "0", "0"}},
};

class PublisherDefaultsTest : public ProjectTest {
protected:
    void newDocument(const QByteArray& text) { project.SetXMLDocProject(text); }
    // gtest builds a new fixture object for each test, so this holds no document until newDocument
    // is called. The last test depends on that.
    ProjectDocument project;
};

}  // namespace

TEST_F(PublisherDefaultsTest, NewProjectHasFiveElementsWithTheDefaultsTable) {
    newDocument(newProjectSkeleton());
    ScriptedPrompts prompts;
    project.SetXMLNewPubWeb();
    project.SetXMLNewPubApple();
    project.SetXMLNewPubMSHH();
    project.SetXMLNewPubTes();
    project.SetXMLNewPubPDF();
    EXPECT_TRUE(prompts.alerts().empty());

    // Saved and parsed again, as the publishers will read it.
    ProjectDocument reread;
    reread.SetXMLDocProject(project.serialized());
    pugi::xml_node publishers = reread.qpjxmldoc->child("QuillpathProject").child("Publishers");
    const char* names[] = {"WebHelp", "AppleHelp", "MSHH", "Tessera", "PDF"};
    // Picks both the expected element name and the column of kExpected, so it advances once per
    // publisher element.
    int format = 0;
    for (pugi::xml_node element : publishers.children()) {
        // Stops before a sixth element would read past names and values.
        ASSERT_LT(format, 5);
        EXPECT_STREQ(element.name(), names[format]);
        // The publisher element itself carries no attributes; the settings sit on its children.
        EXPECT_FALSE(element.first_attribute());
        // Children and attributes in order, every value as in the table.
        size_t row = 0;
        QStringList children;
        for (pugi::xml_node child : element.children()) {
            children << child.name();
            for (pugi::xml_attribute attribute : child.attributes()) {
                // row runs on from child to child, so one missing or extra attribute shifts the
                // comparisons after it. The check also stops an attribute beyond the 30 rows from
                // reading past the table.
                ASSERT_LT(row, kExpected.size());
                EXPECT_STREQ(child.name(), kExpected[row].child);
                EXPECT_STREQ(attribute.name(), kExpected[row].attribute);
                EXPECT_STREQ(attribute.value(), kExpected[row].values[format])
                    << names[format] << " " << child.name() << "/" << attribute.name();
                ++row;
            }
        }
        // Attributes missing at the end would leave the loop without a failure, so the count is
        // compared too.
        EXPECT_EQ(row, kExpected.size());
        // FileIcon and FileLogo have no row in the table, so an attribute on either would already
        // have failed the bound check.
        EXPECT_EQ(children, (QStringList{"HelpInfo", "Config", "SetInt", "FontName", "FontSize",
                                         "Switch", "ExBoo", "ExStr", "ExInt", "FileIcon",
                                         "FileLogo"}));
        // No file: no text, or an empty one.
        EXPECT_STREQ(element.child("FileIcon").text().get(), "");
        EXPECT_STREQ(element.child("FileLogo").text().get(), "");
        ++format;
    }
    // With fewer than five elements the loop simply ends early; this makes that a failure.
    EXPECT_EQ(format, 5);
    EXPECT_EQ(project.qpjxmlpubmshh.name(), "MSHH");
    EXPECT_EQ(project.qpjxmlpubpdf->parent(), project.qpjxmlpubweb->parent());
}

TEST_F(PublisherDefaultsTest, MissingPublishersElementAddsNothing) {
    newDocument("<?xml version=\"1.0\"?><QuillpathProject><TOC/></QuillpathProject>");
    ScriptedPrompts prompts;
    // One answer for each format, since each creation that finds no Publishers element raises one
    // alert.
    answerAlerts(prompts, 5);
    for (const PublisherFormatInfo& info : publisherFormats())
        project.SetXMLNewPub(info.format);
    // Must stop the test on a mismatch, because the loop below indexes the alerts by n.
    ASSERT_EQ(prompts.alerts().size(), 5u);
    int n = 0;
    for (const PublisherFormatInfo& info : publisherFormats()) {
        EXPECT_EQ(prompts.alerts()[n].message,
                  "Publisher XML Node could not be found in QPJ project file.");
        EXPECT_EQ(prompts.alerts()[n].explanation, QString("Please report this %1 error to %2")
                                                         .arg(info.newRoutine, QPGlobals::supportcontact));
        // A failed creation leaves the format's reference null instead of pointing at a detached
        // element.
        EXPECT_TRUE(project.publisherRef(info.format).isNull());
        ++n;
    }
    EXPECT_FALSE(project.serialized().contains("WebHelp"));
}

TEST_F(PublisherDefaultsTest, SecondCallAppendsAnotherElementIntoTheFirstPublishers) {
    newDocument("<?xml version=\"1.0\"?><QuillpathProject><Publishers id=\"1\"/>"
                "<Publishers id=\"2\"/></QuillpathProject>");
    ScriptedPrompts prompts;
    project.SetXMLNewPubPDF();
    // Kept as a copy, because the second call moves the member on to the new element.
    const XmlRef first = project.qpjxmlpubpdf;
    project.SetXMLNewPubPDF();
    EXPECT_STREQ(project.qpjxmlpubpdf->parent().attribute("id").value(), "1");
    EXPECT_NE(project.qpjxmlpubpdf, first);
    // The new element goes directly behind the first, so creation appends and neither replaces nor
    // reuses an existing one.
    EXPECT_EQ(project.qpjxmlpubpdf->previous_sibling(), first.node());

    // Opening picks the first PDF element in document order, not the one added last.
    project.SetXMLOpenPubPDF();
    EXPECT_EQ(project.qpjxmlpubpdf, first);
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(PublisherDefaultsTest, NoDocumentIsReportedAsAFailure) {
    ScriptedPrompts prompts;
    prompts.answer(1);
    project.SetXMLNewPubTes();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message,
              "Please report this SetXMLNewPubTes error to " + QPGlobals::supportcontact);
    EXPECT_TRUE(prompts.alerts()[0].explanation.startsWith("ERROR: "));
}
