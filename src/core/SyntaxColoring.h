#pragma once

#include <QString>
#include <functional>
#include <memory>

class HighlightDefinition;

namespace QPGlobals {

// "#" and two (or more) upper-case hexadecimal digits per component, red,
// green, blue. A component above 255 keeps all its digits.
QString GetHTMLColor(int red, int green, int blue);

// The HTML highlightDefinition text (41 lines, each ending "\n") for the four
// colours as GetHTMLColor texts.
QString HTMLSyntaxDefinitionText(const QString& tagColor, const QString& attributeColor,
                                 const QString& valueColor, const QString& commentColor);

// Builds the text from the colour settings and loads it into a new
// definition; on success it replaces HTMLSyntaxDefinition, on failure it
// warns and keeps the old one. With no loader connected the definition stays
// as it is.
void InitializeSyntaxColoring();

// Turns definition text into a definition; nullptr when the text cannot be
// read. Connected by the text model.
inline std::function<std::shared_ptr<HighlightDefinition>(const QString& text)>
    LoadHighlightDefinition;

// The text the last InitializeSyntaxColoring built.
inline QString HTMLSyntaxDefinitionSource;

}  // namespace QPGlobals
