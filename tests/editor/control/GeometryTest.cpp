/*
 * Checks how the field turns points into character offsets and back, and how it limits, reports
 * and shares its scroll position. Row heights and character widths are mostly read from the field
 * at run time, so expectations are written as multiples of them, while the view's 400 pixel width
 * and the 150 pixels of slack to the right are fixed numbers. A typical test sets the text first,
 * then the scroll position or selection, and only then asks for positions, since the answers
 * depend on what is scrolled where. The tests on long lines judge cost by static counters of
 * measured characters, measured strings and scanned units, which outlive a test and so are zeroed
 * or read beforehand.
 */
#include "FieldTestSupport.h"

#include "editor/model/PainterGraphics.h"

#include <QScrollBar>
#include <cmath>

class GeometryTest : public FieldTest {};

TEST_F(GeometryTest, PointsMapToRowsFromTheTopRow) {
    field->setText(numberedLines(100));
    const int H = field->TextHeight();
    field->setScrollPosition(10);
    ASSERT_EQ(field->ScrollPosition(), 10);
    auto lineAt = [&](int y) { return field->LineNumAtCharPos(field->CharPosAtXY(5, y)); };
    EXPECT_EQ(lineAt(0), 10);
    EXPECT_EQ(lineAt(H - 1), 10);
    EXPECT_EQ(lineAt(H), 11);
    // A point above the view maps to the line scrolled out just above it, not to the top row.
    EXPECT_EQ(lineAt(-1), 9);
    field->setScrollPosition(0);
    // With nothing above or below to map to, points outside the text stop at the first and the
    // last line.
    EXPECT_EQ(lineAt(-50), 0);
    EXPECT_EQ(lineAt(100 * H), 99);
}

TEST_F(GeometryTest, PointsMapToTheNearestSideOfACharacter) {
    field->setText(QStringLiteral("0123456789\nab\r\ncd"));
    const double cw = charWidth();
    // With a character width of 9.2, for example, this is 55 - 4.5 = 50.5, so 51 is the first
    // pixel that goes to offset 6 and 50 the last that goes to 5.
    const double threshold = int(6 * cw) - int(cw) / 2.0;  // the middle of the character at 5
    const int after = int(std::ceil(threshold));
    EXPECT_EQ(field->CharPosAtXY(after, 1), 6);
    EXPECT_EQ(field->CharPosAtXY(after - 1, 1), 5);
    EXPECT_EQ(field->CharPosAtXY(-30, 1), 0);
    // Right of a line's text: its end, never inside the line end.
    const int H = field->TextHeight();
    EXPECT_EQ(field->CharPosAtXY(390, H + 1), 13);
    EXPECT_EQ(field->CharPosAtXY(390, 1), 10);
}

TEST_F(GeometryTest, XYAtCharPosGivesTheLeftEdgeAndTheRowBottom) {
    field->setLeftMarginOffset(5);
    field->setText(numberedLines(100));
    field->setScrollPosition(3);
    const int H = field->TextHeight();
    // Start values that neither result can equal, so a call that leaves them unset fails.
    int x = -7, y = -7;
    field->XYAtCharPos(field->CharPosAtLineNum(6), x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, (6 - 3 + 1) * H);
}

TEST_F(GeometryTest, ScrollRequestsAreClampedAndOnlyChangesAreReported) {
    field->setText(numberedLines(100));
    const int V = field->MaxVisibleLines();
    // Setting the text may scroll too, so counting starts here. The counts are not reset again and
    // the totals below cover both requests past the end.
    host.verticalScrolls = host.scrolls = 0;
    field->changeScrollValues(field->ScrollPositionX(), field->ScrollPosition());
    EXPECT_EQ(host.scrolls, 0);
    field->setScrollPosition(1000);
    EXPECT_EQ(field->ScrollPosition(), 100 - V);
    // Drops the repaint requested by the real scroll above, so that the check on fullRefresh
    // concerns the next call alone.
    field->invalidLines.clear();
    field->fullRefresh = false;
    field->changeScrollValues(0, 1001);  // differs, but clamps back
    EXPECT_EQ(host.verticalScrolls, 2);
    EXPECT_EQ(host.scrolls, 2);
    EXPECT_FALSE(field->fullRefresh);
    field->changeScrollValues(-20, field->ScrollPosition());
    EXPECT_EQ(field->ScrollPositionX(), 0);
}

