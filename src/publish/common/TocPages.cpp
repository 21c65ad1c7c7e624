/*
 * Writes the contents pages of a frame-based help, one with all chapters closed and one for each
 * chapter opened, together with a frameset for each page and a text list of those framesets.
 * MakeTOCFiles builds the chapter data and then runs CreateTOC once per contents page; CreateTOC
 * walks the top level and CreateTOCSub descends along the open path. The framesets are written
 * during these walks, each in the pass of the chapter that holds its page. The passes share a
 * cached head and cached top-level rows. SaveCSLinks writes the lines CreateFrameset has gathered,
 * so it belongs after MakeTOCFiles.
 */
#include "publish/common/TocPages.h"

#include "core/Escape.h"
#include "core/QPError.h"
#include "core/TextEncoding.h"
#include "publish/common/HtmlParts.h"

#include <algorithm>
#include <cstring>
#include <exception>

using namespace htmlparts;

TocPages::TocPages(TocStyle toc, FramesetStyle frameset, PageOutput& output, StepFailures& failures,
                   ProgressSink& progress)
    : m_toc(std::move(toc)),
      m_frameset(std::move(frameset)),
      m_output(output),
      m_failures(failures),
      m_progress(progress) {}

// Number 0 is the page with all chapters closed and gets no digit: with the extension ".html", 0
// gives "toc.html" and 3 gives "toc3.html".
QString TocPages::tocName(int number) const {
    return (number == 0 ? QStringLiteral("toc") : QStringLiteral("toc") + QString::number(number)) + m_toc.ext;
}

QString bookIcon(bool removeIcons, int colour, bool open) {
    if (removeIcons)
        return QString();
    static const char* const names[] = {"blue", "green", "orange", "purple", "red"};
    // A colour outside 0 to 4 falls back to blue: 2 gives "orange", 7 gives "blue".
    const QLatin1String name(names[colour >= 0 && colour <= 4 ? colour : 0]);
    if (open)
        return QStringLiteral("<img src=\"qpimages/book%1open.gif\" width=\"16\" height=\"16\" border=\"0\" "
                              "alt=\"Selected Chapter\">")
            .arg(name);
    return QStringLiteral("<img src=\"qpimages/book%1.gif\" width=\"16\" height=\"16\" border=\"0\" alt=\"Chapter\">")
        .arg(name);
}

QString pageIcon(bool removeIcons) {
    if (removeIcons)
        return QString();
    return QStringLiteral("<img src=\"qpimages/docwhite.gif\" width=\"16\" height=\"15\" border=\"0\" alt=\"Page\">");
}

void TocPages::MakeTOCFiles(pugi::xml_node root) {
    try {
        m_progress.setLabel(m_toc.progressLabel);
        m_progress.setValue(0);
        m_progress.setMaximum(0);
        // Done only if no earlier step has seeded this output, and ahead of the first name that is
        // claimed or taken below.
        if (!m_output.namesSeeded())
            m_output.seedNames();
        // Thrown inside the try block so that it is reported like other failures of the step. As a
        // plain QPError it counts as a program fault, and the alert asks for a report.
        if (!root)
            throw QPError(QStringLiteral("The project has no table of contents."));
        // Must come before the first CreateTOC, which reads the root, the main page and the
        // chapter numbers from here.
        m_chapters.build(root);
        // This pass also writes the framesets of the top-level pages, so it is needed even when
        // the project has no chapters.
        CreateTOC(root, 0);
        const int count = m_chapters.count();
        if (count > 0) {
            m_progress.setLabel(m_toc.progressLabel);
            m_progress.setValue(0);
            m_progress.setMaximum(count);
            for (int i = 0; i < count; ++i) {
                m_progress.setValue(i);
                // The list counts from 0 and the files from 1, as 0 is taken by the closed page:
                // chapters()[0] becomes "toc1".
                CreateTOC(m_chapters.chapters()[size_t(i)], i + 1);
            }
        }
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("MakeTOCFiles"), e);
    }
    // Stands outside the try block, so it is also reached after a failed step.
    m_output.reportWrites();
}

