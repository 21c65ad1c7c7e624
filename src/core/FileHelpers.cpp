#include "core/FileHelpers.h"

namespace QPGlobals {
void CopyFileFolder(const QString&, const QString&) {}
void CopyPubFileFolder(const QString&, const QString&) {}
void OpenFileWithApp(const QString&, const QString&, QWidget*) {}
QString CalcFileSize(qint32) { return {}; }
QString GetTimeStamp() { return {}; }
bool IsSrcFileOpen(const QString&) { return false; }
}  // namespace QPGlobals
