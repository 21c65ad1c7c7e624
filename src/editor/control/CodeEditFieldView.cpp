// Geometry, scrolling, painting and the caret of the field.
#include "CodeEditField.h"

#include "CaretBlinker.h"
#include "CodeEditFieldPrinter.h"

#include "editor/model/EditFieldGlobals.h"
#include "editor/model/PainterGraphics.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>

// ---- Measuring ----

LineGraphics& CodeEditField::tmpPicture() {
    // The image is only there to give the painter a surface for measuring, so two pixels suffice.
    if (!tmpPainter) {
        sharedTmpPicture = QImage(2, 2, QImage::Format_RGB32);
        tmpPainter = std::make_unique<QPainter>(&sharedTmpPicture);
    }
    if (!tmpGraphics || tmpGraphics->textFont() != mTextFont || tmpGraphics->textSize() != mTextSize)
        tmpGraphics = std::make_unique<PainterGraphics>(*tmpPainter, mTextFont, mTextSize);
    // The graphics object is shared by all measuring, so styles left by an earlier user must be
    // cleared or widths would come out wrong.
    tmpGraphics->setBold(false);
    tmpGraphics->setItalic(false);
    tmpGraphics->setUnderline(false);
    return *tmpGraphics;
}

// Zero means not yet measured. Rows are spaced one pixel wider than the text: a text height of 15
// gives rows of 16.
int CodeEditField::TextHeight() {
    if (mTextHeight == 0)
        mTextHeight = tmpPicture().textHeight();
    return mTextHeight + 1;
}

// Counts whole rows only and never more than there are lines: 100 pixels with rows of 16 give 6.
int CodeEditField::MaxVisibleLines() {
    const double rows = double(height()) / TextHeight();
    return int(std::min(rows, double(LineCount())));
}

int CodeEditField::LineNumOffset() {
    if (!mDisplayLineNumbers)
        return 0;
    // The width is cached until LineCountChanged sets it to zero. The tmpPicture call is made for
    // its side effect, the painter used on the next line. Bold is measured because drawGutterRow
    // draws the caret line's number in bold.
    if (mlineNumOffset == 0) {
        tmpPicture();
        PainterGraphics g(*tmpPainter, mLinenumberstextfont, mLinenumberstextsize);
        g.setBold(true);
        mlineNumOffset = int(g.stringWidth(QString::number(LineCount())) + 10);
        if (mEnablelinefoldings)
            mlineNumOffset += BlockStartImage().width() + 2;
    }
    return mlineNumOffset;
}

// A row counts only unfolded lines and a line counts all, so scroll positions are rows while the
// text model works in lines. Without folding the two are equal. Needs lines to be set.
int CodeEditField::rowOfLine(int line) {
    return mEnablelinefoldings ? lines->getNumberOfVisibleLinesUpToLine(line) : line;
}

int CodeEditField::lineOfRow(int row) {
    return mEnablelinefoldings ? lines->getNumberOfLinesNeededToView(row) : row;
}

// ---- Coordinates ----

int CodeEditField::CharPosAtXY(int x, int y) {
    if (!lines || lines->Count() == 0)
        return -1;
    // With rows of 16, scroll row 10 and y 40, (40 + 160) / 16 is 12.5, so row 12 is hit. A y
    // above the text gives the first row, one below it the last.
    const int H = TextHeight();
    int r = int(std::floor((double(y) + double(ScrollPosition()) * H) / H));
    r = std::max(0, r);
    r = std::min(r, lines->Count() - 1);
    const auto line = lines->getLine(lineOfRow(r));
    if (!line)
        return -1;
    // The same text origin as in XYAtCharPos and drawTextRow; if one changes alone, clicks and
    // caret no longer meet the drawn text.
    const int x0 = LeftMarginOffset() + LineNumOffset() - ScrollPositionX();
    return offsetForXPos(*line, x - x0);
}

