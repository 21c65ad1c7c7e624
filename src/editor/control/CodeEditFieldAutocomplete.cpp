// Completion of the word at the caret: the inline suggestion at a line's
// end and the manual trigger, with the options the host gives.
#include "CodeEditField.h"

#include "editor/model/EditFieldGlobals.h"
#include "editor/model/MessageCenter.h"

namespace {
const QString kSeparator = QStringLiteral("[^\\w\\.]");
const QString kEllipsis = QString(QChar(0x2026));
// A longer word is offered no completion, and a key beside it reads no
// more than this much of it on either side.
constexpr int kLongestCompletedWord = 1024;
}  // namespace

// The word around the caret; empty when it is longer than any completed.
DataRange CodeEditField::CurrentWord() const {
    const int caret = CaretPos();
    const int reach = kLongestCompletedWord + 1;
    const int floor = std::max(0, caret - reach);
    const int cap = std::min(TextLength(), caret + reach);
    const int start = previousCharInSet(caret + 1, kSeparator, floor);
    const int end = nextCharInSet(caret - 1, kSeparator, cap);
    if ((start == floor && floor > 0) || (end == cap && cap < TextLength()) ||
        end - start > kLongestCompletedWord)
        return DataRange(caret, 0);
    return DataRange(start, std::max(0, end - start));
}

bool CodeEditField::fetchAutocompleteOptions() {
    mCurrentAutocompleteOptions = nullptr;
    const DataRange word = CurrentWord();
    if (word.length() == 0)
        return false;
    const QString prefix = TextStorage.getText(word.offset, word.length()).trimmed();
    if (prefix.isEmpty() || prefix == QLatin1String("."))
        return false;
    auto options = host().AutocompleteOptionsForPrefix(prefix);
    if (!options || options->Options.isEmpty())
        return false;
    options->Prefix = prefix;
    options->CurrentPathComponent = prefix.split(QLatin1Char('.')).last();
    mCurrentAutocompleteOptions = options;
    return true;
}

void CodeEditField::AutocompleteEOL() {
    fetchAutocompleteOptions();
    const auto options = mCurrentAutocompleteOptions;
    if (!options)
        return;
    const QString& lcp = options->LongestCommonPrefix;
    const QString& comp = options->CurrentPathComponent;
    if (options->Options.size() >= 2) {
        OptionForTrailingSuggestion = lcp;
        const int d = int(lcp.size() - comp.size());
        trailingSuggestion = (d > 0 ? lcp.right(d) : QString()) + kEllipsis;
    } else {
        const QString& option = options->Options.first();
        if (option == Text())
            return;
        OptionForTrailingSuggestion = option;
        trailingSuggestion = option.mid(EditFieldGlobals::LongestCommonPrefixIndex(option, comp));
    }
    int x = 0, y = 0;
    XYAtCharPos(CaretPos(), CaretLine(), x, y);
    AutocompleteSuggestionInsertionX = x;
}

void CodeEditField::AutocompleteManual() {
    if (CurrentWord().length() == 0)
        return;
    if (!trailingSuggestion.isEmpty() && trailingSuggestion != kEllipsis) {
        AutocompleteOptionSelected(OptionForTrailingSuggestion);
        return;
    }
    fetchAutocompleteOptions();
    if (!mCurrentAutocompleteOptions || mCurrentAutocompleteOptions->Options.isEmpty())
        return;
    // The caret's lower-left corner on the screen.
    int x = 0, y = 0, fieldX = 0, fieldY = 0;
    XYAtCharPos(CaretPos(), CaretLine(), x, y);
    getFieldXY(fieldX, fieldY);
    x += fieldX;
    y += fieldY;
    if (currentAutoCompSuggWin)
        MessageCenter::unregisterForMessage(this, currentAutoCompSuggWin.data());
    auto* win = new AutoCompSuggWin(window());
    currentAutoCompSuggWin = win;
    MessageCenter::registerForMessage(this, win);
    win->show(x, y);
    if (currentAutoCompSuggWin == win && !win->isVisible()) {
        // Nothing was offered: the pop-up closes itself unseen.
        MessageCenter::unregisterForMessage(this, win);
        currentAutoCompSuggWin = nullptr;
    }
}

void CodeEditField::getFieldXY(int& x, int& y) const {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    x = origin.x();
    y = origin.y();
}

void CodeEditField::AutocompleteOptionSelected(const QString& option) {
    const QString comp = mCurrentAutocompleteOptions ? mCurrentAutocompleteOptions->CurrentPathComponent
                                                     : QString();
    if (!option.isEmpty()) {
        if (SelLength() >= 1) {
            setSelText(option);
        } else if (AutocompleteAppliesStandardCase) {
            // The typed component, up to where the word ends (the caret may
            // stand inside the word), always within the text.
            const DataRange word = CurrentWord();
            const int end = std::max(CaretPos(), word.offset + word.length());
            const int start = std::max({0, word.offset, end - int(comp.size())});
            Replace(start, end - start, option, -1);
        } else {
            setSelText(option.mid(EditFieldGlobals::LongestCommonPrefixIndex(option, comp)));
        }
    }
    endSuggestions();
    // The completed line is judged by its text: a completion longer than
    // one character makes the line anew, unmarked until it is coloured.
    if (AutoIndentNewLines && lines && lines->getLine(CaretLine()) &&
        IndentBlockEndLine(CaretLine(), true) >= 1)
        InvalidateLine(CaretLine());
    setFocus(Qt::OtherFocusReason);
    Redraw(false);
}

void CodeEditField::AutocompleteCancelled(bool refocus) {
    if (refocus)
        setFocus(Qt::OtherFocusReason);
    endSuggestions();
}

void CodeEditField::endSuggestions() {
    if (currentAutoCompSuggWin)
        MessageCenter::unregisterForMessage(this, currentAutoCompSuggWin.data());
    currentAutoCompSuggWin = nullptr;
}
