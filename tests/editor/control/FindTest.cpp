#include "FieldTestSupport.h"

#include "EditDifferential.h"

#include "editor/control/CEFindWin.h"
#include "editor/control/EditRun.h"
#include "editor/model/MessageCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTimer>
#include <QLabel>
#include <QPushButton>

class FindTest : public FieldTest {};

TEST_F(FindTest, TermsAreTakenLiterally) {
    struct Case {
        QString text, term;
        bool ignoreCase;
        int expected;
    };
    const std::vector<Case> cases = {
        {"abc a.c", "a.c", false, 4},
        {"x (a)[b]{c} y", "(a)[b]{c}", false, 2},
        {"path a\\b ?*+|^$", "a\\b", false, 5},
        {"path a\\b ?*+|^$", "?*+|^$", false, 9},
        {"one TWO two", "two", false, 8},
        {"one TWO two", "two", true, 4},
        {"éé x", "x", false, 3},  // offsets count characters, not bytes
        {"abc", "", false, -1},
    };
    for (const Case& c : cases) {
        field->setText(c.text);
        field->changeSelection(0, 0);
        EXPECT_EQ(field->Find(c.term, c.ignoreCase, false, true, 0), c.expected) << c.term.toStdString();
        if (c.expected >= 0) {
            EXPECT_EQ(field->SelStart(), c.expected);
            EXPECT_EQ(field->SelLength(), c.term.size());
        }
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(FindTest, NextOccurrenceWrapAndFailure) {
    field->setText(QStringLiteral("cat dog cat dog"));
    EXPECT_EQ(field->Find("cat", false, false, true, -1), 0);
    EXPECT_EQ(field->Find("cat", false, false, true, -1), 8);  // not the selected one again
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(field->Find("cat", false, true, true, -1), 0);  // wrapped
    EXPECT_EQ(beeps, 1);

    field->changeSelection(4, 3);
    EXPECT_EQ(field->Find("bird", false, true, true, -1), -1);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(field->SelStart(), 4);
    EXPECT_EQ(field->SelLength(), 3);
    EXPECT_EQ(field->Find("bird", false, false, true, -1), -1);
    EXPECT_EQ(beeps, 2);

    // From the end of the text: nothing there; the wrap starts at the top.
    EXPECT_EQ(field->Find("dog", false, false, true, 15), -1);
    EXPECT_EQ(field->Find("dog", false, true, true, 99), 4);
    EXPECT_EQ(beeps, 3);
}

TEST_F(FindTest, AMatchInAFoldedBlockIsRevealed) {
    field->setSyntaxDefinition(braceDefinition());
    field->setEnableLineFoldings(true);
    field->setText(QStringLiteral("a {\n  b {\n    hidden\n  }\n}\nend"));
    colour();
    field->ToggleLineFold(1);
    field->ToggleLineFold(0);
    ASSERT_FALSE(field->lineManager()->getLine(2)->visible);
    EXPECT_EQ(field->Find("hidden", false, false, true, 0), 14);
    EXPECT_TRUE(field->lineManager()->getLine(2)->visible);
    EXPECT_TRUE(field->lineManager()->getLine(1)->visible);
    EXPECT_EQ(field->SelStart(), 14);
    EXPECT_EQ(field->SelLength(), 6);
}

// ---- The find window ----

class FindWinTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        CEFindWin::resetState();
    }
    void TearDown() override {
        CEFindWin::resetState();
        FieldTest::TearDown();
    }
    template <class W>
    static W* control(const char* name) {
        return CEFindWin::current()->findChild<W*>(QLatin1String(name));
    }
    static void type(const char* box, const QString& text) { control<QComboBox>(box)->setEditText(text); }
    static void press(const char* name) { control<QPushButton>(name)->click(); }
    static QStringList rows(const char* box) {
        QStringList out;
        auto* b = control<QComboBox>(box);
        for (int i = 0; i < b->count(); ++i)
            out << b->itemText(i);
        return out;
    }
    static QString result() { return CEFindWin::current()->resultText(); }
    void focus() { field->Event_GotFocus(); }
};

