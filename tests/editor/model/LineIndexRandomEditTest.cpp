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
