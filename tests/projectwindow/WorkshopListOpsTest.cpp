/*
 * Checks the rules of the workshop list without a window, by calling free functions on a small XML
 * workshop and comparing looks, status texts, double-click choices and the order of nodes after a
 * drag. SetUp parses a fresh document and clears the unsaved flag, and the drag tests call it
 * again by hand to start a case from the same state. A drag gets the visible rows as a list of
 * element references with the dragged one left out, and both its numbers index that list. Failed
 * drags and refused links show up as messages in ScriptedPrompts.
 */
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "core/ExternalUrl.h"
#include "project/ProjectDocument.h"
#include "projectwindow/WorkshopListOps.h"
#include "support/ScriptedPrompts.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace WorkshopListOps;

// The Note in Bugs is neither a document nor a link. It gets no row in the lists below, so it
// shows that a move counts visible rows and not child elements. The link u2 has no Url child, for
// the cases of a link without a target.
const char* kWorkshop = R"(<Workshop>
  <Category name="Bugs" icon="5">
    <DocItem name="d1" status="0" date="2026-01-02"/>
    <Note name="other"/>
    <URLItem name="u1" status="2"><Url link="https://example.org/"/></URLItem>
  </Category>
  <Category name="Ideas" icon="x">
    <DocItem name="d2" status="1"/>
    <DocItem name="d3"/>
  </Category>
  <Category name="Links">
    <URLItem name="u2"/>
  </Category>
</Workshop>)";

class WorkshopListOpsTest : public ::testing::Test {
protected:
    // Also called in the middle of tests as a reset. It replaces both the document and the
    // workshop, so references fetched earlier belong to the old tree and have to be looked up
    // again.
    void SetUp() override {
        doc = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(doc->load_string(kWorkshop));
        workshop = XmlRef(doc, doc->child("Workshop"));
        // The flag is global and would carry over from the case before, where a successful drag
        // has set it.
        QPGlobals::needtosave = false;
    }

    XmlRef category(const char* name) const {
        return workshop.at(workshop->find_child_by_attribute("Category", "name", name));
    }
    XmlRef item(const char* categoryName, const char* name) const {
        const pugi::xml_node cat = *category(categoryName);
        // Compares names only, whatever the element is called, so the Note can be fetched too.
        // Without a match the result is an empty reference.
        for (pugi::xml_node child : cat.children())
            if (QString::fromUtf8(child.attribute("name").value()) == QLatin1String(name))
                return workshop.at(child);
        return {};
    }
    // Names of the workshop's categories, or of one category's children.
    QStringList names(pugi::xml_node parent) const {
        // Takes in children that have no row as well, which is why "other" appears in the expected
        // lists.
        QStringList out;
        for (pugi::xml_node child : parent.children())
            out << QString::fromUtf8(child.attribute("name").value());
        return out;
    }

    std::shared_ptr<pugi::xml_document> doc;
    XmlRef workshop;
    ProjectDocument project;
};

TEST_F(WorkshopListOpsTest, PriorityAndIconTable) {
    struct Case { const char* element; const char* status; const char* priority; const char* picture; };
    // Status 0 is High and 1 is Medium, while other numbers, negative ones included, are Low. A
    // missing or non-numeric status counts as 0, so it comes out High rather than Low.
    const std::vector<Case> cases = {
        {"DocItem", "0", "High", "docred"},     {"DocItem", "1", "Medium", "docgold"},
        {"DocItem", "2", "Low", "docwhite"},    {"DocItem", "7", "Low", "docwhite"},
        {"DocItem", nullptr, "High", "docred"}, {"DocItem", "abc", "High", "docred"},
        {"DocItem", "-1", "Low", "docwhite"},   {"URLItem", "0", "High", "urlred"},
        {"URLItem", "1", "Medium", "urlgold"},  {"URLItem", "9", "Low", "urlwhite"},
        {"URLItem", nullptr, "High", "urlred"},
    };
    for (const Case& c : cases) {
        pugi::xml_document d;
        pugi::xml_node node = d.append_child(c.element);
        // A null status leaves the attribute off altogether, which is a different case from a
        // status of "0".
        if (c.status)
            node.append_attribute("status") = c.status;
        const ItemLook look = itemLook(node);
        EXPECT_EQ(look.priority, c.priority) << c.element << " " << (c.status ? c.status : "-");
        EXPECT_EQ(look.picture, c.picture) << c.element << " " << (c.status ? c.status : "-");
    }

    // The fallback picture is asked for instead of spelled out, so the cases below hold whatever
    // icon 0 is called.
    const QString folder = QPGlobals::GetIconName(0);
    struct Icon { const char* icon; QString picture; };
    // The numbers 0, 10 and -3 as well as text and a missing attribute fall back to the picture of
    // icon 0.
    const std::vector<Icon> icons = {
        {"1", "iconnote"}, {"5", "iconbug"}, {"9", "iconhistory"}, {"0", folder},
        {"10", folder},    {"-3", folder},   {"x", folder},        {nullptr, folder},
    };
    for (const Icon& c : icons) {
        pugi::xml_document d;
        pugi::xml_node node = d.append_child("Category");
        if (c.icon)
            node.append_attribute("icon") = c.icon;
        EXPECT_EQ(categoryPicture(node), c.picture) << (c.icon ? c.icon : "-");
    }
}

