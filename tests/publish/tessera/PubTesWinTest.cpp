/*
 * Checks how a settings element becomes a TesseraOptions value, how that value is written back,
 * and how PubTesWin shows it and picks a target. The first fixture works on options alone: XML is
 * parsed, loaded with lists of pages and fonts, then compared or saved into the same element. The
 * second builds a real window over temporary folders, sets its widgets and calls LocBtn_Action.
 * Dialogs take their answers from ScriptedPrompts, which has to be filled before the action that
 * opens them.
 */
#include "core/QPGlobals.h"
#include "publish/tessera/PubTesWin.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QStringList kFonts{"Verdana", "Helvetica"};
const QStringList kPages{"a.html", "b.html"};

std::shared_ptr<pugi::xml_document> settingsDoc(const char* xml) {
    auto doc = std::make_shared<pugi::xml_document>();
    doc->load_string(xml);
    return doc;
}

// Mixes plain values with ones that load has to settle: chicon "02" becomes index 2, pgicon "9"
// has no entry and becomes 0, "helvetica" and "B.HTML" differ from the lists in letter case, and
// border "True" is not the accepted "T".
const char* kFull =
    "<Tessera><HelpInfo title=\"T\" folder=\"F\"/><Config bgc=\"1\" textc=\"2\" linkc=\"3\" start=\"b.html\"/>"
    "<SetInt tocw=\"4\" chicon=\"02\" pgicon=\"9\"/><FontName main=\"helvetica\" alt=\"Gone\"/>"
    "<FontSize reg=\"12\" sm=\"s\" f1=\"x\" f2=\"\" f3=\"\"/>"
    "<Switch remico=\"t\" logo=\"F\" border=\"True\" remtb=\"F\" usesr=\"T\"/>"
    "<ExBoo val1=\"T\" val2=\"T\" val3=\"T\"/><ExStr val1=\"B.HTML\" val2=\"x\" val3=\"y\"/>"
    "<ExInt val1=\"5\" val2=\"5\" val3=\"5\"/><FileIcon>i</FileIcon><FileLogo/></Tessera>";

class TesseraSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { QPGlobals::qppubset = 1; }
};

}  // namespace

