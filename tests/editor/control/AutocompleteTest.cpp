#include "FieldTestSupport.h"

#include "editor/control/AutoCompSuggWin.h"
#include "editor/control/AutocompleteOptions.h"
#include "editor/model/SyntaxDefinitionLoader.h"

#include "core/SyntaxColoring.h"

#include "support/EventLoops.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Completes from a fixed table of words by prefix (case ignored); Tab
// triggers while options exist.
struct CompletingHost : RecordingHost {
    QStringList words;
    QStringList asked;
    std::shared_ptr<AutocompleteOptions> AutocompleteOptionsForPrefix(const QString& prefix) override {
        asked << prefix;
        // Only the part after the last dot is matched: "obj.me" looks for "me", while "obj." gives
        // an empty component, which each word in the table starts with.
        const QString comp = prefix.split('.').last();
        auto options = std::make_shared<AutocompleteOptions>();
        for (const QString& w : words)
            if (w.startsWith(comp, Qt::CaseInsensitive))
                options->Options << w;
        // With a single option LongestCommonPrefix stays unset. With several, the first option is
        // shortened until the others start with it: "method" against "member" loses four letters
        // and leaves "me". The loop ends at the latest on an empty string, which is a prefix of
        // anything.
        if (options->Options.size() > 1) {
            QString lcp = options->Options.first();
            for (const QString& o : options->Options)
                while (!o.startsWith(lcp, Qt::CaseInsensitive))
                    lcp.chop(1);
            options->LongestCommonPrefix = lcp;
        }
        return options;
    }
    bool HandlesShouldTriggerAutocomplete() const override { return true; }
    bool ShouldTriggerAutocomplete(const QString& key, bool hasOptions) override {
        // Without options the Tab must fall through to ordinary typing, which
        // TheTriggerKeyIsNeverTyped relies on in its second half.
        return key == QLatin1String("\t") && hasOptions;
    }
};

}  // namespace

class AutocompleteTest : public FieldTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first because it provides the field that the next lines
        // configure.
        FieldTest::SetUp();
        field->setHost(&completing);
        field->EnableAutocomplete = true;
    }
    // A negative caret means the end of the text. The selection change is the step that makes the
    // field ask the host, so the words must be set before this is called.
    void at(const QString& text, int caret = -1) {
        field->setText(text);
        field->changeSelection(caret < 0 ? text.size() : caret, 0);
    }
    QString suggestion() { return field->trailing(); }
    CompletingHost completing;
};

