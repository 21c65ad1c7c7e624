// What a key costs on a very long line: placing the caret, hitting it again
// from its x and drawing the row scrolled to it walk a number of runs that
// grows with log(runs) plus the runs that show, wherever the caret is; a
// word of a million characters is measured again only around the edit.
#include "ModelTestSupport.h"

#include "editor/model/LineRegex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct KeyWork {
    qint64 runs = 0;
    qint64 measuredChars = 0;
    // Units of text read from the buffer for the key: judging the line a
    // block end as the key is handled, colouring it, placing the caret.
    qint64 readUnits = 0;
};

// The caret at caret: its x, the offset back from that x, and the row drawn
// scrolled so the caret shows 150 pixels from the right edge.
KeyWork placeCaret(const Document& doc, TextLine& line, FakeGraphics& g, int caret) {
    const qint64 runs = TextLine::runsVisited;
    const qint64 chars = g.measuredChars;
    const double x = line.TextWidth(doc.buffer, g, false, caret);
    EXPECT_EQ(x, 7.0 * caret);
    EXPECT_EQ(line.OffsetAtX(doc.buffer, g, false, x), caret);
    g.drawn.clear();
    const double left = std::min(0.0, g.surfaceWidth - 150 - x);
    line.Paint(doc.buffer, g, left, 20, 0, false, true);
    // What is drawn starts at the surface's left edge and reaches the
    // caret's column (but for a space, which is not drawn).
    EXPECT_FALSE(g.drawn.empty());
    if (!g.drawn.empty()) {
        EXPECT_LE(g.drawn.front().x, 7);
        const auto& last = g.drawn.back();
        EXPECT_GE(last.x + 7 * last.text.size() + 7, std::min(left + x, double(g.surfaceWidth)));
    }
    return {TextLine::runsVisited - runs, g.measuredChars - chars};
}

// A key typed at at, the line coloured again, then the caret placed after it.
KeyWork typeKey(Document& doc, TextLine& line, FakeGraphics& g, const HighlightDefinition* definition, int at,
                const QString& typed) {
    doc.replace(at, 0, typed);
    const qint64 chars = g.measuredChars;
    const qint64 read = doc.buffer.ReadUnits();
    if (definition)
        line.textIsBlockEnd(*definition, doc.buffer);
    line.Highlight(definition, doc.buffer, nullptr, 0);
    KeyWork work = placeCaret(doc, line, g, at + int(typed.size()));
    work.measuredChars = g.measuredChars - chars;
    work.readUnits = doc.buffer.ReadUnits() - read;
    return work;
}

qint64 runBound(const TextLine& line) {
    // A few tree walks of log2(runs) steps, and twice the runs a row of 800
    // pixels can show.
    return 8 * qint64(std::ceil(std::log2(double(line.Words().size()) + 1))) + 2 * (800 / 7) + 8;
}


TEST(LongLineWorkTest, CaretPlacementAnywhereOnALongLineWalksFewRuns) {
    const auto html = htmlDefinition();
    struct Line {
        const char* name;
        QString text;
        const HighlightDefinition* definition;
    };
    const std::vector<Line> lines = {
        {"\"ab \" repeated", QStringLiteral("ab ").repeated(333333), nullptr},
        {"a minified page", minifiedPage(1000000), html.get()},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        Document doc(l.text);
        const auto line = doc.lines.getLine(0);
        line->Highlight(l.definition, doc.buffer, nullptr, 0);
        FakeGraphics g;
        line->Paint(doc.buffer, g, 0, 20, 0, false, true);  // measured once, whole
        ASSERT_GT(line->Words().size(), 100000u);
        placeCaret(doc, *line, g, 1);  // the sums are made once
        const int n = int(l.text.size());
        for (const int caret : {20000, 500000, 900001, n - 1, n}) {
            SCOPED_TRACE(caret);
            const KeyWork work = placeCaret(doc, *line, g, caret);
            EXPECT_LE(work.runs, runBound(*line));
            EXPECT_LE(work.measuredChars, 256);  // only parts of the run at the caret
        }
    }
}

