/*
 * Checks how publisher settings are read from and written to a project's XML, including odd or
 * damaged values. Small documents are parsed in memory and wrapped in PublisherSettings, while the
 * value conversions are static and are tested on plain text. File references need real files, as
 * one to a missing file reads as empty. The preference that gates loading is a global, so the test
 * that changes it restores it through a guard.
 */
#include "core/QPGlobals.h"
#include "publish/common/PublisherSettings.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Hands the document to the reference together with its root element, since the local pointer ends
// with this function. Malformed text fails the calling test through the EXPECT.
XmlRef parse(const char* xml) {
    auto doc = XmlRef::newDocument();
    EXPECT_TRUE(doc->load_string(xml));
    return XmlRef(doc, doc->document_element());
}

// Puts the global preference back however the test is left, so later tests see the value they
// would have seen without it.
struct QpPubSetGuard {
    int old = QPGlobals::qppubset;
    ~QpPubSetGuard() { QPGlobals::qppubset = old; }
};

}  // namespace

TEST(PublisherSettings, GateTestsPreferenceFirstThenName) {
    QpPubSetGuard guard;
    const XmlRef web = parse("<WebHelp/>");
    const XmlRef apple = parse("<AppleHelp/>");
    const XmlRef lower = parse("<webhelp/>");
    struct Case {
        int pref;
        const XmlRef* element;
        bool load;
    } cases[] = {
        {1, &web, true}, {1, &lower, true}, {1, &apple, false}, {0, &web, false}, {2, &web, false},
    };
    // Loading needs the preference to be exactly 1, so 2 does not count as "on", and an element
    // name that matches without regard to case.
    for (const Case& c : cases) {
        QPGlobals::qppubset = c.pref;
        EXPECT_EQ(PublisherSettings::shouldLoad(*c.element, "WebHelp"), c.load)
            << c.pref << " " << c.element->name().toStdString();
    }
    QPGlobals::qppubset = 1;
    // An empty reference is refused even though the preference would allow loading.
    EXPECT_FALSE(PublisherSettings::shouldLoad(XmlRef(), "WebHelp"));
}

TEST(PublisherSettings, ValueForms) {
    EXPECT_TRUE(PublisherSettings::readBool("T"));
    EXPECT_TRUE(PublisherSettings::readBool("t"));
    // Only the single letter counts: neither the whole word nor a leading blank is accepted.
    for (const char* no : {"F", "", "True", "1", " T"})
        EXPECT_FALSE(PublisherSettings::readBool(no)) << no;

    // The leading number is used and the rest ignored, so "12abc" gives 12, and text with no
    // number at its start gives 0. Negative values come through unchanged.
    const std::pair<const char*, int> indexes[] = {{"0", 0}, {"3", 3}, {"12abc", 12}, {"abc", 0}, {"", 0},
                                                   {"-2", -2}, {" 4", 4}};
    for (const auto& [text, value] : indexes)
        EXPECT_EQ(PublisherSettings::readMenuIndex(text), value) << text;

    // The first character is replaced by "#" and each pair is read on its own. "#12" is filled up
    // with zeros to "#120000", and in "#GG00FF" only the unreadable pair turns into 00. A sign is
    // no digit, so "-1" is unreadable too.
    const std::pair<const char*, const char*> colours[] = {
        {"#0000cc", "#0000CC"}, {"#FFFFFF", "#FFFFFF"}, {"", "#000000"}, {"#12", "#120000"},
        {"#GG00FF", "#0000FF"}, {"x102030", "#102030"}, {"#-10000", "#000000"},
    };
    for (const auto& [text, normal] : colours)
        EXPECT_EQ(PublisherSettings::normalColor(text), normal) << text;
}

TEST(PublisherSettings, MissingChildrenAreNeitherReadNorCreated) {
    const XmlRef e = parse("<WebHelp><HelpInfo title=\"T\"/></WebHelp>");
    PublisherSettings s(e);
    EXPECT_EQ(s.attr("HelpInfo", "title"), "T");
    EXPECT_EQ(s.attr("HelpInfo", "folder"), "");
    EXPECT_EQ(s.attr("Config", "bgc"), "");
    EXPECT_TRUE(s.setAttr("HelpInfo", "folder", "Help"));
    // A missing attribute is added to an existing child, but a missing child is not created; the
    // false result tells the caller that nothing was stored.
    EXPECT_FALSE(s.setAttr("Config", "bgc", "#FFFFFF"));
    EXPECT_FALSE(e.node().child("Config"));
    EXPECT_STREQ(e.node().child("HelpInfo").attribute("folder").value(), "Help");
}

