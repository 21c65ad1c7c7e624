#include "app/PlugFileBtn.h"
#include "app/PlugInsertBtn.h"
#include "app/PlugListBtn.h"
#include "app/SmartColorWell.h"
#include "codewindow/CodePlugin.h"
#include "codewindow/PluginEngine.h"
#include "codewindow/PluginFiles.h"
#include "codewindow/PluginRunner.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>

namespace {

// An editor stand-in: a text with a selection.
struct FakeTarget : PluginTarget {
    QString before, selection, after;
    QString source = "/nonexistent/src", page = "/nonexistent/src/index.html";
    int replacements = 0;
    QString selectedText() const override { return selection; }
    void replaceSelection(const QString& text) override {
        selection = text;
        ++replacements;
    }
    QString sourceFolder() const override { return source; }
    QString pageFile() const override { return page; }
};

const QString kShipped = QStringLiteral(QP_SOURCE_DIR "/resources/Code Plugins");

void writePlugin(const QString& folder, const QString& category, const QString& name,
                 const QByteArray& content) {
    QDir().mkpath(folder + "/" + category);
    ASSERT_TRUE(testfiles::write(folder + "/" + category + "/" + name + ".qpc", content));
}

// Fills every row and presses Insert.
int fillAndInsert(QDialog* dialog) {
    auto* plugin = qobject_cast<CodePlugin*>(dialog);
    EXPECT_NE(plugin, nullptr);
    if (!plugin)
        return 0;
    EXPECT_LE(plugin->height(), 400);
    EXPECT_EQ(plugin->width(), 500);
    for (auto& [index, field] : plugin->TextField)
        if (field && field->text().isEmpty())
            field->setText(QStringLiteral("v%1").arg(index));
    if (plugin->winkind == 2)
        plugin->CSSField->setText("p.note");
    plugin->ApplyBtn_Action();
    return plugin->result();
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override { PluginEngine::timeLimit = std::chrono::milliseconds(5000); }
    void TearDown() override { PluginEngine::timeLimit = std::chrono::milliseconds(5000); }
    QTemporaryDir dir;
};

bool parsesAsMarkup(const QString& text) {
    pugi::xml_document doc;
    const QByteArray wrapped = ("<r>" + text + "</r>").toUtf8();
    return doc.load_buffer(wrapped.constData(), wrapped.size(),
                           (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment)
        .status == pugi::status_ok;
}

}  // namespace

TEST_F(PluginTest, EveryShippedPluginRunsAndInsertsMarkupThatParses) {
    const auto menus = PluginFiles::buildMenus(kShipped);
    ASSERT_TRUE(menus);
    ASSERT_EQ(menus->size(), 8u);
    std::set<int> kinds;
    std::set<QString> rowKinds;
    for (const auto& menu : *menus) {
        EXPECT_GE(menu.names.size(), 5) << menu.category.toStdString();
        for (const QString& name : menu.names) {
            SCOPED_TRACE((menu.category + "/" + name).toStdString());
            const QString content =
                QString::fromUtf8(testfiles::read(kShipped + "/" + menu.category + "/" + name + ".qpc"));
            for (const char* row : {"AddTextFieldValue", "AddTextField(", "AddColorPicker",
                                    "AddFileFinder", "AddListSelector", "AddListInsert",
                                    "AddTextBlock"})
                if (content.contains(row))
                    rowKinds.insert(row);
            ScriptedPrompts prompts;
            FakeTarget target;
            PluginRunner runner(target);
            prompts.answer(ScriptedPrompts::ModalScript(fillAndInsert));
            runner.LoadPlugin(kShipped, name, menu.category);
            EXPECT_TRUE(prompts.alerts().empty());
            EXPECT_FALSE(runner.PlugEngine.lastError.has_value());
            kinds.insert(runner.plugwindow);
            if (runner.plugwindow == 0)
                EXPECT_TRUE(prompts.asked().empty());
            else
                EXPECT_TRUE(prompts.allAnswered());
            ASSERT_EQ(target.replacements, 1);
            const QString& text = target.selection;
            if (runner.plugwindow == 2) {
                EXPECT_TRUE(QRegularExpression(R"(^p\.note \{( [\w-]+: [^;{}]+;)* \}$)")
                                .match(text).hasMatch()) << text.toStdString();
            } else if (menu.category == "CSS") {
                EXPECT_EQ(text.count('{'), text.count('}'));
            } else if (text.count('<') == 1 && text.endsWith('>') && !text.startsWith("<!--")) {
                EXPECT_TRUE(parsesAsMarkup(QString(text).replace(QRegularExpression(">$"), "/>")))
                    << text.toStdString();
            } else {
                QString markup = text;
                markup.remove("<!DOCTYPE html>").remove(QRegularExpression("<(meta|link)[^>]*>"));
                EXPECT_TRUE(parsesAsMarkup(markup)) << text.toStdString();
            }
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(rowKinds.size(), 7u);
}

TEST_F(PluginTest, InsertionOfEachKind) {
    CodePlugin tag;
    FakeTarget target;
    tag.winkind = 1;
    tag.htmltag = "a";
    tag.isclosetag = true;
    tag.AddTextField(1, "Link", "href");
    tag.AddTextField(2, "Window", "target");
    tag.TextField[1]->setText("page.html");
    tag.markedtext = "Home";
    EXPECT_EQ(tag.insertionText(), "<a href=\"page.html\">Home</a>");
    tag.TextField[1]->setText("a\"<b>");
    tag.isclosetag = false;
    tag.markedtext.clear();
    EXPECT_EQ(tag.insertionText(), "<a href=\"a\"<b>\">");

    CodePlugin rule;
    rule.winkind = 2;
    rule.htmltag = "Selector";
    rule.CheckForCSS();
    EXPECT_EQ(rule.CSSLabel->geometry(), QRect(12, 42, 476, 17));
    EXPECT_EQ(rule.CSSField->geometry().topLeft(), QPoint(12, 62));
    rule.AddTextField(1, "Colour", "color");
    rule.AddTextField(2, "Margin", "margin");
    EXPECT_EQ(rule.TextField[1]->y(), 112);
    rule.TextField[1]->setText("red");
    rule.TextField[2]->setText("0");
    {
        ScriptedPrompts prompts;
        prompts.answer(1);
        rule.PlugParent = &target;
        rule.ApplyBtn_Action();
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, "Required Field: Selector");
        EXPECT_EQ(target.replacements, 0);
        EXPECT_NE(rule.result(), QDialog::Accepted);
    }
    rule.CSSField->setText("p");
    rule.ApplyBtn_Action();
    EXPECT_EQ(target.selection, "p { color: red; margin: 0; }");
    rule.markedtext = "x";
    rule.TextField[1]->clear();
    rule.TextField[2]->clear();
    rule.CSSField->setText("  ");
    EXPECT_EQ(rule.insertionText(), "x   { }");

    CodePlugin blocks;
    blocks.winkind = 3;
    blocks.AddTextField(1, "ignored", "x");
    EXPECT_TRUE(blocks.AttNameDict.empty());
    blocks.AddTextBlock(1, 100, "^one^||two");
    blocks.AddTextBlock(2, 60, "");
    blocks.markedtext = "S";
    EXPECT_EQ(blocks.insertionText(), "S\"one\"\ntwo");
    EXPECT_EQ(blocks.BlockField[1]->y(), 42);
    EXPECT_EQ(blocks.BlockField[2]->y(), 152);
    blocks.PlugResize();
    EXPECT_EQ(blocks.height(), 267);
    EXPECT_EQ(blocks.AuthorLabel->y(), 226);
    EXPECT_EQ(blocks.ApplyBtn->y(), 230);

    CodePlugin other;
    other.winkind = 4;
    other.AddTextField(1, "x", "x");
    other.TextField[1]->setText("y");
    FakeTarget untouched;
    other.PlugParent = &untouched;
    other.ApplyBtn_Action();
    EXPECT_EQ(untouched.replacements, 0);
    EXPECT_EQ(other.result(), QDialog::Accepted);
}

TEST_F(PluginTest, DialogHeightsAndRowPlaces) {
    CodePlugin empty;
    empty.winkind = 1;
    empty.PlugResize();
    EXPECT_EQ(empty.size(), QSize(500, 87));
    EXPECT_EQ(empty.AuthorLabel->y(), 46);
    EXPECT_EQ(empty.AuthorName->y(), 61);
    EXPECT_EQ(empty.CancelBtn->y(), 50);

    CodePlugin three;
    three.winkind = 1;
    three.AddTextField(1, "a", "a");
    three.AddColorPicker(2, "b", "b");
    three.AddListSelector(3, "c", "c", "x||z");
    three.PlugResize();
    EXPECT_EQ(three.TextField[1]->geometry(), QRect(12, 62, 230, 20));
    EXPECT_EQ(three.TextField[2]->geometry(), QRect(258, 62, 145, 20));
    EXPECT_EQ(three.ColorWell[0]->geometry(), QRect(408, 62, 80, 20));
    EXPECT_EQ(three.TextField[3]->geometry(), QRect(12, 112, 203, 20));
    EXPECT_EQ(three.ListBtn[0]->geometry(), QRect(220, 112, 22, 20));
    EXPECT_EQ(three.ListBtn[0]->count(), 3);
    EXPECT_EQ(three.ListBtn[0]->itemText(1), "");
    EXPECT_EQ(three.height(), 187);
    EXPECT_EQ(three.AuthorLabel->y(), 146);
    EXPECT_EQ(three.AuthorName->y(), 161);
    EXPECT_EQ(three.ApplyBtn->y(), 150);
}

TEST_F(PluginTest, CompanionControlsFillTheirOwnRow) {
    QDir().mkpath(dir.path() + "/src/pages/sub");
    testfiles::write(dir.path() + "/src/pages/img.png", "x");
    FakeTarget target;
    target.source = dir.path() + "/src";
    target.page = dir.path() + "/src/pages/sub/page.html";
    CodePlugin dialog;
    dialog.winkind = 1;
    dialog.PlugParent = &target;
    dialog.AddColorPicker(1, "c", "color");
    dialog.AddListInsert(2, "i", "style", "x");
    dialog.AddListSelector(3, "l", "align", "left|right");
    dialog.AddFileFinder(4, "f", "src");
    dialog.AddListInsert(5, "i2", "class", "one|two");

    Q_EMIT dialog.ColorWell[0]->ColorChange(QColor(255, 0, 0));
    dialog.ColorWell[0]->setColor(QColor(255, 0, 0));
    Q_EMIT dialog.ColorWell[0]->ColorChange(QColor(255, 0, 0));
    EXPECT_EQ(dialog.TextField[1]->text(), "#FF0000");
    dialog.TextField[5]->setText("ab");
    dialog.TextField[5]->setCursorPosition(2);
    Q_EMIT dialog.InsertBtn[1]->activated(1);
    EXPECT_EQ(dialog.TextField[5]->text(), "abtwo");
    dialog.TextField[3]->setText("old");
    Q_EMIT dialog.ListBtn[0]->activated(1);
    EXPECT_EQ(dialog.TextField[3]->text(), "right");
    EXPECT_EQ(dialog.TextField[2]->text(), "");

    ScriptedPrompts prompts;
    prompts.answer(dir.path() + "/src/pages/img.png").answer(QString());
    dialog.FileBtn[0]->click();
    EXPECT_EQ(dialog.TextField[4]->text(), "../img.png");
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].dialog.title, "Select Source File");
    EXPECT_EQ(prompts.asked()[0].dialog.acceptLabel, "Select");
    dialog.FileBtn[0]->click();  // cancelled: the field stays
    EXPECT_EQ(dialog.TextField[4]->text(), "../img.png");
}

