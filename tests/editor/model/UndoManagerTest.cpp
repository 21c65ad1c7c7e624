/*
 * Runs UndoManager on an editor whose state is a string and a caret. An edit first pushes a record
 * holding the text it takes away and the caret, then changes the string. Undo and Redo play the
 * records back through the same target methods, so those methods push again while the manager is
 * still working. The tests therefore check the text together with CanUndo and CanRedo, where a
 * stray record would show.
 */
#include "editor/model/UndoManager.h"

#include <gtest/gtest.h>

namespace {

// The editing operations of an editor control, reduced to a string.
class FakeEditor : public UndoTarget, public std::enable_shared_from_this<FakeEditor> {
public:
    void Insert(int offset, const QString& t) override { Replace(offset, 0, t, 0); }
    void Replace(int offset, int length, const QString& t, int eventID) override {
        // An event ID of -1 stands for the group that is open now; Insert passes 0 instead, which
        // keeps its record out of any group.
        if (eventID == -1)
            eventID = openGroup;
        // The record must be made before the text changes, because it copies the characters about
        // to be replaced and the old caret. weak_from_this yields a usable owner only if a
        // shared_ptr holds the editor, hence make_shared in the tests.
        undo.Push(std::make_shared<UndoableReplace>(weak_from_this(), offset, text.mid(offset, length), t,
                                                    caret, eventID));
        text.replace(offset, length, t);
        caret = offset + int(t.size());
    }
    void Remove(int offset, int length, bool moveCaretBack) override {
        undo.Push(std::make_shared<UndoableDelete>(weak_from_this(), offset, text.mid(offset, length), caret,
                                                   openGroup));
        text.remove(offset, length);
        if (moveCaretBack)
            caret = std::max(0, caret - length);
    }
    int TextLength() const override { return int(text.size()); }
    int CaretPos() const override { return caret; }
    void setSelStart(int offset) override { caret = offset; }

    // Pushes one record per character, so "abc" makes three records with the same group. Each
    // Replace moves the caret past its character, which puts the next one behind it.
    void type(const QString& chars, int group) {
        openGroup = group;
        for (const QChar c : chars)
            Replace(caret, 0, QString(c), group);
    }

