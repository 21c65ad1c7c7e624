/*
 * Renders the edit field and compares single pixels or counts of differing pixels with the colours
 * expected. Most tests set text and colours, move the selection or caret, call Redraw(false) to
 * bring the field's buffer up to date, then take a picture with shot(). Sample points come from
 * the field's own layout, through xOf() for columns and TextHeight() for rows, so they follow the
 * font in use. Two tests read backBuffer() directly, and a few check only marker images, range
 * lists or the pointer shape.
 */
#include "FieldTestSupport.h"

#include "editor/model/EditFieldGlobals.h"

#include <QPixmap>

class PaintTest : public FieldTest {
protected:
    QImage shot() { return field->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // QImage::pixel returns an opaque alpha byte for RGB32, so the mask is needed to compare with
    // plain colours: 0xFF3399FF becomes 0x3399FF.
    static RgbColor at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
    // Gives only the column. A caller looking at a lower row has to add the row's own y, for
    // example 2 * H + 1 for the third row.
    int xOf(int offset) {
        int x = 0, y = 0;
        field->XYAtCharPos(offset, x, y);
        return x;
    }
    // Pixels of a colour other than the background in a rectangle.
    static int ink(const QImage& image, QRect r, RgbColor background) {
        int n = 0;
        // QRect's right() and bottom() are inclusive, hence the <= in both loops: QRect(0, 0, 12,
        // 2) visits 24 pixels.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += at(image, x, y) != background;
        return n;
    }
};

TEST_F(PaintTest, SelectedCharactersShowTheSelectionColourDimmedWithoutFocus) {
    field->setText(QStringLiteral("hello world"));
    field->Event_GotFocus();
    field->setSelLength(0);
    // Offsets 1 to 3 are selected, so the pixel at offset 2 lies inside the selection and the one
    // at offset 6 outside it.
    field->changeSelection(1, 3);
    field->Redraw(false);
    const int x = xOf(2) + 2;
    EXPECT_EQ(at(shot(), x, 1), 0x3399FFu);
    EXPECT_EQ(at(shot(), xOf(6) + 2, 1), 0xFFFFFFu);
    field->Event_LostFocus();
    // The same pixel is read again: without the focus the selection is the background darkened by
    // 30, not the selection colour.
    EXPECT_EQ(at(shot(), x, 1), EditFieldGlobals::DarkerColor(0xFFFFFF, 30));
    // The cleared selection leaves no trace.
    field->Event_GotFocus();
    field->setSelStart(0);
    EXPECT_EQ(at(shot(), x, 1), 0xFFFFFFu);
}

TEST_F(PaintTest, TheCaretShowsAfterOneBlinkTickAndGoesAfterTheNext) {
    field->setCaretColor(0xFF0000);
    field->setText(QStringLiteral("hello"));
    field->Event_GotFocus();
    field->setSelStart(2);
    // The caret is looked for one pixel left of the boundary before offset 2, halfway down the
    // first row.
    const int x = xOf(2) - 1, y = field->TextHeight() / 2;
    // The tick is called by hand, so the caret's phase changes at a known point instead of with
    // elapsed time.
    field->blinkTick();
    EXPECT_EQ(at(shot(), x, y), 0xFF0000u);
    // Expose events do not blink.
    EXPECT_EQ(at(shot(), x, y), 0xFF0000u);
    field->blinkTick();
    EXPECT_NE(at(shot(), x, y), 0xFF0000u);
    EXPECT_NE(at(shot(), x, y), 0xFF0000u);
    field->blinkTick();
    EXPECT_EQ(at(shot(), x, y), 0xFF0000u);
    // A selection hides it, and so does the loss of the focus.
    field->changeSelection(1, 2);
    field->Redraw(false);
    // The caret colour is passed as the background, so ink() counts the pixels that are not caret.
    // The rectangle is 2 wide and y high; with y = 8 all 16 pixels must differ from red.
    EXPECT_EQ(ink(shot(), QRect(x - 1, 1, 2, y), 0xFF0000), 2 * y);
    // The selection is collapsed first, so that it cannot be what hides the caret in the check
    // after the focus is lost.
    field->setSelStart(2);
    field->Event_LostFocus();
    EXPECT_NE(at(shot(), x, y), 0xFF0000u);
}

TEST_F(PaintTest, LineNumbersEndTwoPixelsShortOfTheFoldingColumn) {
    field->setGutterBackgroundColor(0xDDDDDD);
    field->setLineNumbersColor(0x000000);
    field->setDisplayLineNumbers(true);
    field->setEnableLineFoldings(true);
    field->setText(QStringLiteral("a\nb\nc"));
    field->setSelStart(4);  // the caret on line 2
    field->Redraw(false);
    const int L = field->LineNumOffset(), F = field->FoldingOffset(), H = field->TextHeight();
    const QImage image = shot();
    // Line 1's number: ink right up to L - 2 - F, none after it.
    int rightmost = -1;
    // The scan runs to L - F, two pixels beyond where the number may end, so ink that strays into
    // the gap is found.
    for (int x = 0; x < L - F; ++x)
        for (int y = 0; y < H; ++y)
            if (at(image, x, y) != 0xDDDDDD)
                rightmost = std::max(rightmost, x);
    // With L = 40 and F = 12 the last ink must fall in columns 22 to 25. If nothing was drawn,
    // rightmost stays at -1 and the lower bound fails.
    EXPECT_LE(rightmost, L - 2 - F - 1);
    EXPECT_GE(rightmost, L - 2 - F - 4);
    // The caret line's number is bold on the gutter colour darkened by 20.
    const RgbColor darker = EditFieldGlobals::DarkerColor(0xDDDDDD, 20);
    EXPECT_EQ(at(image, 1, 2 * H + 1), darker);
    EXPECT_EQ(at(image, 1, H + 1), 0xDDDDDDu);
    const int boldInk = ink(image, QRect(0, 2 * H, L - F - 1, H), darker);
    field->setSelStart(0);
    field->Redraw(false);
    const int plainInk = ink(shot(), QRect(0, 2 * H, L - F - 1, H), 0xDDDDDD);
    EXPECT_GT(boldInk, plainInk);
}

TEST_F(PaintTest, HighlightedRangesMarkTheirLinesAndPaintFromStartToEnd) {
    field->setText(numberedLines(10));
    field->Redraw(false);
    const int start = field->CharPosAtLineNum(2) + 3;
    const int end = field->CharPosAtLineNum(4) + 2;
    field->HighlightCharacterRange(start, end - start, 0x00FF00, false);
    // The lines are checked before Redraw, while they still wait to be repainted.
    EXPECT_TRUE(field->invalidLines.count(2));
    EXPECT_TRUE(field->invalidLines.count(4));
    field->Redraw(false);
    const int H = field->TextHeight();
    const QImage image = shot();
    EXPECT_EQ(at(image, xOf(start) + 1, 2 * H + 1), 0x00FF00u);
    EXPECT_EQ(at(image, xOf(start) - 2, 2 * H + 1), 0xFFFFFFu);
    // On the middle line the colour reaches the far right. Column 390 has to exist in the picture,
    // so the field must stay wider than that.
    EXPECT_EQ(at(image, 390, 3 * H + 1), 0x00FF00u);
    EXPECT_EQ(at(image, 1, 4 * H + 1), 0x00FF00u);
    EXPECT_EQ(at(image, xOf(end) + 2, 4 * H + 1), 0xFFFFFFu);

    // A negative start or a negative length is refused, and the one range already there stays.
    field->HighlightCharacterRange(-1, 5, 0xFF0000, false);
    field->HighlightCharacterRange(3, -5, 0xFF0000, false);
    EXPECT_EQ(field->highlightedRanges().SelectionCount(), 1);
    // An edit clears them.
    field->Insert(0, QStringLiteral("x"));
    EXPECT_EQ(field->highlightedRanges().SelectionCount(), 0);
}

TEST_F(PaintTest, HighlightCharacterRangeStopsAtTheEndOfTheText) {
    field->setText(QString(100, QLatin1Char('a')));
    // 95 + 10 would end at 105 in a text of 100 characters, so the range is cut to a length of 5.
    field->HighlightCharacterRange(95, 10, 0x00FF00, false);
    ASSERT_EQ(field->highlightedRanges().Selections().size(), 1u);
    EXPECT_EQ(field->highlightedRanges().Selections()[0]->length(), 5);
    // A start equal to the text length has nothing to cover, so no empty range is added.
    field->HighlightCharacterRange(100, 1, 0x00FF00, false);
    EXPECT_EQ(field->highlightedRanges().Selections().size(), 1u);
    field->invalidLines.clear();
    field->ClearHighlightedCharacterRanges();
    EXPECT_TRUE(field->fullRefresh);
}

TEST_F(PaintTest, MarkersAre12By12AndAMissingOneIsTransparent) {
    for (const QImage& marker : {CodeEditField::BlockStartImage(), CodeEditField::BlockEndImage(),
                                 CodeEditField::BlockFoldedImage(), CodeEditField::BookmarkImage(),
                                 EditFieldGlobals::BlockFoldedTrailImage()}) {
        EXPECT_EQ(marker.size(), QSize(12, 12));
        // Counts the pixels that are not black once the image is opaque, so a marker that came out
        // blank and black would fail.
        EXPECT_GT(ink(marker.convertToFormat(QImage::Format_RGB32), marker.rect(), 0), 0);
    }
    // An unknown name still yields an image of the usual size, not a null one, and its sampled
    // pixel has alpha 0.
    const QImage missing = CodeEditField::MarkerPicture(QStringLiteral("noSuchMarker"));
    EXPECT_EQ(missing.size(), QSize(12, 12));
    EXPECT_EQ(qAlpha(missing.pixel(5, 5)), 0);
}

TEST_F(PaintTest, MaskedPicturesTakeTheirOpacityFromTheRightHalf) {
    // The left half holds the colours and the right half the mask, so a source 4 wide gives a
    // picture 2 wide. Pixel (x, y) takes its opacity from mask pixel (x + 2, y).
    QImage source(4, 2, QImage::Format_RGB32);
    source.fill(0xFF0000);
    source.setPixel(2, 0, 0xFFFFFF);  // white: transparent
    source.setPixel(3, 0, 0x000000);  // black: opaque
    source.setPixel(2, 1, 0x808080);  // grey: half
    source.setPixel(3, 1, 0x000000);
    const QImage picture = EditFieldGlobals::loadMaskedPicture(source).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(2, 2));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(1, 0)), 255);
    // Opacity is the inverse of the mask's grey: 255 - 128 = 127, with a tolerance of 2 for
    // rounding.
    EXPECT_NEAR(qAlpha(picture.pixel(0, 1)), 127, 2);
    EXPECT_TRUE(EditFieldGlobals::loadMaskedPicture(QImage()).isNull());
    // Case is ignored: "Hel" and "hel" agree, then "l" and "p" differ, which gives 3.
    EXPECT_EQ(EditFieldGlobals::LongestCommonPrefixIndex(QStringLiteral("Hello"), QStringLiteral("help")), 3);
    EXPECT_EQ(EditFieldGlobals::LongestCommonPrefixIndex(QStringLiteral("ab"), QString()), 0);
}

