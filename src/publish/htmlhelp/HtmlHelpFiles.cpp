/*
 * Builds the texts of the HTML Help Workshop files as strings and leaves the writing to the
 * caller. The contents and index sitemaps share one head, tail and entry format, and both turn a
 * stored source into a link through localPath, which may look names up in the source folder.
 * Building the contents also fills the topic list that projectFile later turns into its [FILES]
 * section, so the contents must be built first. Each value is escaped or stripped for the place it
 * lands in: attribute text in the sitemaps, a single line in the project file.
 */
#include "publish/htmlhelp/HtmlHelpFiles.h"

#include "core/Escape.h"
#include "core/SourcePaths.h"
#include "core/TextEncoding.h"
#include "publish/common/HtmlParts.h"

#include <algorithm>
#include <iterator>
#include <cstring>

namespace htmlhelp {

namespace {

using htmlparts::attrOf;
using htmlparts::NL;

// The head leaves the outer list open and the tail closes it, so entries must be added between the
// two.
const QString kSitemapHead = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n"
    "<HTML>\n"
    "<HEAD>\n"
    "<!-- Sitemap 1.0 -->\n"
    "</HEAD><BODY>\n"
    "<UL>\n");
const QString kSitemapTail = QStringLiteral("</UL>\n</BODY></HTML>\n");
const QString kObject = QStringLiteral("<LI> <OBJECT type=\"text/sitemap\">\n");

// The value is joined on after arg() has run, so a "%1" inside it stays as it is. It must already
// be escaped as attribute text.
QString param(const char* name, const QString& value) {
    return QStringLiteral("<param name=\"%1\" value=\"").arg(QLatin1String(name)) + value + "\">" + NL;
}

// A display name as a Name value: one line of attribute text, non-ASCII as
// references.
QString nameValue(const QString& text) {
    // The references are made last; made earlier, their "&" would itself be escaped by htmlAttr.
    return QPGlobals::ConvertSpChar(htmlAttr(htmlparts::singleLine(text)));
}

// Walks the tree depth first, so entries and topics come out in reading order. A chapter yields a
// heading without a link, then a nested list, which is written even when the chapter has no
// children. Elements of other names are passed over together with whatever they contain.
void entries(pugi::xml_node parent, const QString& image, const QString& sourceFolder, QString& text,
             QStringList& topics, ProgressSink* progress = nullptr) {
    int position = 0;
    for (pugi::xml_node child : parent.children()) {
        // Counts nodes that are not elements too, because the maximum set in contentsSitemap
        // counts every child of the root.
        if (progress)
            progress->setValue(position++);
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "chapter") == 0) {
            text += kObject + param("Name", nameValue(attrOf(child, "name"))) + "</OBJECT>" + NL;
            text += QStringLiteral("<UL>") + NL;
            // The bar is not passed down, so nested entries leave it alone and it counts top-level
            // nodes only.
            entries(child, image, sourceFolder, text, topics);
            text += QStringLiteral("</UL>") + NL;
        } else if (std::strcmp(child.name(), "page") == 0) {
            const QString source = attrOf(child, "source");
            text += kObject + param("Name", nameValue(attrOf(child, "name"))) + param("Local", htmlAttr(localPath(source, sourceFolder))) +
                    param("ImageNumber", htmlAttr(image)) + "</OBJECT>" + NL;
            // The source is kept as stored, without localPath; fileLines does its own decoding. A
            // page listed twice is added twice.
            topics.append(source);
        }
    }
}

// A value of the project file on one line.
QString oneLine(QString value) {
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    return value;
}

// A value inside the window line's double quotes.
QString quoted(const QString& value) {
    QString v = oneLine(value);
    v.replace(QLatin1Char('"'), QLatin1Char('\''));
    return v;
}

}  // namespace

// The shortest part before a "#" that names a file wins. For "a#b.htm#top", with only "a#b.htm" in
// the folder, the whole source and "a" are not found, "a#b.htm" is, and the anchor becomes "#top".
QString localPath(const QString& source, const QString& sourceFolder) {
    // A "#" is an anchor only where the whole source names nothing and the
    // part before it names a file.
    QString path = source;
    QString anchor;
    if (!sourceFolder.isEmpty() && !resolveSourcePath(sourceFolder, source).found()) {
        // The condition ends the search at -1, and also at a "#" in first place, where no file
        // name would be left before it.
        for (qsizetype hash = source.indexOf(QLatin1Char('#')); hash > 0;
             hash = source.indexOf(QLatin1Char('#'), hash + 1)) {
            if (resolveSourcePath(sourceFolder, source.left(hash)).found()) {
                path = source.left(hash);
                anchor = source.mid(hash);
                break;
            }
        }
    }
    // The anchor is added after the path is encoded, so its "#" still works as a separator. If
    // nothing matched, the path is the whole source.
    return QPGlobals::SourceUrlPath(path) + anchor;
}

