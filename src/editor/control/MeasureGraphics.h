#pragma once

#include "editor/model/LineGraphics.h"

#include <QFont>
#include <QFontMetricsF>

// A LineGraphics that only measures: the field's scratch surface for text
// widths and heights, with the same fonts and metrics as PainterGraphics.
class MeasureGraphics : public LineGraphics {
public:
    MeasureGraphics(const QString& fontName, int fontSize);

    QString textFont() const override { return mFontName; }
    int textSize() const override { return mFontSize; }
    void setBold(bool value) override;
    void setItalic(bool value) override;
    void setUnderline(bool value) override;
    RgbColor foreColor() const override { return mColor; }
    void setForeColor(RgbColor color) override { mColor = color; }
    double stringWidth(const QString& text) override { return metrics.horizontalAdvance(text); }
    int textHeight() override { return int(metrics.height()); }
    int textAscent() override { return int(metrics.ascent()); }
    void drawString(const QString&, int, int) override {}
    void fillRect(int, int, int, int) override {}
    void drawPicture(const QImage&, int, int) override {}
    int width() const override { return 2; }
    int height() const override { return 2; }
    RgbColor highlightColor() const override { return 0; }

    // Another font for the next measurements (the line numbers' font).
    void setFont(const QString& fontName, int fontSize);
    const QFont& font() const { return mFont; }

private:
    void changed() { metrics = QFontMetricsF(mFont); }

    QString mFontName;
    int mFontSize;
    QFont mFont;
    QFontMetricsF metrics;
    RgbColor mColor = 0;
};
