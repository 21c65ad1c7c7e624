/*
 * Turns a refusal by pugixml to add or set something into an XmlError, so callers can build a tree
 * without testing handles.
 */
#include "project/XmlChecked.h"

namespace xmlchecked {

pugi::xml_node appendElement(pugi::xml_node parent, const char* name) {
    pugi::xml_node node = parent.append_child(name);
    // Appending to an empty parent handle ends here too.
    if (!node)
        throw XmlError(QStringLiteral("The element \"%1\" could not be added.")
                           .arg(QString::fromUtf8(name)));
    return node;
}

pugi::xml_node appendText(pugi::xml_node parent, const QString& text) {
    pugi::xml_node node = parent.append_child(pugi::node_pcdata);
    if (!node || !node.set_value(text.toUtf8().constData()))
        throw XmlError(QStringLiteral("A text node could not be added."));
    return node;
}

void setAttribute(pugi::xml_node node, const char* name, const char* value) {
    // An existing attribute is reused, so setting a name twice changes its value and adds no
    // duplicate.
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    if (!attribute || !attribute.set_value(value))
        throw XmlError(QStringLiteral("The attribute \"%1\" could not be set.")
                           .arg(QString::fromUtf8(name)));
}

void setAttribute(pugi::xml_node node, const char* name, const QString& value) {
    // The temporary UTF-8 bytes live until the call returns, which is enough because pugixml
    // copies the value.
    setAttribute(node, name, value.toUtf8().constData());
}

}  // namespace xmlchecked
