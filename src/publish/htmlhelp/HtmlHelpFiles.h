#pragma once

#include "publish/common/KeywordIndex.h"
#include "publish/common/ProgressSink.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>
#include <vector>

// The texts of the HTML Help Workshop files. Lines end with "\n"; the run
// writes them with "\r\n".
namespace htmlhelp {

// qptoc.hhc: one sitemap entry per chapter (with its children's entries in
// a nested list) and per page of the table of contents. `topics` receives
// the topic files in entry order: "qpblank" + ext first, then every page's
// stored source. The bar counts the top-level nodes.
QString contentsSitemap(pugi::xml_node helpbook, const QString& imageNumber, const QString& ext,
                        QStringList& topics, ProgressSink& progress = ProgressSink::none());

// qpindex.hhk: one sitemap entry per keyword entry, in the given (sorted)
// order, each with its own spelling.
QString indexSitemap(const std::vector<KeywordEntry>& sorted);

// The values of qpproject.hhp.
struct ProjectValues {
    QString compatibility;  // CompatMenu text
    QString chmName;        // CHMNameField
    QString font;           // MainFontMenu text
    QString fontSize;       // FontSizeMenu text
    QString fontCharSet;    // the number of FontCharMenu
    QString startPage;      // StartPgMenu text
    QString language;       // LanguageMenu text
    QString title;          // HelpTitleField
};

// qpproject.hhp. Values lose their line breaks; in the window line a double
// quote becomes an apostrophe; the CHM name loses "/", "\" and ":". [FILES]
// lists the topics by their real relative paths ("%20" and "%26" decoded,
// "\" separators), sorted ignoring letter case.
// The bar counts the [FILES] lines.
QString projectFile(const ProjectValues& values, const QStringList& topics,
                    ProgressSink& progress = ProgressSink::none());
// The [FILES] lines of the topics, in their order.
QStringList fileLines(const QStringList& topics);

// "Context-Sensitive Help.txt": the explanation, an empty line, the list.
QString contextSensitiveList(const QString& cslinks);

}  // namespace htmlhelp
