/*
 * Tests how a help page becomes searchable text and how hits are marked in it. A page's bytes are
 * read in their character set, cut at the body tag, and have tags turned into blanks and
 * references decoded; a term is then matched without regard to case. The same answer can be
 * reached in several ways: by a scanner or the first regular expression, over UTF-16 text or
 * directly over UTF-8 bytes. Much of the code holds these ways to each other, on fixed tables and
 * on random pages, and the timed tests keep the work linear in the page's length.
 */
#include "core/PageCharSet.h"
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
    // The inverted greediness makes each "*" lazy, so a match ends at the first ">" that will do.
    // In "a<b>c</b>d" a greedy pattern would swallow "<b>c</b>" as one tag and lose the "c". The
    // pattern is kept as the reference for what counts as a tag.
    return QRegularExpression(QStringLiteral("<(.*\\r)*[^*]*>"), QRegularExpression::CaseInsensitiveOption |
                                                                    QRegularExpression::InvertedGreedinessOption);
}

// Opens each mark. The expected results follow it with the term in capitals and "</span>".
const QString kOpen = QStringLiteral("<span style=\"font-weight: bold;background: #FFFF66;\">");

}  // namespace

TEST(ViewerText, StripHTMLBothPatternsAgree) {
    // Each tag becomes one blank, so "x < y and z > w" keeps three: the one before, the tag's own
    // and the one after. A star keeps a run from being a tag unless a carriage return follows it,
    // as in "<x*\ry>". Text before a body tag is dropped; without one, the title stays. References
    // are decoded once, and those not in the table, such as "&nbsp;" and "&#39;", stay as written.
    // Case matters for "&Agrave;" but not for "&COPY;".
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
        // The line above pins the text itself; this one holds the scanner to the first pattern, so
        // a change in what counts as a tag fails even where the expected text was adjusted with
        // it.
        EXPECT_EQ(StripHTML(c.page, original), StripHTML(c.page)) << c.page.toStdString();
    }
}

TEST(ViewerText, StripHTMLHasNoBacktrackingBlowUp) {
    // A long run of carriage returns without a closing ">".
    const QString page = "<" + QString(20000, QChar('\r')) + "*";
    // With no ">" in the page nothing can be a tag, so the text must come back whole. Only the
    // one-argument form runs here, not the first pattern.
    EXPECT_EQ(StripHTML(page), page);
}

TEST(ViewerText, ConvertSafeText) {
    EXPECT_EQ(ConvertSafeText("a.b (x+y)?"), "a\\.b \\(x\\+y\\)\\?");
    EXPECT_EQ(ConvertSafeText("plain words"), "plain words");
    // The term ends in a single backslash, which the result doubles; the C++ literals show two and
    // four.
    EXPECT_EQ(ConvertSafeText("a{2}[x]|$^*\\"), "a\\{2\\}\\[x\\]\\|\\$\\^\\*\\\\");
}

TEST(ViewerText, SearchHighlight) {
    // The term is matched literally against the page's source after the body tag, so "a{2}" passes
    // over "aa", and "<b>" marks the tag but not "&lt;b&gt;". The mark shows the term in capitals,
    // not the page's own spelling: "Help" becomes "HELP". A hit whose next angle bracket is ">"
    // counts as inside a tag, which spares the href but also leaves the "x" in "x > y" unmarked.
    // In the replacement, "$1" is plain text and not a reference to a group.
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
    // The "<" belongs to the hit itself, so it is written as "&lt;" inside the mark.
    EXPECT_EQ(highlightText("a<b", "<body>a<b"), "<body>" + kOpen + "A&lt;B</span>");
}

