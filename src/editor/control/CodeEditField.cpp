/*
 * Implements the code editor's text widget, which keeps the text buffer, the line index, the
 * highlighter and the undo records in step. Apart from setText, edits go through Replace and
 * Remove: they change the buffer first, then the line index, and then start the colouring and tell
 * the host. The index and the highlighter answer with messages, which receiveMessage turns into
 * repaints, size updates and symbol updates. Undo, redo and other long runs wrap their edits in a
 * quiet phase that holds back notices until endQuietSelection settles them in one go. Word scans,
 * bracket matching, indentation and folding build on the same buffer and index.
 */
#include "CodeEditField.h"

#include "CaretBlinker.h"
#include "EditFieldHooks.h"
#include "EditRun.h"

#include "core/MenuTarget.h"
#include "core/Pictures.h"
#include "core/QPError.h"
#include "core/TextEncoding.h"
#include "editor/model/EditFieldGlobals.h"
#include "editor/model/HighlightDefinition.h"
#include "editor/model/MessageCenter.h"
#include "editor/model/PainterGraphics.h"
#include "editor/model/UndoableAction.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QMimeData>
#include <QPainter>
#include <QPageSize>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

// Both are weak pointers, so they turn null by themselves when the field they name is deleted.
QPointer<CodeEditField> CodeEditField::mCurrentfocusedfield;
QPointer<CodeEditField> CodeEditField::DragSource;

// Stands between the field and the objects that call back into it. Undo records and the
// highlighter share this link, and the field's destructor sets its pointer to null; from then on
// the edit calls do nothing and the queries answer 0 or false, even if a record still holds the
// link.
class CodeEditField::ModelLink : public UndoTarget, public HighlighterOwner {
public:
    explicit ModelLink(CodeEditField* field) : field(field) {}
    CodeEditField* field;

    void Insert(int offset, const QString& text) override {
        if (field)
            field->Insert(offset, text);
    }
    void Replace(int offset, int length, const QString& text, int eventID) override {
        if (field)
            field->Replace(offset, length, text, eventID);
    }
    void Remove(int offset, int length, bool moveCaretBack) override {
        if (field)
            field->Remove(offset, length, moveCaretBack);
    }
    int TextLength() const override { return field ? field->TextLength() : 0; }
    int CaretPos() const override { return field ? field->CaretPos() : 0; }
    void setSelStart(int offset) override {
        if (field)
            field->setSelStart(offset);
    }
    bool EnableLineFoldings() const override { return field && field->EnableLineFoldings(); }
    void InvalidateLine(int line) override {
        if (field)
            field->InvalidateLine(line);
    }
};

namespace {
// The host that handles no event.
CodeEditHost& noHost() {
    static CodeEditHost host;
    return host;
}

QImage markerPicture(const char* name) {
    return CodeEditField::MarkerPicture(QString::fromLatin1(name));
}
}  // namespace

