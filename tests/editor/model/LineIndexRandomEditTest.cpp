#include "ModelTestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Random edits, as the editor control makes them (never inside a surrogate
// pair), must leave the line index exactly as building it afresh would.
TEST(LineIndexRandomEditTest, EveryEditMatchesAFreshIndex) {
    const QStringList pieces = {QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral(" "),
                                QStringLiteral("\t"), QStringLiteral("\r"), QStringLiteral("\n"),
                                QStringLiteral("\r\n"), QString::fromUtf8("\xF0\x9D\x84\x9E")};
    QRandomGenerator random(20261216);
    Document doc(QStringLiteral("start\r\nof the\ntext\r"));
    auto boundary = [&](int offset) {
        while (offset > 0 && !doc.buffer.isCharBoundary(offset))
            --offset;
        return offset;
    };
    for (int round = 0; round < 3000; ++round) {
        const int length = doc.buffer.Length();
        const int offset = boundary(int(random.bounded(length + 1)));
        int removed = 0;
        if (random.bounded(3) != 0 && offset < length)
            removed = boundary(std::min(length, offset + int(random.bounded(6)))) - offset;
        QString inserted;
        const int count = int(random.bounded(3));
        for (int i = 0; i < count; ++i)
            inserted += pieces[int(random.bounded(pieces.size()))];
        if (removed <= 0 && inserted.isEmpty())
            continue;
        if (removed > 0 && inserted.isEmpty())
            doc.remove(offset, removed);
        else
            doc.replace(offset, std::max(removed, 0), inserted);
        const QString text = doc.buffer.getText(0, doc.buffer.Length());
        Document fresh(text);
        ASSERT_EQ(doc.shape(), fresh.shape()) << "round " << round << " text " << text.toStdString();
    }
}

}  // namespace

namespace {

// Runs of edits with no look at the lines in between (as Replace All makes
// them, down the document, or anywhere), then lookups by offset before the
// lines are read: the index must still match a fresh one.
TEST(LineIndexRandomEditTest, RunsOfEditsWithoutReadsMatchAFreshIndex) {
    const QStringList pieces = {QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                QStringLiteral("yz\n"), QString()};
    QRandomGenerator random(20261217);
    QString start;
    for (int i = 0; i < 300; ++i)
        start += QStringLiteral("line %1\n").arg(i);
    Document doc(start);
    for (int round = 0; round < 200; ++round) {
        const bool downwards = round % 2 == 0;
        int offset = downwards ? 0 : doc.buffer.Length();
        for (int edit = 0; edit < 12; ++edit) {
            const int length = doc.buffer.Length();
            offset = downwards ? std::min(length, offset + int(random.bounded(400)))
                               : int(random.bounded(length + 1));
            const int removed = std::min(length - offset, int(random.bounded(3)));
            const QString inserted = pieces[int(random.bounded(pieces.size()))];
            if (removed == 0 && inserted.isEmpty())
                continue;
            // Never between a CR and its LF, as the editor never edits there.
            if (offset > 0 && doc.buffer.charAt(offset - 1) == QLatin1Char('\r') &&
                doc.buffer.charAt(offset) == QLatin1Char('\n'))
                continue;
            if (doc.buffer.charAt(offset + removed - 1) == QLatin1Char('\r') &&
                doc.buffer.charAt(offset + removed) == QLatin1Char('\n'))
                continue;
            doc.replace(offset, removed, inserted);
            offset += int(inserted.size());
        }
        const QString text = doc.buffer.getText(0, doc.buffer.Length());
        Document fresh(text);
        // Lookups first, while offsets may still be owed.
        for (int probe = 0; probe <= text.size(); probe += 97)
            ASSERT_EQ(doc.lines.getLineNumberForOffset(probe), fresh.lines.getLineNumberForOffset(probe))
                << "round " << round << " offset " << probe;
        ASSERT_EQ(doc.shape(), fresh.shape()) << "round " << round;
    }
}

}  // namespace
