/*
 * Tests the trip of PDF settings between a PdfSettings value and the project's XML element,
 * through savePdfSettings and loadPdfSettings. Each test parses an element in memory, wraps it in
 * a PublisherSettings, and then compares single attributes or loads a second PdfSettings from the
 * same wrapper. No project file is written; the one thing on disk is the custom title page, in a
 * temporary folder, because a load looks at whether that file exists. Several cases pin down what
 * a save leaves alone, since old values in the element can come back on the next load.
 */
#include "publish/pdf/PdfSettings.h"

#include "core/PageSetupText.h"
#include "core/QPGlobals.h"
#include "support/TestFiles.h"

#include <QPageSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The element a new project holds.
const char* kNewElement = R"(<PDF><HelpInfo title="" folder=""/><Config bgc="#FFFFFF" textc="" linkc="" start=""/>
<SetInt tocw="200" chicon="0" pgicon="0"/><FontName main="Arial" alt=""/><FontSize reg="12" sm="10" f1="" f2="" f3=""/>
<Switch remico="F" logo="F" border="F" remtb="F" usesr="F"/><ExBoo val1="F" val2="F" val3="F"/>
<ExStr val1="" val2="" val3=""/><ExInt val1="0" val2="0" val3="0"/><FileIcon/><FileLogo/></PDF>)";

// Passes the document along with its first child, because a pugixml node is just a handle into its
// document and is useless once that is destroyed. Bad XML is recorded as a failure but does not
// stop the test.
XmlRef element(const char* xml) {
    auto doc = XmlRef::newDocument();
    EXPECT_TRUE(doc->load_string(xml));
    return XmlRef(doc, doc->first_child());
}

// Margins run left, top, right, bottom. Top 12.5 and bottom 8 differ, so swapping them or rounding
// to whole millimetres would show in a comparison.
QPageLayout a5Landscape() {
    return QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 12.5, 10, 8),
                       QPageLayout::Millimeter);
}

}  // namespace

TEST(PdfSettings, NewProjectElementLoadsTheDefaults) {
    PdfSettings v;
    // Starts away from 0 to prove that a load resets the index when the stored font is unknown,
    // rather than leaving it.
    v.fontIndex = 3;
    loadPdfSettings(PublisherSettings(element(kNewElement)), v);
    EXPECT_EQ(v.title, "");
    EXPECT_EQ(v.author, "");
    EXPECT_EQ(v.fontIndex, 0);  // no entry equals "Arial"
    EXPECT_EQ(v.titleMode, PdfTitleMode::Generic);
    EXPECT_EQ(v.tocTitle, "Table of Contents");
    EXPECT_FALSE(v.pageSetup);
    EXPECT_TRUE(v.customTitlePage.isEmpty());
}

TEST(PdfSettings, MissingChildrenReadAsEmptyAndHelpInfoKeepsTheFields) {
    PdfSettings v;
    v.title = "Kept";
    v.author = "Also kept";
    // With HelpInfo absent, a load is not a full reset: title and author survive from whatever the
    // value held before. A caller that wants them blank must pass a fresh PdfSettings.
    loadPdfSettings(PublisherSettings(element("<PDF/>")), v);
    EXPECT_EQ(v.title, "Kept");
    EXPECT_EQ(v.author, "Also kept");
    EXPECT_EQ(v.fontIndex, 0);
    EXPECT_EQ(v.titleMode, PdfTitleMode::Generic);
    EXPECT_EQ(v.tocTitle, "Table of Contents");
}

TEST(PdfSettings, SaveAndLoadGiveTheSameSettingsBack) {
    QTemporaryDir dir;
    const QString custom = dir.filePath("title.html");
    // The file has to exist, or the load below would give back an empty path.
    ASSERT_TRUE(testfiles::write(custom, "<html></html>"));
    const XmlRef el = element(kNewElement);
    PdfSettings v;
    v.title = "Guide";
    v.author = "Ann";
    v.fontIndex = 4;
    v.titleMode = PdfTitleMode::Custom;
    v.tocTitle = "";
    v.customTitlePage = custom;
    v.pageSetup = a5Landscape();
    PublisherSettings s(el);
    savePdfSettings(s, v);
    // The font is stored as its family list, not as a number: index 4 becomes this string, and the
    // load looks the string up to get 4 again.
    EXPECT_EQ(s.attr("FontName", "main"), "Courier New, Courier, monospace");
    // The title mode lives in this flag: T loads as Custom, F as Generic.
    EXPECT_EQ(s.attr("Switch", "logo"), "T");
    // The new project's #FFFFFF is overwritten here, unlike tocw below.
    EXPECT_EQ(s.attr("Config", "bgc"), "");
    EXPECT_EQ(s.attr("SetInt", "tocw"), "200");  // not written
    // FileIcon holds the page-setup text in Base64.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(s.text("FileIcon").toLatin1())),
              PageSetupText::write(a5Landscape()));

    PdfSettings back;
    loadPdfSettings(s, back);
    EXPECT_EQ(back.title, "Guide");
    EXPECT_EQ(back.author, "Ann");
    EXPECT_EQ(back.fontIndex, 4);
    EXPECT_EQ(back.titleMode, PdfTitleMode::Custom);
    EXPECT_EQ(back.tocTitle, "Table of Contents");  // cleared title comes back as the default
    EXPECT_EQ(back.customTitlePage, custom);
    ASSERT_TRUE(back.pageSetup);
    // Compares size, margins and orientation; == would also demand the same unit and layout mode.
    EXPECT_TRUE(back.pageSetup->isEquivalentTo(a5Landscape()));
}

