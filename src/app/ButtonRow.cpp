#include "app/ButtonRow.h"

#include "core/Mnemonics.h"

#include <QEvent>
#include <QLayout>
#include <QPushButton>
#include <algorithm>

ButtonRow::ButtonRow(QWidget* parent) : QDialogButtonBox(parent) {
    setObjectName(QStringLiteral("ButtonRow"));
    setCenterButtons(false);
}

void ButtonRow::add(QPushButton* button, ButtonRole role) {
    const QRect place = button->geometry();
    button->setFixedSize(place.size());
    m_area = m_area.isNull() ? place : m_area.united(place);
    m_places << place;
    m_added << button;
    addButton(button, role);
    assignMnemonics();
    setGeometry(m_area);
    applyGap();
}

void ButtonRow::applyGap() {
    if (!layout())
        return;
    // The gap the places left between neighbours, so the buttons fit.
    QList<QRect> sorted = m_places;
    std::sort(sorted.begin(), sorted.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    int gap = -1;
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const int between = std::max(0, sorted[i].x() - (sorted[i - 1].x() + sorted[i - 1].width()));
        gap = gap < 0 ? between : std::min(gap, between);
    }
    if (gap >= 0)
        layout()->setSpacing(gap);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->activate();
}

QStringList ButtonRow::captions() const {
    if (layout())
        layout()->activate();
    QList<QAbstractButton*> row = buttons();
    std::sort(row.begin(), row.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->geometry().x() < b->geometry().x();
    });
    QStringList out;
    for (QAbstractButton* b : row)
        if (b->isVisibleTo(const_cast<ButtonRow*>(this)))
            out << b->text();
    return out;
}

void ButtonRow::orderTabs() {
    if (layout())
        layout()->activate();
    QList<QAbstractButton*> row = buttons();
    std::sort(row.begin(), row.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->geometry().x() < b->geometry().x();
    });
    // The row's own focus proxy (its first button) would make the buttons
    // one compound widget for the moves below.
    QWidget* proxy = focusProxy();
    setFocusProxy(nullptr);
    // The chain is a ring: walk it from the control that has the focus when
    // the window opens, so the buttons come last before it comes round.
    QWidget* start = window()->focusWidget();
    if (!start || isAncestorOf(start))
        start = window();
    QWidget* last = start == window() ? nullptr : start;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (w != this && !isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            last = w;
    for (QAbstractButton* b : row) {
        if (last)
            QWidget::setTabOrder(last, b);
        last = b;
    }
    setFocusProxy(proxy);
}

void ButtonRow::assignMnemonics() {
    QList<QAbstractButton*> row;
    for (QAbstractButton* b : std::as_const(m_added))
        if (buttons().contains(b))
            row << b;
    QStringList texts;
    for (QAbstractButton* b : row)
        texts << b->text();
    const QStringList marked = withMnemonics(texts);
    for (qsizetype i = 0; i < row.size(); ++i)
        if (marked[i] != texts[i])
            row[i]->setText(marked[i]);
}

void ButtonRow::setCaption(QAbstractButton* button, const QString& text) {
    button->setText(text);
    if (auto* row = qobject_cast<ButtonRow*>(button->parentWidget()))
        row->assignMnemonics();
}

bool ButtonRow::event(QEvent* event) {
    const bool done = QDialogButtonBox::event(event);
    // A new style lays the row out anew.
    if (event->type() == QEvent::StyleChange)
        applyGap();
    return done;
}

void ButtonRow::showEvent(QShowEvent* event) {
    assignMnemonics();
    QDialogButtonBox::showEvent(event);
    orderTabs();
}
