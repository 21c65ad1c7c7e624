/*
 * Runs one publication as uncompiled Microsoft HTML Help: it checks the project, copies the source
 * files, then writes the tab bar, contents, index and search pages and the files for the help
 * compiler. The writing steps catch their own exceptions and report them to m_failures, so a
 * failed step does not keep the later ones from running, and the closing message is built from
 * that record. Steps also hand data on through members: the keywords and search data, the topic
 * list and the context-sensitive lines are each filled by one step and written by a later one. The
 * order in run() therefore matters. Pages go out through m_output in the chosen character set, the
 * compiler's files and the link list through m_windowsOutput in UTF-8 with "\r\n" line ends.
 */
#include "publish/htmlhelp/MSHHGenerator.h"

#include "core/Escape.h"
#include "core/FileHelpers.h"
#include "core/FolderListing.h"
#include "core/QPError.h"
#include "core/QPGlobals.h"
#include "core/SourcePaths.h"
#include "core/TextEncoding.h"
#include "publish/common/ChapterNumbers.h"
#include "publish/common/HtmlParts.h"
#include "publish/common/LinkCheck.h"
#include "publish/common/StaticCopy.h"
#include "publish/htmlhelp/HtmlHelpFiles.h"

#include <QFile>
#include <algorithm>
#include <exception>

using namespace htmlparts;

namespace {

const QString kFormat = QStringLiteral("Microsoft HTML Help");
const QString kUtf8 = QStringLiteral("UTF-8");

// Both arguments go into the markup unescaped, so they must be plain literals like the ones in
// tocStyle().
QString icon(const char* file, const char* alt) {
    return QStringLiteral("<img src=\"qpimages/%1\" width=\"16\" height=\"15\" border=\"0\" alt=\"%2\">")
        .arg(QLatin1String(file), QLatin1String(alt));
}

}  // namespace

// The base class is built before the members, so it receives the job before it is moved into
// m_job. Members are initialised in the order the class declares them, not in the order of this
// list: m_job must come before o and m_ext, and all of these before m_toc, because tocStyle() and
// framesetStyle() read them. m_toc keeps references to m_output and m_failures, so both must
// outlive it.
MSHHGenerator::MSHHGenerator(MSHHPublishJob job)
    : PublishGenerator(job, QStringLiteral("PubMSHHWin")),
      webfontface(QStringLiteral("Arial, Helvetica, sans-serif")),
      webfontsize(QStringLiteral("11")),
      m_job(std::move(job)),
      o(m_job.options),
      m_ext(pageExtension(m_job.extension)),
      m_output(m_job.outputFolder, m_failures),
      m_windowsOutput(m_job.outputFolder, m_failures, QStringLiteral("\r\n")),
      m_toc(tocStyle(), framesetStyle(), m_output, m_failures, progress()) {}

QString MSHHGenerator::finishHeadline(const StepFailures& failures) {
    if (!failures.any())
        return QStringLiteral("Publication is complete! Your new uncompiled Microsoft HTML Help pages are now ready.");
    return PublishGenerator::finishHeadline(kFormat, failures);
}

QString MSHHGenerator::finishDetail(const StepFailures& failures) {
    // Each key must equal the name that the step's catch block reports, or the phrase will not be
    // matched to the failure.
    static const StepWords words{
        {"SaveTabFrames", "the tab bar pages"},
        {"CompileIndex", "the keywords and search data"},
        {"SaveMSIndex", "the keyword index"},
        {"SaveMSTOC", "the HTML Help contents file"},
        {"SaveMSProj", "the HTML Help project file"},
    };
    return PublishGenerator::finishDetail(
        failures,
        QStringLiteral("See the Quillpath User Guide and the Microsoft HTML Help Documentation for details on how to "
                       "compile and/or use your new help system."),
        words);
}

