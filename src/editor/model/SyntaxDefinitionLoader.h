#pragma once

#include <QString>
#include <memory>

class HighlightDefinition;

// Reads definition text into a new definition; none when it does not load.
// The program's start-up builds its HTML definition through this (it is
// connected to QPGlobals::LoadHighlightDefinition when the application
// object is made, so InitializeSyntaxColoring fills
// QPGlobals::HTMLSyntaxDefinition at start-up and after the preferences
// change).
std::shared_ptr<HighlightDefinition> loadSyntaxDefinition(const QString& text);

// Referenced by the link options of this library so that the connection
// above is always part of the program.
extern "C" void qp_editor_model_connect();
