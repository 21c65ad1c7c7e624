/*
 * Composes the button face off screen and paints the stored result. Press and release set the
 * state and recompose, while paintEvent only copies the pixmap, so a new state needs Update to
 * become visible. Mouse and show events are also passed on as signals.
 */
#include "app/PillArrow.h"

#include "app/Pictures.h"

#include <QMouseEvent>
#include <QPainter>

PillArrow::PillArrow(QWidget* parent) : QWidget(parent) {
    setFixedSize(14, 14);
    setAttribute(Qt::WA_TranslucentBackground);
    Normal();
}

void PillArrow::Normal() {
    State = 2;
    Update();
}

void PillArrow::Pressed() {
    State = 1;
    Update();
}

void PillArrow::Update() {
    const char* faceName = State == 1 ? "PillOver" : State == 2 ? "PillNormal" : nullptr;
    if (!faceName)
        return;
    // The image starts transparent and takes the widget's size, so parts the face doesn't cover
    // stay see-through.
    QImage composed(size(), QImage::Format_ARGB32);
    composed.fill(Qt::transparent);
    // A missing face leaves the button empty; a missing mask shows the
    // whole face.
    if (const QImage* face = Pictures::get(QString::fromLatin1(faceName))) {
        QPainter p(&composed);
        p.drawImage(0, 0, *face);
        p.end();
        if (const QImage* mask = Pictures::get(QStringLiteral("PillNormalMask")))
            Pictures::applyMask(composed, *mask);
    }
    m_background = QPixmap::fromImage(composed);
    update();
}

void PillArrow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows skip this, so Open is emitted once per button.
    if (!m_opened) {
        m_opened = true;
        Normal();
        Q_EMIT Open();
    }
}

void PillArrow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    Q_EMIT MouseEnter();
}

void PillArrow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    Q_EMIT MouseExit();
}

void PillArrow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Listeners run before the state changes, so they still see the previous face.
    Q_EMIT MouseDown();
    Pressed();
}

void PillArrow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The owner pops up its menu here, while the pressed face shows.
    Q_EMIT MouseUp();
    // Runs only after the MouseUp handlers return, which keeps the pressed face until then.
    Normal();
}

void PillArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

void PillArrow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Update();
}
