#pragma once

#include "RgbColor.h"

#include <QImage>
#include <QString>

// The drawing surface as a text line uses it: the editor control wraps its
// painter (PainterGraphics), tests use a fake.
class LineGraphics {
public:
    virtual ~LineGraphics() = default;

    virtual QString textFont() const = 0;
    virtual int textSize() const = 0;
    virtual void setBold(bool value) = 0;
    virtual void setItalic(bool value) = 0;
    virtual void setUnderline(bool value) = 0;
    virtual RgbColor foreColor() const = 0;
    virtual void setForeColor(RgbColor color) = 0;

    virtual double stringWidth(const QString& text) = 0;
    virtual int textHeight() = 0;
    virtual int textAscent() = 0;
    // Draws with the baseline starting at (x, y), without wrapping.
    virtual void drawString(const QString& text, int x, int y) = 0;
    virtual void fillRect(int x, int y, int width, int height) = 0;
    virtual void drawPicture(const QImage& picture, int x, int y) = 0;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // The system's selection highlight colour.
    virtual RgbColor highlightColor() const = 0;
};
