#pragma once

#include "core/SourcePaths.h"
#include "support/KilledWrite.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <gtest/gtest.h>
#include <QString>
#include <QStringList>
#include <map>
#include <unistd.h>
#include <vector>

namespace sourcenames {

// Page paths (relative to a source folder) whose stored `source` differs
// from the path: blanks and "&" are escaped, and the rest must be taken as
// they are, not as URL escapes.
struct Row {
    const char* label;
    QString path;  // the file's names, "/" between them

    // The page's `source` as the program stores it.
    QString source() const { return QPGlobals::EncodeSourcePath(path); }
};

inline std::vector<Row> rows() {
    return {
        {"blank", QStringLiteral("01. Chapter 1.1/Page 00001 Notes.html")},
        {"ampersand", QStringLiteral("Q&A/Page 00001 & Notes.html")},
        {"percent", QStringLiteral("100%/Page 50%.html")},
        {"hash", QStringLiteral("C#/Page #1.html")},
        {"non-ASCII", QStringLiteral("Kapitel \u00dc/Seite caf\u00e9 \u9801.html")},
        {"a valid escape", QStringLiteral("a%2541/a%2541.htm")},
    };
}

// A table of contents with a page row for each row of the table, named by
// its label and its stored source.
inline QString helpbook() {
    QString xml = QStringLiteral("<helpbook name=\"Book\">");
    for (const Row& row : rows())
        xml += QStringLiteral("<page name=\"%1\" source=\"%2\"/>")
                   .arg(QString::fromLatin1(row.label).toHtmlEscaped(), row.source().toHtmlEscaped());
    return xml + QStringLiteral("</helpbook>");
}

// A page at each row's path under a source folder, torn by a save killed
// inside its write in place (each has a second name in `twins`, outside the
// folder).
struct TornPages {
    std::map<QString, QByteArray> old;  // each page's path, its bytes before the save

    // The words only the whole page of row `n` (from 0) holds.
    static QByteArray words(size_t n) { return "Whole page " + QByteArray::number(n + 1) + " words."; }
    static QByteArray torn() { return "<p>Torn</p>"; }

    // Plants the pages; false when one could not be written or torn.
    bool plant(const QString& source, const QString& twins) {
        const std::vector<Row> all = rows();
        if (!QDir().mkpath(twins))
            return false;
        for (size_t n = 0; n < all.size(); ++n) {
            const QString page = source + '/' + all[n].path;
            old[page] = "<html><body><p>" + (words(n) + ' ').repeated(40) + "</p></body></html>\n";
            const QString twin = twins + "/twin" + QString::number(n) + ".html";
            if (!testfiles::write(page, old[page]) ||
                ::link(QFile::encodeName(page).constData(), QFile::encodeName(twin).constData()) != 0 ||
                !testfiles::killInsideWriteInPlace(page, torn()) || testfiles::read(page) == old[page])
                return false;
        }
        return true;
    }
};

// The files under `folder` named `name` (compared exactly, no wildcards).
inline QStringList filesNamed(const QString& folder, const QString& name) {
    QStringList found;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        if (it.next(), it.fileName() == name)
            found << it.filePath();
    return found;
}

// After a run that copied the source folder into `out` and ended with
// `report`: each torn page is put back, named in the report, and every copy
// of it published holds its whole bytes.
inline void expectPutBackAndCopied(const TornPages& torn, const QString& out, const QString& report) {
    for (const auto& [page, old] : torn.old) {
        const std::string shown = page.toStdString();
        EXPECT_EQ(testfiles::read(page).toStdString(), old.toStdString()) << shown;
        EXPECT_TRUE(report.contains(page + " was put back as it was before a save that did not finish."))
            << shown << '\n' << report.toStdString();
        const QStringList copies = filesNamed(out, QFileInfo(page).fileName());
        EXPECT_FALSE(copies.isEmpty()) << shown;
        for (const QString& copy : copies)
            EXPECT_EQ(testfiles::read(copy).toStdString(), old.toStdString()) << copy.toStdString();
    }
}

}  // namespace sourcenames
