/*
 * Serves a table of contents to a tree view as rows made on demand. Each index carries the address
 * of a Row record; list fills a record's table from its element's children, unlist frees it, and
 * their callers send the reset, insert and remove signals. The record m_top stands for the
 * helpbook and is what an invalid index resolves to. Whether a chapter has been filled is told by
 * its listed flag, not by its row count, so an empty chapter is not asked again.
 */
#include "viewer/ContentsModel.h"

#include "publish/common/HtmlParts.h"
#include "viewer/ViewerData.h"

#include <QStringList>
#include <vector>

// A row's record. A table is made whole and never grows, so records keep
// their addresses (an index's pointer) until their table is dropped.
struct ContentsModel::Row {
    pugi::xml_node_struct* node = nullptr;
    Row* parent = nullptr;
    std::vector<Row> rows;
    int place = 0;   // among the parent's rows
    int number = 0;  // among the parent's rows of its kind, from 1
    int depth = 0;   // the helpbook 0, a top-level row 1
    bool chapter = false;
    bool listed = false;
};

ContentsModel::ContentsModel(QObject* parent) : QAbstractItemModel(parent), m_top(std::make_unique<Row>()) {}

ContentsModel::~ContentsModel() = default;

ContentsModel::Row* ContentsModel::rowOf(const QModelIndex& index) const {
    if (!index.isValid())
        return m_top.get();
    // An index of another model holds a pointer that is no Row, so it yields null.
    return index.model() == this ? static_cast<Row*>(index.internalPointer()) : nullptr;
}

bool ContentsModel::canList(const Row* row) const {
    return row && row->node && row->chapter && !row->listed && row->depth < maxDepth;
}

void ContentsModel::list(Row* row) {
    if (!canList(row))
        return;
    row->listed = true;
    const pugi::xml_node element(row->node);
    int count = 0;
    // Counted first, so that one reserve covers the table and no record moves while it fills.
    viewerdata::forEachChildRow(element, [&](pugi::xml_node, bool, int) { ++count; });
    row->rows.reserve(size_t(count));
    viewerdata::forEachChildRow(element, [&](pugi::xml_node n, bool chapter, int number) {
        Row& r = row->rows.emplace_back();
        r.node = n.internal_object();
        r.parent = row;
        r.place = int(row->rows.size()) - 1;
        r.number = number;
        r.depth = row->depth + 1;
        r.chapter = chapter;
    });
    touched += size_t(count);
}

void ContentsModel::unlist(Row* row) {
    // The rows below go with their tables; counted on the way.
    std::vector<const Row*> walk{row};
    while (!walk.empty()) {
        const Row* r = walk.back();
        walk.pop_back();
        touched += r->rows.size();
        for (const Row& child : r->rows)
            if (!child.rows.empty())
                walk.push_back(&child);
    }
    // Swapping with an empty vector frees the storage as well; clear() would keep the capacity.
    std::vector<Row>().swap(row->rows);
    row->listed = false;
}

void ContentsModel::setHelpbook(pugi::xml_node helpbook) {
    beginResetModel();
    auto top = std::make_unique<Row>();
    top->node = helpbook.internal_object();
    top->chapter = true;
    m_top.swap(top);
    // The old records are freed only once m_top holds the new one, still inside the reset.
    top.reset();
    list(m_top.get());
    endResetModel();
}

void ContentsModel::listAll() {
    beginResetModel();
    std::vector<Row*> walk;
    // Pushed from last to first, so the stack gives the rows back in document order.
    for (auto it = m_top->rows.rbegin(); it != m_top->rows.rend(); ++it)
        walk.push_back(&*it);
    while (!walk.empty()) {
        Row* row = walk.back();
        walk.pop_back();
        ++touched;
        if (!row->chapter)
            continue;
        // A chapter listed before, or one at maxDepth, is left as it is; rows it already has are
        // still walked.
        list(row);
        for (auto it = row->rows.rbegin(); it != row->rows.rend(); ++it)
            walk.push_back(&*it);
    }
    endResetModel();
}

void ContentsModel::dropBelowTop() {
    beginResetModel();
    for (Row& row : m_top->rows) {
        ++touched;
        if (row.listed)
            unlist(&row);
    }
    endResetModel();
}