// Builds what all contents pages have in common, from the doctype to the logo table. The body
// stays open: CreateTOC adds the rows and the closing tags. Colours and sizes go in as they are,
// while the font name is escaped because it also lands in attributes.
QString TocPages::buildTocHead() const {
    const TocStyle& s = m_toc;
    const QString font = htmlAttr(s.font);
    QString page;
    page += kDoctype + NL;
    page += QStringLiteral("<html><head><title>Table of Contents</title>") + NL;
    // charsetMeta changes only the declared character set; the page is still handed to the writer
    // with m_toc.charset.
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
            htmlAttr(s.charsetMeta.isEmpty() ? s.charset : s.charsetMeta) + "\">" + NL;
    page += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(s.version) + "\">" + NL;
    if (s.robotsMeta)
        page += QStringLiteral("<meta name=\"robots\" content=\"noindex\">") + NL;
    // tocRow refers to the toccat and tocpage classes unless html32Rows is set, so rows of that
    // kind rely on this block for their look.
    if (s.styleBlock) {
        page += QStringLiteral("<style type=\"text/css\">") + NL;
        page += ".toccat { font-family: " + font + "; font-size: " + s.fontSize +
                "px; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
        page += ".tocpage { font-family: " + font + "; font-size: " + s.fontSize +
                "px; font-weight: normal; line-height: normal; font-style: normal; }" + NL;
        if (!s.titleSize.isEmpty())
            page += ".toctitle { font-family: " + font + "; font-size: " + s.titleSize + "px; color: " +
                    s.titleColour + "; font-weight: bold; line-height: normal; font-style: normal; }" + NL;
        page += linkRules(s.textColour, s.linkColour);
        page += QStringLiteral("</style>") + NL;
    }
    page += QStringLiteral("</head>") + NL;
    page += bodyLine(s.background, s.textColour, 10) + NL;

    const QString table = QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">");
    // With neither logo kind no table is written at all. The logo text and the alternative text
    // are inserted unescaped, so they must already be HTML.
    if (s.logo == TocStyle::Logo::Text) {
        page += table + NL;
        if (s.html32Rows) {
            page += "<tr><td><font face=\"" + font + "\" size=\"4\" color=\"" + s.titleColour + "\"><b>" +
                    s.logoText + "</b></font></td></tr>" + NL;
            page += QStringLiteral("<tr><td><font size=\"2\">&nbsp;</font></td></tr></table>") + NL;
        } else {
            page += "<tr><td class=\"toctitle\">" + s.logoText + "</td></tr>" + NL;
            page += QStringLiteral("<tr><td class=\"tocpage\">&nbsp;</td></tr></table>") + NL;
        }
    } else if (s.logo == TocStyle::Logo::Image) {
        page += table + NL;
        // The logo leads to the closed page in the contents frame, so a click on it folds up the
        // whole tree.
        page += "<tr><td><a href=\"" + href(tocName(0)) + "\" target=\"qptoc\"><img src=\"" + href(s.logoFile) +
                "\" alt=\"" + s.logoAlt + "\" width=\"" + QString::number(s.logoWidth) + "\" height=\"" +
                QString::number(s.logoHeight) + "\" border=\"0\"></a></td></tr></table>" + NL;
    }
    return page;
}

