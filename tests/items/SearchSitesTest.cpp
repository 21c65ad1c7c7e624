/*
 * Pins the search site table and the query address built for each of its rows. Row numbers are the
 * link between the two: the position of a site in the table is the number passed to
 * GetQueryString, so reordering the table changes which address a caller gets.
 */
#include "items/SearchSites.h"

#include <gtest/gtest.h>

using namespace SearchSites;

namespace {

TEST(SearchSites, ThirteenRowsInOrder) {
    const std::vector<Site> table = sites();
    // Fatal on a wrong size, because the checks below index up to row 12.
    ASSERT_EQ(table.size(), 13u);
    EXPECT_EQ(table[0].name, "Google");
    EXPECT_EQ(table[1].name, "Yahoo!");
    EXPECT_EQ(table[2].name, "MSN Search");
    EXPECT_EQ(table[3].name, "Wikipedia");
    EXPECT_EQ(table[8].name, "Apple Developer Connection");
    EXPECT_EQ(table[10].name, "World Wide Web Consortium (W3C)");
    EXPECT_EQ(table[12].name, "Barnes and Noble");
}

// Expected addresses take their hosts and ids from the settings, so the test fixes the path, the
// parameter order and the encoding but not the configured values.
TEST(SearchSites, GetQueryStringTable) {
    const Settings& s = settings();
    struct Case {
        int row;
        QString keywords;
        QString expected;
    };
    // Keywords are percent-encoded as UTF-8 and blanks are neither trimmed nor turned into plus
    // signs: " word " becomes %20word%20, and "50%?" becomes 50%25%3F. Rows outside 0 to 12, here
    // -1 and 13, fall back to row 0.
    const std::vector<Case> cases = {
        {0, "two words", s.google + "/search?q=two%20words"},
        {0, " word ", s.google + "/search?q=%20word%20"},
        {0, "  ", s.google + "/search?q=%20%20"},
        {0, "C++", s.google + "/search?q=C%2B%2B"},
        {0, "a&b", s.google + "/search?q=a%26b"},
        {0, "#tag", s.google + "/search?q=%23tag"},
        {0, "50%?", s.google + "/search?q=50%25%3F"},
        {0, QString::fromUtf8("caf\xc3\xa9"), s.google + "/search?q=caf%C3%A9"},
        {-1, "x", s.google + "/search?q=x"},
        {13, "x", s.google + "/search?q=x"},
        {1, "x y", s.yahoo + "/bin/search?p=x%20y"},
        {2, "x", s.msn + "/results.aspx?cp=1252&FORM=FREEWS&q=x"},
        {3, "x", s.wikipedia + "/wiki/Special:Search?search=x"},
        {4, "x", s.about + "/fullsearch.htm?terms=x"},
        {5, "x", s.dictionary + "/search?q=x"},
        {6, "x", s.thesaurus + "/search?q=x"},
        {7, "x", s.reference + "/search?q=x"},
        {8, "x", s.appleDeveloper + "/cgi-bin/search.pl?&q=x&num=10&ie=utf8&oe=utf8&lr=lang_en&simp=1"},
        {9, "x", s.microsoft + "/results.aspx?mkt=en-US&setlang=en-US&q=x"},
        {10, "a&b", s.google + "/custom?q=a%26b&cof=" + s.w3cStyle + "&sitesearch=" + s.w3cHost +
                        "&domains=" + s.w3cHost},
        {11, "x", s.amazon + "/exec/obidos/external-search?keyword=x&mode=blended&tag=" + s.amazonTag},
        {12, "x", s.barnesNoble + "/booklink/click?sourceid=" + s.barnesNobleId +
                      "&categoryid=searchby&choice=keywordSearch&userInput=x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetQueryString(c.row, c.keywords), c.expected) << c.row << " " << c.keywords.toStdString();
}

// The style text goes into the address exactly as configured. Encoding it a second time would turn
// a percent sign in it into %25, and the keyword "x" can't produce that sequence itself.
TEST(SearchSites, W3cDescriptorIsNotEncodedAgain) {
    const QString query = GetQueryString(10, "x");
    EXPECT_TRUE(query.contains("&cof=" + settings().w3cStyle + "&"));
    EXPECT_FALSE(query.contains("%25"));
}

}  // namespace
