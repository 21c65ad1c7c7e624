/*
 * Checks the fields of page and chapter entries and writes them into the table-of-contents
 * document. Pages and chapters share one add routine and one update routine, and differ only in
 * the element name, the error text and the callback that sets the attributes. The add and update
 * functions do not run the field checks themselves, so a caller runs the matching check first. The
 * result they return carries the touched element and the message code and values for the
 * broadcast.
 */
#include "items/TocEntryOps.h"

#include "core/IncompleteFields.h"
#include "core/LKDataCaster.h"
#include "core/QPError.h"
#include "project/XmlChecked.h"

#include <functional>

namespace TocEntryOps {

namespace {

Refusal incomplete(const QStringList& emptyFields) {
    // The same list feeds the detail text and the field names, so both give the fields in one
    // order.
    return {QStringLiteral("One or more fields are incomplete."), incompleteDetail(emptyFields), emptyFields};
}
const Refusal kDoubleSlash{
    QStringLiteral("The source field contains illegal double slash characters."),
    QStringLiteral("Please remove all double slashes before continuing. External URLs are not "
                   "supported, so please link to only local source files."),
    {}};
const Refusal kAsterisk{QStringLiteral("One or more fields contain an illegal asterick * character."),
                        QStringLiteral("Please remove all astericks * before continuing."), {}};

// The element a location row stands for; refused when it is none or lies in
// another document than the table of contents.
pugi::xml_node locationElement(const XmlRef& root, const XmlRef& location) {
    // A null location is tested first, before its node is looked at. The document node itself is
    // refused as well, because only an element can hold entries.
    if (location.isNull() || location.node().type() != pugi::node_element)
        throw QPError("No location is selected.");
    // Two nodes belong to one document when their topmost nodes are equal. A null root skips this
    // comparison.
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

bool hasKeyword(const QString& keywords) {
    // Splitting " , ," gives only blank pieces, so the result is false, while "a,,b" succeeds at
    // its first piece.
    for (const QString& word : keywords.split(QLatin1Char(',')))
        if (!word.trimmed().isEmpty())
            return true;
    return false;
}

using WriteEntry = std::function<void(pugi::xml_node)>;

// Appends a new element at the location and writes it; a failed write takes
// the element out again.
ItemResult addEntry(const XmlRef& root, const XmlRef& location, const char* element,
                    const WriteEntry& write) {
    // The location is resolved before the append, so a refused location leaves the document
    // untouched.
    pugi::xml_node parent = locationElement(root, location);
    pugi::xml_node entry = xmlchecked::appendElement(parent, element);
    try {
        write(entry);
    } catch (...) {
        // Without this, a write that fails halfway would leave a partly filled element in the
        // contents.
        parent.remove_child(entry);
        throw;
    }
    ItemResult result;
    result.node = location.at(entry);
    result.code = LKDataCaster::MsgTocEntryAdded;
    result.values = {QVariant::fromValue(result.node), QVariant::fromValue(location)};
    return result;
}

// Rewrites an entry; when the target is another element, the entry moves to
// its end (checked before anything is written).
ItemResult updateEntry(const XmlRef& entry, const XmlRef& target, const char* noEntry,
                       const WriteEntry& write) {
    if (entry.isNull())
        throw QPError(noEntry);
    // The entry stands in for the root here, so the target must lie in the same document as the
    // entry.
    const pugi::xml_node to = locationElement(entry, target);
    const bool moves = entry.node().parent() != to;
    // Must come before the write: choosing a chapter inside the chapter being edited throws here,
    // while its old name is still in place.
    if (moves)
        checkMove(entry.node(), to);
    write(entry.node());
    ItemResult result;
    result.node = entry;
    // With the parent unchanged the entry keeps its position among its siblings; it is not sent to
    // the end.
    if (!moves) {
        result.code = LKDataCaster::MsgTocEntryUpdated;
        result.values = {QVariant::fromValue(entry)};
        return result;
    }
    moveToEnd(entry.node(), to);
    result.code = LKDataCaster::MsgTocEntryMoved;
    result.values = {QVariant::fromValue(entry), QVariant::fromValue(target)};
    return result;
}

}  // namespace

// Gathers every empty field first so that one alert can name them all, and only then looks for
// illegal characters. A title of " ", a source of "a//b" and keywords of "," give the incomplete
// alert naming Page Title and Keywords; the double slash is reported only once those two are
// filled.
std::optional<Refusal> checkPage(const PageFields& f) {
    QStringList empty;
    // A title of blanks names nothing in the contents.
    if (f.title.trimmed().isEmpty())
        empty << QStringLiteral("Page Title");
    if (f.source.isEmpty())
        empty << QStringLiteral("Source File");
    // Keywords of blanks and commas alone give the index no word.
    if (!hasKeyword(f.keywords))
        empty << QStringLiteral("Keywords");
    if (!empty.isEmpty())
        return incomplete(empty);
    if (f.source.contains(QLatin1String("//")))
        return kDoubleSlash;
    const QChar star = QLatin1Char('*');
    if (f.title.contains(star) || f.source.contains(star) || f.keywords.contains(star) ||
        f.description.contains(star))
        return kAsterisk;
    return std::nullopt;
}

// The chapter flag changes nothing but the field name shown in the incomplete alert.
std::optional<Refusal> checkTitle(const QString& title, bool chapter) {
    if (title.trimmed().isEmpty())
        return incomplete({chapter ? QStringLiteral("Chapter Title") : QStringLiteral("Page Title")});
    if (title.contains(QLatin1Char('*')))
        return kAsterisk;
    return std::nullopt;
}

std::optional<Refusal> checkChapter(const QString& title) {
    return checkTitle(title, true);
}

ItemResult AddNewPage(const XmlRef& root, const XmlRef& location, const PageFields& fields) {
    return addEntry(root, location, "page", [&](pugi::xml_node page) { writePage(page, fields); });
}

ItemResult UpdatePage(const XmlRef& page, const XmlRef& target, const PageFields& fields) {
    return updateEntry(page, target, "No page is being edited.",
                       [&](pugi::xml_node node) { writePage(node, fields); });
}

ItemResult AddNewChap(const XmlRef& root, const XmlRef& location, const QString& title) {
    return addEntry(root, location, "chapter",
                    [&](pugi::xml_node chapter) { xmlchecked::setAttribute(chapter, "name", title); });
}

ItemResult UpdateChap(const XmlRef& chapter, const XmlRef& target, const QString& title) {
    return updateEntry(chapter, target, "No chapter is being edited.",
                       [&](pugi::xml_node node) { xmlchecked::setAttribute(node, "name", title); });
}

// Reads the attributes in the order of the PageFields members and under the same names that
// writePage uses, so the two must change together. A missing attribute reads as empty text.
PageFields readPage(pugi::xml_node page) {
    return {attrText(page, "name"), attrText(page, "source"), attrText(page, "key"),
            attrText(page, "desc")};
}

}  // namespace TocEntryOps
