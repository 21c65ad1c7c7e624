#include "core/XMLGlobals.h"

namespace XMLGlobals {

void EnsureCodeSize() {}
bool EnsureCodeFont() { return true; }
void EnsureCodeColors() {}
void SetDefaultPrefs(bool) {}
QByteArray PrefsFileText() { return {}; }
void SavePrefsFile() {}
void LoadPrefs(const QString&) {}
QByteArray EmptyRecentList() { return {}; }
QByteArray EmptyEditorsList() { return {}; }
QByteArray EmptyViewersList() { return {}; }
void UpdateRecentList(const QString&) {}
void ClearRecentList() {}
void UpdateEditorList() {}
void UpdateViewerList() {}
void SaveRecentList(const QByteArray&) {}
void SaveEditorList(const QByteArray&) {}
void SaveViewerList(const QByteArray&) {}
void LoadRecent(const QString&) {}
void LoadEditors(const QString&) {}
void LoadViewers(const QString&) {}
QString ApplicationDisplayName(const QString&) { return {}; }
void SetPrefsFolder() {}
void StartupPrefs() {}
void ResetAll() {}

}  // namespace XMLGlobals
