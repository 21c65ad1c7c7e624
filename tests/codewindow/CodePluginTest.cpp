/*
 * Tests the code plugins, which are script files ending in .qpc that insert markup into a page.
 * PluginFiles lists and reads them, and PluginRunner::LoadPlugin runs the script through
 * PluginEngine. For a plugin kind other than 0 it then opens a CodePlugin dialog, whose
 * ApplyBtn_Action builds the text from its rows and gives it to the PluginTarget. Here a
 * FakeTarget receives that text, and ScriptedPrompts answers alerts and dialogs in the order
 * queued, with a ModalScript acting as the user of a dialog. Answers must therefore be queued in
 * the order the run will ask for them.
 */
#include "app/MenuGlobals.h"
#include "app/PlugFileBtn.h"
#include "app/PlugInsertBtn.h"
#include "app/PlugListBtn.h"
#include "app/SmartColorWell.h"
#include "codewindow/CodePlugin.h"
#include "codewindow/PluginEngine.h"
#include "codewindow/PluginFiles.h"
#include "codewindow/PluginRunner.h"
#include "core/ExternalUrl.h"
#include "core/Mnemonics.h"
#include "support/LayoutStyle.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QDirIterator>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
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
    // The selection is both input and output: a plugin reads it as the marked text, and the
    // inserted markup then takes its place. A second run on the same target would wrap the first
    // result unless the test sets the selection again.
    QString before, selection, after;
    QString source = "/nonexistent/src", page = "/nonexistent/src/index.html";
    // Counts the calls, so a test can tell that nothing was inserted from an insertion that left
    // the text the same or empty.
    int replacements = 0;
    QString selectedText() const override { return selection; }
    void replaceSelection(const QString& text) override {
        selection = text;
        ++replacements;
    }
    QString sourceFolder() const override { return source; }
    QString pageFile() const override { return page; }
};

// QP_SOURCE_DIR has to be defined by the build as a string literal, because it is joined to the
// path by literal concatenation.
const QString kShipped = QStringLiteral(QP_SOURCE_DIR "/resources/Code Plugins");

// Creates folder/category/name.qpc, the layout PluginFiles and PluginRunner read. A failed ASSERT
// leaves only this helper, not the test that called it.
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
    // Limits that hold for the shipped plugins: a dialog is 500 wide, and none may need more than
    // 400 in height.
    EXPECT_LE(plugin->height(), 400);
    EXPECT_EQ(plugin->width(), 500);
    // Only empty fields are filled, with "v1" for row 1 and so on, so defaults set by the script
    // stay in the result. The map entry can be null once its control is destroyed, hence the test
    // of the pointer.
    for (auto& [index, field] : plugin->TextField)
        if (field && field->text().isEmpty())
            field->setText(QStringLiteral("v%1").arg(index));
    // A style rule without a selector is refused with an alert and not inserted, so kind 2 needs
    // one here. The caller's pattern expects exactly "p.note".
    if (plugin->winkind == 2)
        plugin->CSSField->setText("p.note");
    plugin->ApplyBtn_Action();
    return plugin->result();
}

class PluginTest : public ::testing::Test {
protected:
    // The time limit is static and shared by every engine. It is set before and after each test,
    // so a test that shortens it cannot affect another one.
    void SetUp() override { PluginEngine::timeLimit = std::chrono::milliseconds(5000); }
    void TearDown() override { PluginEngine::timeLimit = std::chrono::milliseconds(5000); }
    QTemporaryDir dir;
};

// A control's place in its dialog (the buttons stand in a button box).
int top(const QWidget* w) {
    // A button's own y() is relative to the button box. Mapping to the window gives a figure that
    // can be compared with the dialog's height and its labels.
    return w->mapTo(w->window(), QPoint()).y();
}
int x(const QWidget* w) {
    return w->mapTo(w->window(), QPoint()).x();
}

// The wrapper element gives the text a single root, so bare text and several elements side by side
// are accepted. A tag left open still fails: "<r><br></r>" closes r while br is open. Callers must
// therefore adapt HTML's unclosed elements first.
bool parsesAsMarkup(const QString& text) {
    pugi::xml_document doc;
    const QByteArray wrapped = ("<r>" + text + "</r>").toUtf8();
    return doc.load_buffer(wrapped.constData(), wrapped.size(),
                           (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment)
        .status == pugi::status_ok;
}

}  // namespace