TEST_F(AutocompleteTest, InlineSuggestions) {
    struct Case {
        QStringList words;
        QString text;
        QString asked, component, suggestion;
    };
    // The suggestion is what the options share beyond the typed component, plus an ellipsis when
    // several remain. For "obj.m" the common prefix is "me", so "e" and the ellipsis show; for
    // "obj.me" nothing is left but the ellipsis. "pri" still finds "Print", and the rest, "nt",
    // comes from the option.
    const std::vector<Case> cases = {
        {{"method"}, "x = obj.", "obj.", "", "method"},
        {{"method", "member"}, "obj.me", "obj.me", "me", QString(QChar(0x2026))},
        {{"method", "member"}, "obj.m", "obj.m", "m", QStringLiteral("e") + QChar(0x2026)},
        {{"method"}, "obj.meth", "obj.meth", "meth", "od"},
        {{"Print"}, "pri", "pri", "pri", "nt"},
    };
    for (const Case& c : cases) {
        completing.words = c.words;
        completing.asked.clear();
        at(c.text);
        // last() below would fail on an empty list, so a missing request has to stop the test
        // here.
        ASSERT_FALSE(completing.asked.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(completing.asked.last(), c.asked);
        ASSERT_TRUE(field->CurrentAutocompleteOptions());
        EXPECT_EQ(field->CurrentAutocompleteOptions()->CurrentPathComponent, c.component);
        EXPECT_EQ(suggestion(), c.suggestion) << c.text.toStdString();
    }
}

TEST_F(AutocompleteTest, OnlyAtALinesEndAndNeverForEmptyWordsOrADot) {
    completing.words = {"method"};
    at("me x", 2);  // inside a line
    EXPECT_EQ(suggestion(), QString());
    // Cleared so that the three texts below are judged alone: a dot after a space, a trailing
    // space and an empty text must not reach the host at all.
    completing.asked.clear();
    at("a .");
    at("a + ");
    at("");
    EXPECT_TRUE(completing.asked.isEmpty());
    EXPECT_EQ(suggestion(), QString());
}

TEST_F(AutocompleteTest, AcceptingKeepsOrAppliesTheOptionsCase) {
    completing.words = {"Print"};
    // With the setting on, the typed "pri" is itself replaced by "Pri"; with it off, only the
    // missing "nt" is added and the user's lower case stays.
    for (bool standard : {true, false}) {
        field->AutocompleteAppliesStandardCase = standard;
        at("x pri");
        field->key(TestField::KeyAction::Text, {}, QStringLiteral("\t"));
        EXPECT_EQ(field->Text(), standard ? QStringLiteral("x Print") : QStringLiteral("x print"));
    }
    completing.words = {"method"};
    at("obj.");
    field->AutocompleteOptionSelected(QStringLiteral("method"));
    EXPECT_EQ(field->Text(), QStringLiteral("obj.method"));
    at("abc def");
    // Offsets 1 to 5 cover "bc de". A selection is replaced as it stands, even across two words,
    // so just "a" and "f" remain around the option.
    field->changeSelection(1, 5);
    field->AutocompleteOptionSelected(QStringLiteral("method"));
    EXPECT_EQ(field->Text(), QStringLiteral("amethodf"));
}

TEST_F(AutocompleteTest, TheManualTriggerInsideAWordReplacesTheWholeComponent) {
    completing.words = {"printer"};
    at("pri ok", 1);  // the word "pri" reaches past the caret
    // The request is made by hand because the caret is inside a line, where moving it offers
    // nothing. The component then covers letters on both sides of the caret; replacing just the
    // "p" before it would leave "printerri ok".
    field->fetchAutocompleteOptions();
    field->AutocompleteOptionSelected(QStringLiteral("printer"));
    EXPECT_EQ(field->Text(), QStringLiteral("printer ok"));
    at("pri", 0);  // at the start of the text
    field->fetchAutocompleteOptions();
    field->AutocompleteOptionSelected(QStringLiteral("printer"));
    EXPECT_EQ(field->Text(), QStringLiteral("printer"));
}

TEST_F(AutocompleteTest, TheTriggerKeyIsNeverTyped) {
    completing.words = {"method", "member"};
    at("obj.me");  // suggestion "…" alone: nothing accepted
    field->key(TestField::KeyAction::Text, {}, QStringLiteral("\t"));
    EXPECT_EQ(field->Text(), QStringLiteral("obj.me"));
    completing.words = {};
    at("zz");
    field->key(TestField::KeyAction::Text, {}, QStringLiteral("\t"));  // no options: typed
    EXPECT_EQ(field->Text(), QStringLiteral("zz\t"));
}

// The suggestion pop-up the manual trigger opens, driven as the user would.
class AutocompletePopupTest : public AutocompleteTest {
protected:
    // Adding the field to the layout makes the window its parent, so the field now has two owners,
    // the fixture's pointer and the window. TearDown depends on this.
    void SetUp() override {
        AutocompleteTest::SetUp();
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        other = new QLineEdit;
        layout->addWidget(other);
        layout->addWidget(field.get());
        window->show();
        QApplication::setActiveWindow(window);
        field->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The field must go before its parent window. Deleting the window first would delete the
        // field as a child, and the fixture's pointer would then delete it a second time.
        field.reset();
        delete window;
        AutocompleteTest::TearDown();
    }
    // Opens the list only where Tab has no letters to accept inline, so callers use texts whose
    // suggestion is empty or just the ellipsis. The QPointer turns null when the pop-up is
    // destroyed.
    QPointer<AutoCompSuggWin> trigger() {
        field->key(TestField::KeyAction::Text, {}, QStringLiteral("\t"));
        return field->popup();
    }
    // Keys go to the list rather than the field, as the pop-up has to pass typed characters on
    // itself. When text is given, key is ignored.
    static void press(AutoCompSuggWin* popup, Qt::Key key, char text = 0) {
        if (text)
            QTest::keyClick(popup->list(), text);
        else
            QTest::keyClick(popup->list(), key);
    }
    // The field lets go of a pop-up at once, but the object lives on until events are processed,
    // so its destruction has to be waited for.
    static void waitGone(QPointer<AutoCompSuggWin>& popup) {
        pumpUntil([&] { return popup.isNull(); }, 2000);
    }
    QWidget* window = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(AutocompletePopupTest, OpensBelowTheCaretAndPutsTheChosenOptionIn) {
    completing.words = {"method", "member"};
    at("x = obj.me");
    ASSERT_EQ(suggestion(), QString(QChar(0x2026)));
    QPointer<AutoCompSuggWin> popup = trigger();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->options(), (QStringList{"method", "member"}));
    EXPECT_EQ(field->Text(), QStringLiteral("x = obj.me"));  // the trigger key is not typed
    int x = 0, y = 0, fx = 0, fy = 0;
    field->XYAtCharPos(field->CaretPos(), x, y);
    field->getFieldXY(fx, fy);
    EXPECT_EQ(QPoint(fx, fy), field->mapToGlobal(QPoint(0, 0)));
    // Both sides are screen coordinates: the field's origin plus the caret's position inside the
    // field.
    EXPECT_EQ(popup->pos(), QPoint(fx + x, fy + y));

    // The first row is current when the list opens, so one Down reaches "member".
    press(popup, Qt::Key_Down);
    press(popup, Qt::Key_Return);
    EXPECT_EQ(field->Text(), QStringLiteral("x = obj.member"));
    EXPECT_EQ(field->CaretPos(), field->TextLength());
    EXPECT_EQ(field->popup(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), field.get());
    waitGone(popup);
    EXPECT_TRUE(popup.isNull());
    // One Undo must take back the whole completion, not just a part of it.
    field->Undo();
    EXPECT_EQ(field->Text(), QStringLiteral("x = obj.me"));
}

TEST_F(AutocompletePopupTest, OneOptionTypedOutStillOpensTheList) {
    completing.words = {"method"};
    at("obj.method");
    EXPECT_EQ(suggestion(), QString());
    QPointer<AutoCompSuggWin> popup = trigger();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->options(), QStringList{"method"});
    EXPECT_EQ(popup->height(), 18);
    // Space is handled by the list: it must not end up as a blank after "method".
    press(popup, Qt::Key_Space);
    EXPECT_EQ(field->Text(), QStringLiteral("obj.method"));
}

