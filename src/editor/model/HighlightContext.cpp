/*
 * Turns text into coloured segments by a tree of regex-driven contexts, and reads and writes that
 * tree as XML. Each added sub context becomes one alternative of its parent's combined search
 * pattern, and the capture group that took part tells which one matched. highlight then walks the
 * text: stretches between matches get the context's own style, and each match is handed down to
 * the sub context, which may run on to its end pattern and reports through the cursor where it
 * stopped. A sub context must be complete before it is added, because its expression is read at
 * that moment.
 */
#include "HighlightContext.h"

#include "core/QPError.h"

namespace HighlightXml {

QString toQString(const pugi::char_t* text) {
    return QString::fromUtf8(text);
}

QByteArray toUtf8(const QString& text) {
    return text.toUtf8();
}

bool nameIs(const pugi::xml_node& node, const char* name) {
    // The type check comes first, so text and comment nodes never match a name; letter case is
    // ignored.
    return node.type() == pugi::node_element &&
           toQString(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString requiredText(const pugi::xml_node& node) {
    const QString text = toQString(node.child_value());
    if (text.isEmpty())
        throw QPError(QStringLiteral("The element %1 has no content.").arg(toQString(node.name())));
    return text;
}

QString colorText(RgbColor color) {
    // No leading zeros are written: 0x00FF00 becomes "#FF00". readColor parses the digits as one
    // number, so it still reads the same colour back.
    return QStringLiteral("#") + QString::number(color, 16).toUpper();
}

RgbColor readColor(const QString& text) {
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // The first character is dropped unseen, and only the low 24 bits are kept, so "#80FF8000"
    // reads as 0xFF8000. Text that is not hexadecimal gives 0.
    const qulonglong value = text.mid(1).toULongLong(&ok, 16);
    return ok ? RgbColor(value & 0xFFFFFF) : 0;
}

// The node must already hang under its parent, since the line break and tabs go in as a text node
// before it. With closing set, another goes in as the last child, so the end tag gets its own
// line; this has to come after the children were added.
void IndentNode(pugi::xml_node node, int depth, bool closing) {
    const QByteArray indent = QByteArray("\n") + QByteArray(qMax(depth, 0), '\t');
    node.parent().insert_child_before(pugi::node_pcdata, node).set_value(indent.constData());
    if (closing)
        node.append_child(pugi::node_pcdata).set_value(indent.constData());
}

int charLengthAt(QStringView text, int pos) {
    if (pos + 1 < text.size() && text[pos].isHighSurrogate() && text[pos + 1].isLowSurrogate())
        return 2;
    // Also the answer at the end of the text, which pushes a search position past it and so ends
    // the caller's loop.
    return 1;
}

}  // namespace HighlightXml

using namespace HighlightXml;

namespace {

// Counts groups by hand: every "(" not escaped, not in a class and not
// followed by "?". Used only for a pattern the engine cannot compile.
int countGroupsByHand(const QString& pattern) {
    // For "(a)(?:b)\(c[(]" the result is 1: the second bracket is followed by "?", the third is
    // escaped and the fourth stands in a class.
    int count = 0;
    bool escaped = false, inClass = false, justOpened = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\')) {
            // A second backslash in a row cancels the first, so the bracket in "\\(" opens a
            // group.
            escaped = !escaped;
            justOpened = false;
        } else if (c == QLatin1Char('(')) {
            if (!inClass && !escaped && (i + 1 >= pattern.size() || pattern[i + 1] != QLatin1Char('?')))
                ++count;
            escaped = justOpened = false;
        } else if (c == QLatin1Char('[')) {
            if (inClass || escaped) {
                escaped = justOpened = false;
            } else {
                // justOpened lasts for one character: a "]" directly after the "[" is a member of
                // the class and does not close it.
                inClass = justOpened = true;
            }
        } else if (c == QLatin1Char(']')) {
            if (!justOpened && !escaped)
                inClass = false;
            justOpened = false;
            escaped = false;
        } else {
            escaped = justOpened = false;
        }
    }
    return count;
}
}  // namespace

const QString& HighlightContext::whitespaceName() {
    static const QString name = QStringLiteral("fieldwhitespace");
    return name;
}

const QString& HighlightContext::whitespaceRegEx() {
    // A carriage return takes a following line feed with it, so that pair is one match. The
    // expression holds exactly one capture group, which the parent's group numbering has to count.
    static const QString expression = QStringLiteral("([ ]|\\t|\\x0A|(?:\\x0D\\x0A?))");
    return expression;
}

HighlightContext::Ptr HighlightContext::makeWhitespaceContext() {
    // Made without a whitespace context of its own; otherwise each one would create another
    // without end.
    auto context = std::make_shared<HighlightContext>(false, false);
    context->setEntryRegEx(whitespaceRegEx());
    context->setName(whitespaceName());
    return context;
}

