// A long line typed into is coloured again only around the edits; the runs
// and the context left open must be exactly those of colouring the whole
// line afresh, for every kind of rule a definition can hold.
#include "ModelTestSupport.h"

#include "editor/model/SyntaxDefinitionLoader.h"

#include "core/SyntaxColoring.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Definitions with regions that span lines, look-behind and look-ahead in
// entry and end expressions, keywords between word boundaries, nested
// regions, empty matches and letter case.
const char* const kCodeDefinition = R"~(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.1">
<name>Code</name>
<blockStartMarker indent="1">\bfunction\b[^{]*\{</blockStartMarker>
<blockEndMarker>(?&lt;=;)\s*\}</blockEndMarker>
<contexts defaultColor="#101010" caseSensitive="yes">
<highlightContext name="Comment" highlightColor="#808080" italic="true">
<startRegEx>/\*</startRegEx>
<endRegEx>\*/</endRegEx>
<highlightContext name="Todo" highlightColor="#FF00FF" bold="true">
<keywords><string>TODO</string><string>FIXME</string></keywords>
</highlightContext>
</highlightContext>
<highlightContext name="String" highlightColor="#008000">
<startRegEx>"</startRegEx>
<endRegEx>(?&lt;!\\)"</endRegEx>
<highlightContext name="Escape" highlightColor="#00AA00">
<entryRegEx>\\.</entryRegEx>
</highlightContext>
</highlightContext>
<highlightContext name="LineComment" highlightColor="#777777">
<entryRegEx>//[^\r\n]*</entryRegEx>
</highlightContext>
<highlightContext name="Keywords" highlightColor="#0000CC" bold="true">
<keywords><string>if</string><string>else</string><string>return</string><string>function</string></keywords>
</highlightContext>
<highlightContext name="Number" highlightColor="#AA5500">
<entryRegEx>(?&lt;![\w.])\d+(?:\.\d+)?(?![\w.])</entryRegEx>
</highlightContext>
<highlightContext name="Call" highlightColor="#CC0000">
<entryRegEx>\w+(?=\s*\()</entryRegEx>
</highlightContext>
<highlightContext name="Annotation" highlightColor="#00CCCC" backgroundColor="#FFFF00">
<startRegEx>@</startRegEx>
<endRegEx>(?=[\s;])</endRegEx>
</highlightContext>
<highlightContext name="Nothing" highlightColor="#123456">
<entryRegEx>(?=#)</entryRegEx>
</highlightContext>
<highlightContext name="Dot" highlightColor="#654321">
<entryRegEx>\.</entryRegEx>
</highlightContext>
<highlightContext name="Member" highlightColor="#ABCDEF">
<entryRegEx>(?&lt;=\.)x+</entryRegEx>
</highlightContext>
</contexts>
</highlightDefinition>
)~";

const char* const kStyleDefinition = R"~(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.1">
<name>Style</name>
<contexts defaultColor="#0" caseSensitive="no">
<highlightContext name="Comment" highlightColor="#808080">
<startRegEx>/\*</startRegEx>
<endRegEx>\*/</endRegEx>
</highlightContext>
<highlightContext name="Selector" highlightColor="#0000CC">
<entryRegEx>[.#]?[\w-]+(?=\s*\{)</entryRegEx>
</highlightContext>
<highlightContext name="Block" highlightColor="#333333">
<startRegEx>\{</startRegEx>
<endRegEx>\}</endRegEx>
<highlightContext name="Property" highlightColor="#FF0000">
<entryRegEx>[\w-]+(?=\s*:)</entryRegEx>
</highlightContext>
<highlightContext name="Value" highlightColor="#008000">
<startRegEx>:</startRegEx>
<endRegEx>;|(?=\})</endRegEx>
<highlightContext name="Url" highlightColor="#AA00AA" underline="true">
<entryRegEx>url\([^)]*\)</entryRegEx>
</highlightContext>
</highlightContext>
</highlightContext>
<highlightContext name="AtRule" highlightColor="#0088FF">
<entryRegEx>@[\w-]+\b</entryRegEx>
</highlightContext>
</contexts>
</highlightDefinition>
)~";

