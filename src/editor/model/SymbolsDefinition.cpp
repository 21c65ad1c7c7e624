/*
 * Reads one symbol rule from its XML node and writes it back as a symbol element, with the type as
 * an attribute and the expression as a child's text, left out when empty.
 */
#include "SymbolsDefinition.h"

#include "HighlightContext.h"

using namespace HighlightXml;

void SymbolsDefinition::loadFromXmlNode(const pugi::xml_node& node) {
    setType(toQString(node.attribute("type").value()));
    // With several entryRegEx children, the last one wins.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (nameIs(child, "entryRegEx"))
            setEntryRegex(requiredText(child));
}

void SymbolsDefinition::appendToXMLNode(pugi::xml_node parent, int level) const {
    pugi::xml_node e = parent.append_child("symbol");
    e.append_attribute("type").set_value(toUtf8(mType).constData());
    if (!mRegex.isEmpty()) {
        pugi::xml_node regex = e.append_child("entryRegEx");
        regex.append_child(pugi::node_pcdata).set_value(toUtf8(mRegex).constData());
        IndentNode(regex, level + 1, false);
    }
    IndentNode(e, level, true);
}