TEST_F(PluginTest, FileFinderLinks) {
    const QString s = dir.path() + "/a/src";
    for (const char* folder : {"/a/src/pages/sub/img", "/a/src/pages/img", "/a/src2", "/b"})
        QDir().mkpath(dir.path() + folder);
    const QString page = s + "/pages/sub/page.html";
    const struct {
        QString file, page, link;
    } cases[] = {
        {s + "/pages/sub/a.png", page, "a.png"},
        {s + "/pages/sub/img/a.png", page, "img/a.png"},
        {s + "/logo.png", page, "../../logo.png"},
        {s + "/pages/a.png", page, "../a.png"},
        {s + "/pages/img/a.png", page, "../../pages/img/a.png"},
        {s + "/img/a.png", s + "/index.html", "img/a.png"},
        {s + "/a.png", s + "/index.html", "a.png"},
        {s + "/pages/sub/My Pic & Co.png", page, "My%20Pic%20%26%20Co.png"},
        {dir.path() + "/a/src2/x y.png", page, "file://" + dir.path() + "/a/src2/x%20y.png"},
        {dir.path() + "/b/c&d.png", page, "file://" + dir.path() + "/b/c%26d.png"},
    };
    for (const auto& c : cases) {
        testfiles::write(c.file, "x");
        EXPECT_EQ(PluginFiles::fileLink(c.file, s, c.page), c.link) << c.file.toStdString();
    }
}