TEST_F(PaintTest, AFoldedLineShowsItsTrailAndTheBlocksLastLine) {
    field->setSyntaxDefinition(braceDefinition());
    field->setText(QStringLiteral("a {\n\tb\n\t}\nc"));
    colour();
    field->setEnableLineFoldings(true);
    field->setDisplayLineNumbers(true);
    field->ToggleLineFold(0);
    field->Redraw(false);
    const int H = field->TextHeight();
    // Offset 3 is the line break after "a {", so this is the column where the visible text of the
    // folded line ends.
    const int textEnd = xOf(3);
    const QImage image = shot();
    // With a trail 12 wide, it fills textEnd + 3 to textEnd + 14, and the closing text starts at
    // textEnd + 18.
    const int trail = EditFieldGlobals::BlockFoldedTrailImage().width();
    EXPECT_GT(ink(image, QRect(textEnd + 3, 0, trail, H), 0xFFFFFF), 0);
    // "}" in italics 3 pixels after the trail, without its tab.
    EXPECT_GT(ink(image, QRect(textEnd + trail + 6, 0, int(charWidth()), H), 0xFFFFFF), 0);
    // The line after the block takes the second row.
    EXPECT_EQ(field->LineNumAtCharPos(field->CharPosAtXY(50, H + 1)), 3);
}