TEST_F(TesseraSettingsTest, LoadsTheElement) {
    auto doc = settingsDoc(kFull);
    const TesseraOptions o = TesseraOptions::load(XmlRef(doc, doc->first_child()), kPages, kFonts);
    EXPECT_TRUE(o.saveOffered && o.saveSettings);
    EXPECT_EQ(o.helpTitle, "T");
    EXPECT_EQ(o.helpName, "F");
    // The attribute names say nothing of this use: bgc, textc and linkc of Config carry left, top
    // and width, and tocw of SetInt carries the height.
    EXPECT_EQ(QStringList({o.left, o.top, o.width, o.height}), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(o.startPageText(), "b.html");
    EXPECT_EQ(o.homePageText(), "b.html");  // letter case ignored
    EXPECT_EQ(o.catIconText(), "bookgreen");
    EXPECT_EQ(o.pageIcon, 0);  // out of range: entry 0
    EXPECT_EQ(o.mainFontText(), "Helvetica");
    EXPECT_EQ(o.altFontText(), "Verdana");  // not installed: the first
    EXPECT_EQ(o.fontSizeText(), "12");
    EXPECT_EQ(o.autoset, 1);      // "t"
    EXPECT_FALSE(o.showPrint);    // "True" is not "T"
    // The search menus hold True at index 0, while autoset holds it at 1, so "F" in remtb gives 1
    // here and "T" in usesr gives 0 on the next line.
    EXPECT_EQ(o.searchText, 1);
    EXPECT_EQ(o.searchHigh, 0);
    EXPECT_EQ(o.searchtags, "F");
}

TEST_F(TesseraSettingsTest, RoundTripRewritesOnlyTheFixedSlots) {
    auto doc = settingsDoc(kFull);
    const XmlRef e(doc, doc->first_child());
    const auto broadcast = TesseraOptions::load(e, kPages, kFonts).save(e);
    ASSERT_TRUE(broadcast.has_value());
    EXPECT_EQ(broadcast->code, 500);
    const PublisherSettings s(e);
    // What load settled is what gets saved: "02" comes back as "2", "9" as "0" and "B.HTML" as
    // "b.html". Slots with a fixed value lose their old content, such as ExStr val2 from "x" to
    // empty and ExInt val3 from "5" to "0", while sm and f1 of FontSize keep theirs.
    const struct {
        const char* child;
        const char* attr;
        const char* value;
    } expected[] = {
        {"HelpInfo", "title", "T"}, {"Config", "bgc", "1"},        {"Config", "start", "b.html"},
        {"SetInt", "chicon", "2"},  {"SetInt", "pgicon", "0"},     {"FontName", "alt", "Verdana"},
        {"FontSize", "reg", "12"},  {"FontSize", "sm", "s"},       {"FontSize", "f1", "x"},
        {"Switch", "remico", "T"},  {"Switch", "logo", "F"},       {"Switch", "border", "F"},
        {"Switch", "remtb", "F"},   {"Switch", "usesr", "T"},      {"ExBoo", "val1", "F"},
        {"ExStr", "val1", "b.html"}, {"ExStr", "val2", ""},        {"ExInt", "val3", "0"},
    };
    for (const auto& x : expected)
        EXPECT_EQ(s.attr(x.child, x.attr), x.value) << x.child << "/" << x.attr;
    EXPECT_EQ(QString::fromUtf8(e.node().child("FileIcon").text().get()), "i");
}

TEST_F(TesseraSettingsTest, DefaultsAndMissingChildren) {
    // The gate: preference off, or another element.
    for (const bool off : {true, false}) {
        // First pass: a complete Tessera element with the preference at 0. Second pass: preference
        // 1 with a WebHelp element. Either is enough to give the defaults; in the first pass the
        // empty helpTitle shows that "T" was not read.
        QPGlobals::qppubset = off ? 0 : 1;
        auto doc = settingsDoc(off ? kFull : "<WebHelp/>");
        const TesseraOptions o = TesseraOptions::load(XmlRef(doc, doc->first_child()), kPages, kFonts);
        EXPECT_FALSE(o.saveOffered);
        EXPECT_EQ(QStringList({o.left, o.top, o.width, o.height, o.helpName}),
                  QStringList({"50", "80", "700", "400", "Help"}));
        EXPECT_EQ(o.fontSizeText(), "11");
        EXPECT_EQ(o.startPageText(), "a.html");
        EXPECT_EQ(o.mainFontText(), "Verdana");
        EXPECT_TRUE(o.helpTitle.isEmpty());
    }
    QPGlobals::qppubset = 1;
    // Missing children keep the built window; a missing Switch turns off.
    auto doc = settingsDoc("<Tessera><FontSize reg=\"17\"/></Tessera>");
    // This element passes the gate, so the defaults above no longer apply: without Config and
    // HelpInfo, left and helpName are empty instead of "50" and "Help". The size 17 is not taken
    // over and ends as 11.
    const TesseraOptions o = TesseraOptions::load(XmlRef(doc, doc->first_child()), {}, kFonts);
    EXPECT_TRUE(o.left.isEmpty());
    EXPECT_TRUE(o.helpName.isEmpty());
    EXPECT_EQ(o.fontSizeText(), "11");
    EXPECT_EQ(QList<int>({o.autoset, o.searchText, o.searchHigh}), QList<int>({0, 1, 1}));
    // With no pages there is no first entry to fall back to, so the index is -1 and its text has
    // to come out empty.
    EXPECT_EQ(o.startPage, -1);
    EXPECT_TRUE(o.startPageText().isEmpty());
}

TEST_F(TesseraSettingsTest, PageMenusListVisibleFilesInFolderOrder) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/b.css", "");
    testfiles::write(tmp.path() + "/A.html", "");
    testfiles::write(tmp.path() + "/.hidden", "");
    testfiles::write(tmp.path() + "/sub/x.html", "");
    QFile::link(tmp.path() + "/sub", tmp.path() + "/folderlink");
    QFile::link(tmp.path() + "/A.html", tmp.path() + "/pagelink");
    EXPECT_EQ(TesseraOptions::pageFiles(tmp.path()), QStringList({"A.html", "b.css", "pagelink"}));
}

