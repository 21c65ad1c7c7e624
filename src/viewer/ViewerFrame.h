#pragma once

#include <QColor>
#include <QRect>

// The viewer window's frame without widgets: where its controls sit for a
// window size and splitter position, the splitter's band and drag limits,
// and the two shades drawn from the system's bevel colours.
namespace viewerframe {

// The splitter position the window opens with: the lists end there.
inline constexpr int kStartSplit = 230;

// Window rectangles of the controls that follow the window size or the
// splitter. The tab buttons and navigation buttons keep their places; the
// list tools keep their left edges and sit `toolsTop` from the top.
struct Layout {
    QRect spacer;       // TopNavSpacer
    QRect navBar;       // TopNavBar
    QRect helpTabs;     // HelpTabs
    QRect searchField;  // SearchField
    QRect helpList;     // HelpList
    QRect searchList;   // SearchList
    QRect searchBtn;    // SearchBtn
    QRect indexField;   // IndexField
    QRect indexList;    // IndexList
    QRect grabber;      // VertGrabber
    QRect status;       // StatusLabel
    QRect view;         // HelpView
    int toolsTop = 376;
};

// The layout of a window of width w and height h with the splitter at p.
// Until the splitter is first dragged the status line keeps the width the
// window opened with (it follows the right edge); a drag sets it from the
// splitter.
Layout layout(int w, int h, int p, bool dragged);

// Whether a window point lies in the splitter band: right of the lists,
// left of the page view, below the lists' top edge and inside the window.
bool inSplitterBand(int x, int y, int p, int windowHeight);

// The splitter position for a drag to x in a window of width w: never left
// of the start position, never closer than 220 pixels to the right edge.
int dragPosition(int x, int w);

// The unchosen-tab and hover shade: 50 less in each component (not below 0).
QColor lightShade(const QColor& lightBevel);
// The outline shade: 40 less in each component when all are at least 40,
// else the colour itself.
QColor darkShade(const QColor& darkBevel);

}  // namespace viewerframe
