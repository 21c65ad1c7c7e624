/*
 * Checks the data side of a help viewer: how links and files are classed, how a page's source
 * becomes a file on disk, how contents and index rows are built and searched, and how the Back and
 * Next history moves. Tests that need data parse a small XML tree from a string or write pages
 * into a temporary folder, then compare whole result lists, so order and count are checked along
 * with content. Where a tree and a folder are both used, the tree's source attributes name the
 * files in that folder. The tests share no state, and a temporary folder is removed when its test
 * ends.
 */
#include "core/ExternalUrl.h"
#include "core/QPError.h"
#include "viewer/ViewerData.h"
#include "support/SourceNames.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace viewerdata;

TEST(ViewerData, LinkClasses) {
    const struct {
        QString link;
        LinkKind kind;
    } cases[] = {
        {"#top", LinkKind::Anchor},
        {"http://example.com/a", LinkKind::External},
        {"https://example.com", LinkKind::External},
        {"ftp://example.com/f", LinkKind::External},
        {"mailto:someone@example.com", LinkKind::External},
        {"http://example.com/a b", LinkKind::Page},
        {"page.html?next=http://x", LinkKind::Page},
        {"docs/mailto:x.html", LinkKind::Page},
        {"file:///etc/passwd", LinkKind::Refused},
        {"javascript://alert(1)", LinkKind::Refused},
        {"TSScript:Open%20Page", LinkKind::Script},
        {"x.html#TSScript:go", LinkKind::Script},
        {"Sub%20Folder/Tips%20%26%20Tricks.htm", LinkKind::Page},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyLink(c.link), c.kind) << c.link.toStdString();
    EXPECT_EQ(scriptText("TSScript:Open%20Page"), "Open Page");
    // Text before the first marker is dropped and a second marker ends the script. In between,
    // "%20" and "%26" are decoded and single quotes become double quotes, which leaves say "hi"&.
    EXPECT_EQ(scriptText("a TSScript:say%20'hi'%26TSScript:rest"), "say \"hi\"&");
}

// Letter case in the ending is ignored. "notes.txt.html" shows that the last ending does not
// always decide: the ".txt" inside the name wins over the ".html" that closes it.
TEST(ViewerData, FileKinds) {
    const struct {
        QString name;
        FileKind kind;
    } cases[] = {
        {"a.txt", FileKind::Text},   {"a.HTML", FileKind::Page},     {"a.htm", FileKind::Page},
        {"p.JPG", FileKind::Picture}, {"p.png", FileKind::Picture},  {"m.mp3", FileKind::Media},
        {"m.mov", FileKind::Media},   {"s.css", FileKind::Other},    {"notes.txt.html", FileKind::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileKind(c.name), c.kind) << c.name.toStdString();
}

// A source is percent-decoded and joined to the help folder, and an empty string means that no
// page can be shown. The file has to exist for a path to come back.
TEST(ViewerData, ResolvesPagePaths) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/Sub Folder/Tips & Tricks.htm", "x");
    EXPECT_EQ(resolvePage(tmp.path(), "Sub%20Folder/Tips%20%26%20Tricks.htm"),
              QDir(tmp.path()).absolutePath() + "/Sub Folder/Tips & Tricks.htm");
    EXPECT_EQ(resolvePage(tmp.path(), "Sub%20Folder/missing.htm"), "");
    EXPECT_EQ(resolvePage(tmp.path(), "../etc/passwd"), "");
    // The same source that resolved above fails once "#a" is added, because the fragment is not
    // cut off here. A link with a fragment therefore gives no file if it is passed in whole.
    EXPECT_EQ(resolvePage(tmp.path(), "Sub%20Folder/Tips%20%26%20Tricks.htm#a"), "");
}

