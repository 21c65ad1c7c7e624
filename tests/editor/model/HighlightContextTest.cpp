/*
 * Tests a highlight context by itself: how many capture groups an expression holds, how
 * sub-contexts are joined into one search pattern, and how a stretch of a line is cut into runs.
 * The group numbers matter because each sub-context is known by the number of its first group in
 * the joined pattern. The colouring tests call highlight with a match already found and a
 * SearchCursor standing just behind it, then check the cursor, the return value and the runs in
 * the text form that describe gives.
 */
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct CountCase {
    const char* pattern;
    int groups;
};

class GroupCountTest : public ::testing::TestWithParam<CountCase> {};

// Group numbers are the regular-expression engine's.
TEST_P(GroupCountTest, CountsAsTheEngineNumbers) {
    EXPECT_EQ(HighlightContext::countCaptureGroups(QString::fromUtf8(GetParam().pattern)), GetParam().groups)
        << GetParam().pattern;
}

// Only brackets that open a numbered group count. Inside a character class a bracket is a plain
// character, also in []()], where the first ] belongs to the class. (?:, look-aheads and (?i: take
// no number, while (?<name> does.
INSTANTIATE_TEST_SUITE_P(Table, GroupCountTest,
                         ::testing::Values(CountCase{R"((a)(?:b))", 1}, CountCase{R"([(])", 0},
                                           CountCase{R"(\()", 0},
                                           CountCase{R"(\\(a))", 1},  // an escaped backslash, then a group
                                           CountCase{R"([]()])", 0},
                                           CountCase{R"(([ ]|\t|\x0A|(?:\x0D\x0A?)))", 1},
                                           CountCase{R"(\b(k1|k2)\b)", 1},
                                           CountCase{R"((a)(?:b)[(]\()", 1}, CountCase{R"((a(b)))", 2},
                                           CountCase{R"((?<name>a)(b))", 2},
                                           CountCase{R"((?=x)(?!y)(?i:z))", 0}));

TEST(HighlightContextTest, ComposesItsSearchPattern) {
    HighlightContext parent(false, true);
    auto keywords = std::make_shared<HighlightContext>(false, false);
    keywords->addKeyword(QStringLiteral("k1"));
    keywords->addKeyword(QStringLiteral("k2"));
    EXPECT_EQ(keywords->contextRegEx(), QStringLiteral("\\b(k1|k2)\\b"));
    parent.addSubContext(keywords);
    EXPECT_EQ(parent.SearchPattern(),
              QStringLiteral("(") + HighlightContext::whitespaceRegEx() + QStringLiteral(")|(\\b(k1|k2)\\b)"));
    // Group 1 wraps the white space expression, whose own group is 2; group 3 wraps the keyword
    // context, whose word list is 4. Hence the starts 1 and 3 and a total of 4.
    EXPECT_EQ(parent.SubExpressionIndex(), (std::vector<int>{1, 3}));
    EXPECT_EQ(parent.SubExpressionCount(), 4);

    HighlightContext expressions(false, false);
    expressions.addRegEx(QStringLiteral("e1"));
    expressions.addRegEx(QStringLiteral("e2"));
    EXPECT_EQ(expressions.contextRegEx(), QStringLiteral("(e1|e2)"));
    // With both kinds present the keywords win and the expression is left out of the pattern. An
    // empty keyword is dropped, so the count stays 1.
    HighlightContext both(false, false);
    both.addKeyword(QStringLiteral("k"));
    both.addRegEx(QStringLiteral("e"));
    EXPECT_EQ(both.contextRegEx(), QStringLiteral("\\b(k)\\b"));
    both.addKeyword(QString());
    EXPECT_EQ(both.Keywords().size(), 1);
}

TEST(HighlightContextTest, BackgroundReachesTheWhitespaceContext) {
    HighlightContext c(false, true);
    // Colour 0 stands for no background.
    c.setBackgroundColor(0);
    EXPECT_FALSE(c.HasBackgroundColor());
    c.setBackgroundColor(0x123456);
    EXPECT_TRUE(c.HasBackgroundColor());
    EXPECT_EQ(c.allSubContexts().front()->BackgroundColor(), 0x123456u);
}

