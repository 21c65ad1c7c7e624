#include "web/PrintGrant.h"

#include <QVariantList>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

// The grant follows the document's markup and the pages it lays out, up to
// a ceiling no measure raises; elements alone buy nothing.
TEST(PrintGrantTest, GrantFollowsMarkupAndPagesUpToTheCeiling) {
    const PrintGrant::Rates rates{30000, 30000, 1000, 600000};
    constexpr qint64 MB = 1024 * 1024;
    struct Case {
        const char* name;
        PrintGrant::Measure measure;
        int granted;
    } const cases[] = {
        {"nothing measured", {0, 0}, 30000},
        {"a short page", {MB / 8, 3}, 30000 + 3750 + 3000},
        // 20,000 empty elements that each break a page and blur in print:
        // their markup and the one page they lay out on screen.
        {"20,000 empty elements", {20000 * 21, 1}, 30000 + 12016 + 1000},
        {"100,000 cheap elements", {100000 * 7, 2}, 30000 + 20027 + 2000},
        {"a long document", {4 * MB, 300}, 30000 + 120000 + 300000},
        {"a page as tall as a million pages", {1000, 1000000}, 600000},
        {"a terabyte of markup", {qint64(1) << 40, 0}, 600000},
        {"the most of both", {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()}, 600000},
        {"a negative measure", {-5 * MB, -7}, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintGrant::grantMs(c.measure, rates), c.granted);
    }
    // A step's own limit above the ceiling stays; no ceiling lets the
    // allowance grow.
    EXPECT_EQ(PrintGrant::grantMs({MB, 100}, {700000, 30000, 1000, 600000}), 700000);
    EXPECT_EQ(PrintGrant::grantMs({MB, 1000}, {1000, 30000, 1000, 0}), 1000 + 30000 + 1000000);
}

// The measuring script's answer as the engine hands it back; anything else
// measures nothing.
TEST(PrintGrantTest, MeasureReadsOnlyTheScriptsAnswer) {
    struct Case {
        const char* name;
        QVariant answer;
        qint64 bytes, pages;
    } const cases[] = {
        {"an answer", QVariantList{1234.0, 5.0}, 1234, 5},
        {"not a list", QVariant(QStringLiteral("9999999")), 0, 0},
        {"one number", QVariantList{99.0}, 0, 0},
        {"three numbers", QVariantList{1.0, 2.0, 3.0}, 0, 0},
        {"not numbers", QVariantList{QStringLiteral("a"), QVariant()}, 0, 0},
        {"not finite", QVariantList{std::numeric_limits<double>::infinity(), std::nan("")}, 0, 0},
        {"negative", QVariantList{-1.0, -2.0}, 0, 0},
        {"huge", QVariantList{1e300, 1e300}, qint64(1e15), qint64(1e15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintGrant::Measure m = PrintGrant::measureOf(c.answer);
        EXPECT_EQ(m.bytes, c.bytes);
        EXPECT_EQ(m.pages, c.pages);
    }
}
