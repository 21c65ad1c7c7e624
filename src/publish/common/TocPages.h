#pragma once

#include "publish/common/ChapterNumbers.h"
#include "publish/common/PageOutput.h"
#include "publish/common/ProgressSink.h"
#include "publish/common/StepFailures.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <pugixml.hpp>

// How a format's table-of-contents pages look. Texts are written as they
// stand unless a field says otherwise; the caller escapes project text.
struct TocStyle {
    QString ext = QStringLiteral(".html");  // the page extension, with its point
    QString charset;       // the pages' character set (encoding and meta)
    QString version;       // the program's version text
    bool styleBlock = true;   // a style block in the head (CSS flavour)
    bool html32Rows = false;  // rows with font elements instead of classes
    bool robotsMeta = false;  // <meta name="robots" content="noindex">
    QString font;          // font-family list
    QString fontSize;      // pixels, rows
    QString titleSize;     // pixels, the logo text; empty: no .toctitle rule
    QString background = QStringLiteral("#FFFFFF");
    QString textColour = QStringLiteral("#000000");
    QString linkColour = QStringLiteral("#0000CC");  // the hover rule
    QString titleColour = QStringLiteral("#000000");

    // The logo area at the top of every page.
    enum class Logo { None, Text, Image };
    Logo logo = Logo::None;
    QString logoText;        // Text: HTML text
    QString logoFile;        // Image: the copied file's name
    QString logoAlt;         // Image: attribute text
    int logoWidth = 0, logoHeight = 0;

    // Icon markup of the rows (empty: the cell keeps its empty link).
    QString closedIcon, openIcon, pageIcon;
};

// How a format's framesets look: one per page, named "index" for the main
// page and by the page's source for the others.
struct FramesetStyle {
    QString ext = QStringLiteral(".html");
    QString charset;
    QString version;
    QString mainName;       // the main page's frameset, e.g. "index.html"
    QString mainTitle;      // HTML text of the main frameset's title

    // Where "</head>" goes: at the end of the charset line, of the
    // generator line, or on a line of its own after the extra meta lines.
    enum class HeadEnd { AfterCharset, AfterGenerator, OwnLine };
    HeadEnd headEnd = HeadEnd::OwnLine;
    // Extra meta lines of a frameset, after the generator line.
    std::function<QStringList(pugi::xml_node page, bool main)> extraMeta;

    // The toolbar frame: none, a row above the contents and the page, or a
    // row above the contents in the left column.
    enum class Toolbar { None, Above, LeftColumn };
    Toolbar toolbar = Toolbar::None;
    QString toolbarHeight = QStringLiteral("30");
    QString toolbarSource;  // href
    QString tocWidth = QStringLiteral("220");
    QString border = QStringLiteral("0");  // the columns' frameborder, framespacing and border

    // The title after " = " in the context-sensitive list: the page's name
    // with non-ASCII as references (false), or as HTML text (true).
    bool listTitleHtml = false;
};

// Writes the table-of-contents pages ("toc" + ext and "toc" + n + ext for
// chapter n) and the page framesets of one run, and collects the
// context-sensitive list lines.
class TocPages {
public:
    TocPages(TocStyle toc, FramesetStyle frameset, PageOutput& output, StepFailures& failures,
             ProgressSink& progress);

    // Every page: the root's, then each chapter's, in number order; the
    // deferred writes are waited for and reported before it returns.
    void MakeTOCFiles(pugi::xml_node root);

    // One page: the root's for number 0, else chapter `number`'s.
    void CreateTOC(pugi::xml_node openChapter, int number);
    // The rows below an open chapter; writes the framesets of the open
    // chapter's pages.
    QString CreateTOCSub(pugi::xml_node chapter, pugi::xml_node openChapter, int openNumber, int cellWidth,
                         int indentWidth);
    void CreateFrameset(int chapterNumber, bool main, pugi::xml_node page);

    // The same head on every page.
    QString buildTocHead() const;
    // A row: chapter rows open a contents page in "qptoc" (bold in HTML
    // 3.2), page rows a page in "qpmain". A negative indent writes none.
    QString tocRow(bool chapter, const QString& target, const QString& icon, const QString& title, int cellWidth,
                   int indentWidth) const;
    QString chapterRow(int linkNumber, const QString& icon, const QString& title, int cellWidth,
                       int indentWidth) const;
    QString pageRow(const QString& source, const QString& title, int cellWidth, int indentWidth) const;
    // The frameset page's text.
    QString framesetText(int chapterNumber, bool main, pugi::xml_node page) const;

    // "toc" + ext, or "toc" + n + ext.
    QString tocName(int number) const;

    const ChapterNumbers& chapters() const { return m_chapters; }
    // The context-sensitive list: "name = title" lines, "\n" ends.
    const QString& cslinks() const { return m_cslinks; }

private:
    TocStyle m_toc;
    FramesetStyle m_frameset;
    PageOutput& m_output;
    StepFailures& m_failures;
    ProgressSink& m_progress;
    ChapterNumbers m_chapters;
    QString m_cslinks;
    QString m_tocHead;
    qsizetype m_pageHint = 0;  // room to reserve for a page
    QHash<const void*, QString> m_topRows;  // rows that are the same on every page
};
