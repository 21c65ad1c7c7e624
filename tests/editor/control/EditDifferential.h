#pragma once

// Random edits on one field against a fresh field holding the same text:
// after the highlighter of the edited field has run to its end, every line
// must hold the runs, end context and block flags a fresh field gives it.
// Shared by the control tests and the highlight fuzz target; the choices
// come from a function, so either a seeded generator or fuzz input drives it.

#include "editor/control/CodeEditField.h"
#include "editor/model/HighlightDefinition.h"
#include "editor/model/LineHighlighter.h"
#include "editor/model/LineManager.h"
#include "editor/model/SyntaxDefinitionLoader.h"
#include "editor/model/TextLine.h"

#include "core/SyntaxColoring.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editdiff {

// The definitions the edits run under: the shipped HTML one and a few with
// other kinds of rules (nested contexts over lines, look-behind, keywords,
// block markers of several shapes).
inline std::vector<std::pair<QString, QString>> definitionSources() {
    return {
        {QStringLiteral("html"), QPGlobals::HTMLSyntaxDefinitionText(QStringLiteral("#0000CC"), QStringLiteral("#FF0000"),
                                                                    QStringLiteral("#008000"), QStringLiteral("#808080"))},
        {QStringLiteral("script"),
         QStringLiteral(
             "<highlightDefinition version=\"1.1\"><name>Script</name>"
             "<blockStartMarker indent=\"1\">\\{\\s*($|//)</blockStartMarker>"
             "<blockEndMarker>^\\s*\\}</blockEndMarker>"
             "<symbols><symbol type=\"function\"><entryRegEx>function\\s+(\\w+)</entryRegEx></symbol></symbols>"
             "<contexts defaultColor=\"#0\" caseSensitive=\"yes\">"
             "<highlightContext name=\"Block comment\" highlightColor=\"#808080\" italic=\"true\">"
             "<startRegEx>/\\*</startRegEx><endRegEx>\\*/</endRegEx></highlightContext>"
             "<highlightContext name=\"Line comment\" highlightColor=\"#808081\"><entryRegEx>(//.*)</entryRegEx></highlightContext>"
             "<highlightContext name=\"Template\" highlightColor=\"#008000\"><startRegEx>`</startRegEx><endRegEx>`</endRegEx>"
             "<highlightContext name=\"Hole\" highlightColor=\"#0000CC\" bold=\"true\"><entryRegEx>(\\$\\{[^}]*\\})</entryRegEx>"
             "</highlightContext></highlightContext>"
             "<highlightContext name=\"String\" highlightColor=\"#008001\"><entryRegEx>(\"[^\"]*\")</entryRegEx></highlightContext>"
             "<highlightContext name=\"Keywords\" highlightColor=\"#0000FF\" bold=\"true\"><keywords>"
             "<string>return</string><string>function</string><string>if</string><string>else</string></keywords></highlightContext>"
             "<highlightContext name=\"Numbers\" highlightColor=\"#FF00FF\"><regExes><string>\\b\\d+(\\.\\d+)?</string></regExes>"
             "</highlightContext></contexts></highlightDefinition>")},
        {QStringLiteral("behind"),
         QStringLiteral(
             "<highlightDefinition version=\"1.1\"><name>Behind</name>"
             "<blockStartMarker indent=\"1\">(?&lt;=[a-z])\\[(?!.*\\])</blockStartMarker>"
             "<blockEndMarker>^(?!.*\\[).*\\]</blockEndMarker>"
             "<contexts defaultColor=\"#0\" caseSensitive=\"no\">"
             "<highlightContext name=\"Quote\" highlightColor=\"#808080\">"
             "<startRegEx>(?&lt;![\\\\=])&lt;&lt;</startRegEx><endRegEx>(?&lt;=[^\\\\])&gt;&gt;</endRegEx>"
             "<highlightContext name=\"Inner\" highlightColor=\"#0000CC\"><entryRegEx>((?&lt;=(?&lt;!x)y)\\w+)</entryRegEx>"
             "</highlightContext></highlightContext>"
             "<highlightContext name=\"Pairs\" highlightColor=\"#FF0000\"><entryRegEx>((?&lt;=\\w)=\\w+)</entryRegEx></highlightContext>"
             "</contexts></highlightDefinition>")},
        {QStringLiteral("style"),
         QStringLiteral(
             "<highlightDefinition version=\"1.1\"><name>Style</name>"
             "<blockStartMarker indent=\"1\">\\{\\s*$</blockStartMarker>"
             "<blockEndMarker>^[^{]*\\}</blockEndMarker>"
             "<symbols><symbol type=\"rule\"><entryRegEx>^\\s*([.#]?[\\w-]+)\\s*\\{</entryRegEx></symbol></symbols>"
             "<contexts defaultColor=\"#0\" caseSensitive=\"no\">"
             "<highlightContext name=\"Comment\" highlightColor=\"#808080\"><startRegEx>/\\*</startRegEx><endRegEx>\\*/</endRegEx>"
             "</highlightContext>"
             "<highlightContext name=\"At rule\" highlightColor=\"#0000CC\" bold=\"true\"><entryRegEx>(@[\\w-]+)</entryRegEx>"
             "</highlightContext>"
             "<highlightContext name=\"Declarations\" highlightColor=\"#000080\"><startRegEx>\\{</startRegEx><endRegEx>\\}</endRegEx>"
             "<highlightContext name=\"Property\" highlightColor=\"#FF0000\"><entryRegEx>([\\w-]+)\\s*:</entryRegEx></highlightContext>"
             "<highlightContext name=\"Value string\" highlightColor=\"#008000\"><entryRegEx>('[^']*'|\"[^\"]*\")</entryRegEx>"
             "</highlightContext></highlightContext>"
             "</contexts></highlightDefinition>")},
    };
}

