#pragma once

#include "publish/applehelp/AppleOptions.h"
#include "publish/common/PreviewShapes.h"

// The inputs beyond the options that the mock-up depends on.
struct AppleLayoutInputs {
    AppleOptions options;
    // The pointer rests on the mock-up's "Chapter" / "Page" label.
    bool hoverChapter = false;
    bool hoverPage = false;
};

// The mock-up and dependent controls as the window builds them, before any
// option is applied (the font menus enabled, the text title shown).
PreviewState appleLayoutBuilt();

// The state for the inputs: the mock-up's ten shapes, the enabled state of
// the controls that follow other options, and the caption of
// `LogoImgFName`. Pure: the same inputs give the same state, in whatever
// order the author or the settings loader reached them.
PreviewState appleLayoutState(const AppleLayoutInputs& inputs);