QImage CodeEditField::MarkerPicture(const QString& key) {
    // A missing picture gives a transparent one, so the gutter never
    // measures a null picture.
    static QHash<QString, QImage> made;
    auto it = made.find(key);
    if (it != made.end())
        return *it;
    QImage* source = Pictures::get(key);
    if (!source || source->isNull()) {
        QImage empty(12, 12, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;  // not kept: the next read tries the picture again
    }
    const QImage picture = EditFieldGlobals::loadMaskedPicture(*source);
    // The masked picture is kept by its key, so the masking is done once per picture and not at
    // each paint.
    made.insert(key, picture);
    return picture;
}

CodeEditField::CodeEditField(QWidget* parent) : QWidget(parent) {
    // Tells Qt not to erase the background before a paint, so the painting has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The provider is class-wide, so the first field installs it for all. The lambda captures
    // nothing and therefore does not depend on how long that field lives.
    static bool trailInstalled = false;
    if (!trailInstalled) {
        trailInstalled = true;
        EditFieldGlobals::setBlockFoldedTrailImageProvider(
            [] { return markerPicture("blockFoldedTrailMarker"); });
    }

    mIgnorerepaint = true;
    link = std::make_shared<ModelLink>(this);
    lines = std::make_unique<LineManager>(TextStorage, mTabwidth);
    // Registered before the first setText below, so that messages about the first line already
    // reach receiveMessage. The index is also made before the highlighter, which is given a
    // reference to it.
    MessageCenter::registerForMessage(this, lines.get());
    modifiedLines = std::make_shared<ChangedLines>();
    highlighter = std::make_unique<LineHighlighter>(link, mSyntaxDefinition, modifiedLines,
                                                    TextStorage, *lines);
    MessageCenter::registerForMessage(this, highlighter.get());
    caretBlinker = std::make_unique<CaretBlinker>(this);
    // An empty document still has its one empty line.
    lines->setText(QString());
    registerEditHandlers();
}

CodeEditField::~CodeEditField() {
    if (!closed)
        Close();
    link->field = nullptr;
}

// Falls back to one shared host without handlers, so callers need no null test before they report
// an event.
CodeEditHost& CodeEditField::host() {
    return mHost ? *mHost : noHost();
}

// Works once: a second call, or a call after Close, returns at once. Repainting stays off while
// the host's Open handler runs and the scroll ranges are computed, and is allowed when the field
// is set up.
void CodeEditField::Open() {
    if (opened || closed)
        return;
    opened = true;
    mIgnorerepaint = true;
    host().Open();
    if (mTextFont.isEmpty())
        setTextFont(QStringLiteral("SmallSystem"));
    setCursor(Qt::IBeamCursor);
    cursorIsIbeam = true;
    CalculateMaxVerticalSB();
    CalculateMaxHorizontalSB();
    setAcceptDrops(true);
    enableBlinker(hasFocus && SelLength() == 0);
    mIgnorerepaint = false;
    if (mTextselectioncolor == 0)
        setTextSelectionColor(0);
}

// The field stops listening before it kills and frees the highlighter, so no late message reaches
// a half-closed field. Afterwards lines is null, and the edit methods test for that: Replace
// throws, while setText, Remove, Undo and Redo return without doing anything.
void CodeEditField::Close() {
    if (closed)
        return;
    closed = true;
    MessageCenter::unregisterReceiver(this);
    if (highlighter && highlighter->isRunning())
        highlighter->Kill();
    highlighter.reset();
    caretBlinker.reset();
    // The line index goes last: the highlighter reads it.
    lines.reset();
    if (mCurrentfocusedfield == this)
        mCurrentfocusedfield = nullptr;
    host().Close();
}

// ---- Text ----

QString CodeEditField::Text() const {
    return TextStorage.getText(0, TextStorage.Length());
}

void CodeEditField::setText(const QString& text) {
    if (!lines)
        return;
    // A field that has not opened yet still paints nothing afterwards.
    const bool ignoring = mIgnorerepaint;
    mIgnorerepaint = true;
    mCaretline = 0;
    // The selection goes to 0 while the old text is still in place, so no old offset is applied to
    // a shorter new text. The undo records are dropped for the same reason: their offsets belong
    // to the old text.
    changeSelection(0, 0);
    UndoMgr.Reset();
    ++textStamp;
    TextStorage.setText(text);
    lines->setText(text);
    // The caret stays at 0; the selection fields follow the new text.
    mSelStart = mSelLength = mCaretPos = 0;
    Highlight();
    InvalidateAllLines();
    mIgnorerepaint = ignoring && !opened;
    Redraw(false);
}

void CodeEditField::Replace(int offset, int length, const QString& textIn, int eventID) {
    if (!lines)
        throw QPError(QStringLiteral("The editor is closed."));
    const int total = TextLength();
    // The range is checked before anything changes. The last test subtracts instead of adding,
    // because offset + length could overflow: with 10 characters, offset 4 and the largest int as
    // length, the sum would wrap, while 10 - 4 = 6 rejects it.
    if (offset < 0 || length < 0 || offset > total || length > total - offset)
        throw QPError(QStringLiteral("The range %1, %2 lies outside the text of %3 characters.")
                          .arg(offset)
                          .arg(length)
                          .arg(total));
    QString text = textIn;
    // A typed Return becomes the document's line ending; an undo or redo
    // puts back exactly the text it recorded.
    if (!UndoMgr.isUndoing() && !replacingAll && text.size() == 1 &&
        (text.at(0) == QLatin1Char('\r') || text.at(0) == QChar(3)))
        text = lines->lineEnding;
    // A negative eventID means that the caller names no event, and the edit is recorded under the
    // field's current one.
    if (eventID < 0)
        eventID = CurrentEventID;
    // An undo or redo records nothing.
    if (!UndoMgr.isUndoing())
        UndoMgr.Push(std::make_shared<UndoableReplace>(link, offset, TextStorage, length, text,
                                                       CaretPos(), eventID));
    ++textStamp;
    // The undo record above has to be made before this line: it is handed the buffer with offset
    // and length, and the replaced text is gone from here on.
    TextStorage.replace(offset, length, text);
    lines->replace(offset, length, text);
    // Has to follow the index update, since it looks up the caret's line in the new index. It also
    // pulls the old selection inside the new text before changeSelection moves the caret behind
    // the inserted part.
    syncCaretLine();
    Highlight();
    changeSelection(offset + int(text.size()), 0);
    // An undo or redo skips the notices and the bracket matching here; undoOrRedo calls
    // HandleTextChanged itself when the group is finished.
    if (UndoMgr.isUndoing())
        return;
    HandleTextChanged();
    host().TextInserted(offset, text);
    if (text.size() <= 1 && HighlightMatchingBrackets && IsBlockChar(text)) {
        // The bracket now stands at offset, and the search moves away from it: a closing one looks
        // back for its partner, an opening one looks ahead.
        if (QStringLiteral(")]}").contains(text))
            HighlightOpeningBlock(text, offset);
        else
            HighlightClosingBlock(text, offset);
    }
}

// Does not throw, unlike Replace. A range that starts outside the text is ignored and one that
// runs past the end is cut: with 10 characters, offset 7 and length 9 remove the last 3.
void CodeEditField::Remove(int offset, int length, bool moveCaretBack) {
    if (length <= 0 || !lines)
        return;
    const int total = TextLength();
    if (offset < 0 || offset > total || total == 0)
        return;
    length = std::min(length, total - offset);
    if (length <= 0)
        return;
    const QString deleted = TextStorage.getText(offset, length);
    if (!TextStorage.remove(offset, length))
        return;
    ++textStamp;
    host().TextRemoved(offset, deleted);
    if (!UndoMgr.isUndoing())
        UndoMgr.Push(std::make_shared<UndoableDelete>(link, offset, deleted, CaretPos(), CurrentEventID));
    lines->remove(offset, length);
    Highlight();
    // Runs before syncCaretLine because it needs the selection start from before the edit. With
    // the caret at 10 at the end of 10 characters, removing one gives 10 - 1 = 9; had the start
    // been clamped to 9 first, the caret would land on 8.
    if (moveCaretBack)
        changeSelection(SelStart() - length, 0);
    syncCaretLine();
    HandleTextChanged();
}

void CodeEditField::syncCaretLine() {
    // The selection stays inside the text, and the caret's line index
    // follows lines that an edit added or removed before it.
    const int total = TextLength();
    // Each clamp builds on the one before, so their order counts. After a cut to 10 characters, a
    // selection at 8 of length 5 keeps its start, gets length 2, and the caret is held between 8
    // and 10.
    mSelStart = std::min(mSelStart, total);
    mSelLength = std::min(mSelLength, total - mSelStart);
    mCaretPos = std::clamp(mCaretPos, mSelStart, mSelStart + mSelLength);
    const int line = lines->getLineNumberForOffset(mCaretPos, 0);
    if (line != mCaretline) {
        InvalidateLine(mCaretline);
        mCaretline = line;
        InvalidateLine(line);
    }
}

void CodeEditField::HandleTextChanged() {
    if (ClearHighlightedRangesOnTextChange)
        ClearHighlightedCharacterRanges();
    // In a quiet phase the change is just noted; endQuietSelection then tells the host once,
    // however many edits there were.
    if (mQuietSelection > 0)
        mTextChangedPending = true;
    else
        host().TextChanged();
}

QString CodeEditField::SelText() const {
    return TextStorage.getText(mSelStart, mSelLength);
}

void CodeEditField::setSelText(const QString& text) {
    // Replace is called with -1 and so takes the current event, which is set to 0 here first.
    CurrentEventID = 0;
    Replace(SelStart(), SelLength(), text, -1);
}

QString CodeEditField::GetLine(int line) const {
    const auto l = lines ? lines->getLine(line) : nullptr;
    return l ? TextStorage.getText(l->offset, l->length()) : QString();
}

int CodeEditField::LineNumAtCharPos(int offset) const {
    return lines ? lines->getLineNumberForOffset(offset, 0) : -1;
}

// Answers -1 for a line that does not exist, and for any line once the field is closed.
int CodeEditField::CharPosAtLineNum(int line) const {
    const auto l = lines ? lines->getLine(line) : nullptr;
    return l ? l->offset : -1;
}

void CodeEditField::SelectAll() {
    changeSelection(0, TextLength());
}

// An empty selection leaves the clipboard as it is.
void CodeEditField::Copy() {
    if (SelLength() != 0)
        QApplication::clipboard()->setText(SelText());
}

void CodeEditField::Paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    setSelText(data->text());
    InvalidateAllLines();
    Redraw(false);
}