HighlightContext::HighlightContext(bool caseSensitive, bool withWhitespaceContext)
    : caseSensitive(caseSensitive) {
    // Added first, so it stands at the front of subContexts, where setBackgroundColor looks for
    // it.
    if (withWhitespaceContext)
        addSubContext(makeWhitespaceContext());
}

void HighlightContext::setEndRegEx(const QString& value) {
    _endRegex = value;
    // Both compiled forms, one for each case rule, are out of date once the expression changes.
    endCompiled[0] = endCompiled[1] = false;
}

void HighlightContext::setBackgroundColor(RgbColor color) {
    mBackgroundcolor = color & 0xFFFFFF;
    // The whitespace context takes the same background, so blanks between words do not break up
    // the coloured area.
    if (!subContexts.empty() &&
        subContexts.front()->Name().compare(whitespaceName(), Qt::CaseInsensitive) == 0)
        subContexts.front()->setBackgroundColor(mBackgroundcolor);
    // Black, being 0, counts as no background, and appendToXMLNode then writes no attribute for
    // it.
    mHasbackgroundcolor = mBackgroundcolor != 0;
}

// Wraps the expression in a group of its own and notes that group's number, then counts the groups
// inside it. From a count of 0, whitespace gets group 1 and its inner group makes the count 2, so
// the next context gets group 3. A wrong count would hand matches to the wrong sub context. The
// order of adding matters too: where two alternatives match at one place, the earlier wins.
void HighlightContext::addSubContext(Ptr context) {
    if (!context)
        return;
    subContexts.push_back(context);
    subExpressionCount += 1;
    subExpressionIndex.push_back(subExpressionCount);
    const QString expression = context->contextRegEx();
    if (!searchPattern.isEmpty())
        searchPattern += QLatin1Char('|');
    searchPattern += QLatin1Char('(') + expression + QLatin1Char(')');
    fixSubExpressionCount(expression);
    // The pattern is compiled anew on each addition, so the scanner matches the list at any time.
    scanner = LineRegex(searchPattern, caseSensitive, true);
}

void HighlightContext::addKeyword(const QString& keyword) {
    if (!keyword.isEmpty())
        keywords.append(keyword);
}

void HighlightContext::addRegEx(const QString& expression) {
    if (!expression.isEmpty())
        regexes.append(expression);
}

// The first that is set wins: start expression, entry expression, then one built from keywords,
// regexes or the sub contexts, in that order. A built one is kept once it is not empty, so entries
// added after that no longer change it.
QString HighlightContext::contextRegEx() {
    if (!_startRegex.isEmpty())
        return _startRegex;
    if (!_entryRegEx.isEmpty())
        return _entryRegEx;
    if (!_contextRegEx.isEmpty())
        return _contextRegEx;
    if (!keywords.isEmpty())
        _contextRegEx = QStringLiteral("\\b(") + keywords.join(QLatin1Char('|')) + QStringLiteral(")\\b");
    else if (!regexes.isEmpty())
        _contextRegEx = QLatin1Char('(') + regexes.join(QLatin1Char('|')) + QLatin1Char(')');
    else
        _contextRegEx = subContextRegEx();
    return _contextRegEx;
}

QString HighlightContext::subContextRegEx() {
    // Kept after the first build like the context's own expression; without sub contexts it stays
    // empty.
    if (!_subContextRegEx.isEmpty() || subContexts.empty())
        return _subContextRegEx;
    QStringList parts;
    for (const Ptr& context : subContexts)
        parts.append(context->contextRegEx());
    _subContextRegEx = QLatin1Char('(') + parts.join(QLatin1Char('|')) + QLatin1Char(')');
    return _subContextRegEx;
}

int HighlightContext::countCaptureGroups(const QString& pattern) {
    const LineRegex re(pattern, true, true);
    return re.isValid() ? re.captureCount() : countGroupsByHand(pattern);
}

void HighlightContext::fixSubExpressionCount(const QString& expression) {
    subExpressionCount += countCaptureGroups(expression);
}

// Takes the group numbers noted by addSubContext and returns the position in that list, which is
// also the index into subContexts. A group that took no part has a negative start.
int HighlightContext::matchedAlternative(const LineRegex& regex, const std::vector<int>& groupIndex) {
    for (size_t i = 0; i < groupIndex.size(); ++i)
        if (regex.groupStart(groupIndex[i]) >= 0)
            return int(i);
    return -1;
}

const LineRegex& HighlightContext::endRegex(bool cs) const {
    const int k = cs ? 1 : 0;
    // Compiled on first use for the wanted case rule, since highlight asks for it on each call and
    // a compile there would be costly.
    if (!endCompiled[k]) {
        endRegexes[k] = LineRegex(_endRegex, cs, true);
        endCompiled[k] = true;
    }
    return endRegexes[k];
}

