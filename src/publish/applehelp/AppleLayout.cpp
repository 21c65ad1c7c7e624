/*
 * Computes how the preview of a contents frame and a main frame looks, and which option controls
 * are enabled. appleLayoutBuilt gives the fixed starting picture, and appleLayoutState starts from
 * a fresh copy of it on each call and applies the options on top. No state is kept between calls,
 * so turning an option off again needs no undo step.
 */
#include "publish/applehelp/AppleLayout.h"

#include <QFileInfo>

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBorder(0x66, 0x66, 0x66);
const QColor kLogoChosen(153, 153, 153);

const char* const kTextTitleControls[] = {"LogoTextField", "LTextColorLabel", "LTextColorWell"};

}  // namespace

PreviewState appleLayoutBuilt() {
    PreviewState s;
    const QString win;
    const QString toc = QStringLiteral("RectTOC");
    const QString main = QStringLiteral("RectMain");
    // Shapes inside a frame use the same coordinates as the frame itself, not offsets from it: the
    // TOC label at x 615 sits 9 to the right of the frame's left edge at 606. Moving a frame's
    // numbers therefore means moving its children's too.
    s.add(toc, previewRect(win, {606, 101, 70, 91}, kWhite, kBorder, kBorder));
    s.add("TOCIDLabel", previewLabel(toc, {615, 166, 50, 14}, "TOC", 11, Qt::AlignHCenter));
    s.add("ChapIDLabel", previewLabel(toc, {622, 130, 42, 13}, "Chapter", 9, Qt::AlignLeft));
    s.add("RectChap", previewRect(toc, {614, 133, 6, 7}, QColor(0, 0, 0xFF), kBorder, kBorder));
    s.add("RectPage", previewRect(toc, {623, 146, 6, 7}, kWhite, kBorder, kBorder));
    s.add("PageIDLabel", previewLabel(toc, {631, 143, 32, 13}, "Page", 9, Qt::AlignLeft));
    PreviewShape oval = previewOval(toc, {625, 109, 30, 12}, kWhite, kBorder);
    // The oval stands for an image logo and shares its place with the text title, so it starts
    // hidden while the title shows.
    oval.visible = false;
    s.add("TOCLogoOval", oval);
    s.add("TOCTitleLogo", previewLabel(toc, {620, 111, 40, 14}, "Title", 11, Qt::AlignHCenter));
    s.add(main, previewRect(win, {675, 101, 101, 91}, kWhite, kBorder, kBorder));
    s.add("MainIDLabel", previewLabel(main, {678, 142, 97, 14}, "MAIN", 11, Qt::AlignHCenter));

    // A text title, nothing removed, the CSS flavour; the font menus are
    // enabled until the settings are loaded.
    for (const char* name : kTextTitleControls)
        s.enabled.insert(name, true);
    for (const char* name : {"LTextSizeLabel", "LTextSizeMenu", "LogoTextRadio", "LogoImgRadio", "TOCIconLabel",
                             "TOCIconMenu", "TOCFSizeLabel", "TOCFSizeMenu", "AplFontMenu", "SrchFontMenu"})
        s.enabled.insert(name, true);
    s.enabled.insert("LogoImgBtn", false);
    s.enabled.insert("LogoImgFName", false);
    s.captions.insert("LogoImgFName", QString());
    return s;
}

PreviewState appleLayoutState(const AppleLayoutInputs& in) {
    const AppleOptions& o = in.options;
    PreviewState s = appleLayoutBuilt();
    auto at = [&s](const char* name) -> PreviewShape& { return s.shapes[QString::fromLatin1(name)]; };

    // TOC frame: background, border gap, text colour, hovered links.
    setColorIfGiven(at("RectTOC").fill, o.tocbgcolor);
    // The main frame begins at x 675. A width of 70 ends at 676 and overlaps it by one, so the
    // frames touch; 67 ends at 673 and leaves a gap of 2 that stands for the border.
    at("RectTOC").place.setWidth(o.frameBorder ? 67 : 70);
    for (const char* name : {"TOCIDLabel", "ChapIDLabel", "PageIDLabel"})
        setColorIfGiven(at(name).textColor, o.toctextcolor);
    const std::pair<const char*, bool> links[] = {{"ChapIDLabel", in.hoverChapter}, {"PageIDLabel", in.hoverPage}};
    // Runs after the text colour is set so that the link colour wins on a hovered label. The
    // underline appears even when no link colour is given.
    for (const auto& [name, hovered] : links) {
        if (hovered) {
            setColorIfGiven(at(name).textColor, o.toclinkcolor);
            at(name).underline = true;
        }
    }

    // Icons.
    if (const QColor chap = chapterIconFill(o.tocIcon); chap.isValid())
        at("RectChap").fill = chap;
    at("RectChap").visible = !o.removeIcons;
    at("RectPage").visible = !o.removeIcons;

    // Logo.
    const bool logo = !o.removeLogo;
    // The text title and the image oval exclude each other, and with the logo removed both are
    // hidden.
    const bool textTitle = logo && !o.logoImage;
    setColorIfGiven(at("TOCTitleLogo").textColor, o.headtitlecolor);
    at("TOCLogoOval").fill = o.logoFile.isEmpty() ? kWhite : kLogoChosen;
    at("TOCLogoOval").visible = logo && o.logoImage;
    at("TOCTitleLogo").visible = textTitle;

    // Enabled states.
    const bool css = o.htmlFlavour != 1;
    // These three depend on the text title alone; the size label and menu are set separately
    // because they also need a flavour other than 1.
    for (const char* name : kTextTitleControls)
        s.enabled[name] = textTitle;
    s.enabled["LTextSizeLabel"] = s.enabled["LTextSizeMenu"] = textTitle && css;
    s.enabled["LogoTextRadio"] = s.enabled["LogoImgRadio"] = logo;
    s.enabled["LogoImgBtn"] = s.enabled["LogoImgFName"] = logo && o.logoImage;
    s.enabled["TOCIconLabel"] = s.enabled["TOCIconMenu"] = !o.removeIcons;
    s.enabled["TOCFSizeLabel"] = s.enabled["TOCFSizeMenu"] = css;
    s.enabled["AplFontMenu"] = o.useAppleFont;
    s.enabled["SrchFontMenu"] = o.useSearchFont;

    // Shows the name without its folder, so /pics/logo.png reads logo.png. The caption is filled
    // from the path even when the control is disabled.
    s.captions["LogoImgFName"] = o.logoFile.isEmpty() ? QString() : QFileInfo(o.logoFile).fileName();
    return s;
}