// ---- Undo and saving ----

void CodeEditField::Undo() {
    undoOrRedo(true);
}

void CodeEditField::Redo() {
    undoOrRedo(false);
}

void CodeEditField::undoOrRedo(bool undo) {
    if (!lines)
        return;
    // A large group gives the program a turn now and then, as Replace All
    // does; no other run starts meanwhile.
    EditRun run;
    if (!run.started())
        return;
    // Each turn runs the host's code, which may close or delete the field. The weak pointer and
    // the test of lines tell the undo manager after each turn whether the field can still be
    // edited; self must be tested before any member is touched.
    const QPointer<CodeEditField> self(this);
    mIgnorerepaint = true;
    {
        // The braces end the quiet phase before mIgnorerepaint is cleared. The notices held back
        // go out while painting is still off, and a single Redraw then shows the result.
        const QuietSelection quiet(this);
        const auto turn = [&](int done, int total) {
            run.step([&] { host().UndoProgress(undo, done, total); });
            return !self.isNull() && lines;
        };
        if (undo)
            UndoMgr.Undo(turn);
        else
            UndoMgr.Redo(turn);
        if (!self)
            return;
        // Told even when there was nothing to undo.
        mSelChangedPending = true;
        HandleTextChanged();
    }
    // When the undo or redo leads back to a state without unsaved changes, the marks of changed
    // lines go as well.
    if (!UndoMgr.isDirty())
        ClearDirtyLines();
    mIgnorerepaint = false;
    Redraw(false);
}

// Each call needs its endQuietSelection. Phases nest by a counter: the outermost one starts the
// index's batch and holds the highlighter, while the inner ones just count and hold the menu
// refresh once more.
void CodeEditField::beginQuietSelection() {
    if (mQuietSelection++ == 0 && lines) {
        quietLines = lines.get();
        quietLines->beginBatch();
        // The run's turns let timers through but not its paints: the
        // colouring waits for its end.
        if (highlighter) {
            quietHighlighter = highlighter.get();
            quietHighlighter->hold();
        }
    }
    UndoMgr.holdMenuRefresh();
}

// Settles what the phase held back, in an order that matters: first plain colouring, then the
// index's batch and the highlighter, then sizes, view and caret timer, and last the host's
// notices, so that the host's handlers meet a field that is consistent again.
void CodeEditField::endQuietSelection() {
    UndoMgr.releaseMenuRefresh();
    if (--mQuietSelection > 0)
        return;
    // Takes the list and empties the member in one step, as the flags below are read and cleared.
    // A handler that starts another quiet phase then finds nothing left over from this one, and
    // nothing is handled twice.
    const auto changed = std::exchange(plainPending, {});
    if (lines && !changed.empty()) {
        // The lookup and the colouring below go by line offsets, so these are brought up to date
        // first.
        lines->settleOffsets();
        // Only lines still in the index: one the run removed again holds
        // an offset of the text as it was.
        for (const auto& pending : changed) {
            const auto line = pending.lock();
            if (line && lines->getLine(lines->getLineNumberForOffset(line->offset, 0)) == line)
                line->Highlight(nullptr, TextStorage, nullptr, mTextColor);
        }
    }
    // The index may have been freed by Close during the phase. The batch is ended on the very
    // object it was begun on, and the highlighter below is compared in the same way before its
    // release.
    if (lines && std::exchange(quietLines, nullptr) == lines.get())
        lines->endBatch();
    if (LineHighlighter* held = std::exchange(quietHighlighter, nullptr); held && held == highlighter.get())
        held->release();
    if (std::exchange(mLongestPending, false) && lines)
        MaxLineLengthChanged(lines->LongestLineIndex());
    if (std::exchange(mQuietViewPending, false))
        ViewToCharPos(CaretLine(), CaretPos());
    if (std::exchange(mBlinkerPending, false))
        enableBlinker(SelLength() == 0);
    if (MenuHooks::Refresh)
        MenuHooks::Refresh();
    if (std::exchange(mSelChangedPending, false) && lines) {
        const int lineIndex = lines->getLineNumberForOffset(SelStart(), 0);
        if (const auto line = lines->getLine(lineIndex))
            host().SelChanged(lineIndex + 1, SelStart() - line->offset, SelLength());
    }
    if (std::exchange(mTextChangedPending, false))
        host().TextChanged();
}

void CodeEditField::ResetUndo() {
    UndoMgr.Reset();
    ClearDirtyLines();
}

void CodeEditField::ClearDirtyLines() {
    if (!lines)
        return;
    lines->clearDirtyLines();
    InvalidateAllLines();
    Redraw(false);
}

bool CodeEditField::Save(const QString& path, const QString& fileType, const QString& encoding) {
    (void)fileType;  // no file types on this platform
    return saveThrough(path, [&] {
        QPGlobals::WriteCharSetTextFile(path, encoding, Text(), QPGlobals::WriteMode::Atomic);
    });
}

bool CodeEditField::Save(const QString& path, const QString& fileType, const PageCharSet& set) {
    (void)fileType;
    return saveThrough(path, [&] {
        QPGlobals::WriteIcuTextFile(path, set.icuName, Text(), set.byteOrderMark,
                                    QPGlobals::WriteMode::Atomic);
    });
}

