/*
 * Checks what the web publisher's preview works out from a set of options: which shapes show,
 * their fills and text colours, which controls are enabled and what some captions read. Most tests
 * build inputs with defaultsWith, change only the options they are about, pass them to
 * webLayoutState and look the results up by object name. A shape's own visible flag and
 * shown(name) are separate answers, since a shape can be marked visible while the toolbar it
 * belongs to is gone. The tests work on plain state objects and share only constants, so their
 * order does not matter.
 */
#include "publish/web/WebLayoutPreview.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The tweak runs after the defaults are in place, so it sets only what differs. It is called
// before this function returns, so a lambda may capture a table row by reference. Without an
// argument the function object is empty and is not called.
WebLayoutInputs defaultsWith(const std::function<void(WebOptions&)>& tweak = {}) {
    WebLayoutInputs in;
    in.options = WebOptions::defaults();
    if (tweak)
        tweak(in.options);
    return in;
}

// This order is also the order of shownPlaceholders' result, so expected lists must follow it.
const QStringList kPlaceholders{"HeadTitleLabel", "HeadLogoOval", "TOCTitleLabel", "TOCLogoOval"};

// Returns a list, not one name, so that two placeholders showing at once make a comparison fail
// instead of going unnoticed.
QStringList shownPlaceholders(const WebLayoutState& s) {
    QStringList shown;
    for (const QString& name : kPlaceholders)
        if (s.shown(name))
            shown.append(name);
    return shown;
}

}  // namespace

// webLayoutBuilt takes no options, webLayoutState is given the default ones; both must give the
// same picture, or the preview would change as soon as untouched options are applied.
TEST(WebLayoutPreview, BuiltLookEqualsTheDefaultsLook) {
    const WebLayoutState built = webLayoutBuilt();
    const WebLayoutState defaults = webLayoutState(defaultsWith());
    // The count is asserted first because the loop below would pass without a single check on an
    // empty list.
    ASSERT_EQ(built.order.size(), 20);
    EXPECT_EQ(built.order, defaults.order);
    for (const QString& name : built.order) {
        // Shapes are looked up by name in both states, so a difference in stacking order is
        // reported once above and does not spoil these comparisons.
        const PreviewShape& a = built.shape(name);
        const PreviewShape& b = defaults.shape(name);
        EXPECT_EQ(a.visible, b.visible) << name.toStdString();
        EXPECT_EQ(a.fill, b.fill) << name.toStdString();
        EXPECT_EQ(a.borderBottomRight, b.borderBottomRight) << name.toStdString();
        EXPECT_EQ(a.textColor, b.textColor) << name.toStdString();
    }
    EXPECT_EQ(built.enabled, defaults.enabled);
    EXPECT_EQ(built.captions, defaults.captions);
    EXPECT_EQ(shownPlaceholders(built), QStringList{"HeadTitleLabel"});
    // The first tab's lower right edge takes tocbgcolor, white by default, so it merges with the
    // contents pane; the buttons keep a dark edge there.
    EXPECT_EQ(built.shape("RecTab1").borderBottomRight, QColor(255, 255, 255));
    EXPECT_EQ(built.shape("RectBtn1").borderBottomRight, QColor(0x33, 0x33, 0x33));
}

