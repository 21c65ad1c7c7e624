/*
 * Computes the viewer window's control rectangles, splitter limits and shades from plain numbers,
 * keeping no state; the splitter's hit test reads its edges from the same layout.
 */
#include "viewer/ViewerFrame.h"

#include <algorithm>

namespace viewerframe {

namespace {

// The window size the controls are placed for.
constexpr int kWidth = 700;
constexpr int kHeight = 400;

}  // namespace

Layout layout(int w, int h, int p, bool dragged) {
    // Negative below 400 high, so the stretching heights shrink too.
    const int dh = h - kHeight;
    Layout l;
    l.spacer = QRect(0, 0, p + 10, 4);
    l.navBar = QRect(108, 4, p + 10 - 108, 32);
    l.helpTabs = QRect(-1, 44, p + 2, 331 + dh);
    l.searchField = QRect(5, 44, p - 40, 22);
    l.helpList = QRect(-1, 44, p + 1, 326 + dh);
    l.searchList = QRect(-1, 72, p + 1, 298 + dh);
    l.searchBtn = QRect(p - 30, 44, 30, 22);
    l.indexField = QRect(5, 44, p - 5, 22);
    l.indexList = QRect(-1, 72, p + 1, 298 + dh);
    l.grabber = QRect(p + 3, h / 2, 3, 24);
    // At p = 230 and w = 700 the width is 442 before a drag and 441 after.
    l.status = QRect(p + 13, 375 + dh, dragged ? w - (p + 29) : 442 + (w - kWidth), 20);
    l.view = QRect(p + 10, 0, w - (p + 10), 370 + dh);
    l.toolsTop = 376 + dh;
    return l;
}

bool inSplitterBand(int x, int y, int p, int windowHeight) {
    // The width and drag flag passed here don't affect the edges tested: p = 230 gives x from 231
    // to 239.
    const Layout l = layout(kWidth, windowHeight, p, true);
    return x >= l.helpList.width() && x < l.view.left() && y > l.helpList.top() && y < windowHeight;
}

int dragPosition(int x, int w) {
    if (x < kStartSplit)
        return kStartSplit;
    return x > w - 220 ? w - 220 : x;
}

QColor lightShade(const QColor& c) {
    return QColor(std::max(0, c.red() - 50), std::max(0, c.green() - 50), std::max(0, c.blue() - 50));
}

QColor darkShade(const QColor& c) {
    // One component below 40 leaves all three unchanged: (39, 200, 200) stays as it is.
    if (c.red() >= 40 && c.green() >= 40 && c.blue() >= 40)
        return QColor(c.red() - 40, c.green() - 40, c.blue() - 40);
    return QColor(c.red(), c.green(), c.blue());
}

}  // namespace viewerframe
