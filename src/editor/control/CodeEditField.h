#pragma once

#include "AutoCompSuggWin.h"
#include "AutocompleteOptions.h"
#include "CodeEditHost.h"

#include "core/MenuTarget.h"
#include "core/PageCharSet.h"

#include "editor/model/CharSelection.h"
#include "editor/model/CharSelectionManager.h"
#include "editor/model/DataRange.h"
#include "editor/model/DocumentSymbol.h"
#include "editor/model/GapBuffer.h"
#include "editor/model/LineHighlighter.h"
#include "editor/model/LineManager.h"
#include "editor/model/LineSet.h"
#include "editor/model/Message.h"
#include "editor/model/UndoManager.h"

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <set>

class CaretBlinker;
class HighlightDefinition;
class LineGraphics;
class PainterGraphics;
class QPainter;
class QMimeData;
class CodeEditFieldPrinter;
class QMenu;

// The syntax-colouring code editor: one widget that draws its own text,
// gutter (line numbers, change marks, bookmarks, folding markers), caret
// and selection, and handles typing, mouse, scrolling, brackets,
// indentation and undo over the editor's text model.
//
// The host window gives the field a CodeEditHost (its events), sets the
// public properties, hands it two scroll bars with SetScrollbars and
// assigns their value changes back to ScrollPosition/ScrollPositionX, then
// calls Open (done at the first show when the host does not). Offsets and
// lengths count UTF-16 units; line indexes count from 0.
class CodeEditField : public QWidget, public MessageReceiver, public MenuTarget {
    Q_OBJECT
public:
    explicit CodeEditField(QWidget* parent = nullptr);
    ~CodeEditField() override;

    // The host's events; none gives the unhandled answers.
    void setHost(CodeEditHost* host) { mHost = host; }

    // Lifecycle.
    void Open();
    void Close();
    bool isOpen() const { return opened; }
    bool isClosed() const { return closed; }

    // Text.
    QString Text() const;
    void setText(const QString& text);
    int TextLength() const { return TextStorage.Length(); }
    // Throws QPError for a range outside the text; nothing is recorded then.
    void Replace(int offset, int length, const QString& text, int eventID);
    void Insert(int offset, const QString& text) { Replace(offset, 0, text, -1); }
    void Remove(int offset, int length, bool moveCaretBack);
    void AppendText(const QString& text) { Insert(TextLength(), text); }
    QString SelText() const;
    void setSelText(const QString& text);
    QString GetLine(int line) const;
    int LineCount() const { return lines ? lines->Count() : 0; }
    int LineNumAtCharPos(int offset) const;
    int CharPosAtLineNum(int line) const;

    // Caret and selection.
    int SelStart() const { return mSelStart; }
    void setSelStart(int value);
    int SelLength() const { return mSelLength; }
    void setSelLength(int value);
    int CaretPos() const { return mCaretPos; }
    void setCaretPos(int value);
    int CaretLine() const { return mCaretline; }
    void SelectLine(int line, bool redraw);
    void SelectAll();
    void Copy();
    void Paste();

    // Undo and saving.
    void Undo();
    void Redo();
    bool CanUndo() const { return UndoMgr.CanUndo(); }
    UndoManager& undoManager() { return UndoMgr; }
    bool CanRedo() const { return UndoMgr.CanRedo(); }
    void ResetUndo();
    bool IsDirty() const { return UndoMgr.isDirty(); }
    void ResetUndoDirtyFlag() { UndoMgr.ResetDirtyFlag(); }
    void ClearDirtyLines();
    // Writes the text in the named character set, replacing the file
    // atomically. False (file unchanged, document still dirty) when the set
    // cannot hold a character or the file cannot be written; lastSaveError()
    // says why.
    bool Save(const QString& path, const QString& fileType, const QString& encoding);
    bool Save(const QString& path, const QString& encoding) { return Save(path, "Text", encoding); }
    // The same in a page's character set (converter, byte order and mark).
    bool Save(const QString& path, const QString& fileType, const PageCharSet& set);
    const QString& lastSaveError() const { return saveError; }