TEST_F(WorkshopListOpsTest, StatusSummary) {
    // Name and priority are handed in by the caller; only the date is read from the element.
    EXPECT_EQ(statusLine(*item("Bugs", "d1"), "d1", "High"),
              "Selected Item \"d1\" = Priority: High, Modified: 2026-01-02");
    // For a link neither the name nor the priority passed in appears in the text.
    EXPECT_EQ(statusLine(*item("Bugs", "u1"), "u1", "Low"), "Selected URL = https://example.org/");
    EXPECT_EQ(statusLine(*item("Links", "u2"), "u2", "High"), " ");  // no Url child
    EXPECT_EQ(statusLine(*category("Bugs"), "Bugs", {}), " ");
    // No text at all for an element of another kind, as distinct from the single space a category
    // gives.
    EXPECT_EQ(statusLine(*item("Bugs", "other"), "other", {}), std::nullopt);
}

TEST_F(WorkshopListOpsTest, DoubleClickOpensTheEditorOrTheLink) {
    EXPECT_EQ(doubleClickAction(*category("Bugs")), Open::CategoryEditor);
    EXPECT_EQ(doubleClickAction(*item("Bugs", "d1")), Open::DocumentEditor);
    EXPECT_EQ(doubleClickAction(*item("Bugs", "u1")), Open::Link);
    EXPECT_EQ(doubleClickAction(*item("Bugs", "other")), Open::Nothing);

    QList<QUrl> opened;
    // The replacement below captures a local list by reference, so the saved opener has to be back
    // in place before this test returns.
    const auto saved = ExternalUrl::opener();
    ExternalUrl::opener() = [&](const QUrl& url) { opened << url; return true; };
    ScriptedPrompts prompts;
    EXPECT_TRUE(openLink(*item("Bugs", "u1")));
    EXPECT_FALSE(openLink(*item("Links", "u2")));  // no Url child: nothing, no message

    // A link with a scheme that is not allowed is refused with a message.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
        // Keeps u2 at one Url child. Without the removal a second one would be appended behind the
        // first, and a lookup by name would go on finding the old link.
        item("Links", "u2").node().remove_child("Url");
        item("Links", "u2").node().append_child("Url").append_attribute("link") = link;
        // One answer per link, as each refusal shows a message of its own.
        prompts.answer(1);
        EXPECT_FALSE(openLink(*item("Links", "u2"))) << link;
    }
    // Restored before the ASSERT below, because a failing ASSERT returns from the test at once.
    ExternalUrl::opener() = saved;
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "https://example.org/");
    EXPECT_EQ(prompts.alerts().size(), 3u);
    EXPECT_TRUE(prompts.allAnswered());
}

// The list's rows after the dragged row (and the rows under it) left it.
TEST_F(WorkshopListOpsTest, CategoryDragsStayAtTheTopLevel) {
    struct Case {
        const char* label;
        const char* dragged;
        int newPosition;
        int parentRow;
        QStringList order;
        const char* anchor;  // nullptr: the end
    };
    // Rows without Links: Bugs (0, expanded), d1 (1), u1 (2), Ideas (3).
    const std::vector<Case> cases = {
        {"before a category", "Links", 0, -1, {"Links", "Bugs", "Ideas"}, "Bugs"},
        {"below the last row", "Links", 4, -1, {"Bugs", "Ideas", "Links"}, nullptr},
        {"into item rows, parent row given", "Links", 2, 0, {"Links", "Bugs", "Ideas"}, "Bugs"},
        {"into item rows, top level", "Links", 2, -1, {"Links", "Bugs", "Ideas"}, "Bugs"},
    };
    // Position 2 lies between d1 and u1, inside Bugs. A category cannot go in there, so it is put
    // before Bugs whether or not the parent row is given. Position 4 is one past the four rows, so
    // there is no category to insert before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The case before has moved Links, so each case starts from a new tree. The rows have to
        // be built after this call to belong to it.
        SetUp();
        const QList<XmlRef> rows = {category("Bugs"), item("Bugs", "d1"), item("Bugs", "u1"),
                                    category("Ideas")};
        const ReorderResult result =
            DragReorderRows(project, workshop, rows, category(c.dragged), c.newPosition, c.parentRow);
        EXPECT_EQ(result.kind, ReorderResult::CategoryMoved);
        EXPECT_EQ(names(*workshop), c.order);
        // The anchor is the category the moved one now stands before; a null anchor stands for the
        // end of the list.
        EXPECT_EQ(result.anchor.isNull(), c.anchor == nullptr);
        if (c.anchor) {
            EXPECT_EQ(result.anchor, category(c.anchor));
        }
        EXPECT_EQ(names(*category("Bugs")), (QStringList{"d1", "other", "u1"}));  // items kept
        EXPECT_TRUE(QPGlobals::needtosave);
    }
}

