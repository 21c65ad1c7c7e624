/*
 * Checks that a page layout written as text reads back the same, and that text in another form or
 * with values out of range gives no layout.
 */
#include "core/PageSetupText.h"

#include <QPageSize>
#include <QStringList>
#include <gtest/gtest.h>

TEST(PageSetupText, WritesAndReadsBack) {
    // Four different margins, so two fields in the wrong order would fail the comparisons below.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                             QMarginsF(12.7, 10, 5.5, 20), QPageLayout::Millimeter);
    const QString text = PageSetupText::write(layout);
    // Six fields: page size id, orientation (1 is landscape), then left, top, right and bottom
    // margins in millimetres.
    EXPECT_EQ(text, QString("%1;1;12.7;10;5.5;20").arg(int(QPageSize::A4)));
    const auto back = PageSetupText::parse(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pageSize().id(), QPageSize::A4);
    EXPECT_EQ(back->orientation(), QPageLayout::Landscape);
    EXPECT_EQ(back->margins(QPageLayout::Millimeter), QMarginsF(12.7, 10, 5.5, 20));
    EXPECT_EQ(PageSetupText::write(*back), text);
}

TEST(PageSetupText, RefusesWhatItDidNotWrite) {
    const QString letter = QString::number(int(QPageSize::Letter));
    // The margin rows start from a valid size and orientation, so only the margins can cause the
    // refusal. In the last, 150 + 150 mm exceeds Letter's 215.9 mm width.
    const QStringList refused = {
        "",
        "AQAAAAEAAAA=",  // a binary record in Base64, as another program keeps it
        letter + ";0;10;10;10",
        letter + ";0;10;10;10;10;10",
        "x;0;10;10;10;10",
        "-1;0;10;10;10;10",
        "9999;0;10;10;10;10",
        QString::number(int(QPageSize::Custom)) + ";0;10;10;10;10",
        letter + ";2;10;10;10;10",
        letter + ";0;-1;10;10;10",
        letter + ";0;ten;10;10;10",
        letter + ";0;nan;10;10;10",
        letter + ";0;150;10;150;10",  // no room left across the page
    };
    for (const QString& text : refused)
        EXPECT_FALSE(PageSetupText::parse(text).has_value()) << text.toStdString();
    // Zero is the lowest margin accepted; -1 is refused above.
    EXPECT_TRUE(PageSetupText::parse(letter + ";0;0;0;0;0").has_value());
}