// Look-behinds whose reach in units is not the longest one's count of
// characters: one over characters outside the BMP (two units each), and one
// inside another (their reaches add up).
const char* const kNestedDefinition = R"~(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.1">
<name>Nested</name>
<contexts defaultColor="#0" caseSensitive="yes">
<highlightContext name="Nested" highlightColor="#0000CC">
<entryRegEx>(?&lt;=(?&lt;=xxx)y)z+</entryRegEx>
</highlightContext>
<highlightContext name="Wide" highlightColor="#CC0000">
<entryRegEx>(?&lt;=\x{1F600}\x{1F600})w+</entryRegEx>
</highlightContext>
</contexts>
</highlightDefinition>
)~";

const char* const kWideDefinition = R"~(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.1">
<name>Wide</name>
<contexts defaultColor="#0" caseSensitive="yes">
<highlightContext name="Wide" highlightColor="#CC0000">
<entryRegEx>(?&lt;=\x{1F600}\x{1F600})w+</entryRegEx>
</highlightContext>
<highlightContext name="Tail" highlightColor="#00CC00">
<entryRegEx>q+(?=\r?$)</entryRegEx>
</highlightContext>
</contexts>
</highlightDefinition>
)~";

std::shared_ptr<HighlightDefinition> load(const QString& text) {
    auto definition = std::make_shared<HighlightDefinition>();
    return definition->loadFromXml(text) ? definition : nullptr;
}

struct Case {
    const char* name;
    std::function<std::shared_ptr<HighlightDefinition>()> definition;
    // Pieces the long lines are made of, and the characters edits type.
    QStringList pieces;
    QString typed;
    // The name of the context left open by the line above, if any.
    const char* openBefore;
    // Whether how far back the searches look can be told (else every edit
    // colours the whole line).
    bool provable = true;
};

std::vector<Case> cases() {
    const QStringList htmlPieces = {
        QStringLiteral("<div class=\"c\">"), QStringLiteral("<p>"), QStringLiteral("lorem "), QStringLiteral("ipsum"),
        QStringLiteral("<a href='p.html' id=\"x\">"), QStringLiteral("</a>"), QStringLiteral("</p></div>"),
        QStringLiteral("&amp;"), QStringLiteral("&lt;tag&gt;"), QStringLiteral("<!-- note -->"), QStringLiteral(" "),
        QStringLiteral("\t"), QStringLiteral("a < b"), QStringLiteral("x=\"y\""), QStringLiteral("&nbsp")};
    const QString htmlTyped = QStringLiteral("ab <>\"'=-!&;/ \t");
    const QStringList codePieces = {
        QStringLiteral("if (x) "), QStringLiteral("return 42; "), QStringLiteral("/* TODO c */"),
        QStringLiteral("\"s\\\"t\" "), QStringLiteral("call(1.5) "),
        QStringLiteral("@anno "), QStringLiteral("#x "), QStringLiteral("else{y;} "), QStringLiteral("a.7 "),
        QStringLiteral("function f() "), QStringLiteral("FIXME "), QStringLiteral("o.x "), QStringLiteral(".xx")};
    const QString codeTyped = QStringLiteral("a1 \"/*()\\@#;.\tx{}");
    const QStringList stylePieces = {
        QStringLiteral("p.c { color: red; } "), QStringLiteral("#id{background: url(a.png)}"),
        QStringLiteral("/* c */ "), QStringLiteral("@media screen "), QStringLiteral("a:hover {x:y} "),
        QStringLiteral("div "), QStringLiteral("{ margin : 0 }")};
    const QString styleTyped = QStringLiteral("a{}:;/* ()@");
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QStringList behindPieces = {QStringLiteral("xxxyzz "), QStringLiteral("xyz "), QStringLiteral("xxyzz"),
                                      smile + smile + QStringLiteral("ww "), smile + QStringLiteral("w "),
                                      QStringLiteral("qq"), QStringLiteral(" ")};
    const QString behindTyped = QStringLiteral("xyzwq ") + smile;
    return {
        {"fixture HTML", [] { return htmlDefinition(); }, htmlPieces, htmlTyped, nullptr},
        {"the program's HTML",
         [] {
             return loadSyntaxDefinition(QPGlobals::HTMLSyntaxDefinitionText(
                 QStringLiteral("#0000CC"), QStringLiteral("#FF0000"), QStringLiteral("#008000"),
                 QStringLiteral("#808080")));
         },
         htmlPieces, htmlTyped, nullptr},
        {"HTML inside a comment", [] { return htmlDefinition(); }, htmlPieces, htmlTyped, "Comment"},
        {"code", [] { return load(QString::fromUtf8(kCodeDefinition)); }, codePieces, codeTyped, nullptr},
        {"code inside a string", [] { return load(QString::fromUtf8(kCodeDefinition)); }, codePieces, codeTyped,
         "String"},
        {"style", [] { return load(QString::fromUtf8(kStyleDefinition)); }, stylePieces, styleTyped, nullptr},
        {"look-behind over pairs of units", [] { return load(QString::fromUtf8(kWideDefinition)); }, behindPieces,
         behindTyped, nullptr},
        {"look-behind inside a look-behind", [] { return load(QString::fromUtf8(kNestedDefinition)); },
         behindPieces, behindTyped, nullptr, false},
    };
}