// Typing on a minified line, at its very end and at random places: each key
// measures little; at the end it walks few runs, elsewhere at most one pass
// over the runs' widths when the edit changed their number; the line's width
// stays exact.
TEST(LongLineWorkTest, TypingOnAMinifiedLineWalksFewRunsPerKey) {
    QString page = minifiedPage(1000000);
    const auto html = htmlDefinition();
    Document doc(page);
    const auto line = doc.lines.getLine(0);
    line->Highlight(html.get(), doc.buffer, nullptr, 0);
    FakeGraphics g;
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    placeCaret(doc, *line, g, 1);
    std::mt19937 random(7);
    for (int k = 0; k < 40; ++k) {
        // Every other key at the end of the line, the rest anywhere.
        const int at = k % 2 == 0 ? int(page.size()) : int(random() % unsigned(page.size()));
        const QString typed(QChar(u'a' + k % 26));
        SCOPED_TRACE(at);
        const KeyWork work = typeKey(doc, *line, g, html.get(), at, typed);
        page.insert(at, typed);
        if (k % 2 == 0)
            EXPECT_LE(work.runs, runBound(*line)) << "key " << k;
        else
            EXPECT_LE(work.runs, qint64(line->Words().size()) + runBound(*line)) << "key " << k;
        EXPECT_LE(work.measuredChars, 4096) << "key " << k;
        // The text around the key, not the megabyte line.
        EXPECT_LE(work.readUnits, 32 * 1024) << "key " << k;
    }
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    EXPECT_EQ(line->TotalWidth(), 7 * page.size());
    EXPECT_EQ(line->isBlockStart, html->isBlockStart(page) != 0);
    EXPECT_EQ(line->isBlockEnd, html->isBlockEnd(page));
}


// Typing on such a line: the block markers are judged around each key, as
// the runs are coloured there. The block end's attempt at the line's start
// looks for a brace to the line's end; it is judged again without reading
// on, as the line holds no "}" that could end it. Only a key next to the
// line's one match has the line searched again. The flags end as a fresh
// search gives them.
TEST(LongLineWorkTest, TypingOnALineFullOfCommentsJudgesItsMarkersAroundTheKey) {
    QString page = commentedPage(1000000);
    ASSERT_EQ(page.mid(187, 13), QStringLiteral("<!-- c000 -->"));
    const auto html = htmlDefinition();
    Document doc(page);
    const auto line = doc.lines.getLine(0);
    line->Highlight(html.get(), doc.buffer, nullptr, 0);
    ASSERT_FALSE(line->isBlockStart);
    FakeGraphics g;
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    std::mt19937 random(61);
    // Letters at the end and anywhere, then a comment left open at the end
    // and closed, and one made open far from the end and mended.
    struct Key {
        int at;  // -1: the line's end
        QString typed;  // empty: the unit at at deleted
        bool atMatch;  // next to the line's one match: searched whole
    };
    std::vector<Key> keys;
    for (int k = 0; k < 30; ++k)
        keys.push_back({k % 2 == 0 ? -1 : int(random() % 990000u), QStringLiteral("x"), false});
    keys.push_back({-1, QStringLiteral("<!--"), false});
    keys.push_back({-1, QStringLiteral("-"), true});
    keys.push_back({-1, QStringLiteral("->"), true});
    keys.push_back({500000, QStringLiteral("<!--"), false});
    keys.push_back({500002, QString(), true});
    bool opened = false;
    for (const Key& key : keys) {
        const int at = key.at < 0 ? int(page.size()) : key.at;
        SCOPED_TRACE(QStringLiteral("\"%1\" at %2").arg(key.typed).arg(at).toStdString());
        const qint64 searched = HighlightDefinition::markerUnits;
        const qint64 read = doc.buffer.ReadUnits();
        if (key.typed.isEmpty()) {
            doc.remove(at, 1);
            page.remove(at, 1);
            line->textIsBlockEnd(*html, doc.buffer);
            line->Highlight(html.get(), doc.buffer, nullptr, 0);
        } else {
            const KeyWork work = typeKey(doc, *line, g, html.get(), at, key.typed);
            page.insert(at, key.typed);
            EXPECT_LE(work.measuredChars, 4096);
        }
        const qint64 n = page.size();
        EXPECT_LE(HighlightDefinition::markerUnits - searched, key.atMatch ? 4 * n : 16 * 1024);
        EXPECT_LE(doc.buffer.ReadUnits() - read, key.atMatch ? 4 * n : 32 * 1024);
        EXPECT_EQ(line->isBlockStart, html->isBlockStart(page) != 0);
        EXPECT_EQ(line->isBlockEnd, html->isBlockEnd(page));
        opened = opened || line->isBlockStart;
    }
    EXPECT_TRUE(opened);
    EXPECT_FALSE(line->isBlockStart);
    line->Paint(doc.buffer, g, 0, 20, 0, false, true);
    EXPECT_EQ(line->TotalWidth(), 7 * page.size());
}