// Every shipped plugin, given the values a user typically enters (through
// the row's colour well, pop-up or file button where it has one), writes
// exactly this markup.
TEST_F(PluginTest, EveryShippedPluginWritesItsExpectedMarkup) {
    struct Case {
        const char* plugin;  // "Category/Name"
        QString selection;
        // A row that is not named here keeps the default its script gave it. For Forms/Text Input
        // only rows 2 and 3 are set, yet type="text" from row 1 is in the expected markup. An
        // empty string clears a row on purpose.
        std::map<int, QString> values;  // row or block index -> value
        QString selector;
        QString expected;
    };
    const Case cases[] = {
        {"CSS/Background Rule", "", {{1, "#FFFFFF"}, {2, "images/picture.png"}, {3, "no-repeat"}}, "body",
         "body { background-color: #FFFFFF; background-image: url(images/picture.png); "
         "background-repeat: no-repeat; }"},
        {"CSS/Box Rule", "", {{1, "0 auto"}, {2, "4px"}, {3, "1px solid #CCCCCC"}, {4, "80%"}}, "div.box",
         "div.box { margin: 0 auto; padding: 4px; border: 1px solid #CCCCCC; width: 80%; }"},
        {"CSS/Link Rule", "", {{1, "#0033FF"}, {2, "underline"}}, "a:hover",
         "a:hover { color: #0033FF; text-decoration: underline; }"},
        {"CSS/List Rule", "", {{1, "square"}, {2, "inside"}}, "ul.steps",
         "ul.steps { list-style-type: square; list-style-position: inside; }"},
        {"CSS/Print Media Block", "", {}, "", "@media print {\n  body { font-size: 11pt; }\n}\n"},
        {"CSS/Text Rule", "", {{1, "Verdana, sans-serif"}, {2, "12px"}, {3, "#333333"}, {4, "bold"}}, "h1",
         "h1 { font-family: Verdana, sans-serif; font-size: 12px; color: #333333; font-weight: bold; }"},
        {"Format/Bold", "Save", {}, "", "<strong>Save</strong>"},
        {"Format/Code", "main()", {}, "", "<code>main()</code>"},
        {"Format/Heading", "Getting Started", {{1, "start"}}, "", "<h2 id=\"start\">Getting Started</h2>"},
        {"Format/Italic", "note", {}, "", "<em>note</em>"},
        {"Format/Line Break", "", {}, "", "<br>"},
        {"Format/Paragraph", "Text.", {{1, "intro"}, {2, "text-align: center"}}, "",
         "<p class=\"intro\" style=\"text-align: center\">Text.</p>"},
        {"Forms/Button", "Send", {{1, "submit"}, {2, "send"}}, "",
         "<button type=\"submit\" name=\"send\">Send</button>"},
        {"Forms/Check Box", "", {{2, "agree"}, {3, "yes"}}, "",
         "<input type=\"checkbox\" name=\"agree\" value=\"yes\">"},
        {"Forms/Form", "", {{1, "search.php"}, {2, "get"}}, "",
         "<form action=\"search.php\" method=\"get\"></form>"},
        {"Forms/Label", "Name", {{1, "name"}}, "", "<label for=\"name\">Name</label>"},
        {"Forms/Pop-up Menu", "", {}, "",
         "<select name=\"choice\">\n<option>One</option>\n<option>Two</option>\n"
         "<option>Three</option>\n</select>\n"},
        {"Forms/Text Input", "", {{2, "q"}, {3, "30"}}, "", "<input type=\"text\" name=\"q\" size=\"30\">"},
        {"Objects/Anchor", "", {{1, "top"}}, "", "<a id=\"top\"></a>"},
        {"Objects/Audio", "", {{1, "media/chime.mp3"}}, "",
         "<audio src=\"media/chime.mp3\" controls=\"controls\"></audio>"},
        {"Objects/Horizontal Rule", "", {}, "", "<hr>"},
        {"Objects/Link", "Index", {{1, "pages/index.html"}, {2, "_blank"}, {3, "The index"}}, "",
         "<a href=\"pages/index.html\" target=\"_blank\" title=\"The index\">Index</a>"},
        {"Objects/Picture", "", {{1, "images/logo.png"}, {2, "Logo"}, {3, "120"}, {4, "40"}}, "",
         "<img src=\"images/logo.png\" alt=\"Logo\" width=\"120\" height=\"40\">"},
        {"Objects/Video", "", {{1, "media/tour.mp4"}, {2, "640"}, {3, "360"}}, "",
         "<video src=\"media/tour.mp4\" width=\"640\" height=\"360\" controls=\"controls\"></video>"},
        {"Page/Comment", "", {}, "", "<!-- Comment -->"},
        {"Page/Meta Description", "", {{2, "How to start"}}, "",
         "<meta name=\"description\" content=\"How to start\">"},
        {"Page/Page Skeleton", "", {}, "",
         "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=UTF-8\">\n<title>Untitled</title>\n<link rel=\"stylesheet\" href=\"styles.css\">\n"
         "</head>\n<body>\n\n</body>\n</html>\n"},
        {"Page/Script Link", "", {{1, "scripts/app.js"}, {2, "defer"}}, "",
         "<script src=\"scripts/app.js\" defer=\"defer\"></script>"},
        {"Page/Style Sheet Link", "", {{2, "styles.css"}, {3, "screen"}}, "",
         "<link rel=\"stylesheet\" href=\"styles.css\" media=\"screen\">"},
        {"Page/Title", "My Title", {}, "", "<title>My Title</title>"},
        {"Special/Abbreviation", "HTML", {{1, "HyperText Markup Language"}}, "",
         "<abbr title=\"HyperText Markup Language\">HTML</abbr>"},
        {"Special/Character Reference", "", {{1, ""}, {3, ""}}, "", "&mdash;"},
        {"Special/Copyright", "", {}, "", "&copy; 2026 "},
        {"Special/Definition Term", "widget", {{1, "widget"}, {2, "glossary"}}, "",
         "<dfn id=\"widget\" class=\"glossary\">widget</dfn>"},
        {"Special/Keyboard Key", "Enter", {}, "", "<kbd>Enter</kbd>"},
        {"Special/Non-breaking Space", "", {}, "", "&nbsp;"},
        {"Style/Division", "", {{2, "sidebar"}}, "", "<div class=\"sidebar\"></div>"},
        {"Style/Font Colour", "Warning", {{1, "#FF0000"}}, "", "<font color=\"#FF0000\">Warning</font>"},
        {"Style/Inline Style", "p { margin: 0; }", {{2, "screen"}}, "",
         "<style type=\"text/css\" media=\"screen\">p { margin: 0; }</style>"},
        {"Style/Note Box", "", {}, "", "<div class=\"note\">\n<p><strong>Note:</strong> </p>\n</div>\n"},
        {"Style/Span", "word", {{2, "font-weight: bold; "}}, "",
         "<span style=\"font-weight: bold; \">word</span>"},
        {"Tables/Caption", "Prices", {}, "", "<caption>Prices</caption>"},
        {"Tables/Header Cell", "Name", {{1, "col"}}, "", "<th scope=\"col\">Name</th>"},
        {"Tables/Table Cell", "42", {{1, "2"}, {3, "#EEEEEE"}}, "",
         "<td colspan=\"2\" bgcolor=\"#EEEEEE\">42</td>"},
        {"Tables/Table Row", "", {{2, "top"}}, "", "<tr valign=\"top\"></tr>"},
        {"Tables/Table", "", {{3, "Prices by year"}}, "",
         "<table border=\"1\" width=\"100%\" summary=\"Prices by year\"></table>"},
        {"Tables/Two by Two Table", "", {}, "",
         "<table border=\"1\">\n<tr><th>Heading</th><th>Heading</th></tr>\n"
         "<tr><td>Cell</td><td>Cell</td></tr>\n</table>\n"},
    };

    // Every shipped plugin has its case.
    QStringList shipped, covered;
    const auto menus = PluginFiles::buildMenus(kShipped);
    // An empty result means the plugin folder was not found; stopping here keeps the loop below
    // from dereferencing it.
    ASSERT_TRUE(menus);
    for (const auto& menu : *menus)
        for (const QString& name : menu.names)
            shipped << menu.category + "/" + name;
    for (const Case& c : cases)
        covered << QString::fromUtf8(c.plugin);
    // The table and the menus are in different orders, so both are sorted before comparing. Since
    // these are lists and not sets, a plugin with two cases fails as well as one with none, and
    // the joined text shows which name differs.
    shipped.sort();
    covered.sort();
    EXPECT_EQ(covered.join('\n').toStdString(), shipped.join('\n').toStdString());

    // The target gets a real source folder, with the page directly inside it, so a file chosen
    // below it is written as a relative link such as "images/logo.png".
    const QString source = dir.path() + "/src";
    QDir().mkpath(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        // Splits at the first slash: "CSS/Box Rule" gives the category "CSS" and the name "Box
        // Rule".
        const QString category = QString::fromUtf8(c.plugin).section('/', 0, 0);
        const QString name = QString::fromUtf8(c.plugin).section('/', 1);
        ScriptedPrompts prompts;
        FakeTarget target;
        target.source = source;
        target.page = source + "/index.html";
        target.selection = c.selection;
        PluginRunner runner(target);
        // The script runs inside LoadPlugin below, while the locals it captures by reference are
        // still alive. For a plugin without a dialog it is never called and stays queued.
        prompts.answer(ScriptedPrompts::ModalScript([&](QDialog* d) {
            auto* p = qobject_cast<CodePlugin*>(d);
            for (const auto& [index, value] : c.values) {
                // Companion controls are kept per family in the order they were added, not by row
                // number, so the one for a row is found through its dspindex. The return type is
                // the family's element type, which lets a missing control come back as null and
                // the chain below move on to the next family.
                const auto own = [index](const auto& family) -> std::decay_t<decltype(family)>::value_type {
                    for (const auto& control : family)
                        if (control->dspindex == index)
                            return control;
                    return nullptr;
                };
                // Kind 3 has text blocks in place of rows, so its values go to BlockField and no
                // companion is looked up.
                if (p->winkind == 3) {
                    p->BlockField[index]->setPlainText(value);
                } else if (auto* well = own(p->ColorWell)) {
                    well->setColor(QColor(value));
                    // Setting the colour and sending the signal by hand has the effect of the user
                    // picking it; the dialog's own handler then writes the text into the row's
                    // field.
                    Q_EMIT well->ColorChange(well->getColor());
                } else if (auto* list = own(p->ListBtn)) {
                    // findText gives -1 for a text the list lacks, so a case may only use values
                    // the plugin really offers.
                    EXPECT_GE(list->findText(value), 0) << value.toStdString();
                    Q_EMIT list->activated(list->findText(value));
                } else if (auto* insert = own(p->InsertBtn)) {
                    EXPECT_GE(insert->findText(value), 0) << value.toStdString();
                    Q_EMIT insert->activated(insert->findText(value));
                } else if (auto* button = own(p->FileBtn)) {
                    // The chosen file has to exist on disk, and its answer has to be queued before
                    // the click, because the click opens the file dialog and waits for the result.
                    QDir().mkpath(QFileInfo(source + "/" + value).path());
                    testfiles::write(source + "/" + value, "x");
                    prompts.answer(source + "/" + value);
                    button->click();
                } else {
                    p->TextField[index]->setText(value);
                }
            }
            if (!c.selector.isEmpty())
                p->CSSField->setText(c.selector);
            p->ApplyBtn_Action();
            return p->result();
        }));
        runner.LoadPlugin(kShipped, name, category);
        EXPECT_TRUE(prompts.alerts().empty());
        EXPECT_EQ(target.replacements, 1);
        EXPECT_EQ(target.selection, c.expected);
        // For kind 0 no dialog opens, so the queued script is left over and allAnswered() is
        // false. For the other kinds it must have been used. Comparing the two catches both a
        // dialog that is missing and one that should not appear.
        EXPECT_EQ(prompts.allAnswered(), runner.plugwindow != 0);
    }
}