    // Scrolling and geometry.
    int ScrollPosition() const { return mscrollPosition; }
    void setScrollPosition(int value);
    int ScrollPositionX() const { return mScrollPositionX; }
    void setScrollPositionX(int value);
    int MaxVisibleLines();
    void PageUp();
    void PageDown();
    void ScrollHome();
    void ScrollEnd();
    void SetScrollbars(QScrollBar* horizontal, QScrollBar* vertical);
    int CharPosAtXY(int x, int y);
    void XYAtCharPos(int offset, int& x, int& y);
    int TextHeight();
    void setTextHeight(int value) { mTextHeight = value; }
    int LineNumOffset();
    int GutterWidth() { return LineNumOffset(); }
    int FoldingOffset();

    // Painting.
    void Redraw(bool onlyIfCaretShown = false);
    void InvalidateLine(int index);
    void InvalidateAllLines() { InvalidateLine(-1); }
    // The back buffer as last painted (no caret or overlays).
    const QImage& backBuffer() const { return mBackBuffer; }

    // Highlighted character ranges, painted behind the text.
    void HighlightCharacterRange(int offset, int length, RgbColor color, bool rounded);
    void ClearHighlightedCharacterRanges();
    const CharSelectionManager& highlightedRanges() const { return HighlightedRanges; }

    // Indentation.
    int ReindentLine(int line);
    void ReindentText(int first, int last);
    void ReindentText();

    // Edit menu and contextual menu. The field handles EditCut, EditCopy,
    // EditPaste, EditClear and EditSelectAll while it has the focus.
    void enableMenuItems(MenuItemSet& items) override;
    // Fills the contextual menu for a click at field pixels: the host's
    // items, then the Edit items of the window's menubar. True: show it.
    bool ConstructContextualMenu(QMenu* base, int x, int y);

    // Selects the next occurrence of the literal text from startPos (< 0:
    // the end of the selection); the offset of the match or -1.
    int Find(const QString& text, bool ignoreCase, bool wrapAround, bool redraw, int startPos);
    // Replaces every occurrence of the literal text from offset 0 on, as a
    // run of Find from the caret after each replacement would, in undo
    // group eventID. The text is searched in place with one pattern.
    // afterEach (may be empty) gets the count so far after each
    // replacement, and after each long stretch searched without a match,
    // and answers whether to go on; the field may have gone when it
    // returns false. Returns the number of replacements.
    int ReplaceAll(const QString& text, const QString& replacement, bool ignoreCase, int eventID,
                   const std::function<bool(int)>& afterEach);

    // Document symbols, with document offsets (a new table on each call;
    // empty when there are none).
    SymbolMap DocumentSymbols() const;
    int SymbolCount() const { return CurrentDocumentSymbols.size(); }
    // The symbol naming the block that holds the line.
    std::optional<DocumentSymbol> SymbolAtLine(int line) const;
    std::optional<DocumentSymbol> CaretSymbol() const { return SymbolAtLine(CaretLine()); }
    // The line opening the innermost block that holds the line, or -1.
    int OpeningBlockLineForLine(int line) const;

    // Folding.
    void ToggleLineFold(int line);
    void FoldBlockAtCaretPos();
    void FoldAllLines();
    void UnfoldAllLines();

    // Bookmarks, by line number.
    void AddBookmark(int line);
    void ClearBookmark(int line);
    void ClearBookmarks();
    std::vector<int> BookmarkList() const { return {BookmarkTable.begin(), BookmarkTable.end()}; }
    bool LineHasBookmark(int line) const { return BookmarkTable.count(line) > 0; }

    // Line icons, painted in place of the line number.
    QImage LineIcon(int line) const;
    void setLineIcon(int line, const QImage& picture);
    void ClearLineIcons();

    // Colouring.
    void ReHighlight();
    LineHighlighter* lineHighlighter() const { return highlighter.get(); }
    LineManager* lineManager() const { return lines.get(); }

    // Printing on a page's painter (its font is set to the field's).
    std::unique_ptr<class CodeEditFieldPrinter> CodeEditFieldPrinter(QPainter& g);

