#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A declared kind of file: the name the program uses for it in filters and
// when it writes a file, and the extensions that make a file that kind.
// The Mac type and creator codes are kept for completeness; Linux files
// carry none, so a filter matches by extension only.
struct FileType {
    QString Name;
    QString Extensions;  // ".htm;.html"; empty when the type has none
    QString MacType;
    QString MacCreator;

    QStringList extensionList() const;
    // Qt dialog filter: "text/html (*.htm *.html)"; "Name (*)" without extensions.
    QString dialogFilter() const;
};

namespace FileTypes {

// Declares the fourteen types; runs once at program entry. Calling it again
// changes nothing.
void Declare();

// All declared types in the order of declaration.
const std::vector<const FileType*>& All();

// The type with this Name, or nullptr.
const FileType* find(const QString& name);

// Dialog filter for one name or several joined by ";" ("image/jpeg;image/gif"):
// one combined entry that admits every extension of the named types.
// Unknown names are passed over; no known name gives "All Files (*)".
QString Filter(const QString& names);

// True when the file name has an extension of one of the named types.
bool Matches(const QString& names, const QString& fileName);

const FileType& QuillpathProject();
const FileType& ApplicationPdf();
const FileType& TextHtml();
const FileType& TextCss();

}  // namespace FileTypes
