// A block marker judged after an edit of a long line, through the proof kept
// from the text before it, says what a search of the whole new text says.
// An attempt that reads to the line's end is judged again by the
// alternatives that can still match there: one whose every match holds a
// unit the line lacks from there on is not tried, so an edit that brings no
// such unit reads only the text around it.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString escaped(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

std::shared_ptr<HighlightDefinition> withBlockEnd(const QString& marker) {
    auto definition = std::make_shared<HighlightDefinition>();
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<highlightDefinition version=\"1.1\"><name>M</name>"
                                       "<blockStartMarker indent=\"1\">\\{\\{</blockStartMarker>"
                                       "<blockEndMarker>%1</blockEndMarker>"
                                       "<contexts defaultColor=\"#0\" caseSensitive=\"yes\"></contexts>"
                                       "</highlightDefinition>")
                            .arg(escaped(marker));
    return definition->loadFromXml(xml) ? definition : nullptr;
}

LineText over(const QString& text) {
    return {int(text.size()), [&text](int from, int to) { return QStringView(text).mid(from, to - from); }};
}

struct MarkerRow {
    const char* name;
    QString marker;
    // What lines are made of, and what edits type; rare ones now and then.
    QStringList pieces, rare;
    // Whether an edit that types none of the rare pieces on a line without
    // them reads only around itself.
    bool bounded;
};

void PrintTo(const MarkerRow& row, std::ostream* out) {
    *out << row.name;
}

const QStringList kPlain = {QStringLiteral("a"), QStringLiteral("b "), QStringLiteral("<p>"),
                            QStringLiteral("x"), QStringLiteral("-"), QStringLiteral("c")};

class MarkerEdits : public testing::TestWithParam<MarkerRow> {};

TEST_P(MarkerEdits, AJudgementAfterAnEditIsTheWholeTextsAndReadsAroundIt) {
    const MarkerRow& row = GetParam();
    const auto definition = withBlockEnd(row.marker);
    ASSERT_TRUE(definition);
    ASSERT_TRUE(definition->SupportsCodeBlocks());
    std::mt19937 random(63);
    const auto piece = [&](bool rareToo) {
        if (rareToo && random() % 5u == 0)
            return row.rare[int(random() % unsigned(row.rare.size()))];
        return row.pieces[int(random() % unsigned(row.pieces.size()))];
    };
    int matched = 0, rounds = 0;
    for (int line = 0; line < 12; ++line) {
        // Half the lines start without any rare piece.
        const bool clean = line % 2 == 0;
        QString text;
        while (text.size() < 40000 + int(random() % 20000u))
            text += piece(!clean);
        MarkerProof proof;
        bool was = definition->isBlockEnd(text);
        ASSERT_EQ(definition->isBlockEnd(over(text), &proof, nullptr), was);
        for (int step = 0; step < 60; ++step, ++rounds) {
            const bool hasRare = std::any_of(row.rare.begin(), row.rare.end(),
                                             [&](const QString& r) { return text.contains(r); });
            // Mostly far from the line's start; a typed rare piece is
            // taken out again a few steps later.
            const int from = int(random() % unsigned(text.size() + 1));
            const int removed = random() % 3u == 0 ? std::min(int(random() % 4u), int(text.size()) - from) : 0;
            QString added;
            for (int k = int(random() % 3u); k > 0; --k)
                added += piece(!clean || step % 10 == 3);
            if (step % 10 == 6 && hasRare) {
                // Delete the last rare piece.
                int at = -1;
                QString which;
                for (const QString& r : row.rare) {
                    const int found = int(text.lastIndexOf(r));
                    if (found > at) {
                        at = found;
                        which = r;
                    }
                }
                text.remove(at, which.size());
                const TextEdit edit{at, at + int(which.size()), -int(which.size())};
                const bool expected = definition->isBlockEnd(text);
                ASSERT_EQ(definition->isBlockEnd(over(text), &proof, &edit), expected) << "step " << step;
                matched += expected;
                was = expected;
                continue;
            }
            text.replace(from, removed, added);
            const TextEdit edit{from, from + removed, int(added.size()) - removed};
            const bool expected = definition->isBlockEnd(text);
            const qint64 units = HighlightDefinition::markerUnits;
            ASSERT_EQ(definition->isBlockEnd(over(text), &proof, &edit), expected)
                << "line " << line << ", step " << step << ": " << added.toStdString() << " at " << from;
            const qint64 read = HighlightDefinition::markerUnits - units;
            matched += expected;
            const bool rareNow = std::any_of(row.rare.begin(), row.rare.end(),
                                             [&](const QString& r) { return text.contains(r); });
            // (A match the edit broke has the line searched again.)
            if (row.bounded && !hasRare && !rareNow && !was && !expected && from > 8192) {
                EXPECT_LE(read, 32 * 1024) << "line " << line << ", step " << step;
            }
            was = expected;
        }
    }
    // Both outcomes are met.
    EXPECT_GT(matched, rounds / 20);
    EXPECT_LT(matched, rounds - rounds / 20);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, MarkerEdits,
    testing::Values(
        // The first brace of the line closes: decided by the line's first
        // brace, so on a line without one the attempt reads to its end.
        MarkerRow{"FirstBraceCloses", QStringLiteral("^[^{}]*+\\}"), kPlain,
                  {QStringLiteral("}"), QStringLiteral("{")}, true},
        // Laid out with (?x), a comment holding "|" and "(", alternatives
        // in a group that alone makes up the expression.
        MarkerRow{"LaidOutInAGroup",
                  QStringLiteral("(?x)\n(  <p> \\s* x \\| y    # one ( with a | in a comment\n"
                                 "  | ^ [^;]*+ ;;  )"),
                  kPlain + QStringList{QStringLiteral("<p> x")}, {QStringLiteral(";"), QStringLiteral("|y")}, true},
        // A setting made in one alternative holds in the ones after it: the
        // blank before "%" is layout, and "#!" a comment.
        MarkerRow{"SettingCarriedOn", QStringLiteral("c-(?x) z |^[^%]*+ % #!"), kPlain,
                  {QStringLiteral("%"), QStringLiteral(" %"), QStringLiteral("c-z")}, true},
        // A class holding "|" and "(", and (?i) before the alternatives.
        MarkerRow{"ClassesAndCase", QStringLiteral("(?i)[|(]Q|^[^@]*+@"), kPlain,
                  {QStringLiteral("@"), QStringLiteral("|q"), QStringLiteral("(Q")}, true},
        // A look to the line's end, then a lazy run to the unit.
        MarkerRow{"LookToTheEnd", QStringLiteral("^(?!.*zz).*?&"), kPlain,
                  {QStringLiteral("&")}, true},
        // A reference ties the alternatives together: the expression is
        // not taken apart, and is still judged rightly.
        MarkerRow{"ReferenceKeepsItWhole", QStringLiteral("(b)\\1x|^[^~]*+~"), kPlain,
                  {QStringLiteral("~"), QStringLiteral("bbx")}, false},
        // Captures inside a capturing group around it all.
        MarkerRow{"CapturesInside", QStringLiteral("((x)-(q)|^[^=]*+(=))"), kPlain,
                  {QStringLiteral("="), QStringLiteral("x-q")}, true}),
    [](const testing::TestParamInfo<MarkerRow>& info) { return std::string(info.param.name); });