TEST_F(PluginTest, EveryShippedPluginRunsAndInsertsMarkupThatParses) {
    const auto menus = PluginFiles::buildMenus(kShipped);
    ASSERT_TRUE(menus);
    ASSERT_EQ(menus->size(), 8u);
    // Gathered over all shipped plugins and checked at the end, so the set as a whole must use
    // each dialog kind and each row function at least once.
    std::set<int> kinds;
    std::set<QString> rowKinds;
    for (const auto& menu : *menus) {
        EXPECT_GE(menu.names.size(), 5) << menu.category.toStdString();
        for (const QString& name : menu.names) {
            SCOPED_TRACE((menu.category + "/" + name).toStdString());
            const QString content =
                QString::fromUtf8(testfiles::read(kShipped + "/" + menu.category + "/" + name + ".qpc"));
            // The scripts are searched as text. "AddTextField(" includes its bracket so that a
            // call of AddTextFieldValue does not count as one.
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
                // Kind 2 must give "p.note { name: value; name: value; }", with each declaration
                // closed by a semicolon and no stray braces or semicolons inside a value.
                EXPECT_TRUE(QRegularExpression(R"(^p\.note \{( [\w-]+: [^;{}]+;)* \}$)")
                                .match(text).hasMatch()) << text.toStdString();
            } else if (menu.category == "CSS") {
                // The CSS plugins that are not of kind 2 write blocks of their own shape, so only
                // the balance of the braces is checked.
                EXPECT_EQ(text.count('{'), text.count('}'));
            } else if (text.count('<') == 1 && text.endsWith('>') && !text.startsWith("<!--")) {
                // A lone tag such as "<br>" is valid HTML but not well-formed XML. Turning its end
                // into "/>" lets the XML parser check its name, attributes and quotes.
                EXPECT_TRUE(parsesAsMarkup(QString(text).replace(QRegularExpression(">$"), "/>")))
                    << text.toStdString();
            } else {
                QString markup = text;
                // The doctype and the meta and link elements have no closing tags in HTML and
                // would fail the XML parse, so they are taken out before the rest is checked.
                markup.remove("<!DOCTYPE html>").remove(QRegularExpression("<(meta|link)[^>]*>"));
                EXPECT_TRUE(parsesAsMarkup(markup)) << text.toStdString();
            }
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(rowKinds.size(), 7u);
}

TEST_F(PluginTest, InsertionOfEachKind) {
    // Kind 1 builds a tag. Row 2 is left empty, so its target attribute does not appear at all,
    // and the marked text goes between the opening and closing tags.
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
    // The value is written as typed, quotes and angle brackets included. Without isclosetag only
    // the opening tag is produced.
    tag.TextField[1]->setText("a\"<b>");
    tag.isclosetag = false;
    tag.markedtext.clear();
    EXPECT_EQ(tag.insertionText(), "<a href=\"a\"<b>\">");

    CodePlugin rule;
    rule.winkind = 2;
    rule.htmltag = "Selector";
    // The selector row takes the first place at y 62, so the rule's own rows begin one step of 50
    // lower, at y 112.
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
        // The empty selector raises an alert that needs an answer. The dialog then stays
        // unaccepted and the target untouched, and the same dialog can be applied again once the
        // selector is filled.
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
    // insertionText() itself does not check the selector; that happens in ApplyBtn_Action. The
    // result is the marked text "x", the selector of two spaces, then " { }" with no declarations,
    // which makes three spaces before the brace.
    rule.markedtext = "x";
    rule.TextField[1]->clear();
    rule.TextField[2]->clear();
    rule.CSSField->setText("  ");
    EXPECT_EQ(rule.insertionText(), "x   { }");

    CodePlugin blocks;
    blocks.winkind = 3;
    // Kind 3 ignores attribute rows: nothing is recorded in AttNameDict.
    blocks.AddTextField(1, "ignored", "x");
    EXPECT_TRUE(blocks.AttNameDict.empty());
    // In a block's text a caret becomes a double quote and "||" becomes a line break. The marked
    // text comes first, then the blocks in order; the empty second block adds nothing.
    blocks.AddTextBlock(1, 100, "^one^||two");
    blocks.AddTextBlock(2, 60, "");
    blocks.markedtext = "S";
    EXPECT_EQ(blocks.insertionText(), "S\"one\"\ntwo");
    EXPECT_EQ(blocks.BlockField[1]->y(), 42);
    // The first block starts at 42 and is 100 high, and a gap of 10 puts the second at 152. That
    // one ends at 212, and 55 below it for the author and the buttons gives the height of 267.
    EXPECT_EQ(blocks.BlockField[2]->y(), 152);
    blocks.PlugResize();
    EXPECT_EQ(blocks.height(), 267);
    EXPECT_EQ(blocks.AuthorLabel->y(), 226);
    EXPECT_EQ(top(blocks.ApplyBtn), 230);

    CodePlugin other;
    // With a kind the dialog does not know, Insert still closes it as accepted but writes nothing.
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
    // With no rows the dialog is 87 high. The author lines and buttons keep fixed distances from
    // the bottom edge: 41 for the label, 26 for the name and 37 for the buttons. The second dialog
    // below, 187 high, shows the same distances.
    EXPECT_EQ(empty.size(), QSize(500, 87));
    EXPECT_EQ(empty.AuthorLabel->y(), 46);
    EXPECT_EQ(empty.AuthorName->y(), 61);
    EXPECT_EQ(top(empty.CancelBtn), 50);
    EXPECT_EQ(top(empty.ApplyBtn), 50);
    // The two buttons, 90 wide, fill 296 to 488 in the desktop's order.
    const int left = std::min(x(empty.CancelBtn), x(empty.ApplyBtn));
    // Two buttons of 90 with a gap of 12 between them: one from 296 to 386, the other from 398 to
    // 488. Which one stands on the left depends on the desktop, so only the outer positions are
    // checked.
    EXPECT_EQ(left, 296);
    EXPECT_EQ(std::max(x(empty.CancelBtn), x(empty.ApplyBtn)), 398);
    EXPECT_EQ(empty.ApplyBtn->size(), QSize(90, 20));

    CodePlugin three;
    three.winkind = 1;
    three.AddTextField(1, "a", "a");
    three.AddColorPicker(2, "b", "b");
    three.AddListSelector(3, "c", "c", "x||z");
    three.PlugResize();
    // Rows stand two to a line, at x 12 and x 258, each 230 wide. A companion takes its space from
    // the field: 145 + 5 + 80 for a colour well and 203 + 5 + 22 for a list button both make 230.
    // Row 3 starts the next line, 50 lower.
    EXPECT_EQ(three.TextField[1]->geometry(), QRect(12, 62, 230, 20));
    EXPECT_EQ(three.TextField[2]->geometry(), QRect(258, 62, 145, 20));
    EXPECT_EQ(three.ColorWell[0]->geometry(), QRect(408, 62, 80, 20));
    EXPECT_EQ(three.TextField[3]->geometry(), QRect(12, 112, 203, 20));
    EXPECT_EQ(three.ListBtn[0]->geometry(), QRect(220, 112, 22, 20));
    // A list splits at every single bar, so "x||z" has an empty item in the middle. This differs
    // from a text block, where "||" means a line break.
    EXPECT_EQ(three.ListBtn[0]->count(), 3);
    EXPECT_EQ(three.ListBtn[0]->itemText(1), "");
    EXPECT_EQ(three.height(), 187);
    EXPECT_EQ(three.AuthorLabel->y(), 146);
    EXPECT_EQ(three.AuthorName->y(), 161);
    EXPECT_EQ(top(three.ApplyBtn), 150);
    EXPECT_EQ(top(three.CancelBtn), 150);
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
    // Indexes into ColorWell, InsertBtn, ListBtn and FileBtn count the controls of that family
    // only. Rows 2 and 5 both have an insert list, so InsertBtn[1] belongs to row 5.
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
    // An insert list adds its item at the cursor, so "ab" becomes "abtwo". A selector list, tried
    // next, replaces the whole text of its field.
    Q_EMIT dialog.InsertBtn[1]->activated(1);
    EXPECT_EQ(dialog.TextField[5]->text(), "abtwo");
    dialog.TextField[3]->setText("old");
    Q_EMIT dialog.ListBtn[0]->activated(1);
    EXPECT_EQ(dialog.TextField[3]->text(), "right");
    // Row 2 has an insert list too and must stay empty: using row 5's list may only change row 5.
    EXPECT_EQ(dialog.TextField[2]->text(), "");

    ScriptedPrompts prompts;
    // The first answer is a chosen file, the second an empty name, which stands for cancelling.
    // The page lies in pages/sub and the picture in pages, so the link goes up one folder.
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
    // The folder src2 is a neighbour whose path begins with the same letters as src. A file in it
    // must count as outside the source folder, which a plain comparison of path beginnings would
    // get wrong.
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

// In a style rule the file button writes the link as a CSS url(), with the
// characters that would end it escaped; in a tag it writes the link alone.
TEST_F(PluginTest, AStyleRuleTakesAChosenFileAsAUrl) {
    const QString source = dir.path() + "/src";
    QDir().mkpath(source + "/img");
    FakeTarget target;
    target.source = source;
    target.page = source + "/index.html";
    // Two steps are visible in the second case: the space is percent-encoded as in any link, then
    // the apostrophe and both brackets get a backslash. So "it's (1).png" becomes
    // "it\'s%20\(1\).png" inside url().
    const struct {
        int kind;
        QString file, text;
    } cases[] = {
        {2, "img/a.png", "url(img/a.png)"},
        {2, "img/it's (1).png", "url(img/it\\'s%20\\(1\\).png)"},
        {1, "img/a.png", "img/a.png"},
    };
    for (const auto& c : cases) {
        CodePlugin dialog;
        dialog.winkind = c.kind;
        dialog.htmltag = "p";
        dialog.PlugParent = &target;
        dialog.AddFileFinder(1, "Picture", "background-image");
        ASSERT_EQ(dialog.FileBtn.size(), 1u);
        testfiles::write(source + "/" + c.file, "x");
        ScriptedPrompts prompts;
        prompts.answer(source + "/" + c.file);
        dialog.FileBtn[0]->click();
        EXPECT_EQ(dialog.TextField[1]->text(), c.text);
    }
}

// A script that adds rows without end makes a bounded number of controls:
// the run is stopped at its time limit and the dialog, taller than any
// screen, is refused without laying out or destroying a control per call.
TEST_F(PluginTest, ALoopAddingRowsStopsMakingControlsAtTheLimit) {
    // Shortened to keep the test quick. The alert expected below names 5 seconds all the same,
    // because its wording does not follow this value.
    PluginEngine::timeLimit = std::chrono::milliseconds(300);
    // Each round adds two rows, i and i + 1, so i goes up by 2 and the row numbers never repeat.
    writePlugin(dir.path(), "Special", "Rows",
                "DefineTag(\"x\", false, 1);\nvar i = 1;\nwhile (true) { AddTextField(i, \"r\", \"a\"); "
                "AddFileFinder(i + 1, \"f\", \"b\"); i += 2; }\n");
    writePlugin(dir.path(), "Special", "Blocks",
                "DefineTag(\"x\", false, 3);\nvar i = 1;\nwhile (true) AddTextBlock(i++, 20, \"t\");\n");
    for (const char* name : {"Rows", "Blocks"}) {
        SCOPED_TRACE(name);
        FakeTarget target;
        PluginRunner runner(target);
        ScriptedPrompts prompts;
        // Two alerts come in this order: the stopped script, then the refusal of the dialog. No
        // dialog answer is queued, because it must not open.
        prompts.answer(1).answer(1);
        runner.LoadPlugin(dir.path(), name, "Special");
        ASSERT_EQ(prompts.alerts().size(), 2u);
        EXPECT_EQ(prompts.alerts()[0].message,
                  "Plugin Error: The script ran longer than 5 seconds and was stopped.");
        EXPECT_EQ(prompts.alerts()[1].explanation,
                  "Its dialog is taller than the screen. Please report this error to the Plugin Author.");
    }
    // The controls a dialog makes, counted directly.
    CodePlugin dialog;
    dialog.winkind = 1;
    // Of 5,000 calls only the first 1,000 make a field. The dialog must still be judged too tall
    // for the screen, so the cap cannot let a runaway plugin through.
    for (int i = 1; i <= 5000; ++i)
        dialog.AddTextField(i, "r", "a");
    EXPECT_EQ(dialog.findChildren<QLineEdit*>().size(), 1000 + 1);  // and the selector field
    dialog.PlugResize();
    EXPECT_FALSE(dialog.fitsScreen());
    CodePlugin blocks;
    blocks.winkind = 3;
    // The blocks ask for a height of 0, yet the gap below each one still adds up to far more than
    // a screen.
    for (int i = 1; i <= 5000; ++i)
        blocks.AddTextBlock(i, 0, "t");
    EXPECT_EQ(blocks.findChildren<QPlainTextEdit*>().size(), 1000);
    blocks.PlugResize();
    EXPECT_FALSE(blocks.fitsScreen());
}

// A list of millions of items holds neither the program nor its memory
// after the script: each list keeps its first 1,000 items and the script
// ends with a plugin error that says so; the dialog still opens.
TEST_F(PluginTest, AHugeListIsCappedAndReported) {
    for (const char* call : {"AddListSelector", "AddListInsert"}) {
        SCOPED_TRACE(call);
        // Repeating "i|" three million times and adding "end" gives 3,000,001 items. The short
        // list before it must keep both of its items, which shows that the cap counts per list and
        // not over the dialog.
        writePlugin(dir.path(), "Special", "Lists",
                    QString("DefineTag(\"x\", false, 1);\nAddListSelector(1, \"Few\", \"a\", \"p|q\");\n"
                            "%1(2, \"Many\", \"b\", \"i|\".repeat(3000000) + \"end\");\n"
                            "AddTextField(3, \"After\", \"c\");\n")
                        .arg(call)
                        .toUtf8());
        FakeTarget target;
        PluginRunner runner(target);
        ScriptedPrompts prompts;
        CodePlugin* shown = nullptr;
        int items = -1, fewItems = -1;
        // The alert is raised while the script runs and the dialog opens afterwards, so the
        // answers are queued in that order.
        prompts.answer(1).answer(ScriptedPrompts::ModalScript([&](QDialog* d) {
            shown = static_cast<CodePlugin*>(d);
            fewItems = shown->ListBtn.at(0)->count();
            // The short list is always ListBtn[0]. The long one is ListBtn[1] when made by
            // AddListSelector, but InsertBtn[0] when made by AddListInsert, since each family is
            // counted on its own.
            items = std::string(call) == "AddListSelector" ? shown->ListBtn.at(1)->count()
                                                           : shown->InsertBtn.at(0)->count();
            return 0;
        }));
        runner.LoadPlugin(dir.path(), "Lists", "Special");
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message.toStdString(),
                  "Plugin Error: The list \"Many\" has more than 1000 items; only the first 1000 are shown. at Line 2");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(items, 1000);
        EXPECT_EQ(fewItems, 2);
    }
    // Called directly, a list at the limit is whole.
    CodePlugin dialog;
    dialog.winkind = 1;
    QStringList thousand;
    for (int i = 0; i < 1000; ++i)
        thousand << QString::number(i);
    // Exactly 1,000 items is still within the limit, and the last one, "999", has to be there.
    dialog.AddListSelector(1, "l", "a", thousand.join('|'));
    ASSERT_EQ(dialog.ListBtn.size(), 1u);
    EXPECT_EQ(dialog.ListBtn[0]->count(), 1000);
    EXPECT_EQ(dialog.ListBtn[0]->itemText(999), "999");
}

TEST_F(PluginTest, MenusFromAFolderMissingACategory) {
    const QString folder = dir.path() + "/Code Plugins";
    // The CSS folder is left out. That costs one alert, but the menus of the other categories are
    // still built.
    for (const QString& category : PluginFiles::categories())
        if (category != "CSS")
            QDir().mkpath(folder + "/" + category);
    writePlugin(folder, "Format", "B", "DefineTag(\"b\", true, 0);\n");
    // The extension is matched without regard to case, so "Upper.QPC" is listed. In "mid.qpc.bak"
    // the ".qpc" is removed from the middle, which leaves "mid.bak". A file without ".qpc" in its
    // name is not listed.
    testfiles::write(folder + "/Format/Upper.QPC", "x");
    testfiles::write(folder + "/Format/mid.qpc.bak", "x");
    testfiles::write(folder + "/Format/notes.txt", "x");
    ScriptedPrompts prompts;
    prompts.answer(1);
    const auto menus = PluginFiles::buildMenus(folder);
    ASSERT_TRUE(menus);
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The selected plugin category folder cannot be found.");
    // Index 1 is the Format category. The names are sorted without regard to case; byte order
    // would put "Upper" before "mid.bak".
    EXPECT_EQ((*menus)[1].names, (QStringList{"B", "mid.bak", "Upper"}));
    EXPECT_TRUE((*menus)[4].names.isEmpty());

    prompts.answer(1);
    // Unlike a missing category, a missing plugin folder gives no menus at all.
    EXPECT_FALSE(PluginFiles::buildMenus(dir.path() + "/none"));
    EXPECT_EQ(prompts.alerts().back().message, "The Code Plugins folder cannot be found.");

    // The ".bak" item is listed but cannot be run.
    FakeTarget target;
    PluginRunner runner(target);
    prompts.answer(1);
    runner.LoadPlugin(folder, "mid.bak", "Format");
    EXPECT_EQ(prompts.alerts().back().message, "The selected plugin cannot be opened.");
    // The runner still works after a refused plugin. A kind 0 plugin needs no dialog and wraps the
    // selection, which is empty here, at once.
    runner.LoadPlugin(folder, "B", "Format");
    EXPECT_EQ(target.selection, "<b></b>");
}

// A plugin named in ISO-2022-JP is listed in Japanese and runs from that text.
TEST_F(PluginTest, APluginNamedInAJapaneseEncodingIsListedReadableAndRuns) {
    const QString folder = dir.path() + "/Code Plugins";
    // All categories exist, so building the menus raises no alert and no answer is needed.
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
    // The runner is given the readable name from the menu, not the name on disk, and has to find
    // the file from it.
    runner.LoadPlugin(folder, shown, "Format");
    EXPECT_TRUE(prompts.alerts().empty());
    EXPECT_EQ(target.selection, "<b></b>");
}

// A FIFO, a link to a device and a folder are refused at once, never read.
TEST_F(PluginTest, APluginThatIsNotARegularFileIsRefused) {
    const QString folder = dir.path() + "/Code Plugins";
    ASSERT_TRUE(QDir().mkpath(folder + "/Format/Folder.qpc"));
    // Opening a FIFO that has no writer blocks, and /dev/zero never ends, so a plain read would
    // hang the test on either one. The type must be checked before any reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/Format/Pipe.qpc").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/Format/Zero.qpc"));
    FakeTarget target;
    PluginRunner runner(target);
    ScriptedPrompts prompts;
    for (const char* name : {"Pipe", "Zero", "Folder"}) {
        // PluginFiles::read is tried directly and raises no alert; the answer queued after it is
        // for LoadPlugin alone.
        EXPECT_FALSE(PluginFiles::read(folder + "/Format/" + name + ".qpc")) << name;
        prompts.answer(1);
        runner.LoadPlugin(folder, name, "Format");
        EXPECT_EQ(prompts.alerts().back().message, "The selected plugin cannot be opened.");
    }
    EXPECT_TRUE(target.selection.isEmpty());
}

TEST_F(PluginTest, ScriptErrorsAreReportedWithTheirLine) {
    const QString folder = dir.path();
    // Three ways to fail: a declaration that does not parse, a body that throws after its first
    // row, and a first line that never calls DefineTag. The second uses CRLF line ends, which must
    // count as one line each.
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
    // The alert is the only prompt: a plugin whose declaration fails opens no dialog.
    EXPECT_EQ(prompts.asked().size(), 1u);

    int rows = -1;
    // The declaration of this plugin succeeded, so its dialog still opens after the alert, with
    // the one row that was added before the error.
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
    // The same runner is used on purpose: the run before left a dialog kind in plugwindow, and it
    // has to be back at 0 before this script is judged.
    runner.LoadPlugin(folder, "NoTag", "Page");
    EXPECT_EQ(prompts.asked().size(), asked);
    EXPECT_EQ(runner.plugwindow, 0);
}

TEST_F(PluginTest, ALoopingPluginIsStopped) {
    PluginEngine::timeLimit = std::chrono::milliseconds(200);
    const QString folder = dir.path();
    // The endless loop is in the body, after a declaration that succeeded. The dialog therefore
    // still opens once the script has been stopped and the alert answered.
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
    // The stopped run has no line to name.
    EXPECT_EQ(prompts.alerts()[0].message,
              "Plugin Error: The script ran longer than 5 seconds and was stopped.");
    EXPECT_TRUE(shown);
    target.selection = "Enter";
    // The next plugin runs normally on the same runner, so stopping a script must not leave the
    // engine in a stopped state.
    runner.LoadPlugin(folder, "Wrap", "Special");
    EXPECT_EQ(target.selection, "<kbd>Enter</kbd>");
}

TEST_F(PluginTest, BrokenRowNumberingNeverCrashes) {
    CodePlugin dialog;
    dialog.winkind = 1;
    dialog.htmltag = "i";
    // Two rows claim index 2 and the later one wins, so the attribute is named "second". The gap
    // between 2 and 7 is skipped.
    dialog.AddTextField(2, "a", "first");
    dialog.AddTextField(2, "b", "second");
    dialog.AddTextField(7, "c", "seventh");
    dialog.TextField[2]->setText("x");
    dialog.TextField[7]->setText("y");
    EXPECT_EQ(dialog.insertionText(), "<i second=\"x\" seventh=\"y\">");
    dialog.TextField[7]->deleteLater();
    // The field is destroyed at once although a deferred deletion is already pending; Qt drops
    // that request together with the object. The pointer in TextField turns null, and the row is
    // left out instead of being read.
    delete dialog.TextField[7].data();
    EXPECT_EQ(dialog.insertionText(), "<i second=\"x\">");
}

TEST_F(PluginTest, PlugInfoAndClosingKeys) {
    CodePlugin dialog;
    // As in text blocks, a caret in a plugin's description is shown as a double quote.
    dialog.AddPlugInfo("T", "a ^word^ b", "Me", "");
    EXPECT_EQ(dialog.windowTitle(), "T");
    EXPECT_EQ(dialog.PlugInfo->text(), "a \"word\" b");
    EXPECT_EQ(dialog.AuthorName->text(), "Me");
    dialog.show();
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "w");
    // The event is sent and not posted, so it has been handled by the time the visibility is
    // checked. Ctrl+W counts as cancelling.
    QCoreApplication::sendEvent(&dialog, &w);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

namespace {

// Shows the dialog, waits until it is active and gives the focused widget.
QWidget* focusWhenActive(QWidget* dialog) {
    // A widget only has the focus while its window is active, and activation comes from the window
    // system some time after show(). If that never happens the null result makes the caller's
    // comparison fail.
    dialog->show();
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog))
        return nullptr;
    return QApplication::focusWidget();
}

}  // namespace

