/*
 * Writes a complete browser-based help output from a job: toolbar pages, copied source files,
 * contents pages, keyword index, search pages and a list of direct links. run() first refuses
 * incomplete options and stops on a failed link check, then carries out the writing steps in a
 * fixed order. Steps catch their own errors or hand them to shared code along with m_failures, so
 * one failed step does not end the run and the finish text can name it. CompileSearch() fills
 * m_search, which the index and search steps then read, and m_toc serves both the contents pages
 * and the link list.
 */
#include "publish/web/WebGenerator.h"

#include "core/Escape.h"
#include "core/FileHelpers.h"
#include "core/IncompleteFields.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/TextEncoding.h"
#include "publish/common/HtmlParts.h"
#include "publish/common/LinkCheck.h"
#include "publish/common/StaticCopy.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

using namespace htmlparts;

namespace {

const QString kFormat = QStringLiteral("Web-based Help");

// The image logo's file when one is chosen and exists, else empty.
QString logoImageFile(const WebOptions& o) {
    // A logo that is missing on disk counts as no logo. Both the copying step and the contents
    // style ask here, so a contents page does not refer to an image that was not passed on for
    // copying.
    if (o.logoImage && !o.logoFile.isEmpty() && QFileInfo(o.logoFile).isFile())
        return o.logoFile;
    return QString();
}

}  // namespace

// The job is copied rather than moved, because the second argument also reads it and the order in
// which arguments are evaluated is not fixed. A job without a progress target gets the shared
// empty sink.
WebGenerator::WebGenerator(WebPublishJob job) : WebGenerator(job, job.progress ? *job.progress : ProgressSink::none()) {}

WebGenerator::WebGenerator(WebPublishJob job, ProgressSink& sink)
    : PublishGenerator([&] {
          // The lambda changes the constructor's own parameter before the base class copies it.
          // The later move into m_job therefore carries the same sink, and both hold one progress
          // target.
          job.progress = &sink;
          return job;
      }(),
                       QStringLiteral("PubWebWin")),
      m_job(std::move(job)),
      o(m_job.options),
      m_ext(pageExtension(m_job.extension)),
      m_output(m_job.outputFolder, m_failures),
      m_toc(tocStyle(), framesetStyle(), m_output, m_failures, progress()) {}

QString WebGenerator::finishHeadline(const StepFailures& failures) {
    return PublishGenerator::finishHeadline(kFormat, failures);
}

// Chooses the closing advice by whether the link list step failed, and gives the toolbar step
// readable words. The step names here must match those passed to m_failures.report(), or the
// lookup misses.
QString WebGenerator::finishDetail(const StepFailures& failures) {
    static const StepWords words{{"SaveNavBar", "the toolbar pages"}};
    // The list is named only when it was written.
    const QString guide =
        failures.failed().contains(QStringLiteral("SaveCSLinks"))
            ? QStringLiteral("See the Quillpath User Guide for details on how to use your new help system.")
            : QStringLiteral("See \"Context-Sensitive Help.txt\" (in your help folder) and the Quillpath User Guide "
                             "for details on how to use your new help system.");
    return PublishGenerator::finishDetail(failures, guide, words);
}

