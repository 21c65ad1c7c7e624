#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <memory>
#include <pugixml.hpp>

// The rows of the viewer's contents list over a table of contents (a
// `helpbook` element): one row per `chapter` and `page` child, other
// elements skipped. A chapter's rows are made when the list first asks for
// them (fetchMore, on expansion) and dropped when it closes, so the model
// holds the rows the list shows and little else. Each row is a small record
// in its chapter's table; an index points at its record, so parent, path
// and place cost no search. The elements belong to the caller's document,
// which must outlive the rows (setHelpbook with a null node drops them).
class ContentsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The hidden cells of a row: its path ("helpbook/chapter[2]/page[1]"),
    // its kind ("chapter" or "page") and a page's source.
    enum Role { PathRole = Qt::UserRole + 1, KindRole, SourceRole };
    struct Icons {
        QIcon chapter;
        QIcon chapterOpen;
        QIcon page;
    };

    explicit ContentsModel(QObject* parent = nullptr);
    ~ContentsModel() override;

    // Lists the top level of `helpbook`, every chapter closed (a null node:
    // no rows).
    void setHelpbook(pugi::xml_node helpbook);
    // Lists the rows of every chapter at every depth (down to maxDepth) in
    // one walk and one change of the model. Rows listed before keep their
    // records, so an index taken before stays good.
    void listAll();
    // Drops every row below the top level in one change; the top-level rows
    // keep their records.
    void dropBelowTop();
    // Drops a chapter's rows (they are made again when it opens).
    void drop(const QModelIndex& chapter);

    bool isChapter(const QModelIndex& index) const;
    // 1 for a top-level row.
    int depth(const QModelIndex& index) const;
    pugi::xml_node element(const QModelIndex& index) const;

    // Chapters this deep list no rows: the list's layout recurses once per
    // open level.
    int maxDepth = 1000;
    Icons icons;
    // Whether the list shows a chapter open (its picture follows).
    std::function<bool(const QModelIndex&)> isOpen;
    // Rows made, dropped or walked so far (the work of the list's commands).
    size_t touched = 0;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Row;
    Row* rowOf(const QModelIndex& index) const;
    bool canList(const Row* row) const;
    // Makes the row's table from its element's children; no signal.
    void list(Row* row);
    // Drops the row's table; no signal. Counts the rows that go.
    void unlist(Row* row);

    std::unique_ptr<Row> m_top;
};
