/*
 * Checks how web publishing options travel between a project's XML element and WebOptions, by
 * loading elements, saving options into them and comparing the results. Elements come from
 * newElement, which holds a new project's defaults, or from parse, where a test leaves out or
 * spoils parts on purpose. sameOptions compares two option sets and dump turns an element into
 * text, so that an unwanted change in the XML shows. Loading reads an element only while the
 * global qppubset is set, so the fixture sets it before each test.
 */
#include "core/QPGlobals.h"
#include "project/PublisherDefaults.h"
#include "publish/web/WebOptions.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class WebOptionsTest : public ::testing::Test {
protected:
    // The flag is global and one test clears it, so it is set afresh here instead of relying on
    // the test before.
    void SetUp() override { QPGlobals::qppubset = 1; }

    // A new project's WebHelp element.
    XmlRef newElement() {
        auto doc = XmlRef::newDocument();
        pugi::xml_node publishers = doc->append_child("Publishers");
        // A pugi node is only a handle into its document, so the document is passed along with it.
        return XmlRef(doc, appendPublisherDefaults(publishers, PublisherFormat::WebHelp));
    }

    XmlRef parse(const QString& xml) {
        auto doc = XmlRef::newDocument();
        // EXPECT rather than ASSERT, because an ASSERT can only be used in a function returning
        // void.
        EXPECT_TRUE(doc->load_string(xml.toUtf8().constData()));
        return XmlRef(doc, doc->document_element());
    }

    // Every attribute of every child, as text.
    static QString dump(const XmlRef& e) {
        QString out;
        // Children print in document order, one line each, such as "HelpInfo: title= folder=Help|"
        // with any text after the bar. Deeper levels are not printed.
        for (pugi::xml_node c : e.node().children()) {
            out += QString::fromUtf8(c.name()) + ":";
            for (pugi::xml_attribute a : c.attributes())
                out += QString(" %1=%2").arg(a.name(), QString::fromUtf8(a.value()));
            out += "|" + QString::fromUtf8(c.text().get()) + "\n";
        }
        return out;
    }
};

// Leaves out logoWidth, logoHeight, saveOffered and saveSettings, which tests check by themselves.
// A new option has to be added here, or the round trip test will not notice when it gets lost.
bool sameOptions(const WebOptions& a, const WebOptions& b) {
    return a.helpTitle == b.helpTitle && a.helpFolderName == b.helpFolderName && a.tocWidth == b.tocWidth &&
           a.headHeight == b.headHeight && a.logoText == b.logoText && a.tabContents == b.tabContents &&
           a.tabIndex == b.tabIndex && a.tabSearch == b.tabSearch && a.tocbgcolor == b.tocbgcolor &&
           a.toctextcolor == b.toctextcolor && a.toclinkcolor == b.toclinkcolor && a.headbgcolor == b.headbgcolor &&
           a.headtabcolor == b.headtabcolor && a.headtitlecolor == b.headtitlecolor && a.tocIcon == b.tocIcon &&
           a.headButtons == b.headButtons && a.tocFont == b.tocFont && a.tocFontSize == b.tocFontSize &&
           a.logoTextSize == b.logoTextSize && a.logoMargin == b.logoMargin && a.charSet == b.charSet &&
           a.htmlFlavour == b.htmlFlavour && a.removeIcons == b.removeIcons && a.logoImage == b.logoImage &&
           a.removeToolbar == b.removeToolbar && a.removeToolbarButtons == b.removeToolbarButtons &&
           a.removeLogo == b.removeLogo && a.altMainName == b.altMainName && a.logoFile == b.logoFile;
}

}  // namespace

TEST_F(WebOptionsTest, ANewElementLoadsAsTheDefaultsAndSavesBackUnchanged) {
    const XmlRef e = newElement();
    // Taken before loading, so that a change made by either load or save would show in the last
    // comparison.
    const QString before = dump(e);
    const WebOptions o = WebOptions::load(e);
    EXPECT_TRUE(sameOptions(o, WebOptions::defaults()));
    EXPECT_TRUE(o.saveOffered);
    EXPECT_TRUE(o.saveSettings);
    const auto broadcast = o.save(e);
    // Asserted because the result is dereferenced on the next line.
    ASSERT_TRUE(broadcast);
    EXPECT_EQ(broadcast->code, 500);
    EXPECT_EQ(dump(e), before);
}