// An index can be built from the key attributes of the pages alone: each is split at its commas,
// the blanks around a keyword are trimmed, and the rows are sorted across pages. P1 gives three
// rows, P2 three and P3 none, which makes the six expected below.
TEST(ViewerData, PreviewIndex) {
    pugi::xml_document doc;
    doc.load_string(
        "<helpbook name=\"B\"><page name=\"P1\" source=\"b.html\" key=\"Printer, Print,Print setup\"/>"
        "<chapter name=\"C\"><page name=\"P2\" source=\"R&amp;D &lt;1&gt;.html\" key=\"Q&amp;A,a,,b\"/></chapter>"
        "<page name=\"P3\" source=\"a.html\" key=\"\"/></helpbook>");
    // The sort ignores case, or "Print" would come before "a". "Print setup" precedes "Printer"
    // because a blank sorts before "e".
    const IndexList list = previewIndex(doc.child("helpbook"));
    QStringList texts;
    for (size_t i = 0; i < list.size(); ++i)
        texts.append(list.row(i).text);
    // The blank keyword between two commas gives no row without a name.
    EXPECT_EQ(texts, QStringList({"a", "b", "Print", "Print setup", "Printer", "Q&A"}));
    ASSERT_EQ(list.size(), 6u);
    // Paths are numbered from one and follow the sorted order, so row 1, the keyword "b", is
    // topic[2]. Its source comes from the page that held the keyword, with the XML entities
    // already decoded.
    EXPECT_EQ(list.row(1).path, "helpindex/topic[2]");
    EXPECT_EQ(list.row(1).kind, "topic");
    EXPECT_EQ(list.row(1).source, "R&D <1>.html");
    // The result is the first matching row, with case ignored: "pri" fits rows 2, 3 and 4 and
    // gives 2, while the longer "PRINT S" moves on to 3. No match gives -1, so a caller must test
    // for it before using the value as a row.
    EXPECT_EQ(typeAhead(list, "pri"), 2);
    EXPECT_EQ(typeAhead(list, "PRINT S"), 3);
    EXPECT_EQ(typeAhead(list, "q"), 5);
    EXPECT_EQ(typeAhead(list, "z"), -1);
    pugi::xml_document empty;
    empty.load_string("<helpbook name=\"B\"/>");
    EXPECT_TRUE(previewIndex(empty.child("helpbook")).empty());
}

TEST(ViewerData, ContentsAndSearch) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/a.html", "<title>zebra</title><body><p>The quick <b>fox</b></p>");
    testfiles::write(tmp.path() + "/b.html", "<body>&Agrave; la carte");
    pugi::xml_document doc;
    doc.load_string("<helpbook name=\"B\"><page name=\"Alpha\" source=\"a.html\"/><chapter name=\"C\">"
                    "<page name=\"Beta\" source=\"b.html\" desc=\"menu\"/></chapter>"
                    "<page name=\"Web\" source=\"http://example.com/fox\"/></helpbook>");
    // Rows cover direct children, and each kind has its own counter. "Web" is the third child but
    // the second page, hence page[2]; "Beta" lies inside the chapter and does not add to that
    // count.
    const auto rows = childRows(doc.child("helpbook"), "helpbook");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].path, "helpbook/chapter[1]");
    EXPECT_EQ(rows[2].path, "helpbook/page[2]");
    // Passing a row's own node and path back in lists the next level down, and the new path is
    // built on the one given.
    const auto inner = childRows(rows[1].node, rows[1].path);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].path, "helpbook/chapter[1]/page[1]");
    // Runs one search and reduces its hits to names. With full set, the text of the page files is
    // searched too; without it, attributes of the tree decide.
    const auto names = [&](const QString& term, bool full) {
        QStringList out;
        for (const Hit& h : searchContents(doc.child("helpbook"), term, full, tmp.path()))
            out << h.name;
        return out;
    };
    EXPECT_EQ(names("fox", true), QStringList({"Alpha"}));  // an address is not read
    EXPECT_EQ(names("fox", false), QStringList());
    EXPECT_EQ(names("quick fox", true), QStringList());  // a tag splits the words
    EXPECT_EQ(names("zebra", true), QStringList());      // the title is not searched
    // The page holds "&Agrave;", so this passes when the entity is decoded before the comparison
    // and case is ignored beyond ASCII as well.
    EXPECT_EQ(names("à la", true), QStringList({"Beta"}));
    // "menu" stands in the desc attribute and not in the page, so this hit needs no file to be
    // read.
    EXPECT_EQ(names("MENU", false), QStringList({"Beta"}));
    EXPECT_TRUE(refusedTerm(""));
    EXPECT_TRUE(refusedTerm("  "));
    // Blanks are not trimmed before the check: three of them are accepted, while an empty term and
    // two blanks are refused.
    EXPECT_FALSE(refusedTerm("   "));
}

