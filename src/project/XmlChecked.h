#pragma once

#include "core/QPError.h"

#include <QString>
#include <pugixml.hpp>

// A failure of the XML layer itself (pugixml refused to create a node).
// Reported apart from other failures: the alerts name the XML data.
class XmlError : public QPError {
public:
    using QPError::QPError;
};

// Node building that checks every step: pugixml reports a refused append
// with an empty handle, never by throwing.
namespace xmlchecked {

pugi::xml_node appendElement(pugi::xml_node parent, const char* name);
pugi::xml_node appendText(pugi::xml_node parent, const QString& text);
void setAttribute(pugi::xml_node node, const char* name, const QString& value);
void setAttribute(pugi::xml_node node, const char* name, const char* value);

}  // namespace xmlchecked
