#pragma once

#include "publish/common/ProgressSink.h"

#include <QString>
#include <QStringList>
#include <vector>

// One keyword of a page, as the author typed it.
struct KeywordEntry {
    QString keyword;
    QString source;  // the page's stored source
};

// Sorts by the keyword with the ICU root collator; keywords the collator
// finds equal are ordered by exact comparison, and equal ones keep their
// order (the pages' order). Throws QPError when ICU has no collator.
void sortKeywords(std::vector<KeywordEntry>& entries);

// One row of the index: a keyword (the first spelling met) and every page
// whose keyword equals it ignoring letter case, in sorted order.
struct KeywordRow {
    QString keyword;
    QStringList sources;
};
std::vector<KeywordRow> groupKeywords(const std::vector<KeywordEntry>& sorted);

// How the keyword index page looks.
struct IndexStyle {
    QString title = QStringLiteral("Quillpath Web-based Index");
    QString charset;
    QString version;
    bool styleBlock = true;  // CSS flavour; else HTML 3.2 font elements
    QString font;
    QString fontSize;
    QString background = QStringLiteral("#FFFFFF");
    QString textColour = QStringLiteral("#000000");
    QString linkColour = QStringLiteral("#0000CC");  // the hover rule
};

// The keyword index page ("qpwebdex"): one row per keyword linking to its
// first page, the further pages as links "2", "3", ... in the same row.
// Keywords are written as HTML text with non-ASCII as references. The
// progress bar counts the entries.
QString keywordIndexPage(const std::vector<KeywordRow>& rows, const IndexStyle& style, ProgressSink& progress);
