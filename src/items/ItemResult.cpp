/*
 * Holds helpers for item saves: refusals for reporting errors, checked moves of XML elements, and
 * a lenient number parser. moveToEnd runs checkMove first, so an invalid move throws QPError
 * before the tree is touched.
 */
#include "items/ItemResult.h"

#include "core/QPError.h"
#include "core/QPGlobals.h"

Refusal databaseError(const QString& classDotRoutine) {
    return {QStringLiteral("ERROR Accessing XML Database in ") + classDotRoutine,
            QStringLiteral("Please report this error to ") + QPGlobals::supportcontact, {}};
}

Refusal routineError(const QString& classDotRoutine) {
    return {QStringLiteral("Error in ") + classDotRoutine,
            QStringLiteral("Please report this error to ") + QPGlobals::supportcontact, {}};
}

// Climbs from node to the top of its tree, counting node itself as a match.
bool nodeIsOrInside(pugi::xml_node node, pugi::xml_node other) {
    if (!other)
        return false;
    for (pugi::xml_node n = node; n; n = n.parent())
        if (n == other)
            return true;
    return false;
}

void checkMove(pugi::xml_node node, pugi::xml_node newParent) {
    if (node.type() != pugi::node_element || !node.parent())
        throw QPError("The element to move is missing.");
    // Requiring an element also rules out the document node, so nothing can be moved to the top
    // level.
    if (newParent.type() != pugi::node_element)
        throw QPError("The new location is missing.");
    if (node.root() != newParent.root())
        throw QPError("The new location belongs to another document.");
    // Asks whether the target lies in the moved subtree: a chapter cannot go into its own page.
    if (nodeIsOrInside(newParent, node))
        throw QPError("An element cannot be moved into itself or into its own contents.");
}

void moveToEnd(pugi::xml_node node, pugi::xml_node newParent) {
    checkMove(node, newParent);
    // Within the same parent this makes the node the last child.
    if (!newParent.append_move(node))
        throw QPError("The element could not be moved.");
}

// Reads the number at the start and ignores the rest: " -12abc" gives -12, "abc" gives 0.
int leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    bool any = false;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        any = true;
        // Digits past this bound are skipped, so value cannot overflow: "99999999999" stops at
        // 9999999999 and is then capped at 2147483647.
        if (value < 1000000000LL)
            value = value * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    if (!any)
        return 0;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<int>(negative ? -value : value);
}
