// A search over a whole line leaves out the contexts that can no longer
// match from where it starts (every match of theirs holds a unit the rest of
// the line lacks), once the line has taken many searches: the colouring is
// the one every context's search gives.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The same definition with one more context, last, that never matches and
// holds a verb: its searches leave no context out.
std::shared_ptr<HighlightDefinition> withNothingLeftOut(const QString& xml) {
    QString text = xml;
    text.replace(QStringLiteral("</contexts>"),
                 QStringLiteral("<highlightContext name=\"Never\" highlightColor=\"#0\">"
                                "<entryRegEx>(*FAIL)x</entryRegEx></highlightContext></contexts>"));
    auto definition = std::make_shared<HighlightDefinition>();
    return definition->loadFromXml(text) ? definition : nullptr;
}

struct Colouring {
    QStringList runs;
    HighlightContext::Ptr open;
};

Colouring colour(const HighlightDefinition& definition, const QString& line) {
    std::vector<TextSegment> runs;
    const auto open = definition.highlight(line, runs, nullptr);
    return {describe(runs), open};
}

TEST(ContextsLeftOutTest, LinesColourAsWithEveryContextSearched) {
    const auto html = htmlDefinition();
    const auto every = withNothingLeftOut(htmlDefinitionText());
    ASSERT_TRUE(html && every);
    ASSERT_EQ(every->Contexts().size(), html->Contexts().size() + 1);
    const auto same = [&](const QString& line) {
        const Colouring a = colour(*html, line), b = colour(*every, line);
        ASSERT_EQ(a.runs, b.runs) << line.left(200).toStdString();
        ASSERT_EQ(a.open ? a.open->Name() : QString(), b.open ? b.open->Name() : QString());
    };
    // Long lines whose every tag start or comment start lacks its end.
    for (const QString& unit : {QStringLiteral("a<b "), QStringLiteral("<div class=\"c\" "),
                                QStringLiteral("<?php if ($a) "), QStringLiteral("x <!- y -"),
                                QStringLiteral("<p>lorem <!-- c --> ipsum</p>")}) {
        same(unit.repeated(3000));
        same(unit.repeated(3000) + QStringLiteral(">"));
        same(QStringLiteral("<i>") + unit.repeated(3000) + QStringLiteral("\r"));
    }
    // Random lines of many searches (contexts are left out once a line has
    // taken many): the last of a context's units anywhere, or missing.
    const QStringList pieces = {QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<!--"),
                                QStringLiteral("-->"), QStringLiteral("\""), QStringLiteral("'"),
                                QStringLiteral("="), QStringLiteral("a"), QStringLiteral(" "),
                                QStringLiteral("&amp;"), QStringLiteral("-"), QStringLiteral("\t"),
                                QStringLiteral("<?"), QStringLiteral("?>"), QStringLiteral("\r\n")};
    std::mt19937 random(64);
    for (int round = 0; round < 1500; ++round) {
        QString line;
        for (int k = 100 + int(random() % 400u); k > 0; --k)
            line += pieces[int(random() % unsigned(pieces.size()))];
        same(line);
    }
}

}  // namespace