TEST_F(WebOptionsTest, SaveAndLoadGiveBackEveryOption) {
    QTemporaryDir dir;
    // A real picture is copied in, because loading measures the logo and drops a file that is no
    // picture.
    const QString logo = dir.filePath("logo.gif");
    ASSERT_TRUE(testfiles::write(logo, testfiles::read(QStringLiteral(QP_SOURCE_DIR) +
                                                       "/resources/Components/qpimages/navhomegold.gif")));
    WebOptions o = WebOptions::defaults();
    // Quotes, an ampersand and angle brackets must survive being written as an XML attribute.
    o.helpTitle = "Title \"q\" & <b>";
    o.helpFolderName = "Out";
    o.tocWidth = "25%";
    o.headHeight = "44";
    o.logoText = "Logo";
    o.tabContents = "Inhalt";
    o.tabIndex = "Index";
    o.tabSearch = "Suche";
    o.tocbgcolor = "#102030";
    o.toctextcolor = "#A0B0C0";
    o.toclinkcolor = "#010203";
    o.headbgcolor = "#FFEEDD";
    o.headtabcolor = "#123456";
    o.headtitlecolor = "#654321";
    o.tocIcon = 4;
    o.headButtons = 5;
    o.tocFont = 3;
    o.tocFontSize = 9;
    o.logoTextSize = 15;
    o.logoMargin = 10;
    o.charSet = 5;
    o.htmlFlavour = 1;
    o.removeIcons = o.logoImage = o.removeToolbar = o.removeToolbarButtons = o.removeLogo = o.altMainName = true;
    o.logoFile = logo;
    const XmlRef e = newElement();
    ASSERT_TRUE(o.save(e));
    const WebOptions back = WebOptions::load(e);
    EXPECT_TRUE(sameOptions(back, o)) << dump(e).toStdString();
    // The size was never set on o; loading takes it from the picture.
    EXPECT_EQ(back.logoWidth, 19);
    EXPECT_EQ(back.logoHeight, 19);
    // Read straight from the element, as sameOptions has no field for it.
    EXPECT_EQ(PublisherSettings(e).attr("Switch", "border"), "F");
}

TEST_F(WebOptionsTest, TheGateLoadsDefaultsWithoutOfferingToSave) {
    // Title, folder and colour all differ from the defaults, so any value read despite the gate
    // would show.
    const XmlRef damaged = parse("<WebHelp><HelpInfo title=\"x\" folder=\"y\"/><Config bgc=\"#000000\"/></WebHelp>");
    QPGlobals::qppubset = 0;
    WebOptions o = WebOptions::load(damaged);
    EXPECT_TRUE(sameOptions(o, WebOptions::defaults()));
    EXPECT_FALSE(o.saveOffered);
    EXPECT_FALSE(o.saveSettings);
    QPGlobals::qppubset = 1;
    // With the gate open again, the element's name alone must make load refuse it.
    o = WebOptions::load(parse("<AppleHelp><HelpInfo title=\"x\" folder=\"y\"/></AppleHelp>"));
    EXPECT_TRUE(sameOptions(o, WebOptions::defaults()));
    EXPECT_FALSE(o.saveOffered);
}

