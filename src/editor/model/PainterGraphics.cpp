/*
 * Draws and measures text through a QPainter, keeping the current font and colour beside it. The
 * style setters act just when a value differs and then go through applyFont, which hands the font
 * to the painter and lets go of the width table. stringWidth looks a short text up in a table
 * shared by the surfaces with the same font key, and measures what is not there yet.
 */
#include "PainterGraphics.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <map>

PainterGraphics::PainterGraphics(QPainter& painter, const QString& fontName, int fontSize)
    : painter(painter), mFontName(fontName), mFontSize(fontSize), font(fontFor(fontName, fontSize)) {
    applyFont();
}

QFont PainterGraphics::fontFor(const QString& fontName, int fontSize) {
    QFont made;
    if (fontName.isEmpty() || fontName == QLatin1String("System") ||
        fontName == QLatin1String("SmallSystem"))
        made = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    else
        made = QFont(fontName);
    if (fontSize > 0)
        made.setPixelSize(fontSize);
    return made;
}

// widths points at the table of the font before, so it is cleared here and the next stringWidth
// finds the new one. A font change that skipped this would return widths of the old style.
void PainterGraphics::applyFont() {
    painter.setFont(font);
    widths = nullptr;
}

namespace {
// Widths of short texts by font: a page repeats its tags, attributes and
// words, and a text's width depends on its font alone. Each font's table
// is emptied when it grows past its bound.
constexpr int kCachedLength = 48;
constexpr qsizetype kCachedTexts = 65536;
}  // namespace

void PainterGraphics::setBold(bool value) {
    if (font.bold() != value) {
        font.setBold(value);
        applyFont();
    }
}

void PainterGraphics::setItalic(bool value) {
    if (font.italic() != value) {
        font.setItalic(value);
        applyFont();
    }
}

void PainterGraphics::setUnderline(bool value) {
    if (font.underline() != value) {
        font.setUnderline(value);
        applyFont();
    }
}

void PainterGraphics::setForeColor(RgbColor color) {
    // Bits above the 24 colour bits are cut off, and full opacity is put in for Qt: 0x12336699 is
    // kept as 0x336699 and drawn as 0xFF336699.
    mColor = color & 0xFFFFFF;
    const QColor c = QColor::fromRgb(QRgb(0xFF000000u | mColor));
    painter.setPen(c);
    painter.setBrush(c);
}

double PainterGraphics::stringWidth(const QString& text) {
    const bool cached = text.size() <= kCachedLength;
    if (cached) {
        if (!widths) {
            // A map keeps its entries in place as fonts are added.
            static std::map<QString, QHash<QString, double>> byFont;
            widths = &byFont[font.key()];
        }
        const auto it = widths->constFind(text);
        if (it != widths->cend())
            return *it;
    }
    ++stringsMeasured;
    charactersMeasured += text.size();
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (cached) {
        // A full table is emptied whole before the insert, so it holds at most kCachedTexts
        // entries; widths still points at it, as the map entry stays.
        if (widths->size() >= kCachedTexts)
            widths->clear();
        widths->insert(text, width);
    }
    return width;
}

int PainterGraphics::textHeight() {
    return int(QFontMetricsF(font).height());
}

int PainterGraphics::textAscent() {
    return int(QFontMetricsF(font).ascent());
}

void PainterGraphics::drawString(const QString& text, int x, int y) {
    painter.drawText(x, y, text);
}

void PainterGraphics::fillRect(int x, int y, int width, int height) {
    painter.fillRect(x, y, width, height, QColor::fromRgb(QRgb(0xFF000000u | mColor)));
}

void PainterGraphics::drawPicture(const QImage& picture, int x, int y) {
    if (!picture.isNull())
        painter.drawImage(x, y, picture);
}

int PainterGraphics::width() const {
    return painter.device() ? painter.device()->width() : 0;
}

int PainterGraphics::height() const {
    return painter.device() ? painter.device()->height() : 0;
}

RgbColor PainterGraphics::highlightColor() const {
    return QGuiApplication::palette().color(QPalette::Highlight).rgb() & 0xFFFFFF;
}
