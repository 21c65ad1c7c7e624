// The field's Edit menu and contextual menu, Find, document symbols,
// folding, bookmarks and line icons.
#include "CodeEditField.h"
#include "EditFieldHooks.h"

#include "core/MenuTarget.h"

#include <QScopeGuard>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

namespace {

bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

void setItemEnabled(MenuItemSet& items, const char* name, bool on) {
    if (QAction* a = items.item(QString::fromLatin1(name)))
        a->setEnabled(on);
}

// The menubar whose Edit items the contextual menu shows: the window's own,
// else the application's; none in a program without menus.
MenuItemSet* editItemsFor(const QWidget* field) {
    return MenuHooks::ItemsOf ? MenuHooks::ItemsOf(field->window()) : nullptr;
}

}  // namespace

// ---- Edit menu ----

void CodeEditField::registerEditHandlers() {
    registerMenuHandler(QStringLiteral("EditSelectAll"), [this] {
        SelectAll();
        Redraw(false);
    });
    registerMenuHandler(QStringLiteral("EditCopy"), [this] { Copy(); });
    registerMenuHandler(QStringLiteral("EditClear"), [this] {
        setSelText(QString());
        Redraw(false);
    });
    registerMenuHandler(QStringLiteral("EditCut"), [this] {
        QApplication::clipboard()->setText(SelText());
        setSelText(QString());
        Redraw(false);
    });
    registerMenuHandler(QStringLiteral("EditPaste"), [this] { Paste(); });
}

void CodeEditField::enableMenuItems(MenuItemSet& items) {
    Event_EnableMenuItems(items);
}

void CodeEditField::Event_EnableMenuItems(MenuItemSet& items) {
    const bool selection = SelLength() > 0;
    setItemEnabled(items, "EditCopy", selection);
    setItemEnabled(items, "EditClear", selection);
    setItemEnabled(items, "EditCut", selection);
    setItemEnabled(items, "EditPaste", clipboardHasText());
    host().EnableMenuItems();
}

bool CodeEditField::ConstructContextualMenu(QMenu* base, int x, int y) {
    if (host().ConstructContextualMenu(base, x, y))
        return true;
    MenuItemSet* items = editItemsFor(this);
    if (!items)
        return true;
    if (!base->actions().isEmpty())
        base->addSeparator();
    for (const char* name : {"EditCut", "EditCopy", "EditPaste", "EditClear", "-", "EditSelectAll"}) {
        if (name[0] == '-')
            base->addSeparator();
        else if (QAction* a = items->item(QString::fromLatin1(name)))
            base->addAction(a);
    }
    return true;
}

void CodeEditField::contextMenuEvent(QContextMenuEvent* event) {
    if (!lines)
        return;
    if (!hasFocus)
        setFocus(Qt::MouseFocusReason);
    QMenu menu(this);
    if (!ConstructContextualMenu(&menu, event->pos().x(), event->pos().y()) ||
        menu.actions().isEmpty())
        return;
    // The shared items show this field's enabling.
    if (MenuItemSet* items = editItemsFor(this))
        items->updateEnabled();
    EditFieldHooks::runMenu(menu, event->globalPos());
}

// ---- Find ----

namespace {
// A literal pattern; its matches are as long as the term, since a letter
// matches only single letters of its other case.
LineRegex literalPattern(const QString& text, bool ignoreCase) {
    return LineRegex(QRegularExpression::escape(text), !ignoreCase, false);
}

// The units Replace All searches between two turns.
constexpr int kSearchStretch = 1 << 20;
}  // namespace

GapBuffer::Found CodeEditField::findWhole(const LineRegex& pattern, int span, int from, int before) const {
    while (true) {
        const GapBuffer::Found match = TextStorage.find(pattern, span, from, before);
        if (match.offset < 0 || (!splitsLineEnd(match.offset) && !splitsLineEnd(match.offset + match.length)))
            return match;
        from = match.offset + 1;
        if (from >= before) {
            GapBuffer::Found none;
            none.next = before;
            return none;
        }
    }
}

int CodeEditField::Find(const QString& text, bool ignoreCase, bool wrapAround, bool redraw,
                        int startPos) {
    if (text.isEmpty() || !lines)
        return -1;
    int start = startPos < 0 ? SelStart() + SelLength() : startPos;
    start = std::clamp(start, 0, TextLength());
    const LineRegex re = literalPattern(text, ignoreCase);
    const GapBuffer::Found match = findWhole(re, int(text.size()), start, TextStorage.Length());
    if (match.offset < 0) {
        if (!wrapAround)
            return -1;
        EditFieldHooks::beep();
        return Find(text, ignoreCase, false, redraw, 0);
    }
    const int offset = match.offset;
    const int lineIndex = lines->getLineNumberForOffset(offset, 0);
    const auto line = lines->getLine(lineIndex);
    if (line && !line->visible)
        lines->revealLine(lineIndex);
    changeSelection(offset, match.length);
    if (redraw)
        Redraw(false);
    return SelStart();
}

