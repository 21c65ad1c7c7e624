/*
 * Sets up a header bar of fixed height and keeps its arrow button near the right end on each
 * resize.
 */
#include "projectwindow/ListTitleBar.h"

#include "app/PillArrow.h"

ListTitleBar::ListTitleBar(const QString& caption, QWidget* parent) : BevelHeader(parent) {
    Caption = caption;
    GradientHeight = 20;
    setFixedHeight(20);
    setFocusPolicy(Qt::NoFocus);
    m_arrow = new PillArrow(this);
    m_arrow->setObjectName(QStringLiteral("arrow"));
    m_arrow->setFocusPolicy(Qt::NoFocus);
    connect(m_arrow, &PillArrow::MouseUp, this, [this] {
        // Tested at each release, so the callback may be set after construction or left empty.
        if (arrowPressed)
            arrowPressed();
    });
}

void ListTitleBar::resizeEvent(QResizeEvent* event) {
    BevelHeader::resizeEvent(event);
    m_arrow->move(width() - 20, 3);
}