void HighlightContext::appendRun(std::vector<TextSegment>& segments, int offset, int length) const {
    segments.emplace_back(offset, length, TextSegment::Word, _color, mBackgroundcolor, mBold,
                          mItalic, mUnderline);
}

// Colours one match of this context and appends its segments in text order. matchStart counts
// within text, while base is what text's own start adds to the segment offsets. The result is true
// when a start/end context found no end in text and is therefore still open.
bool HighlightContext::highlight(QStringView text, int base, int matchStart, int matchLength,
                                 SearchCursor& caller, std::vector<TextSegment>& segments) const {
    bool result = false;
    int stretchEnd = matchStart + matchLength;

    if (isStartEnd()) {
        // The case rule is that of the caller's cursor, not of this context.
        const LineRegex& end = endRegex(caller.caseSensitive);
        // The search starts behind the start match, so one expression can serve as both start and
        // end. As text is the caller's own stretch, a nested context cannot run past the end of
        // its parent.
        if (end.match(text, matchStart + matchLength)) {
            stretchEnd = end.matchEnd();
        } else {
            stretchEnd = int(text.size());
            result = true;
        }
        // Only a start/end context moves the caller's cursor; for others it stays at the match end
        // the caller set.
        caller.position = stretchEnd;
    }

    // The stretch includes the start and end matches, so sub contexts can match inside these as
    // well.
    const QStringView S = text.mid(matchStart, stretchEnd - matchStart);
    const int sBase = base + matchStart;

    if (!searchPattern.isEmpty() && scanner.isValid()) {
        SearchCursor mine{0, caseSensitive};
        // p is the end of what has segments already, searchFrom the place of the next search. They
        // part when an empty match is skipped, and the skipped character then joins the next run.
        // "a b" with only whitespace below gives a word at 0, a space at 1 and a word at 2.
        int p = 0;
        int searchFrom = 0;
        while (searchFrom <= S.size()) {
            if (!scanner.match(S, searchFrom))
                break;
            const int i = matchedAlternative(scanner, subExpressionIndex);
            if (i < 0)
                break;
            // Both ends are read before the nested call.
            const int s = scanner.matchStart();
            const int e = scanner.matchEnd();
            if (e == s && !subContexts[size_t(i)]->isStartEnd()) {
                // An empty match colours nothing; the search moves on.
                searchFrom = s + charLengthAt(S, s);
                continue;
            }
            if (s - p > 0)
                appendRun(segments, sBase + p, s - p);
            p = s;
            mine.position = e;
            // The returned flag is not passed on: only this context's own missing end makes it
            // report true.
            subContexts[size_t(i)]->highlight(S, sBase, s, e - s, mine, segments);
            // A start/end sub context may have moved the cursor well past e, and the scan goes on
            // from there.
            p = std::max(mine.position, s);
            searchFrom = p;
            // Without this step an empty start match with an empty stretch would be found at the
            // same place forever.
            if (e == s && searchFrom <= s)  // an empty match moves the search on
                searchFrom = s + charLengthAt(S, s);
        }
        if (S.size() - p > 0)
            appendRun(segments, sBase + p, int(S.size()) - p);
        return result;
    }

    // Reached without a usable scanner: the whole stretch becomes one segment, and an empty
    // stretch becomes none.
    const int n = int(S.size());
    if (n == 0)
        return result;
    // White space keeps the colours but drops bold, italic and underline.
    auto whiteRun = [&](int type) {
        segments.emplace_back(sBase, n, type, _color, mBackgroundcolor, false, false, false);
    };
    if (n == 1 && S[0] == QLatin1Char(' '))
        whiteRun(TextSegment::Space);
    else if (n == 1 && S[0] == QLatin1Char('\t'))
        whiteRun(TextSegment::Tab);
    else if ((n == 1 && (S[0] == QLatin1Char('\n') || S[0] == QLatin1Char('\r'))) ||
             (n == 2 && S[0] == QLatin1Char('\r') && S[1] == QLatin1Char('\n')))
        whiteRun(TextSegment::LineEnd);
    else
        appendRun(segments, sBase, n);
    return result;
}

std::vector<HighlightContext::Ptr> HighlightContext::Contexts() const {
    std::vector<Ptr> list;
    for (const Ptr& context : subContexts)
        if (context->Name().compare(whitespaceName(), Qt::CaseInsensitive) != 0)
            list.push_back(context);
    return list;
}

// Goes depth first, with a context's own words before those below it; repeated words stay in the
// list.
void HighlightContext::ListKeywords(QStringList& list) const {
    list += keywords;
    for (const Ptr& context : subContexts)
        context->ListKeywords(list);
}

