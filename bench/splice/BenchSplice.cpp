// Splices 16,000 changes into a 368 KB ISO-2022-JP page (a link target
// rewritten on every line, each line shifting into JIS X 0208 and back),
// and the same changes into the same text in Shift_JIS, as the link
// updater and Replace All do: the changed ranges found, then written.
//   bench-splice
// Prints "iso2022-splice-16k: N ms", "shift_jis-splice-16k: N ms" and the
// ratio of the two (goal at most 2.0), best of five runs each.
#include "core/PageSplice.h"
#include "core/TextEncoding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kLines = 16000;

// The best time of five splices, in ms; the program ends when the result
// does not read as the edited text.
qint64 bestSplice(const char* set, const QString& oldText, const QString& newText) {
    const PageCharSet page{QString::fromLatin1(set), QString::fromLatin1(set), false};
    const QByteArray bytes = QPGlobals::EncodeIcuText(page.icuName, oldText).bytes;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const QList<PageSplice::Range> ranges = PageSplice::changedRanges(oldText, newText);
        const PageEncoded out = PageSplice::replaceRanges(bytes, page, oldText, ranges);
        best = std::min(best, timer.elapsed());
        if (ranges.size() != kLines || !out.ok ||
            QPGlobals::DecodeIcuText(page.icuName, out.bytes) != newText) {
            std::fprintf(stderr, "%s: the splice is wrong\n", set);
            std::exit(1);
        }
        if (run == 0)
            std::fprintf(stderr, "%s: %lld bytes, %lld ranges\n", set, qlonglong(bytes.size()),
                         qlonglong(ranges.size()));
    }
    return std::max<qint64>(best, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // 23 bytes a line in ISO-2022-JP: 16,000 lines make 368 KB.
    const QString line = QString::fromUtf8("<a href=\"p\">\xE6\x97\xA5\xE6\x9C\xAC\n");
    const QString oldText = line.repeated(kLines);
    QString newText = oldText;
    newText.replace(QStringLiteral("\"p\""), QStringLiteral("\"q\""));
    const qint64 iso = bestSplice("ISO-2022-JP", oldText, newText);
    const qint64 sjis = bestSplice("Shift_JIS", oldText, newText);
    std::printf("iso2022-splice-16k: %lld ms\n", qlonglong(iso));
    std::printf("shift_jis-splice-16k: %lld ms\n", qlonglong(sjis));
    std::printf("ratio: %.1fx (goal at most 2.0)\n", double(iso) / double(sjis));
    return 0;
}
