#pragma once

#include <QByteArray>
#include <vector>

// Pages made byte by byte (not by an encoder), each tagged with its set and
// holding codes that a decode and encode of the whole page would change,
// around a link to "intro.htm". A rewrite must keep every byte outside
// what it changes.
namespace handmade {

struct Page {
    const char* name;  // the set, as tagged
    QByteArray bytes;
};

inline QByteArray tagged(const char* set, const QByteArray& body) {
    return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + QByteArray(set) +
           "\">\n" + body;
}

inline const std::vector<Page>& pages() {
    static const std::vector<Page> all = {
        // NEC-selected IBM (ED 40, EE EF), NEC row 13 (87 90) and IBM (FA 4A)
        // duplicates, which an encoder writes as FA 5C, FA 40, 81 E0, 87 54.
        {"Shift_JIS",
         tagged("Shift_JIS", "<p>\xED\x40\x87\x90 \xEE\xEF\xFA\x4A</p>\n<a href=\"intro.htm\">"
                             "\x93\xFA\x96\x7B</a>\n<p>\xFA\x4A\xED\x40</p>\n")},
        // JIS X 0201 Roman (ESC ( J) and the old JIS X 0208 designation
        // (ESC $ @), which an encoder writes as ESC ( B and ESC $ B.
        {"ISO-2022-JP",
         tagged("ISO-2022-JP", "<p>\x1b(Jyen\\\x1b$@\x46\x7C\x4B\x5C\x1b(B</p>\n<a href=\"intro.htm\">"
                               "\x1b$@\x38\x29\x1b(J~\x1b(B</a>\n")},
        // Duplicates of the Big5 table (A2 CC, A2 A4) beside A4 A4 A4 E5.
        {"Big5",
         tagged("Big5", "<p>\xA2\xCC\xA4\xA4\xA4\xE5\xA2\xA4</p>\n<a href=\"intro.htm\">"
                        "\xA2\xCC</a>\n")},
        // JIS X 0212 (8F B0 A1, 8F B0 A9) and NEC row 13 (AD F0).
        {"EUC-JP",
         tagged("EUC-JP", "<p>\x8F\xB0\xA1\x8F\xB0\xA9\xAD\xF0</p>\n<a href=\"intro.htm\">"
                          "\xC6\xFC</a>\n<p>\x8F\xB0\xA9</p>\n")},
    };
    return all;
}

// Pages in stateful sets the splice does not cut, around a link to
// "intro.htm".
inline const std::vector<Page>& uncutPages() {
    static const std::vector<Page> all = {
        {"HZ-GB-2312", tagged("HZ-GB-2312", "<p>~{<:Ky~}</p>\n<a href=\"intro.htm\">x</a>\n")},
        // Two runs of KS X 1001 between SO and SI where one would do.
        {"ISO-2022-KR", "\x1b$)C" + tagged("ISO-2022-KR", "<p>\x0e\x47\x51\x0f\x0e\x31\x5B\x0f</p>\n"
                                                         "<a href=\"intro.htm\">x</a>\n")},
    };
    return all;
}

}  // namespace handmade