TEST_F(FindWinTest, ReopeningBringsBackTermsOptionsPositionAndHistories) {
    focus();
    field->setText(QStringLiteral("red green blue"));
    CEFindWin* w = CEFindWin::instance();
    EXPECT_EQ(CEFindWin::instance(), w);  // one window
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Find"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(control<QComboBox>("txtToFind")->currentText(), QString());
    EXPECT_EQ(control<QComboBox>("txtToReplace")->currentText(), QString());
    EXPECT_TRUE(control<QCheckBox>("ignoreCase")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("wrapAround")->isChecked());

    type("txtToFind", "green");
    press("btnNext");
    type("txtToFind", "blue");
    press("btnNext");
    type("txtToReplace", "teal");
    control<QCheckBox>("wrapAround")->click();
    EXPECT_EQ(rows("txtToFind"), (QStringList{"green", "blue"}));
    w->move(210, 130);
    const QPoint where = w->pos();
    w->close();
    EXPECT_EQ(CEFindWin::current(), nullptr);

    w = CEFindWin::instance();
    EXPECT_EQ(control<QComboBox>("txtToFind")->currentText(), QStringLiteral("blue"));
    EXPECT_EQ(control<QComboBox>("txtToReplace")->currentText(), QStringLiteral("teal"));
    EXPECT_TRUE(control<QCheckBox>("ignoreCase")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("wrapAround")->isChecked());
    EXPECT_EQ(w->pos(), where);
    EXPECT_EQ(rows("txtToFind"), (QStringList{"green", "blue"}));
    EXPECT_EQ(CEFindWin::searchTerm(), QStringLiteral("blue"));
    EXPECT_FALSE(CEFindWin::wrapAroundValue());
}

TEST_F(FindWinTest, NextWithAnEmptyBoxBeepsAndRecordsNothing) {
    focus();
    field->setText(QStringLiteral("abc"));
    CEFindWin::instance();
    EXPECT_FALSE(CEFindWin::findNext());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(CEFindWin::findHistory().isEmpty());
    EXPECT_EQ(rows("txtToFind"), QStringList());
}

TEST_F(FindWinTest, WithoutAFocusedFieldNothingHappens) {
    ASSERT_EQ(CodeEditField::CurrentFocusedField(), nullptr);
    CEFindWin::instance();
    type("txtToFind", "abc");
    type("txtToReplace", "x");
    control<QCheckBox>("ignoreCase")->setChecked(false);  // read at the next command
    EXPECT_FALSE(CEFindWin::findNext());
    EXPECT_FALSE(CEFindWin::ignoreCaseValue());
    CEFindWin::replace();
    press("btnReplaceAll");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(result(), QString());
    EXPECT_TRUE(CEFindWin::findHistory().isEmpty());
    EXPECT_TRUE(CEFindWin::replaceHistory().isEmpty());
}

TEST_F(FindWinTest, WrapAroundOnAndOff) {
    focus();
    field->setText(QStringLiteral("needle hay hay"));
    field->changeSelection(8, 0);
    CEFindWin::instance();
    type("txtToFind", "needle");
    EXPECT_TRUE(CEFindWin::findNext());
    EXPECT_EQ(beeps, 1);  // the wrap
    EXPECT_EQ(field->SelStart(), 0);

    field->changeSelection(8, 0);
    control<QCheckBox>("wrapAround")->click();
    EXPECT_FALSE(CEFindWin::findNext());
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(result(), QStringLiteral("Not Found"));

    control<QCheckBox>("wrapAround")->click();
    type("txtToFind", "absent");
    EXPECT_FALSE(CEFindWin::findNext());
    EXPECT_EQ(beeps, 4);  // the wrap and the failure
    EXPECT_EQ(rows("txtToFind"), (QStringList{"needle", "absent"}));
}

