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

// The "Local" value of a stored source: the file's relative path as a URL
// path (its real name percent-encoded, "%" included, so the compiler finds
// a name with "#", "%" or a space), followed by a "#anchor" only where the
// source has one: the whole source names nothing in the source folder and
// the part before a "#" names a file. Without a source folder every "#"
// belongs to the name.
QString localPath(const QString& source, const QString& sourceFolder);

// qptoc.hhc: one sitemap entry per chapter (with its children's entries in
// a nested list) and per page of the table of contents. `topics` receives
// the topic files in entry order: "qpblank" + ext first, then every page's
// stored source. Names are written on one line. The bar counts the
// top-level nodes.
QString contentsSitemap(pugi::xml_node helpbook, const QString& imageNumber, const QString& ext,
                        QStringList& topics, ProgressSink& progress = ProgressSink::none(),
                        const QString& sourceFolder = QString());

// qpindex.hhk: one sitemap entry per keyword entry, in the given (sorted)
// order, each with its own spelling.
QString indexSitemap(const std::vector<KeywordEntry>& sorted, const QString& sourceFolder = QString());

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
