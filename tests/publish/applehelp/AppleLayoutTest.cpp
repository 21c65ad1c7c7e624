/*
 * Checks how appleLayoutState turns options and hover flags into a preview state: which controls
 * are enabled, which shapes are shown, and their colours, places and captions. Apart from the
 * first test, which looks at the state appleLayoutBuilt returns and compares it with a computed
 * one, the tests take default options, change a few through a callback and read the state that
 * comes back. Nothing is shared between the tests, so they can run in any order.
 */
#include "publish/applehelp/AppleLayout.h"

#include <gtest/gtest.h>

namespace {

// Starts from the defaults for a single font, Sans, so the result does not depend on the fonts of
// the machine. The callback edits the options in place; without one, the empty std::function tests
// false and the defaults stay. Hover flags lie outside the options, so a test that needs them sets
// them on the returned value.
AppleLayoutInputs inputs(const std::function<void(AppleOptions&)>& change = {}) {
    AppleLayoutInputs in;
    in.options = AppleOptions::defaults({"Sans"});
    if (change)
        change(in.options);
    return in;
}

// The enabled controls and shown shapes of the logo rule, as one text.
QString logoRule(const PreviewState& s) {
    // Names are joined in the order of the two lists below, controls before shapes. An expected
    // text must keep that order, and a missing or an extra name makes it differ.
    QStringList on;
    for (const char* c : {"LogoTextRadio", "LogoImgRadio", "LogoTextField", "LTextColorLabel", "LTextColorWell",
                          "LTextSizeLabel", "LTextSizeMenu", "LogoImgBtn", "LogoImgFName", "TOCFSizeLabel",
                          "TOCFSizeMenu"})
        if (s.isEnabled(c))
            on << c;
    for (const char* shape : {"TOCTitleLogo", "TOCLogoOval"})
        if (s.shown(shape))
            on << shape;
    return on.join(' ');
}

}  // namespace

TEST(AppleLayout, TheBuiltWindowShowsTheTextTitleABlueChapterAndAWhitePage) {
    const PreviewState s = appleLayoutBuilt();
    EXPECT_EQ(s.order.size(), 10);
    EXPECT_TRUE(s.shown("TOCTitleLogo"));
    EXPECT_FALSE(s.shown("TOCLogoOval"));
    EXPECT_FALSE(s.isEnabled("LogoImgBtn"));
    EXPECT_FALSE(s.isEnabled("LogoImgFName"));
    EXPECT_TRUE(s.isEnabled("AplFontMenu"));
    EXPECT_EQ(s.shape("RectChap").fill, QColor(0, 0, 255));
    EXPECT_EQ(s.shape("RectPage").fill, QColor(255, 255, 255));
    // At the full width the two frames share one dividing line.
    EXPECT_EQ(s.shape("RectTOC").place.right(), s.shape("RectMain").place.left());
    // The built state is the state of the built options, the font menus aside.
    PreviewState fromOptions = appleLayoutState(AppleLayoutInputs{});
    // Removing a name that is not there does nothing, so this works whichever of the two menus a
    // state has enabled.
    fromOptions.enabled.remove("AplFontMenu");
    fromOptions.enabled.remove("SrchFontMenu");
    PreviewState built = s;
    built.enabled.remove("AplFontMenu");
    built.enabled.remove("SrchFontMenu");
    EXPECT_EQ(fromOptions.enabled, built.enabled);
}

TEST(AppleLayout, TheLogoControlsFollowTheModeTheRemovalAndTheFlavour) {
    const QString all = "LogoTextRadio LogoImgRadio";
    struct Case {
        bool image, removed;
        int flavour;
        QString expected;
    };
    // Removal wins over the mode: with the logo removed, text and image mode give the same text.
    // Flavour 1 drops the size controls in every mode, so flavour 1 with the logo removed leaves
    // nothing at all.
    const Case cases[] = {
        {false, false, 0,
         all + " LogoTextField LTextColorLabel LTextColorWell LTextSizeLabel LTextSizeMenu TOCFSizeLabel "
               "TOCFSizeMenu TOCTitleLogo"},
        {false, false, 1, all + " LogoTextField LTextColorLabel LTextColorWell TOCTitleLogo"},
        {true, false, 0, all + " LogoImgBtn LogoImgFName TOCFSizeLabel TOCFSizeMenu TOCLogoOval"},
        {true, false, 1, all + " LogoImgBtn LogoImgFName TOCLogoOval"},
        {false, true, 0, "TOCFSizeLabel TOCFSizeMenu"},
        {true, true, 0, "TOCFSizeLabel TOCFSizeMenu"},
        {false, true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("image %1 removed %2 flavour %3").arg(c.image).arg(c.removed).arg(c.flavour).toStdString());
        const PreviewState s = appleLayoutState(inputs([&](AppleOptions& o) {
            o.logoImage = c.image;
            o.removeLogo = c.removed;
            o.htmlFlavour = c.flavour;
        }));
        EXPECT_EQ(logoRule(s), c.expected);
    }
}