TEST_F(FindWinTest, ReplacePutsTheTermInPlaceOfTheSelection) {
    focus();
    field->setText(QStringLiteral("one two"));
    field->changeSelection(3, 0);
    CEFindWin::instance();
    type("txtToFind", "zzz");
    type("txtToReplace", "+");
    press("btnReplace");  // an empty selection: inserted at the caret
    EXPECT_EQ(field->Text(), QStringLiteral("one+ two"));
    field->changeSelection(5, 3);  // not compared with the find term
    press("btnReplace");
    EXPECT_EQ(field->Text(), QStringLiteral("one+ +"));
    EXPECT_EQ(CEFindWin::replaceHistory(), QStringList{"+"});

    type("txtToFind", "one");
    type("txtToReplace", "1");
    field->changeSelection(0, 3);
    ticks += 100;
    press("btnReplaceAndFind");
    EXPECT_EQ(field->Text(), QStringLiteral("1+ +"));
    EXPECT_EQ(result(), QStringLiteral("Not Found"));
}

TEST_F(FindWinTest, ReplaceAllCountsRunsInOneUndoGroupAndNeverRefinds) {
    struct Case {
        QString text;
        QString expectedText;
        QString label;
    };
    const std::vector<Case> cases = {
        {"a cat, a cat and a cat", "a big cat, a big cat and a big cat", "3 Replaced"},
        {"one cat", "one big cat", "1 Replaced"},
        {"no dogs", "no dogs", "Not Found"},
    };
    focus();
    CEFindWin::instance();
    type("txtToFind", "cat");
    type("txtToReplace", "big cat");  // holds the find term
    for (const Case& c : cases) {
        field->setText(c.text);
        field->ResetUndo();
        field->changeSelection(field->TextLength(), 0);
        ticks += 100;
        const int before = beeps;
        press("btnReplaceAll");
        EXPECT_EQ(field->Text(), c.expectedText);
        EXPECT_EQ(result(), c.label);
        EXPECT_EQ(beeps, before + 1);  // every run ends with its failed search
        field->Undo();
        EXPECT_EQ(field->Text(), c.text);
    }
    EXPECT_EQ(CEFindWin::findHistory(), QStringList{"cat"});
    EXPECT_EQ(CEFindWin::replaceHistory(), QStringList{"big cat"});
}

TEST_F(FindWinTest, FindNextWithTheWindowClosedUsesTheStoredTerm) {
    focus();
    field->setText(QStringLiteral("Alpha alpha"));
    CEFindWin::instance();
    type("txtToFind", "ALPHA");
    CEFindWin::current()->close();
    EXPECT_TRUE(CEFindWin::findNext());
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_TRUE(CEFindWin::findNext());
    EXPECT_EQ(field->SelStart(), 6);
    EXPECT_EQ(CEFindWin::current(), nullptr);
}

TEST_F(FindWinTest, Screenshot) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    QDir().mkpath(folder);
    focus();
    field->setText(QStringLiteral("<p>A cat, a cat and a cat.</p>"));
    field->changeSelection(0, 0);
    CEFindWin* w = CEFindWin::instance();
    type("txtToFind", "cat");
    type("txtToReplace", "dog");
    press("btnReplaceAll");
    ASSERT_EQ(result(), QStringLiteral("3 Replaced"));
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(folder + "/cefindwin.png"));
}

namespace {
// A page of count lines, every one holding "Section" twice and "section"
// once.
QString sectionPage(int count) {
    QString text;
    text.reserve(count * 64);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<div class=\"section\"><h2 title=\"Section %1\">Section %1</h2>\n").arg(i);
    return text;
}
}  // namespace