TEST_F(PaintTest, MatchingBracketRangeShowsForOnePaint) {
    field->HighlightMatchingBracketsMode = 1;
    field->BracketHighlightColor = 0xFFFF00;
    field->setText(QStringLiteral("(ab)"));
    field->Event_GotFocus();
    field->setSelStart(0);
    // Painting is held off during the move because the highlight lasts for one paint only. A
    // repaint inside moveCaretRight could use it up before it is checked.
    field->setIgnoreRepaint(true);
    field->moveCaretRight();  // passes "(": its partner lights up
    field->setIgnoreRepaint(false);
    ASSERT_TRUE(field->MatchingBlockHighlight);
    field->Redraw(false);
    EXPECT_EQ(at(shot(), xOf(3) + 1, 1), 0xFFFF00u);
    // Painting has already cleared the flag, although the picture still shows the highlight until
    // the next Redraw.
    EXPECT_FALSE(field->MatchingBlockHighlight);
    field->Redraw(false);
    EXPECT_EQ(at(shot(), xOf(3) + 1, 1), 0xFFFFFFu);
}

TEST_F(PaintTest, RedrawPaintsNothingWhileRepaintIsIgnored) {
    field->setText(QStringLiteral("abc"));
    field->Redraw(false);
    field->setIgnoreRepaint(true);
    field->setBackColor(0x00FF00);
    // The buffer is read directly because shot() sends the widget through a paint. The point (200,
    // 200) lies well away from the short text in the first row.
    EXPECT_EQ(at(field->backBuffer(), 200, 200), 0xFFFFFFu);
    field->setIgnoreRepaint(false);
    field->Redraw(false);
    EXPECT_EQ(at(field->backBuffer(), 200, 200), 0x00FF00u);
}

