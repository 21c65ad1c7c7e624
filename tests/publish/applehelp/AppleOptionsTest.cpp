/*
 * Checks how the Apple help options travel between an AppleOptions value and the XML element that
 * stores them, and how char set entries map to the names of the meta line. The tests build
 * elements in memory, either fresh ones with the publisher defaults or ones parsed from a literal,
 * then load them, save them and compare options or stored texts. Loading also depends on the
 * global QPGlobals::qppubset, which the fixture sets to 1 before and after each of its tests.
 * Pictures are written to temporary directories, so the source tree is only read.
 */
#include "core/QPGlobals.h"
#include "core/TextEncoding.h"
#include "project/PublisherDefaults.h"
#include "publish/applehelp/AppleOptions.h"
#include "publish/common/PublisherAssets.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The installed fonts handed to defaults and load. The order matters: the first one is the default
// font and also the fallback for a stored font that is not in the list.
const QStringList kFonts{"Alpha Sans", "Beta Serif", "Gamma Mono"};

// A real GIF for tests that need a picture which loads. QP_SOURCE_DIR has to be a quoted string
// literal, since QStringLiteral is applied to it directly.
QString gifPath() {
    return QStringLiteral(QP_SOURCE_DIR) + "/resources/Components/qpimages/navhomegold.gif";
}

class AppleOptionsTest : public ::testing::Test {
protected:
    // The setting is global, so it is reset on both sides: SetUp gives a known value whatever ran
    // before, and TearDown restores it even when a failed ASSERT ends a test early.
    void SetUp() override { QPGlobals::qppubset = 1; }
    void TearDown() override { QPGlobals::qppubset = 1; }

    // A new project's AppleHelp element.
    static XmlRef newElement() {
        auto doc = XmlRef::newDocument();
        pugi::xml_node publishers = doc->append_child("Publishers");
        // A pugi::xml_node is just a handle into its document, so the XmlRef is given the document
        // together with the node.
        return XmlRef(doc, appendPublisherDefaults(publishers, PublisherFormat::AppleHelp));
    }

    static XmlRef parse(const QString& xml) {
        auto doc = XmlRef::newDocument();
        // An ASSERT would not compile here, because it returns nothing from a function that has to
        // return a value. Malformed XML is thus reported as a failure while the test goes on.
        EXPECT_TRUE(doc->load_string(xml.toUtf8().constData()));
        return XmlRef(doc, doc->document_element());
    }

    // For a missing child or attribute pugixml hands back an empty handle whose value is an empty
    // text. A result of "" therefore does not tell an absent attribute from an empty one.
    static QString attr(const XmlRef& e, const char* child, const char* name) {
        return QString::fromUtf8(e.node().child(child).attribute(name).value());
    }

    // Every attribute and text of every child.
    static QString dump(const XmlRef& e) {
        // One line for each direct child in document order: the name and a colon, the attributes,
        // a bar, then the text. A FileIcon holding a.gif and no attributes gives
        // "FileIcon:|a.gif". Deeper children are not listed.
        QString out;
        for (pugi::xml_node c : e.node().children()) {
            out += QString::fromUtf8(c.name()) + ":";
            for (pugi::xml_attribute a : c.attributes())
                out += QString(" %1=%2").arg(a.name(), QString::fromUtf8(a.value()));
            out += "|" + QString::fromUtf8(c.text().get()) + "\n";
        }
        return out;
    }
};

// The fields the settings element keeps.
QStringList fieldsOf(const AppleOptions& o) {
    // Flattens the options to texts so that two values can be compared in one step; flags become 0
    // or 1. A stored option that is missing from this list goes unchecked in the round trip, so a
    // new one has to be added here. saveOffered and saveSettings are not part of it.
    return {o.helpTitle, o.helpFolderName, o.tocWidth, o.logoText, o.tocbgcolor, o.toctextcolor, o.toclinkcolor,
            o.headtitlecolor, QString::number(o.tocIcon), QString::number(o.tocFont), QString::number(o.tocFontSize),
            QString::number(o.logoTextSize), QString::number(o.charSet), QString::number(o.htmlFlavour),
            o.appleFont, o.searchFont, QString::number(o.removeIcons), QString::number(o.logoImage),
            QString::number(o.removeLogo), QString::number(o.frameBorder), QString::number(o.useAppleFont),
            QString::number(o.useSearchFont), o.logoFile, QString::number(o.logoWidth),
            QString::number(o.logoHeight), o.iconFile};
}

}  // namespace