namespace {

// The offsets from which an attempt of the marker (as the definition
// compiles it) is not decided by the window units after it: only those
// read further, so a search of the text reads at most window units an
// offset plus the text once for each of them.
std::vector<int> longAttempts(const QString& pattern, const QString& text, int window) {
    const LineRegex marker(QStringLiteral("(*ANYCRLF)") + pattern, true, false);
    std::vector<int> out;
    for (int at = 0; at + window < text.size(); ++at)
        if (marker.matchWithin(QStringView(text).left(at + window), at, true) < 0)
            out.push_back(at);
    return out;
}

}  // namespace

// A fresh colouring of a line full of comments reads it a number of times
// that does not grow with it. Each attempt of the block start is decided
// near where it starts; of the block end only the one at the line's start
// reads on (to the first brace). The plain statement of the comment start
// (a look to the line's end from every start) reads to the end from every
// comment, the square of the line.
TEST(LongLineWorkTest, AFreshColouringOfALineFullOfCommentsGrowsWithTheLine) {
    const auto html = htmlDefinition();
    ASSERT_EQ(html->BlockEndMarkers().size(), 1u);
    const QString start = html->BlockStartMarkers().front().first;
    QString plain = start;
    plain.replace(QStringLiteral("<!--(?:(?!--\\s*>|<!--).)*+(?!.)"), QStringLiteral("<!--(?!.*--\\s*>)"));
    ASSERT_NE(plain, start);
    const QString page = commentedPage(40000);
    ASSERT_FALSE(html->isBlockStart(page));
    ASSERT_FALSE(html->isBlockEnd(page));
    const int comments = int(page.count(QStringLiteral("<!--")));
    EXPECT_EQ(longAttempts(start, page, 512), std::vector<int>());
    EXPECT_EQ(longAttempts(html->BlockEndMarkers().front(), page, 512), std::vector<int>({0}));
    EXPECT_GE(int(longAttempts(plain, page, 512).size()), comments - 3);
    // The runs: the top-level searches pass over four times the line about
    // four times as many units.
    qint64 scanned[2];
    for (const int i : {0, 1}) {
        Document doc(commentedPage(i == 0 ? 40000 : 160000));
        const qint64 before = HighlightDefinition::unitsScanned;
        doc.lines.getLine(0)->Highlight(html.get(), doc.buffer, nullptr, 0);
        scanned[i] = HighlightDefinition::unitsScanned - before;
    }
    EXPECT_LE(scanned[1], 5 * scanned[0]) << scanned[0] << " units, then " << scanned[1];
}

// A data URI of a million characters is one run: a key inside it measures
// the stretch around the edit, not the whole word, and the word's width and
// the caret's x stay exact.
TEST(LongLineWorkTest, TypingInsideAMillionCharacterWordMeasuresAroundTheEdit) {
    QString word = QStringLiteral("data:image/png;base64,");
    while (word.size() < 1000000)
        word += QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk");
    QString text = QStringLiteral("<img src=\"") + word + QStringLiteral("\"> after");
    const auto html = htmlDefinition();
    const std::vector<const HighlightDefinition*> definitions{nullptr, html.get()};
    for (const HighlightDefinition* definition : definitions) {
        SCOPED_TRACE(definition ? "coloured" : "plain");
        QString now = text;
        Document doc(now);
        const auto line = doc.lines.getLine(0);
        line->Highlight(definition, doc.buffer, nullptr, 0);
        FakeGraphics g;
        line->Paint(doc.buffer, g, 0, 20, 0, false, true);
        std::mt19937 random(11);
        for (int k = 0; k < 20; ++k) {
            // Inside the word, sometimes twice in a row before drawing.
            const int at = 20 + int(random() % 999000u);
            doc.replace(at, 0, QStringLiteral("Q"));
            now.insert(at, QLatin1Char('Q'));
            if (k % 5 == 4) {
                line->Highlight(definition, doc.buffer, nullptr, 0);
                doc.replace(at + 3000, 0, QStringLiteral("Q"));
                now.insert(at + 3000, QLatin1Char('Q'));
            }
            const qint64 chars = g.measuredChars;
            const bool end = definition && definition->isBlockEnd(now);
            const qint64 read = doc.buffer.ReadUnits();
            const qint64 searched = HighlightDefinition::markerUnits;
            if (definition) {
                EXPECT_EQ(line->textIsBlockEnd(*definition, doc.buffer), end);
            }
            line->Highlight(definition, doc.buffer, nullptr, 0);
            EXPECT_EQ(line->isBlockEnd, end);
            const KeyWork work = placeCaret(doc, *line, g, at + 1);
            // A few stretches of about 1,024 units, against a million.
            EXPECT_LE(g.measuredChars - chars, 32 * 1024) << "key " << k;
            // The tag holding the edit is read again: its colouring and the
            // block-end marker's attempt at the line's start read through
            // it; the markers are not searched over the line (once as the
            // key is handled and twice in the colouring).
            EXPECT_LE(doc.buffer.ReadUnits() - read, 2 * now.size() + 64 * 1024) << "key " << k;
            EXPECT_LE(HighlightDefinition::markerUnits - searched, now.size() + 64 * 1024) << "key " << k;
            EXPECT_LE(work.runs, runBound(*line));
            line->Paint(doc.buffer, g, 0, 20, 0, false, true);
            ASSERT_EQ(line->TotalWidth(), 7 * now.size()) << "key " << k;
        }
        // What is drawn is the text as it now is.
        g.drawn.clear();
        const double x = 7.0 * 600000;
        line->Paint(doc.buffer, g, -x, 20, 0, false, true);
        ASSERT_FALSE(g.drawn.empty());
        const auto& first = g.drawn.front();
        const int from = int((first.x + x) / 7);
        EXPECT_EQ(first.text, now.mid(from, first.text.size()));
    }
}

