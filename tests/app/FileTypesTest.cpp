/*
 * Checks the table of file types: declaring it, looking types up by name, and building a file
 * dialog filter and name matching from their extensions.
 */
#include "app/FileTypes.h"

#include <gtest/gtest.h>

TEST(FileTypes, DeclaredOnceWithTheirCodes) {
    FileTypes::Declare();
    // The second call must add nothing, so the count below stays at 14.
    FileTypes::Declare();
    ASSERT_EQ(FileTypes::All().size(), 14u);
    const FileType& project = FileTypes::QuillpathProject();
    EXPECT_EQ(project.Name, "Quillpath Project");
    EXPECT_EQ(project.MacType, "Vdsc");
    EXPECT_EQ(project.MacCreator, "LKQP");
    EXPECT_EQ(FileTypes::ApplicationPdf().MacType, "PDF ");
    // Comparing addresses shows that repeated calls return one object, not equal copies.
    EXPECT_EQ(&FileTypes::TextHtml(), &FileTypes::TextHtml());
    EXPECT_EQ(FileTypes::find("Apple Help File")->MacCreator, "hbwr");
    EXPECT_EQ(FileTypes::TextHtml().MacCreator, "????");
    for (const char* name : {"QPAlias", "MacQPAlias", "VV Item"}) {
        const FileType* t = FileTypes::find(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_TRUE(t->Extensions.isEmpty());
        EXPECT_EQ(t->MacType, "????");
        EXPECT_EQ(t->MacCreator, "????");
    }
}

TEST(FileTypes, FiltersAdmitEveryExtensionOfTheirTypes) {
    EXPECT_EQ(FileTypes::Filter("Quillpath Project"), "Quillpath Project (*.qpj)");
    EXPECT_EQ(FileTypes::Filter("image/jpeg;image/gif"),
              "image/jpeg, image/gif (*.jfif *.jpe *.jpeg *.jpg *.gif)");
    EXPECT_EQ(FileTypes::Filter("nothing"), "All Files (*)");
    // A match ignores case (logo.JPG), needs something before the extension (.qpj fails) and goes
    // by the end of the name (notes.qpj.txt fails). QPAlias has no extensions, so it matches
    // nothing.
    const struct {
        const char* names;
        const char* file;
        bool matches;
    } cases[] = {
        {"image/jpeg;image/gif", "/x/logo.JPG", true}, {"image/jpeg;image/gif", "a.gif", true},
        {"image/jpeg;image/gif", "a.png", false},     {"Quillpath Project", "Manual.qpj", true},
        {"Quillpath Project", ".qpj", false},         {"Quillpath Project", "notes.qpj.txt", false},
        {"text/html", "page.htm", true},              {"QPAlias", "anything", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTypes::Matches(c.names, c.file), c.matches) << c.names << " " << c.file;
}