// Edits that bring the unit an alternative needs back into reach, one by
// one, each judged through the proof and against the whole text.
struct EditsRow {
    const char* name;
    QString marker, text;
    struct Edit {
        QString find;  // the last place of this
        QString with;
    };
    std::vector<Edit> edits;
    bool last;  // the outcome after the last edit
};

void PrintTo(const EditsRow& row, std::ostream* out) {
    *out << row.name;
}

class MarkerEditRun : public testing::TestWithParam<EditsRow> {};

TEST_P(MarkerEditRun, EachStepIsJudgedAsTheWholeText) {
    const EditsRow& row = GetParam();
    const auto definition = withBlockEnd(row.marker);
    ASSERT_TRUE(definition);
    QString text = row.text;
    MarkerProof proof;
    ASSERT_EQ(definition->isBlockEnd(over(text), &proof, nullptr), definition->isBlockEnd(text));
    bool outcome = false;
    for (const EditsRow::Edit& e : row.edits) {
        const int at = int(text.lastIndexOf(e.find));
        ASSERT_GE(at, 0);
        text.replace(at, e.find.size(), e.with);
        const TextEdit edit{at, at + int(e.find.size()), int(e.with.size() - e.find.size())};
        outcome = definition->isBlockEnd(over(text), &proof, &edit);
        ASSERT_EQ(outcome, definition->isBlockEnd(text)) << e.find.toStdString() << " made " << e.with.toStdString();
    }
    EXPECT_EQ(outcome, row.last);
}

const QString kPad = QStringLiteral("ab <p> ").repeated(1000);

INSTANTIATE_TEST_SUITE_P(
    Runs, MarkerEditRun,
    testing::Values(
        // The last "}" goes, so the one before it is the last; then the "{"
        // before both goes, and the line's first brace closes.
        EditsRow{"AnEarlierUnitStaysInReckoning", QStringLiteral("^[^{}]*+\\}"),
                 kPad + QStringLiteral("{") + kPad + QStringLiteral("}") + kPad + QStringLiteral("}") + kPad,
                 {{QStringLiteral("}"), QString()}, {QStringLiteral("{"), QString()}}, true},
        // A letter with another case is no unit: a "Q" typed far along the
        // line makes the second alternative match at its start.
        EditsRow{"ALetterIsNoUnit", QStringLiteral("^[^@]*+@|(?i)^\\(.*q"), QStringLiteral("(") + kPad,
                 {{QStringLiteral("<p>"), QStringLiteral("<Q>")}}, true},
        // The second alternative's units are read with (?x) on: "%", not
        // the "!" of its comment.
        EditsRow{"UnitsReadWithTheSettings", QStringLiteral("c-(?x) z |^[^%]*+ % #!"), kPad,
                 {{QStringLiteral("<p>"), QStringLiteral("<%>")}}, true},
        // The unit comes back only after the attempt's first brace.
        EditsRow{"AUnitPastTheDecidingBrace", QStringLiteral("^[^{}]*+\\}"), kPad + QStringLiteral("{") + kPad,
                 {{QStringLiteral("<p>"), QStringLiteral("}")}}, false}),
    [](const testing::TestParamInfo<EditsRow>& info) { return std::string(info.param.name); });

}  // namespace