TEST_F(WorkshopListOpsTest, ItemDragsMoveBetweenCategories) {
    // Rows without u1: Bugs (0), d1 (1), Ideas (2), d2 (3), d3 (4), Links (5).
    const auto rows = [&] {
        // Built anew on each call, so the references belong to the tree that the latest SetUp
        // made.
        return QList<XmlRef>{category("Bugs"), item("Bugs", "d1"), category("Ideas"),
                             item("Ideas", "d2"), item("Ideas", "d3"), category("Links")};
    };
    {
        SCOPED_TRACE("between two items of another category");
        // Parent row 2 is Ideas and position 4 is d3, so u1 goes in front of d3.
        const ReorderResult result =
            DragReorderRows(project, workshop, rows(), item("Bugs", "u1"), 4, 2);
        EXPECT_EQ(result.kind, ReorderResult::ItemMoved);
        // The result names the category that received the item, not the one it left.
        EXPECT_EQ(result.category, category("Ideas"));
        EXPECT_EQ(names(*category("Ideas")), (QStringList{"d2", "u1", "d3"}));
        EXPECT_EQ(names(*category("Bugs")), (QStringList{"d1", "other"}));
        EXPECT_TRUE(QPGlobals::needtosave);
    }
    SetUp();
    {
        SCOPED_TRACE("outside every category");
        // Position 2 is the row of Ideas, but -1 names no category to take the item. That is an
        // ordinary outcome, reported as Nothing and not as Failed.
        const ReorderResult result =
            DragReorderRows(project, workshop, rows(), item("Bugs", "u1"), 2, -1);
        EXPECT_EQ(result.kind, ReorderResult::Nothing);
        EXPECT_EQ(names(*category("Bugs")), (QStringList{"d1", "other", "u1"}));
        EXPECT_FALSE(QPGlobals::needtosave);
    }
    SetUp();
    {
        SCOPED_TRACE("below the category's last item");
        // Position 5 is the row of Links, yet parent row 2 decides: the item is appended to Ideas
        // instead of going in front of Links.
        const ReorderResult result =
            DragReorderRows(project, workshop, rows(), item("Bugs", "u1"), 5, 2);
        EXPECT_EQ(result.kind, ReorderResult::ItemMoved);
        EXPECT_EQ(names(*category("Ideas")), (QStringList{"d2", "d3", "u1"}));
    }
    SetUp();
    {
        SCOPED_TRACE("at the very end of the list");
        // Position 6 equals the number of rows, so no row follows. The item still goes behind u2,
        // which has no row here because Links is listed without its children.
        const ReorderResult result =
            DragReorderRows(project, workshop, rows(), item("Bugs", "u1"), 6, 5);
        EXPECT_EQ(result.kind, ReorderResult::ItemMoved);
        EXPECT_EQ(names(*category("Links")), (QStringList{"u2", "u1"}));
    }
}

TEST_F(WorkshopListOpsTest, ReorderFailuresAreReportedAndChangeNothing) {
    const QList<XmlRef> rows = {category("Bugs"), category("Ideas")};
    ScriptedPrompts prompts;
    // One answer for each of the three failing calls, queued ahead because each shows a message.
    prompts.answer(1).answer(1).answer(1);
    // An empty reference as the dragged element gives the Nil message.
    EXPECT_EQ(DragReorderRows(project, workshop, rows, XmlRef(), 0, -1).kind,
              ReorderResult::Failed);
    // Parent row 7 lies outside a list of two rows, which gives the Bounds message.
    EXPECT_EQ(DragReorderRows(project, workshop, rows, item("Links", "u2"), 0, 7).kind,
              ReorderResult::Failed);
    // An item's parent row that is no category.
    const QList<XmlRef> itemRows = {category("Bugs"), item("Bugs", "d1")};
    // Parent row 1 is inside the list but holds d1, a document, so this counts as a missing
    // category and gives the Nil message again.
    EXPECT_EQ(DragReorderRows(project, workshop, itemRows, item("Links", "u2"), 1, 1).kind,
              ReorderResult::Failed);
    // Collected in order, so each call is matched with its own message and not just with the
    // number of failures.
    QStringList shown;
    for (const auto& alert : prompts.alerts())
        shown << alert.message;
    EXPECT_EQ(shown, (QStringList{"Nil Error with Workshop Drag Reorder",
                                  "Bounds Error with Workshop Drag Reorder",
                                  "Nil Error with Workshop Drag Reorder"}));
    EXPECT_EQ(names(*workshop), (QStringList{"Bugs", "Ideas", "Links"}));
    EXPECT_EQ(names(*category("Links")), QStringList{"u2"});
    EXPECT_FALSE(QPGlobals::needtosave);
}

}  // namespace
