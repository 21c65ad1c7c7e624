#include "core/SystemHelpers.h"

namespace QPGlobals {
QString GetIconName(int) { return {}; }
QString GetListIcon(const QString&) { return {}; }
QIcon GetListIconPicture(const QString&) { return {}; }
bool RunningTiger() { return true; }
bool RunningLeopard() { return true; }
bool RunningSnowLeopard() { return true; }
void HelpTagMacShow(int, int, const QString&) {}
void HelpTagMacHide() {}
QColor BarOutlineColor() { return {}; }
QColor BarOutlineColor(const QColor& bevel) { return bevel; }
QString GetAppVersion() { return {}; }
QString GetAppVersion(int, int, int, int, int) { return {}; }
}  // namespace QPGlobals