// Replace All gives what a run of Find from the caret and Replace gives,
// for every kind of term, replacement and text.
TEST_F(FindTest, ReplaceAllDoesWhatFindAndReplaceFromTheCaretDo) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    struct Case {
        QString text, term, replacement;
        bool ignoreCase;
    };
    const std::vector<Case> cases = {
        {"a cat, a Cat and a CAT", "cat", "dog", true},
        {"a cat, a Cat and a CAT", "cat", "dog", false},
        {"aaaaa", "aa", "a", true},
        {"cat", "cat", "cat cat", true},            // holds the term
        {"ab\nab\nab", "b\na", "-", false},         // across lines
        {"x\r\ny\r\nx", "x", "\r", false},           // a CR becomes the line end
        {"a.b(c)d a.b(c)d", "b(c)", "[]", false},    // taken literally
        {clef + "a" + clef + "a", "a", "bb", false}, // units, not characters
        {QString::fromUtf8("ÄÖ äö"), QString::fromUtf8("äö"), "x", true},
        {"one two", "three", "x", true},
        {"cat" + QString(QChar(0xD800)) + "cat", "cat", "x", false},  // a text the engine refuses
    };
    TestField reference;
    reference.resize(400, 300);
    reference.Open();
    for (const Case& c : cases) {
        const std::string name = c.text.toStdString() + " / " + c.term.toStdString();
        reference.setText(c.text);
        int expectedCount = 0;
        for (int from = 0; reference.Find(c.term, c.ignoreCase, false, false, from) >= 0;) {
            reference.Replace(reference.SelStart(), reference.SelLength(), c.replacement, 7);
            ++expectedCount;
            from = reference.CaretPos();
        }
        field->setText(c.text);
        const int count = field->ReplaceAll(c.term, c.replacement, c.ignoreCase, 7, {});
        EXPECT_EQ(count, expectedCount) << name;
        EXPECT_EQ(field->Text(), reference.Text()) << name;
        EXPECT_EQ(field->CaretPos(), reference.CaretPos()) << name;
        EXPECT_EQ(field->LineCount(), reference.LineCount()) << name;
        field->Undo();
        EXPECT_EQ(field->Text(), c.text) << name;
    }
}

// A page of thousands of matches is one pass: the old search copied the
// whole text and built a pattern for every match, and the gap buffer moved
// the text after it every few hundred units.
TEST_F(FindWinTest, ReplaceAllOnALargePageIsOnePassAndOneUndoStep) {
    const int count = 15000;
    const QString page = sectionPage(count);
    focus();
    field->setText(page);
    field->ResetUndo();
    CEFindWin::instance();
    type("txtToFind", "Section");
    type("txtToReplace", "Part");
    control<QCheckBox>("ignoreCase")->click();  // stored: Replace All reads the stored option
    ASSERT_FALSE(CEFindWin::ignoreCaseValue());
    const GapBuffer& text = field->TextStorage;
    const qint64 moved = text.MovedUnits();
    const qint64 read = text.ReadUnits();
    press("btnReplaceAll");
    QString expected = page;
    expected.replace(QStringLiteral("Section"), QStringLiteral("Part"));
    EXPECT_EQ(field->Text(), expected);
    EXPECT_EQ(result(), QStringLiteral("%1 Replaced").arg(2 * count));
    // Each unit moves and is read a few times (the search, the line index,
    // the colouring), not once per match.
    EXPECT_LE(text.MovedUnits() - moved, 4 * qint64(page.size()));
    EXPECT_LE(text.ReadUnits() - read, 16 * qint64(page.size()));
    // Every line is where the text says.
    int offset = 0;
    for (int i = 0; i < field->LineCount(); ++i) {
        ASSERT_EQ(field->CharPosAtLineNum(i), offset) << i;
        offset = int(expected.indexOf(QLatin1Char('\n'), offset)) + 1;
    }
    const qint64 movedBeforeUndo = text.MovedUnits();
    field->Undo();
    EXPECT_EQ(field->Text(), page);
    EXPECT_LE(text.MovedUnits() - movedBeforeUndo, 4 * qint64(page.size()));
}

// Replace All and its undo leave the caret in view: the view moves once,
// to where the run ends.
TEST_F(FindWinTest, ReplaceAllAndItsUndoShowTheCaret) {
    QString page;
    for (int i = 0; i < 2000; ++i)
        page += QStringLiteral("line %1 mark\n").arg(i);
    focus();
    field->setText(page);
    field->ResetUndo();
    ASSERT_EQ(field->ScrollPosition(), 0);
    CEFindWin::instance();
    type("txtToFind", "mark");
    type("txtToReplace", "sign");
    press("btnReplaceAll");
    ASSERT_EQ(result(), QStringLiteral("2000 Replaced"));
    EXPECT_EQ(field->CaretLine(), 1999);
    EXPECT_LE(field->ScrollPosition(), 1999);
    EXPECT_GE(field->ScrollPosition() + field->MaxVisibleLines() - 1, 1999);
    field->Undo();
    EXPECT_EQ(field->Text(), page);
    EXPECT_EQ(field->CaretLine(), 0);
    EXPECT_EQ(field->ScrollPosition(), 0);
    field->Redo();
    EXPECT_EQ(field->CaretLine(), 1999);
    EXPECT_GE(field->ScrollPosition() + field->MaxVisibleLines() - 1, 1999);
}