void HighlightContext::loadFromXmlNode(const pugi::xml_node& node) {
    setName(toQString(node.attribute("name").value()));
    setHighlightColor(readColor(toQString(node.attribute("highlightColor").value())));
    const QString background = toQString(node.attribute("backgroundColor").value());
    // An absent background leaves the present one alone, while an absent highlight colour sets 0.
    if (!background.isEmpty())
        setBackgroundColor(readColor(background));
    auto flag = [&](const char* name, void (HighlightContext::*set)(bool)) {
        const QString value = toQString(node.attribute(name).value());
        // An absent flag changes nothing; a present one sets true for "true" in any letter case
        // and false for other text.
        if (!value.isEmpty())
            (this->*set)(value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    };
    flag("bold", &HighlightContext::setBold);
    flag("italic", &HighlightContext::setItalic);
    flag("underline", &HighlightContext::setUnderline);

    // Entries may be bare text or wrapped in an element of any name. An element without content
    // throws, while empty bare text is ignored by the add methods.
    auto listEntries = [](const pugi::xml_node& list, auto add) {
        for (pugi::xml_node entry = list.first_child(); entry; entry = entry.next_sibling()) {
            if (entry.type() == pugi::node_comment)
                continue;
            if (entry.type() == pugi::node_pcdata || entry.type() == pugi::node_cdata)
                add(toQString(entry.value()));
            else
                add(requiredText(entry));
        }
    };

    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (nameIs(child, "startRegEx")) {
            setStartRegEx(requiredText(child));
        } else if (nameIs(child, "endRegEx")) {
            setEndRegEx(requiredText(child));
        } else if (nameIs(child, "entryRegEx")) {
            setEntryRegEx(requiredText(child));
        } else if (nameIs(child, "keywords")) {
            listEntries(child, [this](const QString& k) { addKeyword(k); });
        } else if (nameIs(child, "regExes")) {
            listEntries(child, [this](const QString& e) { addRegEx(e); });
        } else if (nameIs(child, "highlightContext")) {
            // The new context brings its own whitespace context, which is why saving can leave
            // that one out.
            auto nested = std::make_shared<HighlightContext>(caseSensitive, true);
            nested->loadFromXmlNode(child);
            // Added only after loading, because addSubContext builds the search pattern from the
            // expression the child has at that time. The order in the document so becomes the
            // order of the alternatives.
            addSubContext(nested);
        }
    }
}

void HighlightContext::IndentNode(pugi::xml_node node, int depth, bool closing) {
    HighlightXml::IndentNode(node, depth, closing);
}

// Writes what loadFromXmlNode reads, leaving out empty expressions and lists and unset flags, and
// descends one level deeper for each sub context.
void HighlightContext::appendToXMLNode(pugi::xml_node parent, int depth) const {
    pugi::xml_node e = parent.append_child("highlightContext");
    e.append_attribute("name").set_value(toUtf8(_name).constData());
    e.append_attribute("highlightColor").set_value(toUtf8(colorText(_color)).constData());
    if (mHasbackgroundcolor)
        e.append_attribute("backgroundColor").set_value(toUtf8(colorText(mBackgroundcolor)).constData());
    if (mBold)
        e.append_attribute("bold").set_value("true");
    if (mItalic)
        e.append_attribute("italic").set_value("true");
    if (mUnderline)
        e.append_attribute("underline").set_value("true");

    auto textElement = [&](const char* name, const QString& value) {
        if (value.isEmpty())
            return;
        pugi::xml_node child = e.append_child(name);
        child.append_child(pugi::node_pcdata).set_value(toUtf8(value).constData());
        IndentNode(child, depth + 1, false);
    };
    textElement("startRegEx", _startRegex);
    textElement("endRegEx", _endRegex);
    textElement("entryRegEx", _entryRegEx);

    auto listElement = [&](const char* name, const QStringList& entries) {
        if (entries.isEmpty())
            return;
        pugi::xml_node list = e.append_child(name);
        for (const QString& entry : entries) {
            pugi::xml_node s = list.append_child("string");
            s.append_child(pugi::node_pcdata).set_value(toUtf8(entry).constData());
            IndentNode(s, depth + 2, false);
        }
        // Comes after the entries, so that the closing indent is the last child; the same holds
        // for the context's own element at the end.
        IndentNode(list, depth + 1, true);
    };
    listElement("keywords", keywords);
    listElement("regExes", regexes);

    for (const Ptr& context : subContexts)
        if (context->Name().compare(whitespaceName(), Qt::CaseInsensitive) != 0)
            context->appendToXMLNode(e, depth + 1);
    IndentNode(e, depth, true);
}