    // Properties.
    QString TextFont() const { return mTextFont; }
    void setTextFont(const QString& value);
    int TextSize() const { return mTextSize; }
    void setTextSize(int value);
    RgbColor TextColor() const { return mTextColor; }
    void setTextColor(RgbColor value);
    RgbColor BackColor() const { return mBackColor; }
    void setBackColor(RgbColor value);
    RgbColor CaretColor() const { return mCaretColor; }
    void setCaretColor(RgbColor value);
    bool Border() const { return mDrawFrame; }
    void setBorder(bool value);
    RgbColor BorderColor() const { return mFrameColor; }
    void setBorderColor(RgbColor value);
    bool DisplayLineNumbers() const { return mDisplayLineNumbers; }
    void setDisplayLineNumbers(bool value);
    int LeftMarginOffset() const { return mLeftMarginOffset; }
    void setLeftMarginOffset(int value);
    RgbColor LineNumbersColor() const { return mLineNumbersColor; }
    void setLineNumbersColor(RgbColor value);
    RgbColor GutterBackgroundColor() const { return mGutterBackgroundColor; }
    void setGutterBackgroundColor(RgbColor value);
    RgbColor GutterSeparationLineColor() const { return mGutterSeparationLineColor; }
    void setGutterSeparationLineColor(RgbColor value);
    bool DisplayInvisibleCharacters() const { return mDisplayInvisibleCharacters; }
    void setDisplayInvisibleCharacters(bool value);
    int TabWidth() const { return mTabwidth; }
    void setTabWidth(int value);
    bool ThickInsertionPoint() const { return mThickInsertionPoint; }
    void setThickInsertionPoint(bool value) { mThickInsertionPoint = value; }
    bool EnableLineFoldings() const { return mEnablelinefoldings; }
    void setEnableLineFoldings(bool value);
    int RightMarginAtPixel();
    void setRightMarginAtPixel(int value);
    bool DisplayRightMarginMarker() const { return mDisplayrightmarginmarker; }
    void setDisplayRightMarginMarker(bool value);
    bool IgnoreRepaint() const { return mIgnorerepaint; }
    void setIgnoreRepaint(bool value) { mIgnorerepaint = value; }
    bool DisplayDirtyLines() const { return mDisplaydirtylines; }
    void setDisplayDirtyLines(bool value);
    RgbColor DirtyLinesColor() const { return mDirtylinescolor; }
    void setDirtyLinesColor(RgbColor value);
    RgbColor TextSelectionColor() const { return mTextselectioncolor; }
    void setTextSelectionColor(RgbColor value);
    QString LineNumbersTextFont() const { return mLinenumberstextfont; }
    void setLineNumbersTextFont(const QString& value);
    int LineNumbersTextSize() const { return mLinenumberstextsize; }
    void setLineNumbersTextSize(int value);
    std::shared_ptr<const HighlightDefinition> SyntaxDefinition() const { return mSyntaxDefinition; }
    void setSyntaxDefinition(std::shared_ptr<const HighlightDefinition> definition);
    QString Stats() const;

    bool HighlightMatchingBrackets = true;
    // 0: the partner is circled; otherwise it is coloured in BracketHighlightColor.
    int HighlightMatchingBracketsMode = 0;
    RgbColor BracketHighlightColor = 0xFFFF00;
    bool AutoCloseBrackets = false;
    bool AutoIndentNewLines = true;
    bool EnableAutocomplete = false;
    bool AutocompleteAppliesStandardCase = true;
    bool ClearHighlightedRangesOnTextChange = true;

    // Class-wide.
    static CodeEditField* CurrentFocusedField();
    static CodeEditField* dragSource();
    static QImage BlockStartImage();
    static QImage BlockEndImage();
    static QImage BlockFoldedImage();
    static QImage BookmarkImage();
    static QImage RightMarginLineImage();
    // A marker made once from its named picture (image left, mask right);
    // a transparent 12 x 12 picture while the named picture is missing.
    static QImage MarkerPicture(const QString& name);

    // The message bus.
    void receiveMessage(Message& m) override;

