#pragma once

#include "LineGraphics.h"

#include <QFont>
#include <QHash>
#include <QFontMetricsF>

class QPainter;
class QPaintDevice;

// LineGraphics over a QPainter. The font family and pixel size are the
// field's; bold, italic and underline change per segment.
class PainterGraphics : public LineGraphics {
public:
    PainterGraphics(QPainter& painter, const QString& fontName, int fontSize);

    // The font a field's font name and pixel size stand for: "System" (or
    // no name, or "SmallSystem") is the system's fixed-pitch font; size 0
    // keeps the font's own size.
    static QFont fontFor(const QString& fontName, int fontSize);

    QString textFont() const override { return mFontName; }
    int textSize() const override { return mFontSize; }
    void setBold(bool value) override;
    void setItalic(bool value) override;
    void setUnderline(bool value) override;
    RgbColor foreColor() const override { return mColor; }
    void setForeColor(RgbColor color) override;
    double stringWidth(const QString& text) override;
    int textHeight() override;
    int textAscent() override;
    void drawString(const QString& text, int x, int y) override;
    void fillRect(int x, int y, int width, int height) override;
    void drawPicture(const QImage& picture, int x, int y) override;
    int width() const override;
    int height() const override;
    RgbColor highlightColor() const override;

    // Strings and characters measured by every surface so far, widths
    // already known not counted (a seam for counting a paint's work).
    static inline qint64 stringsMeasured = 0;
    static inline qint64 charactersMeasured = 0;

private:
    void applyFont();

    QPainter& painter;
    QString mFontName;
    int mFontSize;
    QFont font;
    RgbColor mColor = 0;
    // The widths already measured in the current font; found on first use.
    QHash<QString, double>* widths = nullptr;
};