HighlightContext::Ptr contextNamed(const HighlightDefinition& definition, const char* name) {
    if (!name)
        return nullptr;
    for (const auto& c : definition.Contexts())
        if (c->Name() == QLatin1String(name))
            return c;
    return nullptr;
}

struct Colouring {
    std::vector<TextSegment> runs;
    HighlightContext::Ptr context;
    int width = 0;
    bool blockStart = false, blockEnd = false;
    int marked = 0;  // runs shown on a background colour
};

int markedRuns(const TextLine& line) {
    std::vector<std::shared_ptr<CharSelection>> marked;
    line.AppendHighlightedWords(marked, 0);
    return int(marked.size());
}

// The runs, the open context and the drawn width of the first line coloured
// afresh.
Colouring whole(const HighlightDefinition& definition, const QString& text, const HighlightContext::Ptr& open) {
    Document fresh(text);
    const auto line = fresh.lines.getLine(0);
    const auto context = line->Highlight(&definition, fresh.buffer, open, 0);
    FakeGraphics g;
    line->Paint(fresh.buffer, g, 0, 20, 0, false, true);
    return {line->Words(), context, line->TotalWidth(), line->isBlockStart, line->isBlockEnd,
            markedRuns(*line)};
}

// Whether two colourings hold the same runs: what describe shows of them
// (compared as they are, without making the text of each run).
bool sameRuns(const std::vector<TextSegment>& got, const std::vector<TextSegment>& expected) {
    return std::equal(got.begin(), got.end(), expected.begin(), expected.end(),
                      [](const TextSegment& a, const TextSegment& b) {
                          return a.offset == b.offset && a.length() == b.length() && a.Type == b.Type &&
                                 a.textColor == b.textColor && a.hasBackgroundColor == b.hasBackgroundColor &&
                                 (!a.hasBackgroundColor || a.backgroundColor == b.backgroundColor) &&
                                 a.bold == b.bold && a.italic == b.italic && a.underline == b.underline;
                      });
}

// Where two colourings part, with a few runs around.
std::string firstDifference(const QStringList& got, const QStringList& expected) {
    int i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    if (i == got.size() && i == expected.size())
        return "the same";
    const int from = std::max(0, i - 2);
    return "run " + std::to_string(i) + ": got " + got.mid(from, 6).join(QLatin1Char(' ')).toStdString() +
           ", expected " + expected.mid(from, 6).join(QLatin1Char(' ')).toStdString();
}

// One character of typed (a pair of units outside the BMP).
QString pickChar(const QString& typed, int i) {
    if (typed[i].isLowSurrogate() && i > 0)
        --i;
    return typed.mid(i, typed[i].isHighSurrogate() ? 2 : 1);
}

