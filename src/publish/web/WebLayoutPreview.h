#pragma once

#include "publish/common/PreviewShapes.h"
#include "publish/web/WebOptions.h"

#include <QColor>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

// What the window shows for one set of options, beyond the options' own
// controls: the preview's twenty shapes, the enabled state of the controls
// that depend on other options, and the captions that follow the options
// (`LogoImgRadio`, `LogoMarginLabel`, `LogoImgFName`).
using WebLayoutState = PreviewState;

// The inputs beyond the options that the preview depends on.
struct WebLayoutInputs {
    WebOptions options;
    // A logo-kind choice has been made since the window was built (the
    // margin label keeps the layout's "Logo Margin" until then).
    bool logoKindChosen = false;
    // The pointer rests on the preview's "Chapter" / "Page" link.
    bool hoverChapter = false;
    bool hoverPage = false;
};

// The preview as the window builds it, before any option is applied.
WebLayoutState webLayoutBuilt();

// The state for the inputs. Pure: the same inputs give the same state, in
// whatever order the author or the settings loader reached them.
WebLayoutState webLayoutState(const WebLayoutInputs& inputs);

// The fill of the four toolbar button shapes for a `HeadBtnMenu` index;
// invalid for an index outside the menu.
QColor toolbarButtonFill(int index);