int CodeEditField::ReplaceAll(const QString& text, const QString& replacement, bool ignoreCase,
                              int eventID, const std::function<bool(int)>& afterEach) {
    if (text.isEmpty() || !lines)
        return 0;
    const LineRegex re = literalPattern(text, ignoreCase);
    // A lone CR stands for the document's line end as the run starts, for
    // every replacement of the run alike.
    QString put = replacement;
    if (put.size() == 1 && (put.at(0) == QLatin1Char('\r') || put.at(0) == QChar(3)))
        put = lines->lineEnding;
    // The text is searched in place, a stretch at a time, so the run can
    // give the program a turn between stretches even where no match comes
    // for a long way. After a replacement the search goes on from the end
    // of what was put in, as Find from the caret would; a literal pattern
    // looks at nothing before its start.
    int from = 0;
    int count = 0;
    const QPointer<CodeEditField> self(this);
    // The longest line is looked for once, after the run.
    const QuietSelection quiet(this);
    while (true) {
        const int total = TextStorage.Length();
        const int before = total - from > kSearchStretch ? from + kSearchStretch : total;
        const GapBuffer::Found match = findWhole(re, int(text.size()), from, before);
        if (match.offset < 0) {
            if (match.next >= TextStorage.Length())
                break;
            from = match.next;
        } else {
            const int lineIndex = lines->getLineNumberForOffset(match.offset, 0);
            const auto line = lines->getLine(lineIndex);
            if (line && !line->visible)
                lines->revealLine(lineIndex);
            const int lengthBefore = TextLength();
            replacingAll = true;
            const auto literal = qScopeGuard([this, self] {
                if (self)
                    replacingAll = false;
            });
            Replace(match.offset, match.length, put, eventID);
            ++count;
            // Past what was put in (a lone CR stands for the document's
            // line end).
            from = match.offset + match.length + TextLength() - lengthBefore;
        }
        const quint64 ours = textStamp;
        if (afterEach && !afterEach(count))
            break;
        if (!self || !lines)
            break;
        // Changed by someone else meanwhile: search the text as it is now,
        // from the caret, as a new Find would.
        if (textStamp != ours)
            from = CaretPos();
    }
    return count;
}

// ---- Document symbols ----

SymbolMap CodeEditField::DocumentSymbols() const {
    SymbolMap table;
    if (lines)
        lines->settleOffsets();  // the index holds lines, not line numbers
    for (auto it = CurrentDocumentSymbols.cbegin(); it != CurrentDocumentSymbols.cend(); ++it) {
        const auto& line = it.value();
        if (!line)
            continue;
        // The index may name a line re-coloured since without that name.
        const auto entry = line->LineSymbols.constFind(it.key());
        if (entry == line->LineSymbols.cend())
            continue;
        table.insert(it.key(), DocumentSymbol(entry->Name, line->offset + entry->Offset, entry->Type));
    }
    return table;
}

std::optional<DocumentSymbol> CodeEditField::firstSymbol(int index) const {
    const auto line = lines ? lines->getLine(index) : nullptr;
    if (!line || line->LineSymbols.isEmpty())
        return std::nullopt;
    const DocumentSymbol& first = line->LineSymbols.first();
    return DocumentSymbol(first.Name, line->offset + first.Offset, first.Type);
}

int CodeEditField::OpeningBlockLineForLine(int line) const {
    return lines ? lines->previousBlockStartLine(line, true) : -1;
}

std::optional<DocumentSymbol> CodeEditField::SymbolAtLine(int n) const {
    // Each step looks at a line above the one before, so the search ends.
    while (n >= 0 && lines) {
        if (auto s = firstSymbol(n))
            return s;
        const auto line = lines->getLine(n);
        if (line && line->isBlockStart) {
            if (auto s = firstSymbol(n - 1))
                return s;
        }
        const int b = OpeningBlockLineForLine(n);
        if (b < 0 || !lines->getLine(b))
            return std::nullopt;
        if (auto s = firstSymbol(b))
            return s;
        if (auto s = firstSymbol(b - 1))
            return s;
        n = b - 1;
    }
    return std::nullopt;
}

// ---- Folding ----

void CodeEditField::FoldBlockAtCaretPos() {
    if (!mEnablelinefoldings || !lines)
        return;
    const int b = OpeningBlockLineForLine(CaretLine());
    if (b >= 0)
        ToggleLineFold(b);
}

void CodeEditField::FoldAllLines() {
    if (mEnablelinefoldings && lines)
        lines->foldAll();
}

void CodeEditField::UnfoldAllLines() {
    if (mEnablelinefoldings && lines)
        lines->unfoldAll();
}

// ---- Bookmarks ----

void CodeEditField::AddBookmark(int line) {
    BookmarkTable.insert(line);
    InvalidateLine(line);
    Redraw(false);
}

void CodeEditField::ClearBookmark(int line) {
    if (BookmarkTable.erase(line) == 0)
        return;
    InvalidateLine(line);
    Redraw(false);
}

void CodeEditField::ClearBookmarks() {
    BookmarkTable.clear();
    InvalidateAllLines();
    Redraw(false);
}

// ---- Line icons ----

QImage CodeEditField::LineIcon(int index) const {
    const auto line = lines ? lines->getLine(index) : nullptr;
    return line ? line->icon() : QImage();
}

void CodeEditField::setLineIcon(int index, const QImage& picture) {
    const auto line = lines ? lines->getLine(index) : nullptr;
    if (!line)
        return;
    line->setIcon(picture);
    InvalidateLine(index);
    Redraw(false);
}

void CodeEditField::ClearLineIcons() {
    if (!lines)
        return;
    for (int i = 0; i < lines->Count(); ++i)
        if (const auto line = lines->getLine(i))
            line->setIcon(QImage());
    InvalidateAllLines();
}