int CodeEditField::offsetForXPos(TextLine& line, int x) {
    // An x left of the text counts as its start. The upper bound keeps the result before the line
    // end: in a line of 12 units with a 2-unit delimiter the furthest local offset is 10.
    const int local = line.OffsetAtX(TextStorage, tmpPicture(), mDisplayInvisibleCharacters, std::max(0, x));
    return line.offset + std::clamp(local, 0, line.length() - line.delimiterLength);
}

// Measured from the start of the line's text; XYAtCharPos adds margin, gutter and scrolling.
double CodeEditField::XposForOffset(TextLine& line, int offset) {
    return line.TextWidth(TextStorage, tmpPicture(), mDisplayInvisibleCharacters, offset - line.offset);
}

// Gives the left edge of the character and the bottom of its row: row 12 at scroll row 10 with
// rows of 16 gives y 48. Without such a line x and y are left untouched, so callers set them
// beforehand.
void CodeEditField::XYAtCharPos(int offset, int line, int& x, int& y) {
    if (!lines)
        return;
    const auto l = lines->getLine(line);
    if (!l)
        return;
    const int H = TextHeight();
    const int top = (rowOfLine(line) - ScrollPosition()) * H;
    const double x0 = LeftMarginOffset() + LineNumOffset() - ScrollPositionX();
    x = int(x0 + XposForOffset(*l, offset));
    y = top + H;
}

void CodeEditField::XYAtCharPos(int offset, int& x, int& y) {
    if (lines)
        XYAtCharPos(offset, lines->getLineNumberForOffset(offset, 0), x, y);
}

// ---- Scrolling ----

void CodeEditField::ViewToCharPos(int line, int offset) {
    if (!lines)
        return;
    // The comparison below is made in line indexes, hence the conversion from the scrolled row.
    const int top = lineOfRow(ScrollPosition());
    // Before the first paint there is no count of the lines on screen.
    const int shown = linesOnScreen > 0 ? linesOnScreen : MaxVisibleLines();
    int newTop = -1;
    if (line < top)
        newTop = line;
    else if (line > top + shown - 2)
        newTop = line - shown + 2;
    const int row = newTop < 0 ? ScrollPosition() : rowOfLine(std::max(newTop, 0));
    int cx = 0, cy = 0;
    XYAtCharPos(offset, line, cx, cy);
    int x = ScrollPositionX();
    const int W = width();
    // Puts the character 150 pixels from the right edge: with width 800, scroll 0 and cx 900, x
    // becomes 250 and the character moves to 650. A negative result is raised to 0 by
    // changeScrollValues.
    if (cx < LineNumOffset() || cx >= W)
        x = ScrollPositionX() + cx - (W - 150);
    changeScrollValues(x, row);
}

void CodeEditField::ViewToCharPos(int offset) {
    if (lines)
        ViewToCharPos(lines->getLineNumberForOffset(offset, 0), offset);
}

// The one place where the scroll position is set; callers may pass values out of range, as they
// are clamped here. A call that changes something tells the host, and redraws here only if the
// changed axis has no scroll bar.
void CodeEditField::changeScrollValues(int x, int row) {
    if (caretBlinker)
        caretBlinker->Reset();
    if (!lines)
        return;
    bool changed = false, repaint = false;
    if (x != mScrollPositionX) {
        // A longest line of 1000 pixels, width 800 and gutter 40 allow scrolling to 390, which
        // matches CalculateMaxHorizontalSB. If everything fits, the outer max gives 0.
        const double limit = (lastLongestLinePixels - width()) + LineNumOffset() + 150;
        x = int(std::max(std::min(double(x), limit), 0.0));
        // Tested again because clamping may have brought back the old value, and then no line
        // needs drawing. The hooks below are called even so.
        if (x != mScrollPositionX)
            InvalidateAllLines();
        // Stored before the bar is set, so a call coming back from the bar with the same value
        // finds nothing to change.
        mScrollPositionX = x;
        if (horizontalSB)
            horizontalSB->setValue(x);
        else
            repaint = true;
        changed = true;
        host().HorizontalScrollValueChanged();
    }
    if (row != mscrollPosition) {
        // Counted in rows: 100 lines with 30 folded away and 20 fitting give a last top row of 50.
        const int limit = lines->Count() - (mEnablelinefoldings ? lines->invisibleLines() : 0) -
                          MaxVisibleLines();
        row = std::max(std::min(row, limit), 0);
        if (row != mscrollPosition)
            InvalidateAllLines();
        mscrollPosition = row;
        if (verticalSB)
            verticalSB->setValue(row);
        else
            repaint = true;
        changed = true;
        host().VerticalScrollValueChanged();
    }
    if (changed)
        host().ScrollValuesChanged();
    if (repaint)
        Redraw(false);
}

