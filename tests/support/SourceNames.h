#pragma once

#include "core/SourcePaths.h"

#include <QString>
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

}  // namespace sourcenames
