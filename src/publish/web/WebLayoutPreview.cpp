/*
 * Turns a set of web-help options into a small picture of the page layout: coloured shapes, on/off
 * flags for dependent controls and a few captions. A fixed base comes first, with each shape's
 * parent, place and starting colours; the state for the options is then made by overwriting parts
 * of a fresh base on every call. Nothing is carried over between calls, so the order in which
 * options were changed can't affect the result. The two stages are linked only by string names, so
 * a shape or control renamed in one must be renamed in the other.
 */
#include "publish/web/WebLayoutPreview.h"

#include <QFileInfo>

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBorder(0x66, 0x66, 0x66);
const QColor kLogoChosen(153, 153, 153);

void add(WebLayoutState& s, const QString& name, PreviewShape shape) {
    s.add(name, std::move(shape));
}

PreviewShape rect(const QString& parent, QRect place, QColor fill, QColor topLeft, QColor bottomRight) {
    return previewRect(parent, place, fill, topLeft, bottomRight);
}

// Ovals stand for an image logo and start hidden, because the built layout has a text title;
// webLayoutState shows them when the options call for an image.
PreviewShape oval(const QString& parent, QRect place) {
    PreviewShape p = previewOval(parent, place, kWhite, kBorder);
    p.visible = false;
    return p;
}

PreviewShape label(const QString& parent, QRect place, const QString& text, int pixelSize, Qt::Alignment align) {
    return previewLabel(parent, place, text, pixelSize, align);
}

void setIfGiven(QColor& target, const QString& html) {
    setColorIfGiven(target, html);
}

// Enabled as one group when the logo is kept and is a text title. The title size controls are left
// out because they also depend on the HTML flavour.
const char* const kTextTitleControls[] = {"LogoTextField", "LTextColorLabel", "LTextColorWell"};
// Enabled as one group while the toolbar is kept. HeadBtnLabel and HeadBtnMenu are left out
// because they also need the toolbar buttons to be kept.
const char* const kToolbarControls[] = {"HeadColorLabel", "HeadColorWell", "HeadTabLabel",   "HeadTabWell",
                                        "HeadHeightLabel", "HeadHeightField", "TabLangLabel", "TabLangPresets",
                                        "TabLangCField",  "TabLangIField",   "TabLangSField", "RmvHeadBtnsCheck"};

}  // namespace

QColor toolbarButtonFill(int index) {
    // Same order as WebOptions::headButtonMenu, so index 2, "Gold", gives (255, 204, 102). A new
    // menu entry needs a colour here and a higher bound in the check below.
    static const QColor fills[] = {{204, 204, 204}, {102, 153, 255}, {255, 204, 102},
                                   {204, 255, 153}, {204, 153, 255}, {255, 153, 153}};
    return index >= 0 && index < 6 ? fills[index] : QColor();
}