void CodeEditField::setScrollPosition(int value) {
    changeScrollValues(ScrollPositionX(), value);
    Redraw(false);
}

void CodeEditField::setScrollPositionX(int value) {
    changeScrollValues(value, ScrollPosition());
    Redraw(false);
}

// Either bar may be null; the scrolling and range methods test each before using it.
void CodeEditField::SetScrollbars(QScrollBar* horizontal, QScrollBar* vertical) {
    horizontalSB = horizontal;
    verticalSB = vertical;
}

int CodeEditField::CalculateMaxVerticalSB() {
    if (!lines)
        return 0;
    const int visible = MaxVisibleLines();
    // May be negative when folding leaves fewer rows than fit: 10 lines, 4 of them hidden, with
    // room for all give -4. The bar gets 0 then, while the caller gets the raw value.
    const int maximum =
        lines->Count() - (mEnablelinefoldings ? lines->invisibleLines() : 0) - visible;
    if (verticalSB) {
        verticalSB->setMaximum(std::max(0, maximum));
        // One row less than a screenful, so paging with the bar keeps a row of context.
        verticalSB->setPageStep(std::max(0, visible - 1));
    }
    return maximum;
}

int CodeEditField::CalculateMaxHorizontalSB() {
    int maximum = int(lastLongestLinePixels + LineNumOffset() + 150) - width();
    int page = width();
    // Everything fits, so the bar gets no range and is disabled below.
    if (maximum < 1)
        maximum = page = 0;
    if (horizontalSB) {
        horizontalSB->setMaximum(maximum);
        horizontalSB->setPageStep(page);
        horizontalSB->setEnabled(maximum > 0);
        horizontalSB->setSingleStep(8);
    }
    return maximum;
}

void CodeEditField::PageUp() {
    setScrollPosition(std::max(ScrollPosition() - MaxVisibleLines(), 0));
}

void CodeEditField::PageDown() {
    // The line count is only a rough upper bound; changeScrollValues lowers it to the last allowed
    // top row. ScrollEnd relies on the same clamping.
    setScrollPosition(std::min(LineCount(), ScrollPosition() + MaxVisibleLines()));
}

void CodeEditField::ScrollHome() {
    setScrollPosition(0);
}

void CodeEditField::ScrollEnd() {
    setScrollPosition(LineCount());
}

void CodeEditField::LineCountChanged(int count) {
    (void)count;
    // The gutter's width depends on the digits of the line count, as when 999 becomes 1000. It
    // must be dropped before anything asks for it again, and all lines are redrawn because the
    // text may shift sideways.
    mlineNumOffset = 0;
    host().LineCountChanged(lines->Count());
    CalculateMaxVerticalSB();
    InvalidateAllLines();
}

void CodeEditField::MaxLineLengthChanged(int lineIndex) {
    if (lineIndex < 0 || !lines)
        return;
    const auto line = lines->getLine(lineIndex);
    // A change of a single unit is not worth measuring. The stored length stays as it was, so
    // steps add up: from 80, length 81 is passed over and 82 is measured.
    if (!line || std::abs(line->length() - lastLongestLineLength) < 2)
        return;
    lastLongestLineLength = line->length();
    // Measured now: the width of the line's last paint may be older.
    const double w = line->TextWidth(TextStorage, tmpPicture(), mDisplayInvisibleCharacters, line->length());
    if (w == lastLongestLinePixels)
        return;
    lastLongestLinePixels = w;
    host().MaxLineLengthChanged(w);
    CalculateMaxHorizontalSB();
}

