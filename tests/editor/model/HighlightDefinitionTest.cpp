/*
 * Tests a highlight definition from its XML text to the runs it colours, the block markers that
 * give indent levels, and the symbols it finds. Many cases load a definition or add contexts by
 * hand, call highlight and compare the runs as text from describe. The context one line leaves
 * open is handed to the next, so tests over several lines depend on line order. The shipped HTML
 * markers are held against simpler rules twice: for equal answers, and for how much text their
 * attempts read. LineRegex is tested last; its matchWithin also measures that reading.
 */
#include "ModelTestSupport.h"

#include "editor/model/LineRegex.h"
#include "editor/model/SyntaxDefinitionLoader.h"

#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SyntaxColoring.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <random>
#include <gtest/gtest.h>

namespace {

// These strings go into the definition's XML and are also compared with what describe prints, so
// they carry no leading zeros: blue 0x0000CC is written #CC and green 0x008000 is #8000.
const QString kTag = QStringLiteral("#CC");
const QString kAtt = QStringLiteral("#FF0000");
const QString kVal = QStringLiteral("#8000");
const QString kCmt = QStringLiteral("#808080");

// Colours each line of a document in turn, the way the highlighter does.
std::vector<QStringList> colourLines(const HighlightDefinition& definition, const QString& text) {
    Document doc(text);
    std::vector<QStringList> result;
    // Null for the first line, which starts inside no context. After that it holds what the line
    // before left open, so a line coloured out of turn would start in the wrong state.
    HighlightContext::Ptr context;
    for (int i = 0; i < doc.lines.Count(); ++i) {
        const auto line = doc.lines.getLine(i);
        context = line->Highlight(&definition, doc.buffer, context, 0);
        result.push_back(describe(line->Words()));
    }
    return result;
}

// Builds the text describe gives for a run with neither background nor style. The type is 0 for
// text, 1 for a space, 2 for a tab and 3 for a line end.
QString run(int offset, int length, int type, const QString& colour) {
    return QStringLiteral("%1,%2,%3,%4").arg(offset).arg(length).arg(type).arg(colour);
}

TEST(HtmlDefinitionTest, LoadsTheProgramsDefinition) {
    const auto html = htmlDefinition();
    ASSERT_TRUE(html);
    EXPECT_EQ(html->Name(), QStringLiteral("HTML"));
    EXPECT_FALSE(html->CaseSensitive());
    // Four group numbers stand against three listed contexts, because white space has a context of
    // its own that Contexts() leaves out. It takes group 1 with an inner group 2; the others begin
    // at 3, 4 and 6, and the last one's inner group makes the total 7.
    EXPECT_EQ(html->SubExpressionIndex(), (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ(html->SubExpressionCount(), 7);
    ASSERT_EQ(html->Contexts().size(), 3u);
    EXPECT_EQ(html->Contexts()[1]->Name(), QStringLiteral("Tags"));
    EXPECT_EQ(html->Contexts()[1]->Contexts().size(), 3u);
    EXPECT_TRUE(html->SupportsCodeBlocks());
    EXPECT_EQ(html->BlockStartMarkers().front().second, 1);
}

// The shipped markers read a line once where the plain statement of their
// rule looks to the line's end from every start (a comment, a block tag, a
// brace, a PHP <?) or scans it lazily (the block ends anchored at the line's
// start). Each plain rule must agree with the shipped marker, in the whole
// marker and alone, on random texts and on every page the program ships or
// tests with.
struct MarkerRuleRow {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // row to row.
    const char* name;
    // Must be the exact text of the rule inside the definition's XML, with &lt; and &gt; for the
    // angle brackets and with the one leading character that joins it to the marker, since it is
    // found and replaced as plain text.
    const char* shipped;
    // Takes the place of the shipped text in the XML, so it needs the same leading character and
    // the same escapes.
    const char* plain;
    // Chooses the marker that is asked: isBlockEnd when true, isBlockStart when false.
    bool blockEnd;
    // More pieces for the random texts, for a rule the shared ones seldom
    // make match.
    std::vector<const char*> pieces = {};
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter; without
// it a failure would print the struct's raw bytes.
void PrintTo(const MarkerRuleRow& row, std::ostream* out) {
    *out << row.name;
}

class HtmlMarkerRule : public testing::TestWithParam<MarkerRuleRow> {};

// Loads the definition twice, once as shipped and once with this row's rule swapped for the plain
// one, and asks both the same question about each text. A second pair holds nothing but the one
// rule. Any difference is a fault of the rewriting, since nothing else in the two definitions
// differs.
TEST_P(HtmlMarkerRule, AgreesWithThePlainRule) {
    const MarkerRuleRow& row = GetParam();
    const QString shipped = QPGlobals::HTMLSyntaxDefinitionText(kTag, kAtt, kVal, kCmt);
    const QString fastRule = QString::fromUtf8(row.shipped);
    // If the row no longer matched the definition's text, the replacement below would change
    // nothing and the definition would be compared with itself, which always agrees.
    ASSERT_TRUE(shipped.contains(fastRule));
    QString plainText = shipped;
    plainText.replace(fastRule, QString::fromUtf8(row.plain));
    HighlightDefinition fast, plain;
    ASSERT_TRUE(fast.loadFromXml(shipped));
    ASSERT_TRUE(plain.loadFromXml(plainText));
    // Each rule also alone, where the marker's other rules cannot hide it.
    HighlightDefinition fastAlone, plainAlone;
    for (auto [d, rule] : {std::pair{&fastAlone, row.shipped}, std::pair{&plainAlone, row.plain}}) {
        // The first character only ties the rule to the rest of the marker: a '|' would add an
        // empty alternative that matches everywhere, and a '(' would stay unclosed.
        QString regex = QString::fromUtf8(rule).mid(1);  // the leading '|' or '('
        // These rules go straight to the marker lists and not through the XML reader, so the
        // escapes have to be undone here.
        regex.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        regex.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        if (row.blockEnd)
            d->addBlockEndMarker(QStringLiteral("(?x)") + regex);
        else
            d->addBlockStartMarker(QStringLiteral("(?x)") + regex, 1);
    }
    // Brings both questions to one number: 0 or 1 for a block end, the indent level for a block
    // start. Comparing the level and not just whether there is one also catches a match that gives
    // another indent.
    const auto outcome = [&](const HighlightDefinition& d, const QString& text) {
        return row.blockEnd ? int(d.isBlockEnd(text)) : d.isBlockStart(text);
    };
    // Many pieces are halves of a token, so that chance joins them into whole ones and near
    // misses: "<!--", "--" and ">" make a comment that closes at once, while "-- >" and "--\n>"
    // test the white space allowed before the bracket. Line ends of every kind and half a
    // surrogate pair are among them, because the rules must agree on such texts too.
    QStringList pieces = {
        QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("--"), QStringLiteral("-"),
        QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("!"), QStringLiteral(" "), QStringLiteral("\t"),
        QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("a"),
        QStringLiteral("<div>"), QStringLiteral("</div>"), QStringLiteral("{"), QStringLiteral("}"),
        QStringLiteral("<?php if (x):"), QStringLiteral("/*"), QString(QChar(0xD83D)),
        QString::fromUtf16(u"\U0001F600"), QStringLiteral("-- >"), QStringLiteral("--\n>"),
        QStringLiteral("<!-- #tminclude a.html -->"), QStringLiteral("<!-"), QStringLiteral("---"),
        QStringLiteral("<?"), QStringLiteral("<?php"), QStringLiteral("php"), QStringLiteral(" if "),
        QStringLiteral("if"), QStringLiteral("foreach"), QStringLiteral("for"), QStringLiteral("while"),
        QStringLiteral("endif"), QStringLiteral("endwhile"), QStringLiteral("end"), QStringLiteral(":"),
        QStringLiteral("x"), QStringLiteral("{/*"), QStringLiteral("{ /*"), QStringLiteral("*/"),
        QStringLiteral("*"), QStringLiteral("/"), QStringLiteral("?>"), QStringLiteral("\v"),
        QStringLiteral("<div "), QStringLiteral("<DL"), QStringLiteral("<tr"), QStringLiteral("<td"),
    };
    // Added to the shared pieces, not put in their place, so the row's own tokens are drawn more
    // often while still mixed with all the others.
    for (const char* piece : row.pieces)
        pieces << QString::fromUtf8(piece);
    // The seed is fixed and the standard defines this generator's sequence, so a failing round
    // comes back on the next run.
    std::mt19937 random(61);
    int matched = 0, matchedAlone = 0;
    for (int round = 0; round < 40000; ++round) {
        QString text;
        // Joins 1 to 12 pieces, since the remainder by 12 is 0 to 11. The text is never without a
        // piece, and it may hold several line ends.
        for (int k = 1 + int(random() % 12u); k > 0; --k)
            text += pieces[int(random() % unsigned(pieces.size()))];
        // The plain rule sets the expected answer; the shipped one is measured against it and
        // never the other way round.
        const int expected = outcome(plain, text);
        ASSERT_EQ(outcome(fast, text), expected) << text.toStdString();
        matched += expected != 0;
        const int alone = outcome(plainAlone, text);
        ASSERT_EQ(outcome(fastAlone, text), alone) << "alone: " << text.toStdString();
        matchedAlone += alone != 0;
    }
    // The limits are 5 and 95 percent of the 40000 rounds. A pair of rules that never matched, or
    // matched every text, would agree without proving anything.
    EXPECT_GT(matched, 2000);  // both outcomes are well represented
    EXPECT_LT(matched, 38000);
    EXPECT_GT(matchedAlone, 2000);
    EXPECT_LT(matchedAlone, 38000);
    // Counts the lines compared, so that the check at the end can tell an empty walk from a
    // successful one.
    int lines = 0;
    for (const QString& folder : {QStringLiteral(QP_FIXTURES_DIR), QStringLiteral(QP_FIXTURES_DIR "/../../resources")}) {
        QDirIterator it(folder, {QStringLiteral("*.htm*"), QStringLiteral("*.css"), QStringLiteral("*.js")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The whole page is tried first as one text, where a rule could run past a line end,
            // and then line by line.
            const QString page = QString::fromUtf8(testfiles::read(it.next()));
            ASSERT_EQ(outcome(fast, page), outcome(plain, page)) << it.filePath().toStdString();
            ASSERT_EQ(outcome(fastAlone, page), outcome(plainAlone, page)) << it.filePath().toStdString();
            for (const QString& line : page.split(QLatin1Char('\n'))) {
                ++lines;
                // split takes the '\n' away, and the markers look at the line's end, so it is put
                // back. A '\r' before it is still in the line.
                const QString text = line + QLatin1Char('\n');
                ASSERT_EQ(outcome(fast, text), outcome(plain, text))
                    << it.filePath().toStdString() << ": " << line.toStdString();
                ASSERT_EQ(outcome(fastAlone, text), outcome(plainAlone, text))
                    << it.filePath().toStdString() << ": " << line.toStdString();
            }
        }
    }
    // A folder that is not there gives an iterator without entries, and the loops above would pass
    // without comparing a line.
    EXPECT_GT(lines, 1000);
}

// The shipped forms read less in two ways. Possessive quantifiers such as *+ give nothing back, so
// a failed attempt does not go over its text again. And an attempt stops at the next possible
// start, because the attempt made there decides the same question. In "<!-- a <!-- b" the first
// attempt of CommentLeftOpen gives up at the second "<!--"; the one at 7 reaches the line's end
// and matches. The plain rule reads to the end from both.
const MarkerRuleRow kRewrittenMarkers[] = {
    {"CommentLeftOpen", R"~(|&lt;!--(?:(?!--\s*&gt;|&lt;!--).)*+(?!.))~", R"~(|&lt;!--(?!.*--\s*&gt;))~", false},
    {"CommentEndFirst",
     R"~(|^(?![^&lt;\r\n]*+(?:&lt;(?!!--)[^&lt;\r\n]*+)*+&lt;!--)[^-\r\n]*+(?:-(?!-\s*&gt;)[^-\r\n]*+)*+--\s*&gt;)~",
     R"~(|^(?!.*?&lt;!--).*?--\s*&gt;)~", true},
    {"BraceCloseFirst", R"~(|^[^{}]*+\})~", R"~(|^[^{]*\})~", true},
    {"BlockTagClosed",
     R"~((&lt;(?i:head|body|table|thead|tbody|tfoot|tr|div|select|fieldset|style|script|ul|ol|li|form|dl)\b[^&lt;&gt;\r\n]*+(?:&lt;(?!(?i:head|body|table|thead|tbody|tfoot|tr|div|select|fieldset|style|script|ul|ol|li|form|dl)\b)[^&lt;&gt;\r\n]*+)*+&gt;)~",
     R"~((&lt;(?i:head|body|table|thead|tbody|tfoot|tr|div|select|fieldset|style|script|ul|ol|li|form|dl)\b.*?&gt;)~",
     false},
    {"PhpControlColon",
     R"~(|&lt;\?(?:php)?+(?:(?!&lt;\?).)*?\b(?:if|for(?:each)?|while)\b.(?:(?!\b(?:if|for(?:each)?|while)\b)[^:\r\n])*+(?:\b(?:if|for(?:each)?|while)\b)?:)~",
     R"~(|&lt;\?(?:php)?.*\b(if|for(each)?|while)\b.+:)~", false},
    {"BraceBeforeComment",
     R"~(|\{\s*+(?:$|\?&gt;\s*$|//|/\*(?:(?:(?!\{[^\S\r\n]*/\*).)*?\*/\s*$|(?:(?!\*/|\{[^\S\r\n]*/\*).)*+(?!.))))~",
     R"~(|\{\s*($|\?&gt;\s*$|//|/\*(.*\*/\s*$|(?!.*?\*/))))~", false,
     {"{\n/*", "{\t/*", " */ ", "{ /*/"}},
    {"PhpControlEnd", R"~(|&lt;\?(?:(?!&lt;\?).)*?\bend(?:if|for(?:each)?|while)\b)~",
     R"~(|&lt;\?(?:php)?.*\bend(if|for(each)?|while)\b)~", true, {"<? ", " endif;", "endforeach", " endfor "}},
};

// Without this function the tests would be numbered, and a failure would not say which rule it
// concerns.
INSTANTIATE_TEST_SUITE_P(Rules, HtmlMarkerRule, testing::ValuesIn(kRewrittenMarkers),
                         [](const testing::TestParamInfo<MarkerRuleRow>& info) {
                             return std::string(info.param.name);
                         });

// The units given to the attempt at each start of text until its outcome no
// longer depends on the text after them (8, 16, 32, ... units), summed: how
// much of the text the attempts read, whatever the search skips.
qint64 attemptUnits(const QString& marker, const QString& text) {
    // (*ANYCRLF) makes \r, \n and \r\n all end a line for '.' and '$'. The engine accepts it only
    // at the very start of a pattern, so it goes before the marker.
    const LineRegex regex(QStringLiteral("(*ANYCRLF)") + marker, true, false);
    const int n = int(text.size());
    qint64 units = 0;
    // Makes an anchored attempt at every position, also where a real search would skip ahead, so
    // the sum does not depend on the engine's shortcuts.
    for (int at = 0; at < n; ++at) {
        int window = 8;
        // A negative answer means that more text could still change the outcome, so the window
        // doubles. An attempt that needs 20 units is tried with 8, 16 and 32 and counts as 32.
        while (at + window < n && regex.matchWithin(QStringView(text).left(at + window), at, true) < 0)
            window *= 2;
        // The last doubling can pass the end of the text: with 10 units left the window goes from
        // 8 to 16, but only 10 are counted.
        units += std::min(window, n - at);
    }
    return units;
}

// Appends whole copies of unit until the line has at least size units, so it can be longer by part
// of a copy, and then ends it with a newline. The unit must not be empty, or the loop would never
// end.
QString repeatedLine(const char* unit, int size) {
    QString line;
    while (line.size() < size)
        line += QString::fromUtf8(unit);
    return line + QLatin1Char('\n');
}

struct HostileLine {
    const char* name;
    const char* unit;  // repeated to make the line
    // The level isBlockStart must give for the repeated line, the same at each length and under
    // both sets of rules. No row's line is a block end.
    int blockStart;
};

void PrintTo(const HostileLine& row, std::ostream* out) {
    *out << row.name;
}

class HtmlMarkerWork : public testing::TestWithParam<HostileLine> {};

// On a line that makes each attempt of a plain rule read to the line's end
// (or back and forth over it), each attempt of the shipped markers stops
// where a later one decides the same: four times the line, four times the
// units the attempts read. The plain rules read the square of the line.
TEST_P(HtmlMarkerWork, AFreshSearchOfALongLineGrowsWithTheLine) {
    const HostileLine& row = GetParam();
    const auto html = htmlDefinition();
    ASSERT_TRUE(html);
    QString plainText = QPGlobals::HTMLSyntaxDefinitionText(kTag, kAtt, kVal, kCmt);
    // Here all the rules are swapped at once, unlike in the test of agreement, because the cost of
    // the whole marker is measured.
    for (const MarkerRuleRow& rule : kRewrittenMarkers)
        plainText.replace(QString::fromUtf8(rule.shipped), QString::fromUtf8(rule.plain));
    HighlightDefinition plain;
    ASSERT_TRUE(plain.loadFromXml(plainText));
    // Index 0 is the block start marker and index 1 the block end marker, in this array, in the
    // one below and in the second index of the sums.
    const QString markers[] = {html->BlockStartMarkers().front().first, html->BlockEndMarkers().front()};
    const QString plainMarkers[] = {plain.BlockStartMarkers().front().first, plain.BlockEndMarkers().front()};
    // Both markers must really differ after the replacement, or the growth measured for the plain
    // rules would be that of the shipped ones.
    ASSERT_NE(markers[0], plainMarkers[0]);
    ASSERT_NE(markers[1], plainMarkers[1]);
    qint64 units[2][2], plainUnits[2][2];
    for (const int i : {0, 1}) {
        // The second line is four times as long as the first; the growth limits below rest on this
        // factor.
        const QString line = repeatedLine(row.unit, i == 0 ? 8000 : 32000);
        EXPECT_EQ(html->isBlockStart(line), row.blockStart);
        EXPECT_FALSE(html->isBlockEnd(line));
        for (const int m : {0, 1})
            units[i][m] = attemptUnits(markers[m], line);
        // The plain rules on shorter lines, whose square is still quick.
        const QString shorter = repeatedLine(row.unit, i == 0 ? 1000 : 4000);
        // The shorter lines keep the factor of four, from 1000 to 4000. If each attempt reads to
        // the line's end, the sum is about half the square of the length: some 500 thousand units,
        // then 8 million.
        EXPECT_EQ(plain.isBlockStart(shorter), row.blockStart);
        EXPECT_FALSE(plain.isBlockEnd(shorter));
        for (const int m : {0, 1})
            plainUnits[i][m] = attemptUnits(plainMarkers[m], shorter);
    }
    // Reading that grows with the line gives a factor near 4. The limit of 5 leaves room for
    // windows that are rounded up and for lines that end in a whole copy.
    for (const int m : {0, 1})
        EXPECT_LE(units[1][m], 5 * units[0][m])
            << (m ? "end: " : "start: ") << units[0][m] << " units, then " << units[1][m];
    // The two markers are added up because a line need be costly for only one of them.
    const qint64 plainBefore = plainUnits[0][0] + plainUnits[0][1];
    const qint64 plainAfter = plainUnits[1][0] + plainUnits[1][1];
    // Growth with the line would give about 4 and growth with its square about 16, so 8 separates
    // the two. This also shows that the lines are hard enough for the limit above to mean
    // something.
    EXPECT_GT(plainAfter, 8 * plainBefore) << plainBefore << " units, then " << plainAfter;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HtmlMarkerWork,
    testing::Values(HostileLine{"PhpIfWithoutColon", "<p>lorem <?php if ($a) echo $b; ?> ipsum dolor</p>", 0},
                    HostileLine{"PhpWithoutControlWord", "<p>lorem <?php echo $a; ?> ipsum dolor sit amet</p>", 0},
                    HostileLine{"PhpIfsOnly", "<?php if ($a) ", 0},
                    HostileLine{"BraceCommentsLeftOpen", "{/* a ", 1},
                    HostileLine{"BraceCommentsClosedMidLine", "{/* a */ b ", 0},
                    HostileLine{"DivsWithoutBracket", "<div class=\"c\" ", 0}),
    [](const testing::TestParamInfo<HostileLine>& info) { return std::string(info.param.name); });

TEST(HtmlDefinitionTest, ColoursATagWithItsAttribute) {
    const auto html = htmlDefinition();
    const auto lines = colourLines(*html, QStringLiteral("<a href=\"x.html\">Home</a>\r\n"));
    // The tag is one match from 0 to 16, but its sub-contexts and its white space cut it up: "<a"
    // and ">" keep the tag's colour, "href=" and the quoted value take their own. The \r\n is a
    // single run of 2 units.
    EXPECT_EQ(lines[0], QStringList({run(0, 2, 0, kTag), run(2, 1, 1, "#0"), run(3, 5, 0, kAtt),
                                     run(8, 8, 0, kVal), run(16, 1, 0, kTag), run(17, 4, 0, "#0"),
                                     run(21, 4, 0, kTag), run(25, 2, 3, "#0")}));
    EXPECT_TRUE(lines[1].isEmpty());  // the empty last line
}

TEST(HtmlDefinitionTest, CarriesACommentOverLines) {
    const auto html = htmlDefinition();
    Document doc(QStringLiteral("a <!-- b\nc --> d\ne &amp; f"));
    ASSERT_EQ(doc.lines.Count(), 3);
    const auto l0 = doc.lines.getLine(0), l1 = doc.lines.getLine(1), l2 = doc.lines.getLine(2);
    // Highlight returns the context that is still open at the line's end. It has to be passed on
    // by hand here, because each line is coloured by a separate call.
    const auto open = l0->Highlight(html.get(), doc.buffer, nullptr, 0);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->Name(), QStringLiteral("Comment"));
    EXPECT_EQ(describe(l0->Words()), QStringList({run(0, 1, 0, "#0"), run(1, 1, 1, "#0"), run(2, 4, 0, kCmt),
                                                  run(6, 1, 1, "#0"), run(7, 1, 0, kCmt), run(8, 1, 3, "#0")}));
    // The line begins inside the comment and is coloured as such up to the end of "-->" at 4. The
    // "d" after it is ordinary text again, and null says that nothing is left open.
    EXPECT_EQ(l1->Highlight(html.get(), doc.buffer, open, 0), nullptr);
    EXPECT_EQ(describe(l1->Words()), QStringList({run(0, 1, 0, kCmt), run(1, 1, 1, "#0"), run(2, 3, 0, kCmt),
                                                  run(5, 1, 1, "#0"), run(6, 1, 0, "#0"), run(7, 1, 3, "#0")}));
    EXPECT_EQ(l2->Highlight(html.get(), doc.buffer, nullptr, 0), nullptr);
    EXPECT_EQ(describe(l2->Words()), QStringList({run(0, 1, 0, "#0"), run(1, 1, 1, "#0"), run(2, 5, 0, kTag),
                                                  run(7, 1, 1, "#0"), run(8, 1, 0, "#0")}));
    // A line inside the comment that does not close it stays inside.
    EXPECT_EQ(l2->Highlight(html.get(), doc.buffer, open, 0), open);
}

TEST(HtmlDefinitionTest, MarksBlocks) {
    const auto html = htmlDefinition();
    EXPECT_EQ(html->isBlockStart(QStringLiteral("<table border=\"0\">\r\n")), 1);
    EXPECT_EQ(html->isBlockStart(QStringLiteral("plain text\n")), 0);
    EXPECT_TRUE(html->isBlockEnd(QStringLiteral("  </TABLE>\n")));
    EXPECT_FALSE(html->isBlockEnd(QStringLiteral("<p>text</p>\n")));
    // This comment is closed in its line, so the rule for comments left open does not apply;
    // #tminclude makes it a block start through a rule of its own.
    EXPECT_EQ(html->isBlockStart(QStringLiteral("<!-- #tminclude x.html -->\r\n")), 1);
}

TEST(HtmlDefinitionTest, NonBmpTextGivesTheSameRunsAsBmpText) {
    const auto html = htmlDefinition();
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    const auto lines = colourLines(*html, QStringLiteral("<b>") + clef + QStringLiteral("</b> &lt;"));
    // Offsets and lengths are UTF-16 units. The one character after the tag takes two, so its run
    // is 3,2 and the closing tag begins at 5.
    EXPECT_EQ(lines[0], QStringList({run(0, 3, 0, kTag), run(3, 2, 0, "#0"), run(5, 4, 0, kTag),
                                     run(9, 1, 1, "#0"), run(10, 4, 0, kTag)}));
}

TEST(HtmlDefinitionTest, StartUpBuildsTheDefinitionThroughTheModel) {
    // Connected when the application object was made.
    ASSERT_TRUE(QPGlobals::LoadHighlightDefinition);
    // Cleared first, so that finding a definition afterwards proves that the start-up call
    // installed it.
    QPGlobals::HTMLSyntaxDefinition.reset();
    // 204 is 0xCC, the blue part of the tag colour expected below, and three times 0x80 gives the
    // comment colour 0x808080. These are program-wide values, and the test does not set them back.
    QPGlobals::ckeyblue = 204;
    QPGlobals::ccmtred = QPGlobals::ccmtgreen = QPGlobals::ccmtblue = 0x80;
    QPGlobals::InitializeSyntaxColoring();
    const auto installed = QPGlobals::HTMLSyntaxDefinition;
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->Name(), QStringLiteral("HTML"));
    EXPECT_EQ(installed->Contexts().size(), 3u);
    EXPECT_EQ(installed->Contexts()[0]->HighlightColor(), 0x808080u);
    EXPECT_EQ(installed->Contexts()[1]->HighlightColor(), 0x0000CCu);
    EXPECT_EQ(installed->isBlockStart(QStringLiteral("<ul>\n")), 1);
    // Text that cannot be parsed and a version that is not supported both end in a null pointer,
    // not in an exception.
    EXPECT_EQ(loadSyntaxDefinition(QStringLiteral("<broken")), nullptr);
    EXPECT_EQ(loadSyntaxDefinition(QStringLiteral("<highlightDefinition version=\"1.3\"/>")), nullptr);
}

// A definition of two contexts, the first with a group the hand count
// would miss; the second still gets its own colour.
struct NumberingCase {
    // The entry expression of the first context. The groups in it shift the number of every group
    // after it in the joined pattern.
    const char* firstPattern;
    const char* line;
    // The runs from describe, joined by single spaces.
    const char* expected;
};

class GroupNumberingTest : public ::testing::TestWithParam<NumberingCase> {};

// The second context is recognised by its group number, which is one more than all groups before
// it. Counting the first expression's groups wrongly would give "bar" the first colour or none.
TEST_P(GroupNumberingTest, LaterContextKeepsItsColour) {
    HighlightDefinition d;
    auto first = std::make_shared<HighlightContext>(false, true);
    first->setEntryRegEx(QString::fromUtf8(GetParam().firstPattern));
    first->setHighlightColor(0x111111);
    d.addContext(first);
    auto second = std::make_shared<HighlightContext>(false, true);
    second->setEntryRegEx(QStringLiteral("(bar)"));
    second->setHighlightColor(0x222222);
    d.addContext(second);
    std::vector<TextSegment> segments;
    d.highlight(QString::fromUtf8(GetParam().line), segments, nullptr);
    EXPECT_EQ(describe(segments).join(QLatin1Char(' ')).toStdString(), std::string(GetParam().expected));
}

// The third row puts two groups into the first expression, only one of which takes part in a
// match; both "foo" and "goo" must still belong to the first context. In the last row x* matches
// empty text at "a" and leaves it uncoloured, then takes "xx" at 1. "bar" stays uncoloured as
// well, because the empty match at 5 comes before the second context's turn.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupNumberingTest,
    ::testing::Values(
        NumberingCase{R"((?<n>foo))", "foo bar", "0,3,0,#111111 3,1,1,#0 4,3,0,#222222"},
        NumberingCase{R"(\\(foo))", "\\foo bar", "0,4,0,#111111 4,1,1,#0 5,3,0,#222222"},
        NumberingCase{R"((?:(f)|(g))oo)", "foo bar goo", "0,3,0,#111111 3,1,1,#0 4,3,0,#222222 7,1,1,#0 8,3,0,#111111"},
        // An expression that can match empty text: the search moves on.
        NumberingCase{R"((x*))", "axxb bar", "0,1,0,#0 1,2,0,#111111 3,1,0,#0 4,1,1,#0 5,3,0,#0"}));

TEST(HighlightDefinitionTest, NoContextsSplitsWhiteSpaceOnly) {
    HighlightDefinition d;
    std::vector<TextSegment> segments;
    // The null result means that no context is left open for the next line.
    EXPECT_EQ(d.highlight(QStringLiteral("ab\tc d\r"), segments, nullptr), nullptr);
    EXPECT_EQ(describe(segments), QStringList({"0,2,0,#0", "2,1,2,#0", "3,1,0,#0", "4,1,1,#0", "5,1,0,#0", "6,1,3,#0"}));
    segments.clear();
    EXPECT_EQ(d.highlight(QString(), segments, nullptr), nullptr);
    EXPECT_TRUE(segments.empty());
}

// The joined pattern tries its alternatives in the order the contexts were added and does not look
// for the longest. "ab" therefore wins at 0, and "abcd" can no longer match in the "cd" that
// remains.
TEST(HighlightDefinitionTest, EarlierContextWinsAtTheSamePlace) {
    HighlightDefinition d;
    auto shortOne = std::make_shared<HighlightContext>(false, true);
    shortOne->setEntryRegEx(QStringLiteral("ab"));
    shortOne->setHighlightColor(1);
    auto longOne = std::make_shared<HighlightContext>(false, true);
    longOne->setEntryRegEx(QStringLiteral("abcd"));
    longOne->setHighlightColor(2);
    d.addContext(shortOne);
    d.addContext(longOne);
    std::vector<TextSegment> segments;
    d.highlight(QStringLiteral("abcd"), segments, nullptr);
    EXPECT_EQ(describe(segments), QStringList({"0,2,0,#1", "2,2,0,#0"}));
}

// The same word in other letters takes the keyword's colour when the rule is "no" and stays plain
// when it is "yes".
TEST(HighlightDefinitionTest, KeywordsFollowTheLetterCaseRule) {
    for (const bool sensitive : {false, true}) {
        const QString xml = QStringLiteral(
                                "<highlightDefinition><name>t</name><contexts caseSensitive=\"%1\">"
                                "<highlightContext name=\"k\" highlightColor=\"#FF\"><keywords><string>if</string>"
                                "</keywords></highlightContext></contexts></highlightDefinition>")
                                .arg(sensitive ? "yes" : "no");
        HighlightDefinition d;
        ASSERT_TRUE(d.loadFromXml(xml));
        std::vector<TextSegment> segments;
        d.highlight(QStringLiteral("IF"), segments, nullptr);
        EXPECT_EQ(describe(segments), QStringList({sensitive ? "0,2,0,#0" : "0,2,0,#FF"}));
    }
}

// The quoted context is searched only inside the bracket match, which begins at 2, yet its run
// must be given from the line's start: the quote is at 5, not at 3. After the quote closes at 7
// the bracket's colour goes on until 10.
TEST(HighlightDefinitionTest, StartEndSubContextPlacesItsRunsInTheLine) {
    HighlightDefinition d;
    auto brackets = std::make_shared<HighlightContext>(false, true);
    brackets->setEntryRegEx(QStringLiteral("(\\[[^\\]]*\\])"));
    brackets->setHighlightColor(0x10);
    auto quoted = std::make_shared<HighlightContext>(false, true);
    quoted->setStartRegEx(QStringLiteral("'"));
    quoted->setEndRegEx(QStringLiteral("'"));
    quoted->setHighlightColor(0x20);
    brackets->addSubContext(quoted);
    d.addContext(brackets);
    std::vector<TextSegment> segments;
    d.highlight(QStringLiteral("x [a 'b' d] y"), segments, nullptr);
    EXPECT_EQ(describe(segments),
              QStringList({"0,1,0,#0", "1,1,1,#0", "2,2,0,#10", "4,1,1,#0", "5,3,0,#20", "8,1,1,#0",
                           "9,2,0,#10", "11,1,1,#0", "12,1,0,#0"}));
}

// The result is keyed by name, so the second "run" replaces the first. The function rule's match
// takes in the white space before the name, which is cut from the key but not from the offset: the
// space is at 32, the name at 33. The class rule has the space in its look-behind, so Box is found
// at 20 itself.
TEST(HighlightDefinitionTest, SymbolsByRuleNameAndPosition) {
    HighlightDefinition d;
    auto functions = std::make_shared<SymbolsDefinition>();
    functions->setType(QStringLiteral("function"));
    functions->setEntryRegex(QStringLiteral("(?<=function)\\s+\\w+"));
    auto classes = std::make_shared<SymbolsDefinition>();
    classes->setType(QStringLiteral("class"));
    classes->setEntryRegex(QStringLiteral("(?<=class )(\\w+)"));
    d.addSymbol(functions);
    d.addSymbol(classes);
    const SymbolMap found = d.ScanSymbols(QStringLiteral("function  run class Box function run"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.value(QStringLiteral("run")).Offset, 32);  // the later one, from its first space
    EXPECT_EQ(found.value(QStringLiteral("run")).Type, QStringLiteral("function"));
    EXPECT_EQ(found.value(QStringLiteral("Box")).Type, QStringLiteral("class"));
    EXPECT_EQ(found.value(QStringLiteral("Box")).Offset, 20);
    EXPECT_TRUE(d.ScanSymbols(QStringLiteral("nothing here")).isEmpty());
    EXPECT_TRUE(HighlightDefinition().ScanSymbols(QStringLiteral("class X")).isEmpty());
}

// Level 0 is also the answer for no match, so a start marker with indent 0 can never open a block,
// and the definition does not count as supporting blocks.
TEST(HighlightDefinitionTest, MarkersWithoutDefinitionAndIndentZero) {
    HighlightDefinition d;
    EXPECT_EQ(d.isBlockStart(QStringLiteral("{")), 0);
    EXPECT_FALSE(d.isBlockEnd(QStringLiteral("}")));
    EXPECT_FALSE(d.SupportsCodeBlocks());
    d.addBlockStartMarker(QStringLiteral("\\{\\s*$"), 0);
    EXPECT_FALSE(d.SupportsCodeBlocks());
    EXPECT_EQ(d.isBlockStart(QStringLiteral("{\r\n")), 0);
    HighlightDefinition e;
    e.addBlockStartMarker(QStringLiteral("\\{\\s*$"), 2);
    EXPECT_EQ(e.isBlockStart(QStringLiteral("x {\r\n")), 2);  // "$" before the line end
    EXPECT_EQ(e.isBlockStart(QStringLiteral("x { y\r\n")), 0);
}

// --- the XML format ---------------------------------------------------------

struct ReadCase {
    // UTF-8 text of a whole definition.
    const char* xml;
    bool loads;
};

class DefinitionReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DefinitionReadTest, AcceptsOrRefuses) {
    HighlightDefinition d;
    EXPECT_EQ(d.loadFromXml(QString::fromUtf8(GetParam().xml)), GetParam().loads) << GetParam().xml;
}

// A missing version is accepted, and the root's name may be in any letter case. The version is
// compared as a whole, so 1.21 is not taken for 1.2. A comment before the root is refused, as are
// an empty name, entryRegEx or keyword, and a document that ends before its root is closed.
INSTANTIATE_TEST_SUITE_P(
    Table, DefinitionReadTest,
    ::testing::Values(ReadCase{"<highlightDefinition version=\"1.2\"><name>a</name></highlightDefinition>", true},
                      ReadCase{"<highlightDefinition version=\"1.1\"><name>a</name></highlightDefinition>", true},
                      ReadCase{"<highlightDefinition><name>a</name></highlightDefinition>", true},
                      ReadCase{"<HIGHLIGHTdefinition><name>a</name></HIGHLIGHTdefinition>", true},
                      ReadCase{"<highlightDefinition version=\"1.21\"/>", false},
                      ReadCase{"<highlightDefinition version=\"2\"/>", false},
                      ReadCase{"<!-- c --><highlightDefinition/>", false},
                      ReadCase{"<other/>", false},
                      ReadCase{"<highlightDefinition><name/></highlightDefinition>", false},
                      ReadCase{"<highlightDefinition><contexts><highlightContext><entryRegEx/>"
                               "</highlightContext></contexts></highlightDefinition>", false},
                      ReadCase{"<highlightDefinition><contexts><highlightContext><keywords><string/>"
                               "</keywords></highlightContext></contexts></highlightDefinition>", false},
                      ReadCase{"<highlightDefinition><name>a</name>", false}));

// The flags do not share one spelling: caseSensitive wants "yes" and the styles want "true", both
// in any letter case. So italic="yes" and, further down, caseSensitive="true" leave their flags
// off. A background of #0 counts as none and is not written back.
TEST(DefinitionXmlTest, ReadsAttributesAsThePartsSay) {
    HighlightDefinition d;
    ASSERT_TRUE(d.loadFromXml(QStringLiteral(
        "<highlightDefinition><Symbols><symbol type=\"t\"><entryRegEx>x+</entryRegEx></symbol></Symbols>"
        "<contexts caseSensitive=\"YES\">"
        "<highlightContext name=\"a\" highlightColor=\"#FF\" backgroundColor=\"#0\" bold=\"True\" italic=\"yes\">"
        "<keywords><!-- skip --><word>k1</word><string>k2</string></keywords></highlightContext>"
        "<highlightContext name=\"FieldWhiteSpace\" highlightColor=\"#1\"><entryRegEx>q</entryRegEx></highlightContext>"
        "</contexts></highlightDefinition>")));
    EXPECT_TRUE(d.CaseSensitive());
    EXPECT_EQ(d.DefaultColor(), 0u);
    ASSERT_EQ(d.Symbols().size(), 1u);
    const auto contexts = d.Contexts();
    ASSERT_EQ(contexts.size(), 1u);  // the context named fieldwhitespace is not listed
    const auto a = contexts[0];
    EXPECT_EQ(a->HighlightColor(), 0xFFu);
    EXPECT_FALSE(a->HasBackgroundColor());
    EXPECT_TRUE(a->Bold());
    EXPECT_FALSE(a->Italic());
    // The element's name does not matter inside keywords, as word and string are both taken, and
    // the comment between them is skipped.
    EXPECT_EQ(a->Keywords(), QStringList({"k1", "k2"}));
    EXPECT_FALSE(d.toXml().contains(QStringLiteral("backgroundColor")));
    EXPECT_FALSE(d.toXml().contains(QStringLiteral("FieldWhiteSpace")));
    std::vector<TextSegment> segments;
    d.highlight(QStringLiteral("q"), segments, nullptr);  // still used for colouring
    // The context is kept out of the list and out of the written XML, but its expression still
    // takes part in the search and gives "q" colour 1.
    EXPECT_EQ(describe(segments), QStringList({"0,1,0,#1"}));

    HighlightDefinition plain;
    ASSERT_TRUE(plain.loadFromXml(QStringLiteral(
        "<highlightDefinition><contexts caseSensitive=\"true\"/></highlightDefinition>")));
    EXPECT_FALSE(plain.CaseSensitive());
}

// The written text is compared whole, so it also fixes the tabs and line breaks. Symbols and
// contexts are written even when empty; markers that were not set are left out.
TEST(DefinitionXmlTest, FreshDefinitionIsWrittenLikeThis) {
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<highlightDefinition version=\"1.2\">\n\t<name></name>"
        "\n\t<symbols>\n\t</symbols>\n\t<contexts defaultColor=\"#0\" caseSensitive=\"no\">\n\t</contexts>"
        "\n</highlightDefinition>");
    EXPECT_EQ(HighlightDefinition().toXml(), expected);
}

// Styles and background appear only when set, so a context with just a name and a colour has two
// attributes and an empty body.
TEST(DefinitionXmlTest, ContextLayout) {
    HighlightDefinition d;
    auto red = std::make_shared<HighlightContext>(false, true);
    red->setName(QStringLiteral("R"));
    red->setHighlightColor(0xFF0000);
    d.addContext(red);
    EXPECT_TRUE(d.toXml().contains(QStringLiteral(
        "\n\t\t<highlightContext name=\"R\" highlightColor=\"#FF0000\">\n\t\t</highlightContext>")));
}

// The first output is compared with the second and not with the source, because writing settles
// the version and the layout. If reading lost a part, or writing changed one, the two outputs or
// the checks of single values would differ.
TEST(DefinitionXmlTest, RoundTripKeepsEverything) {
    const QString source = QStringLiteral(
        "<highlightDefinition version=\"1.0\"><name>Demo &amp; more</name>"
        "<blockStartMarker indent=\"2\">\\{\\s*$</blockStartMarker><blockEndMarker>^\\s*\\}</blockEndMarker>"
        "<symbols><symbol type=\"function\"><entryRegEx>fn \\w+</entryRegEx></symbol></symbols>"
        "<contexts defaultColor=\"#123456\" caseSensitive=\"yes\">"
        "<highlightContext name=\"Comment\" highlightColor=\"#808080\" italic=\"true\">"
        "<startRegEx>/\\*</startRegEx><endRegEx>\\*/</endRegEx></highlightContext>"
        "<highlightContext name=\"Code\" highlightColor=\"#1\" backgroundColor=\"#FFFF00\" bold=\"true\" underline=\"true\">"
        "<entryRegEx>(&lt;[^&gt;]*&gt;)</entryRegEx>"
        "<highlightContext name=\"Words\" highlightColor=\"#2\"><keywords><string>if</string><string>else</string></keywords>"
        "<regExes><string>\\d+</string></regExes></highlightContext></highlightContext>"
        "</contexts></highlightDefinition>");
    HighlightDefinition first;
    ASSERT_TRUE(first.loadFromXml(source));
    const QString written = first.toXml();
    HighlightDefinition second;
    ASSERT_TRUE(second.loadFromXml(written));
    EXPECT_EQ(second.toXml(), written);
    EXPECT_EQ(second.Name(), QStringLiteral("Demo & more"));
    EXPECT_EQ(second.BlockStartMarkers().front().second, 2);
    EXPECT_EQ(second.DefaultColor(), 0x123456u);
    EXPECT_TRUE(second.CaseSensitive());
    const auto code = second.Contexts()[1];
    EXPECT_TRUE(code->HasBackgroundColor());
    EXPECT_TRUE(code->Bold() && code->Underline() && !code->Italic());
    EXPECT_EQ(code->Contexts()[0]->Keywords(), QStringList({"if", "else"}));
    EXPECT_EQ(code->Contexts()[0]->RegExes(), QStringList({"\\d+"}));
    // The definition gives the keywords of all its contexts sorted, while the context itself keeps
    // them in the order they were added.
    EXPECT_EQ(second.Keywords(), QStringList({"else", "if"}));

    // Deletes the folder and the file in it when it goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.xml"));
    ASSERT_TRUE(first.saveAsXml(path));
    HighlightDefinition third;
    ASSERT_TRUE(third.loadFromXmlFile(path));
    EXPECT_EQ(third.toXml(), written);
    // A file that cannot be read gives false, not an exception.
    EXPECT_FALSE(third.loadFromXmlFile(dir.filePath(QStringLiteral("missing.xml"))));
}

TEST(DefinitionXmlTest, StartMarkerWithoutEndMarkerCannotBeWritten) {
    HighlightDefinition d;
    d.addBlockStartMarker(QStringLiteral("\\{"), 1);
    // toXml throws before a text is returned, since a start marker needs its end marker; saveAsXml
    // turns the same failure into false.
    EXPECT_THROW(d.toXml(), QPError);
    QTemporaryDir dir;
    EXPECT_FALSE(d.saveAsXml(dir.filePath(QStringLiteral("x.xml"))));
}

TEST(DefinitionXmlTest, HtmlDefinitionRoundTrips) {
    const auto html = htmlDefinition();
    HighlightDefinition again;
    ASSERT_TRUE(again.loadFromXml(html->toXml()));
    // Comparing the two outputs covers every marker and context at once; the block check after it
    // shows that the marker still works once it has been escaped and read again.
    EXPECT_EQ(again.toXml(), html->toXml());
    EXPECT_EQ(again.isBlockStart(QStringLiteral("<div>\n")), 1);
}

}  // namespace