// The two checks come first so that a refused project leaves the output folder untouched.
// CompileIndex must precede SaveMSIndex and SaveSearch, SaveMSTOC must precede SaveMSProj, and
// MakeTOCFiles must precede SaveCSLinks, because the later step writes what the earlier one
// collected.
PublishGenerator::Outcome MSHHGenerator::run() {
    // The second check is skipped when the first one fails, so the user gets the messages of one
    // check at a time.
    if (!AreTOCLinksValid() || !AreFileNamesValid()) {
        resetProgress();
        return Outcome::Stopped;
    }
    CopyStaticItems();
    AssignWebFont();
    AssignWebSize();
    MakeTOCFiles();
    CompileIndex();
    SaveMSIndex();
    SaveMSTOC();
    SaveMSProj();
    beginStep(QStringLiteral("Finishing..."));
    SaveCSLinks();
    SaveSearch();
    // Both flags are needed: the user's choice counts only where saving was offered.
    if (o.saveSettings && o.saveOffered)
        saveSettings([this] { return o.save(m_job.settings); });
    resetProgress();
    // Read last, so that failures of every step, saving the settings included, can shape the
    // message.
    setFinishState(finishHeadline(m_failures), finishDetail(m_failures));
    return Outcome::Finished;
}

// ---------------------------------------------------------------------------
// Styles of the shared writers

TocStyle MSHHGenerator::tocStyle() const {
    // Called while m_toc is being constructed, so it works out font and size from the options
    // itself; webfontface and webfontsize still hold their defaults then. Colours not set here
    // keep the defaults of TocStyle.
    TocStyle s;
    s.ext = m_ext;
    s.charset = o.charSetText();
    s.version = version();
    // Flavour 0 gets a style block and flavour 1 gets font elements; any other flavour gets
    // neither, only the class names.
    s.styleBlock = o.htmlFlavour == 0;
    s.html32Rows = o.htmlFlavour == 1;
    s.font = MSHHOptions::webFontFace(o.mainFontText());
    s.fontSize = MSHHOptions::webFontSize(o.fontSizeText());
    s.closedIcon = icon("bookmshh.gif", "Chapter");
    s.openIcon = icon("bookmshhopen.gif", "Selected Chapter");
    s.pageIcon = icon("docmshh.gif", "Page");
    return s;
}

FramesetStyle MSHHGenerator::framesetStyle() const {
    FramesetStyle s;
    s.ext = m_ext;
    s.charset = o.charSetText();
    s.version = version();
    s.mainName = QStringLiteral("index") + m_ext;
    // FramesetStyle expects HTML text here, while SaveMSProj passes the same title on unescaped
    // because the project file is not HTML.
    s.mainTitle = htmlName(o.helpTitle);
    s.headEnd = FramesetStyle::HeadEnd::AfterGenerator;
    s.toolbar = FramesetStyle::Toolbar::LeftColumn;
    s.toolbarHeight = QStringLiteral("28");
    // The toolbar frame starts on the Contents tab, one of the pages SaveTabFrames writes. The
    // scripts in those pages then swap the frame for the other tabs.
    s.toolbarSource = href("qptabs_c" + m_ext);
    s.tocWidth = QStringLiteral("220");
    s.border = QStringLiteral("1");
    s.listTitleHtml = true;
    return s;
}

// ---------------------------------------------------------------------------
// Link check, copying and page fonts

bool MSHHGenerator::AreTOCLinksValid() {
    // The "::" is needed: without it the name would mean this member function, which hides the
    // free one.
    return ::AreTOCLinksValid(m_job.helpbook.node(), m_job.sourceFolder, progress(), m_failures);
}

