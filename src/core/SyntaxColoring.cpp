#include "core/SyntaxColoring.h"

#include "core/QPGlobals.h"

namespace {

QString component(int value) {
    // A negative component is written as its two's-complement digits.
    QString text = QString::number(uint(value), 16).toUpper();
    if (text.size() < 2)
        text.prepend(QLatin1Char('0'));
    return text;
}

}  // namespace

namespace QPGlobals {

QString GetHTMLColor(int red, int green, int blue) {
    return QLatin1Char('#') + component(red) + component(green) + component(blue);
}

QString HTMLSyntaxDefinitionText(const QString& tagColor, const QString& attributeColor,
                                 const QString& valueColor, const QString& commentColor) {
    const QString lines[] = {
        QStringLiteral(R"~(<?xml version="1.0" encoding="UTF-8"?>)~"),
        QStringLiteral(R"~(<highlightDefinition version="1.1">)~"),
        QStringLiteral(R"~(<name>HTML</name>)~"),
        QStringLiteral(R"~(<blockStartMarker indent="1">(?x))~"),
        // A block tag closed on its line: each tag start reads to the next
        // one, whose attempt finds the same closing bracket.
        QStringLiteral(R"~((&lt;(?i:head|body|table|thead|tbody|tfoot|tr|div|select|fieldset|style|script|ul|ol|li|form|dl)\b[^&lt;&gt;\r\n]*+(?:&lt;(?!(?i:head|body|table|thead|tbody|tfoot|tr|div|select|fieldset|style|script|ul|ol|li|form|dl)\b)[^&lt;&gt;\r\n]*+)*+&gt;)~"),
        // A comment left open: a line has one when its last comment start
        // has no end after it. Each start reads only to the next start or
        // end, so a line full of comments is read once, not once a comment.
        QStringLiteral(R"~(|&lt;!--(?:(?!--\s*&gt;|&lt;!--).)*+(?!.))~"),
        QStringLiteral(R"~(|^&lt;!--\ \#tminclude\ (?&gt;.*?--&gt;)$)~"),
        // A PHP control word before a colon: each <? looks for the word up to
        // the next <?, each word for the colon up to the next word or a colon
        // just after it; later attempts decide what lies beyond.
        QStringLiteral(R"~(|&lt;\?(?:php)?+(?:(?!&lt;\?).)*?\b(?:if|for(?:each)?|while)\b.(?:(?!\b(?:if|for(?:each)?|while)\b)[^:\r\n])*+(?:\b(?:if|for(?:each)?|while)\b)?:)~"),
        QStringLiteral(R"~(|\{\{?(if|foreach|capture|literal|foreach|php|section|strip))~"),
        // A brace before a line end, a closing tag or a comment: the comment
        // is read up to the next brace and comment start on its line, whose
        // attempt decides the rest.
        QStringLiteral(R"~(|\{\s*+(?:$|\?&gt;\s*$|//|/\*(?:(?:(?!\{[^\S\r\n]*/\*).)*?\*/\s*$|(?:(?!\*/|\{[^\S\r\n]*/\*).)*+(?!.))))~"),
        QStringLiteral(R"~()</blockStartMarker>)~"),
        QStringLiteral(R"~(<blockEndMarker>(?x))~"),
        QStringLiteral(R"~((&lt;/(?i:head|body|table|thead|tbody|tfoot|tr|div|select|fieldset|style|script|ul|ol|li|form|dl)&gt;)~"),
        QStringLiteral(R"~(|^(?![^&lt;\r\n]*+(?:&lt;(?!!--)[^&lt;\r\n]*+)*+&lt;!--)[^-\r\n]*+(?:-(?!-\s*&gt;)[^-\r\n]*+)*+--\s*&gt;)~"),
        QStringLiteral(R"~(|^&lt;!--\ end\ tminclude\ --&gt;$)~"),
        // A PHP end word: each <? looks for it up to the next <?.
        QStringLiteral(R"~(|&lt;\?(?:(?!&lt;\?).)*?\bend(?:if|for(?:each)?|while)\b)~"),
        QStringLiteral(R"~(|\{\{?/(if|foreach|capture|literal|foreach|php|section|strip))~"),
        QStringLiteral(R"~(|^[^{}]*+\})~"),
        QStringLiteral(R"~()</blockEndMarker>)~"),
        QStringLiteral(R"~(<contexts defaultColor="#0" caseSensitive="no">)~"),
        QStringLiteral(R"~(<highlightContext name="Comment" highlightColor=")~") + commentColor +
            QStringLiteral(R"~(">)~"),
        QStringLiteral(R"~(<startRegEx>&lt;!--</startRegEx>)~"),
        QStringLiteral(R"~(<endRegEx>--&gt;</endRegEx>)~"),
        QStringLiteral(R"~(</highlightContext>)~"),
        QStringLiteral(R"~(<highlightContext name="Tags" highlightColor=")~") + tagColor +
            QStringLiteral(R"~(">)~"),
        QStringLiteral(R"~(<entryRegEx>(&lt;[^&gt;]*&gt;)</entryRegEx>)~"),
        QStringLiteral(R"~(<highlightContext name="Strings in Tags" highlightColor=")~") +
            valueColor + QStringLiteral(R"~(">)~"),
        QStringLiteral(R"~(<entryRegEx>("[^"&gt;&lt;]*")</entryRegEx>)~"),
        QStringLiteral(R"~(</highlightContext>)~"),
        QStringLiteral(R"~(<highlightContext name="Single Strings in Tags" highlightColor=")~") +
            valueColor + QStringLiteral(R"~(">)~"),
        QStringLiteral(R"~(<entryRegEx>('[^'&gt;&lt;]*')</entryRegEx>)~"),
        QStringLiteral(R"~(</highlightContext>)~"),
        QStringLiteral(R"~(<highlightContext name="Attributes in Tags" highlightColor=")~") +
            attributeColor + QStringLiteral(R"~(">)~"),
        QStringLiteral(R"~(<entryRegEx>([\w-]*)[ \t]*=(?=[ \t]*"[^"&gt;&lt;]*")</entryRegEx>)~"),
        QStringLiteral(R"~(</highlightContext>)~"),
        QStringLiteral(R"~(</highlightContext>)~"),
        QStringLiteral(R"~(<highlightContext name="Entities" highlightColor=")~") + tagColor +
            QStringLiteral(R"~(">)~"),
        QStringLiteral(R"~(<entryRegEx>(&amp;\w{1,8};)</entryRegEx>)~"),
        QStringLiteral(R"~(</highlightContext>)~"),
        QStringLiteral(R"~(</contexts>)~"),
        QStringLiteral(R"~(</highlightDefinition>)~"),
    };
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

void InitializeSyntaxColoring() {
    const QString text = HTMLSyntaxDefinitionText(GetHTMLColor(ckeyred, ckeygreen, ckeyblue),
                                                  GetHTMLColor(cattred, cattgreen, cattblue),
                                                  GetHTMLColor(cvalred, cvalgreen, cvalblue),
                                                  GetHTMLColor(ccmtred, ccmtgreen, ccmtblue));
    HTMLSyntaxDefinitionSource = text;
    if (!LoadHighlightDefinition)
        return;  // no text model yet: the definition stays as it is
    std::shared_ptr<HighlightDefinition> definition = LoadHighlightDefinition(text);
    if (!definition) {
        AlertWarning(QStringLiteral("HTML Syntax Color Definitions could not be loaded."),
                     QStringLiteral("Please report this error to ") + supportcontact);
        return;
    }
    HTMLSyntaxDefinition = std::move(definition);
}

}  // namespace QPGlobals