// ---- Invalidation and redraw ----

void CodeEditField::InvalidateLine(int index) {
    // Only marks; the drawing happens in the next DrawContents. A negative index stands for the
    // whole view.
    if (index < 0)
        fullRefresh = true;
    else
        invalidLines.insert(index);
}

void CodeEditField::Redraw(bool onlyIfCaretShown) {
    if (mIgnorerepaint || closed || !lines)
        return;
    // A blink changes nothing visible when the caret's line is scrolled away.
    if (onlyIfCaretShown) {
        const int top = lineOfRow(ScrollPosition());
        if (CaretLine() < top || CaretLine() > top + linesOnScreen)
            return;
    }
    // The back buffer is brought up to date even while the widget is hidden. The dirty marks are
    // then kept, as they are cleared only after a repaint.
    DrawContents();
    if (!isVisible())
        return;
    // Only what changed reaches the screen: the repainted rows, the caret
    // where it was and where it is, and a bracket circle to draw or erase.
    if (dirtyAll) {
        repaint();
    } else {
        // The overlays are not in the back buffer, so the old caret and circle vanish when their
        // rectangles are copied from it again.
        QRegion region = dirtyRegion;
        region += lastCaretRect;
        region += caretRect();
        region += lastCircleRect;
        if (blockBeginPosX >= 0) {
            const int th = TextHeight();
            region += QRect(blockBeginPosX - th - 4, blockBeginPosY - th - 3, 2 * th + 8, th + 8);
        }
        if (!region.isEmpty())
            repaint(region);
    }
    // Qt's repaint calls paintEvent before it returns, so the marks have been used by now.
    dirtyRegion = QRegion();
    dirtyAll = false;
}

QRect CodeEditField::caretRect() {
    int x = -1, y = -1;
    // While text is dragged the caret shows the drop position. The real caret takes its line from
    // CaretLine instead of looking it up from the offset.
    const int position = DragSource ? DragTextPos : CaretPos();
    if (position == CaretPos())
        XYAtCharPos(position, CaretLine(), x, y);
    else
        XYAtCharPos(position, x, y);
    const int H = TextHeight();
    // Slightly larger than what PaintCaret fills, which is at most two pixels to the left of x.
    return QRect(x - 3, y - H, 4, H + 1);
}

void CodeEditField::enableBlinker(bool on) {
    if (caretBlinker) {
        if (on)
            caretBlinker->start();
        else
            caretBlinker->stop();
    }
    // Both flags are set together, so the caret appears or disappears with the next drawing and
    // not only at the next tick.
    CaretState = on;
    mCaretShown = on;
}

void CodeEditField::blinkTick() {
    // Shows the state prepared by the tick before, then prepares the opposite one. After
    // enableBlinker(true) the first tick therefore leaves the caret shown and the second hides it.
    mCaretShown = CaretState;
    CaretState = !CaretState;
    Redraw(true);
}

// ---- Drawing ----

namespace {
QColor rgb(RgbColor c) {
    return QColor::fromRgb(QRgb(0xFF000000u | (c & 0xFFFFFF)));
}
}  // namespace