TEST(AppleLayout, ColoursIconsBorderAndFontMenusFollowTheirOptions) {
    PreviewState s = appleLayoutState(inputs([](AppleOptions& o) {
        o.tocbgcolor = "#112233";
        o.toctextcolor = "#445566";
        o.toclinkcolor = "#778899";
        o.headtitlecolor = "#AABBCC";
        o.tocIcon = 3;
        o.frameBorder = true;
        o.useAppleFont = true;
    }));
    EXPECT_EQ(s.shape("RectTOC").fill, QColor(0x11, 0x22, 0x33));
    // The last column of this place is 606 + 67 - 1 = 672, as QRect::right() counts it. The gap of
    // two checked below therefore puts the main frame at 675: 675 - 672 - 1 = 2.
    EXPECT_EQ(s.shape("RectTOC").place, QRect(606, 101, 67, 91));
    for (const char* label : {"TOCIDLabel", "ChapIDLabel", "PageIDLabel"})
        EXPECT_EQ(s.shape(label).textColor, QColor(0x44, 0x55, 0x66)) << label;
    EXPECT_EQ(s.shape("TOCTitleLogo").textColor, QColor(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(s.shape("RectChap").fill, QColor(153, 0, 153));
    // Only the Apple font switch was turned on, so the search font menu must stay disabled.
    EXPECT_TRUE(s.isEnabled("AplFontMenu"));
    EXPECT_FALSE(s.isEnabled("SrchFontMenu"));
    // The link colour shows nowhere until the pointer rests on a label.
    for (const QString& name : s.order)
        EXPECT_NE(s.shape(name).textColor, QColor(0x77, 0x88, 0x99)) << name.toStdString();
    // A frame border opens a gap of two pixels between the frames.
    EXPECT_EQ(s.shape("RectMain").place.left() - s.shape("RectTOC").place.right() - 1, 2);

    // Removed icons keep the chosen colour for when they come back.
    s = appleLayoutState(inputs([](AppleOptions& o) {
        o.removeIcons = true;
        o.tocIcon = 1;
    }));
    EXPECT_FALSE(s.shown("RectChap"));
    EXPECT_FALSE(s.shown("RectPage"));
    EXPECT_FALSE(s.isEnabled("TOCIconMenu"));
    EXPECT_FALSE(s.isEnabled("TOCIconLabel"));
    EXPECT_EQ(s.shape("RectChap").fill, QColor(0, 204, 0));

    // Indexed by tocIcon, 0 to 4. Index 3 is the (153, 0, 153) already seen above, and index 1 the
    // colour kept while the icons were removed.
    const QColor fills[] = {{0, 0, 255}, {0, 204, 0}, {204, 102, 0}, {153, 0, 153}, {204, 0, 0}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(appleLayoutState(inputs([i](AppleOptions& o) { o.tocIcon = i; })).shape("RectChap").fill, fills[i]);
}

TEST(AppleLayout, TheLogoOvalIsGreyOnceALogoIsSetWhateverTheMode) {
    for (bool image : {false, true}) {
        const PreviewState s = appleLayoutState(inputs([image](AppleOptions& o) {
            o.logoImage = image;
            o.logoFile = "/somewhere/logo.gif";
        }));
        // No file is created at the path, so the fill follows from a logo name being set and the
        // caption from the last part of the path. In text mode the oval is hidden, yet it still
        // gets its fill.
        EXPECT_EQ(s.shape("TOCLogoOval").fill, QColor(153, 153, 153));
        EXPECT_EQ(s.captions.value("LogoImgFName"), "logo.gif");
    }
    EXPECT_EQ(appleLayoutState(inputs()).shape("TOCLogoOval").fill, QColor(255, 255, 255));
}

TEST(AppleLayout, AHoveredLabelTakesTheLinkColourUnderlined) {
    AppleLayoutInputs in = inputs([](AppleOptions& o) {
        o.toctextcolor = "#010203";
        o.toclinkcolor = "#0000CC";
    });
    in.hoverChapter = true;
    PreviewState s = appleLayoutState(in);
    EXPECT_EQ(s.shape("ChapIDLabel").textColor, QColor(0, 0, 0xCC));
    EXPECT_TRUE(s.shape("ChapIDLabel").underline);
    EXPECT_EQ(s.shape("PageIDLabel").textColor, QColor(1, 2, 3));
    EXPECT_FALSE(s.shape("PageIDLabel").underline);
    // The same inputs are used again with the flags swapped, so the chapter label has to fall back
    // to the text colour instead of keeping its hovered look.
    in.hoverChapter = false;
    in.hoverPage = true;
    s = appleLayoutState(in);
    EXPECT_EQ(s.shape("ChapIDLabel").textColor, QColor(1, 2, 3));
    EXPECT_TRUE(s.shape("PageIDLabel").underline);
}