    // State the tests and the code window read.
    bool caretShown() const { return mCaretShown; }
    bool hasKeyboardFocus() const { return hasFocus; }
    int linesOnScreenCount() const { return linesOnScreen; }
    double longestLinePixels() const { return lastLongestLinePixels; }

protected:
    // Editing (keys).
    void DeleteChars(bool forward, bool word);
    bool HandleKeyDown(const QString& key);
    // What a key press asks for, read from the key event.
    enum class KeyAction { None, Backspace, Delete, Left, Right, Up, Down, PageUp, PageDown, Text };
    struct KeyMods {
        bool shift = false;
        bool word = false;     // the Option branch of the moves and deletions
        bool line = false;     // the Command branch of Left/Right (Home/End)
        bool document = false; // Command branch of Up/Down, to the text's ends
        bool screen = false;   // Option branch of Up/Down
    };
    bool HandleKey(KeyAction action, const KeyMods& mods, const QString& key);
    bool Event_KeyDown(KeyAction action, const KeyMods& mods, const QString& key);

    // Character classes.
    static bool matchesRegex(const QString& pattern, const QString& text);
    static bool IsAlpha(const QString& text);
    static bool IsWhitespace(const QString& text);
    // The scans stop at floor and at end (-1: the text's end).
    int previousCharInSet(int pos, const QString& pattern, int floor = 0) const;
    int nextCharInSet(int pos, const QString& pattern, int end = -1) const;
    int previousAlpha(int pos) const;
    int nextAlpha(int pos) const;
    int previousNonAlpha(int pos) const;
    int nextNonAlpha(int pos) const;
    int previousNonWhitespace(int pos) const;
    int nextNonWhitespace(int pos, int limit) const;

    // Caret movement.
    void moveCaretLeft();
    void moveCaretRight();
    void moveCaretUp();
    void moveCaretDown();
    void updateDesiredColumn(int position);
    int caretDesiredColumn();

    // Selection.
    void changeSelection(int start, int length);

    // Geometry and scrolling.
    void XYAtCharPos(int offset, int line, int& x, int& y);
    double XposForOffset(TextLine& line, int offset);
    int offsetForXPos(TextLine& line, int x);
    void ViewToCharPos(int line, int offset);
    void ViewToCharPos(int offset);
    void changeScrollValues(int x, int row);
    // Returns the computed maximum (the bar gets at least 0).
    int CalculateMaxVerticalSB();
    int CalculateMaxHorizontalSB();
    void LineCountChanged(int count);
    void MaxLineLengthChanged(int lineIndex);

    // Mouse and drag and drop.
    bool Event_MouseDown(int x, int y, bool shift, bool contextual);
    void Event_MouseDrag(int x, int y);
    void Event_MouseUp(int x, int y);
    void Event_MouseMove(int x, int y);
    bool Event_MouseWheel(int x, int y, int deltaX, int deltaY);
    bool Event_DragEnter();
    bool Event_DragOver(int x, int y);
    void Event_DropObject(const QMimeData& item);
    // Selects the word, the blanks or the bracketed text under the pointer
    // (field x), or at the caret without one.
    void handleDoubleClick(std::optional<int> pointerX = std::nullopt);
    void HandleDragOnGutter(int x, int y);
    void HandleVerticalMouseDrag(int x, int y);
    void HandleHorizontalMouseDrag(int x, int y);
    void HandleTextDrag(int x, int y);
    QImage SelectedTextDragImage();

    // Menus.
    void Event_EnableMenuItems(MenuItemSet& items);
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Focus.
    void Event_GotFocus();
    void Event_LostFocus();

    // Painting.
    void DrawContents();
    void paintOverlays(QPainter& g);
    void PaintCaret(int position, QPainter& g);
    void PaintHighlightedBlock(QPainter& g);
    void enableBlinker(bool on);
    void blinkTick();
    LineGraphics& tmpPicture();
    void LineChanged(int index, const std::shared_ptr<TextLine>& line);

    // Brackets.
    bool IsBlockChar(const QString& ch) const;
    int PreviousBlockChar(const QString& closing, int pos) const;
    int NextBlockChar(const QString& opening, int pos) const;
    void HighlightOpeningBlock(const QString& closing, int pos);
    void HighlightClosingBlock(const QString& opening, int pos);

    // Autocomplete.
    DataRange CurrentWord() const;
    void AutocompleteEOL();
    void AutocompleteManual();
    bool fetchAutocompleteOptions();
    void AutocompleteOptionSelected(const QString& option);
    void AutocompleteCancelled(bool refocus);
    // The field's top-left corner in screen coordinates.
    void getFieldXY(int& x, int& y) const;
    std::shared_ptr<AutocompleteOptions> CurrentAutocompleteOptions() const { return mCurrentAutocompleteOptions; }