// Texts put in by typing, pasting and Replace All: markup, line ends of all
// three kinds, a pair of surrogates and lone halves.
inline const QStringList& pieces() {
    static const QStringList list = {
        QStringLiteral("a"), QStringLiteral("<b class=\"x\">"), QStringLiteral("</b>"), QStringLiteral("<!--"),
        QStringLiteral("-->"), QStringLiteral("\""), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("/*"),
        QStringLiteral("*/"), QStringLiteral("//"), QStringLiteral("`${x}`"), QStringLiteral("\r"), QStringLiteral("\n"),
        QStringLiteral("\r\n"), QString::fromUtf16(u"\U0001F600"), QString(QChar(0xD83D)), QString(QChar(0xDE00)),
        QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("@media"), QStringLiteral("-"),
        QStringLiteral("\r\nreturn 1.5;"), QStringLiteral("<i>end</i>\n"), QStringLiteral("p { color: 'r' }"),
        QStringLiteral("a[<<y>>=b]"), QStringLiteral("&amp;"), QStringLiteral("function f() {\n"),
    };
    return list;
}

// A field whose keys a driver can press.
class Field : public CodeEditField {
public:
    using CodeEditField::KeyAction;
    using CodeEditField::KeyMods;
    using CodeEditField::XposForOffset;
    using CodeEditField::offsetForXPos;
    bool key(KeyAction action, const QString& text = QString(), bool word = false) {
        KeyMods mods;
        mods.word = word;
        return Event_KeyDown(action, mods, text);
    }
};

inline void prepare(CodeEditField& field, const std::shared_ptr<const HighlightDefinition>& definition) {
    field.resize(400, 300);
    field.setTextFont(QStringLiteral("DejaVu Sans Mono"));
    field.setTextSize(14);
    field.setSyntaxDefinition(definition);
}

// What one line holds after colouring, as text.
inline QString describeLine(const TextLine& line) {
    QString text = QStringLiteral("start %1, length %2, end context %3, block start %4, block end %5, coloured %6, runs")
                       .arg(line.offset)
                       .arg(line.length())
                       .arg(line.Context ? line.Context->Name() : QStringLiteral("none"))
                       .arg(line.isBlockStart)
                       .arg(line.isBlockEnd)
                       .arg(line.highlighted);
    for (const TextSegment& s : line.Words())
        text += QStringLiteral(" %1+%2:%3#%4%5%6%7")
                    .arg(s.offset)
                    .arg(s.length())
                    .arg(s.Type)
                    .arg(s.textColor, 0, 16)
                    .arg(s.bold ? QStringLiteral("b") : QString())
                    .arg(s.italic ? QStringLiteral("i") : QString())
                    .arg(s.underline ? QStringLiteral("u") : QString());
    return text;
}