TEST(ViewerText, SearchHighlightReadsTheFile) {
    QTemporaryDir tmp;
    // A file that is not there and an empty path both give an empty string.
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
    // The blanks make the difference in encoded.html: 600000 times " y" is about 1.2 million
    // characters, but about 2.4 million once each blank takes three.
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
        // Starts as the opposite of the expected value, so the call must write the flag in both
        // directions. Left untouched, it would fail the row.
        bool tooLarge = !c.tooLarge;
        const QString marked = SearchHighlightForView("x", tmp.path() + "/" + c.file, &tooLarge);
        EXPECT_EQ(marked.contains(kOpen + "X</span>"), c.marked) << c.file;
        // An empty result stands for a missing page as well as for one too large; the flag alone
        // tells them apart.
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
    // The letter "a" stands in for the characters the pattern treats alike. No body tag or
    // reference can arise from this alphabet, so the comparison rests on the tag rule.
    const QRegularExpression original = originalPattern();
    // The fixed seed gives the same 4000 pages, of 0 to 23 characters, on each run, so a failure
    // can be repeated.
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
    // Each of the 1000 openings is followed by 100 carriage returns and a star, and the only ">"
    // comes at the very end, so a scan that starts afresh at each "<" would cross the rest of the
    // page again and again.
    for (int i = 0; i < 1000; ++i)
        crafted += "<" + QString(100, QChar('\r')) + "*";
    crafted += ">";
    const QString stars = QString("<*").repeated(20000) + ">";
    // There is no ";" at all. Looking for one to the end of the page from each "&" would take
    // about 100000 * 100000 / 2 = 5 billion steps.
    const QString ampersands = "<body>" + QString(100000, QChar('&'));
    for (const QString& page : {crafted, stars, ampersands}) {
        QString stripped;
        EXPECT_LT(timed([&] { stripped = StripHTML(page); }), 2000);
        EXPECT_FALSE(strippedContains(page, u"needle"));
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts. No run is a tag,
    // as a star stands between each "<" and the ">" with no carriage return after it.
    EXPECT_TRUE(StripHTML(stars) == stars);
    // The leading blank is what the body tag leaves behind.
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
        // The direct search must agree with stripping first and searching after. In "aaab" the hit
        // for "aab" starts at the second "a", so a matcher that drops its whole progress on the
        // third "a" would miss it.
        EXPECT_EQ(strippedContains(c.page, c.term), c.found) << c.page.toStdString();
        EXPECT_EQ(StripHTML(c.page).contains(c.term, Qt::CaseInsensitive), c.found) << c.page.toStdString();
    }
}

// Looking ahead for the next bracket from each hit would be quadratic: in the first page 100000
// hits with 150000 characters ahead on average make 15 billion steps.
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
    // Only the "ab" after the tag is marked; the 100000 in the title are not.
    EXPECT_EQ(marked.count(kOpen), 1);
}

TEST(ViewerText, PagesAreReadInTheirCharacterSet) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/latin.html";
    testfiles::write(file, "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                           "</head><body><p>caf\xe9 na\xefve</p></body></html>");
    EXPECT_TRUE(readPage(file).contains(QStringLiteral("café naïve")));
    const QString marked = SearchHighlight(QStringLiteral("café"), file);
    // The byte E9 was read as "é", so the term matches and its capital form is built from the
    // letter, not from the byte.
    EXPECT_TRUE(marked.contains(kOpen + QStringLiteral("CAFÉ</span> naïve"))) << marked.toStdString();
}

namespace {

// What the search finds in a page's bytes the long way: the page reader's
// text, stripped and matched in UTF-16.
bool foundTheLongWay(const QByteArray& bytes, const QString& term) {
    return strippedContains(PageCharSets::read(bytes).text, term);
}

// The matcher is made from the term and handed to the search along with the raw bytes; the test
// does no decoding of its own.
bool foundInBytes(const QByteArray& bytes, const QString& term) {
    FoldedMatcher matcher(term);
    return pageHolds(bytes, matcher);
}

}  // namespace

