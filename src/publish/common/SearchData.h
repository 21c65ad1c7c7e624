#pragma once

#include "publish/common/KeywordIndex.h"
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
