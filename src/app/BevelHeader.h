#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// A header bar: a two-part vertical gradient, optional outlines along the
// top and right edges, and a centred caption.
class BevelHeader : public QWidget {
    Q_OBJECT
public:
    explicit BevelHeader(QWidget* parent = nullptr);

    QColor TopColor = QColor(0xFF, 0xFF, 0xFF);
    QColor BottomColor = QColor(0xA0, 0xB4, 0xD2);
    int GradientHeight = 20;
    QString Caption;
    bool HasTopLine = false;
    bool HasRightLine = false;

    void Active();
    void Disabled();

    // Sets the look of the opening (also run on the first show).
    void Open();

    // The bar as painted at this size, with the current fields.
    QImage render(const QSize& size) const;
    // The colour of gradient row i (0 <= i < GradientHeight).
    static QColor rowColor(const QColor& top, const QColor& bottom, int gradientHeight, int row);

    bool isTiger() const { return IsTiger; }
    QSize sizeHint() const override { return {200, 20}; }

Q_SIGNALS:
    void Opened();

protected:
    bool IsTiger = false;

    void Update();
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_opened = false;
};