// Both Save methods pass their writing step in here. A QPError becomes false plus a text in
// saveError, so the caller has no exception to catch. The dirty flag and the line marks are
// cleared after the write has succeeded; a failed save leaves the document marked as changed.
bool CodeEditField::saveThrough(const QString& path, const std::function<void()>& write) {
    saveError.clear();
    if (path.isEmpty()) {
        saveError = tr("No file was given.");
        return false;
    }
    try {
        write();
    } catch (const QPError& e) {
        saveError = e.message();
        return false;
    }
    ResetUndoDirtyFlag();
    ClearDirtyLines();
    return true;
}

// ---- Properties ----

void CodeEditField::setTextFont(const QString& value) {
    if (value == mTextFont)
        return;
    mTextFont = value;
    fontChanged();
}

// The text height and the measuring graphics belong to the old font, so they are dropped before
// the scroll ranges are computed again.
void CodeEditField::fontChanged() {
    mTextHeight = 0;
    tmpGraphics.reset();
    CalculateMaxHorizontalSB();
    CalculateMaxVerticalSB();
    InvalidateAllLines();
    Redraw(false);
}

// For settings that can shift text sideways, such as the tab width or the line numbers: the column
// that the caret aims for is renewed before the repaint.
void CodeEditField::reanchorAndRepaintAll() {
    updateDesiredColumn(-1);
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditField::setTextSize(int value) {
    if (value == mTextSize)
        return;
    mTextSize = value;
    fontChanged();
}

// Writes a setter for a property that needs nothing but a full repaint; TextColor, for example,
// gives setTextColor. The value is not compared with the old one, so setting it again repaints
// too. A property that affects measuring needs a setter of its own.
#define QP_REPAINT_ALL_SETTER(Name, Type, field) \
    void CodeEditField::set##Name(Type value) {  \
        field = value;                             \
        InvalidateAllLines();                      \
        Redraw(false);                             \
    }
QP_REPAINT_ALL_SETTER(TextColor, RgbColor, mTextColor)
QP_REPAINT_ALL_SETTER(BackColor, RgbColor, mBackColor)
QP_REPAINT_ALL_SETTER(Border, bool, mDrawFrame)
QP_REPAINT_ALL_SETTER(LeftMarginOffset, int, mLeftMarginOffset)
QP_REPAINT_ALL_SETTER(LineNumbersColor, RgbColor, mLineNumbersColor)
QP_REPAINT_ALL_SETTER(GutterBackgroundColor, RgbColor, mGutterBackgroundColor)
QP_REPAINT_ALL_SETTER(GutterSeparationLineColor, RgbColor, mGutterSeparationLineColor)
QP_REPAINT_ALL_SETTER(DisplayDirtyLines, bool, mDisplaydirtylines)
QP_REPAINT_ALL_SETTER(DirtyLinesColor, RgbColor, mDirtylinescolor)
#undef QP_REPAINT_ALL_SETTER

void CodeEditField::setCaretColor(RgbColor value) {
    mCaretColor = value;
    Redraw(false);
}

void CodeEditField::setBorderColor(RgbColor value) {
    mFrameColor = value;
    Redraw(false);
}

void CodeEditField::setDisplayLineNumbers(bool value) {
    mDisplayLineNumbers = value;
    reanchorAndRepaintAll();
}

void CodeEditField::setDisplayInvisibleCharacters(bool value) {
    mDisplayInvisibleCharacters = value;
    reanchorAndRepaintAll();
}

void CodeEditField::setTabWidth(int value) {
    mTabwidth = value;
    if (lines)
        lines->setTabWidth(value);
    reanchorAndRepaintAll();
}

void CodeEditField::setEnableLineFoldings(bool value) {
    // Lines are unfolded while folding is still on. Once it is off, ToggleLineFold returns at
    // once, and lines left hidden could not be opened through it.
    if (mEnablelinefoldings && !value && lines)
        lines->unfoldAll();
    mEnablelinefoldings = value;
    mlineNumOffset = 0;
    reanchorAndRepaintAll();
}

int CodeEditField::RightMarginAtPixel() {
    // 0 stands for a margin not worked out yet. The first read computes it and keeps it, A4 giving
    // 595; setting the margin to 0 makes the next read compute it again.
    if (mRightmargin == 0) {
        // The width of the default printer's default page at 72 dpi; A4
        // without a printer.
        QPageSize page = QPrinterInfo::defaultPrinter().defaultPageSize();
        if (!page.isValid())
            page = QPageSize(QPageSize::A4);
        mRightmargin = page.sizePoints().width();
    }
    return mRightmargin;
}

void CodeEditField::setRightMarginAtPixel(int value) {
    mRightmargin = value;
    Redraw(false);
}

void CodeEditField::setDisplayRightMarginMarker(bool value) {
    mDisplayrightmarginmarker = value;
    Redraw(false);
}

// Black stands for the system's own selection colour and is replaced by the palette's highlight
// colour. The top byte is dropped, so 0xFF336699 is stored as 0x336699.
void CodeEditField::setTextSelectionColor(RgbColor value) {
    if ((value & 0xFFFFFF) == 0)
        value = QRgb(palette().color(QPalette::Active, QPalette::Highlight).rgb()) & 0xFFFFFF;
    mTextselectioncolor = value & 0xFFFFFF;
}

