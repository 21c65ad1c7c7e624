#pragma once

#include "publish/common/KeywordIndex.h"
#include "publish/common/PageOutput.h"
#include "publish/common/ProgressSink.h"

#include <QHash>
#include <QString>
#include <pugixml.hpp>
#include <vector>

// The search data of the search pages and the keywords of the index.
struct SearchData {
    // "keys[n]=...; title[n]=...; descp[n]=...; path[n]=...;" lines.
    QString script;
    int count = 0;
    // Every keyword of every page, in page order, as typed.
    std::vector<KeywordEntry> keywords;
};

// Reads the pages (progress: one step per page). `entities`: non-ASCII in
// the values as HTML character references (for a page set that cannot hold
// them all). `collect` false only walks the pages (no search pages).
SearchData CompileSearch(const std::vector<pugi::xml_node>& pages, bool entities, ProgressSink& progress,
                         bool collect = true);

// Replaces every "##NAME##" marker whose NAME is a key of `values` in one
// pass over the text: a value holding a marker's text is not replaced again.
QString fillTemplate(const QString& text, const QHash<QString, QString>& values);

// How a format's search pages look.
struct SearchPagesStyle {
    QString ext = QStringLiteral(".html");
    QString version;
    QString componentsFolder;  // holds the two form templates
    bool html32 = false;       // the form for old browsers (no style sheet)
    // "ISO-8859-1": the form in Latin-1, the query turned into references
    // like the search data; any other set: the form in UTF-8.
    QString charset;
    QString navBackground, navText, navLink, navFont, navFontSize;
    QString blankBody;  // the "<body ...>" line of the blank results page
};

// Writes the search pages: the form template filled in one pass
// ("qpsearchform"), the search frameset ("qpsearch") and its blank results
// page ("qpblank"); the frameset and the blank page declare ISO-8859-1 and
// hold ASCII only. False, with nothing written, when the template is
// missing. Throws QPError when a copied item has a page's name or a write
// fails.
bool writeSearchPages(PageOutput& output, const SearchData& data, const SearchPagesStyle& style);