// Returns Refused or Stopped before a writing step has begun, otherwise Finished. Finished means
// the end was reached, not that every step worked; m_failures tells that.
WebGenerator::Outcome WebGenerator::run() {
    // 1.-2. Required options.
    if (o.logoImage && o.logoFile.isEmpty()) {
        // An empty path is refused, but a path whose file no longer exists passes; the logo is
        // then left out of the pages.
        QPGlobals::AlertNotice(QStringLiteral("Logo image has not yet been defined."),
                               QStringLiteral("Either select an image or disable the feature by unchecking the "
                                              "Logo checkbox in order to continue."));
        return Outcome::Refused;
    }
    // Empty fields are collected first so that one alert can name them together: with the index
    // and search names blank, it lists "Index tab" and "Search tab". The tab names are required
    // even when the toolbar is removed.
    QStringList empty;
    if (!o.logoImage && o.logoText.isEmpty())
        empty << QStringLiteral("Text Title");
    if (o.tabContents.isEmpty())
        empty << QStringLiteral("Contents tab");
    if (o.tabIndex.isEmpty())
        empty << QStringLiteral("Index tab");
    if (o.tabSearch.isEmpty())
        empty << QStringLiteral("Search tab");
    if (!empty.isEmpty()) {
        QPGlobals::AlertWarning(QStringLiteral("One or more fields are incomplete."), incompleteDetail(empty));
        return Outcome::Refused;
    }

    // 3. Link check.
    if (!AreTOCLinksValid()) {
        // Progress may have moved during the link check, so it is put back before leaving.
        resetProgress();
        return Outcome::Stopped;
    }
    CopyStaticItems();
    MakeTOCFiles();
    // Runs with or without the toolbar, because the context-sensitive links are compiled in the
    // same pass. The index page that follows depends on its keywords and is skipped without a
    // toolbar, whose tab is what opens it.
    CompileSearch();
    if (!o.removeToolbar)
        SaveIndex();
    beginStep(QStringLiteral("Finishing..."));
    SaveCSLinks();
    if (!o.removeToolbar)
        SaveSearch();
    // Both conditions count: a setting left checked but no longer offered is not saved. This comes
    // before the finish texts so that a failure recorded here can still appear in them.
    if (o.saveSettings && o.saveOffered)
        saveSettings([this] { return o.save(m_job.settings); });
    resetProgress();

    // 13. The finish state; the run reached its end.
    setFinishState(finishHeadline(m_failures), finishDetail(m_failures));
    return Outcome::Finished;
}

// ---------------------------------------------------------------------------
// Styles of the shared writers

TocStyle WebGenerator::tocStyle() const {
    // Called while the object is still being built, to construct m_toc. It reads m_ext and the
    // job's options, so those members must be declared ahead of m_toc in the class. The style is
    // fixed from then on; later option changes do not reach it.
    TocStyle s;
    s.ext = m_ext;
    s.charset = o.charSetText();
    s.version = version();
    // Flavour 0 asks for a style block and flavour 1 for plain rows; any other value sets neither.
    // The toolbar and index pages differ here: they use styles for everything except 1.
    s.styleBlock = o.htmlFlavour == 0;
    s.html32Rows = o.htmlFlavour == 1;
    s.font = o.tocFontText();
    s.fontSize = o.tocFontSizeText();
    s.titleSize = o.logoTextSizeText();
    s.background = o.tocbgcolor;
    s.textColour = o.toctextcolor;
    s.linkColour = o.toclinkcolor;
    s.titleColour = o.headtitlecolor;
    // Without the toolbar the logo stands at the top of the contents.
    if (!o.removeLogo && o.removeToolbar) {
        // Text is escaped for the page, and an image is named without its folder because the copy
        // stands in the output. If the image file is missing, neither branch applies and the style
        // keeps its default logo setting.
        if (!o.logoImage) {
            s.logo = TocStyle::Logo::Text;
            s.logoText = htmlName(o.logoText);
        } else if (const QString logo = logoImageFile(o); !logo.isEmpty()) {
            s.logo = TocStyle::Logo::Image;
            s.logoFile = QFileInfo(logo).fileName();
            s.logoAlt = htmlAttr(o.helpTitle);
            s.logoWidth = o.logoWidth;
            s.logoHeight = o.logoHeight;
        }
    }
    s.closedIcon = GetChapIcon();
    s.openIcon = GetChapOpenIcon();
    s.pageIcon = GetPageIcon();
    return s;
}

FramesetStyle WebGenerator::framesetStyle() const {
    FramesetStyle s;
    s.ext = m_ext;
    s.charset = o.charSetText();
    s.version = version();
    // With the extension .html this gives index.html, or indexhelp.html when the alternative name
    // is chosen.
    s.mainName = (o.altMainName ? QStringLiteral("indexhelp") : QStringLiteral("index")) + m_ext;
    s.mainTitle = htmlName(o.helpTitle);
    s.headEnd = FramesetStyle::HeadEnd::AfterCharset;
    s.toolbar = o.removeToolbar ? FramesetStyle::Toolbar::None : FramesetStyle::Toolbar::Above;
    s.toolbarHeight = sizeOr(o.headHeight, "30");
    // The frame starts on the toolbar page with the Contents tab selected, matching the contents
    // shown beside it.
    s.toolbarSource = href("qptoolbar_c" + m_ext);
    s.tocWidth = sizeOr(o.tocWidth, "220");
    return s;
}

