/*
 * Feeds small inputs to the functions that build the HTML Help text files and compares the
 * returned strings line by line. Each text goes through lines(), which also requires the closing
 * line end, and both sitemaps are expected between the same kHead and kTail. The checks work on
 * strings in memory, except for localPath, whose answer depends on which files exist, so its test
 * makes real ones in a temporary folder.
 */
#include "publish/htmlhelp/HtmlHelpFiles.h"

#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace htmlhelp;

namespace {

// The caller owns the document and must keep it alive while the node is in use, because a pugixml
// node is a handle into the document's memory.
pugi::xml_node parseInto(pugi::xml_document& doc, const char* xml) {
    EXPECT_TRUE(doc.load_string(xml));
    return doc.document_element();
}

// Splitting "a\nb\n" gives "a", "b" and an empty rest; the rest is taken off, leaving two lines.
// An empty text gives an empty list.
QStringList lines(const QString& text) {
    QStringList l = text.split('\n');
    EXPECT_EQ(l.takeLast(), "");  // every line ends with a line end
    return l;
}

// A sitemap without entries is exactly kHead followed by kTail, so the tests for empty input
// compare against just these two.
const QStringList kHead{"<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">", "<HTML>", "<HEAD>",
                        "<!-- Sitemap 1.0 -->", "</HEAD><BODY>", "<UL>"};
const QStringList kTail{"</UL>", "</BODY></HTML>"};

}  // namespace

TEST(HtmlHelpFiles, ContentsSitemap) {
    pugi::xml_document doc;
    // pugixml drops the comment in its default parse mode, so the top level holds a page, a text,
    // the chapter "Empty", the element "other" and the chapter "C": five nodes.
    const pugi::xml_node book = parseInto(
        doc, "<helpbook><page name=\"Q&amp;A &quot;x&quot; caf\u00e9\" source=\"a%20b/c%26d.html\"/>text<!-- c -->"
             "<chapter name=\"Empty\"/><other name=\"no\"/><chapter name=\"C\"><page name=\"P\" source=\"p.html\"/>"
             "<chapter name=\"D\"><page name=\"P2\" source=\"p.html\"/></chapter></chapter></helpbook>");
    // The old entry shows that the list is replaced, not added to: the result starts with the
    // blank page, which carries the extension passed in.
    QStringList topics{"stale"};
    RecordingProgress progress;
    const QString text = contentsSitemap(book, "12", ".htm", topics, progress);
    // Every top-level node counts, the text between elements too.
    EXPECT_EQ(progress.maximum, 5);
    // The last value reported is 4, which fits counting the five nodes from 0.
    EXPECT_EQ(progress.value, 4);
    const QString obj = "<LI> <OBJECT type=\"text/sitemap\">";
    QStringList expected = kHead;
    // The name is escaped for HTML, so the accented letter becomes an entity, while the local path
    // keeps the percent escapes of the source attribute.
    expected << obj << "<param name=\"Name\" value=\"Q&amp;A &quot;x&quot; caf&eacute;\">"
             << "<param name=\"Local\" value=\"a%20b/c%26d.html\">" << "<param name=\"ImageNumber\" value=\"12\">"
             << "</OBJECT>";
    // A chapter has no Local or ImageNumber line, and an empty one still gets its list start and
    // end. The element "other" leaves no line at all.
    expected << obj << "<param name=\"Name\" value=\"Empty\">" << "</OBJECT>" << "<UL>" << "</UL>";
    expected << obj << "<param name=\"Name\" value=\"C\">" << "</OBJECT>" << "<UL>";
    expected << obj << "<param name=\"Name\" value=\"P\">" << "<param name=\"Local\" value=\"p.html\">"
             << "<param name=\"ImageNumber\" value=\"12\">" << "</OBJECT>";
    expected << obj << "<param name=\"Name\" value=\"D\">" << "</OBJECT>" << "<UL>";
    // Two pages share p.html, and both go into the topics: nothing is merged here.
    expected << obj << "<param name=\"Name\" value=\"P2\">" << "<param name=\"Local\" value=\"p.html\">"
             << "<param name=\"ImageNumber\" value=\"12\">" << "</OBJECT>";
    expected << "</UL>" << "</UL>" << kTail;
    EXPECT_EQ(lines(text).join("\n").toStdString(), expected.join("\n").toStdString());
    EXPECT_EQ(topics, (QStringList{"qpblank.htm", "a%20b/c%26d.html", "p.html", "p.html"}));

    pugi::xml_document empty;
    // The list filled by the first call is passed in again and comes back with the blank page
    // alone.
    EXPECT_EQ(lines(contentsSitemap(parseInto(empty, "<helpbook/>"), "11", ".html", topics)), kHead + kTail);
    EXPECT_EQ(topics, QStringList{"qpblank.html"});
}

