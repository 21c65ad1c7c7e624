/*
 * Builds small pieces of HTML text: constants, link targets, style rules and the opening body tag.
 * The functions keep no state and return plain strings, so callers can join them in whatever order
 * a page needs. Values meant for link attributes go through a path conversion first and attribute
 * escaping second.
 */
#include "publish/common/HtmlParts.h"

#include "core/Escape.h"
#include "core/SourcePaths.h"
#include "core/TextEncoding.h"

namespace htmlparts {

const QString NL = QStringLiteral("\n");
const QString kDoctype = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">");
const QString kTableRow = QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><tr>");
const QString kNoFrames = QStringLiteral(
    "<p>This page utilizes frames, but your browser does not support frames. To view this page, please use a "
    "web browser that supports frames, such as Internet Explorer, Netscape, Safari, etc.</p>");

QString attrOf(pugi::xml_node node, const char* name) {
    // A missing attribute, or a null node, gives an empty string, as pugixml returns "" for it;
    // callers cannot tell it from an empty attribute.
    return QString::fromUtf8(node.attribute(name).value());
}

QString htmlName(const QString& text) {
    return QPGlobals::ConvertSpChar(htmlText(text));
}

QString singleLine(const QString& text) {
    QString line = text;
    // The pair is replaced first so that it yields one blank; the loop below would turn "a\r\nb"
    // into "a", two blanks and "b".
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : line) {
        switch (c.unicode()) {
        case '\r':
        case '\n':
        case '\v':
        case '\f':
        case 0x85:
        case 0x2028:
        case 0x2029:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return line;
}

QString href(const QString& path) {
    return htmlAttr(urlPath(path));
}

QString sourceHref(const QString& source) {
    return htmlAttr(QPGlobals::SourceUrlPath(source));
}

QString sizeOr(const QString& text, const char* fallback) {
    // Just the empty text and exactly one blank count as unset; two blanks are returned unchanged.
    if (text.isEmpty() || text == QLatin1String(" "))
        return QString::fromLatin1(fallback);
    return text;
}

QString linkRules(const QString& textColour, const QString& hoverColour) {
    QString rules;
    rules += "A:link { color: " + textColour + "; text-decoration: none; }" + NL;
    rules += "A:visited { color: " + textColour + "; text-decoration: none; }" + NL;
    rules += "A:active { color: " + textColour + "; text-decoration: none; }" + NL;
    // All four selectors weigh the same, so the later rule wins: hover must stay last to override
    // link and visited, and it also wins over active while the mouse button is down.
    rules += "A:hover { color: " + hoverColour + "; text-decoration: underline; }" + NL;
    return rules;
}

QString bodyLine(const QString& background, const QString& textColour, int margin, const QString& linkColour) {
    const QString m = QString::number(margin);
    const QString link = linkColour.isEmpty() ? textColour : linkColour;
    // Browsers differed in which margin attributes they read, leftmargin and topmargin or
    // marginwidth and marginheight, so both pairs carry the same number.
    return "<body bgcolor=\"" + background + "\" text=\"" + textColour + "\" link=\"" + link + "\" vlink=\"" + link +
           "\" alink=\"" + link + "\" leftmargin=\"" + m + "\" topmargin=\"" + m + "\" marginwidth=\"" + m +
           "\" marginheight=\"" + m + "\">";
}

}  // namespace htmlparts