WebLayoutState webLayoutBuilt() {
    WebLayoutState s;
    const QString win;
    const QString toc = QStringLiteral("RectTOC");
    const QString head = QStringLiteral("RectHead");
    const QString main = QStringLiteral("RectMain");
    const QColor buttonDark(0x33, 0x33, 0x33);
    const QColor tab(0xDD, 0xDD, 0xDD);

    // Places share one origin, for children too: the "TOC" label at y 131 lies inside this frame,
    // which runs from y 69 to 155. Moving a frame therefore means moving its children as well.
    add(s, toc, rect(win, {606, 69, 69, 86}, kWhite, kBorder, kBorder));
    add(s, "TOCIDLabel", label(toc, {606, 131, 64, 14}, "TOC", 11, Qt::AlignHCenter));
    add(s, "ChapIDLabel", label(toc, {622, 96, 42, 13}, "Chapter", 9, Qt::AlignLeft));
    add(s, "RectChap", rect(toc, {614, 99, 6, 7}, QColor(0, 0, 0xFF), kBorder, kBorder));
    add(s, "RectPage", rect(toc, {623, 112, 6, 7}, kWhite, kBorder, kBorder));
    add(s, "PageIDLabel", label(toc, {631, 109, 32, 13}, "Page", 9, Qt::AlignLeft));
    add(s, "TOCLogoOval", oval(toc, {624, 77, 30, 12}));
    PreviewShape tocTitle = label(toc, {619, 79, 40, 14}, "Title", 11, Qt::AlignHCenter);
    tocTitle.visible = false;
    add(s, "TOCTitleLabel", tocTitle);
    add(s, head, rect(win, {606, 50, 170, 20}, kWhite, kBorder, kBorder));
    // Four 9-pixel squares at a step of 13, so their left edges are at 674, 687, 700 and 713,
    // named RectBtn1 to RectBtn4.
    for (int i = 0; i < 4; ++i)
        add(s, QStringLiteral("RectBtn%1").arg(i + 1),
            rect(head, {674 + 13 * i, 56, 9, 9}, QColor(0xCC, 0xCC, 0xCC), kBorder, buttonDark));
    add(s, "RecTab2", rect(head, {631, 56, 18, 14}, tab, kBorder, kBorder));
    add(s, "RecTab3", rect(head, {648, 56, 18, 14}, tab, kBorder, kBorder));
    // The selected tab: its lower right border has the colour of its fill, so it seems to open
    // into the TOC frame below it.
    add(s, "RecTab1", rect(head, {613, 56, 18, 14}, kWhite, kBorder, kWhite));
    add(s, "HeadLogoOval", oval(head, {744, 54, 30, 12}));
    add(s, "HeadTitleLabel", label(head, {730, 53, 40, 14}, "Title", 11, Qt::AlignRight));
    add(s, main, rect(win, {674, 69, 102, 86}, kWhite, kBorder, kBorder));
    add(s, "MainIDLabel", label(main, {677, 105, 95, 14}, "MAIN", 11, Qt::AlignHCenter));

    // The built options: a text title, nothing removed, the CSS flavour.
    for (const char* name : kTextTitleControls)
        s.enabled.insert(name, true);
    for (const char* name : kToolbarControls)
        s.enabled.insert(name, true);
    // webLayoutState assigns each of these again from the options, so the values here count only
    // when the built state is used by itself.
    for (const char* name : {"LTextSizeLabel", "LTextSizeMenu", "LogoTextRadio", "LogoImgRadio", "LogoMarginLabel",
                             "LogoMarginMenu", "HeadBtnLabel", "HeadBtnMenu", "TOCIconLabel", "TOCIconMenu",
                             "TOCFSizeLabel", "TOCFSizeMenu"})
        s.enabled.insert(name, true);
    s.enabled.insert("LogoImgBtn", false);
    s.enabled.insert("LogoImgFName", false);
    s.captions.insert("LogoImgRadio", "Image (W=400, H=30)");
    s.captions.insert("LogoMarginLabel", "Logo Margin");
    s.captions.insert("LogoImgFName", QString());
    return s;
}

