#include "SyntaxDefinitionLoader.h"

#include "HighlightDefinition.h"

#include "core/SyntaxColoring.h"

#include <QCoreApplication>

std::shared_ptr<HighlightDefinition> loadSyntaxDefinition(const QString& text) {
    auto definition = std::make_shared<HighlightDefinition>();
    if (!definition->loadFromXml(text))
        return nullptr;
    return definition;
}

namespace {
void connectLoader() {
    QPGlobals::LoadHighlightDefinition = loadSyntaxDefinition;
}
}  // namespace

// Runs when the application object is made: after every static value is
// initialised and before the start-up builds the definition.
Q_COREAPP_STARTUP_FUNCTION(connectLoader)

extern "C" void qp_editor_model_connect() {}