TEST_F(PluginTest, MenusFromAFolderMissingACategory) {
    const QString folder = dir.path() + "/Code Plugins";
    for (const QString& category : PluginFiles::categories())
        if (category != "CSS")
            QDir().mkpath(folder + "/" + category);
    writePlugin(folder, "Format", "B", "DefineTag(\"b\", true, 0);\n");
    testfiles::write(folder + "/Format/Upper.QPC", "x");
    testfiles::write(folder + "/Format/mid.qpc.bak", "x");
    testfiles::write(folder + "/Format/notes.txt", "x");
    ScriptedPrompts prompts;
    prompts.answer(1);
    const auto menus = PluginFiles::buildMenus(folder);
    ASSERT_TRUE(menus);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The selected plugin category folder cannot be found.");
    EXPECT_EQ((*menus)[1].names, (QStringList{"B", "mid.bak", "Upper"}));
    EXPECT_TRUE((*menus)[4].names.isEmpty());

    prompts.answer(1);
    EXPECT_FALSE(PluginFiles::buildMenus(dir.path() + "/none"));
    EXPECT_EQ(prompts.alerts().back().message, "The Code Plugins folder cannot be found.");

    // The ".bak" item is listed but cannot be run.
    FakeTarget target;
    PluginRunner runner(target);
    prompts.answer(1);
    runner.LoadPlugin(folder, "mid.bak", "Format");
    EXPECT_EQ(prompts.alerts().back().message, "The selected plugin cannot be opened.");
    runner.LoadPlugin(folder, "B", "Format");
    EXPECT_EQ(target.selection, "<b></b>");
}

