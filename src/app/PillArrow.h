#pragma once

#include <QPixmap>
#include <QWidget>

// A small picture button that pops up a menu from a header bar. Its face is
// composed from the named pictures PillNormal (normal) or PillOver
// (pressed), shaped by PillNormalMask.
class PillArrow : public QWidget {
    Q_OBJECT
public:
    explicit PillArrow(QWidget* parent = nullptr);

    void Normal();
    void Pressed();
    // Composes the face of the current state; any state but 1 (pressed) and
    // 2 (normal) leaves the face as it was.
    void Update();

    int state() const { return State; }
    void setState(int state) { State = state; }
    // The composed face the control shows.
    const QPixmap& background() const { return m_background; }

    QSize sizeHint() const override { return {14, 14}; }

Q_SIGNALS:
    void Open();
    void MouseEnter();
    void MouseExit();
    void MouseDown();
    void MouseUp();

protected:
    int State = 2;

    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_background;
    bool m_opened = false;
};