TEST_F(GeometryTest, HorizontalScrollStopsAtTheLongestLinePlusSlack) {
    field->setText(QString(300, QLatin1Char('x')));
    const double longest = field->longestLinePixels();
    // Keeps the limit below above zero, as it is the longest line less 250 pixels.
    ASSERT_GT(longest, 300);
    field->setScrollPositionX(100000);
    // The limit leaves 150 pixels free after the longest line: one of 2520 pixels in a view of 400
    // stops at 2270.
    EXPECT_EQ(field->ScrollPositionX(), int(longest - 400 + 150));
    field->setText(QStringLiteral("short"));
    field->setScrollPositionX(100000);
    // Here the same sum is negative, and the position stays at 0.
    EXPECT_EQ(field->ScrollPositionX(), 0);
}

TEST_F(GeometryTest, ViewToCharPosScrollsTheLineIntoView) {
    field->setText(numberedLines(100) + QStringLiteral(" ") + QString(200, QLatin1Char('y')));
    field->setScrollPosition(40);
    field->ViewToCharPos(20, field->CharPosAtLineNum(20));
    // A line above the view becomes the top row.
    EXPECT_EQ(field->ScrollPosition(), 20);
    const int shown = field->linesOnScreenCount();
    field->ViewToCharPos(80, field->CharPosAtLineNum(80));
    EXPECT_EQ(field->ScrollPosition(), 80 - shown + 2);
    // A character right of the edge ends 150 pixels left of it.
    const int end = field->TextLength();
    field->ViewToCharPos(99, end);
    int x = 0, y = 0;
    field->XYAtCharPos(end, x, y);
    EXPECT_NEAR(x, 400 - 150, 1);
}

TEST_F(GeometryTest, ASelectionSetBeforeTheFirstPaintKeepsTheCaretInView) {
    TestField fresh;
    fresh.resize(400, 300);
    fresh.setTextFont(QStringLiteral("DejaVu Sans Mono"));
    fresh.setTextSize(14);
    fresh.setText(numberedLines(100));  // not opened: nothing is painted
    // The count of painted lines is still 0, so the view height has to come from MaxVisibleLines
    // for the caret's line to be placed.
    ASSERT_EQ(fresh.linesOnScreenCount(), 0);
    fresh.setSelStart(fresh.CharPosAtLineNum(60));
    EXPECT_LE(fresh.ScrollPosition(), 60);
    EXPECT_GE(fresh.ScrollPosition() + fresh.MaxVisibleLines() - 1, 60);
}

TEST_F(GeometryTest, PagingMovesTheViewWithinTheDocument) {
    const int H = field->TextHeight();
    field->resize(400, 20 * H);
    field->setText(numberedLines(100));
    ASSERT_EQ(field->MaxVisibleLines(), 20);
    // Paging moves the view only; this selection is checked again after all the scrolling.
    field->changeSelection(7, 2);
    field->setScrollPosition(90);
    // The last top row is 100 - 20 = 80, which also stops the page down from 70 below.
    EXPECT_EQ(field->ScrollPosition(), 80);
    field->setScrollPosition(70);
    field->PageDown();
    EXPECT_EQ(field->ScrollPosition(), 80);
    field->setScrollPosition(5);
    field->PageUp();
    EXPECT_EQ(field->ScrollPosition(), 0);
    field->ScrollEnd();
    EXPECT_EQ(field->ScrollPosition(), 80);
    field->ScrollHome();
    EXPECT_EQ(field->ScrollPosition(), 0);
    EXPECT_EQ(field->SelStart(), 7);
    EXPECT_EQ(field->SelLength(), 2);
    field->setText(numberedLines(5));
    field->ScrollEnd();
    // Five lines in a view of 20 would give -15, so the end is the top.
    EXPECT_EQ(field->ScrollPosition(), 0);
}