TEST(MacCharSetting, EveryCharSetEntryNamesTheSetItsBytesAreWrittenIn) {
    // Left is the menu entry, right the name for the meta line. Most Mac sets are written under
    // the name of another set, such as EUC-KR for MacKorean. The last row repeats MacRoman in
    // lower case to show that the lookup ignores case, which is why there are 13 rows for 12
    // entries.
    const std::pair<const char*, const char*> rows[] = {
        {"ISO-8859-1", "ISO-8859-1"}, {"Shift_JIS", "Shift_JIS"}, {"ISO-2022-JP", "ISO-2022-JP"},
        {"EUC-JP", "EUC-JP"},         {"Big5", "Big5"},           {"UTF-8", "UTF-8"},
        {"UTF-16", "UTF-16"},         {"MacRoman", "macintosh"},  {"MacJapanese", "Shift_JIS"},
        {"MacKorean", "EUC-KR"},      {"MacChineseTrad", "Big5"}, {"MacChineseSimp", "GB2312"},
        {"macroman", "macintosh"},
    };
    ASSERT_EQ(AppleOptions::charSetMenu().size(), 12);
    for (const auto& [entry, meta] : rows) {
        EXPECT_EQ(AppleOptions::MacCharSetting(entry), meta) << entry;
        // The bytes are encoded in the set the meta line names.
        EXPECT_EQ(QPGlobals::CharSetTextEncoding(entry, "x").charset.compare(meta, Qt::CaseInsensitive), 0)
            << entry;
    }
    // The rows above are typed by hand, while this loop asks the menu itself, so a renamed entry
    // without a mapping fails here even though no row mentions it.
    for (const QString& entry : AppleOptions::charSetMenu())
        EXPECT_FALSE(AppleOptions::MacCharSetting(entry).isEmpty()) << entry.toStdString();
}

TEST_F(AppleOptionsTest, ANewElementLoadsAsTheDefaultsAndSavesBackWithTheChosenFonts) {
    const XmlRef e = newElement();
    const AppleOptions o = AppleOptions::load(e, kFonts);
    AppleOptions d = AppleOptions::defaults(kFonts);
    EXPECT_EQ(fieldsOf(o), fieldsOf(d));
    EXPECT_TRUE(o.saveOffered);
    EXPECT_TRUE(o.saveSettings);
    EXPECT_EQ(d.tocFontSizeText(), "11");
    EXPECT_EQ(d.logoTextSizeText(), "18");
    EXPECT_EQ(d.helpFolderName, "Help");
    EXPECT_EQ(d.tocWidth, "220");
    EXPECT_EQ(d.appleFont, "Alpha Sans");
    const auto broadcast = o.save(e);
    // An ASSERT, because the lines below dereference the result and must not run when save
    // returned nothing.
    ASSERT_TRUE(broadcast);
    EXPECT_EQ(broadcast->code, 500);
    EXPECT_EQ(broadcast->values, QVariantList({QString()}));
    // Config start holds the Apple font and FontName alt the search font. Neither was picked by
    // hand, so both are written as the first entry of kFonts.
    EXPECT_EQ(attr(e, "Config", "start"), "Alpha Sans");
    EXPECT_EQ(attr(e, "FontName", "alt"), "Alpha Sans");
    EXPECT_EQ(attr(e, "SetInt", "pgicon"), "0");
    EXPECT_EQ(attr(e, "FontSize", "f3"), "");
    EXPECT_EQ(attr(e, "ExBoo", "val2"), "F");
    EXPECT_EQ(attr(e, "ExStr", "val3"), "ISO-8859-1");
}

