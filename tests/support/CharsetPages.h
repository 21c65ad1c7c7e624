#pragma once

// Pages and text files in many character sets, each as the engine should
// show it whether it reads the file from disk or through the page server:
// tagged sets whose first 64 KiB are ASCII, flawed bytes, stray bytes
// among undeclared UTF-8, characters cut at byte 65,536, UTF-16 with and
// without a mark, undeclared legacy pages, late tags, tags in noscript,
// labels the engine lacks or shows as one U+FFFD, XML declarations, and a
// tagged page's style sheet and script.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringConverter>

#include <ostream>
#include <utility>

namespace charsetpages {

struct Page {
    Page(QString n, QByteArray b) : name(std::move(n)), bytes(std::move(b)) {}
    QString name;
    QByteArray bytes;
    QList<QPair<QString, QByteArray>> others;  // files the page loads
};

// A page named in a test's name and messages.
inline void PrintTo(const Page& page, std::ostream* out) {
    *out << page.name.toStdString();
}

inline QByteArray utf16(const QString& text, bool little, bool mark) {
    QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// ASCII text to pad a page with: `size` bytes of paragraphs.
inline QByteArray filler(qsizetype size) {
    QByteArray out;
    while (out.size() < size)
        out += "<p>plain words to fill the page</p>\n";
    out.truncate(size);
    if (size >= 4)
        out.replace(size - 4, 4, "<p>\n");
    return out;
}

// `head` + ASCII up to `at` + `tail`: the tail's first byte stands at `at`.
inline QByteArray placed(const QByteArray& head, qsizetype at, const QByteArray& tail) {
    return head + filler(at - head.size()) + tail;
}

inline QList<Page> pages() {
    const QByteArray privet1251 = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0";            // "Привет, мир"
    const QByteArray privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80";
    const QByteArray cafe1252 = "caf\xe9 cr\xe8me br\xfbl\xe9" "e \x80 \x93quoted\x94";
    const QByteArray cafe = "caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e";
    const QByteArray nihongoSjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd";  // 日本語の文章
    const QByteArray nihongoEuc = "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xca\xb8\xbe\xcf";
    const QByteArray zhongwenBig5 = "\xa4\xa4\xa4\xe5\xa4\xe5\xb3\xb9";                  // 中文文章
    const QByteArray russian1251 =
        "\xc2 \xed\xe0\xf7\xe0\xeb\xe5 \xe1\xfb\xeb\xee \xf1\xeb\xee\xe2\xee, \xe8 \xf1\xeb\xee\xe2\xee "
        "\xe1\xfb\xeb\xee \xf3 \xc1\xee\xe3\xe0, \xe8 \xf1\xeb\xee\xe2\xee \xe1\xfb\xeb\xee \xc1\xee\xe3. "
        "\xce\xed\xee \xe1\xfb\xeb\xee \xe2 \xed\xe0\xf7\xe0\xeb\xe5 \xf3 \xc1\xee\xe3\xe0.";
    const QString mixed = QString::fromUtf8("Caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");
    const auto html = [](const QByteArray& head, const QByteArray& body) {
        return "<html><head>" + head + "<title>t</title></head><body><p>" + body + "</p></body></html>";
    };
    const QByteArray tag1251 = "<meta charset=\"windows-1251\">";
    const QByteArray tag1252 = "<meta charset=\"windows-1252\">";
    const QByteArray equiv1251 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
    constexpr qsizetype kCut = 65536;

    QList<Page> out;
    // Tagged legacy sets whose first 64 KiB are ASCII.
    out << Page{"tag1251-late-text.html", placed("<html><head>" + tag1251 + "</head><body>", kCut + 100,
                                                  "<p>" + privet1251 + "</p></body></html>")};
    out << Page{"tag1252-late-text.html", placed("<html><head>" + tag1252 + "</head><body>", kCut + 100,
                                                  "<p>" + cafe1252 + "</p></body></html>")};
    out << Page{"equiv1251-late-text.html", placed("<html><head>" + equiv1251 + "</head><body>", kCut + 3,
                                                    "<p>" + privet1251 + "</p></body></html>")};
    out << Page{"tag1251.html", html(tag1251, privet1251)};
    out << Page{"tag1252.html", html(tag1252, cafe1252)};
    out << Page{"latin1-label.html", html("<meta charset=\"iso-8859-1\">", cafe1252)};
    // One flawed byte.
    out << Page{"utf8-tagged-flaw.html", html("<meta charset=\"utf-8\">", privet + " \xff " + cafe)};
    out << Page{"utf8-flaw.html", html("", privet + " \xff " + cafe)};
    // One stray byte of each kind among UTF-8 text, from 1 KB to the end of
    // the detector's 64 KiB piece and past it; few characters before it;
    // many flaws.
    for (const qsizetype at : {qsizetype(1024), qsizetype(8192), qsizetype(32768), qsizetype(65000), kCut - 1, kCut, kCut + 1000})
        out << Page{QString("utf8-stray-at-%1.html").arg(at),
                    placed("<html><body><p>" + privet + "</p>", at, "\xff<p>" + privet + "</p></body></html>")};
    for (const QByteArray& stray : {QByteArray("\x80"), QByteArray("\xc3"), QByteArray("\xe2\x82"),
                                    QByteArray("\xc0\xaf"), QByteArray("\xed\xa0\x80"), QByteArray("\xf8")})
        out << Page{"utf8-stray-" + QString::fromLatin1(stray.toHex()) + ".html",
                    placed("<html><body><p>" + privet + "</p>", 3000, stray + "<p>" + privet + "</p></body></html>")};
    for (const int letters : {1, 5, 6, 7}) {
        QByteArray body;
        for (int i = 0; i < letters; ++i)
            body += "<p>\xd0\x9f</p>";
        out << Page{QString("utf8-%1-letters-stray.html").arg(letters), html("", body + "\xff")};
    }
    {
        QByteArray strays, letters;
        for (int i = 0; i < 10; ++i) {
            strays += "<p>\xe9</p>";
            letters += "<p>\xc3\xa9</p>";
        }
        out << Page{"western-strays-then-utf8.html", html("", strays + letters)};
    }
    {
        const QByteArray early = "<html><body><p>" + privet + "</p>";
        out << Page{"utf8-stray-last-in-piece.html", placed(early, kCut - 1, "\xff" + privet + "</body></html>")};
    }
    out << Page{"sjis-tagged-flaw.html", html("<meta charset=\"shift_jis\">", nihongoSjis + "\x81\x7f" + nihongoSjis)};
    // A character cut by byte 65,536.
    out << Page{"sjis-cut.html", placed(html("<meta charset=\"shift_jis\">", "").replace("</p></body></html>", ""),
                                        kCut - 1, nihongoSjis + "</p></body></html>")};
    out << Page{"eucjp-cut.html", placed(html("<meta charset=\"euc-jp\">", "").replace("</p></body></html>", ""),
                                         kCut - 1, nihongoEuc + "</p></body></html>")};
    out << Page{"big5-cut.html", placed(html("<meta charset=\"big5\">", "").replace("</p></body></html>", ""),
                                        kCut - 1, zhongwenBig5 + "</p></body></html>")};
    out << Page{"sjis-equiv-cut.html",
                placed("<html><head><meta http-equiv=\"content-type\" content=\"text/html;charset=Shift_JIS\"></head><body><p>",
                       kCut - 1, nihongoSjis + "</p></body></html>")};
    out << Page{"utf8-tagged-cut.html", placed("<html><head><meta charset=\"utf-8\"></head><body><p>", kCut - 1,
                                               privet + "</p></body></html>")};
    out << Page{"utf8-cut.html", placed("<html><body><p>", kCut - 1, privet + "</p></body></html>")};
    // UTF-16, with and without a mark, a pair across byte 65,536.
    const QString page16 = "<html><head><title>t</title></head><body><p>" + mixed + "</p></body></html>";
    out << Page{"utf16le-mark.html", utf16(page16, true, true)};
    out << Page{"utf16be-mark.html", utf16(page16, false, true)};
    out << Page{"utf16le.html", utf16(page16, true, false)};
    out << Page{"utf16be.html", utf16(page16, false, false)};
    {
        // 2 bytes of mark, then characters: the pair starts at byte 65,534.
        QString text = "<html><body><p>";
        while (text.size() < (kCut - 2) / 2 - 1)
            text += QLatin1Char('x');
        text += QString::fromUtf8("\xf0\x9f\x98\x80") + "</p></body></html>";
        out << Page{"utf16le-mark-pair-cut.html", utf16(text, true, true)};
        out << Page{"utf16be-mark-pair-cut.html", utf16(text, false, true)};
        out << Page{"utf16le-pair-cut.html", utf16(QLatin1Char('x') + text, true, false)};
    }
    // Undeclared pages.
    out << Page{"undeclared1251.html", html("", russian1251)};
    out << Page{"undeclared1252.html", html("", cafe1252)};
    out << Page{"undeclared-eucjp.html", html("", nihongoEuc + nihongoEuc + nihongoEuc)};
    out << Page{"undeclared-utf8.html", html("", privet + " " + cafe)};
    out << Page{"ascii.html", html("", "only plain words")};
    out << Page{"utf8-after-64k.html", placed("<html><body>", kCut + 10, "<p>" + privet + "</p></body></html>")};
    out << Page{"utf8-flaw-after-70k.html", placed("<html><body><p>" + privet + "</p>", 70000,
                                                   "<p>" + privet + " \xff " + cafe + "</p></body></html>")};
    // Text files.
    out << Page{"notes1251.txt", russian1251 + "\n"};
    out << Page{"notes-utf8.txt", privet + " " + cafe + "\n"};
    out << Page{"notes1252.txt", cafe1252 + "\n"};
    out << Page{"notes-mark.txt", "\xef\xbb\xbf" + privet + "\n"};
    out << Page{"notes-ascii.txt", "plain\n"};
    out << Page{"notes-utf16le-mark.txt", utf16(mixed + "\n", true, true)};
    out << Page{"notes-tag.txt", "<meta charset=\"windows-1251\">\n" + privet + "\n"};
    out << Page{"notes-utf8-flaw-after-70k.txt", privet + "\n" + filler(70000) + "\xff " + privet + "\n"};
    // Tags late, in comments, unknown or in the body.
    out << Page{"late-meta.html", "<html><head><title>t</title><style>/*" + filler(1500) + "*/</style>" + tag1251 +
                                      "</head><body><p>" + privet1251 + "</p></body></html>"};
    out << Page{"late-equiv.html", "<html><head><title>t</title><style>/*" + filler(1500) + "*/</style>" + equiv1251 +
                                       "</head><body><p>" + privet1251 + "</p></body></html>"};
    out << Page{"body-meta.html", "<html><head><title>t</title></head><body><p>" + filler(1500) + "</p>" + tag1251 +
                                      "<p>" + privet + "</p></body></html>"};
    out << Page{"comment-meta.html", html("<!-- " + tag1251 + " -->", privet)};
    out << Page{"unknown-label.html", html("<meta charset=\"x-no-such-set\">", privet)};
    out << Page{"utf16-label.html", html("<meta charset=\"utf-16\">", privet)};
    // Labels the engine does not know, on UTF-8 bytes.
    out << Page{"iso-8859-16-label.html", html("<meta charset=\"iso-8859-16\">", privet + " " + cafe)};
    out << Page{"koi8-ru-label.html", html("<meta charset=\"koi8-ru\">", privet)};
    // Labels of the set shown as one U+FFFD.
    for (const char* label : {"hz-gb-2312", "iso-2022-kr", "iso-2022-cn", "iso-2022-cn-ext", "csiso2022kr", "replacement"})
        out << Page{QString::fromLatin1(label) + "-label.html", html("<meta charset=\"" + QByteArray(label) + "\">", privet)};
    // A tag inside noscript counts.
    out << Page{"noscript-meta.html", "<html><head><noscript><meta charset=windows-1251></noscript><title>t</title>"
                                      "</head><body><p>" + privet1251 + "</p></body></html>"};
    out << Page{"mark-beats-tag.html", "\xef\xbb\xbf" + html(tag1252, privet)};
    // XML declarations.
    out << Page{"xml1251.html", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + html("", privet1251)};
    out << Page{"xml1252-utf8-bytes.html", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n" + html("", cafe)};
    out << Page{"xml-no-encoding.html", "<?xml version=\"1.0\"?>\n" + html("", privet)};
    // Style sheets and scripts without a set of their own follow the page.
    const auto withParts = [&](const QString& name, const QByteArray& tag, const QByteArray& text, bool late) {
        const QString css = name + ".css", js = name + ".js";
        const QByteArray head = "<html><head>" + tag + "<link rel=\"stylesheet\" href=\"" + css.toUtf8() +
                                "\"><script src=\"" + js.toUtf8() + "\"></script></head><body>";
        const QByteArray tail = "<p id=\"c\">" + text + "</p><p id=\"s\"></p><script>shown()</script></body></html>";
        Page p{name + ".html", late ? placed(head, kCut + 10, tail) : head + tail};
        p.others << qMakePair(css, "#c::before { content: \"" + text + "\"; }\n");
        p.others << qMakePair(js, "function shown() { document.getElementById('s').textContent = \"" + text + "\"; }\n");
        return p;
    };
    out << withParts("parts1251", tag1251, privet1251, true);
    out << withParts("parts1252", tag1252, cafe1252, true);
    out << withParts("parts-sjis", "<meta charset=\"shift_jis\">", nihongoSjis, false);
    out << withParts("parts-utf8", "", privet, false);
    return out;
}

}  // namespace charsetpages
