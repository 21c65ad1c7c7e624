/*
 * Writes a helpbook element out as a standalone XML file and puts one read from such a file into a
 * project. replaceToc parses its text as given, so the text of an older file has to pass through
 * upgradeText first. A file that cannot be used comes back as a status with the project untouched,
 * while a change the project document refuses is thrown as an exception.
 */
#include "projectwindow/TocBackup.h"

#include "project/ProjectDocument.h"
#include "project/XmlChecked.h"

#include <cstring>
#include <vector>

namespace TocBackup {

namespace {

struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    // The printer may hand over its output in several chunks, so each one is appended.
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

bool named(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// The project's TOC element; created after Source (or at the end) when
// missing.
pugi::xml_node tocElement(pugi::xml_node root) {
    if (pugi::xml_node toc = root.child("TOC"))
        return toc;
    pugi::xml_node toc;
    if (pugi::xml_node source = root.child("Source"))
        toc = root.insert_child_after("TOC", source);
    else
        toc = root.append_child("TOC");
    if (!toc)
        throw XmlError("The TOC element could not be created.");
    return toc;
}

}  // namespace

QByteArray exportText(pugi::xml_node helpbook) {
    if (!helpbook)
        throw QPError("No table of contents is loaded.");
    ByteWriter writer;
    // Raw format adds no indentation or line ends. Printing a single node writes no XML
    // declaration either, which is why it is put in front by hand.
    helpbook.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + writer.bytes;
}

QString defaultExportName(const QDate& date) {
    return QStringLiteral("QPTOC_") + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".xml");
}

QByteArray upgradeText(QByteArray text) {
    text.replace("*", "");
    // The test covers the whole text: a single desc attribute anywhere turns the insertion off for
    // every element.
    if (!text.contains(" desc=\""))
        text.replace("/>", " desc=\"undefined\"/>");
    if (!text.contains("<helpbook name="))
        text.replace("<helpbook>", "<helpbook name=\"Default\">");
    return text;
}

ReplaceResult replaceToc(ProjectDocument& project, const QByteArray& fileText) {
    ReplaceResult result;
    pugi::xml_document imported;
    // The extra flag keeps text made only of whitespace, which the default parse drops, so the
    // file's own layout is copied along with the elements.
    const pugi::xml_parse_result parsed = imported.load_buffer(
        fileText.constData(), size_t(fileText.size()), pugi::parse_default | pugi::parse_ws_pcdata,
        pugi::encoding_utf8);
    if (!parsed) {
        result.status = ReplaceResult::Status::NotXml;
        result.error = QString::fromUtf8(parsed.description());
        return result;
    }
    pugi::xml_node helpbook;
    for (pugi::xml_node child : imported.children())
        if (named(child, "helpbook")) {
            helpbook = child;
            break;
        }
    if (!helpbook) {
        result.status = ReplaceResult::Status::NoHelpbook;
        return result;
    }
    if (!project.qpjxmldoc)
        throw QPError("No project document is loaded.");

    const XmlRef current = project.qpjxmltoc;
    const bool bound = !current.isNull() && current.document() == project.qpjxmldoc &&
                       current->parent();
    if (bound) {
        pugi::xml_node toc = current->parent();
        const char* name = current->attribute("name").value();
        // Collected first: the replacements change the list of children.
        std::vector<pugi::xml_node> targets;
        // All matches are found before the first removal, because name points into the document
        // and may belong to an element about to be removed.
        for (pugi::xml_node child : toc.children())
            if (named(child, "helpbook") && std::strcmp(child.attribute("name").value(), name) == 0)
                targets.push_back(child);
        if (targets.empty()) {
            result.status = ReplaceResult::Status::NoCurrentToc;
            return result;
        }
        for (pugi::xml_node target : targets) {
            // The copy goes in first, since the old element marks the place. With two elements of
            // the same name, each is replaced by its own copy.
            if (!toc.insert_copy_before(helpbook, target))
                throw XmlError("The imported TOC could not be inserted.");
            toc.remove_child(target);
        }
    } else {
        pugi::xml_node root = project.qpjxmldoc->document_element();
        // Checked before tocElement runs, as that may add a TOC element to the root.
        if (!named(root, "QuillpathProject"))
            throw XmlError("The project document has no QuillpathProject element.");
        if (!tocElement(root).append_copy(helpbook))
            throw XmlError("The imported TOC could not be inserted.");
    }
    // Bound again from the text once, so no node of the old document is
    // used afterwards.
    project.ResetXMLProjectAll(project.serialized());
    result.status = ReplaceResult::Status::Replaced;
    return result;
}

}  // namespace TocBackup