QString contentsSitemap(pugi::xml_node helpbook, const QString& imageNumber, const QString& ext,
                        QStringList& topics, ProgressSink& progress, const QString& sourceFolder) {
    topics.clear();
    topics.append(QStringLiteral("qpblank") + ext);
    progress.setMaximum(int(std::distance(helpbook.children().begin(), helpbook.children().end())));
    QString text = kSitemapHead;
    entries(helpbook, imageNumber, sourceFolder, text, topics, &progress);
    return text + kSitemapTail;
}

QString indexSitemap(const std::vector<KeywordEntry>& sorted, const QString& sourceFolder) {
    QString text = kSitemapHead;
    // Entries are not merged: a keyword found on two pages gives two entries, each with its own
    // link.
    for (const KeywordEntry& e : sorted)
        text += kObject + param("Name", nameValue(e.keyword)) +
                param("Local", htmlAttr(localPath(e.source, sourceFolder))) + "</OBJECT>" + NL;
    return text + kSitemapTail;
}

QStringList fileLines(const QStringList& topics) {
    QStringList lines;
    for (const QString& topic : topics) {
        QString line = oneLine(QPGlobals::DecodeSourcePath(topic));
        line.replace(QLatin1Char('/'), QLatin1Char('\\'));
        lines.append(line);
    }
    return lines;
}

QString projectFile(const ProjectValues& v, const QStringList& topics, ProgressSink& progress) {
    QString chm = oneLine(v.chmName);
    // A name such as "docs/help:1" becomes "docshelp1", so the compiled file's name holds no
    // folder or drive part.
    chm.remove(QLatin1Char('/'));
    chm.remove(QLatin1Char('\\'));
    chm.remove(QLatin1Char(':'));
    const QString start = oneLine(v.startPage);

    QString text;
    text += QStringLiteral("[OPTIONS]") + NL;
    text += "Compatibility=" + oneLine(v.compatibility) + NL;
    text += "Compiled file=" + chm + ".chm" + NL;
    text += QStringLiteral("Contents file=qptoc.hhc") + NL;
    text += "Default Font=" + oneLine(v.font) + "," + oneLine(v.fontSize) + "," + oneLine(v.fontCharSet) + NL;
    text += QStringLiteral("Default Window=main") + NL;
    text += "Default topic=" + start + NL;
    text += QStringLiteral("Display compile progress=No") + NL;
    text += QStringLiteral("Full-text search=Yes") + NL;
    text += QStringLiteral("Index file=qpindex.hhk") + NL;
    text += "Language=" + oneLine(v.language) + NL;
    text += "Title=" + oneLine(v.title) + NL;
    text += NL;
    text += QStringLiteral("[WINDOWS]") + NL;
    // Title and start page go through quoted() here, since a double quote in them would end the
    // field early.
    text += "main=\"" + quoted(v.title) + "\",\"qptoc.hhc\",\"qpindex.hhk\",\"" + quoted(v.startPage) + "\",\"" +
            quoted(v.startPage) + "\",,,,,0x22520,220,0x304c,[40,40,640,440],,,,,,,0" + NL;
    text += NL + NL;
    text += QStringLiteral("[FILES]") + NL;
    QStringList lines = fileLines(topics);
    // The sort is stable, so lines that differ only in letter case keep the order of the topics.
    // The blank page loses its first place here.
    std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // Values start at 0, so with three lines the maximum is 2 and the last line reaches it.
    progress.setMaximum(int(lines.size()) - 1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        progress.setValue(int(i));
        text += lines[i] + NL;
    }
    text += NL + NL;
    return text;
}

QString contextSensitiveList(const QString& cslinks) {
    QString text;
    text += QStringLiteral("CONTEXT-SENSITIVE HELP:") + NL;
    text += QStringLiteral("For linking directly to specific pages within your uncompiled ") + NL;
    text += QStringLiteral("Microsoft HTML Help, link to the special index file configured ") + NL;
    text += QStringLiteral("for the page you want. A complete list of your context-sensitive ") + NL;
    text += QStringLiteral("help links are listed below. Please note that these links are for ") + NL;
    text += QStringLiteral("use with uncompiled help pages. A different method is used ") + NL;
    text += QStringLiteral("to access context-sensitive help within a compiled CHM file.") + NL;
    text += QStringLiteral("See the Microsoft HTML Help Documentation for details.") + NL;
    text += NL;
    return text + cslinks;
}

}  // namespace htmlhelp
