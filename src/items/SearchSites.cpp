/*
 * Builds the address of a web search by placing percent-encoded keywords between a site's fixed
 * prefix and suffix. One shared, changeable settings object supplies the hosts and partner
 * identifiers, and the site table is rebuilt from it on every request, so a changed setting takes
 * effect in the next address built.
 */
#include "items/SearchSites.h"

#include <QUrl>

namespace SearchSites {

Settings& settings() {
    static Settings current;
    return current;
}

std::vector<Site> sites() {
    const Settings& s = settings();
    return {
        {QStringLiteral("Google"), s.google + "/search?q=", {}},
        {QStringLiteral("Yahoo!"), s.yahoo + "/bin/search?p=", {}},
        {QStringLiteral("MSN Search"), s.msn + "/results.aspx?cp=1252&FORM=FREEWS&q=", {}},
        {QStringLiteral("Wikipedia"), s.wikipedia + "/wiki/Special:Search?search=", {}},
        {QStringLiteral("About.com"), s.about + "/fullsearch.htm?terms=", {}},
        {QStringLiteral("Dictionary.com"), s.dictionary + "/search?q=", {}},
        {QStringLiteral("Thesaurus.com"), s.thesaurus + "/search?q=", {}},
        {QStringLiteral("Reference.com"), s.reference + "/search?q=", {}},
        {QStringLiteral("Apple Developer Connection"), s.appleDeveloper + "/cgi-bin/search.pl?&q=",
         QStringLiteral("&num=10&ie=utf8&oe=utf8&lr=lang_en&simp=1")},
        {QStringLiteral("Microsoft.com"), s.microsoft + "/results.aspx?mkt=en-US&setlang=en-US&q=", {}},
        {QStringLiteral("World Wide Web Consortium (W3C)"), s.google + "/custom?q=",
         "&cof=" + s.w3cStyle + "&sitesearch=" + s.w3cHost + "&domains=" + s.w3cHost},
        {QStringLiteral("Amazon.com"), s.amazon + "/exec/obidos/external-search?keyword=",
         "&mode=blended&tag=" + s.amazonTag},
        {QStringLiteral("Barnes and Noble"),
         s.barnesNoble + "/booklink/click?sourceid=" + s.barnesNobleId +
             "&categoryid=searchby&choice=keywordSearch&userInput=",
         {}},
    };
}

QString encodeKeywords(const QString& keywords) {
    // The encoder returns the UTF-8 bytes as plain ASCII escapes, so reading them as Latin-1 loses
    // nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(keywords));
}

QString GetQueryString(int row, const QString& keywords) {
    const std::vector<Site> table = sites();
    // Zero, negative numbers and 13 upwards fall back to row 0, which keeps the index inside the
    // table. A site added at the end needs this upper bound raised too, or its row would build the
    // first site's address.
    const Site& site = row >= 1 && row <= 12 ? table[static_cast<size_t>(row)] : table[0];
    // Row 3 with the keywords "a b" ends in "search=a%20b", since that row has no suffix.
    return site.before + encodeKeywords(keywords) + site.after;
}

}  // namespace SearchSites
