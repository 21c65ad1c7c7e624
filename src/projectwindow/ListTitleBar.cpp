#include "projectwindow/ListTitleBar.h"

#include "app/Pictures.h"
#include "core/SystemHelpers.h"

#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

ListTitleBar::ListTitleBar(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
    setFixedHeight(20);
    setFocusPolicy(Qt::NoFocus);
    m_arrow = new QToolButton(this);
    m_arrow->setObjectName(QStringLiteral("arrow"));
    m_arrow->setFocusPolicy(Qt::NoFocus);
    m_arrow->setAutoRaise(true);
    m_arrow->setFixedSize(14, 14);
    m_arrow->setIconSize(QSize(14, 14));
    const QIcon pill = Pictures::icon(QStringLiteral("PillNormal"));
    if (!pill.isNull())
        m_arrow->setIcon(pill);
    else
        m_arrow->setArrowType(Qt::DownArrow);
    m_arrow->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(m_arrow, &QToolButton::clicked, this, [this] {
        if (arrowPressed)
            arrowPressed();
    });
    Active();
}

void ListTitleBar::Active() {
    m_top = QColor(0xFF, 0xFF, 0xFF);
    m_bottom = QColor(0x8C, 0xA0, 0xBE);
    update();
}

void ListTitleBar::Disabled() {
    m_top = QColor(0xFF, 0xFF, 0xFF);
    m_bottom = QColor(0xA0, 0xB4, 0xD2);
    update();
}

void ListTitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_arrow->move(width() - 20, 3);
}

void ListTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    p.fillRect(rect(), gradient);
    p.setPen(QPGlobals::BarOutlineColor());
    p.drawLine(0, height() - 1, width(), height() - 1);
    if (hasTopLine)
        p.drawLine(0, 0, width(), 0);
    if (hasRightLine)
        p.drawLine(width() - 1, 0, width() - 1, height());
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(rect().adjusted(8, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
}