TEST(HtmlHelpFiles, IndexSitemapKeepsEachEntrysSpelling) {
    // The entries must arrive in their final order, since indexSitemap writes them as given.
    // "apple" and "Apple" stay two entries, and an empty keyword still makes one.
    const std::vector<KeywordEntry> sorted{
        {"apple", "b.html"}, {"Apple", "a.html"}, {"", "c.html"}, {"caf\u00e9 <&\">", "d%20e.html"}};
    QStringList expected = kHead;
    for (const auto& [name, local] : std::initializer_list<std::pair<QString, QString>>{
             {"apple", "b.html"}, {"Apple", "a.html"}, {"", "c.html"}, {"caf&eacute; &lt;&amp;&quot;&gt;", "d%20e.html"}})
        expected << "<LI> <OBJECT type=\"text/sitemap\">" << "<param name=\"Name\" value=\"" + name + "\">"
                 << "<param name=\"Local\" value=\"" + local + "\">" << "</OBJECT>";
    expected << kTail;
    EXPECT_EQ(lines(indexSitemap(sorted)).join("\n").toStdString(), expected.join("\n").toStdString());
    EXPECT_EQ(lines(indexSitemap({})), kHead + kTail);
}

TEST(HtmlHelpFiles, ProjectFileLines) {
    ProjectValues v;
    v.compatibility = "1.1 or Later";
    v.chmName = "Help Reference";
    v.font = "Verdana";
    v.fontSize = "14";
    v.fontCharSet = "128";
    v.startPage = "welcome.html";
    v.language = "0x409 English (United States)";
    v.title = "My Help";
    RecordingProgress progress;
    // The topics are given out of order and with one duplicate. The [FILES] section decodes them,
    // turns "/" into "\", keeps the duplicate and sorts without regard to case: by plain character
    // codes "Zeta.html" would come before "a&b.html".
    const QStringList l = lines(projectFile(v,
                                            {"qpblank.html", "Guide/intro.html", "b%20c/My%20Page.html", "a%26b.html",
                                             "Guide/intro.html", "Zeta.html"},
                                            progress));
    // Six topics give a maximum of 5, and the progress ends on it.
    EXPECT_EQ(progress.maximum, 5);
    EXPECT_EQ(progress.value, 5);
    const QStringList expected{"[OPTIONS]",
                               "Compatibility=1.1 or Later",
                               "Compiled file=Help Reference.chm",
                               "Contents file=qptoc.hhc",
                               "Default Font=Verdana,14,128",
                               "Default Window=main",
                               "Default topic=welcome.html",
                               "Display compile progress=No",
                               "Full-text search=Yes",
                               "Index file=qpindex.hhk",
                               "Language=0x409 English (United States)",
                               "Title=My Help",
                               "",
                               "[WINDOWS]",
                               "main=\"My Help\",\"qptoc.hhc\",\"qpindex.hhk\",\"welcome.html\",\"welcome.html\",,,,,"
                               "0x22520,220,0x304c,[40,40,640,440],,,,,,,0",
                               "",
                               "",
                               "[FILES]",
                               "a&b.html",
                               "b c\\My Page.html",
                               "Guide\\intro.html",
                               "Guide\\intro.html",
                               "qpblank.html",
                               "Zeta.html",
                               "",
                               ""};
    EXPECT_EQ(l.join("\n").toStdString(), expected.join("\n").toStdString());
}

