#include "publish/common/SearchData.h"

#include "publish/common/HelpIndex.h"

#include "core/Escape.h"
#include "core/TextEncoding.h"
#include "publish/common/HtmlParts.h"

#include <QRegularExpression>

using namespace htmlparts;

SearchData CompileSearch(const std::vector<pugi::xml_node>& pages, bool entities, ProgressSink& progress,
                         bool collect) {
    SearchData data;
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
        keys.replace(QLatin1String(", "), QLatin1String(" "));
        keys.replace(QLatin1Char(','), QLatin1Char(' '));
        const QString n = QString::number(data.count);
        data.script += "keys[" + n + "]=\"" + value(keys) + "\";" + NL;
        data.script += "title[" + n + "]=\"" + value(attrOf(p, "name")) + "\";" + NL;
        data.script += "descp[" + n + "]=\"" + value(attrOf(p, "desc")) + "\";" + NL;
        data.script += "path[" + n + "]=\"" + jsString(urlPath(source)) + "\";" + NL;
        ++data.count;

        for (const QString& field : splitKeywords(key))
            data.keywords.push_back({field, source});
    }
    return data;
}

QString fillTemplate(const QString& text, const QHash<QString, QString>& values) {
    QStringList names;
    for (auto it = values.begin(); it != values.end(); ++it)
        names.append(QRegularExpression::escape(it.key()));
    if (names.isEmpty())
        return text;
    const QRegularExpression markers(QStringLiteral("##(") + names.join(QLatin1Char('|')) + QStringLiteral(")##"));
    QString filled;
    qsizetype last = 0;
    for (auto it = markers.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        filled += QStringView(text).mid(last, m.capturedStart() - last);
        filled += values.value(m.captured(1));
        last = m.capturedEnd();
    }
    filled += QStringView(text).mid(last);
    return filled;
}