// A long run lets timers and paints through now and then, shows its count
// meanwhile, and a second Replace All asked for meanwhile does not start.
TEST_F(FindWinTest, ReplaceAllYieldsShowsProgressAndDoesNotNest) {
    const int count = 30000;
    focus();
    field->setText(sectionPage(count));
    CEFindWin::instance();
    type("txtToFind", "section");
    type("txtToReplace", "Part");
    QStringList seen;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        seen << result();
        if (seen.size() == 1)
            press("btnReplaceAll");  // ignored while the first runs
    });
    timer.start();
    const int before = beeps;
    press("btnReplaceAll");
    timer.stop();
    ASSERT_FALSE(seen.isEmpty()) << "the run never yielded";
    const QString progress = seen.first();
    ASSERT_TRUE(progress.endsWith(QStringLiteral(" Replaced"))) << progress.toStdString();
    EXPECT_LT(progress.section(QLatin1Char(' '), 0, 0).toInt(), 3 * count);
    EXPECT_EQ(result(), QStringLiteral("%1 Replaced").arg(3 * count));
    EXPECT_EQ(beeps, before + 1);
    EXPECT_FALSE(field->Text().contains(QStringLiteral("section"), Qt::CaseInsensitive));
}

// Undo and Redo of a large group let timers and paints through now and
// then, show how far they are, and refuse a second run meanwhile; the text
// comes back unit for unit.
TEST_F(FindWinTest, UndoOfALargeGroupYieldsShowsProgressAndDoesNotNest) {
    struct ProgressHost : RecordingHost {
        std::vector<std::tuple<bool, int, int>> progress;
        void UndoProgress(bool undo, int done, int total) override { progress.push_back({undo, done, total}); }
    } progressHost;
    const int count = 20000;
    const QString page = sectionPage(count);
    focus();
    field->setText(page);
    CEFindWin::instance();
    type("txtToFind", "section");
    type("txtToReplace", "Part");
    press("btnReplaceAll");
    const QString replaced = field->Text();
    ASSERT_EQ(result(), QStringLiteral("%1 Replaced").arg(3 * count));
    field->setHost(&progressHost);
    const int interval = EditRun::intervalMs;
    EditRun::intervalMs = 1;
    const auto restore = qScopeGuard([&] {
        EditRun::intervalMs = interval;
        field->setHost(&host);
    });
    int turns = 0;
    bool nestedChanged = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++turns > 1)
            return;
        const QString before = field->Text();
        field->Undo();
        field->Redo();
        press("btnReplaceAll");
        nestedChanged = field->Text() != before;
    });
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        turns = 0;
        progressHost.progress.clear();
        timer.start();
        undo ? field->Undo() : field->Redo();
        timer.stop();
        EXPECT_GT(turns, 0) << "the run never yielded";
        EXPECT_FALSE(nestedChanged);
        EXPECT_EQ(field->Text(), undo ? page : replaced);
        ASSERT_FALSE(progressHost.progress.empty());
        const auto [kind, done, total] = progressHost.progress.front();
        EXPECT_EQ(kind, undo);
        EXPECT_LT(done, total);
        EXPECT_EQ(total, 3 * count);
    }
    // The host heard of each run once.
    EXPECT_EQ(progressHost.textChanged, 2);
    EXPECT_EQ(progressHost.selChanged.size(), 2u);
}

