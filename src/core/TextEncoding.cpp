#include "core/TextEncoding.h"

namespace QPGlobals {
QString CharSetName(const QString&) { return QStringLiteral("ISO-8859-1"); }
CharSetText CharSetTextEncoding(const QString&, const QString&) { return {}; }
void WriteCharSetTextFile(const QString&, const QString&, const QString&) {}
QString DecodeCharSetText(const QString&, const QByteArray& bytes) { return QString::fromUtf8(bytes); }
QString GuessJapaneseEncoding(const QByteArray&) { return {}; }
QString QPFilenameEncoding(const QByteArray& name) { return QString::fromUtf8(name); }
QString QPFilenameEncoding(const QString& name) { return name; }
QString ConvertToUTF8(const QByteArray& text) { return QString::fromUtf8(text); }
QString ConvertToUTF8(const QString& text) { return text; }
QString ConvertCharXML(const QString& text) { return text; }
QString ConvertSpChar(const QString& text) { return text; }
}  // namespace QPGlobals
