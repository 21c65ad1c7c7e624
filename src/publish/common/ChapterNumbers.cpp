/*
 * Numbers the chapter elements of an XML tree once and answers later questions from the stored
 * result. build() walks the tree and fills a list and a map keyed by pugixml's internal node
 * pointer, so it must run again after chapters are added, removed or moved. number() and inPath()
 * read that state, while allPages() uses the same walk and stores nothing.
 */
#include "publish/common/ChapterNumbers.h"

#include <cstring>

namespace {
// Pre-order walk of the elements below `root`, without recursion.
template <class F>
void walkElements(pugi::xml_node root, F&& visit) {
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.type() == pugi::node_element)
            visit(n);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs from a last child to the nearest ancestor with a next sibling; stopping at the
        // root keeps the walk inside the subtree.
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
}
}  // namespace

void ChapterNumbers::build(pugi::xml_node root) {
    m_root = root;
    m_chapters.clear();
    m_numbers.clear();
    if (!root)
        return;
    walkElements(root, [&](pugi::xml_node n) {
        if (std::strcmp(n.name(), "chapter") == 0) {
            m_chapters.push_back(n);
            // The size is read after the push, so the first chapter gets 1 and 0 stays free for
            // unlisted nodes.
            m_numbers.emplace(n.internal_object(), int(m_chapters.size()));
        }
    });
}

int ChapterNumbers::number(pugi::xml_node node) const {
    if (!node)
        return 0;
    const auto it = m_numbers.find(node.internal_object());
    return it == m_numbers.end() ? 0 : it->second;
}

bool ChapterNumbers::inPath(pugi::xml_node openChapter, pugi::xml_node chapter) const {
    for (pugi::xml_node cur = openChapter; cur; cur = cur.parent()) {
        // Tested before the match, so the root itself is not in the path even when it is passed as
        // the chapter.
        if (cur == m_root)
            return false;
        if (cur == chapter)
            // Only a chapter that does lie below the root counts.
            return number(cur) != 0;
    }
    return false;
}

pugi::xml_node ChapterNumbers::mainPage() const {
    return m_root ? m_root.child("page") : pugi::xml_node();
}

std::vector<pugi::xml_node> ChapterNumbers::allPages(pugi::xml_node root) {
    std::vector<pugi::xml_node> pages;
    if (root)
        walkElements(root, [&](pugi::xml_node n) {
            if (std::strcmp(n.name(), "page") == 0)
                pages.push_back(n);
        });
    return pages;
}