TEST(HighlightContextTest, ListsContextsAndKeywords) {
    HighlightContext c(false, true);
    c.addKeyword(QStringLiteral("a"));
    c.addKeyword(QStringLiteral("b"));
    auto sub = std::make_shared<HighlightContext>(false, false);
    sub->addKeyword(QStringLiteral("c"));
    auto other = std::make_shared<HighlightContext>(false, false);
    other->setEntryRegEx(QStringLiteral("x"));
    c.addSubContext(sub);
    c.addSubContext(other);
    EXPECT_EQ(c.Contexts().size(), 2u);
    QStringList list;
    c.ListKeywords(list);
    EXPECT_EQ(list, QStringList({"a", "b", "c"}));
}

// Colours text as one stretch of a context with the whitespace flag.
QStringList colourStretch(const HighlightContext& c, const QString& text) {
    std::vector<TextSegment> segments;
    // The cursor stands at the text's end because the whole text plays the part of the match.
    SearchCursor cursor{int(text.size()), false};
    c.highlight(text, 0, 0, int(text.size()), cursor, segments);
    return describe(segments);
}

// White space runs keep the background but take neither the colour nor the bold style. A \r\n pair
// is one run of type 3, yet two spaces are two runs.
TEST(HighlightContextTest, SplitsWhiteSpaceIntoRunsOfTheirOwn) {
    HighlightContext c(false, true);
    c.setHighlightColor(0xAA0000);
    c.setBold(true);
    c.setBackgroundColor(0x0000EE);
    EXPECT_EQ(colourStretch(c, QStringLiteral("a b")),
              QStringList({"0,1,0,#AA0000,bg#EE,b", "1,1,1,#0,bg#EE", "2,1,0,#AA0000,bg#EE,b"}));
    EXPECT_EQ(colourStretch(c, QStringLiteral("\r\n")), QStringList({"0,2,3,#0,bg#EE"}));
    EXPECT_EQ(colourStretch(c, QStringLiteral("  ")), QStringList({"0,1,1,#0,bg#EE", "1,1,1,#0,bg#EE"}));
}

TEST(HighlightContextTest, StartEndContextFindsItsEndOrStaysOpen) {
    HighlightContext c(false, true);
    c.setStartRegEx(QStringLiteral("<"));
    c.setEndRegEx(QStringLiteral(">"));
    c.setHighlightColor(0x11);
    std::vector<TextSegment> segments;
    const QString line = QStringLiteral("abc <b> d");
    // The start < is at 4, so the cursor begins at 5. The > at 6 closes the context: one run of 3
    // units, cursor at 7.
    SearchCursor cursor{5, false};
    EXPECT_FALSE(c.highlight(line, 0, 4, 1, cursor, segments));
    EXPECT_EQ(cursor.position, 7);
    EXPECT_EQ(describe(segments), QStringList({"4,3,0,#11"}));

    segments.clear();
    const QString open = QStringLiteral("abc <b d\r");
    cursor.position = 5;
    // Without an end in the line the context stays open, which the true result reports, and the
    // runs go on to the line's end at 9.
    EXPECT_TRUE(c.highlight(open, 0, 4, 1, cursor, segments));
    EXPECT_EQ(cursor.position, open.size());
    EXPECT_EQ(describe(segments), QStringList({"4,2,0,#11", "6,1,1,#0", "7,1,0,#11", "8,1,3,#0"}));
}

TEST(HighlightContextTest, BlankStartExpressionIsNoStartEndContext) {
    HighlightContext c(false, false);
    c.setStartRegEx(QStringLiteral("  "));
    c.setEndRegEx(QStringLiteral(">"));
    std::vector<TextSegment> segments;
    SearchCursor cursor{3, false};
    // A start expression of spaces alone is ignored, so no end is searched and the cursor stays at
    // 3. Without the white space flag both spaces form one text run.
    EXPECT_FALSE(c.highlight(QStringLiteral("a  >"), 0, 1, 2, cursor, segments));
    EXPECT_EQ(cursor.position, 3);
    EXPECT_EQ(describe(segments), QStringList({"1,2,0,#0"}));
}

}  // namespace
