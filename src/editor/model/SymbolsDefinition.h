#pragma once

#include <QString>
#include <pugixml.hpp>

// One symbol rule of a syntax definition: the expression that finds a
// symbol and the kind of symbol it finds.
class SymbolsDefinition {
public:
    const QString& Type() const { return mType; }
    void setType(const QString& type) { mType = type; }
    const QString& EntryRegex() const { return mRegex; }
    void setEntryRegex(const QString& regex) { mRegex = regex; }

    void loadFromXmlNode(const pugi::xml_node& node);
    void appendToXMLNode(pugi::xml_node parent, int level) const;

private:
    QString mType;
    QString mRegex;
};
