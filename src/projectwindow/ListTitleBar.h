#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class QToolButton;

// The title bar above each list of the project window: a vertical gradient
// with the caption and, 6 pixels in from its right end, the small arrow
// button that drops the list's menu.
class ListTitleBar : public QWidget {
    Q_OBJECT
public:
    ListTitleBar(const QString& caption, QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    QToolButton* arrow() const { return m_arrow; }
    bool hasTopLine = false;
    bool hasRightLine = false;

    // Active and inactive colours.
    void Active();
    void Disabled();
    QColor bottomColor() const { return m_bottom; }

    std::function<void()> arrowPressed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_caption;
    QToolButton* m_arrow = nullptr;
    QColor m_top = QColor(0xFF, 0xFF, 0xFF);
    QColor m_bottom = QColor(0x8C, 0xA0, 0xBE);
};
