#include "viewer/ContentsModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

const char* kToc =
    "<helpbook><chapter name=\"Guide\"><page name=\"Intro\" source=\"a%20b.html\"/><note/>"
    "<CHAPTER name=\"Deep\"><page name=\"Setup\" source=\"s.html\"/></CHAPTER><page name=\"Last\" source=\"l.html\"/>"
    "</chapter><page name=\"Top\" source=\"top.html\"/><extra name=\"skipped\"/><chapter/></helpbook>";

QStringList names(const ContentsModel& m, const QModelIndex& parent = QModelIndex()) {
    QStringList out;
    for (int i = 0; i < m.rowCount(parent); ++i)
        out << m.index(i, 0, parent).data().toString();
    return out;
}

QString path(const QModelIndex& row) {
    return row.data(ContentsModel::PathRole).toString();
}

// The rows of a chain of `levels` nested chapters, each with a page.
QByteArray nested(int levels) {
    QByteArray xml = "<helpbook>";
    for (int i = 0; i < levels; ++i)
        xml += "<chapter name=\"L" + QByteArray::number(i + 1) + "\"><page name=\"P\" source=\"p.html\"/>";
    for (int i = 0; i < levels; ++i)
        xml += "</chapter>";
    return xml + "</helpbook>";
}

// Every listed row's index leads back to its parent and its place; the
// number of rows checked.
int checkRows(const ContentsModel& m, const QModelIndex& parent) {
    int rows = 0;
    for (int i = 0; i < m.rowCount(parent); ++i) {
        const QModelIndex row = m.index(i, 0, parent);
        EXPECT_TRUE(row.isValid());
        EXPECT_EQ(row.row(), i);
        EXPECT_EQ(m.parent(row), parent);
        EXPECT_EQ(m.depth(row), parent.isValid() ? m.depth(parent) + 1 : 1);
        EXPECT_FALSE(m.index(i, 1, parent).isValid());
        rows += 1 + checkRows(m, row);
    }
    EXPECT_FALSE(m.index(m.rowCount(parent), 0, parent).isValid());
    return rows;
}

}  // namespace