TEST_F(PaintTest, WithoutFoldingAtMostOneRowMoreThanFitsIsWalked) {
    field->setText(numberedLines(200));
    field->setScrollPosition(20);
    field->Redraw(false);
    // The extra row is for a line only partly in view. The count depends on the height of the
    // field, not on the 200 lines of text.
    EXPECT_EQ(field->linesOnScreenCount(), field->MaxVisibleLines() + 1);
    // A new size makes a new buffer and repaints everything.
    field->resize(300, 200);
    field->Redraw(false);
    EXPECT_EQ(field->backBuffer().size(), QSize(300, 200));
    EXPECT_EQ(field->linesOnScreenCount(), field->MaxVisibleLines() + 1);
}

TEST_F(PaintTest, BookmarksShowTheHostsPictureOrTheStandardOne) {
    struct Marks : RecordingHost {
        QImage UseBookmarkIconForLine(int line) override {
            if (line != 2)
                return QImage();
            QImage red(10, 10, QImage::Format_RGB32);
            red.fill(0xFF0000);
            return red;
        }
    } marks;
    field->setHost(&marks);
    field->setGutterBackgroundColor(0xDDDDDD);
    field->setDisplayLineNumbers(true);
    field->setText(numberedLines(5));
    // The table is filled directly, so the lines have to be invalidated by hand before Redraw.
    field->BookmarkTable = {1, 2};
    field->InvalidateAllLines();
    field->Redraw(false);
    const int H = field->TextHeight();
    const QImage image = shot();
    EXPECT_EQ(at(image, 2, 2 * H + H / 2), 0xFF0000u);
    EXPECT_GT(ink(image, QRect(0, H, 12, H), 0xDDDDDD), 0);
    EXPECT_EQ(ink(image, QRect(0, 3 * H, 4, H), 0xDDDDDD), 0);
    // marks is a local object, so the fixture's host must be put back before it goes out of scope.
    // The checks above are EXPECT and not ASSERT, so this line is reached even when one fails.
    field->setHost(&host);
}

// A line's icon stands in the gutter in place of its number.
TEST_F(PaintTest, ALineIconStandsInPlaceOfItsNumber) {
    field->setGutterBackgroundColor(0xDDDDDD);
    field->setDisplayLineNumbers(true);
    field->setText(numberedLines(5));
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(0x00FF00);
    field->setLineIcon(1, green);
    field->Redraw(false);
    const int H = field->TextHeight();
    const int L = field->LineNumOffset();
    // Pixels of the gutter band of a line: green, and neither green nor
    // the gutter's colour (a number's ink).
    auto band = [&](const QImage& image, int line, int& greens, int& others) {
        // Both counters start again on each call, so the same two variables can serve several
        // lines in turn.
        greens = others = 0;
        for (int y = line * H; y < (line + 1) * H; ++y)
            for (int x = 0; x < L - 2; ++x) {
                const RgbColor c = at(image, x, y);
                greens += c == 0x00FF00u;
                others += c != 0x00FF00u && c != 0xDDDDDDu;
            }
    };
    int greens = 0, others = 0;
    QImage image = shot();
    band(image, 1, greens, others);
    // All 8 x 8 = 64 pixels are found, so the icon is neither scaled nor cut off.
    EXPECT_EQ(greens, 64);
    EXPECT_EQ(others, 0);
    band(image, 2, greens, others);
    EXPECT_EQ(greens, 0);
    EXPECT_GT(others, 0);
    field->ClearLineIcons();
    field->Redraw(false);
    band(shot(), 1, greens, others);
    EXPECT_EQ(greens, 0);
    EXPECT_GT(others, 0);  // its number is back
}

TEST_F(PaintTest, ThePointerIsAnArrowOverTheGutter) {
    field->setDisplayLineNumbers(true);
    field->setText(QStringLiteral("abc"));
    const int L = field->LineNumOffset();
    // Column L itself still belongs to the gutter; the text pointer begins at L + 1.
    field->Event_MouseMove(L, 5);
    EXPECT_EQ(field->cursor().shape(), Qt::ArrowCursor);
    field->Event_MouseMove(L + 1, 5);
    EXPECT_EQ(field->cursor().shape(), Qt::IBeamCursor);
}
