/*
 * Sets up a code edit field that tests can drive and watch: a subclass opens its protected
 * members, a host records the events it raises, and a fixture joins the two with a clock and a
 * beep counter the test controls. Keys go straight into the field's key handler, the field calls
 * the host back, and the test reads the records afterwards. Free helpers supply sample text and a
 * brace-based syntax definition; they are inline so that several test files can include them.
 */
#pragma once

#include "editor/control/CodeEditField.h"
#include "editor/control/EditFieldHooks.h"

#include "editor/model/HighlightDefinition.h"
#include "editor/model/LineHighlighter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// GoogleTest calls this overload to print a QString when a comparison fails, so the message shows
// readable text. It has to stay in the global namespace, next to QString, for the lookup to find
// it.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The field with its protected operations within the tests' reach.
class TestField : public CodeEditField {
public:
    using CodeEditField::CodeEditField;
    using CodeEditField::KeyAction;
    using CodeEditField::KeyMods;

    using CodeEditField::changeSelection;
    using CodeEditField::DeleteChars;
    using CodeEditField::HandleKeyDown;
    using CodeEditField::moveCaretLeft;
    using CodeEditField::moveCaretRight;
    using CodeEditField::moveCaretUp;
    using CodeEditField::moveCaretDown;
    using CodeEditField::ViewToCharPos;
    using CodeEditField::changeScrollValues;
    using CodeEditField::CalculateMaxVerticalSB;
    using CodeEditField::CalculateMaxHorizontalSB;
    using CodeEditField::offsetForXPos;
    using CodeEditField::XposForOffset;
    using CodeEditField::IsBlockChar;
    using CodeEditField::PreviousBlockChar;
    using CodeEditField::NextBlockChar;
    using CodeEditField::HighlightOpeningBlock;
    using CodeEditField::HighlightClosingBlock;
    using CodeEditField::IndentNewLine;
    using CodeEditField::IndentBlockEndLine;
    using CodeEditField::indentStr;
    using CodeEditField::previousNonAlpha;
    using CodeEditField::nextNonAlpha;
    using CodeEditField::previousAlpha;
    using CodeEditField::nextAlpha;
    using CodeEditField::previousNonWhitespace;
    using CodeEditField::nextNonWhitespace;
    using CodeEditField::Event_MouseDown;
    using CodeEditField::Event_MouseDrag;
    using CodeEditField::Event_MouseUp;
    using CodeEditField::Event_MouseWheel;
    using CodeEditField::Event_MouseMove;
    using CodeEditField::Event_DragEnter;
    using CodeEditField::Event_DragOver;
    using CodeEditField::Event_DropObject;
    using CodeEditField::Event_GotFocus;
    using CodeEditField::Event_LostFocus;
    using CodeEditField::blinkTick;
    using CodeEditField::handleDoubleClick;
    using CodeEditField::invalidLines;
    using CodeEditField::fullRefresh;
    using CodeEditField::CurrentEventID;
    using CodeEditField::typing;
    using CodeEditField::blockBeginPosX;
    using CodeEditField::blockBeginPosY;
    using CodeEditField::MatchingBlockHighlight;
    using CodeEditField::DragTextSelection;
    using CodeEditField::DragTextOnDrag;
    using CodeEditField::BookmarkTable;
    using CodeEditField::UndoMgr;
    using CodeEditField::TextStorage;
    using CodeEditField::fetchAutocompleteOptions;
    using CodeEditField::CurrentAutocompleteOptions;
    using CodeEditField::AutocompleteOptionSelected;
    using CodeEditField::getFieldXY;
    QString trailing() const { return trailingSuggestion; }
    AutoCompSuggWin* popup() const { return currentAutoCompSuggWin; }

    // Passes on the handler's own result, so a test can check it; a plain key such as an arrow
    // needs the action alone.
    bool key(KeyAction action, KeyMods mods = KeyMods(), const QString& text = QString()) {
        return Event_KeyDown(action, mods, text);
    }
    // Types each character as its own key press.
    void type(const QString& text) {
        // Goes by UTF-16 unit: "x\r" makes two presses, and a surrogate pair would arrive as two
        // separate halves.
        for (QChar c : text)
            Event_KeyDown(KeyAction::Text, KeyMods(), QString(c));
    }
    static KeyMods shift() {
        KeyMods m;
        m.shift = true;
        return m;
    }
};