TEST_F(GeometryTest, FoldedLinesTakeNoRows) {
    const int H = field->TextHeight();
    field->resize(400, 20 * H);
    QStringList lines{QStringLiteral("start {")};
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("inner");
    lines << QStringLiteral("}");
    for (int i = 0; i < 68; ++i)
        lines << QStringLiteral("after");
    field->setSyntaxDefinition(braceDefinition());
    field->setText(lines.join(QLatin1Char('\n')));
    colour();
    field->setEnableLineFoldings(true);
    field->ToggleLineFold(0);
    ASSERT_EQ(field->lineManager()->invisibleLines(), 31);
    field->ScrollEnd();
    // Scroll positions count visible rows, not document lines: 69 rows are left, and 20 of them
    // fill the view, which gives 49.
    EXPECT_EQ(field->ScrollPosition(), 100 - 31 - 20);
    // The row of a line below the fold counts visible lines only.
    int x = 0, y = 0;
    field->ScrollHome();
    field->XYAtCharPos(field->CharPosAtLineNum(40), x, y);
    EXPECT_EQ(y, (40 - 31 + 1) * H);
    EXPECT_EQ(field->LineNumAtCharPos(field->CharPosAtXY(5, 2 * H + 1)), 33);
}

TEST_F(GeometryTest, VerticalBarGetsAtLeastZeroTheComputedMaximumMayBeNegative) {
    const int H = field->TextHeight();
    field->resize(400, 8 * H);
    QScrollBar horizontal(Qt::Horizontal), vertical(Qt::Vertical);
    field->SetScrollbars(&horizontal, &vertical);
    field->setSyntaxDefinition(braceDefinition());
    field->setText(QStringLiteral("a {\n1\n2\n3\n}\n5\n6\n7\n8\n9"));
    colour();
    field->setEnableLineFoldings(true);
    field->ToggleLineFold(0);
    ASSERT_EQ(field->MaxVisibleLines(), 8);
    EXPECT_EQ(field->CalculateMaxVerticalSB(), -2);
    EXPECT_EQ(vertical.maximum(), 0);
    // A page is one row less than the view, so a row stays in sight across a page.
    EXPECT_EQ(vertical.pageStep(), 7);
}

TEST_F(GeometryTest, HorizontalBarIsEnabledOnlyWhenTheLongestLineDoesNotFit) {
    QScrollBar horizontal(Qt::Horizontal), vertical(Qt::Vertical);
    field->SetScrollbars(&horizontal, &vertical);
    field->setText(QString(40, QLatin1Char('x')));
    // The narrowest whole width at which the line and its slack leave less than one pixel to
    // scroll; one pixel narrower gives a maximum of 1.
    const int fits = int(field->longestLinePixels() + 150);
    field->resize(fits, 300);
    EXPECT_EQ(field->CalculateMaxHorizontalSB(), 0);
    EXPECT_FALSE(horizontal.isEnabled());
    EXPECT_EQ(horizontal.pageStep(), 0);
    field->resize(fits - 1, 300);
    EXPECT_EQ(field->CalculateMaxHorizontalSB(), 1);
    EXPECT_TRUE(horizontal.isEnabled());
    EXPECT_EQ(horizontal.maximum(), 1);
    EXPECT_EQ(horizontal.singleStep(), 8);
}

TEST_F(GeometryTest, ScrollBarsFollowTheFieldAndTheHostAssignsThemBack) {
    QScrollBar horizontal(Qt::Horizontal), vertical(Qt::Vertical);
    field->SetScrollbars(&horizontal, &vertical);
    // Closes the loop as a host would: the field sets the bar, and the bar's signal sets the field
    // again with the same value, which has to settle.
    QObject::connect(&vertical, &QScrollBar::valueChanged, field.get(),
                     [this](int v) { field->setScrollPosition(v); });
    field->setText(numberedLines(100));
    // A QScrollBar clamps its value to its range, so the range must cover the 100 lines before 30
    // can show up in the bar.
    field->CalculateMaxVerticalSB();
    field->setScrollPosition(30);
    EXPECT_EQ(vertical.value(), 30);
    vertical.setValue(12);
    EXPECT_EQ(field->ScrollPosition(), 12);
}

