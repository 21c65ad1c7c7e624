// Colours a generated HTML file from scratch with the program's HTML
// definition, and times the model's work for one typed character at the top
// of a 20,000-line page.
//   bench-highlight DEFINITION.xml HTMLFILE
// Prints "ours: N ms" and "keystroke: N us".
#include "../BenchSupport.h"
#include "editor/model/GapBuffer.h"
#include "editor/model/HighlightDefinition.h"
#include "editor/model/LineHighlighter.h"
#include "editor/model/LineManager.h"
#include "editor/model/UndoManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace {

// Meets both interfaces with empty answers, so the highlighter and the undo steps can be built
// without an editor widget and the times hold the model's work alone.
class Owner : public HighlighterOwner, public UndoTarget {
public:
    bool EnableLineFoldings() const override { return false; }
    void InvalidateLine(int) override {}
    void Insert(int, const QString&) override {}
    void Replace(int, int, const QString&, int) override {}
    void Remove(int, int, bool) override {}
    int TextLength() const override { return 0; }
    int CaretPos() const override { return 0; }
    void setSelStart(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-highlight DEFINITION.xml HTMLFILE\n");
        return 2;
    }
    auto definition = std::make_shared<HighlightDefinition>();
    if (!definition->loadFromXml(readFile(argv[1]))) {
        std::fprintf(stderr, "the definition did not load\n");
        return 1;
    }
    const QString text = readFile(argv[2]);
    auto owner = std::make_shared<Owner>();

    // Colouring from scratch: buffer, line index and every line coloured.
    qint64 best = -1;
    int lineCount = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        // Built anew in each round so that no colouring carries over. They are destroyed after the
        // time is read, so freeing them is not counted.
        GapBuffer buffer;
        buffer.setText(text);
        LineManager lines(buffer, 4);
        lines.setText(text);
        auto changed = std::make_shared<ChangedLines>();
        for (int i = 0; i < lines.Count(); ++i)
            changed->insert(i);
        LineHighlighter highlighter(owner, definition, changed, buffer, lines);
        highlighter.runToEnd();
        const qint64 ms = clock.elapsed();
        // The shortest round counts, as the one least disturbed by other work on the machine: 120,
        // 100 and 110 ms give 100. A value of -1 means no round has finished yet.
        best = best < 0 ? ms : std::min(best, ms);
        lineCount = lines.Count();
    }
    std::printf("ours: %lld ms (%d lines)\n", static_cast<long long>(best), lineCount);

    // One typed character at the top of a 20,000-line page.
    QStringList pageLines;
    for (int i = 0; i < 20000; ++i)
        pageLines << QStringLiteral("<p class=\"c%1\">Line %1 of the page &amp; its <b>words</b></p>").arg(i);
    const QString page = pageLines.join(QLatin1Char('\n'));
    GapBuffer buffer;
    buffer.setText(page);
    LineManager lines(buffer, 4);
    lines.setText(page);
    // Goes from top to bottom because each line is coloured from the Context of the line above;
    // where there is none, nullptr is passed.
    for (int i = 0; i < lines.Count(); ++i) {
        const auto above = lines.getLine(i - 1);
        lines.getLine(i)->Highlight(definition.get(), buffer, above ? above->Context : nullptr, 0);
    }
    UndoManager undo;
    const int strokes = 2000;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < strokes; ++k) {
        // Offsets run from 3 to 7, inside the first line, and the typed letters add no line end.
        // That line grows by one character a stroke, 2000 in all.
        const int offset = 3 + (k % 5);
        const QString typed(QLatin1Char('a' + k % 26));
        undo.Push(std::make_shared<UndoableReplace>(owner, offset, QString(), typed, offset, 1));
        // Buffer and line index take the same change before the line is looked up and coloured,
        // since both must describe the same text.
        buffer.replace(offset, 0, typed);
        lines.replace(offset, 0, typed);
        const int index = lines.getLineNumberForOffset(offset);
        // The edited line is the first, so there is no context from above to pass. Lines below are
        // not coloured again.
        lines.getLine(index)->Highlight(definition.get(), buffer, nullptr, 0);
    }
    // The mean per stroke: 50,000,000 ns make 50,000 us, or 25 us for each of 2000 strokes.
    const double us = clock.nsecsElapsed() / 1000.0 / strokes;
    std::printf("keystroke: %.0f us\n", us);
    return 0;
}
