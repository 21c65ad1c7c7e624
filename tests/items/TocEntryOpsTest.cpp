/*
 * Covers the path of a contents entry from typed fields to the XML tree: field checks that return
 * a refusal or nothing, the list of places an entry can go, and the add and update calls that
 * write it. The writing calls return a code with the nodes concerned: 200 for an addition, 201 for
 * a change in place, 202 for a move to another parent. A null or foreign parent, or a move into
 * the entry's own subtree, throws and must leave the document as it was.
 */
#include "items/TocEntryOps.h"
#include "items/TocLocations.h"

#include "ItemsFixture.h"
#include "core/QPError.h"

#include <cstring>

using namespace TocEntryOps;

namespace {

struct PageCheckCase {
    const char* label;
    PageFields fields;
    const char* headline;  // nullptr: accepted
};

// Several faults in one entry give a single refusal, so the order of the checks is part of the
// contract: an empty required field wins over a star, and so does a double slash.
TEST(TocEntryChecks, PageChecksInOrder) {
    const char* incomplete = "One or more fields are incomplete.";
    const char* slash = "The source field contains illegal double slash characters.";
    const char* star = "One or more fields contain an illegal asterick * character.";
    // Blank means different things by field. A title of whitespace, including a no-break space,
    // counts as empty, and so do keywords made only of blanks and commas, yet a source of two
    // spaces is accepted. One real keyword is enough, as in "a, ,b". The description may be empty
    // but is still searched for stars.
    const std::vector<PageCheckCase> cases = {
        {"all given", {"T", "a.htm", "k", "d"}, nullptr},
        {"empty description", {"T", "a.htm", "k", ""}, nullptr},
        {"title padded with blanks", {" T ", "a.htm", "k", ""}, nullptr},
        {"single-space title", {" ", "a.htm", "k", ""}, incomplete},
        {"title of tabs and line breaks", {"\t\n \u00a0", "a.htm", "k", ""}, incomplete},
        {"blank source", {"T", "  ", "k", ""}, nullptr},
        {"keywords of blanks", {"T", "a.htm", " ", ""}, incomplete},
        {"keywords of blanks and commas", {"T", "a.htm", " ,\t, ", ""}, incomplete},
        {"a blank keyword among words", {"T", "a.htm", "a, ,b", ""}, nullptr},
        {"leading slash", {"T", "/a.htm", "k", ""}, nullptr},
        {"empty title", {"", "a.htm", "k", "d"}, incomplete},
        {"empty source", {"T", "", "k", "d"}, incomplete},
        {"empty keywords", {"T", "a.htm", "", "d"}, incomplete},
        {"empty beats star", {"", "a*.htm", "k", "d"}, incomplete},
        {"web address", {"T", "http://x.org/a.htm", "k", ""}, slash},
        {"double slash beats star", {"T*", "a//b.htm", "k", ""}, slash},
        {"star in title", {"T*", "a.htm", "k", ""}, star},
        {"star in source", {"T", "a*.htm", "k", ""}, star},
        {"star in keywords", {"T", "a.htm", "k*", ""}, star},
        {"star in description alone", {"T", "a.htm", "k", "*"}, star},
    };
    for (const PageCheckCase& c : cases) {
        const auto refusal = checkPage(c.fields);
        if (!c.headline) {
            EXPECT_FALSE(refusal.has_value()) << c.label;
        } else {
            // Fatal, because the next line dereferences the optional.
            ASSERT_TRUE(refusal.has_value()) << c.label;
            EXPECT_EQ(refusal->headline, QString::fromUtf8(c.headline)) << c.label;
        }
    }
    // The detail names the empty fields.
    const std::pair<PageFields, const char*> details[] = {
        {{"", "", "", ""}, "Please complete all required fields with appropriate data. "
                           "Empty: Page Title, Source File, Keywords."},
        {{"T", "a.htm", "", "d"}, "Please complete all required fields with appropriate data. "
                                  "Empty: Keywords."},
        {{"  ", "a.htm", "k", "d"}, "Please complete all required fields with appropriate data. "
                                    "Empty: Page Title."},
        {{"T", "a.htm", " , ", "d"}, "Please complete all required fields with appropriate data. "
                                     "Empty: Keywords."},
    };
    // Fields are listed by their display names in form order, and a whitespace title or a keyword
    // list of " , " is reported just like an empty one.
    for (const auto& [fields, detail] : details)
        EXPECT_EQ(checkPage(fields)->detail, detail);
}

TEST(TocEntryChecks, ChapterTitle) {
    EXPECT_EQ(checkChapter("")->headline, "One or more fields are incomplete.");
    EXPECT_EQ(checkChapter("")->detail,
              "Please complete all required fields with appropriate data. Empty: Chapter Title.");
    EXPECT_EQ(checkChapter("a*b")->headline,
              "One or more fields contain an illegal asterick * character.");
    EXPECT_EQ(checkChapter("a*b")->detail, "Please remove all astericks * before continuing.");
    // A title of blanks names nothing.
    for (const char* blank : {" ", "   ", "\t", " \n ", "\u00a0\u3000"}) {
        ASSERT_TRUE(checkChapter(QString::fromUtf8(blank)).has_value()) << blank;
        EXPECT_EQ(checkChapter(QString::fromUtf8(blank))->detail,
                  "Please complete all required fields with appropriate data. Empty: Chapter Title.");
    }
    // Slashes, angle brackets and outer blanks are allowed in a chapter title; the slash is
    // accepted even though location paths use it as their separator.
    EXPECT_FALSE(checkChapter(" a / <b> ").has_value());
}

// A title alone (a rename in place) is checked as its editor checks it.
TEST(TocEntryChecks, TitleAlone) {
    const struct {
        const char* title;
        bool chapter;
        const char* detail;  // nullptr: accepted
    } cases[] = {
        {"  ", false, "Please complete all required fields with appropriate data. Empty: Page Title."},
        {"\t", true, "Please complete all required fields with appropriate data. Empty: Chapter Title."},
        {"a*b", false, "Please remove all astericks * before continuing."},
        {" New ", false, nullptr},
    };
    // The flag picks the name used in the message: two spaces with false report Page Title, a tab
    // with true reports Chapter Title.
    for (const auto& c : cases) {
        const auto refusal = checkTitle(QString::fromUtf8(c.title), c.chapter);
        EXPECT_EQ(refusal.has_value(), c.detail != nullptr) << c.title;
        // A mismatch was already reported above; this guard only keeps the test from reading a
        // refusal that isn't there.
        if (refusal && c.detail) {
            EXPECT_EQ(refusal->detail, c.detail) << c.title;
        }
    }
    // The refusal also carries the names of the empty fields as a list, apart from the message
    // text.
    EXPECT_EQ(checkTitle("", false)->fields, QStringList{"Page Title"});
}

// Row 0 stands for the root, and chapters follow depth first in document order, each with its path
// from below the root. Pages get no row.
TEST(TocLocations, RowsPathsAndSelection) {
    auto doc = parseProject();
    const XmlRef root = select(doc, "//helpbook");
    const XmlRef setup = select(doc, "//chapter[@name='Setup']");
    const LocationMenu menu = TocLocations::build(root, setup.node());
    std::vector<QString> texts;
    for (const LocationRow& row : menu.rows)
        texts.push_back(row.text);
    EXPECT_EQ(texts, (std::vector<QString>{"Main (Root Directory)", "Basics", "Basics/Setup",
                                           "Basics/Setup/Deep", "Basics"}));
    // Setup is the third row: root 0, Basics 1, Basics/Setup 2.
    EXPECT_EQ(menu.selected, 2);
    EXPECT_TRUE(menu.rows[0].node == root);

    // Two chapters with the same name keep their own elements.
    const XmlRef second = select(doc, "(//chapter[@name='Basics'])[2]");
    // Both rows read "Basics", so selection has to go by node and not by text: the second one is
    // row 4, after Basics/Setup/Deep.
    EXPECT_EQ(TocLocations::build(root, second.node()).selected, 4);
    // The root, a page, or nothing selects row 0.
    EXPECT_EQ(TocLocations::build(root, root.node()).selected, 0);
    EXPECT_EQ(TocLocations::build(root, select(doc, "//page").node()).selected, 0);
    EXPECT_EQ(TocLocations::build(root, pugi::xml_node()).selected, 0);
}

// An empty root name adds nothing to the paths, so the first chapter reads "A" and not "/A". A
// chapter outside the root still gets a row, but with no path to the root its text stays empty and
// pathFailed is set.
TEST(TocLocations, EmptyRootNameAndStrayChapter) {
    auto doc = parseProject(R"(<QuillpathProject><TOC><helpbook name=""><chapter name="A">)"
                            R"(<chapter name="B"/></chapter></helpbook></TOC>)"
                            R"(<Elsewhere><chapter name="Stray"/></Elsewhere></QuillpathProject>)");
    const XmlRef root = select(doc, "//helpbook");
    const LocationMenu menu = TocLocations::build(root, pugi::xml_node());
    ASSERT_EQ(menu.rows.size(), 4u);
    EXPECT_EQ(menu.rows[1].text, "A");
    EXPECT_EQ(menu.rows[2].text, "A/B");
    EXPECT_TRUE(menu.rows[3].pathFailed);
    EXPECT_EQ(menu.rows[3].text, "");
    EXPECT_FALSE(menu.rows[2].pathFailed);
}

TEST(TocLocations, NoChapters) {
    auto doc = parseProject(R"(<QuillpathProject><TOC><helpbook name="H"><page name="p"/></helpbook></TOC></QuillpathProject>)");
    const LocationMenu menu = TocLocations::build(select(doc, "//helpbook"), pugi::xml_node());
    ASSERT_EQ(menu.rows.size(), 1u);
    EXPECT_EQ(menu.rows[0].text, "Main (Root Directory)");
    EXPECT_EQ(menu.selected, 0);
}

// The result lists the new node first and its parent second. The attribute order is fixed, and
// desc is written even when empty.
TEST(TocEntryOps, AddNewPageAppendsLastWithAllAttributes) {
    auto doc = parseProject();
    const XmlRef root = select(doc, "//helpbook");
    const ItemResult r = AddNewPage(root, root, {"New", "a%20b.htm", "k1, k2", ""});
    EXPECT_EQ(r.code, 200);
    ASSERT_EQ(r.values.size(), 2);
    EXPECT_TRUE(refAt(r.values[0]) == r.node);
    EXPECT_TRUE(refAt(r.values[1]) == root);
    EXPECT_TRUE(root->last_child() == r.node.node());
    std::vector<std::string> names;
    for (pugi::xml_attribute a : r.node->attributes())
        names.push_back(a.name());
    EXPECT_EQ(names, (std::vector<std::string>{"name", "source", "key", "desc"}));
    EXPECT_STREQ(r.node->attribute("key").value(), "k1, k2");
    // Tests that the attribute exists, not that it has a value.
    EXPECT_TRUE(r.node->attribute("desc"));
}

// Passing the current parent means no move: the page stays first in its chapter, and the result
// holds the page alone. The title keeps its outer blanks, and name remains the first attribute.
TEST(TocEntryOps, UpdatePageInPlaceKeepsPosition) {
    auto doc = parseProject();
    const XmlRef page = select(doc, "//page[@name='Install']");
    const XmlRef basics = page.at(page->parent());
    const ItemResult r = UpdatePage(page, basics, {" Renamed ", "x.htm", "k", "d"});
    EXPECT_EQ(r.code, 201);
    ASSERT_EQ(r.values.size(), 1);
    EXPECT_TRUE(refAt(r.values[0]) == page);
    EXPECT_TRUE(basics->first_child() == page.node());
    EXPECT_STREQ(page->attribute("name").value(), " Renamed ");
    EXPECT_STREQ(page->first_attribute().name(), "name");
}

// A different parent moves the same node instead of copying it, so the reference taken before the
// call still matches afterwards. The values are the page, then its new parent.
TEST(TocEntryOps, UpdatePageMovesToEndOfNewParent) {
    auto doc = parseProject();
    const XmlRef root = select(doc, "//helpbook");
    const XmlRef page = select(doc, "//page[@name='Deep page']");
    const ItemResult r = UpdatePage(page, root, {"Moved", "deep.htm", "deep", ""});
    EXPECT_EQ(r.code, 202);
    ASSERT_EQ(r.values.size(), 2);
    EXPECT_TRUE(refAt(r.values[0]) == page);
    EXPECT_TRUE(refAt(r.values[1]) == root);
    EXPECT_TRUE(root->last_child() == page.node());
    EXPECT_STREQ(page->attribute("name").value(), "Moved");
    // The old chapter held only this page and is now empty, which shows that no copy stayed
    // behind.
    EXPECT_FALSE(select(doc, "//chapter[@name='Deep']")->first_child());
}

// The parent must be given and must belong to the same document as the root.
TEST(TocEntryOps, NoLocationWritesNothing) {
    auto doc = parseProject();
    const std::string before = serialize(*doc);
    const XmlRef root = select(doc, "//helpbook");
    EXPECT_THROW(AddNewPage(root, XmlRef(), {"a", "b", "c", ""}), QPError);
    EXPECT_THROW(AddNewChap(root, XmlRef(), "a"), QPError);
    EXPECT_THROW(UpdatePage(select(doc, "//page"), XmlRef(), {"a", "b", "c", ""}), QPError);
    auto other = parseProject();
    // The other tree was parsed from the same text, so only its document sets this chapter apart.
    EXPECT_THROW(AddNewChap(root, select(other, "//chapter"), "a"), QPError);
    EXPECT_EQ(serialize(*doc), before);
}

TEST(TocEntryOps, ChapterAddRenameMove) {
    auto doc = parseProject();
    const XmlRef root = select(doc, "//helpbook");
    const XmlRef basics = select(doc, "//chapter[@name='Basics']");

    const ItemResult added = AddNewChap(root, basics, "Extra");
    EXPECT_EQ(added.code, 200);
    EXPECT_TRUE(basics->last_child() == added.node.node());
    EXPECT_TRUE(refAt(added.values[1]) == basics);
    EXPECT_FALSE(added.node->first_child());
    // A new chapter has its name and no other attribute.
    EXPECT_EQ(std::distance(added.node->attributes_begin(), added.node->attributes_end()), 1);

    const XmlRef setup = select(doc, "//chapter[@name='Setup']");
    // Basics is already the parent of Setup, so this is only a rename and gives a single value.
    const ItemResult same = UpdateChap(setup, basics, "Setup 2");
    EXPECT_EQ(same.code, 201);
    EXPECT_EQ(same.values.size(), 1);

    const ItemResult moved = UpdateChap(setup, root, "Setup 3");
    EXPECT_EQ(moved.code, 202);
    EXPECT_TRUE(refAt(moved.values[1]) == root);
    EXPECT_TRUE(root->last_child() == setup.node());
    EXPECT_STREQ(setup->attribute("name").value(), "Setup 3");
    // Its subtree came along.
    EXPECT_STREQ(setup->first_child().attribute("name").value(), "Deep");
}

// Tries the chapter itself, its child and its grandchild as targets. The refusal must come before
// the rename too, since "New title" would otherwise show in the serialized text.
TEST(TocEntryOps, MoveIntoOwnSubtreeRefusedBeforeAnythingIsWritten) {
    auto doc = parseProject();
    const XmlRef basics = select(doc, "//chapter[@name='Basics']");
    const std::string before = serialize(*doc);
    for (const char* target : {"//chapter[@name='Basics']", "//chapter[@name='Setup']",
                               "//chapter[@name='Deep']"}) {
        EXPECT_THROW(UpdateChap(basics, select(doc, target), "New title"), QPError) << target;
        EXPECT_EQ(serialize(*doc), before) << target;
    }
}

// A missing attribute reads as an empty string, so a page with only a name still loads.
TEST(TocEntryOps, ReadPageMissingAttributesAreEmpty) {
    auto doc = parseProject(R"(<helpbook name="H"><page name="only"/></helpbook>)");
    const PageFields f = readPage(doc->select_node("//page").node());
    EXPECT_EQ(f.title, "only");
    EXPECT_TRUE(f.source.isEmpty());
    EXPECT_TRUE(f.keywords.isEmpty());
    EXPECT_TRUE(f.description.isEmpty());
}

}  // namespace
