/*
 * Checks the workshop item operations and the helpers around them, which encode notes, refuse
 * empty fields, build the category menu and read a status. A typical test parses a fresh project,
 * finds nodes by XPath, calls an operation and looks at two things: the returned ItemResult and
 * the XML tree that the call changed in place. Fields travel as plain structs: a read function
 * fills one from a node, the test edits it, and an update function writes it back.
 */
#include "items/WorkshopOps.h"

#include "ItemsFixture.h"
#include "core/QPError.h"

using namespace WorkshopOps;

namespace {

// Passed to the operations in place of the real date, so that the date attribute can be compared
// with fixed text.
const QDate kToday(2026, 3, 7);

TEST(WorkshopNotes, LineEndsRoundTrip) {
    EXPECT_EQ(encodeNotes("one\ntwo\nthree"), "one#|#two#|#three");
    EXPECT_EQ(decodeNotes("one#|#two#|#three"), "one\ntwo\nthree");
    // Typed "#|#" comes back as a line break; other breaks pass unchanged.
    EXPECT_EQ(decodeNotes(encodeNotes("a #|# b")), "a \n b");
    EXPECT_EQ(encodeNotes("a\rb"), "a\rb");
    EXPECT_EQ(encodeNotes(""), "");
}

TEST(WorkshopChecks, RequiredFields) {
    struct Case {
        const char* label;
        std::optional<Refusal> refusal;
        const char* headline;
    };
    DocFields doc;
    UrlFields url;
    // Each call copies the default fields and changes just the ones under test, so no case can
    // affect the next.
    const auto docWith = [&](const QString& title) {
        DocFields d = doc;
        d.title = title;
        return checkDoc(d);
    };
    const auto urlWith = [&](const QString& link, const QString& title) {
        UrlFields u = url;
        u.url = link;
        u.title = title;
        return checkUrl(u);
    };
    const std::vector<Case> cases = {
        {"doc empty title", docWith(""), "Required Field: Title"},
        {"doc single space", docWith(" "), "Required Field: Title"},
        {"doc two spaces", docWith("  "), nullptr},
        {"url empty url first", urlWith("", ""), "Required Field: URL"},
        {"url single-space url", urlWith(" ", "t"), "Required Field: URL"},
        {"url title", urlWith("http://", " "), "Required Field: Title"},
        {"url preset passes", urlWith("http://", "t"), nullptr},
        {"category empty", checkCategory(""), "Required Field: Category"},
        {"category space", checkCategory(" "), "Required Field: Category"},
        {"category two spaces", checkCategory("  "), nullptr},
    };
    for (const Case& c : cases) {
        if (!c.headline) {
            EXPECT_FALSE(c.refusal.has_value()) << c.label;
            continue;
        }
        // ASSERT rather than EXPECT, because it leaves the test before an empty optional is
        // dereferenced.
        ASSERT_TRUE(c.refusal.has_value()) << c.label;
        EXPECT_EQ(c.refusal->headline, QString::fromUtf8(c.headline)) << c.label;
        EXPECT_EQ(c.refusal->detail, "Please add data to that required field.") << c.label;
    }
}

TEST(WorkshopCategoryMenu, RowsAndPreset) {
    auto doc = parseProject();
    const XmlRef workshop = select(doc, "//Workshop");
    const XmlRef todo = select(doc, "//Category[@name='To Do Items']");
    // The second argument is the category to preselect; To Do Items is the second row, so its
    // index is 1.
    CategoryMenu menu = buildCategoryMenu(workshop, todo.node());
    ASSERT_EQ(menu.rows.size(), 3u);
    EXPECT_EQ(menu.rows[0].name, "Notes");
    EXPECT_EQ(menu.selected, 1);
    EXPECT_EQ(buildCategoryMenu(workshop, workshop.node()).selected, 0);
    // A category of another workshop is carried by no row.
    auto other = parseProject();
    // Both documents come from the same default text, so the name can't tell this category from
    // the first document's; what counts is the node.
    EXPECT_EQ(buildCategoryMenu(workshop, select(other, "//Category[@name='Bugs']").node()).selected, 0);
    auto empty = parseProject("<Workshop><Other/></Workshop>");
    menu = buildCategoryMenu(select(empty, "//Workshop"), pugi::xml_node());
    EXPECT_TRUE(menu.rows.empty());
    // Without rows there is no first one to fall back to, hence -1 instead of 0.
    EXPECT_EQ(menu.selected, -1);
}

TEST(WorkshopOps, NewDocItemHasEveryChildInOrder) {
    auto doc = parseProject();
    const XmlRef todo = select(doc, "//Category[@name='To Do Items']");
    DocFields f;
    f.title = "  Two spaces";
    f.status = 0;
    f.details = "a\nb\nc";
    const ItemResult r = AddNewDoc(todo, f, kToday);
    EXPECT_EQ(r.code, 301);
    // The values are the category that holds the item and whether an existing item was moved
    // there; a new one reports false.
    ASSERT_EQ(r.values.size(), 2);
    EXPECT_TRUE(refAt(r.values[0]) == todo);
    EXPECT_EQ(r.values[1], QVariant(false));
    EXPECT_TRUE(todo->last_child() == r.node.node());
    EXPECT_STREQ(r.node->attribute("name").value(), "  Two spaces");
    EXPECT_STREQ(r.node->attribute("status").value(), "0");
    EXPECT_STREQ(r.node->attribute("date").value(), "2026-03-07");
    std::vector<std::string> children;
    for (pugi::xml_node c : r.node->children())
        children.push_back(c.name());
    EXPECT_EQ(children, (std::vector<std::string>{"Url", "Platform", "Browser", "Rep", "Notes"}));
    EXPECT_TRUE(r.node->child("Url").attribute("link"));
    EXPECT_TRUE(r.node->child("Rep").attribute("email"));
    EXPECT_STREQ(r.node->child("Notes").text().get(), "a#|#b#|#c");
    EXPECT_EQ(readDoc(r.node.node()).details, "a\nb\nc");
}

DocFields titled(const QString& title) {
    DocFields f;
    f.title = title;
    return f;
}

TEST(WorkshopOps, NewItemsWithEmptyNotesStillHaveText) {
    auto doc = parseProject();
    const XmlRef notes = select(doc, "//Category[@name='Notes']");
    const ItemResult d = AddNewDoc(notes, titled("t"), kToday);
    // Empty details must still leave a text node inside Notes. With no child, first_child() gives
    // a null node, whose type is node_null, and the comparison fails.
    EXPECT_EQ(d.node->child("Notes").first_child().type(), pugi::node_pcdata);
    UrlFields u;
    u.title = "t";
    const ItemResult r = AddNewURL(notes, u, kToday);
    EXPECT_STREQ(r.node->name(), "URLItem");
    EXPECT_STREQ(r.node->child("Url").attribute("link").value(), "http://");
    EXPECT_STREQ(r.node->attribute("status").value(), "2");
    EXPECT_EQ(r.node->child("Notes").first_child().type(), pugi::node_pcdata);
}

TEST(WorkshopOps, NoCategoryCreatesNothing) {
    auto doc = parseProject();
    const std::string before = serialize(*doc);
    EXPECT_THROW(AddNewDoc(XmlRef(), titled("t"), kToday), QPError);
    EXPECT_THROW(AddNewURL(XmlRef(), UrlFields{}, kToday), QPError);
    EXPECT_EQ(serialize(*doc), before);
}

TEST(WorkshopOps, UpdateDocInPlaceAndMoved) {
    auto doc = parseProject();
    const XmlRef notes = select(doc, "//Category[@name='Notes']");
    const XmlRef todo = select(doc, "//Category[@name='To Do Items']");
    const XmlRef item = select(doc, "//DocItem[@name='First']");

    DocFields f = readDoc(item.node());
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.platform, "Linux");
    EXPECT_EQ(f.email, "ann@example.org");
    EXPECT_EQ(f.details, "line one\nline two");

