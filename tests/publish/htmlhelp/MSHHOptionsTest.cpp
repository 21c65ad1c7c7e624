/*
 * Checks how the HTML Help options move between a project's XML element, an MSHHOptions value and
 * the text its menus show. Tests load small hand-written elements, compare the result through one
 * joined string, save it back and read the attributes again. The preference in QPGlobals::qppubset
 * and the files in the source folder both steer what load returns, so the fixture settles the two
 * before each of its tests. The last two tests use no fixture and check the static menus and font
 * mappings alone.
 */
#include "core/QPGlobals.h"
#include "project/PublisherDefaults.h"
#include "publish/htmlhelp/MSHHOptions.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The document is handed over together with its root element, because a pugi node is just a handle
// into the document that owns it.
XmlRef parse(const char* xml) {
    auto doc = XmlRef::newDocument();
    EXPECT_TRUE(doc->load_string(xml));
    return XmlRef(doc, doc->document_element());
}

// A new project's element.
XmlRef newElement(const char* name = "MSHH") {
    auto doc = XmlRef::newDocument();
    pugi::xml_node e = doc->append_child(name);
    // Filled with the MSHH defaults whatever name is passed, so a test can vary the element name
    // alone.
    fillPublisherDefaults(e, PublisherFormat::MSHH);
    return XmlRef(doc, e);
}

// Gives each test a source folder with two visible HTML files and a hidden one. In sorted order
// About.html is row 0 and welcome.html row 1, which the expected start-page rows rely on.
class MSHHOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // qppubset is a global that outlives the test, so its value is kept here and put back in
        // TearDown. Otherwise a test that sets 0 or 2 would change what later tests load.
        old = QPGlobals::qppubset;
        QPGlobals::qppubset = 1;
        source = tmp.filePath("Source");
        QDir().mkpath(source + "/folder");
        for (const char* f : {"welcome.html", "About.html", ".hidden.html"})
            testfiles::write(source + "/" + f, "x");
    }
    void TearDown() override { QPGlobals::qppubset = old; }

    int old = 1;
    QTemporaryDir tmp;
    QString source;
};

// Everything but the save check box, as one comparable text.
std::string controls(const MSHHOptions& o) {
    // Most menus go in as the text of the chosen row, but flavour and start page go in as row
    // numbers. The whole file list is included too, so two values match only when they were built
    // over the same visible files.
    return QStringList{o.helpTitle,
                       o.helpFolderName,
                       o.chmName,
                       o.tabContents,
                       o.tabIndex,
                       o.tabSearch,
                       QString::number(o.htmlFlavour),
                       o.charSetText(),
                       o.compatText(),
                       o.fontCharText(),
                       MSHHOptions::pageIconMenu().value(o.pageIcon),
                       o.mainFontText(),
                       o.fontSizeText(),
                       o.languageText(),
                       o.startPages.join(","),
                       QString::number(o.startPage)}
        .join(" | ")
        .toStdString();
}

}  // namespace