TEST_F(AutocompletePopupTest, TypingGoesIntoTheFieldAndTheListFollows) {
    completing.words = {"method", "member"};
    at("obj.me");
    QPointer<AutoCompSuggWin> popup = trigger();
    ASSERT_TRUE(popup);
    // The letter narrows the open list instead of replacing it: "met" rules out "member", the
    // remaining row is selected again, and the field still holds the same pop-up.
    press(popup, Qt::Key_T, 't');
    EXPECT_EQ(field->Text(), QStringLiteral("obj.met"));
    EXPECT_EQ(popup->options(), QStringList{"method"});
    EXPECT_EQ(popup->list()->currentRow(), 0);
    EXPECT_EQ(field->popup(), popup.data());

    press(popup, Qt::Key_Z, 'z');  // no option left: the list cancels
    EXPECT_EQ(field->Text(), QStringLiteral("obj.metz"));
    EXPECT_EQ(field->popup(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), field.get());
    waitGone(popup);
    EXPECT_TRUE(popup.isNull());
}

TEST_F(AutocompletePopupTest, EscapeGivesTheFocusBackAClickElsewhereDoesNot) {
    completing.words = {"method", "member"};
    for (bool escape : {true, false}) {
        // Focus starts on the other widget in both rounds, so a field that ends up focused can
        // only have got it through the Escape handling.
        other->setFocus();
        at("obj.me");
        QPointer<AutoCompSuggWin> popup = trigger();
        ASSERT_TRUE(popup);
        if (escape)
            press(popup, Qt::Key_Escape);
        else
            popup->hide();  // what a click outside does to the popup
        EXPECT_EQ(field->Text(), QStringLiteral("obj.me"));
        EXPECT_EQ(field->popup(), nullptr);
        waitGone(popup);
        EXPECT_EQ(QApplication::focusWidget(), escape ? static_cast<QWidget*>(field.get()) : other)
            << (escape ? "Escape" : "click");
    }
}

TEST_F(AutocompletePopupTest, MessagesOfAnEarlierPopupAreIgnored) {
    completing.words = {"method", "member"};
    at("obj.me");
    QPointer<AutoCompSuggWin> first = trigger();
    // A second Tab while the list is open makes a new pop-up; the first object still exists
    // because no events have run since.
    QPointer<AutoCompSuggWin> second = trigger();
    ASSERT_TRUE(first && second && first != second);
    press(first, Qt::Key_Return);  // the field no longer listens to it
    EXPECT_EQ(field->Text(), QStringLiteral("obj.me"));
    EXPECT_EQ(field->popup(), second.data());
    press(second, Qt::Key_Return);
    EXPECT_EQ(field->Text(), QStringLiteral("obj.method"));
}