// After the script, the first row's field has the focus; Tab visits the
// rows in index order (each field, then its companion: a colour well, a file
// button, a list), then Insert, then
// Cancel; Return presses Insert.
TEST_F(PluginTest, TheFirstFieldHasTheFocusAndTabEndsOnInsertThenCancel) {
    // One row of each sort: a plain field, then fields with a colour well, a file button and a
    // list, so the Tab order meets each of these companions.
    writePlugin(dir.path(), "Objects", "Rows",
                "DefineTag(\"x\", true, 1);\n"
                "AddTextField(1, \"Title\", \"title\");\n"
                "AddColorPicker(2, \"Colour\", \"color\");\n"
                "AddFileFinder(3, \"File\", \"src\");\n"
                "AddListSelector(4, \"Align\", \"align\", \"left|right\");\n");
    writePlugin(dir.path(), "CSS", "Rule",
                "DefineTag(\"Selector\", false, 2);\nAddTextField(1, \"Colour\", \"color\");\n");
    writePlugin(dir.path(), "Special", "Blocks",
                "DefineTag(\"x\", false, 3);\nAddTextBlock(1, 40, \"a\");\nAddTextBlock(2, 40, \"b\");\n");
    writePlugin(dir.path(), "Special", "Bare", "DefineTag(\"x\", false, 1);\n");
    ScriptedPrompts prompts;
    FakeTarget target;
    target.selection = "S";
    PluginRunner runner(target);

    prompts.answer(ScriptedPrompts::ModalScript([&](QDialog* d) {
        auto* p = qobject_cast<CodePlugin*>(d);
        EXPECT_EQ(focusWhenActive(p), p->TextField[1].data());
        // The list starts at the second field because the focus is on the first one before the
        // first Tab. It ends on the first field again, which shows that the chain is closed and
        // holds nothing else.
        const QList<QWidget*> order{p->TextField[2], p->ColorWell[0], p->TextField[3], p->FileBtn[0],
                                    p->TextField[4], p->ListBtn[0],   p->ApplyBtn,
                                    p->CancelBtn,    p->TextField[1]};
        for (qsizetype i = 0; i < order.size(); ++i) {
            // The key goes to whichever widget has the focus now, since the focus moves with each
            // round.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
        }
        // If the focus ended elsewhere, the typing below would go to the wrong control, so the
        // script leaves early with a result that is not accepted.
        if (QApplication::focusWidget() != p->TextField[1]) {
            ADD_FAILURE() << "the focus did not come round to the first field";
            return 0;
        }
        // Typing goes into the field; Space does not press a button.
        QTest::keyClicks(QApplication::focusWidget(), "My Title");
        EXPECT_TRUE(p->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(p->isVisible());
        return p->result();
    }));
    runner.LoadPlugin(dir.path(), "Rows", "Objects");
    // Rows 2 to 4 were left empty and add no attributes. The marked "S" stands between the tags.
    EXPECT_EQ(target.selection, "<x title=\"My Title\">S</x>");

    // A CSS rule starts on its selector; text blocks on the first block; a
    // dialog without rows on Insert.
    const std::pair<const char*, const char*> others[] = {
        {"CSS", "Rule"}, {"Special", "Blocks"}, {"Special", "Bare"}};
    for (const auto& [category, name] : others) {
        SCOPED_TRACE(name);
        prompts.answer(ScriptedPrompts::ModalScript([](QDialog* d) {
            auto* p = qobject_cast<CodePlugin*>(d);
            // The expected first control depends on the kind: the selector for 2, the first block
            // for 3, and Insert for a kind 1 dialog without rows.
            QWidget* first = p->winkind == 2 ? static_cast<QWidget*>(p->CSSField)
                             : p->winkind == 3 ? static_cast<QWidget*>(p->BlockField[1].data())
                                               : p->ApplyBtn;
            EXPECT_EQ(focusWhenActive(p), first);
            // From the selector, Tab leads to the first row of the rule.
            if (p->winkind == 2) {
                QTest::keyClick(p->CSSField, Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), p->TextField[1].data());
            }
            p->reject();
            return p->result();
        }));
        runner.LoadPlugin(dir.path(), name, category);
    }
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(prompts.alerts().empty());
}