// Position 0 is the newest end of the list; back() raises the position and next() lowers it. add()
// records a page at the current position and does not itself turn Back on, so the caller does that
// with setCanGoBack() once an earlier page exists.
TEST(ViewerData, HistorySequences) {
    History h;
    h.add("A", "A");  // the first page, by OpenPage: no flag
    EXPECT_FALSE(h.menuActive());
    EXPECT_TRUE(h.menu().empty());
    // B and C from lists: each recorded at the position, Back turns on.
    h.add("B", "B");
    h.setCanGoBack(true);
    h.add("C", "C");
    // The list runs from newest to oldest and closes with an empty entry, which menu() leaves out.
    EXPECT_EQ(h.files(), QStringList({"C", "B", "A", ""}));
    EXPECT_EQ(h.back(), "B");
    EXPECT_EQ(h.position(), 1);
    EXPECT_TRUE(h.canGoNext());
    // D opened from a list while B shows: C, D, B, A.
    h.add("D", "D");
    h.setCanGoBack(true);
    // Unlike a web browser's history, opening D does not discard the newer C. D goes in at
    // position 1 and pushes B to 2 and A to 3; the position stays 1, so next() leads to C and
    // back() leads to B.
    EXPECT_EQ(h.files(), QStringList({"C", "D", "B", "A", ""}));
    EXPECT_EQ(h.next(), "C");
    EXPECT_FALSE(h.canGoNext());
    EXPECT_EQ(h.next(), "");  // Next does not act
    EXPECT_EQ(h.back(), "D");
    EXPECT_EQ(h.back(), "B");
    EXPECT_EQ(h.back(), "A");
    EXPECT_FALSE(h.canGoBack());
    // At the oldest page back() returns an empty string instead of moving, as next() does at the
    // newest, so a caller must not open the result unchecked.
    EXPECT_EQ(h.back(), "");
    const auto menu = h.menu();
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_TRUE(menu[3].checked);
    EXPECT_EQ(menu[0].file, "C");
}

// The menu is cut to the fifteen newest entries, but moving back is not limited by it. Sixteen
// steps from position 0 reach position 16, past the last menu row at 14, so no row carries the
// check mark.
TEST(ViewerData, HistoryMenuListsFifteenEntries) {
    History h;
    for (int i = 0; i < 20; ++i)
        h.add(QString::number(i), QString::number(i));
    h.setCanGoBack(true);
    EXPECT_EQ(h.menu().size(), 15u);
    for (int i = 0; i < 16; ++i)
        h.back();
    EXPECT_EQ(h.position(), 16);
    for (const auto& e : h.menu())
        EXPECT_FALSE(e.checked);
}

TEST(ViewerData, HistoryTitles) {
    QTemporaryDir tmp;
    testfiles::write(tmp.path() + "/it's here.html", "x");
    testfiles::write(tmp.path() + "/My Page.html", "x");
    pugi::xml_document doc;
    doc.load_string("<helpbook name=\"B\"><page name=\"Apostrophe\" source=\"it's here.html\"/>"
                    "<page name=\"Encoded\" source=\"My%20Page.html\"/></helpbook>");
    // A source may be written raw or percent-encoded. Here it holds an apostrophe and a plain
    // blank, and in the next check "My%20Page.html" has to match the file "My Page.html".
    EXPECT_EQ(historyTitle(doc.child("helpbook"), tmp.path(), tmp.path() + "/it's here.html"), "Apostrophe");
    EXPECT_EQ(historyTitle(doc.child("helpbook"), tmp.path(), tmp.path() + "/My Page.html"), "Encoded");
    // No row's source names a file whose own name holds "%20".
    testfiles::write(tmp.path() + "/My%20Page.html", "x");
    // With no matching row the title falls back to the file's own name. The "Encoded" row does not
    // match, because its source decodes to the name with a real blank.
    EXPECT_EQ(historyTitle(doc.child("helpbook"), tmp.path(), tmp.path() + "/My%20Page.html"), "My%20Page.html");
}

