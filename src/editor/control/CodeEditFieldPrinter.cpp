/*
 * Prints a run of editor lines through a painter, top to bottom, with one baseline carried from
 * line to line. Each line is painted twice: first on a two-pixel scratch image to learn how many
 * rows it takes, then on the page once it is known to fit. The returned index lets the caller
 * start the next page at the line after it.
 */
#include "CodeEditFieldPrinter.h"

#include "editor/model/LineManager.h"
#include "editor/model/PainterGraphics.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

// Keeps the painter's address and references to the buffer and lines, so all three must outlive
// the printer.
CodeEditFieldPrinter::CodeEditFieldPrinter(QPainter& g, const GapBuffer& buffer, LineManager& lines,
                                           RgbColor defaultColor, bool displayInvisible,
                                           const QString& fontName, int fontSize)
    : g(&g),
      TextStorage(buffer),
      lines(lines),
      defaultColor(defaultColor),
      displayInvisible(displayInvisible),
      fontName(fontName),
      fontSize(fontSize) {}

int CodeEditFieldPrinter::DrawBlock(int x, int y, int width, int height,
                                    std::optional<std::pair<int, int>> lineRange, bool wrap,
                                    bool printLineNumbers) {
    if (!g || !g->isActive())
        return -1;
    const int first = lineRange ? lineRange->first : 0;
    const int last = lineRange ? lineRange->second : lines.Count() - 1;
    PainterGraphics pg(*g, fontName, fontSize);
    // Counts the rows a line takes without drawing it.
    QImage scratch(2, 2, QImage::Format_RGB32);
    QPainter scratchPainter(&scratch);
    PainterGraphics measure(scratchPainter, fontName, fontSize);
    const int h = pg.textHeight();
    const int a = pg.textAscent();
    int bottom = y + height;
    if (g->device())
        bottom = std::min(bottom, g->device()->height());
    // Sized for the widest number in the range: if last is 99, room is made for "100." plus 4
    // pixels.
    const int gw = printLineNumbers ? int(pg.stringWidth(QString::number(last + 1) + QLatin1Char('.')) + 4) : 0;
    int baseline = y + a;
    for (int i = first; i <= last; ++i) {
        const auto line = lines.getLine(i);
        if (!line)
            continue;
        const int rows = line->PrinterPaint(TextStorage, measure, x + gw, baseline, width - gw,
                                            defaultColor, displayInvisible, wrap);
        const int top = baseline - a;
        // With h 15 and 100 pixels from y 0, the seventh single-row line would end at 105, so the
        // sixth is returned.
        if (i != first && top + h * rows > bottom)
            return i - 1;
        g->save();
        g->setClipRect(x, y, width, bottom - y);
        line->PrinterPaint(TextStorage, pg, x + gw, baseline, width - gw, defaultColor,
                           displayInvisible, wrap);
        if (printLineNumbers) {
            const QString number = QString::number(i + 1);
            pg.setBold(false);
            pg.setItalic(false);
            pg.setUnderline(false);
            pg.setForeColor(0x888888);
            const int nx = int(x + gw - pg.stringWidth(number + QLatin1Char('.')) - 2);
            pg.drawString(number, nx, baseline);
            g->setPen(QColor(0xCC, 0xCC, 0xCC));
            g->drawLine(x + gw - 2, top, x + gw - 2, top + h * rows);
        }
        g->restore();
        baseline += h * rows;
        // The page is exactly full or the first line overran it.
        if (baseline - a >= bottom)
            return i;
    }
    return last;
}