// In a text block Tab and Return are text; Ctrl+Tab moves on and
// Ctrl+Return inserts, as the block's tooltip says.
TEST_F(PluginTest, TextBlocksKeepTabAndReturnAndCtrlLeavesOrInserts) {
    writePlugin(dir.path(), "Special", "Blocks", "DefineTag(\"x\", false, 3);\nAddTextBlock(1, 60, \"a\");\n");
    ScriptedPrompts prompts;
    FakeTarget target;
    target.selection = "S";
    PluginRunner runner(target);
    QString typed;
    prompts.answer(ScriptedPrompts::ModalScript([&](QDialog* d) {
        auto* p = qobject_cast<CodePlugin*>(d);
        QPlainTextEdit* block = p->BlockField[1];
        EXPECT_EQ(focusWhenActive(p), block);
        EXPECT_TRUE(block->toolTip().contains("Ctrl+Tab"));
        EXPECT_TRUE(block->toolTip().contains("Ctrl+Return"));
        QTest::keyClick(block, Qt::Key_Tab);
        QTest::keyClick(block, Qt::Key_Return);
        QTest::keyClicks(block, "b");
        typed = block->toPlainText();
        // The cursor starts before the existing "a", so the tab, the line break and "b" are all
        // placed in front of it.
        EXPECT_EQ(typed, "\t\nba");
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), block);
        QTest::keyClick(block, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_NE(QApplication::focusWidget(), block);
        EXPECT_TRUE(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        // Ctrl+Tab has moved the focus to a button, so the block needs it back before Ctrl+Return
        // is tried from inside the block.
        block->setFocus();
        QTest::keyClick(block, Qt::Key_Return, Qt::ControlModifier);
        // Ctrl+Return must insert without adding a line break to the block first, or the markup
        // would gain an empty line.
        EXPECT_EQ(block->toPlainText(), typed);
        EXPECT_FALSE(p->isVisible());
        return p->result();
    }));
    runner.LoadPlugin(dir.path(), "Blocks", "Special");
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(target.replacements, 1);
    EXPECT_TRUE(target.selection.endsWith(typed)) << target.selection.toStdString();
}

