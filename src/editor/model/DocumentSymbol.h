#pragma once

#include <QMap>
#include <QString>

// A named symbol found by a definition's symbol rules. Offset is relative to
// its line where a line keeps it, a document offset where the editor hands
// it out.
struct DocumentSymbol {
    DocumentSymbol() = default;
    DocumentSymbol(const QString& name, int offset, const QString& type)
        : Name(name), Offset(offset), Type(type) {}

    QString Name;
    int Offset = 0;
    QString Type;
};

// Symbols keyed by name; empty means none.
using SymbolMap = QMap<QString, DocumentSymbol>;