TEST_F(GeometryTest, WheelScrollsRowsAndFivePixelSteps) {
    field->setText(numberedLines(100) + QString(300, QLatin1Char('z')));
    // The long last line gives the room to scroll sideways, so 50 is not clamped.
    field->setScrollPositionX(50);
    field->Event_MouseWheel(0, 0, -2, 3);
    EXPECT_EQ(field->ScrollPosition(), 3);
    // Two steps back at five pixels each take 50 to 40, while the three vertical steps move three
    // whole rows.
    EXPECT_EQ(field->ScrollPositionX(), 40);
}

TEST_F(GeometryTest, TheGutterWidensWithTheLineCountsDigits) {
    field->setDisplayLineNumbers(true);
    field->setText(numberedLines(99));
    const int narrow = field->LineNumOffset();
    // The hundredth line takes the count from two digits to three.
    field->AppendText(QStringLiteral("\nline 99"));
    EXPECT_GT(field->LineNumOffset(), narrow);
    ASSERT_FALSE(host.lineCounts.empty());
    EXPECT_EQ(host.lineCounts.back(), 100);
}

TEST_F(GeometryTest, TheLongestLineIsMeasuredAgainOnlyAfterTwoCharacters) {
    field->setText(QString(80, QLatin1Char('m')));
    // Leaves only the widths reported by the two appends.
    host.maxLineWidths.clear();
    field->AppendText(QStringLiteral("m"));
    EXPECT_TRUE(host.maxLineWidths.empty());
    field->AppendText(QStringLiteral("m"));
    ASSERT_EQ(host.maxLineWidths.size(), 1u);
    // The report after the second character covers both, 82 characters and not 81.
    EXPECT_NEAR(host.maxLineWidths[0], 82 * charWidth(), 1.0);
}

// A point on a long single-word line (a data URI) maps to its offset with
// work that grows with the line, not with its square (counted in measured
// characters); the far end, the middle and the start all map back to where
// they are drawn.
TEST_F(GeometryTest, PointsOnALongSingleWordLineMapQuickly) {
    QString word;
    while (word.size() < 30000)
        word += QStringLiteral("abcdefghij");
    field->setText(QStringLiteral("x\n") + word + QStringLiteral("\ny"));
    const int start = 2, end = 2 + int(word.size());
    const int H = field->TextHeight();
    // Everything from here to the end of the test counts against one budget.
    PainterGraphics::charactersMeasured = 0;
    field->changeSelection(end, 0);  // scrolled to the line's end
    for (int offset : {end, end - 1, end - 7, end - 25}) {
        int x = 0, y = 0;
        field->XYAtCharPos(offset, x, y);
        ASSERT_GT(x, 0);
        ASSERT_LT(x, field->width());
        // One pixel inside the left edge belongs to the character's own offset, and the last
        // pixels before its right edge to the next offset.
        EXPECT_EQ(field->CharPosAtXY(x + 1, H + 1), offset);
        if (offset < end) {
            EXPECT_EQ(field->CharPosAtXY(x + int(charWidth()) - 1, H + 1), offset + 1);
        }
    }
    EXPECT_EQ(field->CharPosAtXY(field->width() - 1, H + 1), end);
    field->changeSelection(start + 15000, 0);
    int x = 0, y = 0;
    field->XYAtCharPos(start + 15000, x, y);
    EXPECT_EQ(field->CharPosAtXY(x + 1, H + 1), start + 15000);
    // Down from the line above lands in the long line at the same column.
    field->changeSelection(0, 0);
    field->key(TestField::KeyAction::Right);
    field->key(TestField::KeyAction::Down);
    // Right puts the caret after the x, at column 1, and Down keeps that column.
    EXPECT_EQ(field->CaretPos(), start + 1);
    // The budget is 120000 characters. Measuring the text before each candidate offset anew would
    // take about 30000 * 30000 / 2, or 450 million.
    EXPECT_LE(PainterGraphics::charactersMeasured, 4 * word.size());
}