// An indent far outside int's range is held to the largest level, not
// converted out of range; ordinary ones stay as written.
TEST(DefinitionXmlTest, HugeIndentsAreHeldToTheLargestLevel) {
    const struct {
        // Goes into the XML as written, so the reader gets the text and not a number the compiler
        // has already converted.
        const char* indent;
        // The level isBlockStart must return once the value is held between minus and plus
        // kMaxIndentLevel.
        int level;
    } cases[] = {
        {"99999999999", HighlightDefinition::kMaxIndentLevel},
        {"-99999999999", -HighlightDefinition::kMaxIndentLevel},
        {"1e400", 1},  // the leading number only
        {"999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "9999999999999999999999999999999999999999999999",
         HighlightDefinition::kMaxIndentLevel},
        {"3", 3},
        {"-2", -2},
    };
    // The text "a {" matches the start marker in every case, so the number returned is the stored
    // level itself.
    for (const auto& c : cases) {
        const QString xml = QStringLiteral(
                                "<highlightDefinition version=\"1.0\"><name>N</name>"
                                "<blockStartMarker indent=\"%1\">\\{</blockStartMarker>"
                                "<blockEndMarker>\\}</blockEndMarker><contexts/></highlightDefinition>")
                                .arg(QLatin1String(c.indent));
        HighlightDefinition d;
        ASSERT_TRUE(d.loadFromXml(xml)) << c.indent;
        EXPECT_EQ(d.isBlockStart(QStringLiteral("a {")), c.level) << c.indent;
    }
    // The limit also holds for a level passed in directly, not just for one read from XML.
    HighlightDefinition direct;
    direct.addBlockStartMarker(QStringLiteral("\\{"), 1000000);
    EXPECT_EQ(direct.isBlockStart(QStringLiteral("{")), HighlightDefinition::kMaxIndentLevel);
}

