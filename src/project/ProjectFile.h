#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>

// Reading, parsing and writing the text of a project file.
namespace projectfile {

// Comments, processing instructions and the whitespace between elements are
// kept (also around the root element, hence the fragment mode), and line
// ends are not normalised, so a saved file gives back what was read.
constexpr unsigned int kParseOptions =
    ((pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol) | pugi::parse_fragment;

// The declaration that starts every saved project file, on its own line.
inline constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A parsed document with exactly one root element and nothing but
// whitespace, comments and processing instructions around it; otherwise
// nullptr with `error` describing what failed.
std::shared_ptr<pugi::xml_document> parse(const QByteArray& text, QString* error = nullptr);

// The file's bytes: the declaration line, then the document's other nodes
// exactly as they stand.
QByteArray serialize(const pugi::xml_document& document);

enum class ReadStatus { Ok, Missing, OlderFormat, Unreadable };

// Reads a project file as the open does: the first line must contain
// "<?xml" (any letter case); the text is the first line directly followed
// by the rest, the first line end dropped.
ReadStatus readProjectText(const QString& path, QByteArray* text);

// Removes the line end after the first line (CR, LF or CR LF) and returns
// the first line's length. A saved file puts the line end back.
qsizetype dropFirstLineEnd(QByteArray& text);

// The project name of a file: its name with every ".qpj" removed, letter
// case ignored.
QString projectNameOf(const QString& path);

}  // namespace projectfile