TEST(ContentsModelTest, AChapterListsItsRowsWhenItOpensAndDropsThemWhenItCloses) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kToc));
    ContentsModel m;
    m.setHelpbook(doc.child("helpbook"));
    // The top level only; the other element is skipped and not counted.
    EXPECT_EQ(names(m), QStringList({"Guide", "Top", ""}));
    const QModelIndex guide = m.index(0, 0), top = m.index(1, 0), empty = m.index(2, 0);
    EXPECT_EQ(path(guide), "helpbook/chapter[1]");
    EXPECT_EQ(path(top), "helpbook/page[1]");
    EXPECT_EQ(path(empty), "helpbook/chapter[2]");
    EXPECT_EQ(top.data(ContentsModel::KindRole).toString(), "page");
    EXPECT_EQ(top.data(ContentsModel::SourceRole).toString(), "top.html");
    EXPECT_EQ(guide.data(ContentsModel::KindRole).toString(), "chapter");
    EXPECT_EQ(guide.data(ContentsModel::SourceRole).toString(), "");
    // A chapter shows its open control before it is listed; a page never.
    EXPECT_EQ(m.rowCount(guide), 0);
    EXPECT_TRUE(m.hasChildren(guide));
    EXPECT_TRUE(m.canFetchMore(guide));
    EXPECT_FALSE(m.hasChildren(top));
    EXPECT_TRUE(m.flags(top) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(m.canFetchMore(top));

    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    m.fetchMore(guide);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][0].value<QModelIndex>(), guide);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_FALSE(m.canFetchMore(guide));
    EXPECT_EQ(names(m, guide), QStringList({"Intro", "Deep", "Last"}));
    const QModelIndex deep = m.index(1, 0, guide);
    EXPECT_EQ(path(m.index(0, 0, guide)), "helpbook/chapter[1]/page[1]");
    EXPECT_EQ(path(deep), "helpbook/chapter[1]/chapter[1]");
    EXPECT_EQ(path(m.index(2, 0, guide)), "helpbook/chapter[1]/page[2]");
    EXPECT_EQ(m.index(0, 0, guide).data(ContentsModel::SourceRole).toString(), "a%20b.html");
    EXPECT_EQ(m.parent(deep), guide);
    EXPECT_EQ(m.depth(deep), 2);
    EXPECT_EQ(QString::fromUtf8(m.element(deep).attribute("name").value()), "Deep");
    m.fetchMore(deep);
    EXPECT_EQ(path(m.index(0, 0, deep)), "helpbook/chapter[1]/chapter[1]/page[1]");
    // An empty chapter lists nothing and is not asked again.
    m.fetchMore(empty);
    EXPECT_EQ(m.rowCount(empty), 0);
    EXPECT_FALSE(m.canFetchMore(empty));
    EXPECT_EQ(inserted.size(), 2);

    // Closed, the chapter's rows go, its own chapters' rows with them; opened
    // again, its chapters are closed.
    m.drop(guide);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].value<QModelIndex>(), guide);
    EXPECT_EQ(removed[0][2].toInt(), 2);
    EXPECT_EQ(m.rowCount(guide), 0);
    EXPECT_TRUE(m.canFetchMore(guide));
    m.fetchMore(guide);
    EXPECT_EQ(names(m, guide), QStringList({"Intro", "Deep", "Last"}));
    EXPECT_EQ(m.rowCount(m.index(1, 0, guide)), 0);
    EXPECT_TRUE(m.canFetchMore(m.index(1, 0, guide)));

    // A chapter's picture follows the list's open state.
    QModelIndex open;
    m.icons.chapter = QIcon(QPixmap(1, 1));
    m.icons.chapterOpen = QIcon(QPixmap(2, 2));
    m.icons.page = QIcon(QPixmap(3, 3));
    m.isOpen = [&](const QModelIndex& row) { return row == open; };
    const auto size = [](const QModelIndex& row) {
        return row.data(Qt::DecorationRole).value<QIcon>().availableSizes().value(0);
    };
    EXPECT_EQ(size(guide), QSize(1, 1));
    open = guide;
    EXPECT_EQ(size(guide), QSize(2, 2));
    EXPECT_EQ(size(top), QSize(3, 3));

    // No helpbook: no rows.
    m.setHelpbook(pugi::xml_node());
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(m.hasChildren());
}

TEST(ContentsModelTest, ListAllStopsAtTheDeepestLevelAndDropBelowTopKeepsTheTopRows) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(nested(6).constData()));
    ContentsModel m;
    m.maxDepth = 3;
    m.setHelpbook(doc.child("helpbook"));
    const QModelIndex first = m.index(0, 0);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    size_t before = m.touched;
    m.listAll();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(checkRows(m, QModelIndex()), 5);
    // Five rows on three levels (the deepest chapter lists none): the four
    // below the top made once, all five walked once.
    EXPECT_EQ(m.touched - before, 4u + 5u);
    // A row listed before keeps its index.
    EXPECT_EQ(m.index(0, 0), first);
    EXPECT_EQ(first.data().toString(), "L1");
    QModelIndex row = first;
    for (int level = 1; level < 3; ++level) {
        EXPECT_EQ(names(m, row), QStringList({"P", "L" + QString::number(level + 1)}));
        row = m.index(1, 0, row);
    }
    EXPECT_EQ(m.depth(row), 3);
    EXPECT_EQ(path(row), "helpbook/chapter[1]/chapter[1]/chapter[1]");
    // The deepest listed chapter lists nothing, and says so to the list.
    EXPECT_EQ(m.rowCount(row), 0);
    EXPECT_FALSE(m.canFetchMore(row));
    m.fetchMore(row);
    EXPECT_EQ(m.rowCount(row), 0);

    before = m.touched;
    m.dropBelowTop();
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(m.touched - before, 1u + 4u);
    EXPECT_EQ(names(m), QStringList({"L1"}));
    EXPECT_EQ(checkRows(m, QModelIndex()), 1);
    EXPECT_EQ(m.index(0, 0), first);
    EXPECT_EQ(m.rowCount(first), 0);
    EXPECT_TRUE(m.canFetchMore(first));
}

