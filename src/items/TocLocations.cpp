/*
 * Lists the places an entry can be located in: the root first, then the chapters found by a
 * depth-first walk, each labelled with its path.
 */
#include "items/TocLocations.h"

#include <cstring>

namespace TocLocations {

std::optional<QString> chapterPath(pugi::xml_node root, pugi::xml_node chapter) {
    if (!root || !chapter)
        return std::nullopt;
    // The path grows from the right: for chapter B inside A under the root it starts as "B" and
    // becomes "A/B". The root's own name is left out.
    QString path = QString::fromUtf8(chapter.attribute("name").value());
    pugi::xml_node current = chapter;
    while (current != root) {
        current = current.parent();
        // Reaching the top without meeting root means the chapter lies outside it.
        if (!current || current.type() == pugi::node_document)
            return std::nullopt;
        if (current == root)
            break;
        path = QString::fromUtf8(current.attribute("name").value()) + QLatin1Char('/') + path;
    }
    return path;
}

namespace {
void collectChapters(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "chapter") == 0)
            out.push_back(child);
        // The search descends into every element, so chapters nested in other elements are found
        // too, each parent ahead of its children.
        collectChapters(child, out);
    }
}
}  // namespace

LocationMenu build(const XmlRef& root, pugi::xml_node selected) {
    LocationMenu menu;
    if (root.isNull())
        return menu;
    menu.rows.push_back({kRootRow, root, false});
    std::vector<pugi::xml_node> chapters;
    // The walk starts at the document node, not at the root element, so it can meet chapters that
    // have no path below root; those rows get empty text and the failure mark.
    collectChapters(root.node().root(), chapters);
    for (pugi::xml_node chapter : chapters) {
        const std::optional<QString> path = chapterPath(root.node(), chapter);
        menu.rows.push_back({path.value_or(QString()), root.at(chapter), !path.has_value()});
    }
    for (size_t i = 0; i < menu.rows.size(); ++i)
        if (selected && menu.rows[i].node.node() == selected)
            menu.selected = static_cast<int>(i);
    return menu;
}

}  // namespace TocLocations