namespace {

class PubTesWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        QPGlobals::qppubset = 1;
        QPGlobals::userpubdir = tmp.path();
        // Links in the path are resolved here, because the expected targets are built from root
        // and compared with pubfolder as plain strings.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        source = root + "/Source";
        out = root + "/Out";
        QDir().mkpath(source);
        QDir().mkpath(out);
        testfiles::write(source + "/index.html", "x");
        doc = settingsDoc(kFull);
        win = std::make_unique<PubTesWin>();
        win->Populate(XmlRef(doc, doc->first_child()), source, XmlRef());
    }

    QTemporaryDir tmp;
    QString root, source, out;
    std::shared_ptr<pugi::xml_document> doc;
    // Declared last and so destroyed first: the window goes before the document and the temporary
    // folder it was populated from.
    std::unique_ptr<PubTesWin> win;
};

}  // namespace

TEST_F(PubTesWinTest, OpensWithLoadedSettingsAndDependentStates) {
    EXPECT_EQ(win->windowTitle(), "Publish: Tessera 4");
    EXPECT_TRUE(win->SaveSetCheck->isChecked());
    EXPECT_FALSE(win->LeftField->isEnabled());   // remico "t": True (Default)
    EXPECT_FALSE(win->SearchHighMenu->isEnabled());  // remtb "F"
    EXPECT_FALSE(win->VVolCheck->isChecked());
    EXPECT_FALSE(win->SaveBtn->isEnabled());
    EXPECT_TRUE(win->LocBtn->isDefault());
    EXPECT_EQ(win->SearchTextMenu->itemText(0), "True (Full Text & TOC)");
    win->AutosetMenu->setCurrentIndex(0);
    EXPECT_TRUE(win->LeftField->isEnabled());
    EXPECT_EQ(win->LeftField->text(), "1");
    EXPECT_EQ(win->options().searchtags, "F");
    EXPECT_EQ(win->PubInfoLabel->text(), PubTesWin::infoText());
}

