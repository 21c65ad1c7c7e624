// Every line is coloured as a fresh field colours it, whatever edits came
// before and whether the highlighter finished between them or not.
#include "EditDifferential.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<const HighlightDefinition> definitionNamed(const QString& name) {
    for (const auto& [key, source] : editdiff::definitionSources())
        if (key == name)
            return loadSyntaxDefinition(source);
    return nullptr;
}

class HighlightAfterEditsTest : public ::testing::Test {
protected:
    void use(const QString& name) {
        definition = definitionNamed(name);
        ASSERT_TRUE(definition) << name.toStdString();
        editdiff::prepare(field, definition);
        editdiff::prepare(fresh, definition);
    }
    std::shared_ptr<const HighlightDefinition> definition;
    editdiff::Field field;
    editdiff::Field fresh;
};

struct EditCase {
    const char* name;
    const char* definition;
    QString text;
    std::function<void(editdiff::Field&)> edits;
};

void colour(editdiff::Field& field) {
    field.lineHighlighter()->runToEnd();
}

// The caret's x at every offset, as clicks and caret moves measure it.
void measure(editdiff::Field& field) {
    for (int i = 0; i < field.lineManager()->Count(); ++i)
        editdiff::caretXs(field, *field.lineManager()->getLine(i));
}

QString padded(QString text, int length) {
    while (text.size() < length)
        text.insert(text.size() / 2, QLatin1Char('x'));
    return text;
}

// A minified line of script and markup of the given length.
QString minified(int length) {
    QString text;
    while (text.size() < length)
        text += QStringLiteral("function f(a){return e[/x/]<b>a</b>;}<script>var s=\"t\";</script>if(e[/y/])g();");
    return text.left(length);
}

