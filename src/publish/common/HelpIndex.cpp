/*
 * Turns the key attributes of pages into keyword entries and writes entries as an XML index.
 * pageKeywords() splits each key and pairs every non-blank word with its page's source;
 * helpIndexXml() sorts such entries and writes one line for each.
 */
#include "publish/common/HelpIndex.h"

#include "core/TextEncoding.h"

QStringList splitKeywords(const QString& key) {
    QString words = key;
    // Runs before the quotes go, so a blank behind a quote survives: a," b" gives "a" and " b".
    words.replace(QLatin1String(", "), QLatin1String(","));
    words.remove(QLatin1Char('"'));
    // Splitting an empty string would give one empty field instead of none; a key of quotes alone
    // also ends here.
    if (words.isEmpty())
        return {};
    return words.split(QLatin1Char(','));
}

QStringList indexKeywords(const QString& key) {
    QStringList words = splitKeywords(key);
    // Trimming serves the test only; the words that stay keep their outer blanks.
    words.removeIf([](const QString& word) { return word.trimmed().isEmpty(); });
    return words;
}

std::vector<KeywordEntry> pageKeywords(const std::vector<pugi::xml_node>& pages, ProgressSink& progress) {
    std::vector<KeywordEntry> entries;
    for (size_t i = 0; i < pages.size(); ++i) {
        progress.setValue(int(i));
        const QString source = QString::fromUtf8(pages[i].attribute("source").value());
        for (const QString& word : indexKeywords(QString::fromUtf8(pages[i].attribute("key").value())))
            entries.push_back({word, source});
    }
    return entries;
}

QString helpIndexXml(std::vector<KeywordEntry> entries, ProgressSink& progress) {
    sortKeywords(entries);
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpindex>\n");
    progress.setValue(0);
    // The loop counts from 0, so with three entries the last value set is 2, equal to this
    // maximum.
    progress.setMaximum(int(entries.size()) - 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        progress.setValue(int(i));
        text += QStringLiteral("<topic name=\"") + QPGlobals::ConvertCharXML(entries[i].keyword) +
                QStringLiteral("\" source=\"") + QPGlobals::ConvertCharXML(entries[i].source) + QStringLiteral("\"/>\n");
    }
    text += QStringLiteral("</helpindex>");
    return text;
}
