/*
 * Gives the item tests a parsed document, a way to pick nodes from it, a text form to compare
 * before and after a call, and a listener that keeps what was broadcast. References are made from
 * the same shared document that the test inspects, so edits made through them show up there.
 */
#pragma once

#include "core/LKDataCaster.h"
#include "core/XmlRef.h"

#include <QVariantList>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

// A small project document: chapters nested three deep, pages at each
// level, a workshop with items.
inline const char* kProjectXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<QuillpathProject>
<Source />
<TOC>
<helpbook name="Guide">
<page name="Welcome" source="welcome.htm" key="welcome" desc="" />
<chapter name="Basics">
<page name="Install" source="basics/install.htm" key="install, setup" desc="How to install" />
<chapter name="Setup">
<chapter name="Deep">
<page name="Deep page" source="deep.htm" key="deep" desc="" />
</chapter>
</chapter>
</chapter>
<chapter name="Basics">
</chapter>
<page name="Last" source="last.htm" key="last" desc="" />
</helpbook>
</TOC>
<Workshop>
<Category name="Notes" icon="1">
<DocItem name="First" status="1" date="2008-01-02"><Url link="http://a.example" /><Platform name="Linux" /><Browser name="PDF" /><Rep name="Ann" email="ann@example.org" /><Notes>line one#|#line two</Notes></DocItem>
<URLItem name="Site" status="0" date="2008-01-03"><Url link="http://b.example" /><Notes>note</Notes></URLItem>
</Category>
<Category name="To Do Items" icon="2">
<DocItem name="Second" status="2" date="2008-01-04"><Url link="" /><Platform name="" /><Browser name="" /><Rep name="" email="" /><Notes></Notes></DocItem>
</Category>
<Category name="Bugs" icon="12" />
</Workshop>
<Publishers />
</QuillpathProject>
)";

// Each call builds a new tree, so one test's edits can't reach another. The default parse options
// drop whitespace-only text, which lets tests compare first_child and last_child with elements
// despite the line breaks in the XML.
inline std::shared_ptr<pugi::xml_document> parseProject(const char* text = kProjectXml) {
    auto doc = XmlRef::newDocument();
    const pugi::xml_parse_result parsed = doc->load_string(text);
    EXPECT_TRUE(parsed) << parsed.description();
    return doc;
}

// Takes the first match in document order: //chapter[@name='Basics'] yields the chapter holding
// the Install page, not the later empty one. A miss is reported, but the test goes on with a
// reference to a null node.
inline XmlRef select(const std::shared_ptr<pugi::xml_document>& doc, const char* xpath) {
    const pugi::xml_node node = doc->select_node(xpath).node();
    EXPECT_TRUE(node) << xpath;
    return XmlRef(doc, node);
}

inline std::string serialize(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

// Records every broadcast while it lives.
class BroadcastRecorder : public LKDataReceiver {
public:
    struct Message {
        int code;
        QVariantList values;
    };
    BroadcastRecorder() { LKDataCaster::AddListener(this); }
    // Unregisters before the object dies, so the caster isn't left with a dangling pointer.
    ~BroadcastRecorder() override { LKDataCaster::RemoveListener(this); }
    void LKDataReceive(int code, const QVariantList& values) override {
        messages.push_back({code, values});
    }
    std::vector<Message> messages;
};

// A variant that can't be converted gives a default-constructed reference, not an error.
inline XmlRef refAt(const QVariant& value) {
    return value.value<XmlRef>();
}
