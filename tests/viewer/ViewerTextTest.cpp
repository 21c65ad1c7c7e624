#include "core/QPError.h"
#include "viewer/ViewerText.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace viewertext;

namespace {

// The tag pattern as first written: a nested quantifier, lazy.
QRegularExpression originalPattern() {
    return QRegularExpression(QStringLiteral("<(.*\\r)*[^*]*>"), QRegularExpression::CaseInsensitiveOption |
                                                                    QRegularExpression::InvertedGreedinessOption);
}

const QString kOpen = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");

}  // namespace

TEST(ViewerText, StripHTMLBothPatternsAgree) {
    const struct {
        QString page;
        QString text;
    } cases[] = {
        {"a<b>c</b>d", "a c d"},
        {"x < y and z > w", "x   w"},
        {"&amp;lt;", "&lt;"},
        {"&nbsp;&lt;&gt;&#39;", "&nbsp;&lt;&gt;&#39;"},
        {"&COPY;", "©"},
        {"&agrave;&Agrave;&AGRAVE;", "àÀ&AGRAVE;"},
        {"&minus;&#8722;&mdash;&#8212;", "--——"},
        {"<html><title>T</title><BODY>b</BODY>", " b "},
        {"<title>T</title>b", " T b"},
        {"<!-- * -->", "<!-- * -->"},
        {"<!-- a -->", " "},
        {"<p\r\nclass=x>t</p>", " t "},
        {"a<x\ry*>b", "a<x\ry*>b"}, {"a<x*\ry>b", "a b"},
        {"&#039;&apos;&APOS;&szlig;&SZLIG;&Yuml;&#376;", "'''ßßŸŸ"},
        {"&amp;amp;&amp;copy;", "&amp;&copy;"},
    };
    const QRegularExpression original = originalPattern();
    for (const auto& c : cases) {
        EXPECT_EQ(StripHTML(c.page), c.text) << c.page.toStdString();
        EXPECT_EQ(StripHTML(c.page, original), StripHTML(c.page)) << c.page.toStdString();
    }
}

TEST(ViewerText, StripHTMLHasNoBacktrackingBlowUp) {
    // A long run of carriage returns without a closing ">".
    const QString page = "<" + QString(20000, QChar('\r')) + "*";
    EXPECT_EQ(StripHTML(page), page);
}

TEST(ViewerText, ConvertSafeText) {
    EXPECT_EQ(ConvertSafeText("a.b (x+y)?"), "a\\.b \\(x\\+y\\)\\?");
    EXPECT_EQ(ConvertSafeText("plain words"), "plain words");
    EXPECT_EQ(ConvertSafeText("a{2}[x]|$^*\\"), "a\\{2\\}\\[x\\]\\|\\$\\^\\*\\\\");
}

TEST(ViewerText, SearchHighlight) {
    const struct {
        QString term;
        QString page;
        QString result;
    } cases[] = {
        {"help", "<title>help</title><body><a href=\"help.html\">Help me</a>",
         "<title>help</title><body><a href=\"help.html\">" + kOpen + "HELP</span> me</a>"},
        {"print", "<body>Printing", "<body>" + kOpen + "PRINT</span>ing"},
        {"<b>", "<body>a &lt;b&gt; <b>x</b>", "<body>a &lt;b&gt; " + kOpen + "&lt;B&gt;</span>x</b>"},
        {"$1", "<body>pay $1 now", "<body>pay " + kOpen + "$1</span> now"},
        {"a{2}", "<body>aa a{2}", "<body>aa " + kOpen + "A{2}</span>"},
        {"x", "<body>x > y", "<body>x > y"},
        {"none", "<body>nothing here", "<body>nothing here"},
        {"a&b", "<body>a&b", "<body>" + kOpen + "A&amp;B</span>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(highlightText(c.term, c.page), c.result) << c.term.toStdString();
    // The term goes in as HTML text: "<b>" cannot open markup.
    EXPECT_EQ(highlightText("<b>", "<body><b>"), "<body>" + kOpen + "&lt;B&gt;</span>");
    EXPECT_EQ(highlightText("a<b", "<body>a<b"), "<body>" + kOpen + "A&lt;B</span>");
}

TEST(ViewerText, SearchHighlightReadsTheFile) {
    QTemporaryDir tmp;
    EXPECT_EQ(SearchHighlight("x", tmp.path() + "/missing.html"), "");
    EXPECT_EQ(SearchHighlight("x", QString()), "");
    testfiles::write(tmp.path() + "/p.html", "<body>x");
    EXPECT_EQ(SearchHighlight("x", tmp.path() + "/p.html"), "<body>" + kOpen + "X</span>");
}
