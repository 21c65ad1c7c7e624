// One key on a long line of any kind is coloured by the text around it: the
// colouring's work grows with the key's part of the line, not with the
// line, and the runs are those of a fresh colouring.
#include "ModelTestSupport.h"

#include "core/SyntaxColoring.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

QString repeatedTo(const QString& unit, int size) {
    QString text;
    text.reserve(size + int(unit.size()));
    while (text.size() < size)
        text += unit;
    return text.left(size);
}

struct Kind {
    const char* name;
    std::function<QString(int)> line;
    // The key's part of the line: the units its colouring may read, for a
    // key at at in a line of n.
    std::function<qint64(int n, int at)> part = [](int, int) { return qint64(4096); };
};

qint64 inAWord(int, int) {
    return 3 * 4096;
}

std::vector<Kind> kinds() {
    return {
        {"tag starts without a closing bracket", [](int n) { return repeatedTo(QStringLiteral("<a "), n); }},
        {"PHP starts", [](int n) { return repeatedTo(QStringLiteral("<?php "), n); }},
        {"comment-laden", [](int n) { return commentedPage(n).left(n); }},
        {"minified", [](int n) { return minifiedPage(n).left(n); }},
        // A stretch without a match is searched again around the key only:
        // from the piece it falls in to a piece past it.
        {"one word", [](int n) { return repeatedTo(QStringLiteral("abcdefghij"), n); }, inAWord},
        {"one word in a tag start",
         [](int n) { return QStringLiteral("<img src=") + repeatedTo(QStringLiteral("abcdefghij"), n - 9); },
         inAWord},
        {"long CSS",
         [](int n) {
             return QStringLiteral("<style>") +
                    repeatedTo(QStringLiteral(".c p{color:#333;margin:0 auto;background:url(a.png)}"), n - 7);
         }},
        {"long JS",
         [](int n) {
             return QStringLiteral("<script>") +
                    repeatedTo(QStringLiteral("function f(a,b){for(var i=0;i<a.length;i++){if(a[i]&&b)return\"x\";}}"),
                               n - 8);
         }},
    };
}

// The definitions the tests colour with: the test copy and the one the
// program ships.
std::vector<std::pair<const char*, std::shared_ptr<HighlightDefinition>>> definitions() {
    auto shipped = std::make_shared<HighlightDefinition>();
    EXPECT_TRUE(shipped->loadFromXml(
        QPGlobals::HTMLSyntaxDefinitionText(QStringLiteral("#0000FF"), QStringLiteral("#FF0000"),
                                            QStringLiteral("#008000"), QStringLiteral("#808080"))));
    return {{"test definition", htmlDefinition()}, {"shipped definition", shipped}};
}

struct KeyWork {
    qint64 scanned = 0;   // units the colouring's searches passed over
    qint64 searched = 0;  // units the block markers' searches were given
};

// One key typed at at, the line judged a block end as the key is handled
// and coloured again. The runs and the block flags are those of a fresh
// colouring.
KeyWork keyWork(const HighlightDefinition& html, const QString& text, int at, const QString& typed) {
    Document doc(text);
    const auto line = doc.lines.getLine(0);
    line->Highlight(&html, doc.buffer, nullptr, 0);
    doc.replace(at, 0, typed);
    const qint64 scanned = HighlightDefinition::unitsScanned;
    const qint64 searched = HighlightDefinition::markerUnits;
    line->textIsBlockEnd(html, doc.buffer);
    line->Highlight(&html, doc.buffer, nullptr, 0);
    const KeyWork work{HighlightDefinition::unitsScanned - scanned, HighlightDefinition::markerUnits - searched};
    Document fresh(QString(text).insert(at, typed));
    const auto freshLine = fresh.lines.getLine(0);
    freshLine->Highlight(&html, fresh.buffer, nullptr, 0);
    EXPECT_EQ(describe(line->Words()), describe(freshLine->Words()));
    EXPECT_EQ(line->isBlockStart, freshLine->isBlockStart);
    EXPECT_EQ(line->isBlockEnd, freshLine->isBlockEnd);
    return work;
}

