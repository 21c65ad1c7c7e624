#include "core/QPGlobals.h"

namespace QPGlobals {

void AlertNotice(const QString&, const QString&) {}
void AlertWarning(const QString&, const QString&) {}
int AlertChoice(const QString&, const QString&, int) { return 0; }
int GetCorrectTop(int top) { return top; }
int GetCorrectHeight(int height) { return height; }
QString SaveFileRef(const QString&) { return {}; }
QString LoadFileRef(const QString&) { return {}; }
QString LoadFileRef(pugi::xml_node) { return {}; }
void SetAppSupport() {}
void ResetAll() {}

}  // namespace QPGlobals