// ---------------------------------------------------------------------------
// Icons

QString WebGenerator::GetChapIcon() const {
    // The last argument separates the two book pictures: false for a closed chapter, true for an
    // open one.
    return bookIcon(o.removeIcons, o.tocIcon, false);
}

QString WebGenerator::GetChapOpenIcon() const {
    return bookIcon(o.removeIcons, o.tocIcon, true);
}

QString WebGenerator::GetPageIcon() const {
    return pageIcon(o.removeIcons);
}

QString WebGenerator::GetNavIcon() const {
    static const char* const words[] = {"gray", "blue", "gold", "green", "purple", "red"};
    // Anything outside 0 to 5 falls back to gray, including the -1 of a menu without a selection.
    // The word becomes part of an image name: 3 gives "green" and so navbackgreen.gif for the Back
    // button.
    const int i = o.headButtons >= 0 && o.headButtons <= 5 ? o.headButtons : 0;
    return QLatin1String(words[i]);
}

// ---------------------------------------------------------------------------
// Link check and copying

bool WebGenerator::AreTOCLinksValid() {
    // The leading colons reach the shared function; without them the name would find this method
    // itself. CopyStaticItems() and CompileSearch() need them for the same reason.
    return ::AreTOCLinksValid(m_job.helpbook.node(), m_job.sourceFolder, progress(), m_failures);
}

void WebGenerator::CopyStaticItems() {
    // The toolbar pages are written ahead of the copy, which is why SaveNavBar() has to check for
    // source items that would land on the same names.
    progress().setLabel(QStringLiteral("Publishing Source Files..."));
    if (!o.removeToolbar)
        SaveNavBar();
    StaticItems items;
    items.sourceFolder = m_job.sourceFolder;
    items.outputFolder = m_job.outputFolder;
    items.imagesFolder = componentsFolder(m_job.componentsFolder) + QStringLiteral("/qpimages");
    // Empty when there is no usable image, so no logo is then handed over for copying.
    items.logoFile = logoImageFile(o);
    items.omissions = publishOmissions();
    if (!::CopyStaticItems(items, m_output.writer(), progress(), m_failures))
        componentsMissing();
}

// ---------------------------------------------------------------------------
// Toolbar pages