TEST(PdfSettings, FileIconRoundTrip) {
    const struct {
        const char* label;
        QString stored;  // FileIcon's text before the save
        std::optional<QPageLayout> saved;
        bool restored;
    } cases[] = {
        {"a page setup", "", a5Landscape(), true},
        {"an empty one leaves the old text", QPGlobals::Base64Lines(PageSetupText::write(a5Landscape()).toUtf8()),
         std::nullopt, true},
        {"a foreign string restores nothing", QStringLiteral("AAAAAAABAAAAAQBkAAAAAAAAAAA="), std::nullopt, false},
    };
    for (const auto& c : cases) {
        const XmlRef el = element(kNewElement);
        PublisherSettings s(el);
        // Planted before the save, so the loop sees what a save does to text that is already
        // there.
        s.setText("FileIcon", c.stored);
        PdfSettings v;
        v.pageSetup = c.saved;
        savePdfSettings(s, v);
        if (!c.saved) {
            EXPECT_EQ(s.text("FileIcon"), c.stored) << c.label;
        }
        // New text must replace the old text node, not follow it. An empty FileIcon passes too,
        // since the sibling of a null node is null.
        EXPECT_EQ(s.element()->child("FileIcon").first_child().next_sibling(), pugi::xml_node()) << c.label;
        PdfSettings back;
        loadPdfSettings(s, back);
        EXPECT_EQ(bool(back.pageSetup), c.restored) << c.label;
    }
}

TEST(PdfSettings, GenericSaveKeepsTheOldCustomFileAndDeletedFileIsNotRestored) {
    QTemporaryDir dir;
    const QString custom = dir.filePath("title.html");
    ASSERT_TRUE(testfiles::write(custom, "x"));
    const XmlRef el = element(kNewElement);
    PublisherSettings s(el);
    PdfSettings v;
    v.titleMode = PdfTitleMode::Custom;
    v.customTitlePage = custom;
    savePdfSettings(s, v);
    v.titleMode = PdfTitleMode::Generic;
    // The cleared path is not written over the stored one, so a user who returns to a custom page
    // finds the earlier choice again.
    v.customTitlePage.clear();
    savePdfSettings(s, v);
    PdfSettings back;
    loadPdfSettings(s, back);
    EXPECT_EQ(back.titleMode, PdfTitleMode::Generic);
    EXPECT_EQ(back.customTitlePage, custom);

    QFile::remove(custom);
    // Set directly on the element, so that Custom mode meets a stored path whose file is now gone.
    s.setAttr("Switch", "logo", "T");
    PdfSettings gone;
    loadPdfSettings(s, gone);
    // The mode stays Custom while the path is dropped. Code that uses loaded settings must
    // therefore expect Custom without a file.
    EXPECT_EQ(gone.titleMode, PdfTitleMode::Custom);
    EXPECT_TRUE(gone.customTitlePage.isEmpty());
}

TEST(PdfSettings, SaveWritesOnlyExistingChildren) {
    // HelpInfo has no title attribute, yet the save creates one; a missing child such as Switch is
    // not added. FileIcon changes here because a page setup is given.
    const XmlRef el = element(R"(<PDF><HelpInfo/><FileIcon>old</FileIcon></PDF>)");
    PublisherSettings s(el);
    PdfSettings v;
    v.title = "T";
    v.pageSetup = a5Landscape();
    savePdfSettings(s, v);
    EXPECT_EQ(s.attr("HelpInfo", "title"), "T");
    EXPECT_FALSE(s.hasChild("Switch"));
    EXPECT_NE(s.text("FileIcon"), "old");
}