// The fixed Tab chain ends on the buttons as they stand on screen, under
// every desktop's order.
TEST_F(PluginTest, TabReachesTheButtonsInTheirOrderOnScreen) {
    for (const auto layout : {QDialogButtonBox::WinLayout, QDialogButtonBox::KdeLayout, QDialogButtonBox::GnomeLayout}) {
        SCOPED_TRACE(int(layout));
        // Declared before the dialog so that it is destroyed after it: setStyle() does not take
        // ownership, and the button box uses the style until it goes.
        LayoutStyle style(layout);
        CodePlugin dialog;
        dialog.ButtonBox->setStyle(&style);
        dialog.winkind = 1;
        dialog.AddTextField(1, "Title", "title");
        dialog.PlugResize();
        dialog.focusFirstRow();
        // Both buttons share the button box as parent, so their x() values can be compared
        // directly. The order is read from the laid-out dialog because it changes with the layout.
        QPushButton* left = dialog.ApplyBtn->x() < dialog.CancelBtn->x() ? dialog.ApplyBtn : dialog.CancelBtn;
        QPushButton* right = left == dialog.ApplyBtn ? dialog.CancelBtn : dialog.ApplyBtn;
        EXPECT_EQ(dialog.TextField[1]->nextInFocusChain(), left);
        EXPECT_EQ(left->nextInFocusChain(), right);
        EXPECT_FALSE(mnemonicOf(dialog.ApplyBtn->text()).isNull());
        // The two shortcut letters must differ, or Alt with that letter could not tell Insert from
        // Cancel.
        EXPECT_NE(mnemonicOf(dialog.ApplyBtn->text()), mnemonicOf(dialog.CancelBtn->text()));
    }
}

