#pragma once

#include <QString>
#include <memory>
#include <pugixml.hpp>

// An element reference that keeps its document alive. Re-parsing a project
// makes a new document; references handed out earlier keep pointing into
// the old one.
class XmlRef {
public:
    XmlRef() = default;
    XmlRef(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
        : m_doc(std::move(doc)), m_node(node) {}

    // A fresh empty document, owned by the reference.
    static std::shared_ptr<pugi::xml_document> newDocument() {
        return std::make_shared<pugi::xml_document>();
    }

    bool isNull() const { return !m_doc || !m_node; }
    explicit operator bool() const { return !isNull(); }

    pugi::xml_node node() const { return m_node; }
    pugi::xml_node operator*() const { return m_node; }
    const pugi::xml_node* operator->() const { return &m_node; }
    const std::shared_ptr<pugi::xml_document>& document() const { return m_doc; }

    // A reference to another node of the same document.
    XmlRef at(pugi::xml_node other) const { return XmlRef(m_doc, other); }

    QString name() const { return QString::fromUtf8(m_node.name()); }
    QString attr(const char* name) const {
        return QString::fromUtf8(m_node.attribute(name).value());
    }

    bool operator==(const XmlRef& other) const { return m_node == other.m_node; }

private:
    std::shared_ptr<pugi::xml_document> m_doc;
    pugi::xml_node m_node;
};
