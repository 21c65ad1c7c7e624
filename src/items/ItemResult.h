#pragma once

#include "core/XmlRef.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

// What a save of an item editor did to the project document: the element it
// created or changed and the broadcast that reports it.
struct ItemResult {
    XmlRef node;          // the element created or edited
    int code = 0;         // LKDataCaster message code
    QVariantList values;  // its values, in order
};

// A check that refused the fields: the alert's headline and detail, and the
// fields the alert names, in the order it names them.
struct Refusal {
    QString headline;
    QString detail;
    QStringList fields;
};

// Headline and detail of the catch-all alert of an editor routine.
Refusal databaseError(const QString& classDotRoutine);
// Headline and detail of the alert of a menu filler or path builder.
Refusal routineError(const QString& classDotRoutine);

// True when a required workshop field counts as empty: no character at all,
// or exactly one space.
inline bool isBlankField(const QString& text) {
    return text.isEmpty() || text == QLatin1String(" ");
}

// True when node is other or lies anywhere inside other's subtree.
bool nodeIsOrInside(pugi::xml_node node, pugi::xml_node other);
// Throws QPError unless moving node under newParent can succeed: both in one
// document, newParent an element and not node itself or inside it.
void checkMove(pugi::xml_node node, pugi::xml_node newParent);
// Appends node as the last child of newParent. Throws QPError on failure.
void moveToEnd(pugi::xml_node node, pugi::xml_node newParent);

// The attribute's text, empty when it is missing.
inline QString attrText(pugi::xml_node element, const char* name) {
    return QString::fromUtf8(element.attribute(name).value());
}

// The numeric value of a text as the workshop readers take it: an optional
// sign and the leading digits; anything else counts as 0.
int leadingNumber(const QString& text);