// One of the words, tags, comments, strings, script, tabs and wide
// characters a minified page is made of.
QString minifiedPiece(QRandomGenerator& random) {
    static const QStringList pieces = {
        QStringLiteral("function"), QStringLiteral(" "), QStringLiteral("e[/"), QStringLiteral("/x/"),
        QStringLiteral("<script>"), QStringLiteral("</script>"), QStringLiteral("<a href=\"p.html\">"),
        QStringLiteral("</a>"), QStringLiteral("\"str\""), QStringLiteral("'s'"), QStringLiteral("<!--"),
        QStringLiteral("-->"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral(";"), QStringLiteral("var "),
        QStringLiteral("return "), QStringLiteral("abc"), QStringLiteral("e"), QStringLiteral("1.5"),
        QStringLiteral("&amp;"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("("),
        QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("="), QStringLiteral("&&"),
        QStringLiteral("?"), QStringLiteral(":"), QStringLiteral(","), QStringLiteral("."), QStringLiteral("/*"),
        QStringLiteral("*/"), QStringLiteral("//"), QStringLiteral("`"), QStringLiteral("${"), QStringLiteral("\\"),
        QStringLiteral("<style>"), QStringLiteral("</style>"), QStringLiteral("<?php "), QStringLiteral("?>"),
        QStringLiteral("<p class=\"c\">"), QStringLiteral("</p>"), QStringLiteral("\t"), QStringLiteral("if("),
        QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("lorem ipsum"), QString::fromUtf16(u"\u00e9"),
        QString::fromUtf16(u"\u4e2d"), QString::fromUtf16(u"\U0001F600"), QStringLiteral("<!DOCTYPE html>")};
    return pieces[int(random.bounded(pieces.size()))];
}

// Pieces put together at random on one line, as a minifier leaves a page.
QString minifiedMix(QRandomGenerator& random, int length) {
    QString text;
    while (text.size() < length)
        text += minifiedPiece(random);
    return text.left(length);
}

// Edits that once left lines coloured as they were before an edit above them.
TEST_F(HighlightAfterEditsTest, EditedLinesAreColouredAsAFreshFieldColoursThem) {
    const QString page = QStringLiteral("<p>one</p>\n<!-- two -->\n<b class=\"x\">x</b>\n<i>end</i>\n<p>five</p>");
    const QString style = padded(QStringLiteral("/* site */\n@media print {\n  p { color: 'red' }\n}\n"
                                                "a { margin: 0 }\n"),
                                 504);
    const EditCase cases[] = {
        {"a deletion and a paste in one group, undone", "html", QStringLiteral("\n\n{"),
         [](editdiff::Field& f) {
             f.Replace(0, 1, QString(), 7);
             f.Replace(f.TextLength(), 0, QStringLiteral("\r\nreturn 1.5;"), 7);
             colour(f);
             f.Undo();
         }},
        {"a key over a stretch, a slash, a deletion", "html", padded(page, 68),
         [](editdiff::Field& f) {
             f.Replace(37, 11, QStringLiteral("k"), 1);
             colour(f);
             f.Replace(f.TextLength(), 0, QStringLiteral("/"), 2);
             f.Replace(48, 8, QString(), 3);
         }},
        {"a replacement near the end and five undos", "style", style,
         [](editdiff::Field& f) {
             f.Replace(496, 3, QStringLiteral("@m"), 1);
             colour(f);
             const int total = f.TextLength();
             f.setSelStart(total - 19);
             f.setSelLength(19);
             f.key(editdiff::Field::KeyAction::Text, QStringLiteral("-"));
             for (int i = 0; i < 5; ++i)
                 f.Undo();
         }},
        {"line ends replaced by blanks, undone", "html", page,
         [](editdiff::Field& f) {
             f.ReplaceAll(QStringLiteral("\n"), QStringLiteral(" "), false, 1, {});
             colour(f);
             f.Undo();
         }},
        {"keys typed while the highlighter is busy", "script",
         QStringLiteral("/* a\nb\nc */\nfunction f() {\n  return `${x}\n`;\n}\n") + page,
         [](editdiff::Field& f) {
             f.Replace(0, 2, QString(), 1);
             f.lineHighlighter()->runSteps(1);
             f.Replace(3, 0, QStringLiteral("\r\n\r\n"), 2);
             f.lineHighlighter()->runSteps(2);
             f.Replace(0, 0, QStringLiteral("/*"), 3);
             f.lineHighlighter()->runSteps(3);
             f.Replace(20, 6, QString(), 4);
         }},
    };
    for (const EditCase& c : cases) {
        use(QString::fromLatin1(c.definition));
        field.setText(c.text);
        colour(field);
        c.edits(field);
        EXPECT_EQ(editdiff::difference(field, fresh), "") << c.name;
    }
}

// The caret is placed (every x measured) after an edit, before the line is
// coloured again; once coloured, the caret stands where a fresh field puts
// it at every offset.
TEST(CaretAfterEditsTest, CaretStandsWhereAFreshFieldPutsIt) {
    const EditCase cases[] = {
        {"a key deleting inside a block comment before a tab", "script", QStringLiteral("a/*bc*/b\tx"),
         [](editdiff::Field& f) {
             f.setSelStart(4);
             f.setSelLength(0);
             f.key(editdiff::Field::KeyAction::Delete);
             measure(f);
         }},
        {"an empty replace, then a letter before a tab in one group", "html", QStringLiteral("ab\tc"),
         [](editdiff::Field& f) {
             f.Replace(2, 0, QString(), 1);
             f.Replace(1, 0, QStringLiteral("x"), 1);
             measure(f);
         }},
        {"a Replace All over a long minified line, coloured before and after", "html", minified(2048),
         [](editdiff::Field& f) {
             f.ReplaceAll(QStringLiteral("e[/"), QStringLiteral("</script>"), false, 1, {});
             colour(f);
         }},
        {"a Replace All over a long minified line, measured, then coloured", "script", minified(3241),
         [](editdiff::Field& f) {
             f.ReplaceAll(QStringLiteral("e[/"), QStringLiteral("</script>"), false, 1, {});
             measure(f);
             colour(f);
         }},
        // The line is not the longest, so only the runs before the caret
        // were measured, one by one, and the key's colouring replaces one.
        {"a key in a long last line of few runs, measured near its end", "html",
         QString(3000, QLatin1Char('w')) + QStringLiteral("\n<b>") + QString(1050, QLatin1Char('w')) +
             QStringLiteral("</b> ") + QString(1050, QLatin1Char('v')) + QStringLiteral(" end"),
         [](editdiff::Field& f) {
             TextLine& line = *f.lineManager()->getLine(1);
             f.XposForOffset(line, line.textEnd() - 2);
             f.Replace(line.offset + 20, 3, QStringLiteral("xyzzy"), 1);
             colour(f);
         }},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        editdiff::Field field, fresh;
        const auto definition = definitionNamed(QString::fromLatin1(c.definition));
        editdiff::prepare(field, definition);
        editdiff::prepare(fresh, definition);
        field.setText(c.text);
        colour(field);
        c.edits(field);
        EXPECT_EQ(editdiff::difference(field, fresh), "") << c.name;
    }
}

// Replace All over long minified lines of every kind, the lines coloured,
// measured or left between the replacements: once coloured, every line
// holds the runs, and the caret the x at every offset, a fresh field gives.
TEST_F(HighlightAfterEditsTest, ReplaceAllOverLongMinifiedLinesLeavesTheCaretWhereAFreshFieldPutsIt) {
    const struct {
        const char* definition;
        int length;
        quint32 seed;
    } lines[] = {
        {"html", 2048, 1}, {"html", 2048, 2}, {"html", 2600, 3}, {"html", 3241, 4}, {"html", 3241, 5},
        {"html", 5000, 6}, {"script", 2048, 7}, {"script", 3241, 8}, {"html", 2600, 9}, {"html", 9000, 10},
    };
    for (const auto& line : lines) {
        use(QString::fromLatin1(line.definition));
        QRandomGenerator random(line.seed);
        field.setText(minifiedMix(random, line.length));
        colour(field);
        for (int k = 0; k < 3; ++k) {
            // A piece of the text or of the mix, replaced by a piece or nothing.
            const QString text = field.Text();
            const QString term = random.bounded(2) ? minifiedPiece(random)
                                                   : text.mid(int(random.bounded(text.size())), 1 + int(random.bounded(3)));
            const QString replacement = random.bounded(4) == 0 ? QString() : minifiedPiece(random);
            field.ReplaceAll(term, replacement, false, 100 + k, {});
            const int then = int(random.bounded(3));
            if (then == 0)
                colour(field);
            else if (then == 1)
                measure(field);
        }
        EXPECT_EQ(editdiff::difference(field, fresh), "") << line.definition << ", seed " << line.seed;
    }
}

// Right after every step, before any colouring, and again after some of
// the line is coloured or all of it, the caret stands and a click lands
// where a fresh field puts them at every offset, on short lines and on
// long minified ones (whose colouring resumes around the edits).
TEST_F(HighlightAfterEditsTest, CaretAndClicksFollowTheTextBeforeAndAfterColouring) {
    const QString line = minified(2600);
    const struct {
        const char* definition;
        QString text;
        quint32 seed;
        int steps;
    } sessions[] = {
        {"html", QStringLiteral("<html>\n<!-- c -->\r\n<p a=\"1\">x</p>\r{\n  `t`\n}\n"), 67, 300},
        {"script", QStringLiteral("function f() {\n\treturn `${x}`; // x\n}\n/* a */ b\n"), 68, 300},
        {"html", line, 69, 60},
        {"script", line + QStringLiteral("\n") + line.left(300), 70, 40},
    };
    for (const auto& session : sessions) {
        use(QString::fromLatin1(session.definition));
        field.setText(session.text);
        colour(field);
        QRandomGenerator random(session.seed);
        const auto next = [&](int bound) { return bound <= 1 ? 0 : int(random.bounded(bound)); };
        int eventID = 1000;
        for (int i = 0; i < session.steps; ++i) {
            editdiff::step(field, next, eventID);
            ASSERT_EQ(editdiff::caretDifference(field, fresh), "")
                << session.definition << ", seed " << session.seed << ", step " << i << ", before colouring";
            const int how = next(3);
            editdiff::letHighlighterRun(field, how);
            if (how != 2) {
                ASSERT_EQ(editdiff::caretDifference(field, fresh), "")
                    << session.definition << ", seed " << session.seed << ", step " << i << ", coloured " << how;
            }
        }
        EXPECT_EQ(editdiff::difference(field, fresh), "") << session.definition << ", seed " << session.seed;
    }
}

// Random sessions over every definition: typing, deleting, pasting, Return,
// line ends of all kinds, pairs and lone surrogates, Replace All, Undo and
// Redo, the highlighter finishing between some steps and not others. Each
// comparison covers the caret's x at every offset too.
TEST_F(HighlightAfterEditsTest, RandomEditSessionsMatchAFreshField) {
    const struct {
        quint32 seed;
        int steps;
        bool everyStep;  // compared after every step, else after a third
    } sessions[] = {{55, 700, false}, {20261218, 700, false}, {7, 700, false}, {61, 400, true}};
    const QString start = QStringLiteral("<html>\n<!-- c -->\r\n<p a=\"1\">x</p>\r{\n  `t`\n}\n");
    for (const auto& [name, source] : editdiff::definitionSources()) {
        for (const auto& session : sessions) {
            use(name);
            field.setText(start);
            QRandomGenerator random(session.seed);
            const auto next = [&](int bound) { return bound <= 1 ? 0 : int(random.bounded(bound)); };
            int eventID = 1000;
            for (int i = 0; i < session.steps; ++i) {
                editdiff::step(field, next, eventID);
                // Half the steps read the caret's x at every offset before
                // the lines are coloured again, as a paint or a click does.
                if (next(2) == 0)
                    measure(field);
                const int how = session.everyStep ? 0 : next(3);
                if (how == 0) {
                    const std::string diff = editdiff::difference(field, fresh);
                    ASSERT_EQ(diff, "") << name.toStdString() << ", seed " << session.seed << ", step " << i;
                } else {
                    editdiff::letHighlighterRun(field, how);
                }
            }
            EXPECT_EQ(editdiff::difference(field, fresh), "") << name.toStdString() << ", seed " << session.seed;
        }
    }
}

}  // namespace