namespace {

// A search within a prefix answers a match or none only when more text
// cannot change it; the whole text then finds the same. An attempt at the
// prefix's end reads no character, so a match there (an empty one, through
// a word boundary, a line end or a look-ahead that the text after could
// turn) is never final.
TEST(MatchWithinTest, SettlesOnlyWhatMoreTextCannotChange) {
    // One search, done first in a prefix and then in the whole text.
    struct Row {
        const char* pattern;
        const char* text;
        // cut is the number of units of text the prefix holds; start is the offset at which the
        // search begins in both.
        int cut, start;
        // True allows a match only at start itself; false lets the search move on from there.
        bool anchored;
        int within;  // 1 a match, 0 none, -1 more text needed
        int from, to;  // the match, for 1
    };
    // The order of alternatives decides what is final. With "ab" cut after "a", the pattern a|ab
    // has its match, since its first choice is done, but ab|a must wait, because a following b
    // would make the first choice win. In the same way x* is open after "xx" and settled once the
    // y has been seen.
    const Row rows[] = {
        {"\\bfun|", "fun", 0, 0, false, -1, 0, 0},
        {"\\bfun|", "fun", 0, 0, true, -1, 0, 0},
        {"fun|", "fun", 0, 0, false, -1, 0, 0},
        {"\\B|x", "x", 0, 0, false, -1, 0, 0},
        {"$|x", "abx", 2, 0, false, -1, 0, 0},
        {"(?!y)|yz", "ayz", 1, 1, true, -1, 0, 0},
        {"\\bfun|", "xfun", 1, 0, false, 1, 0, 0},
        {"\\bfun|", "fun x", 4, 0, false, 1, 0, 3},
        {"fun|", "a fun", 1, 0, false, 1, 0, 0},
        {"a|ab", "ab", 1, 0, false, 1, 0, 1},
        {"ab|a", "ab", 1, 0, false, -1, 0, 0},
        {"x*", "xxy", 2, 0, false, -1, 0, 0},
        {"x*", "xxy", 3, 0, false, 1, 0, 2},
        {"\\bif\\b", "if x", 2, 0, false, -1, 0, 0},
        {"\\bif\\b", "if x", 3, 0, false, 1, 0, 2},
    };
    for (const Row& r : rows) {
        const QString text = QString::fromUtf8(r.text);
        SCOPED_TRACE(std::string("/") + r.pattern + "/ in \"" + r.text + "\" cut at " + std::to_string(r.cut) +
                     (r.anchored ? ", anchored" : ""));
        const LineRegex regex(QString::fromUtf8(r.pattern), true, false);
        ASSERT_TRUE(regex.isValid());
        const int within = regex.matchWithin(QStringView(text).left(r.cut), r.start, r.anchored);
        EXPECT_EQ(within, r.within);
        // The regex keeps only the result of its latest search, so these are read before the
        // search of the whole text replaces them.
        const int from = regex.matchStart(), to = regex.matchEnd();
        if (within == 1) {
            EXPECT_EQ(std::make_pair(from, to), std::make_pair(r.from, r.to));
        }
        // Repeats the search in the same mode without the cut; this is the answer the prefix must
        // have foretold.
        const bool whole = r.anchored ? regex.matchAt(text, r.start) : regex.match(text, r.start);
        if (within == 1) {
            EXPECT_TRUE(whole);
            EXPECT_EQ(std::make_pair(regex.matchStart(), regex.matchEnd()), std::make_pair(from, to));
        } else if (within == 0) {
            // An answer of none speaks only for starts before the cut. The whole text may still
            // have a match that begins at the cut or after it.
            EXPECT_FALSE(whole && regex.matchStart() < r.cut);
        }
    }
}

// How far back a search may look, in UTF-16 units: a character outside the
// BMP takes two, and a look-behind inside another cannot be bounded by the
// longest single one (their reaches add up).
TEST(LookbehindReachTest, CountedInUnitsAndNestedOnesUnbounded) {
    struct Row {
        const char* pattern;
        // The expected reach in UTF-16 units, or kUnbounded where no limit can be given.
        int units;
    };
    // Each character counts as two units, whatever it is, so (?<=ab) gives 4, and of several
    // look-behinds the longest counts: 3 characters give 6. In (?<=(?<=xxx)y)z the search looks
    // back 4 characters, though the longest single look-behind has 3, so nested ones are
    // unbounded. The same goes for the spelling with (*plb: and (*nlb:.
    const Row rows[] = {
        {"abc", 0},
        {"(?<=ab)c", 4},
        {"(?<=\\x{1F600}\\x{1F600})w+", 4},
        {"(?<=a)b|(?<=cde)f", 6},
        {"(?<=(?<=xxx)y)z", LineRegex::kUnbounded},
        {"(?<!a(?<=bc))d", LineRegex::kUnbounded},
        {"(*plb:(*nlb:a)b)c", LineRegex::kUnbounded},
        {"[(?<=]x(?<=a)", 2},        // a bracket inside a class opens nothing
        {"\\(?<=a\\)(?<=b)", 2},     // nor an escaped one
        {"(?x)(?<=a) # (?<=b)", LineRegex::kUnbounded},  // comments could hide brackets
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern);
        // The pattern must also be valid, or the reach would be asked of an expression that cannot
        // be searched with.
        const LineRegex regex(QString::fromUtf8(r.pattern), true, false);
        ASSERT_TRUE(regex.isValid());
        EXPECT_EQ(regex.maxLookbehind(), r.units);
    }
}

}  // namespace