TEST_F(AutocompleteTest, AnAcceptedCompletionReindentsABlockEndLine) {
    completing.words = {"else"};
    field->setSyntaxDefinition(braceDefinition());
    for (bool indent : {true, false}) {
        field->AutoIndentNewLines = indent;
        // The last line is one tab deeper than the "if" line. Completing "el" turns it into a
        // block end that takes the opening line's single tab, and the caret must still end up
        // behind "else" after the removed tab.
        at("\tif {\n\t\tx\n\t\t} el");
        colour();
        field->changeSelection(field->TextLength(), 0);
        ASSERT_EQ(suggestion(), QStringLiteral("se"));
        field->key(TestField::KeyAction::Text, {}, QStringLiteral("\t"));
        EXPECT_EQ(field->GetLine(2), indent ? QStringLiteral("\t} else") : QStringLiteral("\t\t} else"));
        EXPECT_EQ(field->CaretPos(), field->TextLength());
    }
}

TEST_F(AutocompletePopupTest, Screenshot) {
    const QString folder = qEnvironmentVariable("QP_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QP_SCREENSHOTS not set";
    // Saving an image does not create missing folders.
    QDir().mkpath(folder);
    completing.words = {"getElementById", "getElementsByClassName", "getElementsByTagName",
                        "getAttribute", "getBoundingClientRect"};
    window->resize(420, 220);
    at("var item = document.get");
    QPointer<AutoCompSuggWin> popup = trigger();
    ASSERT_TRUE(popup);
    QApplication::processEvents();
    // The editor's window with the popup drawn where it stands on the screen.
    QImage shot = window->grab().toImage();
    const QRect area(window->mapFromGlobal(popup->pos()), popup->size());
    // The pop-up may reach outside the window, even to negative coordinates, so the canvas covers
    // both rectangles and both drawings are shifted by its top left corner. If the pop-up began at
    // x = -5, the window would be drawn at 5 and the pop-up at 0.
    QRect canvas = shot.rect().united(area);
    QImage both(canvas.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and the two drawings need not cover the whole canvas.
    both.fill(Qt::white);
    QPainter p(&both);
    p.drawImage(-canvas.topLeft(), shot);
    p.drawPixmap(area.topLeft() - canvas.topLeft(), popup->grab());
    p.end();
    EXPECT_TRUE(both.save(folder + "/autocompsuggwin.png"));
}

// The word at the caret is read no further than the longest word completed:
// moving to the end of a line of one long word reads a bounded part of it
// however long it is, and nothing is offered past the bound.
TEST_F(AutocompleteTest, ALongWordIsReadOnlyUpToTheLongestCompleted) {
    constexpr int longest = 1024;
    // One below the bound, the bound itself and one above catch an off-by-one; the two huge
    // lengths show that the reading cost does not grow with the word.
    const int lengths[] = {longest - 1, longest, longest + 1, 200000, 4000000};
    completing.words = {"method"};
    // Coloured as the page window colours it.
    field->setSyntaxDefinition(loadSyntaxDefinition(QPGlobals::HTMLSyntaxDefinitionText(
        QStringLiteral("#0000CC"), QStringLiteral("#FF0000"), QStringLiteral("#008000"), QStringLiteral("#808080"))));
    for (const int length : lengths) {
        SCOPED_TRACE(length);
        const QString word = QStringLiteral("x ") + QString(length, QLatin1Char('m'));
        field->setText(word);
        completing.asked.clear();
        // The counter runs on over the field's life, so only the difference across the caret move
        // counts.
        qint64 read = field->TextStorage.ReadUnits();
        field->changeSelection(field->TextLength(), 0);
        EXPECT_LE(field->TextStorage.ReadUnits() - read, 16 * 1024);
        // Up to the bound the whole word is the prefix asked for.
        ASSERT_EQ(completing.asked.size(), length <= longest ? 1 : 0);
        if (length <= longest) {
            EXPECT_EQ(completing.asked.last().size(), length);
        }
        // Typed at the end: no longer word is ever asked for, and Tab with
        // nothing offered is typed.
        completing.asked.clear();
        field->key(TestField::KeyAction::Text, {}, QStringLiteral("e"));
        field->key(TestField::KeyAction::Text, {}, QStringLiteral("\t"));
        // At 1024 the typed "e" makes a word of 1025, past the bound, yet a request is still
        // expected, with a prefix of at most 1024 units. No word starts with these prefixes, so
        // Tab is typed at each length.
        EXPECT_EQ(completing.asked.isEmpty(), length > longest);
        for (const QString& prefix : completing.asked)
            EXPECT_LE(prefix.size(), longest);
        EXPECT_EQ(field->Text(), word + QStringLiteral("e\t"));
    }
}
