/*
 * Pins the pixel arithmetic of the viewer's frame: where a window size and a splitter position put
 * the widgets, how far a drag may go, which points lie on the splitter, and how shades come from a
 * colour. The split of 480 that dragPosition yields at width 700 is also fed to layout and
 * inSplitterBand.
 */
#include "viewer/ViewerFrame.h"

#include <gtest/gtest.h>

using namespace viewerframe;

TEST(ViewerFrame, OpeningLayout) {
    // The numbers fit a start split of 230: the view begins at split + 10 = 240, is 700 - 240 =
    // 460 wide and ends, like the lists, at 400 - 30 = 370.
    const Layout l = layout(700, 400, kStartSplit, false);
    EXPECT_EQ(l.spacer, QRect(0, 0, 240, 4));
    EXPECT_EQ(l.navBar, QRect(108, 4, 132, 32));
    EXPECT_EQ(l.helpTabs, QRect(-1, 44, 232, 331));
    EXPECT_EQ(l.searchField, QRect(5, 44, 190, 22));
    EXPECT_EQ(l.helpList, QRect(-1, 44, 231, 326));
    EXPECT_EQ(l.searchList, QRect(-1, 72, 231, 298));
    EXPECT_EQ(l.searchBtn, QRect(200, 44, 30, 22));
    EXPECT_EQ(l.indexField, QRect(5, 44, 225, 22));
    EXPECT_EQ(l.indexList, QRect(-1, 72, 231, 298));
    EXPECT_EQ(l.grabber, QRect(233, 200, 3, 24));
    EXPECT_EQ(l.status, QRect(243, 375, 442, 20));
    EXPECT_EQ(l.view, QRect(240, 0, 460, 370));
    EXPECT_EQ(l.toolsTop, 376);
    // Anchors: the lists and view stretch, the status line and tools move down.
    const Layout big = layout(900, 501, kStartSplit, false);
    EXPECT_EQ(big.helpList, QRect(-1, 44, 231, 427));
    EXPECT_EQ(big.view, QRect(240, 0, 660, 471));
    EXPECT_EQ(big.status, QRect(243, 476, 642, 20));
    // Half the height, rounded down: 501 / 2 gives 250.
    EXPECT_EQ(big.grabber.top(), 250);
    EXPECT_EQ(big.toolsTop, 477);
}

TEST(ViewerFrame, DragLimitsAndLayout) {
    // The upper limit is width - 220, so 480 at 700. The lower limit of 230 is applied first: at
    // width 420, 229 becomes 230, while 230 is cut to 200.
    const struct {
        int w, x, p;
    } cases[] = {
        {700, 100, 230}, {700, 230, 230}, {700, 231, 231}, {700, 480, 480},
        {700, 600, 480}, {700, -5, 230},  {420, 230, 200}, {420, 300, 200},
        {420, 229, 230}, {450, 500, 230},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dragPosition(c.x, c.w), c.p) << c.w << " " << c.x;
    const Layout l = layout(700, 400, 480, true);
    EXPECT_EQ(l.helpList.width(), 481);
    EXPECT_EQ(l.helpTabs.width(), 482);
    EXPECT_EQ(l.searchField.width(), 440);
    EXPECT_EQ(l.searchBtn.left(), 450);
    EXPECT_EQ(l.indexField.width(), 475);
    EXPECT_EQ(l.grabber.left(), 483);
    EXPECT_EQ(l.view, QRect(490, 0, 210, 370));
    EXPECT_EQ(l.spacer.width(), 490);
    EXPECT_EQ(l.navBar.width(), 382);
    EXPECT_EQ(l.status, QRect(493, 375, 191, 20));
}

TEST(ViewerFrame, SplitterBand) {
    // For a split of 230 the band covers x 231 to 239, and y from 45 to height - 1.
    const struct {
        int x, y;
        bool in;
    } cases[] = {
        {231, 44, false}, {231, 45, true}, {239, 45, true}, {240, 100, false},
        {230, 100, false}, {235, 399, true}, {235, 400, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inSplitterBand(c.x, c.y, kStartSplit, 400), c.in) << c.x << "," << c.y;
    EXPECT_TRUE(inSplitterBand(481, 45, 480, 400));
    EXPECT_FALSE(inSplitterBand(235, 45, 480, 400));
}

TEST(ViewerFrame, Shades) {
    EXPECT_EQ(lightShade(QColor(255, 255, 255)), QColor(205, 205, 205));
    // Each channel loses 50 and stops at 0, so 30 becomes 0.
    EXPECT_EQ(lightShade(QColor(30, 120, 60)), QColor(0, 70, 10));
    EXPECT_EQ(darkShade(QColor(160, 160, 160)), QColor(120, 120, 120));
    EXPECT_EQ(darkShade(QColor(40, 50, 60)), QColor(0, 10, 20));
    // darkShade takes off 40 but does not clamp: a red of 39 leaves the whole colour as it was.
    EXPECT_EQ(darkShade(QColor(39, 100, 100)), QColor(39, 100, 100));
}
