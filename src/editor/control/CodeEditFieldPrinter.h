#pragma once

#include "editor/model/RgbColor.h"

#include <QString>
#include <optional>
#include <utility>

class GapBuffer;
class LineManager;
class QPainter;

// Prints an editor's lines, coloured as on screen, into rectangles of
// pages. The caller prints a page, then calls again from the line after the
// one returned, until the last line is printed.
class CodeEditFieldPrinter {
public:
    CodeEditFieldPrinter(QPainter& g, const GapBuffer& buffer, LineManager& lines,
                         RgbColor defaultColor, bool displayInvisible, const QString& fontName,
                         int fontSize);

    // Prints lines first..last (all lines without a range) into the
    // rectangle and returns the index of the last line printed: a line whose
    // rows do not fit in what is left waits for the next page, except the
    // call's first line, which is printed clipped. -1 without a surface.
    int DrawBlock(int x, int y, int width, int height, std::optional<std::pair<int, int>> lineRange,
                  bool wrap, bool printLineNumbers);

private:
    QPainter* g;
    const GapBuffer& TextStorage;
    LineManager& lines;
    RgbColor defaultColor;
    bool displayInvisible;
    QString fontName;
    int fontSize;
};