    QString text;
    int caret = 0;
    int openGroup = 0;
    UndoManager undo;
};

TEST(UndoManagerTest, OneGroupUndoesAndRedoesInOrder) {
    auto e = std::make_shared<FakeEditor>();
    e->type(QStringLiteral("abc"), 7);
    EXPECT_EQ(e->text, QStringLiteral("abc"));
    e->undo.Undo();
    EXPECT_EQ(e->text, QString());
    EXPECT_TRUE(e->undo.CanRedo());
    EXPECT_FALSE(e->undo.CanUndo());
    e->undo.Redo();
    EXPECT_EQ(e->text, QStringLiteral("abc"));
    EXPECT_EQ(e->caret, 3);
}

TEST(UndoManagerTest, RecordsWithoutGroupUndoOneAtATime) {
    auto e = std::make_shared<FakeEditor>();
    e->type(QStringLiteral("ab"), 0);
    e->undo.Undo();
    EXPECT_EQ(e->text, QStringLiteral("a"));
}

TEST(UndoManagerTest, GroupsWithTheSameIdUndoTogether) {
    auto e = std::make_shared<FakeEditor>();
    e->type(QStringLiteral("ab"), 5);
    e->type(QStringLiteral("cd"), 5);
    e->type(QStringLiteral("ef"), 9);
    e->undo.Undo();
    EXPECT_EQ(e->text, QStringLiteral("abcd"));
    e->undo.Undo();
    EXPECT_EQ(e->text, QString());
}

TEST(UndoManagerTest, NoRecordIsPushedWhileUndoing) {
    auto e = std::make_shared<FakeEditor>();
    e->type(QStringLiteral("x"), 1);
    // Without a new group the removal would join the typing in group 1, and one Undo would take
    // back both.
    e->openGroup = 2;
    e->Remove(0, 1, true);
    e->undo.Undo();  // the Insert it makes pushes nothing
    EXPECT_EQ(e->text, QStringLiteral("x"));
    EXPECT_TRUE(e->undo.CanRedo());
    e->undo.Redo();
    EXPECT_EQ(e->text, QString());
    // Two steps empty the history: the removal, then the typing. A third record pushed during the
    // replay would leave CanUndo true.
    e->undo.Undo();
    e->undo.Undo();
    EXPECT_EQ(e->text, QString());
    EXPECT_FALSE(e->undo.CanUndo());
}

TEST(UndoManagerTest, DirtyStateComparesWithTheSavedPoint) {
    auto e = std::make_shared<FakeEditor>();
    EXPECT_FALSE(e->undo.isDirty());
    e->type(QStringLiteral("a"), 1);
    EXPECT_TRUE(e->undo.isDirty());
    e->undo.ResetDirtyFlag();
    EXPECT_FALSE(e->undo.isDirty());
    e->undo.Undo();
    EXPECT_TRUE(e->undo.isDirty());
    e->undo.Redo();
    EXPECT_FALSE(e->undo.isDirty());
    // One Undo followed by a new edit is still dirty.
    e->undo.Undo();
    // The history is one record long again, as it was at the saved point, so comparing lengths
    // alone would wrongly report a clean state.
    e->type(QStringLiteral("b"), 2);
    EXPECT_TRUE(e->undo.isDirty());
    e->undo.Undo();
    EXPECT_TRUE(e->undo.isDirty());  // the saved text "a" is gone for good
    e->undo.ResetDirtyFlag();
    EXPECT_FALSE(e->undo.isDirty());
    e->undo.Reset();
    EXPECT_FALSE(e->undo.isDirty());
    EXPECT_FALSE(e->undo.CanUndo());
}

TEST(UndoManagerTest, LargeGroupUndoesWithoutRecursion) {
    auto e = std::make_shared<FakeEditor>();
    // One record per character gives 200000 in a single group; a nested call for each could
    // exhaust the stack.
    e->type(QString(200000, QLatin1Char('z')), 3);
    e->undo.Undo();
    EXPECT_EQ(e->text, QString());
    EXPECT_FALSE(e->undo.CanUndo());
}

// Between two records of a group the caller gets a turn with the count so
// far; it can stop the group there, and an edit made during the turn ends
// the group where it stands.
TEST(UndoManagerTest, AGroupGivesATurnBetweenRecords) {
    auto e = std::make_shared<FakeEditor>();
    e->type(QString(1000, QLatin1Char('z')), 3);
    std::vector<std::pair<int, int>> turns;
    e->undo.Undo([&](int done, int total) {
        turns.push_back({done, total});
        return true;
    });
    EXPECT_EQ(e->text, QString());
    ASSERT_EQ(turns.size(), 999u);  // none after the last record
    EXPECT_EQ(turns.front(), std::make_pair(1, 1000));
    EXPECT_EQ(turns.back(), std::make_pair(999, 1000));

    // Stopped after 10: the rest waits on the redo stack.
    e->undo.Redo([](int done, int) { return done < 10; });
    EXPECT_EQ(e->text, QString(10, QLatin1Char('z')));
    EXPECT_TRUE(e->undo.CanRedo());
    e->undo.Redo();
    EXPECT_EQ(e->text, QString(1000, QLatin1Char('z')));

    // An edit during a turn: the undo stops, and the history stays whole.
    e->undo.Undo([&](int done, int) {
        // After five steps 995 characters remain; the caret goes to 0 so that "new" lands in front
        // of them.
        if (done == 5) {
            e->caret = 0;
            e->type(QStringLiteral("new"), 4);
        }
        return true;
    });
    EXPECT_EQ(e->text, QStringLiteral("new") + QString(995, QLatin1Char('z')));
    EXPECT_FALSE(e->undo.CanRedo());
    // The first Undo takes back the three records of group 4, the second the 995 left of group 3.
    e->undo.Undo();
    EXPECT_EQ(e->text, QString(995, QLatin1Char('z')));
    e->undo.Undo();
    EXPECT_EQ(e->text, QString());
    EXPECT_FALSE(e->undo.CanUndo());
}

TEST(UndoManagerTest, HeldMenuRefreshesComeOnceAtTheRelease) {
    auto e = std::make_shared<FakeEditor>();
    int refreshes = 0;
    e->undo.menuRefresh = [&] { ++refreshes; };
    e->undo.holdMenuRefresh();
    // Holds are counted: the first release still leaves one open, and the second delivers a single
    // refresh for the typing and the undo together.
    e->undo.holdMenuRefresh();
    e->type(QStringLiteral("abc"), 1);
    e->undo.Undo();
    e->undo.releaseMenuRefresh();
    EXPECT_EQ(refreshes, 0);
    e->undo.releaseMenuRefresh();
    EXPECT_EQ(refreshes, 1);
    e->type(QStringLiteral("d"), 2);
    EXPECT_EQ(refreshes, 2);
}

TEST(UndoManagerTest, DeleteUndoClampsTheCaretAndGoneOwnerChangesNothing) {
    auto e = std::make_shared<FakeEditor>();
    e->text = QStringLiteral("hello");
    e->caret = 50;
    // Undo puts "ab" back in front of "hello", seven characters in total, so the recorded caret of
    // 50 is cut to 7.
    UndoableDelete record(e, 0, QStringLiteral("ab"), 50, 0);
    record.Undo();
    EXPECT_EQ(e->text, QStringLiteral("abhello"));
    EXPECT_EQ(e->caret, 7);

    UndoManager manager;
    {
        auto gone = std::make_shared<FakeEditor>();
        // The record refers weakly to its owner, which is destroyed at the end of this block.
        manager.Push(std::make_shared<UndoableReplace>(gone, 0, QString(), QStringLiteral("x"), 0, 1));
    }
    manager.Undo();  // no owner: nothing happens, the record still moves
    EXPECT_TRUE(manager.CanRedo());
}

}  // namespace