TEST_F(AppleOptionsTest, SaveAndLoadGiveBackEveryOption) {
    QTemporaryDir dir;
    const QString logo = dir.filePath("logo.gif");
    const QString icon = dir.filePath("my icon.gif");
    ASSERT_TRUE(testfiles::write(logo, testfiles::read(gifPath())));
    ASSERT_TRUE(testfiles::write(icon, testfiles::read(gifPath())));
    AppleOptions o = AppleOptions::defaults(kFonts);
    // The ampersand, quotes and angle brackets need escaping in XML, and the space in the icon's
    // file name tests its reference. Values differ from the known defaults, such as a width of 25%
    // against 220 or char set 7 against 0, so that a field lost on the way shows up.
    o.helpTitle = "R&D \"Help\" <b>";
    o.helpFolderName = "Out";
    o.tocWidth = "25%";
    o.logoText = "Logo";
    o.tocbgcolor = "#102030";
    o.toctextcolor = "#405060";
    o.toclinkcolor = "#708090";
    o.headtitlecolor = "#A0B0C0";
    o.tocIcon = 3;
    o.tocFont = 4;
    o.tocFontSize = 9;
    o.logoTextSize = 15;
    o.charSet = 7;
    o.htmlFlavour = 1;
    o.appleFont = "Gamma Mono";
    o.searchFont = "Beta Serif";
    o.removeIcons = o.logoImage = o.removeLogo = o.frameBorder = o.useAppleFont = o.useSearchFont = true;
    o.logoFile = logo;
    o.iconFile = icon;
    // The logo size is among the compared fields, so it is read from the file here; loading has to
    // arrive at the same numbers.
    ASSERT_TRUE(readLogoSize(logo, o.logoWidth, o.logoHeight));
    const XmlRef e = newElement();
    ASSERT_TRUE(o.save(e));
    // The char set is stored by its text and the icon colour by its index: 7 becomes MacRoman,
    // while 3 stays 3.
    EXPECT_EQ(attr(e, "ExStr", "val3"), "MacRoman");
    EXPECT_EQ(attr(e, "SetInt", "chicon"), "3");
    EXPECT_EQ(attr(e, "Switch", "remtb"), "T");
    const AppleOptions back = AppleOptions::load(e, kFonts);
    EXPECT_EQ(fieldsOf(back), fieldsOf(o));
}

