/*
 * Paints a bar with a two-part vertical gradient, optional outlines at the top and right, and a
 * centred caption. The first show runs the set-up, which picks the colours; later state changes
 * swap the bottom colour and ask for a repaint. Painting builds a fresh image from the current
 * fields, so a changed field shows only after the next repaint.
 */
#include "app/BevelHeader.h"

#include "core/SystemHelpers.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kActiveBottom(0x8C, 0xA0, 0xBE);
const QColor kInactiveBottom(0xA0, 0xB4, 0xD2);

// a × (n − i) / n + b × i / n, with the fraction of the sum dropped.
int mix(int a, int b, int n, int i) {
    return (a * (n - i) + b * i) / n;
}

}  // namespace

BevelHeader::BevelHeader(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(20);
}

void BevelHeader::Open() {
    m_opened = true;
    IsTiger = QPGlobals::RunningTiger();
    TopColor = kWhite;
    BottomColor = IsTiger ? kActiveBottom : kInactiveBottom;
    // Emitted after the default colours are set and before the repaint is requested, so a directly
    // connected slot can replace them.
    Q_EMIT Opened();
    Update();
}

void BevelHeader::Active() {
    TopColor = kWhite;
    BottomColor = IsTiger ? kActiveBottom : kInactiveBottom;
    Update();
}

void BevelHeader::Disabled() {
    TopColor = kWhite;
    BottomColor = kInactiveBottom;
    Update();
}

void BevelHeader::Update() {
    update();
}

void BevelHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows skip the set-up and so keep the current colours.
    if (!m_opened)
        Open();
}

QColor BevelHeader::rowColor(const QColor& top, const QColor& bottom, int gradientHeight,
                             int row) {
    const int n = gradientHeight - 1;
    // A one-row gradient has nothing to run towards: its row is the top colour.
    if (n <= 0)
        return top;
    const int h = gradientHeight / 2 - 1;
    if (row <= h)
        return QColor(mix(top.red(), bottom.red(), n, row), mix(top.green(), bottom.green(), n, row),
                      mix(top.blue(), bottom.blue(), n, row));
    // The lower part runs from halfway between the middle colour and the
    // bottom colour back to the middle colour.
    const QColor m = h >= 0 ? rowColor(top, bottom, gradientHeight, h) : top;
    // The weights still count from row 0, so the colour jumps at the middle. With height 20 and
    // reds 255 to 140, row 9 gives 200, row 10 drops to 171 and row 19 is back at 200.
    return QColor(mix(bottom.red(), m.red(), n, row), mix(bottom.green(), m.green(), n, row),
                  mix(bottom.blue(), m.blue(), n, row));
}

QImage BevelHeader::render(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const int w = size.width();
    // Rows below GradientHeight stay transparent.
    for (int i = 0; i < GradientHeight && i < size.height(); ++i) {
        p.setPen(rowColor(TopColor, BottomColor, GradientHeight, i));
        p.drawLine(0, i, w, i);
    }
    const QColor outline = QPGlobals::BarOutlineColor();
    if (HasTopLine) {
        p.setPen(outline);
        p.drawLine(0, 0, w, 0);
    }
    if (HasRightLine) {
        p.setPen(outline);
        p.drawLine(w - 1, 0, w - 1, size.height());
    }
    if (!Caption.isEmpty()) {
        QFont font = QWidget::font();
        font.setPixelSize(11);
        font.setBold(false);
        p.setFont(font);
        p.setPen(Qt::black);
        const int textWidth = QFontMetrics(font).horizontalAdvance(Caption);
        // 14 is the text's baseline, not its top; a caption wider than the bar starts left of 0
        // and is cut at both ends.
        p.drawText((w - textWidth) / 2, 14, Caption);
    }
    return image;
}

void BevelHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, render(size()));
}
