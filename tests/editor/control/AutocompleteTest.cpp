#include "FieldTestSupport.h"

#include "editor/control/AutocompleteOptions.h"

namespace {

// Completes from a fixed table of words by prefix (case ignored); Tab
// triggers while options exist.
struct CompletingHost : RecordingHost {
    QStringList words;
    QStringList asked;
    std::shared_ptr<AutocompleteOptions> AutocompleteOptionsForPrefix(const QString& prefix) override {
        asked << prefix;
        const QString comp = prefix.split('.').last();
        auto options = std::make_shared<AutocompleteOptions>();
        for (const QString& w : words)
            if (w.startsWith(comp, Qt::CaseInsensitive))
                options->Options << w;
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
        return key == QLatin1String("\t") && hasOptions;
    }
};

}  // namespace

class AutocompleteTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        field->setHost(&completing);
        field->EnableAutocomplete = true;
    }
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
    completing.asked.clear();
    at("a .");
    at("a + ");
    at("");
    EXPECT_TRUE(completing.asked.isEmpty());
    EXPECT_EQ(suggestion(), QString());
}

TEST_F(AutocompleteTest, AcceptingKeepsOrAppliesTheOptionsCase) {
    completing.words = {"Print"};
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
    field->changeSelection(1, 5);
    field->AutocompleteOptionSelected(QStringLiteral("method"));
    EXPECT_EQ(field->Text(), QStringLiteral("amethodf"));
}

TEST_F(AutocompleteTest, TheManualTriggerInsideAWordReplacesTheWholeComponent) {
    completing.words = {"printer"};
    at("pri ok", 1);  // the word "pri" reaches past the caret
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
