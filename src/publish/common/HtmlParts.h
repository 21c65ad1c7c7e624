#pragma once

#include <QString>
#include <pugixml.hpp>

// Pieces that the generated HTML pages of every format share.
namespace htmlparts {

extern const QString NL;         // "\n": page texts are built with it; PageOutput writes the format's line end
extern const QString kDoctype;   // HTML 4.01 Transitional
extern const QString kTableRow;  // the first line of a table-of-contents row
extern const QString kNoFrames;  // the text for browsers without frames

// An attribute of a project element as text.
QString attrOf(pugi::xml_node node, const char* name);
// Project text shown as HTML text, non-ASCII as character references.
QString htmlName(const QString& text);
// A file path as an href/src attribute value.
QString href(const QString& path);
// The href/src attribute value of the file a page's stored `source` names.
QString sourceHref(const QString& source);
// Text for one line of a line-based file: every line break (CR LF, CR, LF,
// vertical tab, form feed, NEL, U+2028, U+2029) becomes one space.
QString singleLine(const QString& text);
// The four link rules of a style block: link, visited and active in the
// text colour, hover underlined in the hover colour.
QString linkRules(const QString& textColour, const QString& hoverColour);
// A frame size as typed: the fallback when the text is empty or one blank,
// else the text unchanged.
QString sizeOr(const QString& text, const char* fallback);
// "<body ...>" with every link colour the text colour (or `linkColour` when
// given) and all four margins.
QString bodyLine(const QString& background, const QString& textColour, int margin,
                 const QString& linkColour = QString());

}  // namespace htmlparts