// A page's title is found by what its source names, whatever its path holds.
TEST(ViewerData, HistoryTitlesOfPagesAtAnyName) {
    QTemporaryDir tmp;
    pugi::xml_document doc;
    // Stops the test at once if the tree does not parse, since each later check looks pages up in
    // it.
    ASSERT_TRUE(doc.load_string(sourcenames::helpbook().toUtf8().constData()));
    for (const sourcenames::Row& row : sourcenames::rows()) {
        const QString file = tmp.path() + '/' + row.path;
        // The label goes into the page text between fixed words, which gives each page a phrase of
        // its own. The words on both sides matter: "Only b holds" does not occur in "Only a b
        // holds", so a label that is part of another causes no extra hit.
        ASSERT_TRUE(testfiles::write(file, "<p>Only " + QByteArray(row.label) + " holds these words.</p>"));
        EXPECT_EQ(historyTitle(doc.child("helpbook"), tmp.path(), file), row.label);
        // Checks the way back: the source written in the tree must resolve to exactly the file
        // that was created from the plain path.
        EXPECT_EQ(resolvePage(tmp.path(), row.source()), file) << row.label;
    }
    // The full-text search reads each page its source names.
    for (const sourcenames::Row& row : sourcenames::rows()) {
        // Runs after the first loop has written the whole set of files, so a search that matched a
        // wrong page would show up as a second hit. The phrase is not in the name attribute, so
        // the hit has to come from the page text.
        const std::vector<Hit> hits =
            searchContents(doc.child("helpbook"), "Only " + QString::fromLatin1(row.label) + " holds", true, tmp.path());
        ASSERT_EQ(hits.size(), 1u) << row.label;
        EXPECT_EQ(hits[0].name, row.label);
        EXPECT_TRUE(SearchPage("only " + QString::fromLatin1(row.label) + " holds", row.source(), tmp.path()))
            << row.label;
    }
}

// Element names are compared without case and reported in lower case, so CHAPTER counts as the
// second chapter. Comments and other elements take no number, and a page inside such an element is
// not listed. The paths are therefore not XPath: as XPath, helpbook/chapter[2] would select "C",
// since XPath tells "CHAPTER" from "chapter".
TEST(ViewerData, ChildRowsCountEachKindAndSkipOthers) {
    pugi::xml_document doc;
    doc.load_string("<helpbook><chapter name=\"A\"/><note/><CHAPTER name=\"B\"/><chapter name=\"C\"/><!-- c -->"
                    "<page name=\"P\" source=\"p.html\"/><x><page name=\"Hidden\" source=\"h.html\"/></x>"
                    "<Page name=\"Q\"/></helpbook>");
    const auto rows = childRows(doc.child("helpbook"), "helpbook");
    QStringList got;
    for (const Row& r : rows)
        got << r.text + "|" + r.path + "|" + r.kind + "|" + r.source;
    EXPECT_EQ(got, QStringList({"A|helpbook/chapter[1]|chapter|", "B|helpbook/chapter[2]|chapter|",
                                "C|helpbook/chapter[3]|chapter|", "P|helpbook/page[1]|page|p.html",
                                "Q|helpbook/page[2]|page|"}));
}

// The path holds names from the outermost chapter down to the page itself, without the root. It is
// a list and not a joined string, so the slash in "Input/Output" cannot be taken for a level.
TEST(ViewerData, ChapterPathFromTheTopDown) {
    pugi::xml_document doc;
    doc.load_string("<helpbook><chapter name=\"Guide\"><chapter name=\"Input/Output\">"
                    "<page name=\"Setup\" source=\"s.html\"/></chapter></chapter>"
                    "<page name=\"Top\" source=\"t.html\"/></helpbook>");
    EXPECT_EQ(chapterPath(doc.select_node("//page[@name='Setup']").node()),
              QStringList({"Guide", "Input/Output", "Setup"}));
    EXPECT_EQ(chapterPath(doc.select_node("//page[@name='Top']").node()), QStringList({"Top"}));
}

