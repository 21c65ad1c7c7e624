/*
 * Moves a contents entry within its XML tree; both references, their documents and checkMove are
 * tested before the tree is touched.
 */
#include "projectwindow/TocMove.h"

#include "core/QPError.h"
#include "items/ItemResult.h"

namespace TocMove {

void moveEntry(const XmlRef& entry, const XmlRef& parent, const XmlRef& before) {
    if (entry.isNull() || parent.isNull())
        throw QPError("The entry or its new parent is missing.");
    if (entry.document() != parent.document())
        throw QPError("The entry and its new parent belong to different documents.");
    checkMove(*entry, *parent);
    // A place counts only if it is a direct child of the new parent; with none given, the entry
    // goes last.
    const bool insert = !before.isNull() && before->parent() == *parent && *before != *entry;
    pugi::xml_node target = *parent;
    const pugi::xml_node moved =
        insert ? target.insert_move_before(*entry, *before) : target.append_move(*entry);
    if (!moved)
        throw QPError("The document refused to move the entry.");
}

}  // namespace TocMove