WebLayoutState webLayoutState(const WebLayoutInputs& in) {
    const WebOptions& o = in.options;
    WebLayoutState s = webLayoutBuilt();
    // Gives write access to a shape by name. The name must match one added in webLayoutBuilt
    // exactly, or the change won't reach the intended shape.
    auto at = [&s](const char* name) -> PreviewShape& { return s.shapes[QString::fromLatin1(name)]; };

    // TOC frame colours; the selected tab takes the TOC background.
    setIfGiven(at("RectTOC").fill, o.tocbgcolor);
    setIfGiven(at("RecTab1").fill, o.tocbgcolor);
    // The border follows the fill, so the tab still blends into the TOC frame when the background
    // isn't white.
    setIfGiven(at("RecTab1").borderBottomRight, o.tocbgcolor);
    for (const char* name : {"TOCIDLabel", "ChapIDLabel", "PageIDLabel"})
        setIfGiven(at(name).textColor, o.toctextcolor);
    // Must come after the plain text colour is set, so that the link colour wins on a hovered
    // label.
    const std::pair<const char*, bool> links[] = {{"ChapIDLabel", in.hoverChapter}, {"PageIDLabel", in.hoverPage}};
    for (const auto& [name, hovered] : links) {
        if (hovered) {
            setIfGiven(at(name).textColor, o.toclinkcolor);
            at(name).underline = true;
        }
    }

    // TOC icons.
    if (const QColor chap = chapterIconFill(o.tocIcon); chap.isValid())
        at("RectChap").fill = chap;
    // Only the two icon shapes go; the "Chapter" and "Page" labels stay.
    at("RectChap").visible = !o.removeIcons;
    at("RectPage").visible = !o.removeIcons;

    // Toolbar frame.
    setIfGiven(at("RectHead").fill, o.headbgcolor);
    setIfGiven(at("RecTab2").fill, o.headtabcolor);
    setIfGiven(at("RecTab3").fill, o.headtabcolor);
    at("RectHead").visible = !o.removeToolbar;
    const QColor buttons = toolbarButtonFill(o.headButtons);
    for (const char* name : {"RectBtn1", "RectBtn2", "RectBtn3", "RectBtn4"}) {
        if (buttons.isValid())
            at(name).fill = buttons;
        at(name).visible = !o.removeToolbarButtons;
    }

    // Logo placeholders: the frame that holds the logo is the toolbar, or
    // the TOC frame without a toolbar. The toolbar's pair keeps its choice
    // while the toolbar is hidden, so it shows right when it comes back.
    setIfGiven(at("HeadTitleLabel").textColor, o.headtitlecolor);
    setIfGiven(at("TOCTitleLabel").textColor, o.headtitlecolor);
    // Grey once a logo file is chosen, white while an image logo still has no file.
    const QColor logoFill = o.logoFile.isEmpty() ? kWhite : kLogoChosen;
    at("HeadLogoOval").fill = logoFill;
    at("TOCLogoOval").fill = logoFill;
    const bool logo = !o.removeLogo;
    at("HeadLogoOval").visible = logo && o.logoImage;
    at("HeadTitleLabel").visible = logo && !o.logoImage;
    at("TOCLogoOval").visible = logo && o.removeToolbar && o.logoImage;
    at("TOCTitleLabel").visible = logo && o.removeToolbar && !o.logoImage;

    // Enabled states.
    const bool textTitle = logo && !o.logoImage;
    for (const char* name : kTextTitleControls)
        s.enabled[name] = textTitle;
    // Needs flavour 0, the CSS entry of WebOptions::htmlMenu.
    s.enabled["LTextSizeLabel"] = s.enabled["LTextSizeMenu"] = textTitle && o.htmlFlavour == 0;
    s.enabled["LogoTextRadio"] = s.enabled["LogoImgRadio"] = logo;
    s.enabled["LogoImgBtn"] = s.enabled["LogoImgFName"] = logo && o.logoImage;
    s.enabled["LogoMarginLabel"] = s.enabled["LogoMarginMenu"] = logo && !o.removeToolbar;
    for (const char* name : kToolbarControls)
        s.enabled[name] = !o.removeToolbar;
    s.enabled["HeadBtnLabel"] = s.enabled["HeadBtnMenu"] = !o.removeToolbar && !o.removeToolbarButtons;
    s.enabled["TOCIconLabel"] = s.enabled["TOCIconMenu"] = !o.removeIcons;
    // Unlike the title size, this is turned off by flavour 1 alone and doesn't depend on the logo.
    s.enabled["TOCFSizeLabel"] = s.enabled["TOCFSizeMenu"] = o.htmlFlavour != 1;

    // Captions.
    s.captions["LogoImgRadio"] = o.removeToolbar          ? QStringLiteral("Image (W=150)")
                                 : o.removeToolbarButtons ? QStringLiteral("Image (W=500, H=30)")
                                                          : QStringLiteral("Image (W=400, H=30)");
    s.captions["LogoMarginLabel"] =
        in.logoKindChosen && !o.logoImage ? QStringLiteral("Text Margin") : QStringLiteral("Logo Margin");
    // Shows the name without its folder, so "art/logo.png" becomes "logo.png".
    s.captions["LogoImgFName"] = o.logoFile.isEmpty() ? QString() : QFileInfo(o.logoFile).fileName();
    return s;
}