TEST_F(MSHHOptionsTest, DefaultsAreANewProjectsElement) {
    const MSHHOptions d = MSHHOptions::defaults(source);
    // The text opens with an empty field because the help title starts blank. The list near the
    // end leaves out .hidden.html, and the final 0 selects About.html.
    EXPECT_EQ(controls(d), " | Help | Help Reference | Contents | Index | Search | 0 | ISO-8859-1 | 1.1 or Later | 0 = ANSI "
                           "| 11 = Document | Arial | 8 | 0x409 English (United States) | About.html,welcome.html | 0");
    ScriptedPrompts prompts;
    // A freshly filled element must give the same text as defaults(). This ties the two sources of
    // default values together: a change to one without the other fails here.
    const MSHHOptions loaded = MSHHOptions::load(newElement(), source);
    EXPECT_EQ(controls(loaded), controls(d));
    EXPECT_TRUE(loaded.saveOffered);
    EXPECT_TRUE(loaded.saveSettings);
    // The element name is compared ignoring case.
    EXPECT_TRUE(MSHHOptions::load(newElement("mshh"), source).saveOffered);
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(MSHHOptionsTest, WithoutThePreferenceTheDefaultsAreShown) {
    const XmlRef e = parse("<MSHH><HelpInfo title=\"T\" folder=\"Out\"/><Config start=\"welcome.html\"/></MSHH>");
    // Values 0 and 2 both give the defaults, where the fixture's 1 would load the element. Title,
    // folder and start page in the element all differ from the defaults, so a stored value that
    // slips through shows up.
    for (int pref : {0, 2}) {
        QPGlobals::qppubset = pref;
        const MSHHOptions o = MSHHOptions::load(e, source);
        EXPECT_FALSE(o.saveOffered);
        EXPECT_FALSE(o.saveSettings);
        EXPECT_EQ(o.helpFolderName, "Help");
        EXPECT_EQ(o.startPageText(), "About.html");  // the saved topic is not restored
        EXPECT_EQ(o.helpTitle, "");
    }
}

TEST_F(MSHHOptionsTest, LoadingEdgeCases) {
    // Pairs an element's text with the checks on what it loads as, so each row can look at
    // different fields. The text doubles as the trace message and names the row that failed.
    struct Case {
        const char* xml;
        std::function<void(const MSHHOptions&)> check;
    };
    // The rows are loaded against the fixture's source folder, where welcome.html is row 1, so a
    // real match can be told apart from a fall back to row 0.
    const Case cases[] = {
        // Saved topic deleted, or differing in case only.
        {"<MSHH><Config start=\"gone.html\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.startPage, 0); }},
        {"<MSHH><Config start=\"WELCOME.HTML\"/></MSHH>",
         [](const MSHHOptions& o) { EXPECT_EQ(o.startPageText(), "welcome.html"); }},
        // Tab labels.
        {"<MSHH><ExStr val2=\"\"/></MSHH>",
         [](const MSHHOptions& o) { EXPECT_EQ(o.tabContents + o.tabIndex + o.tabSearch, "ContentsIndexSearch"); }},
        {"<MSHH><ExStr val2=\"||\"/></MSHH>",
         [](const MSHHOptions& o) { EXPECT_EQ(o.tabContents + o.tabIndex + o.tabSearch, ""); }},
        {"<MSHH><ExStr val2=\"A|B\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.tabSearch, ""); }},
        {"<MSHH><ExStr val2=\"A|B|C|D\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.tabSearch, "C"); }},
        // Compatibility by number; empty or not a number is row 0.
        {"<MSHH><SetInt chicon=\"1\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.compatText(), "1.1 or Later"); }},
        {"<MSHH><SetInt chicon=\"\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.compatText(), "1.0"); }},
        {"<MSHH><SetInt chicon=\"x\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.compatText(), "1.0"); }},
        // A stored row outside its menu loads as row 0.
        {"<MSHH><SetInt chicon=\"7\"/><ExInt val1=\"5\"/></MSHH>",
         [](const MSHHOptions& o) {
             // 7 and 5 lie past the ends of their menus, and each falls back by itself.
             EXPECT_EQ(o.compat, 0);
             EXPECT_EQ(o.htmlFlavour, 0);
         }},
        {"<MSHH><ExInt val1=\"1\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.htmlFlavour, 1); }},
        // Topic icon by its number; a bare character-set number matches no row.
        {"<MSHH><SetInt pgicon=\"9\"/></MSHH>",
         [](const MSHHOptions& o) { EXPECT_EQ(MSHHOptions::pageIconMenu()[o.pageIcon], "9 = Help Document"); }},
        {"<MSHH><FontSize sm=\"128\"/></MSHH>", [](const MSHHOptions& o) { EXPECT_EQ(o.fontCharText(), "0 = ANSI"); }},
        {"<MSHH><FontSize sm=\"128 = ShiftJIS\" reg=\"14\" f1=\"Book\"/><FontName main=\"verdana\" "
         "alt=\"0x411 Japanese\"/><ExStr val3=\"utf-8\"/></MSHH>",
         [](const MSHHOptions& o) {
             // A full row text such as "128 = ShiftJIS" finds its row, and fontCharNumber gives
             // back the number alone. Font and encoding are matched ignoring case: "verdana" and
             // "utf-8" come back in the menu's spelling.
             EXPECT_EQ(o.fontCharNumber(), "128");
             EXPECT_EQ(o.fontSizeText(), "14");
             EXPECT_EQ(o.chmName, "Book");
             EXPECT_EQ(o.mainFontText(), "Verdana");
             EXPECT_EQ(o.languageText(), "0x411 Japanese");
             EXPECT_EQ(o.charSetText(), "UTF-8");
         }},
        // Missing children keep the window as built.
        {"<MSHH/>",
         [](const MSHHOptions& o) {
             // With no SetInt child the compatibility is row 0, "1.0", whereas a new project's
             // element gives "1.1 or Later". The folder and CHM names stay empty instead of taking
             // the text from defaults(), yet the tab labels come up filled.
             EXPECT_EQ(o.compatText(), "1.0");
             EXPECT_EQ(o.helpFolderName, "");
             EXPECT_EQ(o.chmName, "");
             EXPECT_EQ(o.tabContents, "Contents");
         }},
    };
    ScriptedPrompts prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        c.check(MSHHOptions::load(parse(c.xml), source));
    }
    // One prompts object spans the whole loop, so an alert raised by any row fails here, though
    // without that row's trace.
    EXPECT_TRUE(prompts.alerts().empty());
}

TEST_F(MSHHOptionsTest, StartPagesAreTheVisibleTopLevelFiles) {
    testfiles::write(source + "/folder/inner.html", "x");
    // Links are judged by what they point to: the link to a folder is left out like the folder
    // itself, while the link to a file is listed. inner.html stays out because the listing does
    // not descend.
    ASSERT_TRUE(QFile::link(source + "/folder", source + "/folderlink"));
    ASSERT_TRUE(QFile::link(source + "/welcome.html", source + "/zlink.html"));
    EXPECT_EQ(MSHHOptions::listStartPages(source), (QStringList{"About.html", "welcome.html", "zlink.html"}));

    // Only folders and hidden files: an empty menu, and an empty saved start.
    const QString bare = tmp.filePath("Bare");
    QDir().mkpath(bare + "/sub");
    testfiles::write(bare + "/.DS_Store", "x");
    ScriptedPrompts prompts;
    MSHHOptions o = MSHHOptions::load(newElement(), bare);
    EXPECT_TRUE(o.startPages.isEmpty());
    // An empty menu has no row to select, so the index is -1, and save must turn that into an
    // empty start rather than look up a row.
    EXPECT_EQ(o.startPage, -1);
    const XmlRef e = newElement();
    ASSERT_TRUE(o.save(e));
    EXPECT_EQ(PublisherSettings(e).attr("Config", "start"), "");
}

TEST_F(MSHHOptionsTest, SaveThenLoadRestoresEveryControl) {
    MSHHOptions o = MSHHOptions::defaults(source);
    o.helpTitle = "My \"Help\"";
    o.helpFolderName = "Out";
    o.chmName = "book";
    o.tabContents = QString::fromUtf8("コンテンツ");
    // The trailing space belongs to the label and must survive saving; the joined val2 below still
    // has it before the second bar.
    o.tabIndex = QString::fromUtf8("索引 ");
    o.tabSearch = "S";
    o.htmlFlavour = 1;
    o.charSet = 5;
    o.compat = 0;
    o.fontChar = 6;
    // Icon 29, font 26 and language 36 are the last rows of menus with 30, 27 and 37 entries, so
    // the round trip covers their upper ends.
    o.pageIcon = 29;
    o.mainFont = 26;
    o.fontSize = 6;
    o.language = 36;
    o.startPage = 1;
    const XmlRef e = newElement();
    // Set to T beforehand, so that the F read below can only come from save().
    PublisherSettings(e).setAttr("Switch", "logo", "T");
    const auto broadcast = o.save(e);
    ASSERT_TRUE(broadcast);
    EXPECT_EQ(broadcast->code, 500);
    const PublisherSettings s(e);
    // The icon is stored as the number that opens its row text, not as the row index: row 29 is
    // "42 = Tools document (Highlight)", hence 42. Compatibility is stored as the row itself.
    EXPECT_EQ(s.attr("SetInt", "pgicon"), "42");
    EXPECT_EQ(s.attr("SetInt", "chicon"), "0");
    EXPECT_EQ(s.attr("Switch", "logo"), "F");
    EXPECT_EQ(s.attr("ExStr", "val2"), QString::fromUtf8("コンテンツ|索引 |S"));
    ScriptedPrompts prompts;
    EXPECT_EQ(controls(MSHHOptions::load(e, source)), controls(o));
}

TEST_F(MSHHOptionsTest, SaveSkipsMissingChildrenAndStillBroadcasts) {
    // Only HelpInfo and ExInt exist here. Their attributes are written, with val1 going from 9 to
    // 0, but no Config child is created to hold the start page.
    const XmlRef e = parse("<MSHH><HelpInfo/><ExInt val1=\"9\"/></MSHH>");
    const MSHHOptions o = MSHHOptions::defaults(source);
    ASSERT_TRUE(o.save(e));
    EXPECT_EQ(PublisherSettings(e).attr("HelpInfo", "folder"), "Help");
    EXPECT_EQ(PublisherSettings(e).attr("ExInt", "val1"), "0");
    EXPECT_FALSE(PublisherSettings(e).hasChild("Config"));
}

TEST(MSHHOptions, PageFonts) {
    // The face list goes by family: suffixes such as CYR and TUR do not matter. "MS Sans Serif"
    // also contains the word Serif, yet must land in the Arial list while "MS Serif" lands in the
    // Times one.
    const std::pair<const char*, const char*> fonts[] = {
        {"Times New Roman CYR", "Times New Roman, Times, serif"}, {"MS Serif", "Times New Roman, Times, serif"},
        {"MS Sans Serif", "Arial, Helvetica, sans-serif"},        {"Courier New TUR", "Courier, monospace"},
        {"Courier", "Courier, monospace"},                        {"Verdana", "Verdana, Arial, sans-serif"},
        {"Trebuchet MS", "Arial, Helvetica, sans-serif"},         {"System", "Arial, Helvetica, sans-serif"},
    };
    for (const auto& [font, face] : fonts)
        EXPECT_EQ(MSHHOptions::webFontFace(font), face) << font;
    // Every row of the menu falls in one of the four families.
    for (const QString& font : MSHHOptions::mainFontMenu())
        EXPECT_FALSE(MSHHOptions::webFontFace(font).isEmpty());

    // Sizes below 11 are raised to 11 and the rest pass through: "8" gives "11", "13" stays "13".
    const std::pair<const char*, const char*> sizes[] = {{"8", "11"},  {"9", "11"},  {"10", "11"}, {"11", "11"},
                                                         {"12", "12"}, {"13", "13"}, {"14", "14"}};
    for (const auto& [size, px] : sizes)
        EXPECT_EQ(MSHHOptions::webFontSize(size), px) << size;
}

TEST(MSHHOptions, FixedMenus) {
    // Options hold menu choices as row indexes, so a row added or removed would shift the meaning
    // of those after it.
    EXPECT_EQ(MSHHOptions::pageIconMenu().size(), 30);
    EXPECT_EQ(MSHHOptions::pageIconMenu().last(), "42 = Tools document (Highlight)");
    EXPECT_EQ(MSHHOptions::fontCharMenu().size(), 19);
    EXPECT_EQ(MSHHOptions::mainFontMenu().size(), 27);
    EXPECT_EQ(MSHHOptions::languageMenu().size(), 37);
    // The number is read from the front of the row, so each row must begin with one. 9 to 18 and
    // 23 to 42 make 10 + 20 = 30 numbers, the size checked above.
    for (const QString& row : MSHHOptions::pageIconMenu()) {
        const int n = MSHHOptions::firstField(row).toInt();
        EXPECT_TRUE((n >= 9 && n <= 18) || (n >= 23 && n <= 42)) << row.toStdString();
    }
}
