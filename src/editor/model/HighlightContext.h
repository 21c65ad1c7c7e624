#pragma once

#include "RgbColor.h"
#include "TextSegment.h"

#include "LineRegex.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <pugixml.hpp>
#include <vector>

// Where a caller's search stands in the text it searches (UTF-16 offset)
// and the letter-case rule of its matcher. A start/end context moves it
// past its end; the caller resumes from there.
struct SearchCursor {
    int position = 0;
    bool caseSensitive = false;
};

// One colouring rule of a syntax definition: how a stretch of a line is
// found (start and end expressions, an entry expression, keywords or
// expressions), its colour and style, and the sub-contexts, in priority
// order, that colour parts inside it.
class HighlightContext {
public:
    using Ptr = std::shared_ptr<HighlightContext>;

    HighlightContext(bool caseSensitive, bool withWhitespaceContext);

    // The built-in context that makes every space, tab and line end a run
    // of its own.
    static Ptr makeWhitespaceContext();
    static const QString& whitespaceName();
    static const QString& whitespaceRegEx();

    const QString& Name() const { return _name; }
    void setName(const QString& name) { _name = name; }
    RgbColor HighlightColor() const { return _color; }
    void setHighlightColor(RgbColor color) { _color = color & 0xFFFFFF; }
    const QString& StartRegEx() const { return _startRegex; }
    void setStartRegEx(const QString& value) { _startRegex = value; }
    const QString& EndRegEx() const { return _endRegex; }
    void setEndRegEx(const QString& value);
    const QString& EntryRegEx() const { return _entryRegEx; }
    void setEntryRegEx(const QString& value) { _entryRegEx = value; }
    RgbColor BackgroundColor() const { return mBackgroundcolor; }
    // Black means no background; the whitespace context takes the colour too.
    void setBackgroundColor(RgbColor color);
    bool HasBackgroundColor() const { return mHasbackgroundcolor; }
    bool Bold() const { return mBold; }
    void setBold(bool value) { mBold = value; }
    bool Italic() const { return mItalic; }
    void setItalic(bool value) { mItalic = value; }
    bool Underline() const { return mUnderline; }
    void setUnderline(bool value) { mUnderline = value; }
    bool CaseSensitive() const { return caseSensitive; }
    // Whether the context runs from its start expression to its end one.
    bool isStartEnd() const { return !_endRegex.isEmpty() && !_startRegex.trimmed().isEmpty(); }

    // A context must be complete before it is added: its expression is
    // taken at that moment.
    void addSubContext(Ptr context);
    void addKeyword(const QString& keyword);
    void addRegEx(const QString& expression);
    // The expression by which the context is found.
    QString contextRegEx();

    // Colours the stretch that the match at matchStart (in text, whose first
    // unit lies at base in the line) selected, appending runs to segments.
    // A start/end context takes the stretch up to its end expression and
    // leaves caller.position past it; when the end is missing, the stretch
    // runs to the end of text and the result is true (still open).
    bool highlight(QStringView text, int base, int matchStart, int matchLength,
                   SearchCursor& caller, std::vector<TextSegment>& segments) const;

    std::vector<Ptr> Contexts() const;
    void ListKeywords(QStringList& list) const;
    const std::vector<Ptr>& allSubContexts() const { return subContexts; }
    const QStringList& Keywords() const { return keywords; }
    const QStringList& RegExes() const { return regexes; }

    void loadFromXmlNode(const pugi::xml_node& node);
    void appendToXMLNode(pugi::xml_node parent, int depth) const;

    // The number of capturing groups the regular-expression engine finds
    // in a pattern (a pattern it cannot compile is counted by hand).
    static int countCaptureGroups(const QString& pattern);
    // The first wrapping group (of groupIndex) that took part in the match,
    // as an index into groupIndex; -1 when none did.
    static int matchedAlternative(const LineRegex& regex, const std::vector<int>& groupIndex);

    int SubExpressionCount() const { return subExpressionCount; }
    const QString& SearchPattern() const { return searchPattern; }
    const std::vector<int>& SubExpressionIndex() const { return subExpressionIndex; }
    // The end expression as highlight searches it for a caller of that
    // letter-case rule.
    const LineRegex& endRegex(bool caseSensitive) const;

private:
    QString subContextRegEx();
    void fixSubExpressionCount(const QString& expression);
    static void IndentNode(pugi::xml_node node, int depth, bool closing);
    void appendRun(std::vector<TextSegment>& segments, int offset, int length) const;

    RgbColor _color = 0;
    QString _name;
    std::vector<Ptr> subContexts;
    QString _startRegex;
    QString _endRegex;
    QStringList keywords;
    QStringList regexes;
    QString _entryRegEx;
    bool caseSensitive;
    LineRegex scanner;
    QString _subContextRegEx;
    QString _contextRegEx;
    int subExpressionCount = 0;
    QString searchPattern;
    std::vector<int> subExpressionIndex;
    RgbColor mBackgroundcolor = 0;
    bool mBold = false;
    bool mItalic = false;
    bool mUnderline = false;
    bool mHasbackgroundcolor = false;
    mutable LineRegex endRegexes[2];  // case-insensitive, case-sensitive
    mutable bool endCompiled[2] = {false, false};
};

// Shared helpers of the definition XML.
namespace HighlightXml {
bool nameIs(const pugi::xml_node& node, const char* name);
// The text of an element that must carry text; throws QPError when empty.
QString requiredText(const pugi::xml_node& node);
QString colorText(RgbColor color);
RgbColor readColor(const QString& text);
QString toQString(const pugi::char_t* text);
QByteArray toUtf8(const QString& text);
// A line end and depth tabs before the node, and before its closing tag
// when closing is true.
void IndentNode(pugi::xml_node node, int depth, bool closing);
// UTF-16 units of the character starting at pos (2 for a surrogate pair).
int charLengthAt(QStringView text, int pos);
}  // namespace HighlightXml
