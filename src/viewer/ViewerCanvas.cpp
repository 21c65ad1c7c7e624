/*
 * Gives a widget whose look and reactions come from callbacks its owner sets. A paint event runs
 * the face callback, then lays the frame over it when its colour is valid; changing the frame only
 * schedules that repaint. Free helpers compose a masked picture and draw the frame's edges.
 */
#include "viewer/ViewerCanvas.h"

#include "app/Pictures.h"

#include <QMouseEvent>
#include <QPainter>

ViewerCanvas::ViewerCanvas(QWidget* parent, const QString& name, const QString& tip) : QWidget(parent) {
    setObjectName(name);
    setToolTip(tip);
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background first, so the paint callback has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ViewerCanvas::setFrame(const QColor& colour) {
    m_frame = colour;
    update();
}

void ViewerCanvas::redraw() {
    m_frame = QColor();
    update();
}

void ViewerCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (paint)
        paint(p);
    if (m_frame.isValid())
        viewercanvas::frameLines(p, width(), height(), m_frame);
}

void ViewerCanvas::mousePressEvent(QMouseEvent* event) {
    if (!mouseDown) {
        event->ignore();  // the window below may want it (the splitter)
        return;
    }
    event->accept();
    mouseDown();
}

void ViewerCanvas::enterEvent(QEnterEvent*) {
    if (enter)
        enter();
}

void ViewerCanvas::leaveEvent(QEvent*) {
    if (exit)
        exit();
}

namespace viewercanvas {

QImage masked(const QString& picture, const QString& mask) {
    const QImage* face = Pictures::get(picture);
    const QImage* m = Pictures::get(mask);
    if (!face || !m)
        return QImage();
    QImage out(face->size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the mask step changes the image's pixels.
        QPainter p(&out);
        p.drawImage(0, 0, *face);
    }
    Pictures::applyMask(out, *m);
    return out;
}

void frameLines(QPainter& p, int w, int h, const QColor& colour) {
    p.setPen(colour);
    p.drawLine(0, 0, 0, h);
    p.drawLine(0, 0, w, 0);
    // The last column is w - 1: a width of 10 has pixels 0 to 9.
    p.drawLine(w - 1, 0, w - 1, h);
    p.drawLine(0, h - 1, w, h - 1);
}

}  // namespace viewercanvas