// Each row is a table of its own, which lets rows of different depth have different cell widths.
// The target must already be escaped for an attribute, and the title must be HTML.
QString TocPages::tocRow(bool chapter, const QString& target, const QString& icon, const QString& title,
                         int cellWidth, int indentWidth) const {
    const QString font = htmlAttr(m_toc.font);
    // A negative indent means no spacer image at all, as the top-level rows ask for with -1; 0
    // would still write an image of width 0.
    const QString indent =
        indentWidth < 0 ? QString()
                        : QStringLiteral("<img src=\"qpimages/indent.gif\" width=\"%1\" height=\"1\" border=\"0\">")
                              .arg(indentWidth);
    const QString width = QString::number(cellWidth);
    // Holds only the opening tag and is used twice, round the icon and round the title, so each
    // use adds its own closing tag. Chapters reload the contents frame, pages load into the topic
    // frame.
    const QString link = "<a href=\"" + target + (chapter ? "\" target=\"qptoc\">" : "\" target=\"qpmain\">");
    const QString cssClass = chapter ? QStringLiteral("toccat") : QStringLiteral("tocpage");
    QString row = kTableRow + NL;
    if (m_toc.html32Rows) {
        const QString name = link + title + "</a>";
        row += "<td align=\"right\" valign=\"top\" width=\"" + width + "\"><font face=\"" + font + "\" size=\"2\">" +
               indent + link + icon + "</a></font></td>" + NL;
        row += "<td align=\"left\"><font face=\"" + font + "\" size=\"2\">" + (chapter ? "<b>" + name + "</b>" : name) +
               "</font></td></tr></table>" + NL;
    } else {
        row += "<td align=\"right\" valign=\"top\" width=\"" + width + "\" class=\"" + cssClass + "\">" + indent + link +
               icon + "</a></td>" + NL;
        row += "<td align=\"left\" class=\"" + cssClass + "\">" + link + title + "</a></td></tr></table>" + NL;
    }
    return row;
}

// linkNumber is the contents page a click opens, which need not be the row's own chapter: an open
// chapter passes the number of its parent and so closes on a click.
QString TocPages::chapterRow(int linkNumber, const QString& icon, const QString& title, int cellWidth,
                             int indentWidth) const {
    return tocRow(true, href(tocName(linkNumber)), icon, title, cellWidth, indentWidth);
}

QString TocPages::pageRow(const QString& source, const QString& title, int cellWidth, int indentWidth) const {
    return tocRow(false, sourceHref(source), m_toc.pageIcon, title, cellWidth, indentWidth);
}

void TocPages::CreateTOC(pugi::xml_node openChapter, int number) {
    try {
        const QString file = tocName(number);
        // Built on the first call and reused by later passes, so a change to m_toc after that
        // would not reach the head.
        if (m_tocHead.isEmpty())
            m_tocHead = buildTocHead();
        QString page;
        page.reserve(m_pageHint);
        page += m_tocHead;
        const pugi::xml_node root = m_chapters.root();
        const pugi::xml_node main = m_chapters.mainPage();
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            // Comments and text between the elements are nodes too and are skipped.
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), "chapter") == 0) {
                const QString title = htmlName(attrOf(child, "name"));
                if (m_chapters.inPath(openChapter, child)) {
                    // The parent of a top-level chapter is the root, so the open row links to page
                    // 0. The rows below it start from 20 and 0, which CreateTOCSub raises before
                    // use.
                    page += chapterRow(0, m_toc.openIcon, title, 20, -1);
                    page += CreateTOCSub(child, openChapter, number, 20, 0);
                } else {
                    // A closed top-level row depends only on its own node, so it is built once and
                    // reused by the other passes. The key is the node's address in the tree, so
                    // the tree must stay unchanged while the passes run. A new entry starts empty,
                    // which is the sign to build it.
                    QString& row = m_topRows[child.internal_object()];
                    if (row.isEmpty())
                        row = chapterRow(m_chapters.number(child), m_toc.closedIcon, title, 20, -1);
                    page += row;
                }
            } else if (std::strcmp(child.name(), "page") == 0) {
                QString& row = m_topRows[child.internal_object()];
                if (row.isEmpty())
                    row = pageRow(attrOf(child, "source"), htmlName(attrOf(child, "name")), 20, -1);
                page += row;
                // Top-level pages are listed in every pass. Without this test each pass would
                // write their framesets again, under further names. Only here can a page be the
                // main one.
                if (number == 0)
                    CreateFrameset(0, child == main, child);
            }
        }
        page += QStringLiteral("</body></html>");
        // Reserves a quarter more than the largest page so far for the next one: 40000 characters
        // give a hint of 50000. The hint never shrinks.
        m_pageHint = std::max(m_pageHint, page.size() + page.size() / 4);
        // Checked last, so the page's framesets are written all the same.
        m_output.claimFixedName(file);
        m_output.writePage(file, page, m_toc.charset, PageOutput::Kind::Html, QStringLiteral("CreateTOC"));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CreateTOC"), e);
    }
}

