/*
 * Runs one Apple Help publication from a job: check the logo setting and the contents links, copy
 * the static files, write the contents pages and framesets, then save the context-sensitive link
 * list. The constructor turns the options into two style records and gives them to the shared page
 * writer, so later steps only trigger it. The steps share one failure list, which the closing
 * texts are made from. The order in run matters, because the link list is filled while the
 * framesets are written.
 */
#include "publish/applehelp/AppleGenerator.h"

#include "core/Escape.h"
#include "core/FileHelpers.h"
#include "core/QPGlobals.h"
#include "publish/common/HtmlParts.h"
#include "publish/common/LinkCheck.h"
#include "publish/common/StaticCopy.h"

#include <QDir>
#include <QFileInfo>

using namespace htmlparts;

namespace {

// A file the options name when it is set and exists, else empty.
QString existing(const QString& file) {
    // A path to a folder counts as missing too, since isFile is false for it. Callers can
    // therefore test the result for emptiness alone.
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

}  // namespace

// The job is passed on as a copy, not moved, because its progress pointer is read in the same
// argument list.
AppleGenerator::AppleGenerator(ApplePublishJob job)
    : AppleGenerator(job, job.progress ? *job.progress : ProgressSink::none()) {}

// The lambda puts the sink into the job before the base class receives it, and the same job then
// moves into m_job, so both refer to one sink. That sink is kept by pointer and must outlive the
// generator. Member order matters: o refers to m_job.options, and tocStyle and framesetStyle read
// o and m_ext, so m_toc has to be initialised after them.
AppleGenerator::AppleGenerator(ApplePublishJob job, ProgressSink& sink)
    : PublishGenerator([&] {
          job.progress = &sink;
          return job;
      }(),
                       QStringLiteral("PubAppleWin")),
      m_job(std::move(job)),
      o(m_job.options),
      m_ext(pageExtension(m_job.extension)),
      m_output(m_job.outputFolder, m_failures),
      m_toc(tocStyle(), framesetStyle(), m_output, m_failures, progress()) {}

QString AppleGenerator::finishHeadline(const StepFailures& failures) {
    if (!failures.any())
        return QStringLiteral("Publication is complete! Your new Apple Help Book is now ready.");
    return PublishGenerator::finishHeadline(QStringLiteral("Apple Help"), failures);
}

QString AppleGenerator::finishDetail(const StepFailures& failures) {
    return PublishGenerator::finishDetail(
        failures, QStringLiteral("See the Quillpath User Guide and the Apple Help Documentation for details on how "
                                 "to index and use your new Apple Help Book."));
}

// Refused and Stopped both leave before any file is copied. From CopyStaticItems on there is no
// early return, so a step that fails does not keep the later ones from running.
PublishGenerator::Outcome AppleGenerator::run() {
    // 1. Logo check: only whether a logo is set.
    if (o.logoImage && o.logoFile.isEmpty()) {
        // Only an unset path refuses the run. A path that is set but names no existing file gets
        // through, and the pages are then made without a logo.
        QPGlobals::AlertNotice(QStringLiteral("Logo image has not yet been defined."),
                               QStringLiteral("Either select an image or disable the feature by unchecking the "
                                              "Logo checkbox in order to continue."));
        return Outcome::Refused;
    }
    // 2. Link check.
    if (!AreTOCLinksValid(m_job.helpbook.node(), m_job.sourceFolder, progress(), m_failures)) {
        resetProgress();
        return Outcome::Stopped;
    }
    CopyStaticItems();
    MakeTOCFiles();
    beginStep(QStringLiteral("Finishing..."));
    SaveCSLinks();
    if (o.saveSettings && o.saveOffered)
        saveSettings([this] { return o.save(m_job.settings); });
    resetProgress();
    // The texts are made last so that they count failures recorded by any earlier step.
    setFinishState(finishHeadline(m_failures), finishDetail(m_failures));
    return Outcome::Finished;
}

// ---------------------------------------------------------------------------
// Styles of the shared writers

TocStyle AppleGenerator::tocStyle() const {
    // Called while the object is still being constructed, so it may use only members initialised
    // before m_toc.
    TocStyle s;
    s.ext = m_ext;
    s.charset = o.charSetText();
    s.charsetMeta = AppleOptions::MacCharSetting(s.charset);
    s.version = version();
    // Flavour 0 turns on the style block and flavour 1 the HTML 3.2 rows; any other value turns on
    // neither.
    s.styleBlock = o.htmlFlavour == 0;
    s.html32Rows = o.htmlFlavour == 1;
    s.robotsMeta = true;
    s.font = o.tocFontText();
    s.fontSize = o.tocFontSizeText();
    s.titleSize = o.logoTextSizeText();
    s.background = o.tocbgcolor;
    s.textColour = o.toctextcolor;
    s.linkColour = o.toclinkcolor;
    s.titleColour = o.headtitlecolor;
    // Three cases leave s.logo at its default: the logo is removed, or an image is wanted but
    // unset or not on disk. Text is escaped for HTML, whereas an image is referred to by its bare
    // file name, without the source folder.
    if (!o.removeLogo) {
        if (!o.logoImage) {
            s.logo = TocStyle::Logo::Text;
            s.logoText = htmlName(o.logoText);
        } else if (const QString logo = existing(o.logoFile); !logo.isEmpty()) {
            s.logo = TocStyle::Logo::Image;
            s.logoFile = QFileInfo(logo).fileName();
            s.logoAlt = htmlAttr(o.helpTitle);
            s.logoWidth = o.logoWidth;
            s.logoHeight = o.logoHeight;
        }
    }
    s.closedIcon = bookIcon(o.removeIcons, o.tocIcon, false);
    s.openIcon = bookIcon(o.removeIcons, o.tocIcon, true);
    s.pageIcon = pageIcon(o.removeIcons);
    s.progressLabel = QStringLiteral("Publishing Apple Help Book Files...");
    return s;
}

FramesetStyle AppleGenerator::framesetStyle() const {
    FramesetStyle s;
    s.ext = m_ext;
    s.charset = o.charSetText();
    s.charsetMeta = AppleOptions::MacCharSetting(s.charset);
    s.version = version();
    s.mainName = QStringLiteral("index") + m_ext;
    s.mainTitle = htmlName(o.helpTitle);
    s.headEnd = FramesetStyle::HeadEnd::OwnLine;
    // The lambda captures this and reads the options when it is called, so the style must not be
    // used after the generator is gone. The main frameset gets the Apple lines followed by
    // keywords and description; other pages get just those two.
    s.extraMeta = [this](pugi::xml_node page, bool main) {
        QStringList lines = appleMeta(main);
        lines << "<meta name=\"keywords\" content=\"" + htmlAttr(attrOf(page, "key")) + "\">"
              << "<meta name=\"description\" content=\"" + htmlAttr(attrOf(page, "desc")) + "\">";
        return lines;
    };
    s.toolbar = FramesetStyle::Toolbar::None;
    s.tocWidth = sizeOr(o.tocWidth, "220");
    s.border = o.frameBorder ? QStringLiteral("1") : QStringLiteral("0");
    s.listTitleHtml = true;
    s.lastLineEnd = true;
    return s;
}

QStringList AppleGenerator::appleMeta(bool main) const {
    if (!main)
        return {};
    QStringList lines;
    lines << "<meta name=\"AppleTitle\" content=\"" + htmlAttr(o.helpTitle) + "\">";
    // cleanPath drops a trailing slash, without which fileName would return an empty folder name.
    // An output folder /out/MyBook/ with the icon /pics/app.png gives MyBook/app.png.
    if (const QString icon = existing(o.iconFile); !icon.isEmpty()) {
        // The book folder's name and the icon's, as a path from the folder above.
        const QString path = QFileInfo(QDir::cleanPath(m_job.outputFolder)).fileName() + "/" + QFileInfo(icon).fileName();
        lines << "<meta name=\"AppleIcon\" content=\"" + href(path) + "\">";
    }
    if (o.useAppleFont)
        lines << "<meta name=\"AppleFont\" content=\"" + htmlAttr(o.appleFont) + "\">";
    if (o.useSearchFont)
        lines << "<meta name=\"AppleSearchResultsFont\" content=\"" + htmlAttr(o.searchFont) + "\">";
    return lines;
}

// ---------------------------------------------------------------------------
// Steps

void AppleGenerator::CopyStaticItems() {
    progress().setLabel(QStringLiteral("Publishing Source Files..."));
    StaticItems items;
    items.sourceFolder = m_job.sourceFolder;
    items.outputFolder = m_job.outputFolder;
    items.imagesFolder = componentsFolder(m_job.componentsFolder) + QStringLiteral("/qpimages");
    items.iconFile = existing(o.iconFile);
    // Handing over an empty path when the logo is text or its file is missing matches tocStyle,
    // which names an image only under the same two conditions.
    items.logoFile = o.logoImage ? existing(o.logoFile) : QString();
    items.omissions = publishOmissions();
    // The leading :: selects the shared function; inside this class the plain name would find this
    // method instead.
    if (!::CopyStaticItems(items, m_output.writer(), progress(), m_failures))
        componentsMissing();
}

void AppleGenerator::MakeTOCFiles() {
    m_toc.MakeTOCFiles(m_job.helpbook.node());
}

void AppleGenerator::SaveCSLinks() {
    // Must follow MakeTOCFiles, which fills the list that is written here beneath these
    // introductory lines.
    m_toc.SaveCSLinks({QStringLiteral("CONTEXT-SENSITIVE HELP:"),
                       QStringLiteral("For linking directly to specific pages within your Apple Help Book, "),
                       QStringLiteral("link to the special index file configured for the page you want. "),
                       QStringLiteral("A complete list of your context-sensitive help links are listed "),
                       QStringLiteral("below. See the Apple Help Documentation for details on how to "),
                       QStringLiteral("call these help links from within your software application.")});
}
