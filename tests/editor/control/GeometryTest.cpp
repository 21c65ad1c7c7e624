#include "FieldTestSupport.h"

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
    EXPECT_EQ(lineAt(-1), 9);
    field->setScrollPosition(0);
    EXPECT_EQ(lineAt(-50), 0);
    EXPECT_EQ(lineAt(100 * H), 99);
}

TEST_F(GeometryTest, PointsMapToTheNearestSideOfACharacter) {
    field->setText(QStringLiteral("0123456789\nab\r\ncd"));
    const double cw = charWidth();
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
    int x = -7, y = -7;
    field->XYAtCharPos(field->CharPosAtLineNum(6), x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, (6 - 3 + 1) * H);
}

TEST_F(GeometryTest, ScrollRequestsAreClampedAndOnlyChangesAreReported) {
    field->setText(numberedLines(100));
    const int V = field->MaxVisibleLines();
    host.verticalScrolls = host.scrolls = 0;
    field->changeScrollValues(field->ScrollPositionX(), field->ScrollPosition());
    EXPECT_EQ(host.scrolls, 0);
    field->setScrollPosition(1000);
    EXPECT_EQ(field->ScrollPosition(), 100 - V);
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
    ASSERT_GT(longest, 300);
    field->setScrollPositionX(100000);
    EXPECT_EQ(field->ScrollPositionX(), int(longest - 400 + 150));
    field->setText(QStringLiteral("short"));
    field->setScrollPositionX(100000);
    EXPECT_EQ(field->ScrollPositionX(), 0);
}

TEST_F(GeometryTest, ViewToCharPosScrollsTheLineIntoView) {
    field->setText(numberedLines(100) + QStringLiteral(" ") + QString(200, QLatin1Char('y')));
    field->setScrollPosition(40);
    field->ViewToCharPos(20, field->CharPosAtLineNum(20));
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
    field->changeSelection(7, 2);
    field->setScrollPosition(90);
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
    EXPECT_EQ(vertical.pageStep(), 7);
}

TEST_F(GeometryTest, HorizontalBarIsEnabledOnlyWhenTheLongestLineDoesNotFit) {
    QScrollBar horizontal(Qt::Horizontal), vertical(Qt::Vertical);
    field->SetScrollbars(&horizontal, &vertical);
    field->setText(QString(40, QLatin1Char('x')));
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
    QObject::connect(&vertical, &QScrollBar::valueChanged, field.get(),
                     [this](int v) { field->setScrollPosition(v); });
    field->setText(numberedLines(100));
    field->CalculateMaxVerticalSB();
    field->setScrollPosition(30);
    EXPECT_EQ(vertical.value(), 30);
    vertical.setValue(12);
    EXPECT_EQ(field->ScrollPosition(), 12);
}

TEST_F(GeometryTest, WheelScrollsRowsAndFivePixelSteps) {
    field->setText(numberedLines(100) + QString(300, QLatin1Char('z')));
    field->setScrollPositionX(50);
    field->Event_MouseWheel(0, 0, -2, 3);
    EXPECT_EQ(field->ScrollPosition(), 3);
    EXPECT_EQ(field->ScrollPositionX(), 40);
}

TEST_F(GeometryTest, TheGutterWidensWithTheLineCountsDigits) {
    field->setDisplayLineNumbers(true);
    field->setText(numberedLines(99));
    const int narrow = field->LineNumOffset();
    field->AppendText(QStringLiteral("\nline 99"));
    EXPECT_GT(field->LineNumOffset(), narrow);
    ASSERT_FALSE(host.lineCounts.empty());
    EXPECT_EQ(host.lineCounts.back(), 100);
}

TEST_F(GeometryTest, TheLongestLineIsMeasuredAgainOnlyAfterTwoCharacters) {
    field->setText(QString(80, QLatin1Char('m')));
    host.maxLineWidths.clear();
    field->AppendText(QStringLiteral("m"));
    EXPECT_TRUE(host.maxLineWidths.empty());
    field->AppendText(QStringLiteral("m"));
    ASSERT_EQ(host.maxLineWidths.size(), 1u);
    EXPECT_NEAR(host.maxLineWidths[0], 82 * charWidth(), 1.0);
}