// A line break inside a value would start a new line in the project file, so these cases check one
// line per value and the total number of lines.
TEST(HtmlHelpFiles, ProjectFileValuesStayOnTheirLines) {
    struct Case {
        const char* field;
        ProjectValues values;
        const char* line;
    };
    // The fields of the window line stand in double quotes, so a quote inside a value becomes a
    // single one there. The Title and Default topic lines have no such quotes and keep the value
    // as typed.
    ProjectValues quoted;
    quoted.title = "The \"Best\" Help";
    quoted.startPage = "a\"b.html";
    // Line breaks are dropped, not replaced by a space: "x\ny" becomes "xy".
    ProjectValues broken;
    broken.title = "Two\r\nLines";
    broken.chmName = "x\ny";
    // The slash, backslash and colon are dropped, giving "..outchelp.chm", and the extension is
    // added even though the name already ends with it.
    ProjectValues slashes;
    slashes.chmName = "../out\\c:help.chm";
    const Case cases[] = {
        {"Title=", quoted, "Title=The \"Best\" Help"},
        {"main=", quoted,
         "main=\"The 'Best' Help\",\"qptoc.hhc\",\"qpindex.hhk\",\"a'b.html\",\"a'b.html\",,,,,0x22520,220,0x304c,"
         "[40,40,640,440],,,,,,,0"},
        {"Default topic=", quoted, "Default topic=a\"b.html"},
        {"Title=", broken, "Title=TwoLines"},
        {"Compiled file=", broken, "Compiled file=xy.chm"},
        {"Compiled file=", slashes, "Compiled file=..outchelp.chm.chm"},
    };
    for (const Case& c : cases) {
        const QStringList l = lines(projectFile(c.values, {"qpblank.html"}));
        // The file has 20 fixed lines and one for each topic, so one topic makes 21. A value that
        // broke its line would raise the count.
        EXPECT_EQ(l.size(), 21);
        // Stays empty when no line starts with the field, and the comparison below then fails.
        QString found;
        for (const QString& line : l)
            if (line.startsWith(QLatin1String(c.field)))
                found = line;
        EXPECT_EQ(found.toStdString(), c.line);
    }
}

TEST(HtmlHelpFiles, ContextSensitiveList) {
    const QStringList l = lines(contextSensitiveList("index.html = Main\nindex_a.html = A\n"));
    ASSERT_EQ(l.size(), 11);
    EXPECT_EQ(l[0], "CONTEXT-SENSITIVE HELP:");
    // The blank at the end of these lines is part of the expected text, so trimming trailing
    // blanks in the template breaks this test.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(l[i].endsWith(' ')) << i;
    EXPECT_EQ(l[7], "See the Microsoft HTML Help Documentation for details.");
    EXPECT_EQ(l[8], "");
    EXPECT_EQ(l[10], "index_a.html = A");
    EXPECT_EQ(lines(contextSensitiveList("")).size(), 9);
}

TEST(HtmlHelpFiles, LocalPathsAreUrlsOfTheRealNames) {
    QTemporaryDir tmp;
    for (const char* file : {"Q#1.html", "page.html", "50% off.html", "Sub Dir/a#b.html"})
        ASSERT_TRUE(testfiles::write(tmp.path() + "/" + QString::fromUtf8(file), "x"));
    // The source is decoded, looked up in the folder and encoded again. In "50%%20off.html" the
    // first "%" starts no valid escape and stands for itself, so the name is "50% off.html" and
    // comes back as "50%25%20off.html".
    const struct {
        const char* source;
        const char* local;
    } cases[] = {
        {"Q#1.html", "Q%231.html"},                  // "#" in the name
        {"Q#1.html#top", "Q%231.html#top"},          // the name, then an anchor
        {"page.html#sec", "page.html#sec"},          // a real anchor
        {"50%%20off.html", "50%25%20off.html"},      // "%" and a space
        {"Sub%20Dir/a#b.html", "Sub%20Dir/a%23b.html"},
        {"Q%26A.htm", "Q%26A.htm"},                  // stored escapes stay what they mean
        {"\xc3\x9c" "ber.html", "%C3%9Cber.html"},
        {"missing#x.html", "missing%23x.html"},      // no file: the "#" is the name's
    };
    for (const auto& c : cases)
        EXPECT_EQ(localPath(QString::fromUtf8(c.source), tmp.path()), c.local) << c.source;
    // Without a source folder every "#" belongs to the name.
    EXPECT_EQ(localPath("page.html#sec", QString()), "page.html%23sec");
}

TEST(HtmlHelpFiles, NamesStayOnOneLine) {
    pugi::xml_document doc;
    // The breaks are written as character references because a raw one in an attribute would
    // already become a space in the parser. "\r\n" gives one space, a lone "\n" or "\r" one each.
    const pugi::xml_node book =
        parseInto(doc, "<helpbook><chapter name=\"A&#13;&#10;B\"><page name=\"C&#10;D&#13;E\" source=\"p.html\"/>"
                       "</chapter></helpbook>");
    QStringList topics;
    const QStringList l = lines(contentsSitemap(book, "11", ".html", topics));
    EXPECT_TRUE(l.contains("<param name=\"Name\" value=\"A B\">"));
    EXPECT_TRUE(l.contains("<param name=\"Name\" value=\"C D E\">"));
    const QStringList index = lines(indexSitemap({{QStringLiteral("x\ny"), QStringLiteral("p.html")}}));
    EXPECT_TRUE(index.contains("<param name=\"Name\" value=\"x y\">"));
}