// The caret's x at every offset of the line's text, its end included.
// F shows the field's XposForOffset.
template <class F>
QString caretXs(F& field, TextLine& line) {
    QString text = QStringLiteral("caret x");
    for (int at = line.offset; at <= line.textEnd(); ++at)
        text += QStringLiteral(" %1:%2").arg(at - line.offset).arg(field.XposForOffset(line, at), 0, 'f', 2);
    return text;
}

// An x as the comparisons see it: in hundredths of a pixel (sums made in
// another order differ far below that).
inline long long hundredths(double x) {
    return std::llround(x * 100);
}

// Whether two lines hold what describeLine shows of them, compared as they
// are (making the text of every run of every line costs more than the
// colouring compared).
inline bool sameLine(const TextLine& a, const TextLine& b) {
    const auto contextName = [](const TextLine& line) {
        return line.Context ? line.Context->Name() : QStringLiteral("none");
    };
    if (a.offset != b.offset || a.length() != b.length() || contextName(a) != contextName(b) ||
        a.isBlockStart != b.isBlockStart || a.isBlockEnd != b.isBlockEnd || a.highlighted != b.highlighted)
        return false;
    return std::equal(a.Words().begin(), a.Words().end(), b.Words().begin(), b.Words().end(),
                      [](const TextSegment& s, const TextSegment& t) {
                          return s.offset == t.offset && s.length() == t.length() && s.Type == t.Type &&
                                 s.textColor == t.textColor && s.bold == t.bold && s.italic == t.italic &&
                                 s.underline == t.underline;
                      });
}

// The offsets of a line's text that a comparison looks at: every one, or
// (stride > 1) every stride-th from phase on, and the line's end.
struct Offsets {
    int stride = 1;
    int phase = 0;
    template <class Visit>
    bool all(int end, Visit visit) const {
        for (int at = stride > 1 ? phase % stride : 0; at < end; at += stride)
            if (!visit(at))
                return false;
        return visit(end);
    }
};

// Whether the caret's x agrees at the offsets of the two lines.
template <class F>
bool sameCaretXs(F& edited, TextLine& a, F& fresh, TextLine& b, Offsets offsets = {}) {
    return offsets.all(a.textEnd() - a.offset, [&](int at) {
        return hundredths(edited.XposForOffset(a, a.offset + at)) == hundredths(fresh.XposForOffset(b, b.offset + at));
    });
}

// Compares every line of the field, coloured to the end, with a fresh field
// holding its text: its runs, context, block flags and the caret's x at
// every offset (or those offsets names). Empty when they agree, else the
// first difference.
template <class F>
std::string difference(F& edited, F& fresh, Offsets offsets = {}) {
    edited.lineHighlighter()->runToEnd();
    fresh.setText(edited.Text());
    fresh.lineHighlighter()->runToEnd();
    LineManager& a = *edited.lineManager();
    LineManager& b = *fresh.lineManager();
    if (a.Count() != b.Count())
        return "line count " + std::to_string(a.Count()) + ", fresh " + std::to_string(b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        TextLine& got = *a.getLine(i);
        TextLine& expected = *b.getLine(i);
        if (sameLine(got, expected) && sameCaretXs(edited, got, fresh, expected, offsets))
            continue;
        return "line " + std::to_string(i) + ":\n  got   " +
               (describeLine(got) + QLatin1Char('\n') + caretXs(edited, got)).toStdString() + "\n  fresh " +
               (describeLine(expected) + QLatin1Char('\n') + caretXs(fresh, expected)).toStdString();
    }
    return {};
}