TEST(PublisherSettings, FileReferences) {
    QTemporaryDir dir;
    const QString logo = dir.filePath("logo.gif");
    ASSERT_TRUE(testfiles::write(logo, "GIF89a"));
    // This file is never written, so its reference is well formed but leads to nothing.
    const QString gone = dir.filePath("gone.gif");
    const QString ref = QPGlobals::SaveFileRef(logo);
    const QString goneRef = QPGlobals::SaveFileRef(gone);

    const QString xml = "<WebHelp><FileLogo>%1</FileLogo></WebHelp>";
    const std::pair<QString, QString> cases[] = {
        {"<WebHelp><FileLogo/></WebHelp>", ""},
        {xml.arg(""), ""},
        {xml.arg("Nil"), ""},
        {xml.arg(goneRef), ""},
        {xml.arg("%%%not base64"), ""},
        {"<WebHelp><FileLogo><x/>" + ref + "</FileLogo></WebHelp>", ""},  // first child is no text
        {xml.arg(ref), logo},
    };
    for (const auto& [text, expected] : cases) {
        // The bytes are held in a variable because parse() receives only a pointer into them.
        const QByteArray bytes = text.toUtf8();
        const XmlRef e = parse(bytes.constData());
        EXPECT_EQ(PublisherSettings(e).fileRef("FileLogo"), expected) << text.toStdString();
    }
}

TEST(PublisherSettings, SettingAFileAppendsOneTextNodeThenReplacesIt) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.gif"), b = dir.filePath("b.gif");
    testfiles::write(a, "x");
    testfiles::write(b, "y");
    const XmlRef e = parse("<WebHelp><FileLogo/></WebHelp>");
    PublisherSettings s(e);
    s.setFileRef("FileLogo", a);
    s.setFileRef("FileLogo", b);
    s.setFileRef("FileLogo", QString());  // no file: keeps the text
    const pugi::xml_node logo = e.node().child("FileLogo");
    // Counting the text nodes shows that the second call replaced the first text; a lookup of the
    // value alone might not reveal a leftover node.
    int texts = 0;
    for (pugi::xml_node n : logo.children())
        texts += n.type() == pugi::node_pcdata;
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(s.fileRef("FileLogo"), b);
}

TEST(PublisherSettings, SaveBroadcastIsCode500WithOneEmptyText) {
    const SettingsBroadcast b = PublisherSettings::savedBroadcast();
    EXPECT_EQ(b.code, 500);
    ASSERT_EQ(b.values.size(), 1);
    EXPECT_EQ(b.values[0].toString(), QString());
    // An invalid QVariant also converts to an empty string, so the type has to be checked
    // separately.
    EXPECT_EQ(b.values[0].typeId(), QMetaType::QString);
}

TEST(PublisherSettings, FontFamiliesAreNamedWithoutTheirFoundryTags) {
    struct Case {
        QStringList families;
        QStringList names;
    } const cases[] = {
        {{"DejaVu Sans", "Noto Sans"}, {"DejaVu Sans", "Noto Sans"}},
        {{"Sans [UKWN]", "Sans [Bitstream]", "Serif"}, {"Sans", "Serif"}},
        {{"Mono", "Mono [UKWN]"}, {"Mono"}},
        {{"[Odd]", "Name [not a tag", "Brackets [x] inside"}, {"[Odd]", "Name [not a tag", "Brackets [x] inside"}},
        {{}, {}},
    };
    // A bracketed part is dropped only when it ends the name and something stands before it. Names
    // that become equal are merged at the first one's place, so two tagged "Sans" entries give
    // one.
    for (const Case& c : cases)
        EXPECT_EQ(PublisherSettings::familyNames(c.families), c.names) << c.families.join('|').toStdString();
    // What the pop-ups list on this machine.
    for (const QString& family : PublisherSettings::installedFontFamilies())
        EXPECT_FALSE(family.endsWith(']')) << family.toStdString();
}
