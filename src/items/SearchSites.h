#pragma once

#include <QString>
#include <vector>

// The internet search window's thirteen sites and the query addresses built
// from them. Addresses and partner identifiers are settings: one table here.
namespace SearchSites {

struct Site {
    QString name;    // the text of its popup row
    QString before;  // the address up to the keywords
    QString after;   // what follows the keywords
};

struct Settings {
    QString google = QStringLiteral("http://www.google.com");
    QString yahoo = QStringLiteral("http://search.yahoo.com");
    QString msn = QStringLiteral("http://search.msn.com");
    QString wikipedia = QStringLiteral("http://en.wikipedia.org");
    QString about = QStringLiteral("http://www.about.com");
    QString dictionary = QStringLiteral("http://dictionary.reference.com");
    QString thesaurus = QStringLiteral("http://thesaurus.reference.com");
    QString reference = QStringLiteral("http://www.reference.com");
    QString appleDeveloper = QStringLiteral("http://developer.apple.com");
    QString microsoft = QStringLiteral("http://search.microsoft.com");
    // Already percent-encoded; appended as it stands.
    QString w3cStyle = QStringLiteral(
        "GALT%3A%23000000%3BLW%3A100%3BL%3Ahttp%3A%2F%2Fwww.w3.org%2FIcons%2Fw3c_home%3B"
        "LH%3A48%3BBGC%3A%23FFFFFF%3BAH%3Acenter%3BVLC%3A%23660066%3BLC%3A%230000CC%3B"
        "ALC%3A%23FF0000%3BT%3A%23000000%3BFORID%3A1%3B");
    QString w3cHost = QStringLiteral("www.w3.org");
    QString amazon = QStringLiteral("http://www.amazon.com");
    QString amazonTag = QStringLiteral("quillpath-20");
    QString barnesNoble = QStringLiteral("http://service.bfast.com");
    QString barnesNobleId = QStringLiteral("quillpath");
};

// The settings in use; the program's defaults unless changed.
Settings& settings();

// The thirteen rows, in popup order.
std::vector<Site> sites();

// The keywords percent-encoded for a query: a space becomes "%20", "+" "%2B",
// "&" "%26", "#" "%23", and so on for every character that is not an
// unreserved URL character (letters, digits, "-", ".", "_", "~").
QString encodeKeywords(const QString& keywords);

// The query address for the site row; any row outside 1-12 builds row 0's.
QString GetQueryString(int row, const QString& keywords);

}  // namespace SearchSites