TEST(ViewerData, PublishedDataFiles) {
    QTemporaryDir tmp;
    const QString tocMissing = "Tessera cannot read the tstoc.xml file. Please make sure that it is located in the "
                               "help folder and that it is compatible with Tessera.";
    const QString indexMissing = "Tessera cannot read the tsindex.xml file. Please make sure that it is located in "
                                 "the help folder and that it is compatible with Tessera.";
    // Returns the text of the QPError that the call throws, or an empty string if it throws
    // nothing. Another type of exception is not caught and fails the test.
    const auto message = [](auto&& f) {
        try {
            f();
        } catch (const QPError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_EQ(message([&] { tocFromFile(tmp.path()); }), tocMissing);
    EXPECT_EQ(message([&] { indexFromFile(tmp.path()); }), indexMissing);
    // A null folder gives the same message as a folder without the file.
    EXPECT_EQ(message([&] { indexFromFile(QString()); }), indexMissing);
    // Both files now exist but are cut short, which must give the second pair of messages, about
    // invalid XML, and not the pair about files that cannot be read.
    testfiles::write(tmp.path() + "/tstoc.xml", "<helpbook><page name=\"A\"");
    testfiles::write(tmp.path() + "/tsindex.xml", "<helpindex><topic>");
    EXPECT_EQ(message([&] { tocFromFile(tmp.path()); }),
              "Tessera cannot read the tstoc.xml file. Please make sure that it is a valid XML file that is "
              "compatible with Tessera's TOC format.");
    EXPECT_EQ(message([&] { indexFromFile(tmp.path()); }),
              "Tessera cannot read the tsindex.xml file. Please make sure that it is a valid XML file that is "
              "compatible with Tessera's Index format.");
    // The root's name is not tested; other children are skipped and not counted.
    testfiles::write(tmp.path() + "/tsindex.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<index><topic name=\"a\" source=\"a.html\"/>"
                     "<other name=\"x\"/><TOPIC name=\"b\" source=\"b.html\"/><topic/></index>");
    // The rows keep the order of the file, and their paths begin with "helpindex" although the
    // root here is called "index". A topic without attributes stays as a row with empty text,
    // whereas previewIndex() drops blank keywords.
    const IndexList list = indexFromFile(tmp.path());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.row(1).path, "helpindex/topic[2]");
    EXPECT_EQ(list.row(1).source, "b.html");
    EXPECT_EQ(list.row(2).path, "helpindex/topic[3]");
    EXPECT_EQ(list.row(2).text, "");
    testfiles::write(tmp.path() + "/tstoc.xml", "<helpbook name=\"H\"><page name=\"A\" source=\"a.html\"/></helpbook>");
    EXPECT_EQ(QString::fromUtf8(tocFromFile(tmp.path())->document_element().first_child().attribute("name").value()),
              "A");
}

namespace {

// The rows of an index read as one document.
QStringList wholeRows(const QByteArray& xml) {
    pugi::xml_document doc;
    // The failure marker is a list entry that partRows() returns too, so a document that both
    // readers reject compares as equal.
    if (!doc.load_buffer(xml.constData(), size_t(xml.size())))
        return {"(not XML)"};
    QStringList out;
    // Takes direct children of the root, which leaves out topics nested in another topic or in a
    // different element.
    for (pugi::xml_node t : doc.document_element().children())
        if (t.type() == pugi::node_element && QString::fromUtf8(t.name()).toLower() == "topic")
            out << QString::fromUtf8(t.attribute("name").value()) + "|" + t.attribute("source").value();
    return out;
}

// Puts the rows of indexFromBytes() into the same "name|source" form as wholeRows(), so that the
// two lists can be compared directly.
QStringList partRows(const QByteArray& xml) {
    IndexList list;
    if (!indexFromBytes(xml, &list))
        return {"(not XML)"};
    QStringList out;
    for (size_t i = 0; i < list.size(); ++i)
        out << list.name(i) + "|" + list.source(i);
    return out;
}

}  // namespace

TEST(ViewerData, LargeIndexReadInPartsGivesTheRowsOfOneParse) {
    // Past one part, with what a cut after a ">" could split: comments,
    // sections, values and elements holding ">", nested topics.
    QByteArray body;
    // The extra block is added at 0, 997, 1994 and so on up to 39880, 41 times in all. Each block
    // adds one row, 'a>b'; the topics in the comment, in the CDATA section, inside that topic and
    // inside "other" are not rows. The body therefore gives 40041 rows.
    for (int i = 0; i < 40000; ++i) {
        body += "<topic name=\"k" + QByteArray::number(i) + " &amp; &#xe9;\" source=\"p" + QByteArray::number(i) +
                ".html\"/>\n";
        if (i % 997 == 0)
            body += "<!-- <topic name=\"no\"/> > --><![CDATA[ > <topic> ]]><topic name='a>b' source=\"q\">"
                    "<topic name=\"inner\"/> > text</topic><other>><topic name=\"in other\"/></other>"
                    "<?pi > ?>\n";
    }
    // Even the part before the first topic has misleading ">" characters, in a comment and in an
    // attribute of the root, and it starts with a UTF-8 byte order mark.
    const QByteArray prolog = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a > b -->\n"
                              "<!DOCTYPE helpindex>\n<helpindex a=\"x>y\">";
    // Each input changes something a reader in parts might rely on: the root's name, the encoding,
    // what follows the root, declared entities, or the closing tags. The one with NUL bytes passes
    // an explicit length, since a plain string literal would end at the first NUL.
    struct Case {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"large", prolog + body + "</helpindex>\n"},
        {"other root name", "<index>" + body + "</index >"},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><helpindex><topic name=\"caf\xe9\"/>" +
                                 body + "</helpindex>"},
        {"comment after the root", prolog + body + "</helpindex><!-- </helpindex> -->"},
        {"declarations of its own", "<!DOCTYPE helpindex [<!ENTITY e \"x\">]><helpindex>" + body + "</helpindex>"},
        {"empty root", "<helpindex/>"},
        {"NUL in the content", prolog + QByteArray("\x0f\0\0 ame=\"x\"/>", 11) + body + "</helpindex>"},
        {"unclosed topic", prolog + body + "<topic name=\"x\"></helpindex>"},
        {"end tag of another name", prolog + body + "</helpbook>"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        const QStringList whole = wholeRows(c.xml);
        EXPECT_EQ(partRows(c.xml), whole) << c.what;
        // Keeps the comparison above from passing on two lists that are equally short. Apart from
        // the empty root, an input must either give more than 40000 rows or be rejected as not
        // XML.
        EXPECT_EQ(whole.size() > 40000, QByteArray(c.what) != "empty root" && !whole.startsWith("(not XML)"))
            << c.what;
    }
}