// Insert and Cancel stand in a button box with their roles; Insert is the
// default button.
TEST_F(PluginTest, InsertAndCancelCarryTheirRoles) {
    CodePlugin dialog;
    // The roles are what a button box uses to place its buttons in each desktop's order, so a
    // wrong role would move the button as well as change its meaning.
    EXPECT_EQ(dialog.ButtonBox->buttonRole(dialog.ApplyBtn), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(dialog.ButtonBox->buttonRole(dialog.CancelBtn), QDialogButtonBox::RejectRole);
    EXPECT_TRUE(dialog.ApplyBtn->isDefault());
    EXPECT_EQ(dialog.ApplyBtn->text(), "Insert");
    EXPECT_EQ(dialog.CancelBtn->text(), "Cancel");
}

// Any exception ends a run as a run-time error, whatever value was thrown;
// the headline names the line where there is one.
TEST_F(PluginTest, EveryExceptionIsARunTimeError) {
    const struct {
        const char* source;
        const char* headline;
        bool compile;
    } cases[] = {
        {"throw \"boom\";", "Plugin Error: boom at Line 1", false},
        {"var a = 1;\rthrow 42;", "Plugin Error: 42 at Line 2", false},
        {"throw {message: \"object\"};", "Plugin Error: object at Line 1", false},
        {"\n\nthrow null;", "Plugin Error: null at Line 3", false},
        {"\n(function () { throw \"inner\"; })();", "Plugin Error: inner at Line 2", false},
        {"throw new Error(\"plain\");", "Plugin Error: plain at Line 1", false},
        {"nosuch();", "Plugin Error: nosuch is not defined at Line 1", false},
        {"\nDefineTag(", "Plugin Error: 5, Expected token `)' at Line 2", true},
    };
    // None of the sources gets as far as calling a plugin function, so a bare QObject is enough as
    // the context.
    QObject context;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptedPrompts prompts;
        prompts.answer(1);
        // A new engine for each source, so lastError can only come from that run.
        PluginEngine engine;
        EXPECT_FALSE(engine.run(&context, QString::fromUtf8(c.source)));
        ASSERT_TRUE(engine.lastError.has_value());
        EXPECT_EQ(engine.lastError->compile, c.compile);
        ASSERT_EQ(prompts.alerts().size(), 1u);
        EXPECT_EQ(prompts.alerts()[0].message, c.headline);
        EXPECT_EQ(prompts.alerts()[0].explanation, "Please report this error to the Plugin Author.");
    }
    ScriptedPrompts prompts;
    PluginEngine engine;
    // A run without an error returns true, leaves lastError empty and raises no prompt.
    EXPECT_TRUE(engine.run(&context, "var done = true;"));
    EXPECT_FALSE(engine.lastError.has_value());
    EXPECT_TRUE(prompts.asked().empty());
}