// Goes through all pages before it answers, so that one warning can name every file to rename.
// Names are tested in decoded form, so a blank stored as "%20" counts as a blank.
bool MSHHGenerator::AreFileNamesValid() {
    QStringList refused;
    for (const pugi::xml_node page : ChapterNumbers::allPages(m_job.helpbook.node())) {
        const QString name = QPGlobals::DecodeSourcePath(QString::fromUtf8(page.attribute("source").value()));
        const bool control = std::any_of(name.begin(), name.end(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F;
        });
        // The compiler takes a backslash for a folder step and trims blanks
        // off each name, so it would compile an empty file in their place.
        const QStringList steps = name.split(QLatin1Char('/'));
        // Each folder and file name is tested on its own: "docs /a.htm" is refused because of
        // "docs ", while the inner blank of "my page.htm" is accepted.
        const bool blank = std::any_of(steps.begin(), steps.end(), [](const QString& step) {
            return step.startsWith(QLatin1Char(' ')) || step.endsWith(QLatin1Char(' '));
        });
        if (!control && !blank && !name.contains(QLatin1Char('\\')))
            continue;
        QString shown;
        // Control characters are spelt out, since the list below puts one name on each line and a
        // real line break would split a name in two. A character of value 1 is shown as "\x01";
        // the three common ones are tested first to get their short forms.
        for (QChar c : name)
            shown += c == QLatin1Char('\n')   ? QStringLiteral("\\n")
                     : c == QLatin1Char('\r') ? QStringLiteral("\\r")
                     : c == QLatin1Char('\t') ? QStringLiteral("\\t")
                     : c.unicode() < 0x20 || c.unicode() == 0x7F
                         ? QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'))
                         : QString(c);
        // Without the quotes a blank at either end could not be seen in the message.
        if (blank)
            shown = QLatin1Char('"') + shown + QLatin1Char('"');
        // Several pages may share one source, which needs to be named only once.
        if (!refused.contains(shown))
            refused.append(shown);
    }
    if (refused.isEmpty())
        return true;
    // Recorded as well as shown, so that m_failures also holds the reason for the stop.
    m_failures.record(QStringLiteral("AreFileNamesValid"));
    QPGlobals::AlertWarning(
        QStringLiteral("Your HTML Help could not be published."),
        QStringLiteral("An HTML Help project cannot hold a file name with a line break or another control "
                       "character, a backslash, or a blank at the start or end of a name, so nothing was "
                       "written. Please rename these source files:\n") +
            refused.join(QLatin1Char('\n')));
    return false;
}

void MSHHGenerator::CopyStaticItems() {
    progress().setLabel(QStringLiteral("Publishing Source Files..."));
    // The tab pages go first because they are checked against the source folder, not against what
    // has already been copied.
    SaveTabFrames();
    StaticItems items;
    items.sourceFolder = m_job.sourceFolder;
    items.outputFolder = m_job.outputFolder;
    items.imagesFolder = componentsFolder(m_job.componentsFolder) + QStringLiteral("/qpimages");
    items.omissions = publishOmissions();
    if (!::CopyStaticItems(items, m_output.writer(), progress(), m_failures))
        componentsMissing();
    // The copy works through the writer of m_output only. m_windowsOutput is a second object on
    // the same folder, so its names are seeded once the copy is done and before SaveMSIndex writes
    // the first file through it.
    m_windowsOutput.seedNames();
}

void MSHHGenerator::AssignWebFont() {
    // Replaces the default from the constructor. SaveMSIndex and SaveSearch read the result, so
    // this must run before them; the contents pages got their font in tocStyle().
    webfontface = MSHHOptions::webFontFace(o.mainFontText());
}

void MSHHGenerator::AssignWebSize() {
    webfontsize = MSHHOptions::webFontSize(o.fontSizeText());
}

// ---------------------------------------------------------------------------
// Tab bar pages