// Block markers of a line without a match are searched again only around
// an edit: typing inside a million-character string judges them by a few
// thousand units, and a marker typed there (or deleted again) is found as
// the whole line's search finds it.
TEST(LongLineWorkTest, BlockMarkersOfAMillionCharacterWordAreJudgedAroundTheEdit) {
    const auto markers = std::make_shared<HighlightDefinition>();
    ASSERT_TRUE(markers->loadFromXml(QStringLiteral(R"~(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.1">
<name>Markers</name>
<blockStartMarker indent="1">\{(?![^x]{0,6}x)</blockStartMarker>
<blockEndMarker>(?&lt;=;;)\}</blockEndMarker>
<contexts defaultColor="#0" caseSensitive="yes">
<highlightContext name="String" highlightColor="#008000">
<entryRegEx>"[^"]*"</entryRegEx>
</highlightContext>
</contexts>
</highlightDefinition>
)~")));
    QString word;
    while (word.size() < 1000000)
        word += QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk");
    QString now = QStringLiteral("s = \"") + word + QStringLiteral("\";");
    Document doc(now);
    const auto line = doc.lines.getLine(0);
    line->Highlight(markers.get(), doc.buffer, nullptr, 0);
    ASSERT_FALSE(line->isBlockStart);
    ASSERT_FALSE(line->isBlockEnd);
    std::mt19937 random(5);
    // Letters anywhere in the word, then a block start, a block end and
    // their deletion.
    struct Key {
        int at;
        QString typed;  // empty: the character at at deleted
        bool nearMatch;  // next to the line's one match: searched whole
    };
    std::vector<Key> keys;
    for (int k = 0; k < 20; ++k)
        keys.push_back({10 + int(random() % 999000u), QStringLiteral("Q"), false});
    keys.push_back({500000, QStringLiteral("{"), false});
    keys.push_back({500000, QString(), true});
    keys.push_back({700000, QStringLiteral(";;}"), false});
    keys.push_back({700002, QString(), true});
    keys.push_back({900000, QStringLiteral("Q"), false});
    for (const Key& key : keys) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(key.typed).arg(key.at).toStdString());
        if (key.typed.isEmpty()) {
            doc.remove(key.at, 1);
            now.remove(key.at, 1);
        } else {
            doc.replace(key.at, 0, key.typed);
            now.insert(key.at, key.typed);
        }
        const bool start = markers->isBlockStart(now) != 0, end = markers->isBlockEnd(now);
        const qint64 read = doc.buffer.ReadUnits();
        const qint64 searched = HighlightDefinition::markerUnits;
        EXPECT_EQ(line->textIsBlockEnd(*markers, doc.buffer), end);
        line->Highlight(markers.get(), doc.buffer, nullptr, 0);
        EXPECT_EQ(line->isBlockStart, start);
        EXPECT_EQ(line->isBlockEnd, end);
        // The string holding the edit is coloured again; the markers read
        // a few pieces around the edit.
        const qint64 bound = key.nearMatch ? 2 * now.size() + 32 * 1024 : 32 * 1024;
        EXPECT_LE(HighlightDefinition::markerUnits - searched, bound);
        EXPECT_LE(doc.buffer.ReadUnits() - read, now.size() * 3 / 2 + bound);
    }
}

}  // namespace
