#include "FieldTestSupport.h"

#include "editor/control/CEFindWin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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
