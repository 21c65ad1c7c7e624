#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

// A drawing surface of the viewer: it paints its own face through `paint`,
// takes no keyboard focus and acts when a mouse button goes down on it
// (`mouseDown`); `enter` and `exit` follow the pointer.
class ViewerCanvas : public QWidget {
    Q_OBJECT
public:
    ViewerCanvas(QWidget* parent, const QString& name, const QString& tip = QString());

    std::function<void(QPainter&)> paint;
    std::function<void()> mouseDown;
    std::function<void()> enter;
    std::function<void()> exit;

    // A one-pixel frame drawn over the face until the face is drawn again
    // (`redraw`); an invalid colour draws none.
    void setFrame(const QColor& colour);
    QColor frame() const { return m_frame; }
    // Draws the face anew, without a frame.
    void redraw();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_frame;
};

namespace viewercanvas {

// The named picture composed with its mask (black opaque, white see-through)
// in a 32-bit picture of the picture's size; null when either is missing.
QImage masked(const QString& picture, const QString& mask);
// The four lines of a one-pixel frame on the outermost pixels of w x h.
void frameLines(QPainter& p, int w, int h, const QColor& colour);

}  // namespace viewercanvas