// Whether [from, to) meets one stretch of runs longer than units with no
// word in the default colour (a comment, a string).
bool meetsLongStretch(const std::vector<TextSegment>& runs, RgbColor defaultColor, int from, int to, int units) {
    int start = -1;
    for (size_t i = 0; i <= runs.size(); ++i) {
        const bool plain = i == runs.size() || (runs[i].Type == TextSegment::Word &&
                                                runs[i].textColor == defaultColor && !runs[i].hasBackgroundColor);
        if (plain && start >= 0) {
            const int end = runs[i - 1].EndOffset();
            if (end - start > units && start <= to && from <= end)
                return true;
            start = -1;
        } else if (!plain && start < 0) {
            start = runs[i].offset;
        }
    }
    return false;
}

class IncrementalHighlightSeeds : public ::testing::TestWithParam<unsigned> {};

TEST_P(IncrementalHighlightSeeds, EditsOnLongLinesColourAsTheWholeLineDoes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto definition = c.definition();
        ASSERT_TRUE(definition);
        const HighlightContext::Ptr open = contextNamed(*definition, c.openBefore);
        ASSERT_EQ(open == nullptr, c.openBefore == nullptr);
        std::mt19937 random(GetParam());
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        for (int lineNo = 0; lineNo < 3; ++lineNo) {
            QString text;
            while (text.size() < 6000)
                text += c.pieces[pick(int(c.pieces.size()))];
            // The long line ends with a line end on two of the three.
            const QString after = lineNo == 2 ? QString() : QStringLiteral("\nnext line");
            Document doc(text + after);
            const auto line = doc.lines.getLine(0);
            line->Highlight(definition.get(), doc.buffer, open, 0);
            FakeGraphics g;
            if (lineNo != 1)  // the line's widths measured, or not, before the edits
                line->Paint(doc.buffer, g, 0, 20, 0, false, true);
            qint64 incremental = 0, afresh = 0;
            int exempt = 0;
            for (int round = 0; round < 60; ++round) {
                const std::vector<TextSegment> runsBefore = line->Words();
                // The stretch the round's edits changed, in the text after
                // them, and the length they added.
                int changedFrom = -1, changedEnd = -1, added = 0;
                auto note = [&](int at, int removed, int inserted) {
                    changedEnd = changedFrom < 0 || changedEnd < at + removed
                                     ? std::max(at + inserted, changedEnd)
                                     : changedEnd + inserted - removed;
                    changedFrom = changedFrom < 0 ? at : std::min(changedFrom, at);
                    added += inserted - removed;
                };
                // One to three single-character edits before colouring again,
                // mostly near each other, as typing makes them, sometimes far
                // apart.
                // Every tenth round types at the very end of the text.
                const int edits = 1 + pick(3);
                int at = pick(int(text.size()) + 1);
                for (int e = 0; e < edits; ++e) {
                    at = pick(5) == 0 ? pick(int(text.size()) + 1) : std::clamp(at + pick(9) - 4, 0, int(text.size()));
                    if (round % 10 == 0 && e == 0)
                        at = int(text.size());
                    // The editor keeps a pair of units whole.
                    if (at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
                        --at;
                    if (pick(4) == 0 && at < text.size()) {
                        const int n = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
                        doc.remove(at, n);
                        text.remove(at, n);
                        note(at, n, 0);
                    } else {
                        const QString ch = pickChar(c.typed, pick(int(c.typed.size())));
                        doc.replace(at, 0, ch);
                        text.insert(at, ch);
                        note(at, 0, int(ch.size()));
                    }
                }
                ASSERT_EQ(doc.lines.getLine(0), line);  // the same line, edited in place
                // Before it is coloured again, the line's text is judged a
                // block end as its whole text is.
                const QString lineText = doc.buffer.getText(line->offset, line->length());
                ASSERT_EQ(line->textIsBlockEnd(*definition, doc.buffer), definition->isBlockEnd(lineText))
                    << "line " << lineNo << ", round " << round;
                const qint64 before = HighlightDefinition::unitsScanned;
                const auto context = line->Highlight(definition.get(), doc.buffer, open, 0);
                const qint64 roundIncremental = HighlightDefinition::unitsScanned - before;
                const qint64 before2 = HighlightDefinition::unitsScanned;
                const auto expected = whole(*definition, text + after, open);
                const qint64 roundAfresh = HighlightDefinition::unitsScanned - before2;
                // No edit costs much more than colouring the whole line.
                EXPECT_LE(roundIncremental, 2 * roundAfresh + 8192) << "line " << lineNo << ", round " << round;
                // Edits in or next to one stretch of more than a sixth of
                // the line with no word in the default colour (a comment to
                // the line's end typed into, opened or closed), before them
                // or after, colour that stretch again: such rounds are held
                // to the cap above only.
                const int longStretch = int(text.size()) / 6, near = 16;
                const RgbColor plain = definition->DefaultColor();
                if (meetsLongStretch(runsBefore, plain, changedFrom - near, changedEnd - added + near, longStretch) ||
                    meetsLongStretch(line->Words(), plain, changedFrom - near, changedEnd + near, longStretch)) {
                    ++exempt;
                } else {
                    incremental += roundIncremental;
                    afresh += roundAfresh;
                }
                ASSERT_TRUE(sameRuns(line->Words(), expected.runs))
                    << "line " << lineNo << ", round " << round << ", "
                    << firstDifference(describe(line->Words()), describe(expected.runs));
                ASSERT_EQ(context, expected.context) << "line " << lineNo << ", round " << round << " expected "
                                                    << (expected.context ? expected.context->Name().toStdString() : "none")
                                                    << " got " << (context ? context->Name().toStdString() : "none")
                                                    << " tail " << text.right(40).toStdString();
                EXPECT_EQ(line->Context, context);
                ASSERT_EQ(line->isBlockStart, expected.blockStart) << "line " << lineNo << ", round " << round;
                ASSERT_EQ(line->isBlockEnd, expected.blockEnd) << "line " << lineNo << ", round " << round;
                ASSERT_EQ(markedRuns(*line), expected.marked) << "line " << lineNo << ", round " << round;
                // The widths kept for the runs still add up to the line's.
                if (round % 3 != 1) {
                    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
                    ASSERT_EQ(line->TotalWidth(), expected.width) << "line " << lineNo << ", round " << round;
                }
            }
            // The edits of this workload are coloured around themselves, not
            // over the line: the rounds not held to the cap alone cost a
            // twenty-fifth of colouring the line afresh at most. (With a
            // look-behind inside a look-behind every edit colours the whole
            // line.)
            if (c.provable) {
                EXPECT_LE(incremental * 25, afresh) << "line " << lineNo << ", " << exempt << " rounds held to the cap";
            }
        }
    }
}