// Updates the back buffer, redrawing only rows that are marked or touched by the old or new
// selection, and records them in dirtyRegion for Redraw. The caret and the bracket circle are left
// to paintOverlays. Needs lines to be set.
void CodeEditField::DrawContents() {
    // At least one pixel each way, since a QImage without area is null and cannot be painted on.
    const int W = std::max(1, width()), Ht = std::max(1, height());
    if (mBackBuffer.isNull() || mBackBuffer.width() != W || mBackBuffer.height() != Ht) {
        mBackBuffer = QImage(W, Ht, QImage::Format_RGB32);
        mBackBuffer.fill(rgb(mBackColor));
        dirtyAll = true;
        // The scroll ranges depend on the widget's size, which has just changed or is used for the
        // first time.
        CalculateMaxHorizontalSB();
        CalculateMaxVerticalSB();
        InvalidateAllLines();
    }
    const int L = LineNumOffset();
    const int H = TextHeight();
    QPainter bp(&mBackBuffer);
    PainterGraphics bg(bp, mTextFont, mTextSize);
    std::unique_ptr<QPainter> gp;
    std::unique_ptr<PainterGraphics> gg;
    if (mDisplayLineNumbers) {
        if (Gutter.isNull() || Gutter.height() != Ht || Gutter.width() != std::max(L, 1)) {
            Gutter = QImage(std::max(L, 1), Ht, QImage::Format_ARGB32_Premultiplied);
            // A new image has undefined pixels; this value makes the test below fill it.
            lastDrawnTopLine = -1;
        }
        gp = std::make_unique<QPainter>(&Gutter);
        gg = std::make_unique<PainterGraphics>(*gp, mLinenumberstextfont, mLinenumberstextsize);
        if (fullRefresh || ScrollPosition() != lastDrawnTopLine) {
            const int F = FoldingOffset();
            gp->fillRect(L - F, 0, F, Ht, rgb(EditFieldGlobals::LighterColor(mGutterBackgroundColor, 10)));
            gp->fillRect(0, 0, Gutter.width() - F, Ht, rgb(mGutterBackgroundColor));
            gp->setPen(rgb(mGutterSeparationLineColor));
            gp->drawLine(L - 1, 0, L - 1, Ht);
            lastDrawnTopLine = ScrollPosition();
            // The whole gutter is new: every row's number must be drawn again.
            fullRefresh = true;
            dirtyAll = true;
        }
    }

    // Without a selection the bounds stay at -1, which is no line's index.
    CharSelection current(-1, -1, -1, -1, mTextselectioncolor);
    if (SelLength() > 0) {
        current.offset = SelStart();
        current.setLength(SelLength());
        current.StartLine = lines->getLineNumberForOffset(SelStart(), 0);
        current.EndLine = lines->getLineNumberForOffset(SelStart() + SelLength(), 0);
    }

    const int h = bg.textHeight();
    const int a = bg.textAscent();
    const int n = lines->Count();
    int first, last;
    if (mEnablelinefoldings) {
        // Folded lines lie between the shown ones, so the last line on screen cannot be reckoned
        // beforehand; the loop runs on until y leaves the widget.
        first = lines->getNumberOfLinesNeededToView(ScrollPosition());
        last = n - 1;
    } else {
        first = ScrollPosition();
        last = std::min(n - 1, ScrollPosition() + MaxVisibleLines());
    }
    // y is the bottom of a row's text, so the first row starts at y - h, which is 0.
    int y = h;
    linesOnScreen = 0;
    for (int i = first; i <= last; ++i) {
        // Hidden lines are counted too, because Redraw and ViewToCharPos add this number to the
        // index of the top line.
        ++linesOnScreen;
        const auto line = lines->getLine(i);
        if (!line)
            continue;
        if (!line->visible)
            continue;
        // Rows of the previously drawn selection are included so that the highlight is erased
        // where the selection has moved away.
        const bool repaint = invalidLines.count(i) || fullRefresh || current.IsLineIndexInRange(i) ||
                             (previouslyDrawnSelection && previouslyDrawnSelection->IsLineIndexInRange(i));
        if (repaint) {
            if (gp)
                drawGutterRow(*gp, *gg, i, *line, y, h);
            drawTextRow(bp, bg, i, *line, y, h, a, current);
            dirtyRegion += QRect(0, y - h, W, H);
        }
        y += H;
        if (Ht < y - h)
            break;
    }
    // Now the top of the first unused row. Below the last line the buffer would otherwise keep old
    // text, for instance after lines were deleted.
    y -= h;
    if (y < Ht) {
        bp.fillRect(0, y, W, Ht - y, rgb(mBackColor));
        dirtyRegion += QRect(0, y, W, Ht - y);
    }

    invalidLines.clear();
    fullRefresh = false;
    previouslyDrawnSelection = current;
    // The block highlight lasts for one drawing. Its line is marked after invalidLines was
    // cleared, or the mark would be lost and the highlight would stay.
    if (MatchingBlockHighlight) {
        InvalidateLine(MatchingBlockHighlight->StartLine);
        MatchingBlockHighlight.reset();
    }
    if (gp) {
        // The graphics object uses the painter, so it goes first, and the painter ends before its
        // image is read. The gutter is drawn after the text to cover what is scrolled to the left
        // beneath it.
        gg.reset();
        gp->end();
        bp.drawImage(0, 0, Gutter);
    }
    if (mDrawFrame) {
        bp.setPen(rgb(mFrameColor));
        bp.setBrush(Qt::NoBrush);
        bp.drawRect(0, 0, W - 1, Ht - 1);
    }
}

