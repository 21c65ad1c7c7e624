/*
 * Parses the XML into a fresh definition and publishes it in the shared global only after the
 * whole load succeeds.
 */
#include "HtmlSyntaxDefinition.h"

#include "HighlightDefinition.h"

#include "core/Prompts.h"
#include "core/QPGlobals.h"

bool installHTMLSyntaxDefinition(const QString& definitionText) {
    auto definition = std::make_shared<HighlightDefinition>();
    // Malformed text and versions above 1.2 both come back as false, not as an exception.
    if (definition->loadFromXml(definitionText)) {
        QPGlobals::HTMLSyntaxDefinition = definition;
        return true;
    }
    Prompts::Alert alert;
    alert.icon = Prompts::Alert::Icon::Caution;
    alert.message = QStringLiteral("HTML Syntax Color Definitions could not be loaded.");
    alert.explanation = QStringLiteral("Please report this error to ") + QPGlobals::supportcontact;
    Prompts::current().alert(alert);
    return false;
}