// Replace All and its Undo give the program turns, but the colouring waits
// for the run's end, as its paints do: no line is coloured in a turn. Then
// the highlighter goes on by itself, and every line ends as a fresh field
// colours it.
TEST_F(FindWinTest, TheColouringWaitsForTheEndOfARun) {
    struct Coloured : MessageReceiver {
        int lines = 0;
        void receiveMessage(Message& m) override {
            lines += m.Info(1).toInt() == LineHighlighter::LineHighlighted;
        }
    } coloured;
    const auto definition = braceDefinition();
    field->setSyntaxDefinition(definition);
    QString page;
    for (int i = 0; i < 3000; ++i)
        page += QStringLiteral("x ab ab {\n  ab y ab\n}\n");
    focus();
    field->setText(page);
    colour();
    MessageCenter::registerForMessage(&coloured, field->lineHighlighter());
    const int interval = EditRun::intervalMs;
    EditRun::intervalMs = 1;
    const auto restore = qScopeGuard([&] {
        EditRun::intervalMs = interval;
        MessageCenter::unregisterReceiver(&coloured);
    });
    int turns = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
    CEFindWin::instance();
    type("txtToFind", "ab ");
    type("txtToReplace", "\r");
    for (const int run : {0, 1}) {
        SCOPED_TRACE(run == 0 ? "replace all" : "undo");
        turns = coloured.lines = 0;
        timer.start();
        if (run == 0)
            press("btnReplaceAll");
        else
            field->Undo();
        timer.stop();
        EXPECT_GT(turns, 0) << "the run never yielded";
        EXPECT_EQ(coloured.lines, 0);
        ASSERT_TRUE(field->lineHighlighter()->isRunning());
        QElapsedTimer clock;
        clock.start();
        while (field->lineHighlighter()->isRunning() && clock.elapsed() < 20000)
            QApplication::processEvents();
        EXPECT_FALSE(field->lineHighlighter()->isRunning());
        EXPECT_GT(coloured.lines, 0);
        TestField fresh;
        editdiff::prepare(fresh, definition);
        EXPECT_EQ(editdiff::difference(*field, fresh), "");
    }
    EXPECT_EQ(field->Text(), page);
}

// The window shows no menubar of its own; its keys still work, and Escape
// and Ctrl+W close it.
TEST_F(FindWinTest, NoMenubarAndTheCloseKeys) {
    CEFindWin* w = CEFindWin::instance();
    const auto bars = w->findChildren<QMenuBar*>();
    for (QMenuBar* bar : bars)
        EXPECT_FALSE(bar->isVisible());
    bool quitKey = false;
    for (QAction* a : w->actions())
        quitKey = quitKey || a->shortcut() == QKeySequence(QKeySequence::Quit) ||
                  a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q);
    EXPECT_TRUE(quitKey);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } closers[] = {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_W, Qt::ControlModifier}};
    for (const auto& k : closers) {
        w = CEFindWin::instance();
        ASSERT_TRUE(w->isVisible());
        QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
        QApplication::sendEvent(w, &press);
        EXPECT_EQ(CEFindWin::current(), nullptr) << k.key;
    }
}

// Replace All over a page with the lines of a large one (every line
// changed), its Undo and its Redo leave the text exact, each line where
// the text says. (What they allocate is counted in
// tests/allocation/AllocationTest.cpp.)
TEST_F(FindTest, ReplaceAllUndoAndRedoOnManyLinesAreExact) {
    const int count = 300000;
    QString page;
    page.reserve(count * 12);
    for (int i = 0; i < count; ++i)
        page += QStringLiteral("a Section\n");
    QString expected = page;
    expected.replace(QStringLiteral("Section"), QStringLiteral("Part"));
    field->setText(page);
    field->ResetUndo();
    ASSERT_EQ(field->ReplaceAll("Section", "Part", false, 9, {}), count);
    EXPECT_EQ(field->Text(), expected);
    field->Undo();
    EXPECT_EQ(field->Text(), page);
    field->Redo();
    EXPECT_EQ(field->Text(), expected);
    ASSERT_EQ(field->LineCount(), count + 1);
    for (int i = 0; i < count; i += 997)
        ASSERT_EQ(field->CharPosAtLineNum(i), i * 7) << i;
}