TEST_F(WebOptionsTest, Fallbacks) {
    ScriptedPrompts prompts;
    // No Config, FontName, FontSize, Switch, ExBoo, ExStr: defaults and the Part's fallbacks.
    WebOptions o = WebOptions::load(parse("<WebHelp><SetInt tocw=\"300\" chicon=\"9\" pgicon=\"-1\"/>"
                                          "<ExInt val1=\"7\"/></WebHelp>"));
    EXPECT_EQ(o.tocbgcolor, "#FFFFFF");
    EXPECT_EQ(o.toctextcolor, "#000000");
    EXPECT_EQ(o.toclinkcolor, "#0000CC");
    EXPECT_EQ(o.headbgcolor, "#FFFFFF");
    EXPECT_EQ(o.headtabcolor, "#DDDDDD");
    EXPECT_EQ(o.headtitlecolor, "#000000");
    EXPECT_EQ(o.tocFontSizeText(), "9");  // no match selects the first entry
    EXPECT_EQ(o.logoTextSizeText(), "18");
    EXPECT_EQ(o.logoMarginText(), "0");
    EXPECT_EQ(o.tocFontText(), "Arial, Helvetica, sans-serif");
    EXPECT_EQ(o.headHeight, "30");
    EXPECT_EQ(o.tabContents, "Contents");
    EXPECT_EQ(o.charSetText(), "ISO-8859-1");
    // The element's 9, -1 and 7 fit none of these choices, so each falls back to 0, the first
    // entry.
    EXPECT_EQ(o.tocIcon, 0);
    EXPECT_EQ(o.headButtons, 0);
    EXPECT_EQ(o.htmlFlavour, 0);
    // The width is kept as text, just as it stands.
    EXPECT_EQ(o.tocWidth, "300");
    EXPECT_EQ(o.helpFolderName, "");  // a missing HelpInfo leaves the field as built
    // Missing children are an ordinary case and must not raise an alert.
    EXPECT_TRUE(prompts.alerts().empty());

    o = WebOptions::load(parse("<WebHelp><Config bgc=\"#abcdef\" textc=\"\"/><FontSize reg=\"14\" f2=\"\"/>"
                               "<ExStr val1=\"-\" val2=\"Inhalt|Index\" val3=\"MacRoman\"/></WebHelp>"));
    // Colours come back in upper case.
    EXPECT_EQ(o.tocbgcolor, "#ABCDEF");
    // An empty attribute counts like a missing one.
    EXPECT_EQ(o.toctextcolor, "#000000");
    EXPECT_EQ(o.tocFontSizeText(), "14");
    // The "-" in val1 counts as no height and gives the default 30.
    EXPECT_EQ(o.headHeight, "30");
    EXPECT_EQ(o.tabContents, "Inhalt");
    EXPECT_EQ(o.tabIndex, "Index");
    // val2 holds the three tab captions split at bars; once the value is present, a missing third
    // part is empty and does not fall back to a default.
    EXPECT_EQ(o.tabSearch, "");
    // An unknown character set selects the first entry.
    EXPECT_EQ(o.charSetText(), "ISO-8859-1");

    o = WebOptions::load(parse("<WebHelp><ExStr val1=\"abc\" val3=\"utf-8\"/></WebHelp>"));
    // Any other text is kept without a check that it is a number, while character set names match
    // regardless of case.
    EXPECT_EQ(o.headHeight, "abc");
    EXPECT_EQ(o.charSetText(), "UTF-8");
}

TEST_F(WebOptionsTest, ALogoThatIsNoPictureCountsAsNoLogo) {
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    testfiles::write(secret, "not a picture");
    const QString xml = "<WebHelp><Switch logo=\"T\"/><FileLogo>" + QPGlobals::SaveFileRef(secret) +
                        "</FileLogo></WebHelp>";
    ScriptedPrompts prompts;
    // Scripted before load, since the alert comes up during it.
    prompts.answer(1);
    const WebOptions o = WebOptions::load(parse(xml));
    // The logo kind stays as stored; only the file is dropped.
    EXPECT_TRUE(o.logoImage);
    EXPECT_TRUE(o.logoFile.isEmpty());
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "ERROR Accessing XML Database in PubWebWin.Populate");
}

TEST_F(WebOptionsTest, SavingWritesOnlyExistingChildrenAndKeepsAnOldLogo) {
    const XmlRef e = parse("<WebHelp><HelpInfo/><FileLogo>OLD</FileLogo></WebHelp>");
    WebOptions o = WebOptions::defaults();
    ASSERT_TRUE(o.save(e));
    // The default folder name is written into HelpInfo, children the element lacks are not
    // created, and the old logo stays because these options bring no new one.
    EXPECT_EQ(dump(e), "HelpInfo: title= folder=Help|\nFileLogo:|OLD\n");
}