// Returns the rows of one chapter on the open path. The widths are passed by value, so each level
// adds 16 for itself and its siblings are unaffected: the first level has a cell of 36 and an
// indent of 16, the second 52 and 32.
QString TocPages::CreateTOCSub(pugi::xml_node chapter, pugi::xml_node openChapter, int openNumber, int cellWidth,
                               int indentWidth) {
    try {
        cellWidth += 16;
        indentWidth += 16;
        // The number of the chapter whose children are listed here, not of the one that is open;
        // the two are equal only at the end of the open path.
        const int listed = m_chapters.number(chapter);
        QString rows;
        for (pugi::xml_node child = chapter.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (std::strcmp(child.name(), "chapter") == 0) {
                const QString title = htmlName(attrOf(child, "name"));
                if (m_chapters.inPath(openChapter, child)) {
                    // Links back to the listing chapter. If chapter 2 holds the open chapter 3, a
                    // click on 3 opens "toc2", which closes 3 and leaves 2 open.
                    rows += chapterRow(listed, m_toc.openIcon, title, cellWidth, indentWidth);
                    rows += CreateTOCSub(child, openChapter, openNumber, cellWidth, indentWidth);
                } else {
                    rows += chapterRow(m_chapters.number(child), m_toc.closedIcon, title, cellWidth, indentWidth);
                }
            } else if (std::strcmp(child.name(), "page") == 0) {
                rows += pageRow(attrOf(child, "source"), htmlName(attrOf(child, "name")), cellWidth, indentWidth);
                // The pages of chapter 2 are also listed while its subchapter 3 is open, but then
                // openNumber is 3 and listed is 2, so nothing is written. Their framesets come in
                // pass 2 alone, one for each page.
                if (openNumber == listed)
                    CreateFrameset(listed, false, child);
            }
        }
        return rows;
    } catch (const std::exception& e) {
        // Reported here and not passed on, so the caller loses only the rows of this chapter and
        // still writes its page.
        m_failures.report(QStringLiteral("CreateTOCSub"), e);
        return QString();
    }
}