void ContentsModel::drop(const QModelIndex& chapter) {
    Row* row = chapter.isValid() ? rowOf(chapter) : nullptr;  // never the top
    if (!row || !row->listed)
        return;
    // With no rows there is no range to announce: beginRemoveRows would be given 0 to -1.
    if (row->rows.empty()) {
        row->listed = false;
        return;
    }
    beginRemoveRows(chapter, 0, int(row->rows.size()) - 1);
    unlist(row);
    endRemoveRows();
}

bool ContentsModel::isChapter(const QModelIndex& index) const {
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    return row && row->chapter;
}

int ContentsModel::depth(const QModelIndex& index) const {
    const Row* row = rowOf(index);
    return row ? row->depth : 0;
}

pugi::xml_node ContentsModel::element(const QModelIndex& index) const {
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    return row ? pugi::xml_node(row->node) : pugi::xml_node();
}

QModelIndex ContentsModel::index(int row, int column, const QModelIndex& parent) const {
    const Row* p = rowOf(parent);
    if (!p || column != 0 || row < 0 || size_t(row) >= p->rows.size() || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    return createIndex(row, 0, const_cast<Row*>(&p->rows[size_t(row)]));
}

QModelIndex ContentsModel::parent(const QModelIndex& child) const {
    const Row* row = child.isValid() ? rowOf(child) : nullptr;
    Row* p = row ? row->parent : nullptr;
    // The parent of a top-level row is m_top, which views know only as the invalid index.
    if (!p || p == m_top.get())
        return QModelIndex();
    return createIndex(p->place, 0, p);
}

int ContentsModel::rowCount(const QModelIndex& parent) const {
    const Row* row = rowOf(parent);
    if (!row || (parent.isValid() && parent.column() != 0))
        return 0;
    return int(row->rows.size());
}

int ContentsModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool ContentsModel::hasChildren(const QModelIndex& parent) const {
    // Every chapter shows its open control, listed or not.
    if (!parent.isValid())
        return !m_top->rows.empty();
    return isChapter(parent) && parent.column() == 0;
}

QVariant ContentsModel::data(const QModelIndex& index, int role) const {
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    if (!row)
        return QVariant();
    const pugi::xml_node node(row->node);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return htmlparts::attrOf(node, "name");
    case Qt::DecorationRole:
        if (!row->chapter)
            return icons.page;
        return isOpen && isOpen(index) ? icons.chapterOpen : icons.chapter;
    case PathRole: {
        QStringList steps;
        // Built from the row upward by prepending. The number counts rows of one kind while place
        // counts both: a page after two chapters has place 2 but reads page[1].
        for (const Row* r = row; r && r != m_top.get(); r = r->parent)
            steps.prepend((r->chapter ? QStringLiteral("chapter[%1]") : QStringLiteral("page[%1]")).arg(r->number));
        return QStringLiteral("helpbook/") + steps.join(QLatin1Char('/'));
    }
    case KindRole:
        return row->chapter ? QStringLiteral("chapter") : QStringLiteral("page");
    case SourceRole:
        return row->chapter ? QString() : htmlparts::attrOf(node, "source");
    default:
        return QVariant();
    }
}

Qt::ItemFlags ContentsModel::flags(const QModelIndex& index) const {
    const Row* row = index.isValid() ? rowOf(index) : nullptr;
    if (!row)
        return Qt::NoItemFlags;
    const Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Lets a view skip asking a page for rows.
    return row->chapter ? f : f | Qt::ItemNeverHasChildren;
}

bool ContentsModel::canFetchMore(const QModelIndex& parent) const {
    // The top is left out, since setHelpbook lists it within its own reset.
    return parent.isValid() && canList(rowOf(parent));
}

void ContentsModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    Row* row = rowOf(parent);
    int count = 0;
    viewerdata::forEachChildRow(pugi::xml_node(row->node), [&](pugi::xml_node, bool, int) { ++count; });
    // An insert of no rows has no valid range, so an empty chapter is marked without a signal;
    // canFetchMore then answers false.
    if (count == 0) {
        row->listed = true;
        return;
    }
    beginInsertRows(parent, 0, count - 1);
    list(row);
    endInsertRows();
}