TEST(KeyOnLongLineTest, AKeyColoursItsPartOfTheLine) {
    for (const auto& [name, html] : definitions()) {
        SCOPED_TRACE(name);
        for (const Kind& kind : kinds()) {
            for (const int n : {25000, 100000, 400000}) {
                const QString text = kind.line(n);
                for (const int at : {0, n / 2, n}) {
                    SCOPED_TRACE(QStringLiteral("%1, %2 units, key at %3")
                                     .arg(QLatin1String(kind.name)).arg(n).arg(at).toStdString());
                    EXPECT_LE(keyWork(*html, text, at, QStringLiteral("x")).scanned, kind.part(n, at));
                }
            }
        }
    }
}

// The block markers of a line whose every attempt reads into the next (PHP
// starts six units apart, each looked at up to the next) are judged again
// around a key in its middle, not over the line from its start.
TEST(KeyOnLongLineTest, TheBlockMarkersOfALineOfOverlappingAttemptsAreJudgedAroundTheKey) {
    for (const auto& [name, html] : definitions()) {
        SCOPED_TRACE(name);
        for (const QString& unit : {QStringLiteral("<?php "), QStringLiteral("<a ")}) {
            for (const int n : {25000, 100000, 400000}) {
                SCOPED_TRACE(QStringLiteral("\"%1\", %2 units").arg(unit).arg(n).toStdString());
                EXPECT_LE(keyWork(*html, repeatedTo(unit, n), n / 2, QStringLiteral("x")).searched, 16 * 1024);
            }
        }
    }
}

// A key that puts a unit some context's matches need where the line lacked
// it (the closing bracket of a tag begun far before) colours again from where
// such a match can start: at most about one colouring of the line, not its
// square, with the colours of a fresh colouring.
TEST(KeyOnLongLineTest, AKeyThatLetsAContextMatchAgainColoursFromWhereItCanStart) {
    struct Row {
        QString unit;
        QString typed;
    };
    const std::vector<Row> rows = {{QStringLiteral("<a "), QStringLiteral(">")},
                                   {QStringLiteral("<?php "), QStringLiteral(">")},
                                   {QStringLiteral("<a "), QStringLiteral("<")},
                                   {QStringLiteral("a&b "), QStringLiteral(";")},
                                   {QStringLiteral("x <!- y -"), QStringLiteral("-")}};
    for (const auto& [name, html] : definitions()) {
        SCOPED_TRACE(name);
        for (const Row& row : rows) {
            for (const int n : {25000, 100000}) {
                const QString text = repeatedTo(row.unit, n);
                for (const int at : {0, n / 2, n}) {
                    SCOPED_TRACE(QStringLiteral("\"%1\" in \"%2\", %3 units, at %4")
                                     .arg(row.typed, row.unit).arg(n).arg(at).toStdString());
                    EXPECT_LE(keyWork(*html, text, at, row.typed).scanned, 2 * qint64(n) + 4096);
                }
            }
        }
    }
}

// Random keys on long lines of tag, PHP and comment starts that mostly lack
// their ends: a unit a context needs typed or deleted far from where a
// match of it can start, several keys before the line is coloured again.
// After each round the runs, the context left open and the block flags are
// those of a fresh colouring.
TEST(KeyOnLongLineTest, RandomKeysOnLinesWithoutTheirEndsColourAsAFreshLine) {
    const QStringList pieces = {QStringLiteral("<a "), QStringLiteral("<?php "), QStringLiteral("x "),
                                QStringLiteral("<!-- "), QStringLiteral("a&b "), QStringLiteral("{ ")};
    const QStringList typed = {QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("-"), QStringLiteral(";"),
                               QStringLiteral("&"), QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("}"),
                               QStringLiteral("?")};
    for (const auto& [name, html] : definitions()) {
        SCOPED_TRACE(name);
        for (const unsigned seed : {1u, 2u, 3u}) {
            std::mt19937 random(seed);
            const auto pick = [&](int n) { return int(random() % unsigned(n)); };
            QString text;
            while (text.size() < 12000)
                text += pieces[pick(3) == 0 ? pick(int(pieces.size())) : 0];
            Document doc(text);
            const auto line = doc.lines.getLine(0);
            line->Highlight(html.get(), doc.buffer, nullptr, 0);
            for (int round = 0; round < 80; ++round) {
                for (int e = 1 + pick(3); e > 0; --e) {
                    const int at = pick(int(text.size()) + 1);
                    if (pick(3) == 0 && at < text.size()) {
                        doc.remove(at, 1);
                        text.remove(at, 1);
                    } else {
                        const QString ch = typed[pick(int(typed.size()))];
                        doc.replace(at, 0, ch);
                        text.insert(at, ch);
                    }
                }
                line->textIsBlockEnd(*html, doc.buffer);
                const auto open = line->Highlight(html.get(), doc.buffer, nullptr, 0);
                Document fresh(text);
                const auto freshLine = fresh.lines.getLine(0);
                const auto freshOpen = freshLine->Highlight(html.get(), fresh.buffer, nullptr, 0);
                ASSERT_EQ(describe(line->Words()), describe(freshLine->Words())) << "seed " << seed << ", round " << round;
                ASSERT_EQ(open, freshOpen) << "seed " << seed << ", round " << round;
                ASSERT_EQ(line->isBlockStart, freshLine->isBlockStart) << "seed " << seed << ", round " << round;
                ASSERT_EQ(line->isBlockEnd, freshLine->isBlockEnd) << "seed " << seed << ", round " << round;
            }
        }
    }
}