// Builds the text without writing it. The main title goes in as it is and must already be HTML,
// while a page's name is escaped here.
QString TocPages::framesetText(int chapterNumber, bool main, pugi::xml_node page) const {
    const FramesetStyle& s = m_frameset;
    const QString title = main ? s.mainTitle : htmlName(attrOf(page, "name"));
    // Starts with the quote that closes the rows attribute. This frameset has no border, while the
    // column frameset takes its border from the style.
    const QString framesetEnd = QStringLiteral("\" frameborder=\"0\" framespacing=\"0\" border=\"0\">");
    const QString border = htmlAttr(s.border);
    const QString cols = "<frameset cols=\"" + htmlAttr(s.tocWidth) + ",*\" frameborder=\"" + border +
                         "\" framespacing=\"" + border + "\" border=\"" + border + "\">";
    const QString rows = "<frameset rows=\"" + htmlAttr(s.toolbarHeight) + ",*" + framesetEnd;
    const QString toolbar = "<frame name=\"qptoolbar\" src=\"" + s.toolbarSource +
                            "\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\" noresize>";
    const QString toc = "<frame name=\"qptoc\" src=\"" + href(tocName(chapterNumber)) +
                        "\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">";
    const QString topic = "<frame name=\"qpmain\" src=\"" + sourceHref(attrOf(page, "source")) +
                          "\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">";

    QString text;
    text += kDoctype + NL;
    text += "<html><head><title>" + title + "</title>" + NL;
    // No line end yet: depending on headEnd, the closing head tag still belongs on this line.
    text += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
            htmlAttr(s.charsetMeta.isEmpty() ? s.charset : s.charsetMeta) + "\">";
    text += (s.headEnd == FramesetStyle::HeadEnd::AfterCharset ? QStringLiteral("</head>") : QString()) + NL;
    text += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(s.version) + "\">";
    text += (s.headEnd == FramesetStyle::HeadEnd::AfterGenerator ? QStringLiteral("</head>") : QString()) + NL;
    // The callback is optional, so it is tested before the loop calls it.
    if (s.extraMeta)
        for (const QString& line : s.extraMeta(page, main))
            text += line + NL;
    if (s.headEnd == FramesetStyle::HeadEnd::OwnLine)
        text += QStringLiteral("</head>") + NL;
    // The two toolbar layouts nest a second frameset. Above puts the toolbar over both columns;
    // LeftColumn puts it over the contents only. Just the inner frameset is closed here, because
    // the noframes part must lie inside the outer one, which is closed after it.
    switch (s.toolbar) {
    case FramesetStyle::Toolbar::None:
        text += cols + NL + toc + NL + topic + NL;
        break;
    case FramesetStyle::Toolbar::Above:
        text += rows + NL + toolbar + NL + cols + NL + toc + NL + topic + NL + "</frameset>" + NL;
        break;
    case FramesetStyle::Toolbar::LeftColumn:
        text += cols + NL + rows + NL + toolbar + NL + toc + NL + "</frameset>" + NL + topic + NL;
        break;
    }
    text += QStringLiteral("<noframes><body bgcolor=\"#FFFFFF\" text=\"#666666\">") + NL;
    text += kNoFrames + NL;
    text += QStringLiteral("</body></noframes></frameset></html>");
    if (s.lastLineEnd)
        text += NL;
    return text;
}

void TocPages::SaveCSLinks(const QStringList& header) {
    try {
        const QString file = QStringLiteral("Context-Sensitive Help.txt");
        // Claimed before the text is put together, so a name that cannot be had ends the step with
        // nothing written.
        m_output.claimFixedName(file);
        QString text;
        for (const QString& line : header)
            text += line + NL;
        text += NL;
        // Filled line by line by CreateFrameset; called before the passes, this method would write
        // the header alone.
        text += m_cslinks;
        m_output.writePage(file, text, QStringLiteral("UTF-8"), PageOutput::Kind::PlainText);
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("SaveCSLinks"), e);
    }
}

void TocPages::CreateFrameset(int chapterNumber, bool main, pugi::xml_node page) {
    try {
        QString file;
        // The main page needs its exact name and claims it; the others ask for a free one based on
        // their source. The contents rows link to the sources, not to the framesets, so no link
        // depends on the name chosen here.
        if (main) {
            file = m_frameset.mainName;
            m_output.claimFixedName(file);
        } else {
            file = m_output.names().takeFree(FramesetNames::cleanedName(attrOf(page, "source")));
        }
        // One line per page, whatever the name holds.
        const QString name = singleLine(attrOf(page, "name"));
        // Reached only when the name is settled, so a failed claim leaves no line in the list.
        m_cslinks += file + " = " + (m_frameset.listTitleHtml ? htmlName(name) : QPGlobals::ConvertSpChar(name)) + NL;
        m_output.writePage(file, framesetText(chapterNumber, main, page), m_frameset.charset, PageOutput::Kind::Html,
                           QStringLiteral("CreateFrameset"));
    } catch (const std::exception& e) {
        m_failures.report(QStringLiteral("CreateFrameset"), e);
    }
}