    // The item already sits in Notes, so passing that category updates it where it is: the flag is
    // false, it stays the first child, and the date is still set to the given day.
    const ItemResult same = UpdateDoc(item, notes, f, kToday);
    EXPECT_EQ(same.values[1], QVariant(false));
    EXPECT_TRUE(notes->first_child() == item.node());
    EXPECT_STREQ(item->attribute("date").value(), "2026-03-07");
    EXPECT_STREQ(item->child("Notes").text().get(), "line one#|#line two");

    f.browser = "Firefox";
    // A different category moves the same node to the end of that category and sets the flag,
    // while the edited browser is written in the same call. The existing item reference stays
    // usable afterwards.
    const ItemResult moved = UpdateDoc(item, todo, f, kToday);
    EXPECT_EQ(moved.code, 301);
    EXPECT_TRUE(refAt(moved.values[0]) == todo);
    EXPECT_EQ(moved.values[1], QVariant(true));
    EXPECT_TRUE(todo->last_child() == item.node());
    EXPECT_STREQ(item->child("Browser").attribute("name").value(), "Firefox");
}

TEST(WorkshopOps, UpdateDoesNotCreateMissingChildren) {
    auto doc = parseProject(R"(<Workshop><Category name="C" icon="1">)"
                            R"(<DocItem name="d" status="x"><Url link="u"/><Notes/></DocItem>)"
                            R"(<URLItem name="u"/></Category></Workshop>)");
    const XmlRef category = select(doc, "//Category");
    const XmlRef item = select(doc, "//DocItem");
    DocFields f = readDoc(item.node());
    EXPECT_EQ(f.status, 0);  // non-numeric status reads as High
    // There is no Platform child to hold this value, so the update drops it. The empty Notes child
    // exists and does receive its text.
    f.platform = "Linux";
    f.details = "now";
    UpdateDoc(item, category, f, kToday);
    EXPECT_FALSE(item->child("Platform"));
    EXPECT_STREQ(item->child("Notes").text().get(), "now");

    const XmlRef link = select(doc, "//URLItem");
    UrlFields defaults;
    // The second argument fills in the missing link but not the status: a default UrlFields is
    // saved with status 2, yet the item without that attribute reads as 0.
    UrlFields u = readUrl(link.node(), defaults);
    EXPECT_EQ(u.url, "http://");
    EXPECT_EQ(u.status, 0);
    u.url = "http://kept.nowhere";
    u.notes = "dropped";
    UpdateURL(link, category, u, kToday);
    EXPECT_FALSE(link->child("Url"));
    EXPECT_FALSE(link->child("Notes"));
    // Attributes differ from children here: the item had no date and gets one.
    EXPECT_STREQ(link->attribute("date").value(), "2026-03-07");
}

