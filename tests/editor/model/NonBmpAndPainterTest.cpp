/*
 * Checks that a character stored as two UTF-16 units stays whole when a line is split, shown,
 * measured and edited, and that painting through a real QPainter marks an image. Offsets and
 * lengths count units, so one clef moves what follows by two.
 */
#include "ModelTestSupport.h"

#include "editor/model/PainterGraphics.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QString kClef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // U+1D11E: two UTF-16 units

TEST(NonBmpTextTest, SegmentsAndDisplayKeepPairsWhole) {
    Document doc(QStringLiteral("a") + kClef + QStringLiteral(" b\n") + kClef);
    const auto line = doc.lines.getLine(0);
    line->ParseLine(doc.buffer, 0);
    // The letter and the pair form one run of three units, so the space starts at 3, b at 4 and
    // the line end at 5.
    EXPECT_EQ(describe(line->Words()), QStringList({"0,3,0,#0", "3,1,1,#0", "4,1,0,#0", "5,1,3,#0"}));
    EXPECT_EQ(line->CharToDisplayAt(doc.buffer, 1, false), kClef);
    EXPECT_EQ(doc.shape(), QStringList({"0,6,1", "6,2,0"}));
    FakeGraphics g;
    EXPECT_EQ(line->TextWidth(doc.buffer, g, false, 3), 3 * 7);  // "a" and the pair, as drawn
}

TEST(NonBmpTextTest, EditsAroundPairsKeepTheIndex) {
    Document doc(kClef + QStringLiteral("\n") + kClef);
    doc.replace(2, 0, kClef);      // a pair typed behind a pair
    doc.replace(0, 2, QString());  // a pair deleted
    doc.replace(2, 0, QStringLiteral("x"));
    EXPECT_EQ(doc.buffer.getText(0, doc.buffer.Length()), kClef + QStringLiteral("x\n") + kClef);
    // The index edited in steps must equal one built afresh from the final text.
    EXPECT_EQ(doc.shape(), Document(doc.buffer.getText(0, doc.buffer.Length())).shape());
}

TEST(PainterGraphicsTest, DrawsAndMeasuresWithAFont) {
    QImage image(300, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PainterGraphics g(painter, QStringLiteral("DejaVu Sans Mono"), 14);
    // Real font metrics vary between machines, so only relations are checked, not exact widths.
    EXPECT_GT(g.stringWidth(QStringLiteral("abc")), g.stringWidth(QStringLiteral("a")));
    EXPECT_GT(g.textHeight(), 0);
    EXPECT_EQ(g.width(), 300);
    Document doc(QStringLiteral("<b>bold</b> text"));
    const auto line = doc.lines.getLine(0);
    line->Highlight(htmlDefinition().get(), doc.buffer, nullptr, 0);
    line->Paint(doc.buffer, g, 2, 20, 0, false, true);
    painter.end();
    EXPECT_GT(line->TotalWidth(), 0);
    // One pixel that is not white is enough; the search stops there.
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);
}

}  // namespace