// A declaration line that throws a string opens no dialog.
TEST_F(PluginTest, AThrownStringInTheDeclarationOpensNoDialog) {
    // DefineTag has already asked for a dialog of kind 1 when the same line throws. The failed
    // declaration must win; an error in a later line would still let the dialog open.
    writePlugin(dir.path(), "Page", "Throws", "DefineTag(\"p\", true, 1); throw \"boom\";\n"
                                             "AddTextField(1, \"a\", \"b\");\n");
    FakeTarget target;
    PluginRunner runner(target);
    ScriptedPrompts prompts;
    prompts.answer(1);
    runner.LoadPlugin(dir.path(), "Throws", "Page");
    EXPECT_EQ(prompts.headlines(), QStringList{"Plugin Error: boom at Line 1"});
    EXPECT_EQ(target.replacements, 0);
    EXPECT_TRUE(prompts.allAnswered());  // no dialog was asked for
}

namespace {

// Records the addresses handed to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name through the meta-object, so it has to remain a slot
    // that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

// A click on the author's name opens the plugin's own address through the
// checked opener, or the plugins page when the plugin gives none; an address
// of another kind is refused with a message.
TEST_F(PluginTest, TheAuthorNameOpensTheAuthorsLinkOrThePluginsPage) {
    UrlRecorder desktop;
    // While these handlers are set, web addresses go to the recorder and no browser is started.
    for (const char* scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    QList<QUrl> checked;
    // opener() gives access to a shared function. The replacement captures the local list, so the
    // old one has to be put back before the test returns.
    const auto previousOpener = ExternalUrl::opener();
    ExternalUrl::opener() = [&](const QUrl& url) {
        checked << url;
        return true;
    };
    const QString previousSite = MenuGlobals::makersite;
    MenuGlobals::makersite = "https://maker.test";

    // Each click gets a dialog of its own, built, shown and destroyed inside the lambda.
    const auto click = [](const QString& link) {
        CodePlugin dialog;
        dialog.AddPlugInfo("T", "d", "The Author", link);
        dialog.show();
        QTest::mouseClick(dialog.AuthorName, Qt::LeftButton);
    };
    ScriptedPrompts prompts;
    click("");
    // Without a link of its own the plugin leads to the plugins page under makersite. That address
    // goes straight to the desktop and not through the checked opener.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl("https://maker.test/quillpath/plugins.php")});
    EXPECT_TRUE(checked.isEmpty());
    click("https://author.test/plugins");
    EXPECT_EQ(checked, QList<QUrl>{QUrl("https://author.test/plugins")});
    prompts.answer(1);
    click("file:///etc/passwd");
    // Both lists keep their earlier size, so the refused address reached neither the opener nor
    // the desktop.
    EXPECT_EQ(checked.size(), 1);
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(prompts.headlines(), QStringList{"The address \"file:///etc/passwd\" cannot be opened."});

    for (const char* scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(scheme);
    ExternalUrl::opener() = previousOpener;
    MenuGlobals::makersite = previousSite;
}

// Block heights that add past int are bounded: the dialog never gets a
// negative or wrapped height, and a plugin whose dialog is taller than the
// screen is refused before it is shown.
TEST_F(PluginTest, ADialogTallerThanTheScreenIsRefused) {
    CodePlugin huge;
    huge.winkind = 3;
    // 2147483647 is the largest int, so adding even the 42 above the first block would overflow.
    // The negative height of the third block must not shrink the dialog or give a control a
    // negative height.
    huge.AddTextBlock(1, 2147483647, "a");
    huge.AddTextBlock(2, 2147483647, "b");
    huge.AddTextBlock(3, -2147483647, "c");
    huge.PlugResize();
    EXPECT_GT(huge.height(), 1000000);
    EXPECT_GE(huge.BlockField[3]->height(), 0);
    EXPECT_FALSE(huge.fitsScreen());

    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    writePlugin(dir.path(), "Special", "Tall",
                "DefineTag(\"x\", false, 3);\nAddTextBlock(1, 2147483647, \"a\");\n"
                "AddTextBlock(2, 2147483647, \"b\");\n");
    // The block is sized to fill the screen exactly: 42 lie above it and 55 below. On a screen
    // 1000 high the block is 903 and the dialog 42 + 903 + 55 = 1000, which must still be
    // accepted.
    writePlugin(dir.path(), "Special", "Fits",
                QByteArray("DefineTag(\"x\", false, 3);\nAddTextBlock(1, ") +
                    QByteArray::number(screenHeight - 42 - 55) + ", \"a\");\n");
    FakeTarget target;
    PluginRunner runner(target);
    ScriptedPrompts prompts;
    prompts.answer(1);
    runner.LoadPlugin(dir.path(), "Tall", "Special");
    // The alert is the only prompt, so the dialog was refused before it could be shown.
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "The selected plugin cannot be opened.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Its dialog is taller than the screen. Please report this error to the Plugin Author.");
    int height = 0;
    // The height is read while the dialog is open. Returning 0 rejects it, so nothing is inserted.
    prompts.answer(ScriptedPrompts::ModalScript([&height](QDialog* d) {
        height = d->height();
        return 0;
    }));
    runner.LoadPlugin(dir.path(), "Fits", "Special");
    EXPECT_EQ(height, screenHeight);
    EXPECT_TRUE(prompts.allAnswered());
}

#include "CodePluginTest.moc"