void CodeEditField::setLineNumbersTextFont(const QString& value) {
    mLinenumberstextfont = value;
    mlineNumOffset = 0;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditField::setLineNumbersTextSize(int value) {
    mLinenumberstextsize = value;
    mlineNumOffset = 0;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditField::setSyntaxDefinition(std::shared_ptr<const HighlightDefinition> definition) {
    // The new definition is stored first because LineChanged decides by it how a changed line is
    // coloured. Lines are unfolded, as their blocks came from the old definition, and a running
    // highlighter is stopped before its definition is exchanged. With a null definition the host
    // is told at the end of this method that the highlighting is complete.
    mSyntaxDefinition = std::move(definition);
    if (lines)
        lines->unfoldAll();
    InvalidateAllLines();
    CurrentDocumentSymbols.clear();
    if (highlighter) {
        if (highlighter->isRunning())
            highlighter->Kill();
        highlighter->definition = mSyntaxDefinition;
        lines->MarkAllLinesAsChanged();
        Highlight();
    }
    if (!mSyntaxDefinition)
        host().HighlightingComplete();
}

QString CodeEditField::Stats() const {
    return TextStorage.Stats() + QStringLiteral("\nLast keydown (ms): 0, last redraw (ms): 0") +
           QStringLiteral(" Sel start: %1, Sel length: %2, CaretPos:%3")
               .arg(SelStart())
               .arg(SelLength())
               .arg(CaretPos());
}

// ---- Class-wide pictures ----

CodeEditField* CodeEditField::CurrentFocusedField() {
    return mCurrentfocusedfield.data();
}

CodeEditField* CodeEditField::dragSource() {
    return DragSource.data();
}

QImage CodeEditField::BlockStartImage() {
    return markerPicture("blockStartMarker");
}

QImage CodeEditField::BlockEndImage() {
    return markerPicture("blockEndMarker");
}

QImage CodeEditField::BlockFoldedImage() {
    return markerPicture("blockFoldedMarker");
}

QImage CodeEditField::BookmarkImage() {
    return markerPicture("bookmarksimg");
}

QImage CodeEditField::RightMarginLineImage() {
    static const QImage image = [] {
        QImage made(1, 1, QImage::Format_ARGB32);
        // Red drawn through a grey (170) mask: about a third opaque.
        made.setPixel(0, 0, qRgba(255, 0, 0, 255 - 170));
        return made;
    }();
    return image;
}

// ---- Messages and colouring ----

void CodeEditField::receiveMessage(Message& m) {
    // Slot 1 holds the kind of message. Kinds are numbered per sender, so the sender is tested
    // first and the kind after it; the later slots hold the arguments of that kind.
    const int kind = m.Info(1).toInt();
    if (lines && m.Sender() == lines.get()) {
        switch (kind) {
        case LineManager::LineCountChanged:
            LineCountChanged(m.Info(2).toInt());
            break;
        case LineManager::LineChanged:
            LineChanged(m.Info(2).toInt(), m.Info(3).value<std::shared_ptr<TextLine>>());
            break;
        case LineManager::LinesMoved: {
            // The lines still to colour are held by index: they move too.
            const int at = m.Info(2).toInt();
            const int delta = m.Info(3).toInt();
            modifiedLines->moveLines(at, delta);
            if (highlighter)
                highlighter->linesMoved(at, delta);
            break;
        }
        case LineManager::MaxLineLengthChanged:
            // Further edits in the quiet phase may make the index in this message stale, so just a
            // flag is kept and endQuietSelection asks for the longest line again.
            if (mQuietSelection > 0)
                mLongestPending = true;
            else
                MaxLineLengthChanged(m.Info(2).toInt());
            break;
        case LineManager::LineSymbolsRemoved:
            LineSymbolsRemoved(m.Info(2).toMap());
            break;
        default:
            break;
        }
    } else if (highlighter && m.Sender() == highlighter.get()) {
        if (kind == LineHighlighter::HighlightingDone)
            host().HighlightingComplete();
        else if (kind == LineHighlighter::LineHighlighted)
            LineHighlighted(m.Info(2).toInt());
    } else if (currentAutoCompSuggWin && m.Sender() == currentAutoCompSuggWin.data()) {
        switch (kind) {
        case AutoCompSuggWin::Cancelled:
            AutocompleteCancelled(m.Info(2).toBool());
            break;
        case AutoCompSuggWin::OptionsRequest:
            // The answer goes back inside the message itself, in slot 3, where the sender can pick
            // it up.
            m.addInfo(3, QVariant::fromValue(CurrentAutocompleteOptions()));
            break;
        case AutoCompSuggWin::KeyTyped:
            HandleKeyDown(m.Info(2).toString());
            break;
        case AutoCompSuggWin::OptionSelected:
            AutocompleteOptionSelected(m.Info(2).toString());
            break;
        default:
            break;
        }
    }
}

// Without a definition a line gets its plain colour here, or at the end of a quiet phase. With
// one, the line is just noted by its index for the highlighter, and the repaint follows when
// LineHighlighted reports it.
void CodeEditField::LineChanged(int index, const std::shared_ptr<TextLine>& line) {
    if (!mSyntaxDefinition) {
        if (line && mQuietSelection > 0) {
            // Drops repeats that follow each other directly, as typing in one line makes them. A
            // line that comes up again after another one is listed twice, which costs a second
            // colouring and nothing more.
            if (plainPending.empty() || plainPending.back().lock() != line)
                plainPending.push_back(line);
        } else if (line) {
            line->Highlight(nullptr, TextStorage, nullptr, mTextColor);
        }
        InvalidateLine(index);
    } else {
        modifiedLines->insert(index);
        if (highlighter)
            highlighter->lineEdited();
    }
}

void CodeEditField::LineHighlighted(int index) {
    InvalidateLine(index);
    // Coloured lines show at once, not only at the next blink: one repaint
    // for all the lines a slice of the highlighter coloured.
    if (!highlightRedrawQueued) {
        highlightRedrawQueued = true;
        // Because the field is the timer's context object, the call is dropped if the field is
        // deleted first. A field that is closed but not yet deleted is caught by the test inside.
        QTimer::singleShot(0, this, [this] {
            highlightRedrawQueued = false;
            if (!closed)
                Redraw(false);
        });
    }
    const auto line = lines ? lines->getLine(index) : nullptr;
    if (!line || line->LineSymbols.isEmpty())
        return;
    for (auto it = line->LineSymbols.cbegin(); it != line->LineSymbols.cend(); ++it)
        CurrentDocumentSymbols.insert(it.key(), line);
}

void CodeEditField::LineSymbolsRemoved(const QVariantMap& removed) {
    for (auto it = removed.cbegin(); it != removed.cend(); ++it)
        CurrentDocumentSymbols.remove(it.key());
}

void CodeEditField::Highlight() {
    // A running highlighter is not started again; it learns of further changes through
    // modifiedLines and lineEdited.
    if (highlighter && !highlighter->isRunning())
        highlighter->Run();
}

void CodeEditField::ReHighlight() {
    if (!lines)
        return;
    lines->MarkAllLinesAsChanged();
    Highlight();
}

// ---- Highlighted ranges ----

void CodeEditField::HighlightCharacterRange(int offset, int length, RgbColor color, bool rounded) {
    const int total = TextLength();
    if (offset < 0 || length <= 0 || offset >= total)
        return;
    // A range that runs past the end is cut to the text: of 100 characters, offset 95 with length
    // 10 keeps length 5.
    if (offset + length >= total)
        length = total - offset;
    auto range = std::make_shared<CharSelection>(offset, length, LineNumAtCharPos(offset),
                                                 LineNumAtCharPos(offset + length), color);
    range->Rounded = rounded;
    range->LosesFocus = false;
    const auto added = HighlightedRanges.AddSelection(range);
    if (!added)
        return;
    for (int line = added->StartLine; line <= added->EndLine; ++line)
        InvalidateLine(line);
}

void CodeEditField::ClearHighlightedCharacterRanges() {
    if (HighlightedRanges.SelectionCount() == 0)
        return;
    HighlightedRanges.Clear();
    InvalidateAllLines();
}

// ---- Character classes ----

bool CodeEditField::matchesRegex(const QString& pattern, const QString& text) {
    // Each pattern is compiled once and kept, since the word scans call this for one character
    // after another.
    static QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(pattern));
    return it->match(text).hasMatch();
}

bool CodeEditField::IsAlpha(const QString& text) {
    // Letters, digits and connectors of every script; a character is judged
    // by its first code point (its marks go with it).
    if (text.isEmpty())
        return false;
    char32_t c = text[0].unicode();
    // A letter outside the basic plane is stored as two units, for example U+1D400 as D835 and
    // DC00. Judged by the first unit alone it would not count as a letter.
    if (text[0].isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[0], text[1]);
    if (QChar::isLetterOrNumber(c))
        return true;
    // Connectors include the underscore, which keeps a name such as my_name together as one word.
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

bool CodeEditField::IsWhitespace(const QString& text) {
    return matchesRegex(QStringLiteral("\\s"), text);
}

namespace {
// Word scans step over whole graphemes (a letter with its marks, a
// surrogate pair, CR LF), a chunk of text at a time. A cluster is taken to
// be shorter than the slack of context read around a chunk.
constexpr int kScanChunk = 2048;
constexpr int kClusterSlack = 64;

// The grapheme boundaries of the buffer in [from, to], ascending.
std::vector<int> graphemeCuts(const GapBuffer& buffer, int from, int to) {
    // The context on both sides lets a cluster that crosses an edge of the chunk be seen whole.
    // For 2048 to 4096 in a long text, the part from 1984 to 4160 is read.
    const int a = std::max(0, from - kClusterSlack);
    const int b = std::min(buffer.Length(), to + kClusterSlack);
    const QString text = buffer.getText(a, b - a);
    std::vector<int> cuts;
    // The finder reports boundaries after its start position, so the start has to be added by
    // hand. The test holds just at the beginning of the buffer; elsewhere a lies before from and
    // may be inside a cluster.
    if (a >= from)
        cuts.push_back(a);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary()) {
        const int at = a + int(p);
        // The finder takes the end of the text it was given for a boundary, although a cluster may
        // go on behind it. That end is accepted only where the buffer itself ends.
        if (at > to || (at == b && b < buffer.Length()))
            break;
        if (at >= from)
            cuts.push_back(at);
    }
    return cuts;
}

// The last grapheme boundary i <= pos - 1 (i > floor) whose character
// before passes test; floor when none does.
template <typename Test>
int scanBack(const GapBuffer& buffer, int pos, Test test, int floor = 0) {
    floor = std::max(0, floor);
    int to = std::min(pos - 1, buffer.Length());
    while (to > floor) {
        const int from = std::max(floor, to - kScanChunk);
        const std::vector<int> cuts = graphemeCuts(buffer, from, to);
        // Two neighbouring cuts enclose one character, so the loop ends with k at 1, and the first
        // cut serves just as a start. With an empty list the test 0 > 1 fails at once.
        for (size_t k = cuts.size(); k-- > 1;)
            if (test(buffer.getText(cuts[k - 1], cuts[k] - cuts[k - 1])))
                return cuts[k];
        if (from == floor)
            break;
        // Below the first boundary of the chunk: the character that ends
        // there is tested with the next chunk.
        to = !cuts.empty() && cuts.front() < to ? cuts.front() : from;
    }
    return floor;
}

// The first grapheme boundary i in (pos, end) whose character passes test;
// end when none does.
template <typename Test>
int scanForward(const GapBuffer& buffer, int pos, int end, Test test) {
    end = std::min(end, buffer.Length());
    int from = std::max(pos + 1, 0);
    while (from < end) {
        const int to = std::min(end, from + kScanChunk);
        // The cuts reach beyond to, so the last character that starts in this chunk has its end
        // among them and is tested whole. The next chunk then begins behind that character, not in
        // its middle.
        const std::vector<int> cuts = graphemeCuts(buffer, from, std::min(buffer.Length(), to + kClusterSlack));
        int next = to;
        for (size_t k = 0; k < cuts.size() && cuts[k] < to; ++k) {
            const int after = k + 1 < cuts.size() ? cuts[k + 1] : std::min(buffer.Length(), cuts[k] + 1);
            if (test(buffer.getText(cuts[k], after - cuts[k])))
                return cuts[k];
            next = after;
        }
        from = std::max(next, to);
    }
    return end;
}
}  // namespace

int CodeEditField::previousCharInSet(int pos, const QString& pattern, int floor) const {
    return scanBack(TextStorage, pos, [&](const QString& c) { return matchesRegex(pattern, c); }, floor);
}

// A negative end means the end of the text. The pattern is tried on one grapheme at a time, so it
// gets CR LF as a single string of two characters.
int CodeEditField::nextCharInSet(int pos, const QString& pattern, int end) const {
    return scanForward(TextStorage, pos, end < 0 ? TextLength() : end,
                       [&](const QString& c) { return matchesRegex(pattern, c); });
}

int CodeEditField::previousAlpha(int pos) const {
    return scanBack(TextStorage, pos, [](const QString& c) { return IsAlpha(c); });
}

int CodeEditField::nextAlpha(int pos) const {
    return scanForward(TextStorage, pos, TextLength(), [](const QString& c) { return IsAlpha(c); });
}

// Finds where a word begins: in "foo bar" from 7 it steps back to 4, since the character before 4
// is the space. The search begins at pos - 1, so a call made from a boundary already found moves
// on instead of returning the same place.
int CodeEditField::previousNonAlpha(int pos) const {
    return scanBack(TextStorage, pos, [](const QString& c) { return !IsAlpha(c); });
}

// Finds where a word ends: in "foo bar" from 0 it returns 3, the place of the space, and from 4 it
// returns 7, the end of the text. The character at pos itself is not tested.
int CodeEditField::nextNonAlpha(int pos) const {
    return scanForward(TextStorage, pos, TextLength(), [](const QString& c) { return !IsAlpha(c); });
}

int CodeEditField::previousNonWhitespace(int pos) const {
    return scanBack(TextStorage, pos, [](const QString& c) { return !IsWhitespace(c); });
}

int CodeEditField::nextNonWhitespace(int pos, int limit) const {
    return scanForward(TextStorage, pos, limit < 0 ? TextLength() : limit,
                       [](const QString& c) { return !IsWhitespace(c); });
}

// Arrows, Backspace and Delete step over whole graphemes: a surrogate
// pair, CR LF, a letter with its combining marks. A window around the
// offset is enough for any sensible cluster.
namespace {
constexpr int kClusterWindow = 64;
}

// Takes the last characters before offset and measures back from their end to the boundary before
// it. Behind a CR LF the answer is 2, behind a plain letter 1; an offset outside the text also
// gives 1, so a caller's step is never 0.
int CodeEditField::charLengthBefore(int offset) const {
    const int from = std::max(0, offset - kClusterWindow);
    if (offset <= 0 || offset > TextLength())
        return 1;
    const QString window = TextStorage.getText(from, offset - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(window.size());
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? int(window.size()) : std::max(1, int(window.size() - previous));
}

// The same step forwards: a surrogate pair at offset gives 2. At the end of the text and outside
// it the answer is 1.
int CodeEditField::charLengthAt(int offset) const {
    if (offset < 0 || offset >= TextLength())
        return 1;
    const QString window = TextStorage.getText(offset, kClusterWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    const qsizetype next = finder.toNextBoundary();
    return next <= 0 ? int(window.size()) : int(next);
}

// True for an offset between the two halves of one line ending: in "a", CR, LF, "b" that is offset
// 2.
bool CodeEditField::splitsLineEnd(int offset) const {
    return TextStorage.charAt(offset - 1) == QLatin1Char('\r') &&
           TextStorage.charAt(offset) == QLatin1Char('\n');
}

// ---- Brackets ----

namespace {
// The two strings are paired by position, so a bracket and its partner must have the same index.
// IsBlockChar also counts on exactly three pairs.
const QString kOpening = QStringLiteral("([{");
const QString kClosing = QStringLiteral(")]}");
}  // namespace

bool CodeEditField::IsBlockChar(const QString& ch) const {
    static const QString pattern = [] {
        QString p = QStringLiteral("[");
        // Each bracket gets a backslash, because a bare closing square bracket would end the
        // character class too early.
        for (int i = 0; i < 3; ++i)
            p += QLatin1Char('\\') + kOpening[i] + QLatin1Char('\\') + kClosing[i];
        return p + QLatin1Char(']');
    }();
    return matchesRegex(pattern, ch);
}

// Walks back from just before pos and counts nesting of this one kind of bracket. In "(a(b))" from
// 5, the closing one at 4 raises the depth to 1, the opening one at 2 lowers it to 0, and the one
// at 0 is the answer. Brackets inside strings or comments count like the others. Without a
// partner, or when closing is not a single closing bracket, the result is -1.
int CodeEditField::PreviousBlockChar(const QString& closing, int pos) const {
    const int which = closing.size() == 1 ? int(kClosing.indexOf(closing)) : -1;
    if (which < 0)
        return -1;
    const QChar open = kOpening[which], close = kClosing[which];
    int depth = 0;
    for (int i = std::min(pos, TextLength()) - 1; i >= 0; --i) {
        const QChar c = TextStorage.charAt(i);
        if (c == open) {
            if (depth == 0)
                return i;
            --depth;
        } else if (c == close) {
            ++depth;
        }
    }
    return -1;
}

// Mirrors PreviousBlockChar and starts behind pos, so the bracket at pos is not counted. In
// "(a(b))" from 0, the one at 2 raises the depth to 1, the one at 4 lowers it to 0, and 5 is
// returned.
int CodeEditField::NextBlockChar(const QString& opening, int pos) const {
    const int which = opening.size() == 1 ? int(kOpening.indexOf(opening)) : -1;
    if (which < 0)
        return -1;
    const QChar open = kOpening[which], close = kClosing[which];
    int depth = 0;
    const int total = TextLength();
    for (int i = std::max(pos + 1, 0); i < total; ++i) {
        const QChar c = TextStorage.charAt(i);
        if (c == close) {
            if (depth == 0)
                return i;
            --depth;
        } else if (c == open) {
            ++depth;
        }
    }
    return -1;
}

// A closing bracket without a partner beeps. Mode 0 keeps just the pixel position of the partner;
// the other modes keep a range of one character and mark its line for repainting.
void CodeEditField::HighlightOpeningBlock(const QString& closing, int pos) {
    const int p = PreviousBlockChar(closing, pos);
    if (p < 0) {
        EditFieldHooks::beep();
        return;
    }
    if (HighlightMatchingBracketsMode == 0) {
        XYAtCharPos(p, blockBeginPosX, blockBeginPosY);
    } else {
        const int line = LineNumAtCharPos(p);
        MatchingBlockHighlight = std::make_shared<CharSelection>(p, 1, line, line, BracketHighlightColor);
        InvalidateLine(line);
    }
}

void CodeEditField::HighlightClosingBlock(const QString& opening, int pos) {
    const int p = NextBlockChar(opening, pos);
    // No beep here: while text is being typed, the partner of an opening bracket is usually not
    // there yet.
    if (p < 0)
        return;
    if (HighlightMatchingBracketsMode == 0) {
        XYAtCharPos(p, blockBeginPosX, blockBeginPosY);
    } else {
        const int line = LineNumAtCharPos(p);
        MatchingBlockHighlight = std::make_shared<CharSelection>(p, 1, line, line, BracketHighlightColor);
        InvalidateLine(line);
    }
}

// ---- Indentation ----

QString CodeEditField::indentStr(int level) {
    return level > 0 ? QString(level, QLatin1Char('\t')) : QString();
}

QString CodeEditField::leadingWhitespace(const TextLine& line) const {
    // The scan skips the character it starts from, so it begins one before the line to include the
    // line's first character. The limit keeps it inside the line: one made of blanks alone gives
    // all of them, an empty one gives an empty string.
    const int end = nextNonWhitespace(line.offset - 1, line.textEnd());
    return TextStorage.getText(line.offset, end - line.offset);
}

QString CodeEditField::indentBelow(int lineAbove) const {
    const auto above = lines->getLine(lineAbove);
    if (!above)
        return QString();
    QString indent = leadingWhitespace(*above);
    if (mSyntaxDefinition) {
        // A positive answer deepens the indentation by that many tabs, a negative one takes
        // characters off its end. Below a line indented by two tabs, -1 leaves one tab; the bound
        // keeps chop within the string.
        const int k = mSyntaxDefinition->isBlockStart(GetLine(lineAbove));
        if (k > 0)
            indent += indentStr(k);
        else if (k < 0)
            indent.chop(std::min(-k, int(indent.size())));
    }
    return indent;
}

// The result is the number of characters put in front of the line, 0 when nothing was inserted.
// The first line has none above it to copy from and is left alone.
int CodeEditField::IndentNewLine(int line, const std::shared_ptr<TextLine>& textLine, bool moveCaret) {
    if (!AutoIndentNewLines || line < 1)
        return 0;
    return indentLine(line, textLine ? textLine : lines->getLine(line), moveCaret);
}

int CodeEditField::indentLine(int line, const std::shared_ptr<TextLine>& target, bool moveCaret) {
    if (!target || !lines->getLine(line - 1))
        return 0;
    const QString indent = indentBelow(line - 1);
    if (indent.isEmpty())
        return 0;
    // Remembered before Replace, which moves the caret behind the replaced text. With two
    // characters of indentation, a caret at 20 goes to 22 and so stays at the same character.
    // Blanks the line already has are kept behind the new ones, which is why ReindentLine removes
    // them beforehand.
    const int caret = CaretPos();
    Replace(target->offset, target->length(),
            indent + TextStorage.getText(target->offset, target->length()), -1);
    if (moveCaret)
        changeSelection(caret + int(indent.size()), 0);
    return int(indent.size());
}

// Gives a line that ends a block the leading whitespace of the line that starts it. The result is
// the length of that whitespace, so 0 can mean that nothing was done or that the start line is not
// indented.
int CodeEditField::IndentBlockEndLine(int line, bool moveCaret) {
    if (!AutoIndentNewLines || !mSyntaxDefinition)
        return 0;
    const auto l = lines->getLine(line);
    if (!l || !l->textIsBlockEnd(*mSyntaxDefinition, TextStorage))
        return 0;
    // The text is a block end by the definition; the line's own mark may
    // still be the one from before an edit that made the line anew.
    const int start = lines->previousBlockStartLine(line, true);
    const auto startLine = start >= 0 ? lines->getLine(start) : nullptr;
    if (!startLine)
        return 0;
    const QString target = leadingWhitespace(*startLine);
    const QString current = leadingWhitespace(*l);
    if (target == current)
        return 0;
    const int caret = CaretPos();
    const QString rest = TextStorage.getText(l->offset + int(current.size()),
                                             l->length() - int(current.size()));
    Replace(l->offset, l->length(), target + rest, -1);
    // The caret shifts by the difference of the two indentations: from three characters to one, a
    // caret at 20 goes to 20 - (3 - 1) = 18.
    if (moveCaret)
        setCaretPos(caret - (int(current.size()) - int(target.size())));
    return int(target.size());
}

int CodeEditField::ReindentLine(int line) {
    if (!lines)
        return 0;
    const auto l = lines->getLine(line);
    if (!l || line < 1 || !lines->getLine(line - 1))
        return 0;
    const int own = int(leadingWhitespace(*l).size());
    if (own > 0)
        Replace(l->offset, own, QString(), -1);
    // The line is fetched again because the Replace above may have put a new line object in place
    // of the old one.
    return indentLine(line, lines->getLine(line), false);
}

void CodeEditField::ReindentText(int first, int last) {
    const int caret = CaretPos();
    mIgnorerepaint = true;
    // Goes from top to bottom, since each line takes its indentation from the one above, which has
    // to be right by then.
    for (int n = std::max(first, 0); n <= last && n < LineCount(); ++n) {
        ReindentLine(n);
        // The block-end rule reads the flags the colouring sets.
        if (highlighter && mSyntaxDefinition)
            highlighter->runToEnd();
        IndentBlockEndLine(n, false);
    }
    // The caret returns to its old offset, cut to the new length. It does not follow the character
    // it stood at if the indentation before it has changed.
    setCaretPos(std::min(caret, TextLength()));
    mIgnorerepaint = false;
}

void CodeEditField::ReindentText() {
    ReindentText(0, LineCount() - 1);
}

// ---- Folding ----

int CodeEditField::FoldingOffset() {
    // The fold markers take their own width plus 2 pixels; the transparent 12-pixel picture used
    // for a missing one gives 14.
    return mEnablelinefoldings ? BlockStartImage().width() + 2 : 0;
}

void CodeEditField::ToggleLineFold(int line) {
    if (!mEnablelinefoldings || !lines)
        return;
    const int opening = lines->toggleLineFolding(line);
    // After a negative answer just this line is repainted; a real fold moves the lines below it,
    // so everything is.
    if (opening < 0) {
        InvalidateLine(line);
        return;
    }
    // If the fold has just hidden the caret's line, the caret goes to the start of the line that
    // opens the block, so that typing does not change text nobody sees.
    const auto caretLine = lines->getLine(lines->getLineNumberForOffset(CaretPos(), 0));
    if (caretLine && !caretLine->visible) {
        if (const auto start = lines->getLine(opening))
            changeSelection(start->offset, 0);
    }
    InvalidateAllLines();
}