void WebGenerator::SaveNavBar() {
    try {
        // Three steps for three pages: 1 once the shared markup is ready, 2 after the first page
        // and 3 after the second.
        progress().setMaximum(3);
        progress().setValue(0);
        const QString icon = GetNavIcon();
        // Escaped once here, since each label is used on all three pages.
        const QString labels[3] = {htmlName(o.tabContents), htmlName(o.tabIndex), htmlName(o.tabSearch)};
        const QString font = htmlAttr(o.tocFontText());
        const QString margin = o.logoMarginText();
        const QString size = o.logoTextSizeText();
        const bool css = o.htmlFlavour != 1;
        // The extension ends up inside quoted script strings, so it is encoded for a URL first and
        // then for JavaScript.
        const QString ext = jsString(urlPath(m_ext));

        QString head;
        head += kDoctype + NL;
        head += QStringLiteral("<html><head><title>Quillpath Web-based Help Toolbar</title>") + NL;
        head += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
                htmlAttr(o.charSetText()) + "\">" + NL;
        head += QStringLiteral("<meta name=\"generator\" content=\"Quillpath ") + htmlAttr(version()) + "\">" + NL;
        head += QStringLiteral("<script language=\"JavaScript\">") + NL;
        // Every toolbar function has exactly two statements, so one helper can write them all. It
        // appends to head directly, so the calls must stay between the script tags.
        const auto fn = [&](const QString& name, const QString& l1, const QString& l2) {
            head += QStringLiteral("function ") + name + "(){" + NL + l1 + NL + l2 + NL + "}" + NL;
        };
        // A tab click changes two frames: the contents frame gets the new list and the toolbar
        // frame reloads as the page with that tab highlighted. Dropping the second statement would
        // leave the old tab marked.
        fn("goContents", "parent.qptoc.location='toc" + ext + "';",
           "parent.qptoolbar.location='qptoolbar_c" + ext + "';");
        fn("goIndex", "parent.qptoc.location='qpwebdex" + ext + "';",
           "parent.qptoolbar.location='qptoolbar_i" + ext + "';");
        fn("goSearch", "parent.qptoc.location='qpsearch" + ext + "';",
           "parent.qptoolbar.location='qptoolbar_s" + ext + "';");
        fn("goBack", "history.go(-1);", "parent.qpmain.focus();");
        fn("goNext", "history.go(1);", "parent.qpmain.focus();");
        fn("goHome", "parent.location='index" + ext + "';", "parent.qpmain.focus();");
        // Focus goes to the page frame first so that the help page is printed and not the toolbar.
        fn("goPrint", "parent.qpmain.focus();", "parent.qpmain.print();");
        head += QStringLiteral("</script>") + NL;
        // Without styles, the same look has to come from font tags and spacer images further down,
        // so a change of appearance must be made in both forms.
        if (css) {
            head += QStringLiteral("<style type=\"text/css\">") + NL;
            head += ".toccat { font-family: " + font +
                    "; font-size: 11px; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
            head += ".tocpage { font-family: " + font +
                    "; font-size: 11px; font-weight: normal; line-height: normal; font-style: normal; }" + NL;
            head += ".toctitle { padding: " + margin + "px; font-family: " + font + "; font-size: " + size +
                    "px; color: " + o.headtitlecolor +
                    "; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
            head += linkRules(o.toctextcolor, o.toctextcolor);
            head += QStringLiteral("</style>") + NL;
        }
        head += QStringLiteral("</head>") + NL;
        const QString tc = o.toctextcolor;
        // From here head leaves its tables open: an outer row, a nested table, and inside that the
        // row for the tabs. The tail closes them in reverse order, so a tag opened on one side
        // needs its end on the other.
        head += bodyLine(o.headbgcolor, tc, 0) +
                "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">" + NL;
        const QString spacer =
            QStringLiteral("<td valign=\"top\"><img src=\"qpimages/indent.gif\" width=\"5\" height=\"1\" border=\"0\"></td>");
        head += QStringLiteral("<tr>") + NL;
        head += QStringLiteral("<td valign=\"top\" align=\"left\">") + NL;
        head += QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">") + NL;
        head += QStringLiteral("<tr>") + NL;
        head += spacer + NL;
        head += QStringLiteral("<td valign=\"top\">") + NL;
        head += QStringLiteral("<table border=\"0\" cellspacing=\"3\" cellpadding=\"6\">") + NL;
        head += QStringLiteral("<tr>") + NL;

        // The tail, like the head, is built once; the three pages differ just in the tab cells
        // placed between them.
        QString tail;
        tail += QStringLiteral("</tr></table>") + NL;
        tail += QStringLiteral("</td>") + NL;
        tail += spacer + NL;
        if (!o.removeToolbarButtons) {
            tail += QStringLiteral("<td valign=\"top\">") + NL;
            tail += QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\"><tr>") + NL;
            const char* const buttons[4][3] = {{"goBack", "back", "Back"},
                                               {"goNext", "next", "Next"},
                                               {"goHome", "home", "Home"},
                                               {"goPrint", "print", "Print"}};
            // The placeholders are script function, picture name, colour word and label. The first
            // row with "gold" links to goBack() and shows qpimages/navbackgold.gif, with "Back" as
            // both alternative text and tooltip.
            for (const auto& b : buttons)
                tail += QStringLiteral("<td valign=\"top\"><a href=\"JavaScript:%1();\"><img src=\"qpimages/nav%2%3.gif\" "
                                       "width=\"19\" height=\"19\" border=\"0\" alt=\"%4\" title=\"%4\"></a></td>")
                            .arg(QLatin1String(b[0]), QLatin1String(b[1]), icon, QLatin1String(b[2])) +
                        NL;
            tail += QStringLiteral("</tr></table>") + NL;
            tail += QStringLiteral("</td>") + NL;
            tail += spacer + NL;
        }
        tail += QStringLiteral("</tr></table>") + NL;
        tail += QStringLiteral("</td>") + NL;
        tail += QStringLiteral("<td valign=\"top\" align=\"right\">") + NL;
        // A removed logo still leaves a space in the cell, so the cell is not empty and the table
        // keeps its right-hand part.
        if (o.removeLogo) {
            tail += QStringLiteral("&nbsp;") + NL;
        } else if (!o.logoImage) {
            const QString text = htmlName(o.logoText);
            // Plain HTML has no padding, so the margin is made by stretching a small image: its
            // height pushes the text down and its width keeps it off the right edge. The styled
            // form gets the margin from the toctitle rule.
            if (!css)
                tail += "<font face=\"" + font + "\" size=\"4\" color=\"" + o.headtitlecolor +
                        "\"><img src=\"qpimages/indent.gif\" width=\"1\" height=\"" + margin +
                        "\" border=\"0\"><br><b>" + text + "</b><img src=\"qpimages/indent.gif\" width=\"" + margin +
                        "\" height=\"1\" border=\"0\"></font>" + NL;
            else
                tail += "<div class=\"toctitle\">" + text + "</div>" + NL;
        } else if (!o.logoFile.isEmpty() && QFileInfo(o.logoFile).isFile()) {
            // The size comes from the options and is not measured here. If the file is missing,
            // nothing is written into the cell and the page is still produced.
            tail += "<img src=\"" + href(QFileInfo(o.logoFile).fileName()) + "\" alt=\"" + htmlAttr(o.helpTitle) +
                    "\" width=\"" + QString::number(o.logoWidth) + "\" height=\"" + QString::number(o.logoHeight) +
                    "\" border=\"0\" vspace=\"" + margin + "\" hspace=\"" + margin + "\">" + NL;
        }
        tail += QStringLiteral("</td></tr></table>") + NL;
        tail += QStringLiteral("</body></html>");

        progress().setValue(1);
        const char* const functions[3] = {"goContents", "goIndex", "goSearch"};
        const char* const files[3] = {"qptoolbar_c", "qptoolbar_i", "qptoolbar_s"};
        // The source copy comes next: a source item of the same name (letter
        // case ignored) would replace the page, so that page is not written.
        QStringList names;
        for (const char* file : files)
            names.append(QLatin1String(file) + m_ext);
        // The two lists serve different ends: blocked decides which pages to skip, and inTheWay
        // gathers the messages for the report after the loop.
        QStringList blocked, inTheWay;
        for (const auto& [name, refusal] : PageOutput::inTheWayOfCopy(m_job.sourceFolder, names)) {
            blocked.append(name);
            inTheWay.append(refusal);
        }
        for (int page = 0; page < 3; ++page) {
            if (blocked.contains(names[page])) {
                // A skipped page still counts as progress. The third page is left out because page
                // + 2 would be 4, above the maximum of 3.
                if (page < 2)
                    progress().setValue(page + 2);
                continue;
            }
            QString cells;
            for (int t = 0; t < 3; ++t) {
                // The selected tab takes the contents frame's background, so it looks joined to
                // that frame. On the second page Index gets that colour and bold text, while
                // Contents and Search keep the tab colour.
                const bool selected = t == page;
                const QString colour = selected ? o.tocbgcolor : o.headtabcolor;
                const QString link = QStringLiteral("<a href=\"JavaScript:%1();\">").arg(QLatin1String(functions[t])) +
                                     labels[t] + "</a>";
                QString cell;
                if (!css)
                    cell = "<td valign=\"top\" bgcolor=\"" + colour + "\"><font face=\"" + font + "\" size=\"2\">" +
                           (selected ? "<b>" + link + "</b>" : link) + "</font>";
                else
                    cell = "<td valign=\"top\" bgcolor=\"" + colour + "\" class=\"" +
                           (selected ? "toccat" : "tocpage") + "\">" + link;
                // Cells of a table row share one height, so extra lines in the first cell stretch
                // all three tabs.
                if (t == 0)
                    cell += QStringLiteral("<br>&nbsp;").repeated(css ? 3 : 5);
                cell += QStringLiteral("</td>");
                cells += cell + NL;
            }
            m_output.writePage(names[page], head + cells + tail, o.charSetText());
            if (page < 2)
                progress().setValue(page + 2);
        }
        // Thrown after the loop, so the pages that are not blocked have been written by then. The
        // messages are joined by line breaks into one error, which the handler below records as a
        // single failure of this step.
        if (!inTheWay.isEmpty())
            throw ItemInTheWay(inTheWay.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveNavBar"), e);
    }
}

