#include "PainterGraphics.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>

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

void PainterGraphics::applyFont() {
    painter.setFont(font);
}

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
    mColor = color & 0xFFFFFF;
    const QColor c = QColor::fromRgb(QRgb(0xFF000000u | mColor));
    painter.setPen(c);
    painter.setBrush(c);
}

double PainterGraphics::stringWidth(const QString& text) {
    ++stringsMeasured;
    charactersMeasured += text.size();
    return QFontMetricsF(font).horizontalAdvance(text);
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