    // Indentation.
    static QString indentStr(int level);
    int IndentNewLine(int line, const std::shared_ptr<TextLine>& textLine, bool moveCaret);
    int IndentBlockEndLine(int line, bool moveCaret);
    QString leadingWhitespace(const TextLine& line) const;
    // The indentation of a new line below the given one.
    QString indentBelow(int lineAbove) const;

    // Colouring and messages.
    void Highlight();
    void LineHighlighted(int index);
    void LineSymbolsRemoved(const QVariantMap& removed);
    void HandleTextChanged();

    // Qt events.
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    CodeEditHost& host();
    bool saveThrough(const QString& path, const std::function<void()>& write);

    // Companions.
    GapBuffer TextStorage;
    std::unique_ptr<LineManager> lines;
    std::shared_ptr<ChangedLines> modifiedLines;
    std::unique_ptr<LineHighlighter> highlighter;
    std::unique_ptr<CaretBlinker> caretBlinker;
    UndoManager UndoMgr;
    CharSelectionManager HighlightedRanges;
    std::set<int> BookmarkTable;
    QMap<QString, std::shared_ptr<TextLine>> CurrentDocumentSymbols;

    LineSet invalidLines;
    bool fullRefresh = false;
    int linesOnScreen = 0;
    int lastDrawnTopLine = 0;
    std::optional<CharSelection> previouslyDrawnSelection;
    std::shared_ptr<CharSelection> MatchingBlockHighlight;
    int blockBeginPosX = -1;
    int blockBeginPosY = -1;

    int desiredColumnCharPos = 0;
    bool hasFocus = false;
    bool cursorIsIbeam = true;
    int CurrentEventID = 0;
    // Inside Replace All, which takes the line end for a lone CR once.
    bool replacingAll = false;
    bool typing = false;
    KeyMods keyMods;  // modifiers of the key being handled

    double lastLongestLinePixels = 0;
    int lastLongestLineLength = 0;
    QPointer<QScrollBar> horizontalSB;
    QPointer<QScrollBar> verticalSB;

    int lastMouseDownX = 0, lastMouseDownY = 0;
    int lastMouseUpX = 0, lastMouseUpY = 0;
    qint64 lastClickTicks = 0;
    qint64 lastDragTicks = 0;
    bool DragTextOnDrag = false;
    std::optional<DataRange> DragTextSelection;
    int DragTextPos = 0;
    bool mouseTaken = false;  // the field took the press that is down
    int wheelRemainderX = 0, wheelRemainderY = 0;

    QString trailingSuggestion;
    QString OptionForTrailingSuggestion;
    std::shared_ptr<AutocompleteOptions> mCurrentAutocompleteOptions;
    int AutocompleteSuggestionInsertionX = 0;
    // The open suggestion pop-up; the field takes the messages of this one only.
    QPointer<AutoCompSuggWin> currentAutoCompSuggWin;

    bool CaretState = false;  // the next blink tick shows the caret
    bool mCaretShown = false; // paints draw the caret

private:
    // Forwards the model's calls (undo records, highlighter) to the field
    // while it exists; they hold it weakly.
    class ModelLink;
    void notifySelChanged(int lineIndex, int start, int length);
    int rowOfLine(int line);
    int lineOfRow(int row);
    void drawGutterRow(QPainter& gp, LineGraphics& gg, int i, const TextLine& line, int y, int h);
    void drawTextRow(QPainter& bp, LineGraphics& bg, int i, TextLine& line, int y, int h, int a,
                     const CharSelection& selection);
    void fillRange(QPainter& bp, const CharSelection& r, int i, int top);
    QRect caretRect();
    void undoOrRedo(bool undo);
    // While a run of edits (Replace All, an undo group) is under way, the
    // selection does not scroll the view or refresh the menus on each step,
    // the line index is batched (the longest line and the line count
    // settled once), lines without a definition are split into runs once,
    // and the host hears of the changed text and selection once: all of it
    // happens as the outermost run ends.
    class QuietSelection {
    public:
        explicit QuietSelection(CodeEditField* field) : m_field(field) { field->beginQuietSelection(); }
        ~QuietSelection() {
            if (m_field)
                m_field->endQuietSelection();
        }
        QuietSelection(const QuietSelection&) = delete;
        QuietSelection& operator=(const QuietSelection&) = delete;