// Hits must come back in contents order, whichever page is finished first. Each file also has
// "Wombat" in its title, so reading titles would turn all 400 pages into hits.
TEST(ViewerData, SearchOverManyPagesKeepsTheContentsOrder) {
    // Enough pages for several workers; hits by attribute and by text interleave.
    QTemporaryDir tmp;
    QByteArray xml = "<helpbook>";
    QStringList expected;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("Page %1").arg(i);
        const QString file = QStringLiteral("p%1.html").arg(i);
        // The two rules overlap at multiples of 77. Page 0 and page 77 match by text and by
        // keyword but are expected once each.
        const bool inText = i % 7 == 0, inKey = i % 11 == 0;
        testfiles::write(tmp.path() + "/" + file,
                         "<html><title>Wombat</title><body><p>" + QByteArray(inText ? "a WOMBAT here" : "nothing") +
                             "</p></body></html>");
        xml += "<page name=\"" + name.toUtf8() + "\" source=\"" + file.toUtf8() + "\"" +
               (inKey ? " key=\"wombat\"" : "") + "/>";
        if (inText || inKey)
            expected << name;
    }
    // A page whose file does not exist must neither give a hit nor stop the search.
    xml += "<page name=\"Missing\" source=\"gone.html\"/></helpbook>";
    pugi::xml_document doc;
    doc.load_string(xml.constData());
    QStringList got;
    for (const Hit& h : searchContents(doc.child("helpbook"), "wombat", true, tmp.path()))
        got << h.name;
    EXPECT_EQ(got, expected);
}