// A plugin named in ISO-2022-JP is listed in Japanese and runs from that text.
TEST_F(PluginTest, APluginNamedInAJapaneseEncodingIsListedReadableAndRuns) {
    const QString folder = dir.path() + "/Code Plugins";
    for (const QString& category : PluginFiles::categories())
        QDir().mkpath(folder + "/" + category);
    const QString listed = QFile::decodeName("\x1b$BF|K\\8l\x1b(B");  // "日本語"
    writePlugin(folder, "Format", listed, "DefineTag(\"b\", true, 0);\n");
    const auto menus = PluginFiles::buildMenus(folder);
    ASSERT_TRUE(menus);
    const QString shown = QString::fromUtf16(u"\u65e5\u672c\u8a9e");
    EXPECT_EQ((*menus)[1].names, QStringList{shown});
    FakeTarget target;
    PluginRunner runner(target);
    ScriptedPrompts prompts;
    runner.LoadPlugin(folder, shown, "Format");
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(target.selection, "<b></b>");
}

// A FIFO, a link to a device and a folder are refused at once, never read.
TEST_F(PluginTest, APluginThatIsNotARegularFileIsRefused) {
    const QString folder = dir.path() + "/Code Plugins";
    ASSERT_TRUE(QDir().mkpath(folder + "/Format/Folder.qpc"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/Format/Pipe.qpc").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/Format/Zero.qpc"));
    FakeTarget target;
    PluginRunner runner(target);
    ScriptedPrompts prompts;
    for (const char* name : {"Pipe", "Zero", "Folder"}) {
        EXPECT_FALSE(PluginFiles::read(folder + "/Format/" + name + ".qpc")) << name;
        prompts.answer(1);
        runner.LoadPlugin(folder, name, "Format");
        EXPECT_EQ(prompts.alerts().back().message, "The selected plugin cannot be opened.");
    }
    EXPECT_TRUE(target.selection.isEmpty());
}

