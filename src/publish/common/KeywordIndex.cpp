/*
 * Takes keyword entries to a finished HTML index page in three steps. sortKeywords() orders the
 * entries in place, groupKeywords() folds neighbours that differ only in letter case into rows,
 * and keywordIndexPage() writes the rows as a table. The order of calls matters, because grouping
 * looks at neighbours alone and does no sorting.
 */
#include "publish/common/KeywordIndex.h"

#include "core/Escape.h"
#include "core/QPError.h"
#include "publish/common/HtmlParts.h"

#include <algorithm>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>

using namespace htmlparts;

void sortKeywords(std::vector<KeywordEntry>& entries) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator)
        throw QPError(QStringLiteral("The keywords could not be sorted: no collator is available."));
    // Sort keys once per entry; comparing them is a byte comparison.
    std::vector<std::pair<std::string, size_t>> keys(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString& k = entries[i].keyword;
        const icu::UnicodeString text(reinterpret_cast<const UChar*>(k.utf16()), int32_t(k.size()));
        // The first call, without a buffer, only returns the length needed; the second fills a
        // string of exactly that size.
        const int32_t length = collator->getSortKey(text, nullptr, 0);
        std::string key(size_t(std::max(length, 0)), '\0');
        if (length > 0)
            collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
        // The index leads back to the entry, so sorting moves the small pairs and leaves the
        // entries in place.
        keys[i] = {std::move(key), i};
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        // std::string compares its bytes as unsigned values, which is the order ICU sort keys are
        // made for.
        if (a.first != b.first)
            return a.first < b.first;
        return entries[a.second].keyword < entries[b.second].keyword;
    });
    std::vector<KeywordEntry> sorted;
    sorted.reserve(entries.size());
    // Entries are moved out only now, since the comparison above still reads their keywords.
    for (const auto& k : keys)
        sorted.push_back(std::move(entries[k.second]));
    entries.swap(sorted);
}

std::vector<KeywordRow> groupKeywords(const std::vector<KeywordEntry>& sorted) {
    std::vector<KeywordRow> rows;
    for (const KeywordEntry& e : sorted) {
        // Only the last row is compared, so equal keywords that are not adjacent would give
        // separate rows. "Apple", "apple", "Bear" gives two rows, the first spelled "Apple" with
        // two sources.
        if (rows.empty() || rows.back().keyword.compare(e.keyword, Qt::CaseInsensitive) != 0)
            rows.push_back({e.keyword, {}});
        rows.back().sources.append(e.source);
    }
    return rows;
}

QString keywordIndexPage(const std::vector<KeywordRow>& rows, const IndexStyle& s, ProgressSink& progress) {
    const QString font = htmlAttr(s.font);
    const QString tc = s.textColour;
    QString page;
    page += kDoctype + NL;
    page += "<html><head><title>" + s.title + "</title>" + NL;
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + htmlAttr(s.charset) + "\">" + NL;
    page += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(s.version) + "\">" + NL;
    if (s.styleBlock) {
        page += QStringLiteral("<style type=\"text/css\">") + NL;
        page += ".tocpage { font-family: " + font + "; font-size: " + s.fontSize +
                "px; font-weight: normal; line-height: normal; font-style: normal; }" + NL;
        page += linkRules(tc, s.linkColour);
        page += QStringLiteral("</style>") + NL;
    }
    page += QStringLiteral("</head>") + NL;
    page += bodyLine(s.background, tc, 10) + NL;
    page += QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\">") + NL;
    // Without the style block each row opens a font element in its cell, so the row end must close
    // it too.
    const QString rowEnd = s.styleBlock ? QStringLiteral("</td></tr>") : QStringLiteral("</font></td></tr>");
    // Opens the anchor only; the text and the closing tag are added where it is used.
    const auto link = [](const QString& source) {
        return "<a href=\"" + sourceHref(source) + "\" target=\"qpmain\">";
    };
    int entry = 0;
    for (const KeywordRow& row : rows) {
        const QString keyword = htmlName(row.keyword);
        // Rows from groupKeywords() hold at least one source; for a row without any, value(0)
        // gives an empty string instead of failing.
        const QString first = link(row.sources.value(0));
        page += s.styleBlock ? "<tr><td class=\"tocpage\">&nbsp;" + first + keyword + "</a>"
                             : "<tr><td><font face=\"" + font + "\" size=\"2\">&nbsp;" + first + keyword + "</a>";
        // The first source is already linked by the keyword, so it only advances the progress
        // here. Three sources give the keyword followed by ", 2" and ", 3".
        for (qsizetype i = 0; i < row.sources.size(); ++i) {
            progress.setValue(entry++);
            if (i > 0)
                page += ", " + link(row.sources[i]) + QString::number(i + 1) + "</a>";
        }
        page += rowEnd + NL;
    }
    page += QStringLiteral("</table></body></html>");
    return page;
}