// Draws one gutter row in layers: backgrounds, dirty mark, bookmark, number or icon, then the fold
// marker. y is the bottom of the row's text, as in DrawContents.
void CodeEditField::drawGutterRow(QPainter& gp, LineGraphics& gg, int i, const TextLine& line, int y,
                                  int h) {
    const int L = LineNumOffset(), F = FoldingOffset(), H = TextHeight();
    const int T = y - h;
    // One pixel short, so the separation line at L - 1 survives.
    if (mEnablelinefoldings)
        gp.fillRect(L - F, T, F - 1, H, rgb(EditFieldGlobals::LighterColor(mGutterBackgroundColor, 10)));
    if (i == CaretLine()) {
        gp.fillRect(0, T, L - 1 - F, H, rgb(EditFieldGlobals::DarkerColor(mGutterBackgroundColor, 20)));
        gg.setBold(true);
    } else {
        gp.fillRect(0, T, L - 1 - F, H, rgb(mGutterBackgroundColor));
    }
    if (mDisplaydirtylines && line.isDirty)
        gp.fillRect(L - 4, T, 3, H, rgb(mDirtylinescolor));
    if (BookmarkTable.count(i)) {
        QImage picture = host().UseBookmarkIconForLine(i);
        if (picture.isNull())
            picture = BookmarkImage();
        gp.drawImage(0, T + (h - picture.height()) / 2, picture);
    }
    // A line's own icon takes the place of its number.
    if (line.icon().isNull()) {
        const QString number = QString::number(i + 1);
        gg.setForeColor(mLineNumbersColor);
        const double tw = gg.stringWidth(number);
        // Right-aligned two pixels before the folding strip: with L 60, F 14 and a width of 24 the
        // number runs from 20 to 44 and the strip starts at 46.
        const int x = int((L - 2) - tw - F);
        const int baseline = int(y - (H - gg.textAscent()) / 2.0);
        gg.drawString(number, x, baseline);
    } else {
        const QImage& icon = line.icon();
        gp.drawImage(Gutter.width() - icon.width() - 2 - F, T + (h - icon.height()) / 2, icon);
    }
    if (mEnablelinefoldings) {
        QImage marker;
        // A line that both starts and ends a block gets the start marker, so it can still be seen
        // as foldable.
        if (line.isBlockStart)
            marker = line.folded ? BlockFoldedImage() : BlockStartImage();
        else if (line.isBlockEnd)
            marker = BlockEndImage();
        if (!marker.isNull())
            gp.drawImage(L - marker.width() - 1, (y - H) + (H - marker.height()) / 2 + 1, marker);
    }
    // The graphics object serves all rows, so the caret line's bold must not reach the next one.
    gg.setBold(false);
}