void MSHHGenerator::SaveTabFrames() {
    // Builds one head and one tail for all three pages; only the row of cells between them
    // differs. Each page shows the same three tabs with its own one highlighted.
    try {
        progress().setMaximum(3);
        progress().setValue(0);
        const QString labels[3] = {htmlName(o.tabContents), htmlName(o.tabIndex), htmlName(o.tabSearch)};
        // Decides between class attributes and font elements in the cells. The style block further
        // down has a narrower test and is written for flavour 0 only.
        const bool css = o.htmlFlavour != 1;
        // The extension ends up inside a quoted script string, so it is encoded as a URL first and
        // then escaped for the script.
        const QString ext = jsString(urlPath(m_ext));
        const QString font = QStringLiteral("Arial, Helvetica, sans-serif");

        QString head;
        head += kDoctype + NL;
        head += QStringLiteral("<html><head><title>MS HTML Help Tabs</title>") + NL;
        head += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + htmlAttr(o.charSetText()) + "\">" +
                NL;
        head += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(version()) + "\">" + NL;
        head += QStringLiteral("<script language=\"JavaScript\">") + NL;
        // Adds one script function to the head. A click has to change two frames: the contents
        // frame gets the new page and the toolbar frame gets the tab page that highlights it. With
        // ".html", goIndex loads "qpwebdex.html" and "qptabs_i.html".
        const auto fn = [&](const char* name, const QString& toc, const char* tabs) {
            head += QStringLiteral("function %1(){").arg(QLatin1String(name)) + NL;
            head += "parent.qptoc.location='" + toc + ext + "';" + NL;
            head += "parent.qptoolbar.location='" + QLatin1String(tabs) + ext + "';" + NL;
            head += QStringLiteral("}") + NL;
        };
        fn("goContents", QStringLiteral("toc"), "qptabs_c");
        fn("goIndex", QStringLiteral("qpwebdex"), "qptabs_i");
        fn("goSearch", QStringLiteral("qpsearch"), "qptabs_s");
        head += QStringLiteral("</script>") + NL;
        if (o.htmlFlavour == 0) {
            head += QStringLiteral("<style type=\"text/css\">") + NL;
            head += ".toccat { font-family: " + font +
                    "; font-size: 11px; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
            head += ".tocpage { font-family: " + font +
                    "; font-size: 11px; font-weight: normal; line-height: normal; font-style: normal; }" + NL;
            head += linkRules(QStringLiteral("#000000"), QStringLiteral("#000000"));
            head += QStringLiteral("</style>") + NL;
        }
        head += QStringLiteral("</head>") + NL;
        head += bodyLine(QStringLiteral("#999999"), QStringLiteral("#000000"), 0) +
                "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">" + NL;
        head += QStringLiteral("<tr>") + NL;
        head += QStringLiteral("<td valign=\"top\" align=\"center\">") + NL;
        head += QStringLiteral("<table border=\"0\" cellspacing=\"3\" cellpadding=\"5\" align=\"center\">") + NL;
        head += QStringLiteral("<tr>") + NL;

        QString tail;
        for (const char* line : {"</tr>", "</table>", "</td>", "</tr>", "</table>"})
            tail += QLatin1String(line) + NL;
        tail += QStringLiteral("</body></html>");

        // These arrays and labels share one order, contents, index, search, and the loops below
        // use the same index for all of them. A change of order must be made in each.
        const char* const functions[3] = {"goContents", "goIndex", "goSearch"};
        const char* const files[3] = {"qptabs_c", "qptabs_i", "qptabs_s"};
        // The source copy comes next: a source item of the same name (letter
        // case ignored) would replace the page, so that page is not written.
        QStringList names;
        for (const char* file : files)
            names.append(QLatin1String(file) + m_ext);
        QStringList blocked, inTheWay;
        // Gives a pair for each page name that a source item would replace: the name, used to skip
        // the page, and the text for the report.
        for (const auto& [name, refusal] : PageOutput::inTheWayOfCopy(m_job.sourceFolder, names)) {
            blocked.append(name);
            inTheWay.append(refusal);
        }
        for (int page = 0; page < 3; ++page) {
            progress().setValue(page + 1);
            const QString& file = names[page];
            // The bar has already moved on, so it reaches 3 even when pages are skipped.
            if (blocked.contains(file))
                continue;
            QString cells;
            for (int t = 0; t < 3; ++t) {
                const bool selected = t == page;
                const QString colour = selected ? QStringLiteral("#FFFFFF") : QStringLiteral("#CCCCCC");
                // The label is added after arg() has filled in the function name, so a "%1" typed
                // into a tab label is left alone. The labels were turned into HTML text above.
                const QString link =
                    QStringLiteral("<a href=\"JavaScript:%1();\">").arg(QLatin1String(functions[t])) + labels[t] + "</a>";
                // The first cell carries the extra lines on every page, whichever tab is selected,
                // so they do not depend on the current page.
                const QString more = t == 0 ? QStringLiteral("<br>&nbsp;").repeated(3) : QString();
                if (css)
                    cells += "<td valign=\"top\" bgcolor=\"" + colour + "\" class=\"" +
                             (selected ? "toccat" : "tocpage") + "\">" + link + more + "</td>" + NL;
                else
                    cells += "<td valign=\"top\" bgcolor=\"" + colour + "\"><font face=\"" + font + "\" size=\"2\">" +
                             (selected ? "<b>" + link + "</b>" : link) + "</font>" + more + "</td>" + NL;
            }
            m_output.writePage(file, head + cells + tail, o.charSetText());
        }
        // Thrown only after the loop, so the pages that are free have been written before the step
        // is reported as failed.
        if (!inTheWay.isEmpty())
            throw ItemInTheWay(inTheWay.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveTabFrames"), e);
    }
}

// ---------------------------------------------------------------------------
// Contents pages, keywords and search data

void MSHHGenerator::MakeTOCFiles() {
    // m_toc also gathers the context-sensitive lines while it writes the framesets, and
    // SaveCSLinks reads them later.
    m_toc.MakeTOCFiles(m_job.helpbook.node());
}

void MSHHGenerator::CompileIndex() {
    try {
        const std::vector<pugi::xml_node> pages = ChapterNumbers::allPages(m_job.helpbook.node());
        // With no pages m_search stays empty, and SaveMSIndex and SaveSearch still run on it.
        if (pages.empty())
            return;
        progress().setLabel(QStringLiteral("Compiling Keywords and Context-Sensitive Links..."));
        progress().setValue(0);
        progress().setMaximum(int(pages.size()));
        const bool latin1 = o.charSetText() == QLatin1String("ISO-8859-1");
        // If this throws, the assignment does not happen and m_search keeps what it held before.
        m_search = ::CompileSearch(pages, latin1, progress());
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CompileIndex"), e);
    }
}

void MSHHGenerator::SaveMSIndex() {
    try {
        // A reference, so the sort changes m_search itself. The sitemap and the grouping for the
        // web page both take the sorted list, and SaveSearch later receives it in this order too.
        std::vector<KeywordEntry>& entries = m_search.keywords;
        sortKeywords(entries);
        progress().setLabel(QStringLiteral("Publishing Index..."));
        progress().setValue(0);
        progress().setMaximum(int(entries.size()) - 1);
        // Each file is written when it is free; every item in the way is named.
        QStringList inTheWay;
        const QString sitemap = QStringLiteral("qpindex.hhk");
        // An empty answer means that the name is free. A blocked sitemap is only noted here, so
        // that the web index still gets its turn.
        if (const QString item = m_windowsOutput.itemInTheWay(sitemap); !item.isEmpty())
            inTheWay << item;
        else
            m_windowsOutput.writePage(sitemap, htmlhelp::indexSitemap(entries, m_job.sourceFolder), kUtf8,
                                      PageOutput::Kind::PlainText);

        const QString file = "qpwebdex" + m_ext;
        // When this page is blocked the step ends here, and the report names the sitemap as well
        // if that was blocked too. When only the sitemap was blocked, the page is written first
        // and the throw at the end reports the one item.
        if (const QString item = m_output.itemInTheWay(file); !item.isEmpty()) {
            inTheWay << item;
            throw ItemInTheWay(PageOutput::inTheWay(inTheWay));
        }
        IndexStyle style;
        style.charset = o.charSetText();
        style.version = version();
        style.styleBlock = o.htmlFlavour != 1;
        style.font = webfontface;
        style.fontSize = webfontsize;
        m_output.writePage(file, keywordIndexPage(groupKeywords(entries), style, progress()), o.charSetText());
        if (!inTheWay.isEmpty())
            throw ItemInTheWay(PageOutput::inTheWay(inTheWay));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveMSIndex"), e);
    }
}

// ---------------------------------------------------------------------------
// HTML Help Workshop files and the context-sensitive list

void MSHHGenerator::SaveMSTOC() {
    try {
        progress().setLabel(QStringLiteral("Publishing Configuration Files..."));
        progress().setValue(0);
        const pugi::xml_node root = m_job.helpbook.node();
        // Thrown before contentsSitemap is called, so topicarray is not filled in this case and
        // the project file gets no topics from it.
        if (!root)
            throw QPError(QStringLiteral("The project has no table of contents."));
        // Fills topicarray for SaveMSProj. This happens before the write, so the project file
        // still lists all topics if writing the contents file fails.
        const QString text = htmlhelp::contentsSitemap(root, o.pageIconNumber(), m_ext, topicarray, progress(),
                                                     m_job.sourceFolder);
        // projectFile names "qptoc.hhc" as fixed text, so the name here must stay the same as
        // there.
        const QString file = QStringLiteral("qptoc.hhc");
        m_windowsOutput.claimFixedName(file);
        m_windowsOutput.writePage(file, text, kUtf8, PageOutput::Kind::PlainText);
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveMSTOC"), e);
    }
}

// Needs topicarray from SaveMSTOC. The option texts are handed over raw, as projectFile itself
// strips line breaks and replaces the quotes that would break the window line.
void MSHHGenerator::SaveMSProj() {
    try {
        progress().setLabel(QStringLiteral("Publishing Compiler Settings..."));
        progress().setValue(0);
        htmlhelp::ProjectValues v;
        v.compatibility = o.compatText();
        v.chmName = o.chmName;
        v.font = o.mainFontText();
        v.fontSize = o.fontSizeText();
        v.fontCharSet = o.fontCharNumber();
        v.startPage = o.startPageText();
        v.language = o.languageText();
        v.title = o.helpTitle;
        const QString file = QStringLiteral("qpproject.hhp");
        m_windowsOutput.claimFixedName(file);
        m_windowsOutput.writePage(file, htmlhelp::projectFile(v, topicarray, progress()), kUtf8,
                                  PageOutput::Kind::PlainText);
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveMSProj"), e);
    }
}

// Writes the lines m_toc collected during MakeTOCFiles; without them the file would hold only the
// explanation.
void MSHHGenerator::SaveCSLinks() {
    try {
        const QString file = QStringLiteral("Context-Sensitive Help.txt");
        m_windowsOutput.claimFixedName(file);
        m_windowsOutput.writePage(file, htmlhelp::contextSensitiveList(m_toc.cslinks()), kUtf8,
                                  PageOutput::Kind::PlainText);
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveCSLinks"), e);
    }
}

// ---------------------------------------------------------------------------
// Search pages

void MSHHGenerator::SaveSearch() {
    // Uses the search data from CompileIndex and the font and size set by AssignWebFont and
    // AssignWebSize.
    try {
        SearchPagesStyle style;
        style.ext = m_ext;
        style.version = version();
        style.componentsFolder = componentsFolder(m_job.componentsFolder);
        style.html32 = o.htmlFlavour == 1;
        style.charset = o.charSetText();
        style.navBackground = QStringLiteral("#FFFFFF");
        style.navText = QStringLiteral("#000000");
        style.navLink = QStringLiteral("#0000CC");
        style.navFont = webfontface;
        style.navFontSize = webfontsize;
        // Built from the navigation colours, so those fields must be set before this line.
        style.blankBody = bodyLine(style.navBackground, style.navText, 10, style.navLink);
        if (!writeSearchPages(m_output, m_search, style))
            componentsMissing();
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveSearch"), e);
    }
}