// Block markers of a long line are searched again only when an edit comes
// near what their match read: edits at every place around a match (inside
// its look-behind, its match and its look-ahead) judge the line as its
// whole text does, before it is coloured again and after.
INSTANTIATE_TEST_SUITE_P(ManySeeds, IncrementalHighlightSeeds, ::testing::Range(1u, 41u));

TEST(IncrementalHighlightTest, BlockMarkersAroundEditsAsTheWholeLine) {
    const auto markers = load(QStringLiteral(R"~(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.1">
<name>Markers</name>
<blockStartMarker indent="1">\{(?![^x]{0,6}x)</blockStartMarker>
<blockEndMarker>(?&lt;=;;)\}</blockEndMarker>
<contexts defaultColor="#0" caseSensitive="yes"></contexts>
</highlightDefinition>
)~"));
    ASSERT_TRUE(markers);
    const QString pad = QStringLiteral("a ").repeated(1200);
    struct Base {
        QString text;
        int match;  // where the marker's match starts
    };
    const std::vector<Base> bases = {
        {pad + QStringLiteral("{ bcdefghij k") + pad, int(pad.size())},
        {pad + QStringLiteral("q;;} r") + pad, int(pad.size()) + 3},
        {pad + QStringLiteral("{ bc;;} x") + pad, int(pad.size())},
    };
    const QStringList typed = {QStringLiteral("x"), QStringLiteral(";"), QStringLiteral(" "), QString()};
    for (const Base& base : bases) {
        for (int at = base.match - 8; at <= base.match + 16; ++at) {
            for (const QString& ch : typed) {
                SCOPED_TRACE(QStringLiteral("at %1, %2").arg(at - base.match).arg(ch.isEmpty() ? QStringLiteral("deleted") : ch).toStdString());
                Document doc(base.text);
                const auto line = doc.lines.getLine(0);
                line->Highlight(markers.get(), doc.buffer, nullptr, 0);
                QString text = base.text;
                if (ch.isEmpty()) {
                    doc.remove(at, 1);
                    text.remove(at, 1);
                } else {
                    doc.replace(at, 0, ch);
                    text.insert(at, ch);
                }
                EXPECT_EQ(line->textIsBlockEnd(*markers, doc.buffer), markers->isBlockEnd(text));
                line->Highlight(markers.get(), doc.buffer, nullptr, 0);
                const Colouring expected = whole(*markers, text, nullptr);
                EXPECT_EQ(line->isBlockStart, expected.blockStart);
                EXPECT_EQ(line->isBlockEnd, expected.blockEnd);
            }
        }
    }
}

// A block marker whose only match is an empty one at the line's very end
// (after a semicolon there) is found once an edit makes it, as the whole
// text's search finds it: the end of the line is no piece's end that more
// text could follow.
TEST(IncrementalHighlightTest, AnEmptyMarkerMatchAtTheLineEndIsFoundAfterAnEdit) {
    const auto markers = load(QStringLiteral(R"~(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.1">
<name>Markers</name>
<blockStartMarker indent="1">(?&lt;=\{)\z</blockStartMarker>
<blockEndMarker>(?&lt;=;)\z</blockEndMarker>
<contexts defaultColor="#0" caseSensitive="yes"></contexts>
</highlightDefinition>
)~"));
    ASSERT_TRUE(markers);
    for (const QString& typed : {QStringLiteral(";"), QStringLiteral("{")}) {
        SCOPED_TRACE(typed.toStdString());
        QString text = QStringLiteral("a ").repeated(1500);
        Document doc(text);
        const auto line = doc.lines.getLine(0);
        line->Highlight(markers.get(), doc.buffer, nullptr, 0);
        EXPECT_FALSE(line->isBlockStart || line->isBlockEnd);
        doc.replace(int(text.size()), 0, typed);
        text += typed;
        EXPECT_EQ(line->textIsBlockEnd(*markers, doc.buffer), markers->isBlockEnd(text));
        line->Highlight(markers.get(), doc.buffer, nullptr, 0);
        const Colouring expected = whole(*markers, text, nullptr);
        EXPECT_TRUE(expected.blockStart || expected.blockEnd);
        EXPECT_EQ(line->isBlockStart, expected.blockStart);
        EXPECT_EQ(line->isBlockEnd, expected.blockEnd);
    }
}

// A run on a background colour typed into a long line that had none shows
// its background, and goes when it is deleted again.
TEST(IncrementalHighlightTest, ABackgroundRunTypedIntoALongLineShows) {
    const auto code = load(QString::fromUtf8(kCodeDefinition));
    ASSERT_TRUE(code);
    QString text = QStringLiteral("a ").repeated(1500);
    Document doc(text);
    const auto line = doc.lines.getLine(0);
    line->Highlight(code.get(), doc.buffer, nullptr, 0);
    EXPECT_EQ(markedRuns(*line), 0);
    const int at = 1501;
    doc.replace(at, 0, QStringLiteral("@"));
    text.insert(at, QStringLiteral("@"));
    line->Highlight(code.get(), doc.buffer, nullptr, 0);
    EXPECT_EQ(markedRuns(*line), 1);
    EXPECT_EQ(markedRuns(*line), whole(*code, text, nullptr).marked);
    doc.remove(at, 1);
    text.remove(at, 1);
    line->Highlight(code.get(), doc.buffer, nullptr, 0);
    EXPECT_EQ(markedRuns(*line), 0);
}

// Typing into a 1 MB minified page: each key colours a few hundred
// characters around the caret, not the whole line; typing a comment's
// start colours on to the end of the line, and closing it brings the
// colouring back to a few characters.
TEST(IncrementalHighlightTest, TypingOnAMinifiedMegabyteLineScansLittlePerKey) {
    const QString unit =
        QStringLiteral("<div class=\"c\"><p>lorem ipsum <a href=\"p.html\">link</a></p></div>");
    QString page;
    while (page.size() < 1000000)
        page += unit;
    const auto html = htmlDefinition();
    Document doc(page);
    const auto line = doc.lines.getLine(0);
    line->Highlight(html.get(), doc.buffer, nullptr, 0);
    int at = int(unit.size()) * 100 + 20;  // inside "lorem"
    auto typeAndColour = [&](const QString& ch) {
        doc.replace(at, 0, ch);
        page.insert(at, ch);
        at += int(ch.size());
        const qint64 before = HighlightDefinition::unitsScanned;
        line->Highlight(html.get(), doc.buffer, nullptr, 0);
        return HighlightDefinition::unitsScanned - before;
    };
    for (int k = 0; k < 50; ++k)
        EXPECT_LE(typeAndColour(QString(QChar('a' + k % 26))), 4096) << "key " << k;
    // "<!--" opens a comment that runs to the end of the line.
    typeAndColour(QStringLiteral("<"));
    typeAndColour(QStringLiteral("!"));
    typeAndColour(QStringLiteral("-"));
    EXPECT_GE(typeAndColour(QStringLiteral("-")), page.size() - at);
    EXPECT_EQ(line->Words()[line->Words().size() - 1].textColor, 0x808080u);
    // "-->" closes it again; from there on keys are cheap once more.
    typeAndColour(QStringLiteral("-"));
    typeAndColour(QStringLiteral("-"));
    typeAndColour(QStringLiteral(">"));
    for (int k = 0; k < 10; ++k)
        EXPECT_LE(typeAndColour(QStringLiteral("x")), 4096) << "key " << k;
    EXPECT_EQ(describe(line->Words()), describe(whole(*html, page, nullptr).runs));
}

}  // namespace

// Edits far apart in a long line are each coloured around themselves (the
// runs between them kept), and an edit inside the first construct of a line
// that opens inside a comment resumes at the line's start: a small part of
// the whole line's work, with the colours of a fresh colouring.
TEST(IncrementalHighlightTest, EditsApartAndAtTheLineStartColourAroundThemselves) {
    const auto code = load(QString::fromUtf8(kCodeDefinition));
    ASSERT_TRUE(code);
    const HighlightContext::Ptr comment = contextNamed(*code, "Comment");
    struct Edit {
        int at;
        const char* typed;  // nullptr: one unit deleted
    };
    struct Row {
        const char* name;
        QString text;
        const char* openBefore;
        std::vector<Edit> edits;
    };
    const QString body = QStringLiteral("if (x) return 42; ").repeated(330);
    const std::vector<Row> rows = {
        {"two far apart", body, nullptr, {{100, "a"}, {5000, "("}}},
        {"three far apart, one deleted", body, nullptr, {{4000, nullptr}, {60, "x"}, {2500, "1"}}},
        {"a string and a comment typed whole", body, nullptr, {{5200, "/* c */"}, {300, "\"s\""}}},
        {"inside the comment the line opens in", QStringLiteral(" long note ").repeated(20) + "*/ " + body,
         "Comment", {{50, "x"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HighlightContext::Ptr open = row.openBefore ? comment : nullptr;
        Document doc(row.text);
        QString text = row.text;
        const auto line = doc.lines.getLine(0);
        line->Highlight(code.get(), doc.buffer, open, 0);
        for (const Edit& e : row.edits) {
            if (e.typed) {
                doc.replace(e.at, 0, QString::fromLatin1(e.typed));
                text.insert(e.at, QString::fromLatin1(e.typed));
            } else {
                doc.remove(e.at, 1);
                text.remove(e.at, 1);
            }
        }
        const qint64 before = HighlightDefinition::unitsScanned;
        const auto context = line->Highlight(code.get(), doc.buffer, open, 0);
        const qint64 incremental = HighlightDefinition::unitsScanned - before;
        const qint64 before2 = HighlightDefinition::unitsScanned;
        const Colouring expected = whole(*code, text, open);
        const qint64 afresh = HighlightDefinition::unitsScanned - before2;
        EXPECT_TRUE(sameRuns(line->Words(), expected.runs))
            << firstDifference(describe(line->Words()), describe(expected.runs));
        EXPECT_EQ(context, expected.context);
        EXPECT_LT(incremental * 20, afresh) << incremental << " units against " << afresh;
    }
}