// Resulting state of the logo options: which placeholder shows and whether
// the margin controls are enabled.
TEST(WebLayoutPreview, LogoPlaceholderTable) {
    struct Row {
        bool removeLogo, removeToolbar, image;
        const char* shown;  // empty: none
        bool margin;
    };
    // All eight combinations of the three options. Removing the logo wins over everything;
    // otherwise the toolbar decides between the Head and TOC placeholders and the image flag
    // between label and oval. With logo kept, toolbar removed and an image chosen, TOCLogoOval
    // shows and the margin is disabled.
    const Row rows[] = {
        {true, false, false, "", false},  {true, false, true, "", false},
        {true, true, false, "", false},   {true, true, true, "", false},
        {false, false, false, "HeadTitleLabel", true}, {false, false, true, "HeadLogoOval", true},
        {false, true, false, "TOCTitleLabel", false},  {false, true, true, "TOCLogoOval", false},
    };
    for (const Row& r : rows) {
        const WebLayoutState s = webLayoutState(defaultsWith([&](WebOptions& o) {
            o.removeLogo = r.removeLogo;
            o.removeToolbar = r.removeToolbar;
            o.logoImage = r.image;
        }));
        const QString label = QStringLiteral("logo %1 toolbar %2 image %3").arg(r.removeLogo).arg(r.removeToolbar).arg(r.image);
        // The empty string has to become an empty list: a QStringList built from it would hold one
        // empty entry and never equal "nothing shown".
        EXPECT_EQ(shownPlaceholders(s), QString(r.shown).isEmpty() ? QStringList() : QStringList{r.shown})
            << label.toStdString();
        // The margin applies only to a logo in the toolbar, so both the logo and the toolbar must
        // be kept.
        EXPECT_EQ(s.isEnabled("LogoMarginLabel"), r.margin) << label.toStdString();
        EXPECT_EQ(s.isEnabled("LogoMarginMenu"), r.margin) << label.toStdString();
        // Radios exactly while the logo is not removed; text and image controls by kind.
        EXPECT_EQ(s.isEnabled("LogoTextRadio"), !r.removeLogo);
        EXPECT_EQ(s.isEnabled("LogoImgRadio"), !r.removeLogo);
        EXPECT_EQ(s.isEnabled("LogoTextField"), !r.removeLogo && !r.image);
        EXPECT_EQ(s.isEnabled("LTextColorWell"), !r.removeLogo && !r.image);
        // The size menu also depends on the HTML flavour, which stays at its default here;
        // RemoveIconsAndFlavour varies it.
        EXPECT_EQ(s.isEnabled("LTextSizeMenu"), !r.removeLogo && !r.image);
        EXPECT_EQ(s.isEnabled("LogoImgBtn"), !r.removeLogo && r.image);
        EXPECT_EQ(s.isEnabled("LogoImgFName"), !r.removeLogo && r.image);
    }
}

TEST(WebLayoutPreview, ToolbarTable) {
    struct Row {
        bool removeToolbar, removeButtons;
        // frame stands for the toolbar and its tabs, buttons for the four button shapes,
        // buttonMenu for the colour choice of those buttons, and group for the controls that
        // depend on the toolbar alone.
        bool frame, buttons, buttonMenu, group;
        const char* caption;
    };
    // The caption's width follows the room left for the image: 400 beside the buttons, 500 without
    // them, 150 once the toolbar is removed. The last two rows agree because the buttons option
    // has no effect without a toolbar.
    const Row rows[] = {
        {false, false, true, true, true, true, "Image (W=400, H=30)"},
        {false, true, true, false, false, true, "Image (W=500, H=30)"},
        {true, false, false, false, false, false, "Image (W=150)"},
        {true, true, false, false, false, false, "Image (W=150)"},
    };
    for (const Row& r : rows) {
        const WebLayoutState s = webLayoutState(defaultsWith([&](WebOptions& o) {
            o.removeToolbar = r.removeToolbar;
            o.removeToolbarButtons = r.removeButtons;
        }));
        const std::string label = "toolbar " + std::to_string(r.removeToolbar) + " buttons " +
                                  std::to_string(r.removeButtons);
        EXPECT_EQ(s.shown("RectHead"), r.frame) << label;
        for (const char* tab : {"RecTab1", "RecTab2", "RecTab3"})
            EXPECT_EQ(s.shown(tab), r.frame) << label;
        for (const char* b : {"RectBtn1", "RectBtn2", "RectBtn3", "RectBtn4"})
            EXPECT_EQ(s.shown(b), r.buttons) << label;
        EXPECT_EQ(s.isEnabled("HeadBtnLabel"), r.buttonMenu) << label;
        EXPECT_EQ(s.isEnabled("HeadBtnMenu"), r.buttonMenu) << label;
        // RmvHeadBtnsCheck belongs to this group, not to the button menu: it must stay enabled
        // while the buttons are removed, or they could not be brought back.
        for (const char* c : {"RmvHeadBtnsCheck", "HeadColorLabel", "HeadColorWell", "HeadTabLabel", "HeadTabWell",
                              "HeadHeightLabel", "HeadHeightField", "TabLangLabel", "TabLangPresets",
                              "TabLangCField", "TabLangIField", "TabLangSField"})
            EXPECT_EQ(s.isEnabled(c), r.group) << label << " " << c;
        EXPECT_EQ(s.captions.value("LogoImgRadio"), r.caption) << label;
    }
}