// Fills the part of a range that lies on line i. Inner rows are filled right across, the first
// from the range's start, the last up to its end.
void CodeEditField::fillRange(QPainter& bp, const CharSelection& r, int i, int top) {
    const int L = LineNumOffset(), H = TextHeight(), W = mBackBuffer.width();
    const QColor color = rgb(!hasFocus && r.LosesFocus ? EditFieldGlobals::DarkerColor(mBackColor, 30)
                                                       : r.SelectionColor);
    // Correct only for offsets on line i, so each case below asks only for an end that lies on
    // this row.
    auto xAt = [&](int offset) {
        int x = 0, y = 0;
        XYAtCharPos(offset, i, x, y);
        return x;
    };
    auto fill = [&](int x, int w, bool rounded) {
        if (rounded) {
            QPainterPath path;
            path.addRoundedRect(QRectF(x, top, w, H), 4, 4);
            bp.fillPath(path, color);
        } else {
            bp.fillRect(x, top, w, H, color);
        }
    };
    if (r.StartLine < i && i < r.EndLine) {
        fill(L, W, false);
    } else if (i == r.StartLine && r.StartLine != r.EndLine) {
        const int x1 = xAt(r.offset);
        // The extra 10 pixels push the right-hand round corners out of the image, so the range
        // seems to run on to the next row.
        fill(x1, W - x1 + (r.Rounded ? 10 : 0), r.Rounded);
    } else if (i == r.EndLine && r.StartLine != r.EndLine) {
        const int x2 = xAt(r.EndOffset());
        // Starts 10 pixels early for the same effect on the left; the gutter image later covers
        // that part.
        if (r.Rounded)
            fill(L - 10, x2 - L + 10, true);
        else
            fill(L, x2 - L, false);
    } else {
        const int x1 = xAt(r.offset), x2 = xAt(r.EndOffset());
        fill(x1, x2 - x1, r.Rounded);
    }
}

// Paints from back to front: background, highlights, selection, matching block, the host's lower
// layer, text, the host's upper layer. Each step covers the ones before, so their order decides
// what stays visible.
void CodeEditField::drawTextRow(QPainter& bp, LineGraphics& bg, int i, TextLine& line, int y, int h,
                                int a, const CharSelection& selection) {
    const int L = LineNumOffset(), H = TextHeight(), W = mBackBuffer.width();
    const int T = y - h;
    RgbColor color = mBackColor;
    if (!host().UseBackgroundColorForLine(i, color))
        color = mBackColor;
    bp.fillRect(L, T, W - L, H, rgb(color));

    std::vector<std::shared_ptr<CharSelection>> ranges = HighlightedRanges.SelectionsForLine(i);
    line.AppendHighlightedWords(ranges, i);
    for (const auto& r : ranges)
        if (r->IsLineIndexInRange(i))
            fillRange(bp, *r, i, T);
    if (selection.IsLineIndexInRange(i))
        fillRange(bp, selection, i, T);
    if (MatchingBlockHighlight && MatchingBlockHighlight->IsLineIndexInRange(i))
        fillRange(bp, *MatchingBlockHighlight, i, T);

    host().PaintBelowLine(i, bp, L, T, W - L - 1, H);
    // May lie left of the gutter's edge when scrolled; DrawContents draws the gutter over it
    // afterwards.
    const double x0 = LeftMarginOffset() + L - ScrollPositionX();
    line.Paint(TextStorage, bg, x0, T + a, mTextColor, mDisplayInvisibleCharacters, true);
    host().PaintAboveLine(i, bp, L, T, W - L - 1, H);
    // A folded block shows its closing line behind the opening one, leaving room for the trail
    // image. Italic is switched on for this painting only, as the same line object is drawn
    // normally once unfolded.
    if (line.folded) {
        const int end = lines->nextBlockEndLine(i, false);
        if (const auto endLine = end >= 0 ? lines->getLine(end) : nullptr) {
            endLine->italic = true;
            endLine->Paint(TextStorage, bg,
                           x0 + line.TotalWidth() + EditFieldGlobals::BlockFoldedTrailImage().width() + 6,
                           T + a, mTextColor, false, false);
            endLine->italic = false;
        }
    }
    if (SelLength() == 0 && i == CaretLine() && !trailingSuggestion.isEmpty()) {
        bg.setForeColor(0xAAAAAA);
        bg.drawString(trailingSuggestion, AutocompleteSuggestionInsertionX, T + a);
    }
}