TEST_F(AppleOptionsTest, LoadingFollowsTheStoredTexts) {
    struct Case {
        const char* what;
        const char* xml;  // children of AppleHelp
        std::function<void(const AppleOptions&)> check;
    };
    const std::vector<Case> cases = {
        {"chicon 3 is purple, ExInt 1 is HTML 3.2", R"(<SetInt tocw="" chicon="3"/><ExInt val1="1"/>)",
         [](const AppleOptions& o) {
             EXPECT_EQ(o.tocIcon, 3);
             EXPECT_EQ(o.htmlFlavour, 1);
         }},
        {"an index outside the menu is its first entry", R"(<SetInt chicon="7"/><ExInt val1="-1"/>)",
         [](const AppleOptions& o) {
             // Index 7 lies past the five colours and -1 before the first flavour. Both become 0;
             // an index is not clamped to the nearest entry.
             EXPECT_EQ(o.tocIcon, 0);
             EXPECT_EQ(o.htmlFlavour, 0);
         }},
        {"reg 20 and f2 30 select 9", R"(<FontSize reg="20" f2="30"/>)",
         [](const AppleOptions& o) {
             // Neither size comes back as itself or as its default of 11 or 18: both end up as 9.
             EXPECT_EQ(o.tocFontSizeText(), "9");
             EXPECT_EQ(o.logoTextSizeText(), "9");
         }},
        {"an empty f2 is 18, an empty f1 black", R"(<FontSize reg="12" f1="" f2=""/>)",
         [](const AppleOptions& o) {
             // An empty size is treated differently from an unsuitable one: the empty f2 gives 18
             // here, while 30 gave 9 above.
             EXPECT_EQ(o.tocFontSizeText(), "12");
             EXPECT_EQ(o.logoTextSizeText(), "18");
             EXPECT_EQ(o.headtitlecolor, "#000000");
         }},
        {"t is on, True is off", R"(<Switch remico="t" logo="True" border="T" remtb="F" usesr="x"/>)",
         [](const AppleOptions& o) {
             // The whole value has to be T, in either case. A longer word such as True, or another
             // letter such as x, loads as off.
             EXPECT_TRUE(o.removeIcons);
             EXPECT_FALSE(o.logoImage);
             EXPECT_TRUE(o.frameBorder);
             EXPECT_FALSE(o.useAppleFont);
             EXPECT_FALSE(o.useSearchFont);
         }},
        {"fonts not installed are the first installed font", R"(<Config start="Nope"/><FontName alt="beta serif"/>)",
         [](const AppleOptions& o) {
             // The match ignores case but returns the installed spelling, so beta serif comes back
             // as Beta Serif. Nope matches nothing and falls back to the first font.
             EXPECT_EQ(o.appleFont, "Alpha Sans");
             EXPECT_EQ(o.searchFont, "Beta Serif");
         }},
        {"colours come back upper-case; empty ones black", R"(<Config bgc="#0000cc" textc="" linkc="#ff0000"/>)",
         [](const AppleOptions& o) {
             EXPECT_EQ(o.tocbgcolor, "#0000CC");
             EXPECT_EQ(o.toctextcolor, "#000000");
             EXPECT_EQ(o.toclinkcolor, "#FF0000");
         }},
        {"charset by text ignoring case; unknown is the first", R"(<ExStr val3="macjapanese"/>)",
         [](const AppleOptions& o) { EXPECT_EQ(o.charSetText(), "MacJapanese"); }},
        {"an unknown charset is ISO-8859-1", R"(<ExStr val3="KOI8-R"/>)",
         [](const AppleOptions& o) { EXPECT_EQ(o.charSet, 0); }},
        {"remove logo", R"(<ExBoo val1="T"/>)", [](const AppleOptions& o) { EXPECT_TRUE(o.removeLogo); }},
        {"Nil files are none", R"(<FileIcon>Nil</FileIcon><FileLogo>Nil</FileLogo>)",
         [](const AppleOptions& o) {
             EXPECT_TRUE(o.iconFile.isEmpty());
             EXPECT_TRUE(o.logoFile.isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set up before loading so that a message would be recorded. None may come: unsuitable
        // stored values are replaced silently.
        ScriptedPrompts prompts;
        const AppleOptions o = AppleOptions::load(parse(QString("<AppleHelp>%1</AppleHelp>").arg(c.xml)), kFonts);
        c.check(o);
        EXPECT_TRUE(prompts.alerts().empty());
    }
}

TEST_F(AppleOptionsTest, WithoutSavedSettingsOrUnderAnotherNameTheDefaultsAreUsedAndNothingIsOffered) {
    // The title, folder and colour differ from the defaults, so it shows whether the element was
    // read or passed over.
    const XmlRef custom = parse(R"(<AppleHelp><HelpInfo title="Mine" folder="Book"/><SetInt chicon="2"/></AppleHelp>)");
    QPGlobals::qppubset = 0;
    AppleOptions o = AppleOptions::load(custom, kFonts);
    EXPECT_EQ(fieldsOf(o), fieldsOf(AppleOptions::defaults(kFonts)));
    EXPECT_FALSE(o.saveOffered);
    QPGlobals::qppubset = 1;
    // With the setting back at 1 the element's name decides. WebHelp is passed over and gives the
    // default folder Help, whereas applehelp is accepted because case is ignored.
    o = AppleOptions::load(parse(R"(<WebHelp><HelpInfo title="Mine" folder="Book"/></WebHelp>)"), kFonts);
    EXPECT_EQ(o.helpFolderName, "Help");
    EXPECT_FALSE(o.saveOffered);
    o = AppleOptions::load(parse(R"(<applehelp><HelpInfo title="Mine" folder="Book"/></applehelp>)"), kFonts);
    EXPECT_EQ(o.helpFolderName, "Book");
    EXPECT_TRUE(o.saveOffered);
}

TEST_F(AppleOptionsTest, AnIconOrLogoThatIsNoPictureOfItsKindLoadsAsNoFileAndKeepsItsReference) {
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.gif");
    // The name ends in .gif but the content is plain text, so going by the extension alone would
    // wrongly accept it.
    ASSERT_TRUE(testfiles::write(text, "just text, not a picture"));
    const QString jpeg = dir.filePath("photo.jpg");
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(jpeg, "JPEG"));
    const XmlRef e = newElement();
    PublisherSettings(e).setFileRef("FileIcon", jpeg);  // a JPEG is no icon
    PublisherSettings(e).setFileRef("FileLogo", text);
    const QString before = dump(e);

    ScriptedPrompts prompts;
    // Queued before loading, since the message about the logo is raised while load runs.
    prompts.answer(1);
    const AppleOptions o = AppleOptions::load(e, kFonts);
    EXPECT_TRUE(o.iconFile.isEmpty());
    EXPECT_TRUE(o.logoFile.isEmpty());
    EXPECT_EQ(o.logoWidth, 0);
    // The logo says so, the icon stays silent.
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "ERROR Accessing XML Database in PubAppleWin.Populate");
    // Saving without files leaves both references as they were.
    ASSERT_TRUE(o.save(e));
    // The loaded options hold empty file names, so save has to take an empty name as nothing to
    // write. If it cleared the element instead, opening and saving the settings would lose a
    // reference the user had stored.
    EXPECT_EQ(PublisherSettings(e).fileRef("FileIcon"), jpeg);
    EXPECT_EQ(PublisherSettings(e).fileRef("FileLogo"), text);
    // section with a start of 1 gives the text after the first FileIcon, so only the dump from
    // that element onwards is compared. Settings before it may be rewritten by save.
    EXPECT_EQ(dump(e).section("FileIcon", 1), before.section("FileIcon", 1));

    // A logo deleted since: no file and no message; the reference stays.
    const QString gone = dir.filePath("gone.gif");
    ASSERT_TRUE(testfiles::write(gone, testfiles::read(gifPath())));
    PublisherSettings(e).setFileRef("FileLogo", gone);
    // The raw text is kept for comparison, so the check does not depend on how a reference to a
    // missing file is resolved.
    const QString stored = QString::fromUtf8(e.node().child("FileLogo").text().get());
    QFile::remove(gone);
    // The same prompts object already holds the alert from the first load, so the count is
    // compared with its earlier value and not with zero.
    const size_t alerts = prompts.alerts().size();
    const AppleOptions deleted = AppleOptions::load(e, kFonts);
    EXPECT_TRUE(deleted.logoFile.isEmpty());
    EXPECT_EQ(prompts.alerts().size(), alerts);
    ASSERT_TRUE(deleted.save(e));
    EXPECT_EQ(QString::fromUtf8(e.node().child("FileLogo").text().get()), stored);

    // A JPEG is a logo all the same.
    PublisherSettings(e).setFileRef("FileLogo", jpeg);
    const AppleOptions withLogo = AppleOptions::load(e, kFonts);
    EXPECT_EQ(withLogo.logoFile, jpeg);
    // The size of the image made above, 4 by 3; the same JPEG was refused as an icon.
    EXPECT_EQ(withLogo.logoWidth, 4);
    EXPECT_EQ(withLogo.logoHeight, 3);
}

TEST_F(AppleOptionsTest, AnIconChosenForAnEmptyElementIsAppendedAsText) {
    QTemporaryDir dir;
    const QString icon = dir.filePath("icon.gif");
    ASSERT_TRUE(testfiles::write(icon, testfiles::read(gifPath())));
    // Both elements exist but have no text inside, so save has to add the text and cannot simply
    // replace one.
    const XmlRef e = parse("<AppleHelp><FileIcon/><FileLogo/></AppleHelp>");
    AppleOptions o = AppleOptions::load(e, kFonts);
    o.iconFile = icon;
    ASSERT_TRUE(o.save(e));
    EXPECT_EQ(PublisherSettings(e).fileRef("FileIcon"), icon);
    EXPECT_EQ(AppleOptions::load(e, kFonts).iconFile, icon);
    // No logo was chosen, so its element has to stay empty and must not receive a placeholder such
    // as Nil.
    EXPECT_TRUE(QString::fromUtf8(e.node().child("FileLogo").text().get()).isEmpty());
}