TEST(WorkshopOps, UpdateUrlMovesToEnd) {
    auto doc = parseProject();
    const XmlRef link = select(doc, "//URLItem");
    const XmlRef bugs = select(doc, "//Category[@name='Bugs']");
    UrlFields u = readUrl(link.node());
    EXPECT_EQ(u.notes, "note");
    u.notes = "two\nlines";
    const ItemResult r = UpdateURL(link, bugs, u, kToday);
    EXPECT_EQ(r.values[1], QVariant(true));
    EXPECT_TRUE(bugs->last_child() == link.node());
    EXPECT_STREQ(link->child("Notes").text().get(), "two#|#lines");
}

TEST(WorkshopOps, StatusIndexTable) {
    // Missing, empty or non-numeric text gives 0. A leading number is enough, so "1x" gives 1, and
    // numbers outside the three choices, such as 7 and -1, give 2.
    const std::vector<std::pair<const char*, int>> cases = {
        {R"(<DocItem/>)", 0},           {R"(<DocItem status=""/>)", 0},
        {R"(<DocItem status="abc"/>)", 0}, {R"(<DocItem status="1"/>)", 1},
        {R"(<DocItem status="2"/>)", 2},  {R"(<DocItem status="7"/>)", 2},
        {R"(<DocItem status="-1"/>)", 2}, {R"(<DocItem status="1x"/>)", 1},
    };
    for (const auto& [xml, expected] : cases) {
        auto doc = parseProject(xml);
        EXPECT_EQ(statusIndex(doc->first_child()), expected) << xml;
    }
}

TEST(WorkshopOps, CategoryAddAndUpdate) {
    auto doc = parseProject();
    const XmlRef workshop = select(doc, "//Workshop");
    // Adding reports 303 with name, icon and a reference to the new category; updating, further
    // down, reports 302 with just name and icon.
    const ItemResult added = AddNewCat(workshop, "Bug Reports 2", 5);
    EXPECT_EQ(added.code, 303);
    ASSERT_EQ(added.values.size(), 3);
    EXPECT_EQ(added.values[0], QVariant(QString("Bug Reports 2")));
    EXPECT_EQ(added.values[1], QVariant(5));
    EXPECT_TRUE(refAt(added.values[2]) == added.node);
    EXPECT_TRUE(workshop->last_child() == added.node.node());
    EXPECT_STREQ(added.node->attribute("icon").value(), "5");
    EXPECT_STREQ(added.node->first_attribute().name(), "name");

    const XmlRef notes = select(doc, "//Category[@name='Notes']");
    const ItemResult updated = UpdateCat(notes, "Renamed", -3);
    EXPECT_EQ(updated.code, 302);
    EXPECT_EQ(updated.values, (QVariantList{QString("Renamed"), -3}));
    EXPECT_STREQ(notes->attribute("icon").value(), "-3");
    EXPECT_TRUE(notes->child("DocItem"));
    EXPECT_TRUE(workshop->first_child() == notes.node());
}

TEST(WorkshopOps, IconCaptions) {
    EXPECT_EQ(iconCaption(0), "New Folder");
    EXPECT_EQ(iconCaption(5), "Bug Reports");
    EXPECT_EQ(iconCaption(9), "History Archive");
    // 12 and -1 have no caption of their own and fall back to that of icon 0.
    EXPECT_EQ(iconCaption(12), "New Folder");
    EXPECT_EQ(iconCaption(-1), "New Folder");
}

}  // namespace
