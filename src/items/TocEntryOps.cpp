#include "items/TocEntryOps.h"

#include "core/LKDataCaster.h"
#include "core/QPError.h"
#include "project/XmlChecked.h"


namespace TocEntryOps {

namespace {

const Refusal kIncomplete{QStringLiteral("One or more fields are incomplete."),
                          QStringLiteral("Please complete all required fields with appropriate data.")};
const Refusal kDoubleSlash{
    QStringLiteral("The source field contains illegal double slash characters."),
    QStringLiteral("Please remove all double slashes before continuing. External URLs are not "
                   "supported, so please link to only local source files.")};
const Refusal kAsterisk{QStringLiteral("One or more fields contain an illegal asterick * character."),
                        QStringLiteral("Please remove all astericks * before continuing.")};

// The element a location row stands for; refused when it is none or lies in
// another document than the table of contents.
pugi::xml_node locationElement(const XmlRef& root, const XmlRef& location) {
    if (location.isNull() || location.node().type() != pugi::node_element)
        throw QPError("No location is selected.");
    if (!root.isNull() && location.node().root() != root.node().root())
        throw QPError("The location is not part of the project's table of contents.");
    return location.node();
}

void writePage(pugi::xml_node page, const PageFields& fields) {
    xmlchecked::setAttribute(page, "name", fields.title);
    xmlchecked::setAttribute(page, "source", fields.source);
    xmlchecked::setAttribute(page, "key", fields.keywords);
    xmlchecked::setAttribute(page, "desc", fields.description);
}

}  // namespace

std::optional<Refusal> checkPage(const PageFields& f) {
    if (f.title.isEmpty() || f.source.isEmpty() || f.keywords.isEmpty())
        return kIncomplete;
    if (f.source.contains(QLatin1String("//")))
        return kDoubleSlash;
    const QChar star = QLatin1Char('*');
    if (f.title.contains(star) || f.source.contains(star) || f.keywords.contains(star) ||
        f.description.contains(star))
        return kAsterisk;
    return std::nullopt;
}

std::optional<Refusal> checkChapter(const QString& title) {
    if (title.isEmpty())
        return kIncomplete;
    if (title.contains(QLatin1Char('*')))
        return kAsterisk;
    return std::nullopt;
}

ItemResult AddNewPage(const XmlRef& root, const XmlRef& location, const PageFields& fields) {
    pugi::xml_node parent = locationElement(root, location);
    pugi::xml_node page = xmlchecked::appendElement(parent, "page");
    try {
        writePage(page, fields);
    } catch (...) {
        parent.remove_child(page);
        throw;
    }
    ItemResult result;
    result.node = location.at(page);
    result.code = LKDataCaster::MsgTocEntryAdded;
    result.values = {QVariant::fromValue(result.node), QVariant::fromValue(location)};
    return result;
}

ItemResult UpdatePage(const XmlRef& page, const XmlRef& target, const PageFields& fields) {
    if (page.isNull())
        throw QPError("No page is being edited.");
    const pugi::xml_node to = locationElement(page, target);
    const bool moves = page.node().parent() != to;
    if (moves)
        checkMove(page.node(), to);
    writePage(page.node(), fields);
    ItemResult result;
    result.node = page;
    if (!moves) {
        result.code = LKDataCaster::MsgTocEntryUpdated;
        result.values = {QVariant::fromValue(page)};
        return result;
    }
    moveToEnd(page.node(), to);
    result.code = LKDataCaster::MsgTocEntryMoved;
    result.values = {QVariant::fromValue(page), QVariant::fromValue(target)};
    return result;
}

ItemResult AddNewChap(const XmlRef& root, const XmlRef& location, const QString& title) {
    pugi::xml_node parent = locationElement(root, location);
    pugi::xml_node chapter = xmlchecked::appendElement(parent, "chapter");
    try {
        xmlchecked::setAttribute(chapter, "name", title);
    } catch (...) {
        parent.remove_child(chapter);
        throw;
    }
    ItemResult result;
    result.node = location.at(chapter);
    result.code = LKDataCaster::MsgTocEntryAdded;
    result.values = {QVariant::fromValue(result.node), QVariant::fromValue(location)};
    return result;
}

ItemResult UpdateChap(const XmlRef& chapter, const XmlRef& target, const QString& title) {
    if (chapter.isNull())
        throw QPError("No chapter is being edited.");
    const pugi::xml_node to = locationElement(chapter, target);
    const bool moves = chapter.node().parent() != to;
    if (moves)
        checkMove(chapter.node(), to);
    xmlchecked::setAttribute(chapter.node(), "name", title);
    ItemResult result;
    result.node = chapter;
    if (!moves) {
        result.code = LKDataCaster::MsgTocEntryUpdated;
        result.values = {QVariant::fromValue(chapter)};
        return result;
    }
    moveToEnd(chapter.node(), to);
    result.code = LKDataCaster::MsgTocEntryMoved;
    result.values = {QVariant::fromValue(chapter), QVariant::fromValue(target)};
    return result;
}

PageFields readPage(pugi::xml_node page) {
    return {attrText(page, "name"), attrText(page, "source"), attrText(page, "key"),
            attrText(page, "desc")};
}

}  // namespace TocEntryOps
