#pragma once

#include "publish/common/KeywordIndex.h"
#include "publish/common/ProgressSink.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>
#include <vector>

// A page's `key` as keywords: ", " becomes ",", double quotes go, and the
// rest is split at every ","; empty fields stay, nothing is trimmed. An
// empty key has no keywords.
QStringList splitKeywords(const QString& key);
// The keywords of a key that make index rows: splitKeywords without the
// blank ones (a blank word would be a row without a name).
QStringList indexKeywords(const QString& key);

// Every keyword of the pages, in page order, blank ones left out (progress:
// one step per page).
std::vector<KeywordEntry> pageKeywords(const std::vector<pugi::xml_node>& pages, ProgressSink& progress);

// The keyword index document ("tsindex.xml", and the viewer's preview
// index): the entries ordered by the shared sorter, one
// <topic name="keyword" source="source"/> line each, keyword and source
// escaped for XML. Lines end with "\n"; the last ("</helpindex>") has no
// line end. Progress: one step per entry.
QString helpIndexXml(std::vector<KeywordEntry> entries, ProgressSink& progress = ProgressSink::none());