TEST_F(PluginTest, ScriptErrorsAreReportedWithTheirLine) {
    const QString folder = dir.path();
    writePlugin(folder, "Page", "Broken", "DefineTag(\"p\", true, \n");
    writePlugin(folder, "Page", "Thrower", "DefineTag(\"p\", true, 1);\r\nAddTextField(1, \"a\", \"b\");\r\n"
                                           "nosuch();\r\nAddTextField(2, \"c\", \"d\");\r\n");
    writePlugin(folder, "Page", "NoTag", "var x = 1;\nAddTextField(1, \"a\", \"b\");\n");
    FakeTarget target;
    PluginRunner runner(target);
    ScriptedPrompts prompts;
    prompts.answer(1);
    runner.LoadPlugin(folder, "Broken", "Page");
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].message.startsWith("Plugin Error: "));
    EXPECT_TRUE(prompts.alerts()[0].message.endsWith(" at Line 1"));
    EXPECT_EQ(prompts.alerts()[0].explanation, "Please report this error to the Plugin Author.");
    EXPECT_TRUE(runner.PlugEngine.lastError->compile);
    EXPECT_EQ(prompts.asked().size(), 1u);

    int rows = -1;
    prompts.answer(1).answer(ScriptedPrompts::ModalScript([&](QDialog* d) {
        rows = int(static_cast<CodePlugin*>(d)->AttNameDict.size());
        return 0;
    }));
    runner.LoadPlugin(folder, "Thrower", "Page");
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(prompts.alerts().back().message.right(10), " at Line 2");
    EXPECT_FALSE(runner.PlugEngine.lastError->compile);

    // A declaration line without DefineTag opens no dialog, even after a dialog kind.
    const size_t asked = prompts.asked().size();
    runner.LoadPlugin(folder, "NoTag", "Page");
    EXPECT_EQ(prompts.asked().size(), asked);
    EXPECT_EQ(runner.plugwindow, 0);
}

TEST_F(PluginTest, ALoopingPluginIsStopped) {
    PluginEngine::timeLimit = std::chrono::milliseconds(200);
    const QString folder = dir.path();
    writePlugin(folder, "Special", "Loop", "DefineTag(\"x\", false, 3);\nwhile (true) {}\n");
    writePlugin(folder, "Special", "Wrap", "DefineTag(\"kbd\", true, 0);\n");
    FakeTarget target;
    PluginRunner runner(target);
    ScriptedPrompts prompts;
    bool shown = false;
    prompts.answer(1).answer(ScriptedPrompts::ModalScript([&](QDialog*) {
        shown = true;
        return 0;
    }));
    runner.LoadPlugin(folder, "Loop", "Special");
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_TRUE(prompts.alerts()[0].message.startsWith(
        "Plugin Error: The script ran longer than 5 seconds and was stopped. at Line"));
    EXPECT_TRUE(shown);
    target.selection = "Enter";
    runner.LoadPlugin(folder, "Wrap", "Special");
    EXPECT_EQ(target.selection, "<kbd>Enter</kbd>");
}

TEST_F(PluginTest, BrokenRowNumberingNeverCrashes) {
    CodePlugin dialog;
    dialog.winkind = 1;
    dialog.htmltag = "i";
    dialog.AddTextField(2, "a", "first");
    dialog.AddTextField(2, "b", "second");
    dialog.AddTextField(7, "c", "seventh");
    dialog.TextField[2]->setText("x");
    dialog.TextField[7]->setText("y");
    EXPECT_EQ(dialog.insertionText(), "<i second=\"x\" seventh=\"y\">");
    dialog.TextField[7]->deleteLater();
    delete dialog.TextField[7].data();
    EXPECT_EQ(dialog.insertionText(), "<i second=\"x\">");
}

TEST_F(PluginTest, PlugInfoAndClosingKeys) {
    CodePlugin dialog;
    dialog.AddPlugInfo("T", "a ^word^ b", "Me", "");
    EXPECT_EQ(dialog.windowTitle(), "T");
    EXPECT_EQ(dialog.PlugInfo->text(), "a \"word\" b");
    EXPECT_EQ(dialog.AuthorName->text(), "Me");
    dialog.show();
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "w");
    QCoreApplication::sendEvent(&dialog, &w);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
