/*
 * Supplies the default settings of five help output formats from constant tables and writes them
 * as XML. appendPublisherDefaults adds the format's element and hands it to fillPublisherDefaults,
 * which takes the structure from kChildren and asks publisherDefault for the attribute values. The
 * enum value is the index into the format table and into the values of a default row, so these
 * orders must stay the same. Nodes are built through xmlchecked, so a refused one ends the work
 * with XmlError.
 */
#include "project/PublisherDefaults.h"

#include "project/XmlChecked.h"

#include <cstring>

namespace {

// publisherFormat picks a row by position and does not look at its format field, so the row at
// index 3 must be Tessera's.
const std::array<PublisherFormatInfo, 5> kFormats = {{
    {PublisherFormat::WebHelp, "WebHelp", "Web-based Help", "SetXMLNewPubWeb", "SetXMLOpenPubWeb",
     "WebHelp XML data could not be created.", "WebHelp XML data could not be loaded."},
    {PublisherFormat::AppleHelp, "AppleHelp", "Apple Help", "SetXMLNewPubApple",
     "SetXMLOpenPubApple", "Apple Help XML data could not be created.",
     "Apple Help XML data could not be loaded."},
    {PublisherFormat::MSHH, "MSHH", "MS HTML Help", "SetXMLNewPubMSHH", "SetXMLOpenPubMSHH",
     "MS HTML Help XML data could not be created.", "MS HTML Help XML data could not be loaded."},
    {PublisherFormat::Tessera, "Tessera", "Tessera", "SetXMLNewPubTes", "SetXMLOpenPubTes",
     "Tessera XML data could not be created.", "Tessera XML data could not be loaded."},
    {PublisherFormat::PDF, "PDF", "PDF", "SetXMLNewPubPDF", "SetXMLOpenPubPDF",
     "PDF XML data could not be created.", "PDF XML data could not be loaded."},
}};

// Names fill the slots from the left, because fillPublisherDefaults stops at the first nullptr and
// would not write a name after a gap. The row order is the order of the elements in the XML. Each
// attribute listed here needs a row in kDefaults, since the value looked up is passed on without a
// check for nullptr.
const std::array<PublisherChild, 11> kChildren = {{
    {"HelpInfo", {"title", "folder", nullptr, nullptr, nullptr}, false},
    {"Config", {"bgc", "textc", "linkc", "start", nullptr}, false},
    {"SetInt", {"tocw", "chicon", "pgicon", nullptr, nullptr}, false},
    {"FontName", {"main", "alt", nullptr, nullptr, nullptr}, false},
    {"FontSize", {"reg", "sm", "f1", "f2", "f3"}, false},
    {"Switch", {"remico", "logo", "border", "remtb", "usesr"}, false},
    {"ExBoo", {"val1", "val2", "val3", nullptr, nullptr}, false},
    {"ExStr", {"val1", "val2", "val3", nullptr, nullptr}, false},
    {"ExInt", {"val1", "val2", "val3", nullptr, nullptr}, false},
    {"FileIcon", {nullptr, nullptr, nullptr, nullptr, nullptr}, true},
    {"FileLogo", {nullptr, nullptr, nullptr, nullptr, nullptr}, true},
}};

struct DefaultRow {
    const char* child;
    const char* attribute;  // nullptr: the child's text
    std::array<const char*, 5> values;  // WebHelp, AppleHelp, MSHH, Tessera, PDF
};

const char* const kHelvetica = "Arial, Helvetica, sans-serif";

const DefaultRow kDefaults[] = {
    {"HelpInfo", "title", {"", "", "", "", ""}},
    {"HelpInfo", "folder", {"Help", "Help", "Help", "Help", ""}},
    {"Config", "bgc", {"#FFFFFF", "#FFFFFF", "", "50", ""}},
    {"Config", "textc", {"#000000", "#000000", "", "80", ""}},
    {"Config", "linkc", {"#0000CC", "#0000CC", "", "700", ""}},
    {"Config", "start", {"#FFFFFF", "", "", "", ""}},
    {"SetInt", "tocw", {"220", "220", "", "400", "8.5"}},
    {"SetInt", "chicon", {"0", "0", "1", "0", "7"}},
    {"SetInt", "pgicon", {"0", "0", "11", "0", "2"}},
    {"FontName", "main", {kHelvetica, kHelvetica, "Arial", "", "Arial"}},
    {"FontName", "alt", {"#DDDDDD", "", "0x409 English (United States)", "", "Arial"}},
    {"FontSize", "reg", {"11", "11", "8", "12", "11"}},
    {"FontSize", "sm", {"", "", "0 = ANSI", "9", "0.5"}},
    {"FontSize", "f1", {"#000000", "#000000", "Help Reference", "22", "0.5"}},
    {"FontSize", "f2", {"18", "18", "", "18", "0.5"}},
    {"FontSize", "f3", {"0", "", "", "14", "0.5"}},
    {"Switch", "remico", {"F", "F", "F", "F", "F"}},
    {"Switch", "logo", {"F", "F", "F", "F", "F"}},
    {"Switch", "border", {"F", "F", "F", "F", "F"}},
    {"Switch", "remtb", {"F", "F", "F", "F", "F"}},
    {"Switch", "usesr", {"F", "F", "F", "F", "F"}},
    {"ExBoo", "val1", {"F", "F", "F", "F", "F"}},
    {"ExBoo", "val2", {"F", "F", "F", "F", "F"}},
    {"ExBoo", "val3", {"F", "F", "F", "F", "F"}},
    {"ExStr", "val1", {"30", "", "", "", ""}},
    {"ExStr", "val2", {"Contents|Index|Search", "", "Contents|Index|Search", "", ""}},
    {"ExStr", "val3", {"ISO-8859-1", "ISO-8859-1", "ISO-8859-1", "", ""}},
    {"ExInt", "val1", {"0", "0", "0", "0", "0"}},
    {"ExInt", "val2", {"0", "0", "0", "0", "0"}},
    {"ExInt", "val3", {"0", "0", "0", "0", "0"}},
    {"FileIcon", nullptr, {"", "", "", "", ""}},
    {"FileLogo", nullptr, {"", "", "", "", ""}},
};

bool same(const char* a, const char* b) {
    // strcmp must not get a null pointer. Two nulls count as equal, which is how a lookup with a
    // nullptr attribute finds the row of FileIcon or FileLogo.
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

}  // namespace

const std::array<PublisherFormatInfo, 5>& publisherFormats() {
    return kFormats;
}

const PublisherFormatInfo& publisherFormat(PublisherFormat format) {
    // The value must be one of the five enumerators, as the index is not checked.
    return kFormats[static_cast<size_t>(format)];
}

const std::array<PublisherChild, 11>& publisherChildren() {
    return kChildren;
}

const char* publisherDefault(PublisherFormat format, const char* child, const char* attribute) {
    // For MSHH, SetInt and pgicon the scan stops at that row and returns values[2], which is "11".
    for (const DefaultRow& row : kDefaults) {
        if (same(row.child, child) && same(row.attribute, attribute))
            return row.values[static_cast<size_t>(format)];
    }
    return nullptr;
}

pugi::xml_node appendPublisherDefaults(pugi::xml_node publishers, PublisherFormat format) {
    pugi::xml_node element =
        xmlchecked::appendElement(publishers, publisherFormat(format).element);
    fillPublisherDefaults(element, format);
    return element;
}

// Adds without looking for children already there, so a second call on the same element would give
// it a second set.
void fillPublisherDefaults(pugi::xml_node element, PublisherFormat format) {
    for (const PublisherChild& child : kChildren) {
        pugi::xml_node node = xmlchecked::appendElement(element, child.name);
        if (child.text) {
            // This text is written directly, without consulting the FileIcon and FileLogo rows of
            // kDefaults.
            xmlchecked::appendText(node, QString());
            continue;
        }
        for (const char* attribute : child.attributes) {
            if (!attribute)
                break;
            xmlchecked::setAttribute(node, attribute,
                                     publisherDefault(format, child.name, attribute));
        }
    }
}
