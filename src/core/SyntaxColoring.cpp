#include "core/SyntaxColoring.h"

namespace QPGlobals {
QString GetHTMLColor(int, int, int) { return {}; }
QString HTMLSyntaxDefinitionText(const QString&, const QString&, const QString&, const QString&) { return {}; }
void InitializeSyntaxColoring() {}
}  // namespace QPGlobals