// The caret's x at every offset of every line (or those offsets names) and
// where a click at each of those x lands, as the edited field stands now
// (coloured or not), against a fresh field holding the same text, not
// coloured: what is measured and hit comes from the line's current text.
// Empty when they agree, else the first difference.
template <class F>
std::string caretDifference(F& edited, F& fresh, Offsets offsets = {}) {
    fresh.setText(edited.Text());
    LineManager& a = *edited.lineManager();
    LineManager& b = *fresh.lineManager();
    if (a.Count() != b.Count())
        return "line count " + std::to_string(a.Count()) + ", fresh " + std::to_string(b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        TextLine& got = *a.getLine(i);
        TextLine& expected = *b.getLine(i);
        if (got.offset != expected.offset || got.length() != expected.length())
            return "line " + std::to_string(i) + " spans differ";
        std::string found;
        offsets.all(got.length() - got.delimiterLength, [&](int at) {
            const double x = edited.XposForOffset(got, got.offset + at);
            const double fx = fresh.XposForOffset(expected, expected.offset + at);
            const int click = edited.offsetForXPos(got, int(fx) + 1) - got.offset;
            const int freshClick = fresh.offsetForXPos(expected, int(fx) + 1) - expected.offset;
            if (hundredths(x) == hundredths(fx) && click == freshClick)
                return true;
            found = "line " + std::to_string(i) + " of " + std::to_string(got.length()) + " units, offset " +
                    std::to_string(at) + ": x " + QString::number(x, 'f', 2).toStdString() + ", fresh " +
                    QString::number(fx, 'f', 2).toStdString() + "; a click there lands at " +
                    std::to_string(click) + ", fresh " + std::to_string(freshClick);
            return false;
        });
        if (!found.empty())
            return found;
    }
    return {};
}

// One random step on the field. next(n) answers a choice below n.
inline void step(Field& field, const std::function<int(int)>& next, int& eventID) {
    const QStringList& pool = pieces();
    const auto piece = [&] { return pool[next(int(pool.size()))]; };
    const auto position = [&] { return next(field.TextLength() + 1); };
    using KA = Field::KeyAction;
    switch (next(11)) {
    case 0:
    case 1: {
        // A key: a character of a piece (a Return for CR), or a pair.
        const QString p = piece();
        const int at = next(int(p.size()));
        const bool pair = p.at(at).isHighSurrogate() && at + 1 < p.size();
        field.key(KA::Text, p.mid(at, pair ? 2 : 1));
        break;
    }
    case 2:
        field.key(next(2) ? KA::Backspace : KA::Delete, QString(), next(4) == 0);
        break;
    case 3: {
        // Paste over a range.
        const int at = position();
        field.Replace(at, next(field.TextLength() - at + 1) % 24, piece(), ++eventID);
        break;
    }
    case 4: {
        // Two edits in one undo group: a deletion, then a paste elsewhere.
        ++eventID;
        const int at = position();
        field.Replace(at, std::min(next(4), field.TextLength() - at), QString(), eventID);
        field.Replace(position(), 0, piece(), eventID);
        break;
    }
    case 5:
    case 6:
        field.Undo();
        break;
    case 7:
        field.Redo();
        break;
    case 8: {
        // Replace All of a piece of the text (or of a line end) by a piece.
        const QString text = field.Text();
        QString term;
        if (next(3) == 0 || text.isEmpty()) {
            term = piece();
        } else {
            const int at = next(int(text.size()));
            term = text.mid(at, 1 + next(3));
        }
        field.ReplaceAll(term, next(4) == 0 ? QString() : piece(), false, ++eventID, {});
        break;
    }
    case 9:
        field.setSelStart(position());
        field.setSelLength(next(6));
        break;
    default: {
        // Return, as the keyboard gives it.
        field.key(KA::Text, QStringLiteral("\r"));
        break;
    }
    }
}

// Between steps the highlighter runs to its end, runs a few slices, or
// does not run at all.
inline void letHighlighterRun(Field& field, int how) {
    LineHighlighter* highlighter = field.lineHighlighter();
    if (how == 0)
        highlighter->runToEnd();
    else if (how == 1)
        highlighter->runSteps(3);
}

}  // namespace editdiff