TEST(ViewerData, SearchFindsPagesInEveryCharacterSetAndNothingOutsideTheFolder) {
    QTemporaryDir tmp;
    // The two folders are siblings, so "../outside" reaches a real file. Its absence from the hits
    // is then due to where it lies and not to a failed open.
    const QString help = tmp.path() + "/help", outside = tmp.path() + "/outside";
    // "Привет" in KOI8-R (named by a meta tag), UTF-8 and UTF-16.
    const QByteArray koi8 = "\xf0\xd2\xc9\xd7\xc5\xd4";
    const QString privet = QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    const QString wide = "<body>" + privet + "</body>";
    // The mark FF FE announces little-endian UTF-16. The text is copied from the QString's memory
    // in the byte order of the host, so the two agree on a little-endian machine. Each unit takes
    // two bytes, hence size() * 2.
    QByteArray utf16 = "\xff\xfe";
    utf16.append(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    testfiles::write(help + "/koi8.html", "<html><head><meta charset=\"koi8-r\"></head><body>" + koi8 + "</body>");
    testfiles::write(help + "/utf8.html", "\xef\xbb\xbf<body>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    testfiles::write(help + "/utf16.html", utf16);
    // A tag inside the word splits it, so this page must not be found.
    testfiles::write(help + "/split.html", "<body>\xd0\x9f\xd1\x80<b>\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</b>");
    // The word is in capitals here and no character set is named, so a hit needs both the UTF-8
    // default and case folding for Cyrillic.
    testfiles::write(help + "/sub/page.html", "<body>&#8482; \xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2");
    testfiles::write(outside + "/secret.html", "<body>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    ASSERT_TRUE(QFile::link(outside + "/secret.html", help + "/leak.html"));
    // A relative link target is read from the folder that holds the link, so this one also ends at
    // the outside file.
    ASSERT_TRUE(QFile::link("../outside/secret.html", help + "/relleak.html"));
    // Being a link is not the reason for leaving a page out: this one ends inside the help folder
    // and must be found.
    ASSERT_TRUE(QFile::link(help + "/sub/page.html", help + "/alias.html"));  // absolute, inside
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A search that opened it like a plain file would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(help + "/pipe.html").constData(), 0600), 0);
    pugi::xml_document doc;
    doc.load_string("<helpbook name=\"B\"><page name=\"KOI8\" source=\"koi8.html\"/>"
                    "<page name=\"UTF8\" source=\"utf8.html\"/><page name=\"UTF16\" source=\"utf16.html\"/>"
                    "<page name=\"Split\" source=\"split.html\"/><page name=\"Sub\" source=\"sub/page.html\"/>"
                    "<page name=\"Leak\" source=\"leak.html\"/><page name=\"RelLeak\" source=\"relleak.html\"/>"
                    "<page name=\"Up\" source=\"../outside/secret.html\"/><page name=\"Alias\" source=\"alias.html\"/>"
                    "<page name=\"Pipe\" source=\"pipe.html\"/><page name=\"Gone\" source=\"gone.html\"/></helpbook>");
    QStringList got;
    // The term is in lower case and the row names are in Latin letters, so each hit comes from
    // page text. Of the eleven pages five remain, in contents order.
    for (const Hit& h : searchContents(doc.child("helpbook"), privet.toLower(), true, help))
        got << h.name;
    EXPECT_EQ(got, QStringList({"KOI8", "UTF8", "UTF16", "Sub", "Alias"}));
}

TEST(ViewerData, UrlsAreClassedByTheirScheme) {
    const struct {
        const char* url;
        LinkKind kind;
    } cases[] = {
        {"http://example.com/a%20b", LinkKind::External},  // an encoded blank is still an address
        {"HTTPS://example.com/", LinkKind::External},
        {"mailto:someone@example.com", LinkKind::External},
        {"tel:+15551234", LinkKind::Refused},
        {"magnet:?xt=urn:btih:abc", LinkKind::Refused},
        {"news:comp.lang.c", LinkKind::Refused},
        {"javascript:alert(1)", LinkKind::Refused},
        {"file:///help/page.html?x=http://y", LinkKind::Page},
        {"page.html", LinkKind::Page},
        {"page.html#TSScript:Open%20File", LinkKind::Script},
        {"TSScript:go", LinkKind::Script},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyUrl(QUrl(QString::fromLatin1(c.url))), c.kind) << c.url;
}