// The toolbar hides its shapes through shown() and leaves each shape's visible flag as its own
// options set it, so no earlier state has to be remembered.
TEST(WebLayoutPreview, HidingTheToolbarKeepsItsShapesOwnVisibility) {
    const WebLayoutState s = webLayoutState(defaultsWith([](WebOptions& o) {
        o.removeToolbar = true;
        o.removeToolbarButtons = false;
    }));
    EXPECT_FALSE(s.shown("RectBtn1"));
    EXPECT_TRUE(s.shape("RectBtn1").visible);       // shows again with the toolbar
    EXPECT_TRUE(s.shape("HeadTitleLabel").visible);  // the title is the chosen logo
    EXPECT_FALSE(s.shape("HeadLogoOval").visible);
}

TEST(WebLayoutPreview, ButtonAndChapterIconFills) {
    // Indexed by headButtons: option 2, for example, must fill all four buttons with 255, 204,
    // 102.
    const QColor buttons[] = {{204, 204, 204}, {102, 153, 255}, {255, 204, 102},
                              {204, 255, 153}, {204, 153, 255}, {255, 153, 153}};
    for (int i = 0; i < 6; ++i) {
        const WebLayoutState s = webLayoutState(defaultsWith([i](WebOptions& o) { o.headButtons = i; }));
        for (const char* b : {"RectBtn1", "RectBtn2", "RectBtn3", "RectBtn4"})
            EXPECT_EQ(s.shape(b).fill, buttons[i]) << i;
    }
    const QColor books[] = {{0, 0, 255}, {0, 204, 0}, {204, 102, 0}, {153, 0, 153}, {204, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        const WebLayoutState s = webLayoutState(defaultsWith([i](WebOptions& o) { o.tocIcon = i; }));
        EXPECT_EQ(s.shape("RectChap").fill, books[i]) << i;
        // The page icon stays white whichever chapter icon is chosen.
        EXPECT_EQ(s.shape("RectPage").fill, QColor(255, 255, 255)) << i;
    }
    // No selection: the fills stay as built.
    const WebLayoutState none = webLayoutState(defaultsWith([](WebOptions& o) {
        o.headButtons = -1;
        o.tocIcon = -1;
    }));
    // Entry 0 of each table is also the built colour, so -1 and 0 give the same fills.
    EXPECT_EQ(none.shape("RectBtn3").fill, buttons[0]);
    EXPECT_EQ(none.shape("RectChap").fill, books[0]);
}

TEST(WebLayoutPreview, RemoveIconsAndFlavour) {
    for (const bool remove : {false, true}) {
        const WebLayoutState s = webLayoutState(defaultsWith([&](WebOptions& o) {
            o.removeIcons = remove;
            // An icon other than the first, so that the fill checked below shows the option was
            // applied even while the icons are hidden.
            o.tocIcon = 3;
        }));
        EXPECT_EQ(s.shown("RectChap"), !remove);
        EXPECT_EQ(s.shown("RectPage"), !remove);
        EXPECT_EQ(s.isEnabled("TOCIconLabel"), !remove);
        EXPECT_EQ(s.isEnabled("TOCIconMenu"), !remove);
        EXPECT_EQ(s.shape("RectChap").fill, QColor(153, 0, 153));  // the chosen colour is kept
    }
    struct Row {
        int flavour;
        bool image, removeLogo;
        bool tocSize, logoSize;
    };
    // The contents size needs flavour 0; the logo size needs flavour 0 and a text logo that is not
    // removed. The third row, flavour 0 with an image, therefore enables the first and disables
    // the second.
    const Row rows[] = {
        {0, false, false, true, true}, {1, false, false, false, false}, {0, true, false, true, false},
        {0, false, true, true, false}, {1, true, true, false, false},
    };
    for (const Row& r : rows) {
        const WebLayoutState s = webLayoutState(defaultsWith([&](WebOptions& o) {
            o.htmlFlavour = r.flavour;
            o.logoImage = r.image;
            o.removeLogo = r.removeLogo;
        }));
        EXPECT_EQ(s.isEnabled("TOCFSizeLabel"), r.tocSize);
        EXPECT_EQ(s.isEnabled("TOCFSizeMenu"), r.tocSize);
        EXPECT_EQ(s.isEnabled("LTextSizeLabel"), r.logoSize);
        EXPECT_EQ(s.isEnabled("LTextSizeMenu"), r.logoSize);
        // The flavour never touches the text title itself.
        EXPECT_EQ(s.isEnabled("LogoTextField"), !r.image && !r.removeLogo);
    }
}

TEST(WebLayoutPreview, ColoursReachTheirShapes) {
    // Six different colours, so that an option reaching the wrong shape cannot pass by chance.
    const WebLayoutState s = webLayoutState(defaultsWith([](WebOptions& o) {
        o.tocbgcolor = "#112233";
        o.toctextcolor = "#445566";
        o.toclinkcolor = "#778899";
        o.headbgcolor = "#AA0000";
        o.headtabcolor = "#00BB00";
        o.headtitlecolor = "#0000CC";
    }));
    EXPECT_EQ(s.shape("RectTOC").fill, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(s.shape("RecTab1").fill, QColor(0x11, 0x22, 0x33));
    // The lower right edge follows the tab's fill, while the upper left edge keeps its fixed grey.
    EXPECT_EQ(s.shape("RecTab1").borderBottomRight, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(s.shape("RecTab1").borderTopLeft, QColor(0x66, 0x66, 0x66));
    // toclinkcolor is set as well but must not appear here: it is for hovering only.
    for (const char* l : {"TOCIDLabel", "ChapIDLabel", "PageIDLabel"}) {
        EXPECT_EQ(s.shape(l).textColor, QColor(0x44, 0x55, 0x66)) << l;
        EXPECT_FALSE(s.shape(l).underline) << l;
    }
    EXPECT_EQ(s.shape("RectHead").fill, QColor(0xAA, 0, 0));
    EXPECT_EQ(s.shape("RecTab2").fill, QColor(0, 0xBB, 0));
    EXPECT_EQ(s.shape("RecTab3").fill, QColor(0, 0xBB, 0));
    // The hidden title placeholder takes the title colour too.
    EXPECT_EQ(s.shape("HeadTitleLabel").textColor, QColor(0, 0, 0xCC));
    EXPECT_EQ(s.shape("TOCTitleLabel").textColor, QColor(0, 0, 0xCC));
    EXPECT_EQ(s.shape("MainIDLabel").textColor, QColor(0, 0, 0));

    WebLayoutInputs hover = defaultsWith([](WebOptions& o) {
        o.toctextcolor = "#445566";
        o.toclinkcolor = "#778899";
    });
    // Hovering is a field of the inputs, not of the options, so it is set after defaultsWith
    // returns.
    hover.hoverChapter = true;
    const WebLayoutState h = webLayoutState(hover);
    EXPECT_EQ(h.shape("ChapIDLabel").textColor, QColor(0x77, 0x88, 0x99));
    EXPECT_TRUE(h.shape("ChapIDLabel").underline);
    EXPECT_EQ(h.shape("PageIDLabel").textColor, QColor(0x44, 0x55, 0x66));
    EXPECT_FALSE(h.shape("PageIDLabel").underline);
}

TEST(WebLayoutPreview, LogoFileAndMarginCaption) {
    // Nothing creates this file, so the fill and the caption must come from the path's text. The
    // image flag is left off, which shows that the ovals' fill depends on the path alone.
    WebLayoutInputs in = defaultsWith([](WebOptions& o) { o.logoFile = "/pictures/logo.gif"; });
    WebLayoutState s = webLayoutState(in);
    EXPECT_EQ(s.shape("HeadLogoOval").fill, QColor(153, 153, 153));
    EXPECT_EQ(s.shape("TOCLogoOval").fill, QColor(153, 153, 153));
    EXPECT_EQ(s.captions.value("LogoImgFName"), "logo.gif");
    EXPECT_EQ(webLayoutState(defaultsWith()).shape("HeadLogoOval").fill, QColor(255, 255, 255));

    // The margin label keeps the layout's text until a logo kind is chosen.
    EXPECT_EQ(s.captions.value("LogoMarginLabel"), "Logo Margin");
    // The image flag is still off, so choosing a kind gives the text caption. This step matters:
    // the image caption below equals the layout's own text and would prove nothing by itself.
    in.logoKindChosen = true;
    EXPECT_EQ(webLayoutState(in).captions.value("LogoMarginLabel"), "Text Margin");
    in.options.logoImage = true;
    EXPECT_EQ(webLayoutState(in).captions.value("LogoMarginLabel"), "Logo Margin");
}

TEST(WebLayoutPreview, ColourText) {
    // Hex digits are read in either case, two to a channel: 0a, 0B and 0c give 10, 11 and 12. A
    // missing pair, or one that is not hex, counts as 0 rather than making the colour invalid.
    EXPECT_EQ(colorFromHtml("#0a0B0c"), QColor(10, 11, 12));
    EXPECT_EQ(colorFromHtml("#12"), QColor(0x12, 0, 0));
    EXPECT_EQ(colorFromHtml("#zz0000"), QColor(0, 0, 0));
}
