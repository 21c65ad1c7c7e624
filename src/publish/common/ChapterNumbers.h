#pragma once

#include <pugixml.hpp>

#include <unordered_map>
#include <vector>

// Chapter numbering of a table of contents: every `chapter` element below
// the root, in document order, numbered from 1; 0 stands for the root page
// and for any node that is not listed. Built once per run; lookups are
// constant-time.
class ChapterNumbers {
public:
    ChapterNumbers() = default;
    explicit ChapterNumbers(pugi::xml_node root) { build(root); }

    void build(pugi::xml_node root);

    pugi::xml_node root() const { return m_root; }
    // Every chapter in document order.
    const std::vector<pugi::xml_node>& chapters() const { return m_chapters; }
    int count() const { return int(m_chapters.size()); }
    int number(pugi::xml_node node) const;

    // True when `chapter` is the open chapter or one of the chapters above
    // it, stopping before the root; false for the root as open chapter and
    // for an open chapter that does not lie below the root.
    bool inPath(pugi::xml_node openChapter, pugi::xml_node chapter) const;

    // The first `page` element directly under the root, or null.
    pugi::xml_node mainPage() const;

    // Every `page` element below the root at any depth, in document order.
    static std::vector<pugi::xml_node> allPages(pugi::xml_node root);

private:
    pugi::xml_node m_root;
    std::vector<pugi::xml_node> m_chapters;
    std::unordered_map<const void*, int> m_numbers;
};