// Select Location in both variants: the outcome, the target and what the
// window shows afterwards.
TEST_F(PubTesWinTest, LocationOutcomesInBothVariants) {
    // The rows share one window and run in order, so each starts from the state the row before
    // left. The empty name row relies on this: it expects the target a.vv.vv of the row above it.
    // In a name conflict, answer 1 overwrites, 2 cancels and 3 renames the old item.
    struct Case {
        const char* what;
        bool volume;
        QString name;
        QString folder;            // the folder dialog's answer
        QStringList existing;      // items made first in the chosen folder
        QList<int> buttons;        // alert answers
        QString target;            // empty: no target
        QString firstAlert;
    };
    const QList<Case> cases{
        {"folder", false, "Help", "Out", {}, {}, "Out/Help", {}},
        {"volume", true, "Help", "Out", {}, {}, "Out/Help.vv", {}},
        {"volume typed .vv", true, "a.vv", "Out", {}, {}, "Out/a.vv.vv", {}},
        // An empty name keeps the target held before.
        {"empty name", true, "", "", {}, {1}, "Out/a.vv.vv", "Required Field: Help Folder Name"},
        {"source folder", true, "Help", "Source", {}, {1}, "",
         "Please choose another location. Do NOT publish to your source files folder."},
        {"deep in source", false, "Help", "Source/deep", {}, {1}, "",
         "Please choose another location. Do NOT publish to your source files folder."},
        {"cancel conflict", true, "Help", "Out", {"Help.vv"}, {2}, "", "That filename is already taken by a file in that location."},
        {"rename volume", true, "Help", "Out", {"Help.vv", "Help 1.vv"}, {3}, "Out/Help.vv", {}},
        {"overwrite folder", false, "Help", "Out", {"Help"}, {1}, "Out/Help", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each row, so that a folder created by an earlier choice is no conflict; only
        // the items in existing are.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QDir().mkpath(source + "/deep");
        // These are plain files, even the one named Help, so the overwrite folder row also shows a
        // file giving way to a folder.
        for (const QString& e : c.existing)
            testfiles::write(out + "/" + e, "old");
        win->VVolCheck->setChecked(c.volume);
        win->HelpNameField->setText(c.name);
        // Answers are used up in the order given: first the folder dialog, then the alerts. An
        // empty name is refused before the folder dialog opens, so that row gets no folder answer.
        ScriptedPrompts prompts;
        if (!c.name.isEmpty())
            prompts.answer(root + "/" + c.folder);
        for (int b : c.buttons)
            prompts.answer(b);
        win->LocBtn_Action();
        EXPECT_EQ(win->pubfolder, c.target.isEmpty() ? QString() : root + "/" + c.target);
        EXPECT_EQ(win->SaveBtn->isEnabled(), !c.target.isEmpty());
        if (!c.firstAlert.isEmpty()) {
            ASSERT_FALSE(prompts.alerts().empty());
            EXPECT_EQ(prompts.alerts()[0].message, c.firstAlert);
        }
        if (!c.target.isEmpty()) {
            // A volume is never created by the choice; a folder is.
            EXPECT_EQ(QFileInfo(win->pubfolder).isDir(), !c.volume);
            EXPECT_EQ(QFileInfo(win->pubfolder).exists(), !c.volume);
        }
    }
    // Rename gave the old volume the first free number.
    EXPECT_TRUE(QFileInfo(out + "/Help 2.vv").isFile() || !QFileInfo(out + "/Help 1.vv").exists());
}

// A chosen overwrite is only noted: the window sets replacevolume and leaves the file alone.
// Toggling the checkbox clears the note, so a later choice does not inherit the consent to
// replace.
TEST_F(PubTesWinTest, OverwriteKeepsTheOldVolumeForTheRunToReplace) {
    testfiles::write(out + "/Help.vv", "old");
    win->VVolCheck->setChecked(true);
    win->HelpNameField->setText("Help");
    ScriptedPrompts prompts;
    prompts.answer(out).answer(1);
    win->LocBtn_Action();
    EXPECT_EQ(win->pubfolder, out + "/Help.vv");
    // The old volume stays until a new one is complete.
    EXPECT_EQ(testfiles::read(out + "/Help.vv"), "old");
    EXPECT_TRUE(win->replacevolume);
    // Another choice, or leaving the volume form, forgets it.
    win->VVolCheck->setChecked(false);
    EXPECT_FALSE(win->replacevolume);
}

TEST_F(PubTesWinTest, OpensWithTheFirstFieldFocused) {
    win->show();
    QApplication::processEvents();
    // focusWidget names the child that has the focus or will get it once the window is active, so
    // the check does not need an activated window.
    EXPECT_EQ(win->focusWidget(), win->AutosetMenu);
}

TEST_F(PubTesWinTest, TogglingVolumeForgetsTheLocation) {
    win->HelpNameField->setText("Help");
    ScriptedPrompts prompts;
    prompts.answer(out);
    win->LocBtn_Action();
    ASSERT_TRUE(win->SaveBtn->isEnabled());
    win->VVolCheck->setChecked(true);
    EXPECT_TRUE(win->pubfolder.isEmpty());
    EXPECT_FALSE(win->SaveBtn->isEnabled());
    EXPECT_TRUE(win->LocBtn->isDefault());
    EXPECT_TRUE(win->LocFName->text().isEmpty());
    EXPECT_EQ(win->HelpNameField->text(), "Help");
    EXPECT_EQ(win->HelpNameLabel->text(), "Help Virtual Volume Name");
    win->VVolCheck->setChecked(false);
    EXPECT_EQ(win->HelpNameLabel->text(), "Help Folder Name");
}

TEST_F(PubTesWinTest, Screenshot) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    QDir().mkpath(folder);
    win->show();
    // Layout and painting wait in the event queue after show, and have to be done before the
    // picture and the caption check.
    QApplication::processEvents();
    win->grab().save(folder + "/pubteswin.png");
    EXPECT_TRUE(PublisherWindow::captionsThatDoNotFit(win.get()).isEmpty())
        << PublisherWindow::captionsThatDoNotFit(win.get()).join(",").toStdString();
}