TEST(ViewerText, PageBytesAreSearchedAsTheirTextIs) {
    // "Привет" in KOI8-R and in UTF-8.
    const QByteArray koi8 = "\xf0\xd2\xc9\xd7\xc5\xd4";
    const QString privet = QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    QByteArray utf16 = "\xff\xfe";
    const QString wide = "<html><body>" + privet + " caf\u00e9</body>";
    // Copies the text's 16-bit units as they lie in memory, two bytes each. They fit the FF FE
    // mark on a little-endian machine.
    utf16.append(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    // Rows with inBytes false cannot be searched as they are: their bytes are not valid UTF-8,
    // hold a NUL or escapes, or belong to another character set. A foreign label alone does not
    // matter: a KOI8-R page of ASCII bytes is still searched directly. Literals are split where a
    // hex digit follows an escape, since "\xaf" and "b" would otherwise be read as one number.
    const struct {
        const char* what;
        QByteArray page;
        QString term;
        bool found;
        bool inBytes;  // searched as UTF-8 without conversion
    } cases[] = {
        {"plain", "<body>The QUOKKA sleeps", "quokka", true, true},
        {"before the body", "<title>quokka</title><BODY>x", "quokka", false, true},
        {"no body tag", "<p>quokka</p>", "QUOKKA", true, true},
        {"tag inside the word", "<body>quo<b>kka</b>", "quokka", false, true},
        {"tag as a blank", "<body>quo<b>kka</b>", "quo kka", true, true},
        {"inside a tag", "<body><a title=\"quokka\">x</a>", "quokka", false, true},
        {"a run kept by a star", "<body>a<!-- * -->b", "* --", true, true},
        {"a run closed after CR", "<body>x<a *\r b>quokka", "quokka", true, true},
        {"a run closed after CR, star after it", "<body>x<a \r* b>y", "* b>y", true, true},
        {"entity splitting the term", "<body>caf&eacute;s", "CAFÉS", true, true},
        {"capital entity letter", "<body>CAF&Eacute;", "café", true, true},
        {"letter names keep their case", "<body>caf&EACUTE;", "café", false, true},
        {"symbol names ignore case", "<body>a &AMP; b &Copy;", "a & b ©", true, true},
        {"numeric entity", "<body>Quillpath&#8482; &#039;x&#039;", "quillpath™ 'x'", true, true},
        {"numeric form not in the table", "<body>&#39;x", "'x", false, true},
        {"decoded once", "<body>&amp;lt;", "&lt;", true, true},
        {"no semicolon in reach", "<body>&eacute ", "é", false, true},
        {"entity after a wide letter", "<body>\xd0\x96&eacute;", "жé", true, true},
        {"wide letters in the name", "<body>&\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9;", "&éééé;", true, true},
        {"dotted capital I in a name", "<body>&m\xc4\xb0nus;", "&mİnus;", true, true},
        {"Kelvin sign in a name", "<body>&mdas\xe2\x84\xaa;", "&mdasK;", true, true},
        {"non-ASCII letters fold", "<body>\xc3\x89T\xc3\x89 \xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3",
         "été σίσυφος", true, true},
        {"Kelvin sign folds to k", "<body>quo\xe2\x84\xaa\xe2\x84\xaa" "a", "quokka", true, true},
        {"sharp s is not ss", "<body>STRASSE", "straße", false, true},
        {"letters beyond 16 bits", "<body>\xf0\x90\x90\x80\xf0\x90\x90\x81", "\U00010428\U00010429", true, true},
        {"term with a lone surrogate", "<body>\xf0\x90\x90\x80", QString(QChar(0xD801)), true, true},
        {"UTF-8 mark", "\xef\xbb\xbf<body>\xc3\xa9t\xc3\xa9", "ÉTÉ", true, true},
        {"a second mark stays a character", "\xef\xbb\xbf<body>\xef\xbb\xbfx", QChar(0xFEFF) + QString("x"), true,
         true},
        {"meta naming UTF-8", "<meta charset=\"utf-8\"><body>\xc3\xa9t\xc3\xa9", "été", true, true},
        {"KOI8-R named by meta", "<meta charset=\"koi8-r\"><body>" + koi8, privet.toUpper(), true, false},
        {"KOI8-R meta on ASCII text", "<meta charset=\"KOI8-R\"><body>quokka", "quokka", true, true},
        {"EBCDIC label (unknown to browsers) on ASCII bytes", "<meta charset=\"IBM037\"><body>quokka",
         "quokka", true, true},
        {"Latin-1 named by http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"><body>caf\xe9", "CAFÉ", true,
         false},
        {"UTF-16 with its mark", utf16, privet + " CAFÉ", true, false},
        {"untagged Western bytes", "<body>caf\xe9 na\xefve", "café naïve", true, false},
        {"overlong form", "<body>a\xc0\xaf" "b", "a", true, false},
        {"encoded surrogate", "<body>\xed\xa0\x80x", "x", true, false},
        {"beyond U+10FFFF", "<body>\xf4\x90\x80\x80x", "x", true, false},
        {"cut sequence", "<body>x\xe2\x82", "x", true, false},
        {"NUL byte", QByteArray("<body>x\0y", 9), "y", true, false},
        {"ISO-2022 escapes", "<body>\x1b$B$3$s\x1b(Bquokka", "quokka", true, false},
    };
    for (const auto& c : cases) {
        // Checks which way the page is searched, apart from what is found: a page that moved to
        // the slower conversion would still give the right answer below.
        EXPECT_EQ(PageCharSets::utf8Form(c.page).has_value(), c.inBytes) << c.what;
        EXPECT_EQ(foundInBytes(c.page, c.term), c.found) << c.what;
        EXPECT_EQ(foundTheLongWay(c.page, c.term), c.found) << c.what;
    }
}

TEST(ViewerText, Utf8SearchAgreesWithUtf16SearchOnRandomPages) {
    // Pages made of pieces that stress tags, references and folding; terms
    // cut from the stripped text (hits), case changed, and a few fixed ones.
    const char* const pieces[] = {
        "<", ">", "*", "\r", "\n", "&", ";", "#", "<b>", "</p>", "<body>", "<BODY ", "&amp;", "&AMP;", "&eacute;",
        "&Eacute;", "&EACUTE;", "&#233;", "&#8482;", "&#039;", "&copy;", "&szlig;", "&SZLIG;", "a", "b", "k", "K",
        "q", "s", " ", "\xc3\xa9", "\xc3\x89", "\xe2\x84\xaa", "\xc5\xbf", "\xce\xa3", "\xcf\x82", "\xc3\x9f",
        "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", "\xef\xbb\xbf", "\xd0\x96", "&\xc3\xa9;", "&m\xc4\xb0nus;",
    };
    std::mt19937 random(37);
    int hits = 0;
    for (int n = 0; n < 3000; ++n) {
        QByteArray page;
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
            page += pieces[random() % std::size(pieces)];
        const QString text = QString::fromUtf8(page);
        const QString stripped = StripHTML(text);
        QStringList terms = {"k", "s", "é", "ſ", "σ", "\U00010428", "&", "a b"};
        // An empty text has nothing to cut, and the modulo below would divide by zero.
        for (int t = 0; t < 3 && !stripped.isEmpty(); ++t) {
            const qsizetype from = qsizetype(random() % stripped.size());
            // Cuts by 16-bit units, so a term may begin or end inside a surrogate pair and hold
            // half a letter.
            QString cut = stripped.mid(from, qsizetype(1 + random() % 6));
            // A changed case need not hit: "ß" in capitals is "SS", which does not match it. The
            // test asks only that both searches agree.
            terms << (t == 1 ? cut.toUpper() : t == 2 ? cut.toLower() : cut);
        }
        for (const QString& term : terms) {
            // Each search gets a matcher of its own, so neither can affect the other.
            FoldedMatcher bytes(term), units(term);
            const bool found = strippedContains(text, units);
            ASSERT_EQ(strippedContainsUtf8(page, bytes), found)
                << "page " << page.toStdString() << " term " << term.toStdString();
            hits += found;
        }
    }
    // Agreement alone would also hold if both searches found nothing, so a floor is set on the
    // hits.
    EXPECT_GT(hits, 3000);  // the terms cut from the text are found
}

// Other letters do have such partners: the Kelvin sign folds to "k" and "ſ" to "s". Had the tag's
// name held one of those, a search among ASCII bytes could miss a spelling that the UTF-16 search
// accepts.
TEST(ViewerText, NoOtherCharacterFoldsToTheLettersOfTheBodyTag) {
    // The search in bytes finds "<body" among ASCII bytes only.
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        // Half of a surrogate pair is not a character by itself. The loop stops below 0x10000, so
        // one 16-bit unit holds each character tried.
        if (QChar::isSurrogate(c))
            continue;
        const QString one{QChar(char16_t(c))};
        for (const char* letter : {"<", "b", "o", "d", "y"})
            ASSERT_NE(one.compare(QLatin1String(letter), Qt::CaseInsensitive), 0) << int(c);
    }
}