// Random keys on a line of long words (stretches without a match, each
// longer than the pieces they are searched in, some with characters past
// the 16-bit range) between tags, entities, comments and blanks: a key in a
// word, a unit a context needs typed or deleted there, several keys before
// each colouring. After each round the
// runs, the context left open and the block flags are those of a fresh
// colouring.
TEST(KeyOnLongLineTest, RandomKeysInLongWordsColourAsAFreshLine) {
    const QStringList between = {QStringLiteral(" "), QStringLiteral("<a href=\"x\">"), QStringLiteral("&amp;"),
                                 QStringLiteral("<!-- c -->"), QStringLiteral("<b "), QStringLiteral("\t")};
    const QStringList typed = {QStringLiteral("x"), QStringLiteral(" "), QStringLiteral(">"), QStringLiteral("<"),
                               QStringLiteral("&"), QStringLiteral(";"), QStringLiteral("-"), QStringLiteral("\""),
                               QStringLiteral("ab"), QStringLiteral("\U0001F600"), QStringLiteral("<!--"),
                               QStringLiteral("-->")};
    for (const auto& [name, html] : definitions()) {
        SCOPED_TRACE(name);
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            std::mt19937 random(seed);
            const auto pick = [&](int n) { return int(random() % unsigned(n)); };
            QString text;
            while (text.size() < 40000)
                text += repeatedTo(pick(3) == 0 ? QStringLiteral("ab\U0001F600cd") : QStringLiteral("abcdefghij"),
                                   3000 + pick(12000)) +
                        between[pick(int(between.size()))];
            Document doc(text);
            const auto line = doc.lines.getLine(0);
            line->Highlight(html.get(), doc.buffer, nullptr, 0);
            for (int round = 0; round < 60; ++round) {
                for (int e = 1 + pick(3); e > 0; --e) {
                    // Keys go between characters, never inside a pair of units.
                    int at = pick(int(text.size()) + 1);
                    if (at > 0 && at < text.size() && text[at].isLowSurrogate())
                        --at;
                    if (pick(4) == 0 && at + 2 <= text.size()) {
                        int count = 1 + pick(2);
                        if (at + count < text.size() && text[at + count].isLowSurrogate())
                            ++count;
                        doc.remove(at, count);
                        text.remove(at, count);
                    } else {
                        const QString ch = typed[pick(int(typed.size()))];
                        doc.replace(at, 0, ch);
                        text.insert(at, ch);
                    }
                }
                line->textIsBlockEnd(*html, doc.buffer);
                const auto open = line->Highlight(html.get(), doc.buffer, nullptr, 0);
                Document fresh(text);
                const auto freshLine = fresh.lines.getLine(0);
                const auto freshOpen = freshLine->Highlight(html.get(), fresh.buffer, nullptr, 0);
                ASSERT_EQ(describe(line->Words()), describe(freshLine->Words())) << "seed " << seed << ", round " << round;
                ASSERT_EQ(open, freshOpen) << "seed " << seed << ", round " << round;
                ASSERT_EQ(line->isBlockStart, freshLine->isBlockStart) << "seed " << seed << ", round " << round;
                ASSERT_EQ(line->isBlockEnd, freshLine->isBlockEnd) << "seed " << seed << ", round " << round;
            }
        }
    }
}

}  // namespace
