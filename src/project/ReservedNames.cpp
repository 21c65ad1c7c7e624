/*
 * Finds out whether a folder already holds a name that published help output would use.
 * firstReservedName lists the folder, tests the fixed names from reservedOutputNames in table
 * order, and only then looks for numbered contents pages by pattern.
 */
#include "project/ReservedNames.h"

#include "core/FolderListing.h"

#include <QRegularExpression>
#include <QSet>

QStringList reservedOutputNames(const QString& pageExtension) {
    const QString ext = pageExtension.isEmpty() ? QStringLiteral(".html") : pageExtension;
    struct Row {
        const char* base;
        bool page;
    };
    static const Row rows[] = {
        {"index", true},          {"toc", true},           {"qpsearchform", true},
        {"qpsearch", true},       {"qpblank", true},       {"qptoolbar_c", true},
        {"qptoolbar_i", true},    {"qptoolbar_s", true},   {"qpwebdex", true},
        {"qpimages", false},      {"qptabs_c", true},      {"qptabs_i", true},
        {"qptabs_s", true},       {"qpproject.hhp", false}, {"qptoc.hhc", false},
        {"qpindex.hhk", false},   {"indexhelp", true},     {"Context-Sensitive Help.txt", false},
    };
    QStringList names;
    // With ".htm", index becomes index.htm, while qpimages and qpproject.hhp stay as they are.
    for (const Row& row : rows)
        names << (row.page ? QString::fromLatin1(row.base) + ext : QString::fromLatin1(row.base));
    return names;
}

QString firstReservedName(const QString& folder, const QString& pageExtension) {
    QStringList names;
    QSet<QString> present;
    for (const QFileInfo& item : listFolderSorted(folder)) {
        names << item.fileName();
        // Both sides are case-folded, so Index.HTML in the folder is found and reported as
        // index.html.
        present.insert(item.fileName().toCaseFolded());
    }
    for (const QString& name : reservedOutputNames(pageExtension)) {
        if (present.contains(name.toCaseFolded()))
            return name;
    }
    const QString ext = pageExtension.isEmpty() ? QStringLiteral(".html") : pageExtension;
    // The extension is escaped so that its dot matches only a dot: toc12.html matches, toc1xhtml
    // does not. Plain toc.html has no digits and is left to the table.
    const QRegularExpression chapterContents(
        QStringLiteral("^toc[0-9]+") + QRegularExpression::escape(ext) + QLatin1Char('$'),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : std::as_const(names))
        if (chapterContents.match(name).hasMatch())
            return name;
    return {};
}
