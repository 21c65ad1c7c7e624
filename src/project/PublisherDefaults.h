#pragma once

#include <QString>
#include <array>
#include <pugixml.hpp>

// The settings element of each output format under "Publishers": eleven
// children in a fixed order, every attribute written, with each format's
// default values.
enum class PublisherFormat { WebHelp, AppleHelp, MSHH, Tessera, PDF };

struct PublisherFormatInfo {
    PublisherFormat format;
    const char* element;          // "WebHelp", "AppleHelp", ...
    const char* label;            // the format's name in the open alert
    const char* newRoutine;       // "SetXMLNewPubWeb", ...
    const char* openRoutine;      // "SetXMLOpenPubWeb", ...
    const char* createHeadline;   // XML error while the element is built
    const char* loadHeadline;     // XML error while the element is bound
};

// The five formats in the order a new project writes them.
const std::array<PublisherFormatInfo, 5>& publisherFormats();
const PublisherFormatInfo& publisherFormat(PublisherFormat format);

struct PublisherChild {
    const char* name;
    std::array<const char*, 5> attributes;  // unused slots are nullptr
    bool text;                              // FileIcon, FileLogo: one text node
};

// The eleven children in their order.
const std::array<PublisherChild, 11>& publisherChildren();

// The default of one attribute ("" for a text child's text); nullptr when
// the child or attribute is not part of the element.
const char* publisherDefault(PublisherFormat format, const char* child, const char* attribute);

// Appends the format's element, filled with its defaults, as the last child
// of `publishers` and returns it. Throws XmlError when the document refuses
// a node; what was appended before stays.
pugi::xml_node appendPublisherDefaults(pugi::xml_node publishers, PublisherFormat format);
// Appends the eleven children with the format's defaults to an element.
void fillPublisherDefaults(pugi::xml_node element, PublisherFormat format);