// ---- The widget's paint and the overlays ----

void CodeEditField::paintEvent(QPaintEvent* event) {
    // Covers a first paint or a resize that no Redraw came before. While repainting is held back,
    // a buffer of the wrong size is not used and the plain background is shown.
    if (lines && !mIgnorerepaint && (mBackBuffer.isNull() || mBackBuffer.size() != size()))
        DrawContents();
    QPainter g(this);
    if (mBackBuffer.isNull() || mBackBuffer.size() != size()) {
        g.fillRect(rect(), rgb(mBackColor));
        return;
    }
    for (const QRect& r : event->region())
        g.drawImage(r.topLeft(), mBackBuffer, r);
    // Painted on the widget and not into the buffer, so a blink needs no text to be drawn again.
    paintOverlays(g);
}

void CodeEditField::paintOverlays(QPainter& g) {
    lastCircleRect = QRect();
    if (blockBeginPosX >= 0) {
        PaintHighlightedBlock(g);
        const int th = TextHeight();
        lastCircleRect = QRect(blockBeginPosX - th - 4, blockBeginPosY - th - 3, 2 * th + 8, th + 8);
        // The circle is shown for one paint. Its rectangle stays in lastCircleRect, so the next
        // Redraw erases it.
        blockBeginPosX = blockBeginPosY = -1;
    }
    lastCaretRect = caretRect();
    if (mDisplayrightmarginmarker && RightMarginAtPixel() > 0) {
        const int x = RightMarginAtPixel() - ScrollPositionX() + LeftMarginOffset() + LineNumOffset();
        g.drawImage(QRect(x, 0, 1, height()), RightMarginLineImage());
    }
    PaintCaret(DragSource ? DragTextPos : CaretPos(), g);
    host().PaintOver(g);
}

void CodeEditField::PaintCaret(int position, QPainter& g) {
    if (!hasFocus && !DragSource)
        return;
    // A selection hides the caret, except while it is being dragged, when the caret marks the drop
    // position.
    if (SelLength() >= 1 && !DragTextSelection)
        return;
    if (!mCaretShown)
        return;
    int x = 0, y = 0;
    if (position == CaretPos())
        XYAtCharPos(position, CaretLine(), x, y);
    else
        XYAtCharPos(position, x, y);
    // Scrolled out to the left or above the view.
    if (x < 0 || y < 0)
        return;
    const int H = TextHeight();
    const int w = mThickInsertionPoint ? 2 : 1;
    // The line from (x - 1, y - 1) up to (x - 1, y - H + 1), w pixels wide
    // to the left of the character.
    g.fillRect(x - w, y - H + 1, w, H - 1, rgb(mCaretColor));
}

void CodeEditField::PaintHighlightedBlock(QPainter& g) {
    if (!HighlightMatchingBrackets)
        return;
    const QFontMetricsF metrics(PainterGraphics::fontFor(mTextFont, mTextSize));
    const int th = int(metrics.height());
    QPen pen(rgb(0x4444FF));
    pen.setWidth(2);
    g.save();
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    // Centres the ring roughly on the bracket by going back half its width. The ring must stay
    // inside the rectangle recorded by paintOverlays, or parts of it would not be erased.
    const int left = int((blockBeginPosX - 2) - metrics.horizontalAdvance(QLatin1Char('(')) / 2);
    g.drawEllipse(left, blockBeginPosY - th - 1, th + 4, th + 4);
    g.restore();
}

// ---- Printing ----

std::unique_ptr<class CodeEditFieldPrinter> CodeEditField::CodeEditFieldPrinter(QPainter& g) {
    g.setFont(PainterGraphics::fontFor(mTextFont, mTextSize));
    // The word class is needed because this method's name hides the type's. The printer refers to
    // g, the text and the lines, so it must not outlive them, and lines must be set.
    return std::make_unique<class CodeEditFieldPrinter>(g, TextStorage, *lines, mTextColor,
                                                        mDisplayInvisibleCharacters, mTextFont, mTextSize);
}
