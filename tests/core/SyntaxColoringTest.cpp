/*
 * Turns colour channels into hex strings, checks the XML highlight definition built from them, and
 * follows that text through a replaceable loader to the installed definition. The colours, loader,
 * source text and installed definition are globals in QPGlobals that outlive a call, so the last
 * test sets what it relies on before each initialisation. Both ways of building the text are
 * compared with one golden file, so they must use the same four colours.
 */
#include "core/QPGlobals.h"
#include "core/SyntaxColoring.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

// The text model's class is not part of this library; a stand-in is enough
// to see which object ends up installed.
class HighlightDefinition {
public:
    QString text;
};

TEST(SyntaxColoring, GetHTMLColor) {
    struct Case {
        int r, g, b;
        const char* text;
    };
    // Two hex digits per channel is a minimum, not a limit: 9 is padded to "09", while 256 is
    // neither clamped nor wrapped and becomes "100", giving the seven digits of "#1000000".
    const Case cases[] = {
        {0, 0, 204, "#0000CC"},   {9, 10, 11, "#090A0B"}, {255, 255, 255, "#FFFFFF"},
        {256, 0, 0, "#1000000"},  {0, 0, 0, "#000000"},   {171, 205, 239, "#ABCDEF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QPGlobals::GetHTMLColor(c.r, c.g, c.b), c.text);
}

TEST(SyntaxColoring, DefinitionTextMatchesGolden) {
    const QString text = QPGlobals::HTMLSyntaxDefinitionText("#0000CC", "#990099", "#009900",
                                                             "#808080");
    EXPECT_EQ(text.toUtf8(), testfiles::read(testfiles::fixture("core/html-syntax-definition.xml")));
    EXPECT_EQ(text.count('\n'), 41);
    EXPECT_TRUE(text.endsWith("</highlightDefinition>\n"));

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.toUtf8().constData()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "highlightDefinition");
    EXPECT_STREQ(root.attribute("version").value(), "1.1");
    // The parser decodes entities, so the raw text must hold &lt; for the pattern to come back
    // with a plain <.
    EXPECT_TRUE(QString::fromUtf8(root.child_value("blockStartMarker"))
                    .contains("(&lt;(?i:head") == false);  // escapes resolved when read
    EXPECT_TRUE(QString::fromUtf8(root.child_value("blockStartMarker")).startsWith("(?x)\n(<(?i:head"));
}

TEST(SyntaxColoring, InitializeUsesTheColourSettings) {
    // In hex 204 is CC, 153 is 99 and 128 is 80, which gives the four strings passed directly in
    // the test above.
    QPGlobals::ckeyred = 0, QPGlobals::ckeygreen = 0, QPGlobals::ckeyblue = 204;
    QPGlobals::cattred = 153, QPGlobals::cattgreen = 0, QPGlobals::cattblue = 153;
    QPGlobals::cvalred = 0, QPGlobals::cvalgreen = 153, QPGlobals::cvalblue = 0;
    QPGlobals::ccmtred = 128, QPGlobals::ccmtgreen = 128, QPGlobals::ccmtblue = 128;

    // No text model connected: the text is built, the definition stays empty.
    QPGlobals::LoadHighlightDefinition = nullptr;
    QPGlobals::HTMLSyntaxDefinition.reset();
    QPGlobals::InitializeSyntaxColoring();
    EXPECT_EQ(QPGlobals::HTMLSyntaxDefinitionSource.toUtf8(),
              testfiles::read(testfiles::fixture("core/html-syntax-definition.xml")));
    EXPECT_FALSE(QPGlobals::HTMLSyntaxDefinition);

    // A loader that succeeds replaces the definition with a new object.
    QPGlobals::LoadHighlightDefinition = [](const QString& text) {
        auto d = std::make_shared<HighlightDefinition>();
        d->text = text;
        return d;
    };
    QPGlobals::InitializeSyntaxColoring();
    // This copy keeps the first object alive, so the next one cannot reuse its address and the
    // inequality below is meaningful.
    const std::shared_ptr<HighlightDefinition> first = QPGlobals::HTMLSyntaxDefinition;
    ASSERT_TRUE(first);
    // 1 is padded to "01", so the comment colour becomes "#018080".
    QPGlobals::ccmtred = 1;
    QPGlobals::InitializeSyntaxColoring();
    ASSERT_TRUE(QPGlobals::HTMLSyntaxDefinition);
    EXPECT_NE(QPGlobals::HTMLSyntaxDefinition, first);
    EXPECT_TRUE(QPGlobals::HTMLSyntaxDefinition->text.contains("\"#018080\""));
    EXPECT_TRUE(first->text.contains("\"#808080\""));  // held windows keep theirs

    // A loader that fails: one warning, the old definition stays.
    const std::shared_ptr<HighlightDefinition> current = QPGlobals::HTMLSyntaxDefinition;
    // An empty pointer is how a loader reports failure.
    QPGlobals::LoadHighlightDefinition = [](const QString&) {
        return std::shared_ptr<HighlightDefinition>();
    };
    ScriptedPrompts prompts;
    prompts.answer(1);
    QPGlobals::InitializeSyntaxColoring();
    ASSERT_EQ(prompts.alerts().size(), 1u);
    EXPECT_EQ(prompts.alerts()[0].message, "HTML Syntax Color Definitions could not be loaded.");
    EXPECT_EQ(prompts.alerts()[0].explanation,
              "Please report this error to " + QPGlobals::supportcontact);
    EXPECT_EQ(QPGlobals::HTMLSyntaxDefinition, current);
    QPGlobals::LoadHighlightDefinition = nullptr;
}