// Replace All on a long page whose only match is at its end gives the
// program its first turn after a bounded stretch of the text, not after
// reading or searching all of it.
TEST_F(FindTest, ReplaceAllTakesItsFirstTurnAfterABoundedStretch) {
    const int lines = 40000;
    QString page;
    page.reserve(lines * 100 + 16);
    const QString line = QString(99, QLatin1Char('x')) + QLatin1Char('\n');
    for (int i = 0; i < lines; ++i)
        page += line;
    page += QStringLiteral("Section");
    field->setText(page);
    const GapBuffer& text = field->TextStorage;
    const qint64 units = text.ReadUnits() + text.SearchedUnits();
    qint64 atFirstTurn = -1;
    int turns = 0;
    const int count = field->ReplaceAll("section", "Part", true, 3, [&](int) {
        if (atFirstTurn < 0)
            atFirstTurn = text.ReadUnits() + text.SearchedUnits() - units;
        ++turns;
        return true;
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(field->TextLength(), page.size() - 3);
    EXPECT_EQ(field->GetLine(lines), QStringLiteral("Part"));
    ASSERT_GE(atFirstTurn, 0);
    EXPECT_LE(atFirstTurn, 1200000) << "of " << page.size();
    EXPECT_GE(turns, 3);
}

// Replace All of a word by a line end over one long line makes a line a
// match; the run, its Undo and its Redo each read the text a few times in
// all, not the rest of the line at every match, with or without colouring;
// the lines are where a fresh field puts them.
TEST_F(FindTest, ReplaceAllSplittingALongLineIsLinearAndExact) {
    struct Work {
        qint64 replace = 0, undo = 0, redo = 0;
    };
    // No turns: the colouring a turn lets through would count, as much as
    // the clock allows.
    const int interval = EditRun::intervalMs;
    EditRun::intervalMs = 1 << 30;
    const auto restore = qScopeGuard([&] { EditRun::intervalMs = interval; });
    for (const bool coloured : {false, true}) {
        SCOPED_TRACE(coloured ? "coloured" : "plain");
        field->setSyntaxDefinition(coloured ? braceDefinition() : nullptr);
        std::vector<Work> work;
        for (const int count : {10000, 20000}) {
            QString line = QStringLiteral("x {\r\n");
            for (int i = 0; i < count; ++i)
                line += QStringLiteral("ab ");
            line += QStringLiteral("}\ny");
            field->setText(line);
            field->ResetUndo();
            const GapBuffer& text = field->TextStorage;
            Work w;
            qint64 read = text.ReadUnits();
            ASSERT_EQ(field->ReplaceAll(QStringLiteral("ab "), QStringLiteral("\n"), false, 5, {}), count);
            w.replace = text.ReadUnits() - read;
            QString expected = line;
            expected.replace(QStringLiteral("ab "), QStringLiteral("\n"));
            ASSERT_EQ(field->Text(), expected);
            TestField fresh;
            fresh.setText(expected);
            ASSERT_EQ(field->LineCount(), fresh.LineCount());
            for (int i = 0; i < fresh.LineCount(); ++i)
                ASSERT_EQ(field->CharPosAtLineNum(i), fresh.CharPosAtLineNum(i)) << i;
            read = text.ReadUnits();
            field->Undo();
            w.undo = text.ReadUnits() - read;
            ASSERT_EQ(field->Text(), line);
            ASSERT_EQ(field->LineCount(), 3);
            EXPECT_EQ(field->CharPosAtLineNum(1), 5);
            EXPECT_EQ(field->CharPosAtLineNum(2), line.size() - 1);
            read = text.ReadUnits();
            field->Redo();
            w.redo = text.ReadUnits() - read;
            ASSERT_EQ(field->Text(), expected);
            ASSERT_EQ(field->LineCount(), fresh.LineCount());
            EXPECT_EQ(field->CharPosAtLineNum(count / 2), fresh.CharPosAtLineNum(count / 2));
            // Plain lines are split into runs once the run ends.
            if (!coloured) {
                const auto last = field->lineManager()->getLine(field->LineCount() - 2);
                EXPECT_EQ(last->Words().size(), 2u);  // "}" and the line end
            }
            work.push_back(w);
        }
        // Twice the matches, at most twice the work and a constant; a few
        // units a match in all.
        EXPECT_LE(work[1].replace, 2 * work[0].replace + 64);
        EXPECT_LE(work[1].undo, 2 * work[0].undo + 64);
        EXPECT_LE(work[1].redo, 2 * work[0].redo + 64);
        for (const qint64 units : {work[1].replace, work[1].undo, work[1].redo})
            EXPECT_LE(units, 16 * 20000);
    }
}