// ---------------------------------------------------------------------------
// Table of contents, search data and keyword index

void WebGenerator::MakeTOCFiles() {
    // Has no try block of its own; m_toc was given m_failures when it was built and reports there.
    m_toc.MakeTOCFiles(m_job.helpbook.node());
}

void WebGenerator::CompileSearch() {
    try {
        // Without pages m_search stays as it was created, and later steps then work with that.
        const std::vector<pugi::xml_node> pages = ChapterNumbers::allPages(m_job.helpbook.node());
        if (pages.empty())
            return;
        progress().setLabel(o.removeToolbar ? QStringLiteral("Compiling Context-Sensitive Help Links...")
                                            : QStringLiteral("Compiling Keywords and Context-Sensitive Links..."));
        progress().setValue(0);
        progress().setMaximum(int(pages.size()));
        // The comparison is exact and case-sensitive, so the character set text must be spelled
        // just like this to count as Latin-1.
        const bool latin1 = o.charSetText() == QLatin1String("ISO-8859-1");
        // The last argument turns keyword work off when there is no toolbar to open an index from.
        // If the call throws, the assignment does not happen and m_search keeps its earlier
        // content.
        m_search = ::CompileSearch(pages, latin1, progress(), !o.removeToolbar);
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CompileSearch"), e);
    }
}

