#include "core/SourcePaths.h"

ResolvedSource resolveSourcePath(const QString&, const QString&) { return {}; }
bool isSameOrInside(const QString&, const QString&) { return false; }

namespace QPGlobals {
QString EncodeSourcePath(const QString& path) { return path; }
QString EncodeSourcePath(const QString& file, const QString&) { return file; }
QString DecodeSourcePath(const QString& source) { return source; }
QString DecodeSourcePath(const QString&, const QString&) { return {}; }
QString CPDelimiter() { return QStringLiteral("/"); }
bool IsSourceLinkValid(const QString&, const QString&, const QString&) { return false; }
}  // namespace QPGlobals
