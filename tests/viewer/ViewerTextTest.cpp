#include "core/QPError.h"
#include "viewer/ViewerText.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <random>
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

TEST(ViewerText, SearchHighlightForTheViewSaysWhenThePageIsTooLarge) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/p.html", "<body>x");
    // Fits as text, but not once each blank is written "%20".
    testfiles::write(tmp.path() + "/encoded.html", "<body>x" + QByteArray(" y").repeated(600000));
    // Too large by its size alone: read from its size, not its text.
    testfiles::write(tmp.path() + "/huge.html", "<body>x" + QByteArray(8 * 1024 * 1024 + 16, 'y'));
    const struct {
        const char* file;
        bool marked;
        bool tooLarge;
    } cases[] = {
        {"p.html", true, false},
        {"encoded.html", false, true},
        {"huge.html", false, true},
        {"missing.html", false, false},
    };
    for (const auto& c : cases) {
        bool tooLarge = !c.tooLarge;
        const QString marked = SearchHighlightForView("x", tmp.path() + "/" + c.file, &tooLarge);
        EXPECT_EQ(marked.contains(kOpen + "X</span>"), c.marked) << c.file;
        EXPECT_EQ(marked.isEmpty(), !c.marked) << c.file;
        EXPECT_EQ(tooLarge, c.tooLarge) << c.file;
    }
}

namespace {

// Milliseconds a call takes.
template <class F>
qint64 timed(F&& f) {
    QElapsedTimer clock;
    clock.start();
    f();
    return clock.elapsed();
}

}  // namespace

TEST(ViewerText, TagScannerFindsWhatThePatternFinds) {
    // Every short text over the characters the pattern cares about.
    const QString alphabet = QStringLiteral("<>*\r\na");
    const QRegularExpression original = originalPattern();
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        QString page;
        const int length = int(random() % 24);
        for (int k = 0; k < length; ++k)
            page += alphabet[int(random() % alphabet.size())];
        ASSERT_EQ(StripHTML(page), StripHTML(page, original)) << QString(page).replace('\r', "\\r").replace('\n', "\\n").toStdString();
    }
}

TEST(ViewerText, StrippingIsLinear) {
    // Texts on which a backtracking tag pattern or an unbounded search for
    // ";" takes seconds.
    QString crafted;
    for (int i = 0; i < 1000; ++i)
        crafted += "<" + QString(100, QChar('\r')) + "*";
    crafted += ">";
    const QString stars = QString("<*").repeated(20000) + ">";
    const QString ampersands = "<body>" + QString(100000, QChar('&'));
    for (const QString& page : {crafted, stars, ampersands}) {
        QString stripped;
        EXPECT_LT(timed([&] { stripped = StripHTML(page); }), 2000);
        EXPECT_FALSE(strippedContains(page, u"needle"));
    }
    EXPECT_TRUE(StripHTML(stars) == stars);
    EXPECT_TRUE(StripHTML(ampersands) == " " + QString(100000, QChar('&')));
}

TEST(ViewerText, StrippedContainsMatchesTheStrippedText) {
    const struct {
        QString page;
        QString term;
        bool found;
    } cases[] = {
        {"<html><title>Quokka</title><body>none</body>", "quokka", false},  // before the body
        {"<body>The QUOKKA sleeps", "quokka", true},
        {"<body>qu<b>okka</b>", "quokka", false},                   // a tag splits the word
        {"<body>qu<b>okka</b>", "qu okka", true},
        {"<body>caf&eacute; &amp;lt;", "CAFÉ &LT;", true},          // references decoded once
        {"<body>caf&EACUTE;", "café", false},
        {"<body><a title=\"secret\">x</a>", "secret", false},       // inside a tag
        {"<body>ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"<body>\U00010400\U00010401", "\U00010428\U00010429", true},  // letters beyond 16 bits
        {"<body>a<!-- * -->b", "* --", true},                      // a kept run stays text
        {"<body>aaab", "aab", true},
        {"<body>abc", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strippedContains(c.page, c.term), c.found) << c.page.toStdString();
        EXPECT_EQ(StripHTML(c.page).contains(c.term, Qt::CaseInsensitive), c.found) << c.page.toStdString();
    }
}

TEST(ViewerText, HighlightingIsLinear) {
    // Long text without tags: every hit is looked at once.
    const QString page = "<html><body>" + QString("ab ").repeated(100000) + "<p title=\"ab\">x</p>";
    QString marked;
    EXPECT_LT(timed([&] { marked = highlightText("ab", page); }), 2000);
    EXPECT_EQ(marked.count(kOpen), 100000);
    EXPECT_TRUE(marked.endsWith("<p title=\"ab\">x</p>"));
    // Hits inside a long tag: each is passed over once.
    const QString tag = "<body><p title=\"" + QString("ab").repeated(100000) + "\">ab";
    EXPECT_LT(timed([&] { marked = highlightText("ab", tag); }), 2000);
    EXPECT_EQ(marked.count(kOpen), 1);
}

TEST(ViewerText, PagesAreReadInTheirCharacterSet) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/latin.html";
    testfiles::write(file, "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                           "</head><body><p>caf\xe9 na\xefve</p></body></html>");
    EXPECT_TRUE(readPage(file).contains(QStringLiteral("café naïve")));
    const QString marked = SearchHighlight(QStringLiteral("café"), file);
    EXPECT_TRUE(marked.contains(kOpen + QStringLiteral("CAFÉ</span> naïve"))) << marked.toStdString();
}