void WebGenerator::SaveIndex() {
    try {
        const QString file = "qpwebdex" + m_ext;
        // The name is claimed before anything is written, so a refusal ends the step early through
        // the handler below.
        m_output.claimFixedName(file);
        // A reference, so sorting changes m_search itself. The search pages and the window's
        // keyword list, which are made later, see the sorted order.
        std::vector<KeywordEntry>& entries = m_search.keywords;
        sortKeywords(entries);
        progress().setLabel(QStringLiteral("Publishing Index..."));
        progress().setValue(0);
        // The maximum is the last zero-based position: 5 entries give 4. The cast comes before the
        // subtraction, so an empty list does not wrap round to a huge unsigned number.
        progress().setMaximum(int(entries.size()) - 1);
        IndexStyle style;
        style.charset = o.charSetText();
        style.version = version();
        style.styleBlock = o.htmlFlavour != 1;
        style.font = o.tocFontText();
        style.fontSize = o.tocFontSizeText();
        style.background = o.tocbgcolor;
        style.textColour = o.toctextcolor;
        style.linkColour = o.toclinkcolor;
        // The entries must already be sorted when they are grouped. The character set is passed
        // twice, in the style for the page's own text and here for writing the file.
        m_output.writePage(file, keywordIndexPage(groupKeywords(entries), style, progress()), o.charSetText());
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveIndex"), e);
    }
}

// ---------------------------------------------------------------------------
// Context-sensitive help list and search pages

void WebGenerator::SaveCSLinks() {
    // The lines form the opening text of the list. This uses the same m_toc that wrote the
    // contents pages, so it belongs after MakeTOCFiles().
    m_toc.SaveCSLinks({QStringLiteral("CONTEXT-SENSITIVE HELP:"),
                       QStringLiteral("For linking directly to specific pages within your help system, "),
                       QStringLiteral("link to the special index file configured for the page you want. "),
                       QStringLiteral("A complete list of your context-sensitive help links are listed "),
                       QStringLiteral("below. See the Quillpath User Guide for details.")});
}

void WebGenerator::SaveSearch() {
    try {
        // Reuses the contents colours and font, so the search view matches the contents list whose
        // frame it replaces when the Search tab is clicked.
        SearchPagesStyle style;
        style.ext = m_ext;
        style.version = version();
        style.componentsFolder = componentsFolder(m_job.componentsFolder);
        style.html32 = o.htmlFlavour == 1;
        style.charset = o.charSetText();
        style.navBackground = o.tocbgcolor;
        style.navText = o.toctextcolor;
        style.navLink = o.toclinkcolor;
        style.navFont = o.tocFontText();
        style.navFontSize = o.tocFontSizeText();
        style.blankBody = bodyLine(o.tocbgcolor, o.toctextcolor, 10);
        // A false result is treated as missing components rather than as an exception, the same
        // way as in the copying step; thrown errors go to the failure list.
        if (!writeSearchPages(m_output, m_search, style))
            componentsMissing();
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveSearch"), e);
    }
}