// Typing on a one-line minified page of a megabyte measures the runs the
// key changed and the ones that show, not the line's hundreds of
// thousands of runs; the line's width stays that of its text.
TEST_F(GeometryTest, TypingOnALongMinifiedLineMeasuresOnlyWhatChangedAndShows) {
    auto def = std::make_shared<HighlightDefinition>();
    ASSERT_TRUE(def->loadFromXmlFile(QStringLiteral(QP_FIXTURES_DIR "/editor/model/html-definition.xml")));
    field->setSyntaxDefinition(def);
    const QString unit = QStringLiteral("<p class=\"c\">word and more</p>");
    QString page;
    while (page.size() < 1000000)
        page += unit;
    field->setText(page);
    colour();
    // Paints once before counting, so the first key is not charged for the first paint.
    field->grab();
    field->changeSelection(int(unit.size()) + 15, 0);  // inside the second "word"
    // At most one run for each character that shows.
    const int visibleRuns = int(field->width() / charWidth()) + 1;
    for (int k = 0; k < 20; ++k) {
        // One counter is zeroed and the other read before the key, so each key is held to its own
        // limit.
        PainterGraphics::stringsMeasured = 0;
        const qint64 scannedBefore = HighlightDefinition::unitsScanned;
        if (k % 4 == 3)
            field->key(TestField::KeyAction::Backspace);
        else
            field->type(QStringLiteral("x"));
        colour();
        field->grab();
        EXPECT_LE(PainterGraphics::stringsMeasured, 2 + visibleRuns) << "key " << k;
        // The line is coloured again around the key, not over its length.
        EXPECT_LE(HighlightDefinition::unitsScanned - scannedBefore, 4096) << "key " << k;
    }
    // Of the 20 keys every fourth is a Backspace: 15 typed less 5 removed leaves ten.
    page.insert(int(unit.size()) + 15, QString(10, QLatin1Char('x')));
    EXPECT_EQ(field->Text(), page);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    int x = 0, y = 0;
    field->XYAtCharPos(int(page.size()), x, y);
    // Where the line's first character is drawn, left of the view once scrolled; taking it off x
    // leaves the width of the text alone.
    const int x0 = field->LeftMarginOffset() + field->LineNumOffset() - field->ScrollPositionX();
    // The width kept up to date over the edits must match one fresh measurement of the whole page.
    // The font here has to be the field's own for the two to compare.
    EXPECT_NEAR(x - x0, QFontMetricsF(font).horizontalAdvance(page), 1.0);
}

// The caret of a long line of many words stays on its text: widths are
// added in double, so the end of the line is where the text ends.
TEST_F(GeometryTest, TheCaretStaysOnTheTextOfALongLineOfManyWords) {
    QString text;
    while (text.size() < 300000)
        text += QStringLiteral("ab ");
    field->setText(text);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    const double whole = QFontMetricsF(font).horizontalAdvance(text);
    // Makes the line long enough to tell: from 2097152 on a float moves in steps of 0.25, and
    // rounding like that over 100000 words could add up to far more than the pixel allowed below.
    ASSERT_GT(whole, 2e6);
    field->changeSelection(int(text.size()), 0);
    int x = 0, y = 0;
    field->XYAtCharPos(int(text.size()), x, y);
    const int x0 = field->LeftMarginOffset() + field->LineNumOffset() - field->ScrollPositionX();
    EXPECT_NEAR(x - x0, whole, 1.0);
}

// A point on a character that is more than one unit (a letter with its
// mark, a pair outside the BMP) goes to its nearer side, never inside it.
TEST_F(GeometryTest, PointsOnGraphemesGoToTheirNearerSide) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    // Both clusters are two units long, so offset 2 lies inside them and only 1 and 3 may come
    // back.
    for (const QString& cluster : {QStringLiteral("e\u0301"), clef}) {
        field->setText(QStringLiteral("a") + cluster + QStringLiteral("b"));
        const int after = 1 + int(cluster.size());
        int left = 0, right = 0, y = 0;
        field->XYAtCharPos(1, left, y);
        field->XYAtCharPos(after, right, y);
        // Keeps the points two pixels either side of the middle within the cluster.
        ASSERT_GT(right - left, 3);
        const int middle = (left + right) / 2;
        EXPECT_EQ(field->CharPosAtXY(middle + 2, 1), after) << cluster.size();
        EXPECT_EQ(field->CharPosAtXY(right - 1, 1), after) << cluster.size();
        EXPECT_EQ(field->CharPosAtXY(middle - 2, 1), 1) << cluster.size();
        EXPECT_EQ(field->CharPosAtXY(left + 1, 1), 1) << cluster.size();
    }
}
