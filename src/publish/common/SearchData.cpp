/*
 * Turns page nodes into JavaScript array assignments and a list of index keywords, and writes the
 * three HTML pages of the search. CompileSearch comes first; writeSearchPages then puts its script
 * and count into the form template through fillTemplate. The frameset loads the form and the blank
 * page by name, so all three names are claimed before the first write. No state is kept between
 * calls: SearchData carries the result from one to the other.
 */
#include "publish/common/SearchData.h"

#include "publish/common/HelpIndex.h"

#include "core/Escape.h"
#include "core/SourcePaths.h"
#include "core/TextEncoding.h"
#include "publish/common/HtmlParts.h"

#include "core/QPError.h"
#include "publish/common/StepFailures.h"

#include <QFile>
#include <QRegularExpression>

using namespace htmlparts;

SearchData CompileSearch(const std::vector<pugi::xml_node>& pages, bool entities, ProgressSink& progress,
                         bool collect) {
    SearchData data;
    // The order matters: htmlText runs before the references are added, so it cannot touch their
    // ampersands, and jsString comes last because the script parser is the first to read the text.
    const auto value = [entities](const QString& text) {
        const QString html = htmlText(text);
        return jsString(entities ? QPGlobals::ConvertSpChar(html) : html);
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        progress.setValue(int(i));
        if (!collect)
            continue;
        const pugi::xml_node p = pages[i];
        const QString key = attrOf(p, "key");
        const QString source = attrOf(p, "source");
        QString keys = key.toLower();
        // The pair goes first: "Print, Setup,Page" becomes "print setup page", while replacing
        // single commas first would leave two spaces after "print".
        keys.replace(QLatin1String(", "), QLatin1String(" "));
        keys.replace(QLatin1Char(','), QLatin1Char(' '));
        const QString n = QString::number(data.count);
        data.script += "keys[" + n + "]=\"" + value(keys) + "\";" + NL;
        data.script += "title[" + n + "]=\"" + value(attrOf(p, "name")) + "\";" + NL;
        data.script += "descp[" + n + "]=\"" + value(attrOf(p, "desc")) + "\";" + NL;
        // The path is a URL, not text to show, so it skips the HTML step of the other values and
        // is only escaped for the script string.
        data.script += "path[" + n + "]=\"" + jsString(QPGlobals::SourceUrlPath(source)) + "\";" + NL;
        // Raised after all four lines, so the arrays share one zero-based index and the final
        // count is the number of entries.
        ++data.count;

        // Taken from the untouched key, not from the lower-cased search string, so the index keeps
        // the typed case.
        for (const QString& field : indexKeywords(key))
            data.keywords.push_back({field, source});
    }
    return data;
}

QString fillTemplate(const QString& text, const QHash<QString, QString>& values) {
    QStringList names;
    for (auto it = values.begin(); it != values.end(); ++it)
        names.append(QRegularExpression::escape(it.key()));
    // Without names the pattern would be "##()##", which matches a plain "####" and would delete
    // it.
    if (names.isEmpty())
        return text;
    // The hash gives the names in no fixed order. That does no harm, since the closing "##" forces
    // a whole name to match even where one name begins another.
    const QRegularExpression markers(QStringLiteral("##(") + names.join(QLatin1Char('|')) + QStringLiteral(")##"));
    QString filled;
    qsizetype last = 0;
    for (auto it = markers.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between two markers. For "a##X##b" the match runs from 1 to 6, so "a",
        // the value of X and then the tail from 6 are joined.
        filled += QStringView(text).mid(last, m.capturedStart() - last);
        filled += values.value(m.captured(1));
        last = m.capturedEnd();
    }
    filled += QStringView(text).mid(last);
    return filled;
}

namespace {

// Ends after the head, so the caller must go on with a frameset or a body. The title goes in as it
// is and must already be HTML.
QString searchHead(const QString& title, const QString& version) {
    QString head;
    head += kDoctype + NL;
    head += "<html><head><title>" + title + "</title>" + NL;
    head += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">") + NL;
    head += "<meta name=\"generator\" content=\"Quillpath " + htmlAttr(version) + "\"></head>" + NL;
    return head;
}

QString searchFrameset(const QString& formName, const QString& blankName, const QString& version) {
    QString frameset = searchHead(QStringLiteral("Quillpath Web-based Help Search"), version);
    frameset += QStringLiteral("<frameset rows=\"40,*\" frameborder=\"0\" framespacing=\"0\" border=\"0\">") + NL;
    frameset += "<frame name=\"qpsearch\" src=\"" + href(formName) +
                "\" marginwidth=\"6\" marginheight=\"6\" scrolling=\"no\" noresize>" + NL;
    frameset += "<frame name=\"qpresults\" src=\"" + href(blankName) +
                "\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\">" + NL;
    frameset += QStringLiteral("<noframes><body bgcolor=\"#FFFFFF\" text=\"#666666\">") + NL;
    frameset += kNoFrames + NL;
    frameset += QStringLiteral("</body></noframes></frameset></html>") + NL;
    return frameset;
}

// The body text must bring its own opening tag, because only the closing one is written here.
QString blankResultsPage(const QString& body, const QString& version) {
    QString blank = searchHead(QStringLiteral("Quillpath Web-based Search"), version);
    blank += body + NL;
    blank += QStringLiteral("<p>&nbsp;</p></body></html>") + NL;
    return blank;
}

}  // namespace

bool writeSearchPages(PageOutput& output, const SearchData& data, const SearchPagesStyle& s) {
    const QString templateName = s.html32 ? QStringLiteral("qpsearchform.html") : QStringLiteral("qpsearchform_css.html");
    QFile tmpl(s.componentsFolder + QLatin1Char('/') + templateName);
    // A missing template ends the call before any name is claimed; one that exists but cannot be
    // opened throws instead.
    if (!tmpl.exists())
        return false;
    if (!tmpl.open(QIODevice::ReadOnly))
        throw NotAProgramFault(QStringLiteral("The search form template %1 could not be read: %2")
                                   .arg(tmpl.fileName(), tmpl.errorString()));
    const QString text = QString::fromUtf8(tmpl.readAll());
    tmpl.close();

    const bool latin1 = s.charset == QLatin1String("ISO-8859-1");
    const QString formEncoding = latin1 ? QStringLiteral("ISO-8859-1") : QStringLiteral("UTF-8");
    const QHash<QString, QString> values{
        {"TEXTENC", formEncoding},
        {"ENCQUERY", latin1 ? QStringLiteral("encodeQuery(prequery)") : QStringLiteral("prequery")},
        {"KEYCOUNT", QString::number(data.count)},
        {"KEYINDEX", data.script},
        {"NAVBG", s.navBackground},
        {"NAVTEXT", s.navText},
        {"NAVLINK", s.navLink},
        {"NAVFONT", s.navFont},
        {"NAVFSIZE", s.navFontSize},
    };
    const QString form = "qpsearchform" + s.ext;
    const QString frameset = "qpsearch" + s.ext;
    const QString blank = "qpblank" + s.ext;
    const QString latin1Name = QStringLiteral("ISO-8859-1");
    // The three pages work only together.
    output.claimFixedNames({form, frameset, blank});
    output.writePage(form, fillTemplate(text, values), formEncoding);
    output.writePage(frameset, searchFrameset(form, blank, s.version), latin1Name);
    output.writePage(blank, blankResultsPage(s.blankBody, s.version), latin1Name);
    return true;
}
