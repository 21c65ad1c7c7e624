#pragma once

#include <QString>

// Installs the program's HTML syntax definition, given as
// `highlightDefinition` XML text: loads it into a new HighlightDefinition
// and keeps it in QPGlobals::HTMLSyntaxDefinition. When the text does not
// load, warns "HTML Syntax Color Definitions could not be loaded." and
// keeps the definition installed before (none at start-up).
// Run at start-up and after the preferences change.
bool installHTMLSyntaxDefinition(const QString& definitionText);