    private:
        QPointer<CodeEditField> m_field;
    };
    void beginQuietSelection();
    void endQuietSelection();
    void syncCaretLine();
    void fontChanged();
    void reanchorAndRepaintAll();
    int charLengthBefore(int offset) const;
    int charLengthAt(int offset) const;
    // The offset lies between the CR and the LF of one line end.
    bool splitsLineEnd(int offset) const;
    // The leftmost match in [from, before) that neither starts nor ends
    // between the CR and the LF of a line end.
    GapBuffer::Found findWhole(const LineRegex& pattern, int span, int from, int before) const;
    int indentLine(int line, const std::shared_ptr<TextLine>& target, bool moveCaret);
    // Unregisters from the suggestion pop-up and forgets it.
    void endSuggestions();
    friend class CaretBlinker;
    std::optional<DocumentSymbol> firstSymbol(int line) const;
    void registerEditHandlers();

    CodeEditHost* mHost = nullptr;
    std::shared_ptr<ModelLink> link;
    std::shared_ptr<const HighlightDefinition> mSyntaxDefinition;
    bool opened = false;
    bool closed = false;

    int mCaretPos = 0, mSelStart = 0, mSelLength = 0, mCaretline = 0;
    int selectedLine = 0;
    int mscrollPosition = 0;
    int mScrollPositionX = 0;
    int mTextHeight = 0;
    int mlineNumOffset = 0;

    QImage mBackBuffer;
    QImage Gutter;
    // What the last DrawContents changed in the back buffer, and the
    // overlays on screen that the next paint must cover.
    QRegion dirtyRegion;
    bool dirtyAll = true;
    QRect lastCaretRect;
    QRect lastCircleRect;
    // The 2 x 2 picture text is measured on, with its painter and surface.
    QImage sharedTmpPicture;
    std::unique_ptr<QPainter> tmpPainter;
    std::unique_ptr<PainterGraphics> tmpGraphics;
    bool highlightRedrawQueued = false;
    QString saveError;
    // Counts the changes of the text, so a long run can tell when something
    // else changed it.
    quint64 textStamp = 0;

    QString mTextFont;
    int mTextSize = 0;
    bool mDisplayLineNumbers = false;
    int mLeftMarginOffset = 0;
    bool mDrawFrame = false;
    RgbColor mBackColor = 0xFFFFFF;
    RgbColor mFrameColor = 0;
    RgbColor mCaretColor = 0;
    RgbColor mGutterBackgroundColor = 0;
    RgbColor mLineNumbersColor = 0;
    RgbColor mGutterSeparationLineColor = 0;
    RgbColor mTextColor = 0;
    bool mIgnorerepaint = false;
    int mQuietSelection = 0;
    // The line index batched and the highlighter held by the outermost run.
    LineManager* quietLines = nullptr;
    LineHighlighter* quietHighlighter = nullptr;
    // Lines changed during a run of edits on a page without a definition:
    // split into runs once, as the run ends, not at every edit (a long
    // line split at every match would be read again each time).
    std::vector<std::weak_ptr<TextLine>> plainPending;
    // The longest line changed during such a run: measured as it ends.
    bool mLongestPending = false;
    bool mQuietViewPending = false;
    bool mBlinkerPending = false;
    bool mSelChangedPending = false;
    bool mTextChangedPending = false;
    bool mDisplayInvisibleCharacters = false;
    int mTabwidth = 4;
    bool mThickInsertionPoint = true;
    bool mEnablelinefoldings = false;
    int mRightmargin = 0;
    bool mDisplayrightmarginmarker = false;
    bool mDisplaydirtylines = false;
    RgbColor mDirtylinescolor = 0xFF9999;
    RgbColor mTextselectioncolor = 0;
    QString mLinenumberstextfont = QStringLiteral("System");
    int mLinenumberstextsize = 9;

    static QPointer<CodeEditField> mCurrentfocusedfield;
    static QPointer<CodeEditField> DragSource;
};