// Records the events a field raises.
struct RecordingHost : CodeEditHost {
    struct Sel {
        int line, column, length;
    };
    // Grows in the order of the calls, with the latest at the back. Nothing here empties the
    // records; a test clears them or compares with an earlier count.
    std::vector<Sel> selChanged;
    int textChanged = 0;
    std::vector<std::pair<int, QString>> inserted;
    std::vector<std::pair<int, QString>> removed;
    std::vector<int> gutterClicks;
    int mouseUps = 0;
    int highlightingComplete = 0;
    // The answer KeyDown gives the field, false unless a test sets it.
    bool takeKeys = false;
    int verticalScrolls = 0, horizontalScrolls = 0, scrolls = 0;
    std::vector<double> maxLineWidths;
    std::vector<int> lineCounts;

    void SelChanged(int line, int column, int length) override {
        selChanged.push_back({line, column, length});
    }
    void TextChanged() override { ++textChanged; }
    void TextInserted(int offset, const QString& text) override { inserted.push_back({offset, text}); }
    void TextRemoved(int offset, const QString& text) override { removed.push_back({offset, text}); }
    void GutterClicked(int line, int, int) override { gutterClicks.push_back(line); }
    void MouseUp(int, int) override { ++mouseUps; }
    void HighlightingComplete() override { ++highlightingComplete; }
    bool KeyDown(const QString&) override { return takeKeys; }
    void VerticalScrollValueChanged() override { ++verticalScrolls; }
    void HorizontalScrollValueChanged() override { ++horizontalScrolls; }
    void ScrollValuesChanged() override { ++scrolls; }
    void MaxLineLengthChanged(double width) override { maxLineWidths.push_back(width); }
    void LineCountChanged(int count) override { lineCounts.push_back(count); }
};

// A field 400 x 300 pixels in DejaVu Sans Mono at 14 pixels, black on
// white, opened, with the test clock and a counted beep.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are replaced before the field exists, so its constructor already runs on the
        // test clock and beep. The host is attached before the settings and Open, so it also
        // records events raised by those.
        EditFieldHooks::reset();
        // Reads the member at each call, so a test moves time just by assigning to ticks.
        EditFieldHooks::Ticks = [this] { return ticks; };
        EditFieldHooks::Beep = [this] { ++beeps; };
        field = std::make_unique<TestField>();
        field->setHost(&host);
        field->resize(400, 300);
        field->setTextFont(QStringLiteral("DejaVu Sans Mono"));
        field->setTextSize(14);
        field->setBackColor(0xFFFFFF);
        field->setTextColor(0x000000);
        field->setCaretColor(0x000000);
        field->setTextSelectionColor(0x3399FF);
        field->setLineNumbersTextFont(QStringLiteral("DejaVu Sans Mono"));
        field->setLineNumbersTextSize(12);
        field->Open();
    }
    void TearDown() override {
        // The field goes first, while the hooks and the host are still there for its destructor.
        // The reset then drops the lambdas, which hold a pointer to this fixture and must not
        // outlive it.
        field.reset();
        EditFieldHooks::reset();
    }

    // Width of one character of the field's font.
    double charWidth() const {
        // Must name the same font and pixel size as SetUp. The font is monospaced, so the width of
        // x serves for other Latin letters too.
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(14);
        return QFontMetricsF(f).horizontalAdvance(QLatin1Char('x'));
    }
    // Runs the highlighter to the end of its pass.
    void colour() {
        if (field->lineHighlighter())
            field->lineHighlighter()->runToEnd();
    }

    qint64 ticks = 1000;
    int beeps = 0;
    // Declared before the field, which keeps a pointer to it: members are destroyed in reverse
    // order, so the host outlives the field.
    RecordingHost host;
    std::unique_ptr<TestField> field;
};

// count lines "line N", joined by "\n" (no line end after the last).
inline QString numberedLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// A definition whose "{" opens and "}" closes a block (one tab deeper).
inline std::shared_ptr<HighlightDefinition> braceDefinition(int level = 1) {
    auto def = std::make_shared<HighlightDefinition>();
    // The marker text that arrives is a backslash and a brace, as the source doubles the
    // backslash. The level goes to the start marker alone.
    def->addBlockStartMarker(QStringLiteral("\\{"), level);
    def->addBlockEndMarker(QStringLiteral("\\}"));
    return def;
}
