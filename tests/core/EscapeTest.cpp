/*
 * Checks the escaping functions for HTML, JavaScript strings, XML and URL paths, mostly with
 * tables of input and expected text. The XML test also feeds its result to a real parser, and the
 * last test passes escaped text on to ConvertSpChar to fix the order of the two steps.
 */
#include "core/Escape.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

struct Case {
    const char16_t* input;
    const char16_t* expected;
};

// fromUtf16 without a length stops at the first zero character, so a table row cannot hold U+0000.
QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

}  // namespace

TEST(Escape, HtmlText) {
    // Text that already looks escaped is escaped again, "&amp;" to "&amp;amp;", so it displays as
    // typed. Quotes stay because they have no meaning between tags; the attribute version replaces
    // them.
    const Case cases[] = {
        {u"plain text", u"plain text"},
        {u"</script><script>alert(1)</script>", u"&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {u"<!-- x -->", u"&lt;!-- x --&gt;"},
        {u"Tom & Jerry", u"Tom &amp; Jerry"},
        {u"&amp;", u"&amp;amp;"},
        {u"\"quoted\" 'single'", u"\"quoted\" 'single'"},
        {u"caf\u00e9", u"caf\u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlText(s(c.input)), s(c.expected)) << s(c.input).toStdString();
}

TEST(Escape, HtmlAttr) {
    const Case cases[] = {
        {u"a\"b", u"a&quot;b"},
        {u"it's", u"it&#39;s"},
        {u"\" onclick=\"x()", u"&quot; onclick=&quot;x()"},
        {u"<b>&</b>", u"&lt;b&gt;&amp;&lt;/b&gt;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlAttr(s(c.input)), s(c.expected)) << s(c.input).toStdString();
}

TEST(Escape, JsString) {
    const Case cases[] = {
        {u"plain", u"plain"},
        {u"back\\slash", u"back\\\\slash"},
        {u"say \"hi\" it's", u"say \\\"hi\\\" it\\'s"},
        {u"line\nnext\r\ttab", u"line\\nnext\\r\\ttab"},
        {u"a\u2028b\u2029c", u"a\\u2028b\\u2029c"},
        {u"</script>", u"\\u003C/script\\u003E"},
        {u"<!--", u"\\u003C!--"},
        {u"a&b", u"a\\u0026b"},
        {u"\x01\x7f", u"\\u0001\\u007F"},
        {u"caf\u00e9", u"caf\u00e9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsString(s(c.input)), s(c.expected)) << s(c.input).toStdString();
}

TEST(Escape, XmlDropsWhatXmlCannotHold) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would
    // be one character. U+FFFE and a lone surrogate are not allowed in XML and must vanish.
    const QString input = QString::fromUtf16(u"a\x01" "b\x0b" "c\tq\"'<&>\n") + QChar(0xFFFE) +
                          QChar(0xD800) + QStringLiteral("z");
    EXPECT_EQ(xmlText(input), QString::fromUtf16(u"abc\tq\"'&lt;&amp;&gt;\nz"));
    // Tab and newline become character references here, since a parser turns raw ones in an
    // attribute into spaces.
    EXPECT_EQ(xmlAttr(input), QString::fromUtf16(u"abc&#9;q&quot;&apos;&lt;&amp;&gt;&#10;z"));
    // A character outside the BMP is kept whole.
    EXPECT_EQ(xmlText(QString::fromUtf16(u"\U0001F600")), QString::fromUtf16(u"\U0001F600"));

    // Whatever goes in, the document stays well-formed and reads back.
    QString all;
    for (char16_t c = 0; c < 0x80; ++c)
        all += QChar(c);
    all += QChar(0xD800);
    const QString doc = "<r a=\"" + xmlAttr(all) + "\">" + xmlText(all) + "</r>";
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(doc.toUtf8().constData()));
    QString expected;
    // Of the 32 control characters only tab, newline and carriage return survive, so 99 of the 128
    // characters are expected back.
    for (char16_t c = 0; c < 0x80; ++c) {
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            expected += QChar(c);
    }
    EXPECT_EQ(QString::fromUtf8(parsed.child("r").attribute("a").value()), expected);
}

TEST(Escape, UrlPath) {
    // A percent sign that begins a valid escape is kept, so "%20" is not encoded twice, but "%2x"
    // is no escape and becomes "%252x". Encoding the colon keeps "javascript:" from being read as
    // a scheme.
    const Case cases[] = {
        {u"my page.html", u"my%20page.html"},
        {u"my%20page.html", u"my%20page.html"},
        {u"a#b?c.html", u"a%23b%3Fc.html"},
        {u"100%.html", u"100%25.html"},
        {u"50%2x.html", u"50%252x.html"},
        {u"caf\u00e9/r\u00e9sum\u00e9.html", u"caf%C3%A9/r%C3%A9sum%C3%A9.html"},
        {u"Folder/Sub Folder/x.html", u"Folder/Sub%20Folder/x.html"},
        {u"a&b\"c'<d>.html", u"a%26b%22c%27%3Cd%3E.html"},
        {u"javascript:alert(1)", u"javascript%3Aalert(1)"},
        {u"back\\slash", u"back%5Cslash"},
        {u"ends with %", u"ends%20with%20%25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlPath(s(c.input)), s(c.expected)) << s(c.input).toStdString();
}

// Escaping comes first. In the reverse order the ampersand of "&eacute;" would itself be escaped
// and the entity would show as text.
TEST(Escape, EscapeThenConvertSpCharDoesNotEscapeTwice) {
    const QString title = QString::fromUtf16(u"Caf\u00e9 & <Cr\u00e8me> \"\u2014\"");
    EXPECT_EQ(QPGlobals::ConvertSpChar(htmlText(title)),
              QStringLiteral("Caf&eacute; &amp; &lt;Cr&egrave;me&gt; \"&mdash;\""));
    EXPECT_EQ(QPGlobals::ConvertSpChar(htmlAttr(title)),
              QStringLiteral("Caf&eacute; &amp; &lt;Cr&egrave;me&gt; &quot;&mdash;&quot;"));
    EXPECT_EQ(QPGlobals::ConvertSpChar(jsString(title)),
              QStringLiteral("Caf&eacute; \\u0026 \\u003CCr&egrave;me\\u003E \\\"&mdash;\\\""));
}
